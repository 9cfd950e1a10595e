#pragma once

#include <QStringList>

// `visitas --write-settings --host H [--port P] --user U --database D`: reads the database
// password from standard input and writes Conexao.ini beside the executable with the
// password sealed. Returns the process exit status.
int writeSettingsCommand(const QStringList &arguments);
bool isWriteSettingsCommand(int argc, char **argv);
