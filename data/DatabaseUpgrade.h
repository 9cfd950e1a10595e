#pragma once

#include <QString>
#include <QStringList>

class Connection;

// Brings a database to the current schema and to one database account per user, as the
// database administrator (the connection's account must create users, roles, procedures and
// triggers). Safe to run again: what is there already is left as it is, and said so.
//
//  - the schema's changes since older releases (the requester's name on a visit, 200 wide);
//  - the ed25519 authentication plugin, when the server has not loaded it;
//  - the history of visits, requesters and entities (db/history.sql);
//  - the roles of the two access types, their privileges, the procedures and triggers that
//    keep the access rules (db/accounts.sql), and the public version account;
//  - an account for every user, with the role of his access type: a password kept in clear
//    becomes his initial password, a hashed one (or none) a generated one, which the report
//    gives once; every initial password is expired, so that he chooses his own at his next
//    login. An inactive user's account is locked.
namespace DatabaseUpgrade {

struct Report {
    QStringList lines;              // what was done, one line each
    QStringList generatedPasswords; // "CPF NOME: password", for the administrator only
};

Report run(Connection &admin, const QString &database);

// Installs (or installs again) the history and the roles, procedures and triggers of
// db/accounts.sql on the database, without touching the users. Throws when the database name is not a plain one.
void installAccessRules(Connection &admin, const QString &database);

// The account of a user: created when missing (password as above), given the role of his
// access type, locked or unlocked after his status. Returns what it did, in a line.
QString ensureAccount(Connection &admin, const QString &cpf, const QString &name,
                      const QString &accessWord, bool active, const QString &initialPassword,
                      bool &created);

} // namespace DatabaseUpgrade
