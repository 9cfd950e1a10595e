#pragma once

#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"
#include "data/tables/Users.h"

#include <QString>
#include <memory>

class Tfdm;

// A database of its own for one test, on the throwaway server that the test command started
// (VISITAS_TEST_HOST, _PORT, _USER, _PASSWORD). Created with the schema and the history
// triggers; dropped at the end.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    ConnectionParams params() const; // connects to this database

    // Statements on this database through a connection of the test's own.
    quint64 exec(const QString &sql, const QVariantList &params = {});
    ResultSet query(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Runs every ";"-terminated statement of a file of the project's db/ folder.
    void loadFile(const QString &fileName);

    // The server's access rules on this database (roles, procedures, triggers, the public
    // version account), as an upgraded database has them.
    void installAccessRules();
    // A user's row and his own account, with the role of his access type. The CPF is made
    // unique in the test program; the password (at least 8 characters, the servers' minimum) is set
    // as given (folded as the client folds it), expired when asked. The account is dropped with the
    // database.
    QString addUser(const QString &name, const QString &accessWord, const QString &password,
                    bool expired = false, bool active = true);
    // An account for a user row the test made itself, with the role of his access type (locked
    // when inactive); the password is not expired.
    void addAccount(const QString &cpf, const QString &accessWord, const QString &password,
                    const QString &name = {}, bool active = true);
    // Connection settings of the accounts mode before a login (the public account).
    ConnectionParams accountsParams() const;
    // Connects as a user's own account (the folded password), as the login does.
    ConnectionParams userParams(const QString &cpf, const QString &password) const;
    // Drops an account this test made.
    void forgetAccount(const QString &cpf);
    // A CPF whose account no other test on the server uses.
    static QString uniqueCpf();
    // An account made by other means (an upgrade), dropped with the database.
    void trackAccount(const QString &cpf) { dropWithDatabase(Users::accountName(cpf, m_name)); }
    // An account by its name (host %), dropped with the database.
    void dropWithDatabase(const QString &account) { m_accounts << account; }

    static ConnectionParams serverParams();
    // Stops and starts the test server again (same port and data).
    static void restartServer();

private:
    void makeAccount(const QString &cpf, const QString &name, const QString &accessWord,
                     const QString &password, bool expired, bool active);

    QString m_name;
    QStringList m_accounts;
    Connection m_admin;
};

// The data module of the running case: the one its DataFixture made, which the case hands to
// the screens it creates (the program hands its own to the login screen). Only the tests and
// benchmarks have this variable; the client has no global data module.
extern Tfdm *fdm;

// The password of the accounts the fixtures give their users.
inline const QString FixturePassword = QStringLiteral("senha do teste");

// A fresh database (the schema and the history) and the data module over it as the client
// starts: on the public account, over TLS checked against the test server's authority, nobody
// logged in. The case loads its rows through `db` (the database administrator), as an older
// office's database holds them, then logs in as the user it needs, through the login service:
// the first login installs the server's access rules, as the upgrade does, and the screens then
// meet the rules and messages as that user does.
//
// The SQL engine's own tests (datasets, connections and their faults, below any user's rules)
// ask for the database administrator's session instead, on the schema and history alone.
class DataFixture {
public:
    enum class Session { Public, DatabaseAdministrator };
    explicit DataFixture(Session session = Session::Public);
    ~DataFixture();
    // Logs in as the user of this CPF, whose row the case loaded: his own account is made first
    // (FixturePassword, not expired, the role of his access type, locked when his row is
    // inactive), as the upgrade makes it. Throws when the login is refused.
    void logIn(const QString &cpf);
    // Adds a user of this access type to usuario and logs in as him; returns his CPF.
    QString logInAs(const QString &accessWord,
                    const QString &name = QStringLiteral("USUARIO DO TESTE"));
    // The server's access rules and an account for every user row loaded so far
    // (FixturePassword), as the upgrade leaves them: for the cases that log in through the
    // login screen itself.
    void useAccounts();
    // The legacy shared mode of older installed clients: the data module's settings name the
    // database's shared account (every right on its tables, a native password, TLS checked as
    // above); its login checks the password against the user's row. The server's access rules
    // are installed, as an upgraded database has them.
    void useSharedAccount();
    // useSharedAccount, then logs in through the login service, the user's row holding the hash
    // of FixturePassword.
    void logInShared(const QString &cpf);
    // Back to the public account, nobody logged in.
    void logOut();
    // The fixture of the running case.
    static DataFixture &current();

    TestDatabase db;
    std::unique_ptr<Tfdm> dm;
    // A scratch query of the case's own over the data module's connection.
    Dataset qrgeral;

private:
    void installAccessRules();
    void makeAccount(const QString &cpf);

    bool m_rulesInstalled = false;
};
