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
    // An account for a user row the test made itself (a fixed CPF: only one test program may
    // use it), with the role of his access type; the password is not expired.
    void addAccount(const QString &cpf, const QString &accessWord, const QString &password);
    // Connection settings of the accounts mode before a login (the public account).
    ConnectionParams accountsParams() const;
    // Connects as a user's own account (the folded password), as the login does.
    ConnectionParams userParams(const QString &cpf, const QString &password) const;
    // Drops an account this test made.
    void forgetAccount(const QString &cpf);
    // A CPF whose account no other test on the server uses.
    static QString uniqueCpf();
    // An account made by other means (an upgrade), dropped with the database.
    void trackAccount(const QString &cpf) { m_accounts << Users::accountName(cpf, m_name); }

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

// The data module over a fresh test database, installed as the running case's `fdm`, and a
// scratch query of the case's own over its connection.
class DataFixture {
public:
    DataFixture();
    ~DataFixture();
    TestDatabase db;
    std::unique_ptr<Tfdm> dm;
    Dataset qrgeral;
};
