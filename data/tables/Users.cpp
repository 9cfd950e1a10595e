#include "data/tables/Users.h"

#include "data/settings/Passwords.h"
#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Users {

namespace {

const QString Name = QStringLiteral("usua_var_nomeusuario");
const QString Cpf = QStringLiteral("usua_chr_cpf");
const QString AccessWord = QStringLiteral("usua_var_tipoacesso");
const QString UpdateFlag = QStringLiteral("usua_var_atualizasistema");
const QString Password = QStringLiteral("usua_var_senha");

bool accountsMode(const Dataset &dataset) {
    return dataset.connection()->params().auth == AuthMode::Accounts;
}

} // namespace

void loadActive(Dataset &into, const QString &cpf) {
    into.load(QStringLiteral("select * from usuario where usua_var_situacao = 'ATIVO' and "
                             "usua_chr_cpf = ?"),
              {cpf});
}

QString storedPassword(const Dataset &row) {
    return row.isEmpty() ? QString() : row.text(Password);
}

void loadLoggedIn(Dataset &into, const QString &cpf) {
    into.load(QStringLiteral("select usua_var_nomeusuario, usua_chr_cpf, usua_var_tipoacesso, "
                             "usua_dte_ultimoacesso, usua_var_atualizasistema, "
                             "usua_var_usandoversao from usuario where usua_chr_cpf = ?"),
              {cpf});
}

void recordAccess(Dataset &loggedIn, const QString &versionInUse) {
    // Editing an empty dataset would start a new record.
    if (loggedIn.isEmpty()) return;
    const QDateTime now = QDateTime::currentDateTime();
    loggedIn.edit();
    loggedIn.setValue(
        QStringLiteral("usua_dte_ultimoacesso"),
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    loggedIn.setValue(QStringLiteral("usua_var_usandoversao"), versionInUse);
    loggedIn.refresh();
}

void fill(CurrentUser &user, const Dataset &loggedIn) {
    user.assign(loggedIn.text(Name), loggedIn.text(Cpf), loggedIn.text(AccessWord),
                loggedIn.text(UpdateFlag));
}

void loadPassword(Dataset &into, const QString &cpf) {
    // The accounts mode keeps no password in the row, and the user may not read the column.
    if (accountsMode(into))
        into.load(QStringLiteral("select usua_var_nomeusuario, usua_chr_cpf, null as "
                                 "usua_var_senha from usuario where usua_chr_cpf = ?"),
                  {cpf});
    else
        into.load(QStringLiteral("select usua_var_nomeusuario, usua_chr_cpf, usua_var_senha from "
                                 "usuario where usua_chr_cpf = ?"),
                  {cpf});
}

void setPassword(Dataset &loaded, const QString &password) {
    if (accountsMode(loaded)) {
        // Setting one's own password takes no bound parameter: the folded password goes as
        // an escaped literal, over the encrypted connection.
        Connection &connection = *loaded.connection();
        connection.execute(QStringLiteral("set password = password(%1)")
                               .arg(connection.quoted(Passwords::fold(password))));
        // A connection made again later signs in with the new password.
        ConnectionParams params = connection.params();
        params.password = Passwords::fold(password);
        connection.setParams(params);
        return;
    }
    // Editing an empty dataset would start a new user record instead.
    if (loaded.isEmpty())
        throw AppError(QStringLiteral("O registro não foi encontrado para gravar a alteração: "
                                      "foi removido por outro usuário."));
    loaded.edit();
    // Stored as a hash of the folded password, never as clear text: the login folds what is
    // typed there the same way.
    loaded.setValue(Password, Passwords::hash(password));
    loaded.post();
}

void replacePassword(Connection &connection, const QString &cpf, const QString &password) {
    connection.execute(
        QStringLiteral("update usuario set usua_var_senha = ? where usua_chr_cpf = ?"),
        {Passwords::hash(password), cpf});
}

QString cpfDigits(const QString &cpf) {
    static const QRegularExpression formatted(QStringLiteral("^\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}$"));
    if (!formatted.match(cpf).hasMatch()) return {};
    QString digits = cpf;
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('-'));
    return digits;
}

QString cpfOfDigits(const QString &digits) {
    static const QRegularExpression eleven(QStringLiteral("^\\d{11}$"));
    if (!eleven.match(digits).hasMatch()) return {};
    return digits.left(3) + QLatin1Char('.') + digits.mid(3, 3) + QLatin1Char('.') +
           digits.mid(6, 3) + QLatin1Char('-') + digits.mid(9, 2);
}

QString accountName(const QString &cpf, const QString &database) {
    const QString digits = cpfDigits(cpf);
    if (digits.isEmpty() || database.isEmpty()) return {};
    return database + QLatin1Char('_') + digits;
}

QString cpfOfAccount(const QString &account, const QString &database) {
    const QString prefix = database + QLatin1Char('_');
    if (database.isEmpty() || !account.startsWith(prefix)) return {};
    return cpfOfDigits(account.mid(prefix.size()));
}

QString accessWordOfSession(Connection &connection) {
    const ResultSet r = connection.query(QStringLiteral("select current_role(), database()"));
    if (r.rows.empty()) return {};
    const QString role = r.rows.front().value(0).toString();
    const QString database = r.rows.front().value(1).toString();
    if (role == database + QStringLiteral("_administrador")) return QStringLiteral("ADMINISTRADOR");
    if (role == database + QStringLiteral("_analista")) return QStringLiteral("ANALISTA");
    return {};
}

QString roleOfSession(Connection &connection) {
    const ResultSet r = connection.query(QStringLiteral("select current_role()"));
    return r.rows.empty() ? QString() : r.rows.front().value(0).toString();
}

void recordOwnAccess(Connection &connection, const QString &versionInUse) {
    // One user logging in on two servers of a cluster at once: the session that loses the
    // conflict over his row wrote nothing, and writes the moment again.
    constexpr unsigned Deadlock = 1213; // ER_LOCK_DEADLOCK
    constexpr int Tries = 5;
    for (int round = 1;; ++round) {
        try {
            connection.execute(QStringLiteral("call registrar_acesso(?)"), {versionInUse});
            return;
        } catch (const DbError &e) {
            if (e.code() != Deadlock || round >= Tries) throw;
        }
    }
}

} // namespace Users
