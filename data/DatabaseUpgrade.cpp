#include "data/DatabaseUpgrade.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Passwords.h"
#include "data/SodiumLibrary.h"
#include "data/SqlScript.h"
#include "data/Users.h"

#include <QFile>
#include <QRegularExpression>

namespace DatabaseUpgrade {

namespace {

// Letters and digits that cannot be mistaken for one another when read from paper.
QString generatedPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const SodiumLibrary &lib = sodium();
    QString password;
    for (int i = 0; i < 10; ++i)
        password += QLatin1Char(alphabet[lib.randombytes_uniform(sizeof alphabet - 1)]);
    return password;
}

QString checkedName(const QString &database) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,50}$"));
    if (!plain.match(database).hasMatch())
        throw AppError(QStringLiteral("Nome de banco de dados inválido: %1 (use letras sem "
                                      "acento, algarismos e _).")
                           .arg(database));
    return database;
}

QString accountLiteral(const QString &account) {
    return QLatin1Char('\'') + account + QStringLiteral("'@'%'");
}

void widenRequesterName(Connection &admin, const QString &database, Report &report) {
    const ResultSet r = admin.query(
        QStringLiteral("select character_maximum_length from information_schema.columns where "
                       "table_schema = ? and table_name = 'visita' and column_name = "
                       "'visi_var_assinatura'"),
        {database});
    if (r.rows.empty())
        throw AppError(QStringLiteral("A tabela visita não foi encontrada em %1.").arg(database));
    if (r.rows.front().value(0).toLongLong() >= 200) return;
    admin.execute(QStringLiteral("alter table visita modify visi_var_assinatura varchar(200)"));
    report.lines << QStringLiteral("visita.visi_var_assinatura ampliada para 200 caracteres.");
}

void loadEd25519(Connection &admin, Report &report) {
    const ResultSet r = admin.query(QStringLiteral(
        "select count(*) from information_schema.plugins where plugin_name = 'ed25519' and "
        "plugin_status = 'ACTIVE'"));
    if (!r.rows.empty() && r.rows.front().value(0).toLongLong() > 0) return;
    admin.execute(QStringLiteral("install soname 'auth_ed25519'"));
    report.lines << QStringLiteral("Autenticação ed25519 instalada no servidor.");
}

} // namespace

void installAccessRules(Connection &admin, const QString &database) {
    const QString name = checkedName(database);
    admin.execute(QStringLiteral("use `%1`").arg(name));
    // The history first: the roles are granted reading it.
    for (const char *file : {":/db/history.sql", ":/db/accounts.sql"}) {
        QFile script(QString::fromLatin1(file));
        if (!script.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("As regras de acesso do banco de dados não foram "
                                          "encontradas no programa."));
        QString text = QString::fromUtf8(script.readAll());
        text.replace(QStringLiteral("@DB@"), name);
        for (const QString &statement : splitSqlScript(text))
            admin.execute(statement);
    }
}

QString ensureAccount(Connection &admin, const QString &cpf, const QString &name,
                      const QString &accessWord, bool active, const QString &initialPassword,
                      bool &created) {
    const QString account = Users::accountName(cpf);
    if (account.isEmpty())
        return QStringLiteral("%1 %2: CPF inválido, nenhuma conta criada.").arg(cpf, name);
    const QString literal = accountLiteral(account);
    const ResultSet r = admin.query(
        QStringLiteral("select count(*) from mysql.user where user = ? and host = '%'"), {account});
    created = r.rows.front().value(0).toLongLong() == 0;
    if (created)
        admin.execute(QStringLiteral("create user %1 identified via ed25519 using password(%2) "
                                     "require ssl password expire")
                          .arg(literal, admin.quoted(initialPassword)));
    QString line = QStringLiteral("%1 %2: conta %3 %4")
                       .arg(cpf, name, account,
                            created ? QStringLiteral("criada") : QStringLiteral("já existia"));
    if (accessWord == QLatin1String("ADMINISTRADOR") || accessWord == QLatin1String("ANALISTA")) {
        admin.execute(QStringLiteral("call conceder_acesso(?, ?)"), {cpf, accessWord});
        line += QStringLiteral(", acesso %1").arg(accessWord);
    } else {
        line +=
            QStringLiteral(", sem acesso (tipo de acesso desconhecido: \"%1\")").arg(accessWord);
    }
    admin.execute(QStringLiteral("alter user %1 account %2")
                      .arg(literal, active ? QStringLiteral("unlock") : QStringLiteral("lock")));
    if (!active) line += QStringLiteral(", bloqueada (usuário inativo)");
    return line + QLatin1Char('.');
}

Report run(Connection &admin, const QString &database) {
    Report report;
    const QString name = checkedName(database);
    admin.execute(QStringLiteral("use `%1`").arg(name));
    widenRequesterName(admin, name, report);
    loadEd25519(admin, report);
    installAccessRules(admin, name);
    report.lines << QStringLiteral("Histórico, papéis %1_analista e %1_administrador, "
                                   "procedimentos, gatilhos e a conta pública visitas_versao "
                                   "instalados.")
                        .arg(name);

    const ResultSet users = admin.query(QStringLiteral(
        "select usua_chr_cpf, usua_var_nomeusuario, usua_var_tipoacesso, usua_var_situacao, "
        "usua_var_senha from usuario order by usua_chr_cpf"));
    for (const auto &row : users.rows) {
        const QString cpf = row.value(0).toString();
        const QString userName = row.value(1).toString();
        const QString stored = row.value(4).toString();
        // A password kept in clear can be his initial one; a hash cannot be turned back.
        const bool clear = !stored.isEmpty() && !Passwords::isHash(stored);
        const QString initial = clear ? Passwords::fold(stored) : generatedPassword();
        bool created = false;
        // The account holds the password as the login sends it: folded.
        QString line = ensureAccount(admin, cpf, userName, row.value(2).toString(),
                                     row.value(3).toString() == QLatin1String("ATIVO"),
                                     Passwords::fold(initial), created);
        if (created) {
            line += clear ? QStringLiteral(" Senha inicial: a senha atual; deve ser trocada no "
                                           "próximo acesso.")
                          : QStringLiteral(" Senha inicial gerada (abaixo); deve ser trocada no "
                                           "próximo acesso.");
            if (!clear)
                report.generatedPasswords
                    << QStringLiteral("%1 %2: %3").arg(cpf, userName, initial);
        }
        report.lines << line;
    }
    return report;
}

} // namespace DatabaseUpgrade
