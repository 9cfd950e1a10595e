#pragma once

#include <QString>

class QCommandLineParser;

// `--upgrade-database`: brings an existing database to the current schema and to one database
// account per user (see DatabaseUpgrade), as the database administrator. The server, port,
// database and TLS settings come from the settings file (or --host, --port, --database,
// --tls-ca); the administrator's account is --user, or the first line of standard input, and
// its password the next line. With --socket PATH the command connects through the server's
// unix socket instead, as --user or root, with no password (the server's socket
// authentication). Prints what it did and, once, the initial passwords it generated.
extern const QString UpgradeDatabaseCommand; // "upgrade-database"

void addUpgradeOptions(QCommandLineParser &parser);
int upgradeDatabase(const QCommandLineParser &parser);
