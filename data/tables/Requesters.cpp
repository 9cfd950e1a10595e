/*
 * Builds the statements that read `responsavel` and hands them back as text with their bound
 * values, running none of them.
 */
#include "data/tables/Requesters.h"

#include "data/sql/Query.h"
#include "data/tables/Entities.h"

namespace Requesters {

namespace {

// Ends in an open `where`, so a condition must follow directly; all() has none and therefore
// writes out its own select.
const QString Select =
    QStringLiteral(" select \"1\" as marcar, responsavel.* from responsavel where ");
const QString ByEntity = QStringLiteral(" order by responsavel.enti_int_id asc");
const QString ByName = QStringLiteral(" order by responsavel.resp_var_responsavel asc");

// The word is placed in the text unescaped, not bound, so pass only fixed words such as Ativo and
// Inativo.
QString hasStatus(const QString &status) {
    return QStringLiteral("responsavel.resp_var_status = \"%1\"").arg(status);
}

// The key of the requesters of one entity whose column holds the value.
Query inEntity(const QString &column, const QString &value, const QVariant &entityNumber) {
    // Only the column name is spliced in, and it must come from code; the values are bound in
    // placeholder order. withCpf thus yields `where resp_chr_cpf = ? and resp_var_numentidade =
    // ?`, with the CPF first and the entity number second.
    return {QStringLiteral("select resp_int_id from responsavel where %1 = ? and "
                           "resp_var_numentidade = ?")
                .arg(column),
            {value, entityNumber}};
}

} // namespace

Query activeList() {
    return {Select + hasStatus(Ativo) + ByEntity + QStringLiteral(" limit %1").arg(ActiveListLimit),
            {}};
}

Query inactiveList() {
    return {Select + hasStatus(Inativo) + ByEntity, {}};
}

Query nameSearch(const QString &text) {
    return {QStringLiteral("select '1' as marcar, responsavel.* from responsavel"
                           " where responsavel.resp_var_responsavel like ?") +
                ByEntity,
            {likeContains(text)}};
}

Query withCpf(const QString &cpf, const QVariant &entityNumber) {
    return inEntity(QStringLiteral("resp_chr_cpf"), cpf, entityNumber);
}

Query withName(const QString &name, const QVariant &entityNumber) {
    return inEntity(QStringLiteral("resp_var_responsavel"), name, entityNumber);
}

Query activeOfEntity(const QString &entityName) {
    return {Select + hasStatus(Ativo) +
                QStringLiteral(" and responsavel.resp_var_numentidade = ?") + ByName,
            {Entities::entityNumber(entityName)}};
}

Query all() {
    return {QStringLiteral(" select \"1\" as marcar, responsavel.* from responsavel") + ByName, {}};
}

} // namespace Requesters
