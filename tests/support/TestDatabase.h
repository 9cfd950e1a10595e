#pragma once

#include "data/Connection.h"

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

    static ConnectionParams serverParams();
    // Stops and starts the test server again (same port and data).
    static void restartServer();

private:
    QString m_name;
    Connection m_admin;
};

// The data module over a fresh test database, installed as the application's `fdm`.
class DataFixture {
public:
    DataFixture();
    ~DataFixture();
    TestDatabase db;
    std::unique_ptr<Tfdm> dm;
};
