/*
 * Lists users through plain selects and changes them through the server's stored procedures. The
 * list functions only build queries, which the caller loads into a dataset; reloadAt later runs
 * that same query again to show a change. Locking a user or resetting his password first calls the
 * procedure on the given connection, then visits the other configured servers to end his sessions
 * there.
 */
#include "data/tables/UserAdmin.h"

#include "data/settings/Passwords.h"
#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/sql/Query.h"
#include "data/tables/CurrentUser.h"

#include <algorithm>

namespace UserAdmin {

namespace {

const QString Select =
    QStringLiteral("select '1' as marcar, usua_chr_cpf, usua_var_nomeusuario, usua_var_tipoacesso, "
                   "usua_var_situacao, usua_dte_ultimoacesso from usuario where ");
// The CPF breaks ties, so users with the same name keep a fixed order between reloads.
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

// A user just deactivated, for example, drops out of the active list, so locate fails and the
// cursor goes to the first row.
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

namespace {

// The procedures end the user's sessions on the server that runs them; on a cluster, his
// sessions on the other nodes are ended there too. A node that cannot be reached is passed
// over: what its sessions may still try, the server's triggers and procedures refuse by the
// user's row, which the cluster replicates.
void endSessionsElsewhere(Connection &connection, const QString &cpf) {
    const std::vector<ServerAddress> servers =
        parseServerList(connection.params().host, connection.params().port);
    if (servers.size() < 2) return;
    // Skips the node where the procedure has already run; the match is by address text.
    const QString current = connection.currentServer();
    for (const ServerAddress &server : servers) {
        if (server.text() == current) continue;
        // Works on a copy, narrowed to a single host, so the caller's connection keeps its own
        // settings.
        ConnectionParams params = connection.params();
        params.host = server.text();
        params.sessionRole.clear();
        // Caps the wait for each node: 30 seconds become 5, while 3 stay 3.
        params.timeoutSeconds = std::min(params.timeoutSeconds, 5u);
        Connection there;
        there.setParams(params);
        // Caught inside the loop, so that one failing node does not keep the remaining ones from
        // being visited.
        try {
            there.execute(QStringLiteral("call usuario_encerrar_sessoes(?)"), {cpf});
        } catch (const DbError &) {
        }
    }
}

} // namespace

void setActive(Connection &connection, const QString &cpf, bool active) {
    // The row changes first, because the other nodes refuse the user by it; if this call throws,
    // no other node is contacted.
    connection.execute(QStringLiteral("call usuario_situacao(?, ?)"), {cpf, active ? 1 : 0});
    if (!active) endSessionsElsewhere(connection, cpf);
}

void resetPassword(Connection &connection, const QString &cpf, const QString &initialPassword) {
    connection.execute(QStringLiteral("call usuario_redefinir_senha(?, ?)"),
                       {cpf, Passwords::fold(initialPassword)});
    endSessionsElsewhere(connection, cpf);
}

} // namespace UserAdmin
