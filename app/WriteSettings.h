#pragma once

#include <QStringList>

class QCommandLineParser;

// The settings commands of the command line. They run without windows and end the program.
// Each writes one part of Conexao.ini and leaves the other sections as they are; without
// --settings PATH they write SettingsFile::writePath() (beside the executable when its
// folder is writable and not a system one, otherwise in the user's configuration folder) and
// say where they wrote.
//
// `--write-settings --host H [--port P] --user U --database D`: reads the database password
// from standard input and writes the [Conexao] section with the password sealed.
//
// `--write-reset-settings`: reads the password reset settings from standard input and replaces
// the [Reset] and [ResetTable] sections, sealing the marker and the initial passwords. First
// line: the reset marker. Every further non-empty line: a CPF (999.999.999-99 or its eleven
// digits), blanks, and that CPF's initial password. An empty input (or an empty marker)
// switches the reset off.
//
// `--write-download-host HOST`: the host that serves the installer
// (http://HOST/sistema/Instalador.exe), section [Download]. An empty HOST removes it.
//
// `--write-firm-settings --cnpj C --address A --district B --city C --state UF
// --postal-code CEP --email E`: the firm's identity printed in the reports' headers, section
// [Empresa]. An option left out is written empty.

// Adds the commands' options to the program's command line.
void addSettingsOptions(QCommandLineParser &parser);
// The names of the options that start a command ("write-settings", ...).
QStringList settingsCommandNames();
// Runs the command that the parsed command line asks for; returns the exit status.
int runSettingsCommand(const QCommandLineParser &parser);
