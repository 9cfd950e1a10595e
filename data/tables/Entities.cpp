/*
 * Builds the entity statements as SQL text with their bound values, without running them. The
 * active and inactive lists share one builder, and activeChoice appends to the text activeList
 * returns, so that text must keep ending in its order by clause.
 */
#include "data/tables/Entities.h"

#include "data/sql/Query.h"

namespace Entities {

namespace {

const QString Select = QStringLiteral(" select \"1\" as marcar, entidade.* from entidade where ");
const QString ByLocal = QStringLiteral(" order by entidade.enti_var_local");

Query statusList(const QString &status) {
    return {Select + QStringLiteral("entidade.enti_var_status = \"%1\"").arg(status) + ByLocal, {}};
}

} // namespace

Query activeList() {
    return statusList(Ativa);
}

Query inactiveList() {
    return statusList(Inativa);
}

Query nameSearch(const QString &text) {
    return {QStringLiteral("select '1' as marcar, entidade.* from entidade"
                           " where entidade.enti_var_nomeentidade like ?") +
                ByLocal,
            {likeContains(text)}};
}

Query activeChoice() {
    Query q = activeList();
    q.sql += QStringLiteral(" asc");
    return q;
}

QVariant storedNumber(const QString &text) {
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

// "12 - X" gives "12 - ", which does not parse, so the result is null, not 12.
QVariant entityNumber(const QString &entityName) {
    return storedNumber(entityName.left(5));
}

} // namespace Entities
