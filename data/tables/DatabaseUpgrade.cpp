/*
 * Brings a MariaDB database up to the schema and access rules carried in the program's resources,
 * and moves its users to server accounts of their own. run() drives the rest in a fixed order: the
 * role check before any change, then migrations, the ed25519 plugin, the access scripts, one
 * account per row of usuario, and last the old passwords and the shared accounts. The steps share
 * the connection's selected database, set with "use" by migrate and installAccessRules and read
 * back by ensureAccount. What was done is gathered as lines in a Report, while a failure that
 * stops the run is thrown.
 */
#include "data/tables/DatabaseUpgrade.h"

#include "data/settings/Passwords.h"
#include "data/settings/Settings.h"
#include "data/settings/SodiumLibrary.h"
#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/sql/SqlScript.h"
#include "data/tables/Users.h"

#include <QDir>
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

// An identifier cannot be bound as a statement parameter, so the name is pasted into the SQL text,
// between backticks or as part of a role's name. This check is what permits that: a name with a
// quote, a backtick, a space or a hyphen, or an empty one, throws here.
QString checkedName(const QString &database) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,50}$"));
    if (!plain.match(database).hasMatch())
        throw AppError(QStringLiteral("Nome de banco de dados inválido: %1 (use letras sem "
                                      "acento, algarismos e _).")
                           .arg(database));
    return database;
}

// 'user'@'host', quoted as account names are; the names come from the server's own tables or
// are checked by the caller, and a quote in one is doubled.
QString hostLiteral(QString user, QString host) {
    // Both parameters are copies, so the caller's strings stay as they are. A user o'neil at host
    // % gives 'o''neil'@'%'.
    user.replace(QLatin1Char('\''), QStringLiteral("''"));
    host.replace(QLatin1Char('\''), QStringLiteral("''"));
    // One arg call with two values fills both places in a single pass, so a percent sign inside a
    // name or a host is not taken for a place to fill.
    return QStringLiteral("'%1'@'%2'").arg(user, host);
}

// The users' accounts are made for every host ('%'), and accountExists looks for that same host;
// the two must stay in step, or an existing account would be created again.
QString accountLiteral(const QString &account) {
    return hostLiteral(account, QStringLiteral("%"));
}

// The version table: one row per migration the database holds. A database made before the
// schema had versions (its tables there, no version table) is at version 1.
void ensureVersionTable(Connection &admin, const QString &database, Report &report) {
    // The table is looked up under the name given, but the create and insert below name no
    // database: the caller must have selected the same one with "use" first.
    const auto exists = [&](const char *table) {
        return admin
                   .query(QStringLiteral("select count(*) from information_schema.tables where "
                                         "table_schema = ? and table_name = ?"),
                          {database, QString::fromLatin1(table)})
                   .rows.front()
                   .value(0)
                   .toLongLong() > 0;
    };
    // A database that already has the table is left alone, so a second run neither resets its
    // versions nor reports it as an old one.
    if (exists("esquema_versao")) return;
    admin.execute(QStringLiteral(
        "create table esquema_versao (esqu_int_versao int not null, esqu_var_migracao "
        "varchar(200) not null, esqu_dte_aplicada datetime not null, primary key "
        "(esqu_int_versao)) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_unicode_ci"));
    // Without the table visita the database is new: the version table stays empty, schemaVersion
    // gives 0 and the whole chain of migrations runs.
    if (!exists("visita")) return;
    // The first migration is recorded as applied without being run, since its tables are already
    // there; migrate then goes on from number 2. front() needs at least one migration in the
    // resources.
    const QList<Migration> chain = migrations();
    admin.execute(QStringLiteral("insert into esquema_versao values (1, ?, now())"),
                  {chain.front().file});
    report.lines << QStringLiteral("Banco anterior às versões do esquema: tomado como versão 1.");
}

// The roles of a database are granted by the accounts that hold them with ADMIN OPTION (the
// one that made them first): another administrator of the server, even with every privilege,
// cannot grant them. Said before anything is changed, with the statement that mends it.
void checkRolesCanBeGranted(Connection &admin, const QString &database) {
    // current_user() gives the account the server matched at login, host pattern included, which
    // is the form the privilege tables hold; the name typed at login may differ from it.
    const QString self =
        admin.query(QStringLiteral("select current_user()")).rows.front().value(0).toString();
    // The split is at the last @, because a user name may hold one itself: a@b@localhost gives
    // user a@b and host localhost.
    const QString user = self.section(QLatin1Char('@'), 0, -2);
    const QString host = self.section(QLatin1Char('@'), -1);
    QStringList missing;
    for (const QString &role :
         {database + QStringLiteral("_analista"), database + QStringLiteral("_administrador")}) {
        // One row with two counts: whether the role exists (a role is kept with an empty host) and
        // whether this very account holds it with ADMIN OPTION.
        const ResultSet r = admin.query(
            QStringLiteral("select (select count(*) from mysql.global_priv where user = ? and "
                           "host = '' and json_value(priv, '$.is_role') is not null), (select "
                           "count(*) from mysql.roles_mapping where role = ? and user = ? and "
                           "host = ? and admin_option = 'Y')"),
            {role, role, user, host});
        const bool exists = r.rows.front().value(0).toLongLong() > 0;
        const bool admits = r.rows.front().value(1).toLongLong() > 0;
        // A role that does not exist yet is no obstacle, as on a first installation; only one that
        // exists without this account being able to grant it is listed. The backticks added here
        // are carried into the GRANT lines below.
        if (exists && !admits) missing << QStringLiteral("`%1`").arg(role);
    }
    if (missing.isEmpty()) return;
    QStringList grants;
    for (const QString &role : missing)
        grants << QStringLiteral("  GRANT %1 TO %2 WITH ADMIN OPTION;")
                      .arg(role, hostLiteral(user, host));
    throw AppError(
        QStringLiteral("A conta %1 não pode conceder os papéis %2, criados por outra "
                       "conta do servidor: nada foi alterado. Peça à conta que os "
                       "criou (por exemplo root) que execute\n%3\ne execute a "
                       "atualização de novo.")
            .arg(self, missing.join(QStringLiteral(" e ")), grants.join(QLatin1Char('\n'))));
}

// Must come before the first ensureAccount, whose "create user" names this plugin. It installs the
// plugin only when it is not active, so a repeated run does not ask for it twice.
void loadEd25519(Connection &admin, Report &report) {
    const ResultSet r = admin.query(QStringLiteral(
        "select count(*) from information_schema.plugins where plugin_name = 'ed25519' and "
        "plugin_status = 'ACTIVE'"));
    if (!r.rows.empty() && r.rows.front().value(0).toLongLong() > 0) return;
    admin.execute(QStringLiteral("install soname 'auth_ed25519'"));
    report.lines << QStringLiteral("Autenticação ed25519 instalada no servidor.");
}

} // namespace

// The four digits are padded with zeros, so the order by name is also the order by number, which
// migrate relies on. A file 0002_example.sql gives number 2 and keeps its full name; a name that
// does not fit the pattern, one with capitals for example, is passed over.
QList<Migration> migrations() {
    static const QRegularExpression numbered(QStringLiteral("^(\\d{4})_[a-z0-9_]+\\.sql$"));
    QList<Migration> list;
    const QStringList files =
        QDir(QStringLiteral(":/db/migrations")).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QRegularExpressionMatch m = numbered.match(file);
        if (!m.hasMatch()) continue;
        list << Migration{m.captured(1).toInt(), file};
    }
    return list;
}

// Gives 0 both when the version table is missing and when it is empty. The first query keeps the
// second from failing on a missing table. The second names the database itself, so this works
// whichever database is selected.
int schemaVersion(Connection &admin, const QString &database) {
    const ResultSet r = admin.query(
        QStringLiteral("select count(*) from information_schema.tables where table_schema = ? "
                       "and table_name = 'esquema_versao'"),
        {database});
    if (r.rows.front().value(0).toLongLong() == 0) return 0;
    return admin
        .query(QStringLiteral("select ifnull(max(esqu_int_versao), 0) from `%1`.esquema_versao")
                   .arg(checkedName(database)))
        .rows.front()
        .value(0)
        .toInt();
}

void migrate(Connection &admin, const QString &database, Report &report) {
    const QString name = checkedName(database);
    // The migrations and the version table's statements name no database, so the selection must
    // come before them; it stays in force on the connection afterwards.
    admin.execute(QStringLiteral("use `%1`").arg(name));
    ensureVersionTable(admin, name, report);
    // Read after ensureVersionTable, so that a database just taken as version 1 is not given the
    // first migration again.
    const int from = schemaVersion(admin, name);
    for (const Migration &migration : migrations()) {
        // With the database at 2, numbers 1 and 2 are skipped and 3 is the first to run. The
        // comparison is with the highest number recorded, so a migration added later with a lower
        // number would never run there: new ones go at the end.
        if (migration.number <= from) continue;
        QFile file(QStringLiteral(":/db/migrations/") + migration.file);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("A migração %1 não foi encontrada no programa.")
                               .arg(migration.file));
        // Each migration is written so that running it again after a failure half-way is
        // harmless: its row is recorded only once all of it has run.
        for (const QString &statement : splitSqlScript(QString::fromUtf8(file.readAll())))
            admin.execute(statement);
        // A statement that fails throws before this insert, so the next run begins again at the
        // same migration, and no later one is applied ahead of it.
        admin.execute(QStringLiteral("insert into esquema_versao values (?, ?, now())"),
                      {migration.number, migration.file});
        report.lines << QStringLiteral("Esquema: migração %1 aplicada.").arg(migration.file);
    }
}

// No version is kept for these two scripts: they run in full at each upgrade, so whatever they
// create must bear being created again. They come after the migrations, on the tables as those
// leave them.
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
        // Plain text replacement, done before the script is split, so it reaches each place the
        // mark stands in, inside quotes too. Only a name passed by checkedName may go in here.
        text.replace(QStringLiteral("@DB@"), name);
        for (const QString &statement : splitSqlScript(text))
            admin.execute(statement);
    }
}

namespace {

bool accountExists(Connection &admin, const QString &account) {
    return admin
               .query(
                   QStringLiteral("select count(*) from mysql.user where user = ? and host = '%'"),
                   {account})
               .rows.front()
               .value(0)
               .toLongLong() > 0;
}

// A user's account of the earlier scheme, named by the CPF's eleven digits alone and so shared
// by every database of the server, becomes this database's own account (same password, same
// state) when it holds nothing but this database's roles; otherwise it is left to the other
// databases, without this database's roles, and the user gets a new account here.
// Returns a line when it did something.
QString moveEarlierAccount(Connection &admin, const QString &database, const QString &cpf,
                           const QString &account) {
    // The earlier account is named by the digits alone, the new one by what Users::accountName
    // makes of the CPF and the database. A CPF that gives no digits, or one without an earlier
    // account, ends here with an empty line, and the caller adds nothing to its report.
    const QString earlier = Users::cpfDigits(cpf);
    if (earlier.isEmpty() || !accountExists(admin, earlier)) return {};
    const QStringList ours = {database + QStringLiteral("_analista"),
                              database + QStringLiteral("_administrador")};
    const ResultSet roles = admin.query(
        QStringLiteral("select role from mysql.roles_mapping where user = ? and host = '%'"),
        {earlier});
    // One role of another database is enough to make this false. An account without roles leaves
    // it true, so it can still be renamed if it has no direct grants either.
    bool onlyOurs = true;
    for (const auto &row : roles.rows)
        onlyOurs = onlyOurs && ours.contains(row.value(0).toString());
    // The privileges given directly on databases and on tables are added into one number; anything
    // above 0 means the account serves for more than this database's roles.
    const ResultSet grants = admin.query(
        QStringLiteral("select (select count(*) from mysql.db where user = ? and host = '%') + "
                       "(select count(*) from mysql.tables_priv where user = ? and host = '%')"),
        {earlier, earlier});
    onlyOurs = onlyOurs && grants.rows.front().value(0).toLongLong() == 0;
    // The rename also needs the new name to be free. When the user's new account is already there,
    // the earlier one only loses this database's roles below, even if it held nothing else.
    if (onlyOurs && !accountExists(admin, account)) {
        admin.execute(QStringLiteral("rename user %1 to %2")
                          .arg(accountLiteral(earlier), accountLiteral(account)));
        return QStringLiteral("conta %1 renomeada para %2 (mesma senha)").arg(earlier, account);
    }
    // Both roles are tried whatever the account holds, each in its own try, so that the refusal
    // for one not granted does not keep the other from being revoked.
    for (const QString &role : ours) {
        try {
            admin.execute(QStringLiteral("revoke `%1` from %2").arg(role, accountLiteral(earlier)));
        } catch (const DbError &) {
            // Not granted: nothing to take back.
        }
    }
    return QStringLiteral("a conta %1, de outro banco do servidor, perdeu os papéis deste banco")
        .arg(earlier);
}

} // namespace

// Needs the database selected, the ed25519 plugin active and the access scripts installed, in the
// order run() follows. It may be called again for the same user: an existing account keeps its
// password, and initialPassword is used only when `created` comes back true.
QString ensureAccount(Connection &admin, const QString &cpf, const QString &name,
                      const QString &accessWord, bool active, const QString &initialPassword,
                      bool &created) {
    const QString database =
        admin.query(QStringLiteral("select database()")).rows.front().value(0).toString();
    const QString account = Users::accountName(cpf, database);
    created = false;
    // An unusable CPF is reported and not thrown, so one bad row does not stop the accounts of the
    // other users.
    if (account.isEmpty())
        return QStringLiteral("%1 %2: CPF inválido, nenhuma conta criada.").arg(cpf, name);
    const QString literal = accountLiteral(account);
    // The move must come before the test for existence: a renamed account is then found under its
    // new name, `created` stays false and the user goes on with the password he has. The other way
    // round, a new account would take the name first.
    const QString moved = moveEarlierAccount(admin, database, cpf, account);
    created = !accountExists(admin, account);
    // The account is born with its password expired, so the initial one serves only to choose
    // another, and the server accepts it only over TLS. The password is quoted by the connection,
    // and the single arg call leaves a percent sign in it untouched.
    if (created)
        admin.execute(QStringLiteral("create user %1 identified via ed25519 using password(%2) "
                                     "require ssl password expire")
                          .arg(literal, admin.quoted(initialPassword)));
    QString line = QStringLiteral("%1 %2: conta %3 %4")
                       .arg(cpf, name, account,
                            created ? QStringLiteral("criada") : QStringLiteral("já existia"));
    if (!moved.isEmpty()) line += QStringLiteral(" (%1)").arg(moved);
    // Only these two words, written exactly so, reach the procedure. With another word the account
    // still exists, but no role is granted here and the line says so.
    if (accessWord == QLatin1String("ADMINISTRADOR") || accessWord == QLatin1String("ANALISTA")) {
        admin.execute(QStringLiteral("call conceder_acesso(?, ?)"), {cpf, accessWord});
        line += QStringLiteral(", acesso %1").arg(accessWord);
    } else {
        line +=
            QStringLiteral(", sem acesso (tipo de acesso desconhecido: \"%1\")").arg(accessWord);
    }
    // Set on each run and for existing accounts too, so the lock follows the user's state: one
    // made inactive since the last upgrade is locked, one made active again is unlocked.
    admin.execute(QStringLiteral("alter user %1 account %2")
                      .arg(literal, active ? QStringLiteral("unlock") : QStringLiteral("lock")));
    if (!active) line += QStringLiteral(", bloqueada (usuário inativo)");
    return line + QLatin1Char('.');
}

QList<SharedAccount> sharedAccounts(Connection &admin, const QString &database) {
    const QString name = checkedName(database);
    // Accounts granted this database's tables directly: not a role, not a user's own account
    // (they hold roles), not the public version account, not an account with global
    // privileges (the database administrators).
    const ResultSet found = admin.query(
        QStringLiteral("select distinct g.user, g.host from (select user, host from mysql.db "
                       "where db = ? union select user, host from mysql.tables_priv where db = ?) "
                       "g join mysql.global_priv p on p.user = g.user and p.host = g.host where "
                       "json_value(p.priv, '$.is_role') is null and "
                       "cast(json_value(p.priv, '$.access') as unsigned) = 0 and g.user <> ? "
                       "order by g.user, g.host"),
        {name, name, PublicAccount});
    QList<SharedAccount> accounts;
    for (const auto &row : found.rows) {
        SharedAccount account{row.value(0).toString(), row.value(1).toString(), {}};
        // The grants are asked for user and host together, since the same user name at two hosts
        // is two accounts, each with its own entry in the list.
        const ResultSet grants = admin.query(
            QStringLiteral("show grants for %1").arg(hostLiteral(account.user, account.host)));
        for (const auto &g : grants.rows) {
            const QString grant = g.value(0).toString();
            // The backticks make the match exact: a database visitas does not pick up a grant on
            // visitas_old. The cut at " IDENTIFIED " keeps a password hash out of the report,
            // which shows these lines.
            if (grant.contains(QLatin1Char('`') + name + QLatin1Char('`')))
                account.grants << grant.section(QStringLiteral(" IDENTIFIED "), 0, 0);
        }
        accounts << account;
    }
    return accounts;
}

QString retireSharedAccount(Connection &admin, const QString &database, const QString &account) {
    // The account may come with or without quotes and host: 'app'@'10.%' gives user app and host
    // 10.%, and plain app gives host %, as the server itself reads a name without one.
    const QString name = checkedName(database);
    const QString user = account.section(QLatin1Char('@'), 0, 0).remove(QLatin1Char('\''));
    QString host = account.section(QLatin1Char('@'), 1).remove(QLatin1Char('\''));
    if (host.isEmpty()) host = QStringLiteral("%");
    bool listed = false;
    // The account must be one that sharedAccounts finds now. This keeps a mistyped name from
    // locking a database administrator, a user's own account or the public version account.
    for (const SharedAccount &shared : sharedAccounts(admin, name))
        listed = listed || (shared.user == user && shared.host == host);
    if (!listed)
        throw AppError(QStringLiteral("A conta %1 não é uma conta compartilhada do banco %2 "
                                      "(nenhuma conta sem papel e sem privilégios globais com "
                                      "acesso às suas tabelas tem este nome).")
                           .arg(hostLiteral(user, host), name));
    const QString literal = hostLiteral(user, host);
    // This takes the account's privileges everywhere on the server, not just on this database.
    admin.execute(QStringLiteral("revoke all privileges, grant option from %1").arg(literal));
    // The lock stops new logins but does not touch sessions already open. It comes before they are
    // ended, so that a client cut off cannot connect again.
    admin.execute(QStringLiteral("alter user %1 account lock").arg(literal));
    // Its open sessions end too: what they could do went with the privileges.
    const ResultSet sessions = admin.query(
        QStringLiteral("select id from information_schema.processlist where user = ? and id <> "
                       "connection_id()"),
        {user});
    // The list is a snapshot, so a session may be gone before its turn; that error is passed over
    // and the remaining ones are still ended.
    for (const auto &row : sessions.rows) {
        try {
            admin.execute(QStringLiteral("kill connection %1").arg(row.value(0).toULongLong()));
        } catch (const DbError &) {
            // Ended by itself meanwhile.
        }
    }
    return QStringLiteral("Conta compartilhada %1 aposentada: sem privilégios e bloqueada.")
        .arg(literal);
}

Report run(Connection &admin, const QString &database) {
    Report report;
    const QString name = checkedName(database);
    // Must stay ahead of migrate: its message tells the user that nothing was altered.
    checkRolesCanBeGranted(admin, name);
    migrate(admin, name, report);
    loadEd25519(admin, report);
    installAccessRules(admin, name);
    report.lines << QStringLiteral("Histórico, papéis %1_analista e %1_administrador, "
                                   "procedimentos, gatilhos e a conta pública visitas_versao "
                                   "instalados.")
                        .arg(name);

    // The stored passwords are read into memory here, before the update further down clears them;
    // the order of the two cannot be changed.
    const ResultSet users = admin.query(QStringLiteral(
        "select usua_chr_cpf, usua_var_nomeusuario, usua_var_tipoacesso, usua_var_situacao, "
        "usua_var_senha from usuario order by usua_chr_cpf"));
    for (const auto &row : users.rows) {
        const QString cpf = row.value(0).toString();
        const QString userName = row.value(1).toString();
        const QString stored = row.value(4).toString();
        // A password kept in clear can be his initial one; a hash cannot be turned back. One
        // too short for the server's minimum is replaced by a generated one.
        const bool clear = !stored.isEmpty() && !Passwords::isHash(stored) &&
                           Passwords::fold(stored).size() >= Passwords::MinimumLength;
        // An empty password, a hash or one too short gives a generated password. It is made for
        // each such user, even one whose account exists, and is then simply not used.
        const QString initial = clear ? Passwords::fold(stored) : generatedPassword();
        bool created = false;
        // The account holds the password as the login sends it: folded.
        QString line = ensureAccount(admin, cpf, userName, row.value(2).toString(),
                                     row.value(3).toString() == QLatin1String("ATIVO"),
                                     Passwords::fold(initial), created);
        // The initial password is reported only for an account made in this run. One that already
        // existed or was renamed kept its own, and showing another here would mislead the reader.
        if (created) {
            line += clear ? QStringLiteral(" Senha inicial: a senha que estava gravada no banco "
                                           "(abaixo); deve ser trocada no próximo acesso.")
                          : QStringLiteral(" Senha inicial gerada (abaixo); deve ser trocada no "
                                           "próximo acesso.");
            report.generatedPasswords << QStringLiteral("%1 %2: %3").arg(cpf, userName, initial);
        }
        report.lines << line;
    }
    // The accounts hold the passwords now: none stays readable in the table, in clear or
    // hashed, for the shared account or anyone else.
    const quint64 cleared = admin.execute(QStringLiteral(
        "update usuario set usua_var_senha = null where usua_var_senha is not null"));
    // The count is of rows that still held a password, so a run repeated later finds none and adds
    // no line.
    if (cleared > 0)
        report.lines
            << QStringLiteral("Senhas antigas apagadas da tabela usuario: %1.").arg(cleared);

    // Shared accounts are only reported, with the command that retires them, and keep working:
    // clients that still log in through one would lose access if it were retired here.
    for (const SharedAccount &shared : sharedAccounts(admin, name)) {
        report.lines << QStringLiteral("Conta compartilhada encontrada: %1. Ela ainda pode: %2. "
                                       "Quando todos os clientes usarem contas próprias "
                                       "(Auth=accounts), execute visitas --upgrade-database "
                                       "--retire-shared-account \"%3\" para retirar os seus "
                                       "privilégios e bloqueá-la.")
                            .arg(hostLiteral(shared.user, shared.host),
                                 shared.grants.join(QStringLiteral("; ")),
                                 shared.user + QLatin1Char('@') + shared.host);
        report.sharedAccounts << shared;
    }
    return report;
}

} // namespace DatabaseUpgrade
