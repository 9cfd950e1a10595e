#include "data/UserAdmin.h"

#include "data/Connection.h"
#include "data/CurrentUser.h"
#include "data/Dataset.h"
#include "data/Helpers.h"
#include "data/Passwords.h"

namespace UserAdmin {

namespace {

const QString Select =
    QStringLiteral("select '1' as marcar, usua_chr_cpf, usua_var_nomeusuario, usua_var_tipoacesso, "
                   "usua_var_situacao, usua_dte_ultimoacesso from usuario where ");
const QString ByName = QStringLiteral(" order by usua_var_nomeusuario, usua_chr_cpf");

Query statusList(const QString &status) {
    return {Select + QStringLiteral("usua_var_situacao = ?") + ByName, {status}};
}

} // namespace

bool offeredTo(const CurrentUser &user, const Connection &connection) {
    return user.isAdministrator() && connection.params().auth == AuthMode::Accounts;
}

Query activeList() {
    return statusList(Ativo);
}

Query inactiveList() {
    return statusList(Inativo);
}

Query nameSearch(const QString &text) {
    return {Select + QStringLiteral("usua_var_nomeusuario like ?") + ByName, {likeContains(text)}};
}

void reloadAt(Dataset &list, const QString &cpf) {
    list.load(list.sql(), list.params());
    if (!list.locate(CpfField, cpf)) list.first();
}

void add(Connection &connection, const QString &cpf, const QString &name, const QString &accessWord,
         const QString &initialPassword) {
    connection.execute(QStringLiteral("call usuario_incluir(?, ?, ?, ?)"),
                       {cpf, name, accessWord, Passwords::fold(initialPassword)});
}

void change(Connection &connection, const QString &cpf, const QString &name,
            const QString &accessWord) {
    connection.execute(QStringLiteral("call usuario_alterar(?, ?, ?)"), {cpf, name, accessWord});
}

void setActive(Connection &connection, const QString &cpf, bool active) {
    connection.execute(QStringLiteral("call usuario_situacao(?, ?)"), {cpf, active ? 1 : 0});
}

void resetPassword(Connection &connection, const QString &cpf, const QString &initialPassword) {
    connection.execute(QStringLiteral("call usuario_redefinir_senha(?, ?)"),
                       {cpf, Passwords::fold(initialPassword)});
}

} // namespace UserAdmin
