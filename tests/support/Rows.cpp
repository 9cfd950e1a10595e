/*
 * Turns the row structs into parameterized inserts, which TestDatabase::exec runs on the test's
 * own database. Blank texts of entities, requesters and visits are filled from ids through the
 * three small helpers, so a requester or visit that gives just its entity's id carries the number
 * and name that entity has by default. Bound values follow the order of the column list, and the
 * fixed times are literals in the statement.
 */
#include "tests/support/Rows.h"

#include "tests/support/TestDatabase.h"

namespace {

// Pads with zeros and never cuts: 7 gives "00007", while 123456 stays "123456".
QString fiveDigits(int n) {
    return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

// For id 7 this is "00007 ENTIDADE 7".
QString entityName(int id) {
    return fiveDigits(id) + QStringLiteral(" ENTIDADE %1").arg(id);
}

// Null and empty strings both count as missing, so an empty text cannot be stored through a field
// that passes here.
QString orDefault(const QString &value, const QString &fallback) {
    return value.isEmpty() ? fallback : value;
}

} // namespace

// Eight columns but six bound values: the last access and the version in use are literals. No
// server account is made for the user.
void addUser(TestDatabase &db, const UserRow &row) {
    db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                           "usua_var_senha, usua_var_situacao, usua_var_tipoacesso, "
                           "usua_dte_ultimoacesso, usua_var_atualizasistema, "
                           "usua_var_usandoversao) values (?, ?, ?, ?, ?, "
                           "'2024-01-02 03:04:05', ?, '5.9')"),
            {row.cpf, row.name, row.password, row.status, row.access, row.updatesSystem});
}

// Without a column list, the values must match the number and order of the columns of versao.
void addReleasedVersion(TestDatabase &db) {
    db.exec(QStringLiteral("insert into versao values ('2025-04-08', '6.0')"));
}

// Number and name fall back separately: id 7 with number "00042" is still named "00007 ENTIDADE
// 7".
void addEntity(TestDatabase &db, const EntityRow &row) {
    db.exec(QStringLiteral("insert into entidade (enti_int_id, enti_var_numentidade, "
                           "enti_var_nomeentidade, usua_var_cidadeentidade, enti_var_local, "
                           "enti_var_status, enti_txt_objetocontrato, enti_chr_cpfanalista) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {row.id, orDefault(row.number, fiveDigits(row.id)),
             orDefault(row.name, entityName(row.id)), row.city,
             orDefault(row.local, QStringLiteral("LOCAL %1").arg(row.id)), row.status, row.contract,
             row.analystCpf});
}

// The entity is not looked up: one stored under its own name or number needs them repeated here.
void addRequester(TestDatabase &db, const RequesterRow &row) {
    db.exec(QStringLiteral("insert into responsavel (resp_int_id, enti_int_id, "
                           "resp_var_responsavel, resp_chr_cpf, resp_var_vinculo, "
                           "resp_var_status, resp_var_nomeentidade, resp_var_numentidade, "
                           "resp_dte_cadastradodia) values (?, ?, ?, ?, ?, ?, ?, ?, "
                           "'2024-05-06 07:08:09')"),
            {row.id, row.entity, orDefault(row.name, QStringLiteral("SOLICITANTE %1").arg(row.id)),
             row.cpf, row.bond, row.status, orDefault(row.entityName, entityName(row.entity)),
             orDefault(row.entityNumber, fiveDigits(row.entity))});
}

// The analyst's CPF is bound twice, as technician and as analyst.
void addVisit(TestDatabase &db, const VisitRow &row) {
    db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_dte_datavisita, "
                           "visi_txt_tarefasrealizadas, enti_var_numentidade, "
                           "visi_var_nomeentidade, visi_var_local, visi_var_nometecnico, "
                           "visi_chr_cpftecnico, visi_chr_cpfanalista, visi_var_status, "
                           "resp_int_id, visi_var_diasemana, visi_var_assinatura, "
                           "visi_dte_cadastradodia) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "'2024-05-06 07:08:09')"),
            {row.id, row.entity, row.date, row.services,
             orDefault(row.entityNumber, fiveDigits(row.entity)),
             orDefault(row.entityName, entityName(row.entity)),
             orDefault(row.local, QStringLiteral("LOCAL %1").arg(row.entity)), row.analystName,
             row.analystCpf, row.analystCpf, row.status, row.requester, row.weekday,
             row.signature});
}
