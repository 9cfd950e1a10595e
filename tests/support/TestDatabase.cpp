/*
 * Gives each test a database and server accounts of its own, and a data module connected to it.
 * TestDatabase works through one administrator connection, m_admin, and keeps in m_accounts the
 * names its destructor has to drop. DataFixture puts a Tfdm over that database and moves it
 * between the public, personal and shared accounts by changing its connection settings. A login
 * needs the user's row first, then the access rules, then the account. The current fixture, fdm
 * and the current user are global to the process.
 */
#include "tests/support/TestDatabase.h"

#include "data/settings/Passwords.h"
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"
#include "data/sql/SqlScript.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/DatabaseUpgrade.h"
#include "data/tables/Login.h"
#include "data/tables/Users.h"
#include "screens/Ufdm.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtGlobal>
#include <stdexcept>

namespace {

// An unset or empty variable ends the test program, except for the password, which may be empty.
QString env(const char *name) {
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty() && qstrcmp(name, "VISITAS_TEST_PASSWORD") != 0)
        qFatal("%s is not set: run the tests through scripts/test.sh", name);
    return v;
}

// Numbers the databases of this process, so that two alive at once differ in name.
QAtomicInt counter;

} // namespace

ConnectionParams TestDatabase::serverParams() {
    ConnectionParams p;
    p.host = env("VISITAS_TEST_HOST");
    p.port = env("VISITAS_TEST_PORT").toUInt();
    p.user = env("VISITAS_TEST_USER");
    p.password = env("VISITAS_TEST_PASSWORD");
    // Over TLS, checked against the test server's private authority.
    p.tlsCa = qEnvironmentVariable("VISITAS_TEST_TLS_CA");
    // With a CA file named, a connection without TLS is not accepted; without one, TLS is merely
    // preferred.
    p.tls = p.tlsCa.isEmpty() ? TlsMode::Preferred : TlsMode::Required;
    // The test server's administrator: a shared-style account with a native password.
    p.auth = AuthMode::Shared;
    return p;
}

// Process 4711 running "tst-users" names its first database "t_4711_0_tst_users". Process ids come
// round again, so a database left under the same name is dropped before the new one is made.
TestDatabase::TestDatabase() {
    m_name = QStringLiteral("t_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1))
                 .arg(QCoreApplication::applicationName().isEmpty()
                          ? QStringLiteral("x")
                          : QCoreApplication::applicationName().left(20));
    // The name is put between backticks and quotes in many statements, so it keeps only characters
    // that need no escaping.
    m_name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    m_admin.setParams(serverParams());
    m_admin.execute(QStringLiteral("drop database if exists `%1`").arg(m_name));
    m_admin.execute(QStringLiteral("create database `%1` character set utf8mb4 collate "
                                   "utf8mb4_unicode_ci")
                        .arg(m_name));
    m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
    // The schema comes first, since the history triggers need its tables.
    loadFile(QStringLiteral("schema.sql"));
    loadFile(QStringLiteral("history.sql"));
}

// Accounts belong to the server, not to the database, so they are dropped one by one. Server
// errors are swallowed, because an exception leaving a destructor would end the program.
TestDatabase::~TestDatabase() {
    try {
        for (const QString &account : std::as_const(m_accounts))
            m_admin.execute(QStringLiteral("drop user if exists '%1'@'%'").arg(account));
        m_admin.execute(QStringLiteral("drop database if exists `%1`").arg(m_name));
    } catch (const DbError &) {
    }
}

ConnectionParams TestDatabase::params() const {
    ConnectionParams p = serverParams();
    p.database = m_name;
    return p;
}

void TestDatabase::installAccessRules() {
    DatabaseUpgrade::installAccessRules(m_admin, m_name);
}

// Returns the CPF it made up, by which the caller finds the row and the account again.
QString TestDatabase::addUser(const QString &name, const QString &accessWord,
                              const QString &password, bool expired, bool active) {
    const QString cpf = uniqueCpf();
    exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                        "usua_var_situacao, usua_var_tipoacesso, usua_var_atualizasistema) "
                        "values (?, ?, ?, ?, 'SIM')"),
         {cpf, name, active ? QStringLiteral("ATIVO") : QStringLiteral("INATIVO"), accessWord});
    makeAccount(cpf, name, accessWord, password, expired, active);
    return cpf;
}

void TestDatabase::addAccount(const QString &cpf, const QString &accessWord,
                              const QString &password, const QString &name, bool active) {
    makeAccount(cpf, name.isEmpty() ? cpf : name, accessWord, password, false, active);
}

void TestDatabase::makeAccount(const QString &cpf, const QString &name, const QString &accessWord,
                               const QString &password, bool expired, bool active) {
    const QString account = Users::accountName(cpf, m_name);
    m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
    m_admin.execute(QStringLiteral("drop user if exists '%1'@'%'").arg(account));
    // Noted before the account is made, so that it is also dropped when a later step throws.
    m_accounts << account;
    bool created = false;
    DatabaseUpgrade::ensureAccount(m_admin, cpf, name, accessWord, active,
                                   Passwords::fold(password), created);
    // Setting the password anew is the step that tells a usable account from an expired one.
    if (!expired)
        m_admin.execute(QStringLiteral("alter user '%1'@'%' identified via ed25519 using "
                                       "password(%2)")
                            .arg(account, m_admin.quoted(Passwords::fold(password))));
}

// Seven digits of the process id, then four of a counter: process 4711 and count 3 give the digits
// 00047110003. The counter is shared by all databases of the process and comes round after 10000
// CPFs.
QString TestDatabase::uniqueCpf() {
    // Eleven digits unique in this process (accounts are named after their database too).
    static QAtomicInt users;
    return Users::cpfOfDigits(
        QStringLiteral("%1%2")
            .arg(QCoreApplication::applicationPid() % 10000000, 7, 10, QLatin1Char('0'))
            .arg(users.fetchAndAddRelaxed(1) % 10000, 4, 10, QLatin1Char('0')));
}

ConnectionParams TestDatabase::accountsParams() const {
    ConnectionParams p = params();
    p.auth = AuthMode::Accounts;
    p.user = PublicAccount;
    p.password = PublicPassword;
    return p;
}

// Folds the password itself, so callers pass it as the user would type it.
ConnectionParams TestDatabase::userParams(const QString &cpf, const QString &password) const {
    ConnectionParams p = accountsParams();
    p.user = Users::accountName(cpf, m_name);
    p.password = Passwords::fold(password);
    return p;
}

// The name stays in m_accounts; the later drop does no harm, as it says "if exists".
void TestDatabase::forgetAccount(const QString &cpf) {
    m_admin.execute(
        QStringLiteral("drop user if exists '%1'@'%'").arg(Users::accountName(cpf, m_name)));
}

// Selects the database each time, because the administrator's settings name none and an earlier
// statement may have chosen another.
quint64 TestDatabase::exec(const QString &sql, const QVariantList &params) {
    m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
    return m_admin.execute(sql, params);
}

ResultSet TestDatabase::query(const QString &sql, const QVariantList &params) {
    m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
    return m_admin.query(sql, params);
}

// No row gives an invalid QVariant, which toInt() reads as 0.
QVariant TestDatabase::scalar(const QString &sql, const QVariantList &params) {
    const ResultSet r = query(sql, params);
    return r.rows.empty() ? QVariant() : r.rows.front().value(0);
}

// The script is split here and sent one statement at a time. A file that cannot be opened ends the
// program.
void TestDatabase::loadFile(const QString &fileName) {
    QFile file(QStringLiteral(VISITAS_DB_DIR) + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(file.fileName()));
    m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
    for (const QString &statement : splitSqlScript(QString::fromUtf8(file.readAll())))
        m_admin.execute(statement);
}

void TestDatabase::restartServer() {
    const QString ctl = env("VISITAS_TEST_SERVER_CTL");
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), {ctl, QStringLiteral("restart"), env("VISITAS_TEST_SERVER_DIR"),
                                     env("VISITAS_TEST_PORT")});
    // Waits up to two minutes; a script that does not start, does not finish or returns an error
    // ends the program.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("could not restart the test server");
}

Tfdm *fdm = nullptr;

namespace {
DataFixture *running = nullptr;
} // namespace

// Members are destroyed in reverse order: the scratch query, then the data module, and last the
// database under them.
DataFixture::DataFixture(Session session)
    : dm(std::make_unique<Tfdm>(nullptr,
                                QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")))),
      qrgeral(&dm->conexao, QStringLiteral("qrgeral")) {
    dm->conexao.setParams(session == Session::Public ? db.accountsParams() : db.params());
    fdm = dm.get();
    running = this;
}

// The globals are cleared only if they still point here, so a newer fixture keeps its own.
DataFixture::~DataFixture() {
    if (fdm == dm.get()) fdm = nullptr;
    if (running == this) running = nullptr;
    currentUser().clear();
}

DataFixture &DataFixture::current() {
    if (!running) qFatal("no DataFixture is running");
    return *running;
}

// Disconnects first, since the open session belongs to the previous account.
void DataFixture::logOut() {
    dm->conexao.disconnect();
    dm->conexao.setParams(db.accountsParams());
    currentUser().clear();
}

// The flag sees only calls made through the fixture. A test that calls db.installAccessRules()
// itself gets the rules installed again at its first logIn, so installing them must be repeatable.
void DataFixture::installAccessRules() {
    if (m_rulesInstalled) return;
    db.installAccessRules();
    m_rulesInstalled = true;
}

// Name, access type and status come from the stored row. An account the user already had is
// replaced, and its password becomes FixturePassword.
void DataFixture::makeAccount(const QString &cpf) {
    const ResultSet row = db.query(QStringLiteral("select usua_var_nomeusuario, "
                                                  "usua_var_tipoacesso, usua_var_situacao from "
                                                  "usuario where usua_chr_cpf = ?"),
                                   {cpf});
    if (row.rows.empty()) throw std::runtime_error("no user row for " + cpf.toStdString());
    const QVariantList &user = row.rows.front();
    installAccessRules();
    db.addAccount(cpf, user.value(1).toString(), FixturePassword, user.value(0).toString(),
                  user.value(2).toString() == QLatin1String("ATIVO"));
}

void DataFixture::useAccounts() {
    installAccessRules();
    const ResultSet users = db.query(QStringLiteral("select usua_chr_cpf from usuario"));
    for (const QVariantList &user : users.rows)
        makeAccount(user.value(0).toString());
}

// The account has to exist before the login, and the login has to start from the public account,
// as in the client. A failed login is logged with its message and then thrown on.
void DataFixture::logIn(const QString &cpf) {
    makeAccount(cpf);
    logOut();
    Login login(dm->loginData());
    bool loggedIn = false;
    try {
        login.checkVersion();
        loggedIn = login.logIn(cpf, FixturePassword).loggedIn;
    } catch (const AppError &e) {
        qWarning("the login of %s failed: %s", qPrintable(cpf), qPrintable(e.message()));
        throw;
    }
    if (!loggedIn) throw std::runtime_error("the login of " + cpf.toStdString() + " was refused");
}

void DataFixture::useSharedAccount() {
    installAccessRules();
    const QString account = db.name() + QStringLiteral("_compartilhada");
    // The host '%' is left alone by arg(), because no digit follows it.
    db.exec(QStringLiteral("create user if not exists '%1'@'%' identified by '%2' require ssl")
                .arg(account, FixturePassword));
    db.exec(QStringLiteral("grant select, insert, update, delete on `%1`.* to '%2'@'%'")
                .arg(db.name(), account));
    db.dropWithDatabase(account);
    logOut();
    ConnectionParams shared = db.params();
    shared.auth = AuthMode::Shared;
    shared.user = account;
    shared.password = FixturePassword;
    dm->conexao.setParams(shared);
}

// This login checks the password against the row, so the hash is stored before the session
// changes.
void DataFixture::logInShared(const QString &cpf) {
    db.exec(QStringLiteral("update usuario set usua_var_senha = ? where usua_chr_cpf = ?"),
            {Passwords::hash(FixturePassword), cpf});
    useSharedAccount();
    Login login(dm->loginData());
    login.checkVersion();
    if (!login.logIn(cpf, FixturePassword).loggedIn)
        throw std::runtime_error("the shared login of " + cpf.toStdString() + " was refused");
}

// Inserts just the row; logIn then builds the account from it.
QString DataFixture::logInAs(const QString &accessWord, const QString &name) {
    const QString cpf = TestDatabase::uniqueCpf();
    db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                           "usua_var_situacao, usua_var_tipoacesso, usua_var_atualizasistema) "
                           "values (?, ?, 'ATIVO', ?, 'SIM')"),
            {cpf, name, accessWord});
    logIn(cpf);
    return cpf;
}
