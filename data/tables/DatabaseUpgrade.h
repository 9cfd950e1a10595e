#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// Brings a database to the current schema and to one database account per user, as the
// database administrator (the connection's account must create users, roles, procedures and
// triggers). Safe to run again: what is there already is left as it is, and said so.
//
//  - the schema's versioned changes (the numbered migrations of db/migrations, each run once
//    and recorded in esquema_versao; an empty database gets the whole chain);
//  - the ed25519 authentication plugin, when the server has not loaded it;
//  - the history of visits, requesters and entities (db/history.sql);
//  - the roles of the two access types, their privileges, the procedures and triggers that
//    keep the access rules (db/accounts.sql), and the public version account;
//  - an account for every user, named by the database and his CPF's digits, with the role of
//    his access type: an account of the earlier scheme (the digits alone) that only this
//    database used is renamed, keeping its password; otherwise a password kept in clear
//    becomes his initial password, a hashed one (or none) a generated one, which the report
//    gives once; every initial password is expired, so that he chooses his own at his next
//    login. An inactive user's account is locked;
//  - no password left in usuario, in clear or hashed: the accounts hold them;
//  - the shared account of the older clients named, with what it may still do.
namespace DatabaseUpgrade {

// An account other than a user's own, a role or a database administrator that is granted
// this database's tables: the shared account of the older clients.
struct SharedAccount {
    QString user, host;
    QStringList grants; // what it may still do, as the server lists its grants
};

struct Report {
    QStringList lines; // what was done, one line each
    // "CPF NOME: password", for the administrator only: every initial password of an account
    // made now, generated or taken from a password the table kept in clear.
    QStringList generatedPasswords;
    QList<SharedAccount> sharedAccounts; // found, still able to work on the database
};

Report run(Connection &admin, const QString &database);

// One numbered migration of db/migrations ("0002_assinatura_do_solicitante.sql").
struct Migration {
    int number = 0;
    QString file;
};
// The migrations the program holds, in order.
QList<Migration> migrations();
// The schema version of the database: its newest migration (0: no version table).
int schemaVersion(Connection &admin, const QString &database);
// Brings the database's schema to the newest migration, each migration once, in order.
void migrate(Connection &admin, const QString &database, Report &report);

// Installs (or installs again) the history and the roles, procedures and triggers of
// db/accounts.sql on the database, without touching the users. Throws when the database name is not
// a plain one.
void installAccessRules(Connection &admin, const QString &database);

// The account of a user: created when missing (password as above), given the role of his
// access type, locked or unlocked after his status. Returns what it did, in a line.
QString ensureAccount(Connection &admin, const QString &cpf, const QString &name,
                      const QString &accessWord, bool active, const QString &initialPassword,
                      bool &created);

// The shared accounts of the database (above).
QList<SharedAccount> sharedAccounts(Connection &admin, const QString &database);
// Takes every privilege from a shared account of the database ("user@host", "user" for host
// %), locks it and ends its sessions. Refuses any account that sharedAccounts does not list.
QString retireSharedAccount(Connection &admin, const QString &database, const QString &account);

} // namespace DatabaseUpgrade
