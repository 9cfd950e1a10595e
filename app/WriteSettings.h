#pragma once

#include <QStringList>

// `visitas --write-settings --host H [--port P] --user U --database D [--settings PATH]`:
// reads the database password from standard input and writes the [Conexao] section of
// Conexao.ini beside the executable (or PATH) with the password sealed. Returns the process
// exit status.
int writeSettingsCommand(const QStringList &arguments);
bool isWriteSettingsCommand(int argc, char **argv);

// `visitas --write-reset-settings [--settings PATH]`: reads the password reset settings from
// standard input and replaces the [Reset] and [ResetTable] sections, sealing the marker and
// the initial passwords. First line: the reset marker. Every further non-empty line: a CPF
// (999.999.999-99 or its eleven digits), blanks, and that CPF's initial password. An empty
// input (or an empty marker) switches the reset off.
int writeResetSettingsCommand(const QStringList &arguments);

// `visitas --write-download-host HOST [--settings PATH]`: the host that serves the installer
// (http://HOST/sistema/Instalador.exe), section [Download]. An empty HOST removes it.
int writeDownloadHostCommand(const QStringList &arguments);

// `visitas --write-firm-settings --cnpj C --address A --district B --city C --state UF
//  --postal-code CEP --email E [--settings PATH]`: the firm's identity printed in the
// reports' headers, section [Empresa]. An option left out is written empty.
int writeFirmSettingsCommand(const QStringList &arguments);

// Any of the commands above: they run without windows and end the program.
bool isSettingsCommand(int argc, char **argv);
int settingsCommand(const QStringList &arguments);
