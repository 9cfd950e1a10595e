/*
 * Carries out the command-line commands that write the client's settings file, and passes the
 * database upgrade on to upgradeDatabase(). addSettingsOptions() must have registered the options
 * before the parser reads the command line; runSettingsCommand() then picks one command. Each
 * writing command checks its input first, fills a SettingsFile for targetPath() and ends in
 * saveSettings(), which saves, restores the access of the machine-wide file and reports the path.
 * The commands return 0 when the file was written, 2 for input they refuse and 1 when saving
 * fails.
 */
#include "app/WriteSettings.h"

#include "app/UpgradeDatabase.h"
#include "data/settings/AccessSettings.h"
#include "data/settings/FirmSettings.h"
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <termios.h>
#include <unistd.h>
#endif

namespace {

const QString WriteSettings = QStringLiteral("write-settings");
const QString WriteResetSettings = QStringLiteral("write-reset-settings");
const QString WriteDownloadHost = QStringLiteral("write-download-host");
const QString WriteFirmSettings = QStringLiteral("write-firm-settings");
// upgradeDatabase() spells this option name out as a literal, so a change here has to be made
// there too.
const QString SettingsPath = QStringLiteral("settings");

#if defined(Q_OS_UNIX) && !defined(Q_OS_WIN)
// Global because a signal handler receives nothing but the signal number. readSecretLine() fills
// it before it installs the handler.
termios savedTerminal;
// The type the language allows a signal handler to share with the code it interrupts; volatile
// makes each access a real one.
volatile std::sig_atomic_t echoOff = 0;

// Ctrl+C while the password is typed gives the terminal its echo back before the program ends.
extern "C" void restoreEchoAndStop(int signal) {
    if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // With the default action back in place, the raised signal ends the process as an ordinary
    // Ctrl+C would, instead of entering this handler again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

// One line of standard input. At a terminal the user is asked for it and what he types is not
// shown, as a password prompt does; from a pipe or a file the line is read as it comes.
QString readSecretLine(const char *prompt) {
    std::string line;
#ifdef Q_OS_WIN
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Succeeds only when standard input is a console. For a pipe or a file it fails, and the line
    // is read at the end of the function.
    if (GetConsoleMode(input, &mode)) {
        // The prompt goes to the error output, so redirecting the standard output neither hides it
        // nor mixes it with the command's results.
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
        std::getline(std::cin, line);
        SetConsoleMode(input, mode);
        // The Enter typed by the user was not echoed either, so the line break is written here.
        std::fputs("\n", stderr);
        return QString::fromStdString(line);
    }
#elif defined(Q_OS_UNIX)
    // Both conditions are needed: without the saved state there would be nothing to restore, so
    // the line is then read without touching the terminal.
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the line break while ECHO is off, so the next message starts on a
        // line of its own.
        quiet.c_lflag |= ECHONL;
        const auto previousInt = std::signal(SIGINT, restoreEchoAndStop);
        const auto previousTerm = std::signal(SIGTERM, restoreEchoAndStop);
        // Set before the echo is turned off: a signal arriving between the two lines restores an
        // unchanged terminal, which does no harm, while the opposite order could leave the
        // terminal silent.
        echoOff = 1;
        // TCSAFLUSH also discards input typed before the prompt and not yet read, so it does not
        // become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        std::getline(std::cin, line);
        // The terminal is restored first and the flag cleared after, for the same reason in
        // reverse. The previous handlers return last, when there is no echo left to restore.
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoOff = 0;
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        return QString::fromLocal8Bit(line.c_str());
    }
#else
    Q_UNUSED(prompt)
#endif
    QTextStream in(stdin);
    return in.readLine();
}

// The firm's identity: option, its help, and the field it fills.
struct FirmField {
    // Without the leading dashes. addSettingsOptions() registers the option under this name and
    // writeFirm() reads it back by the same name.
    const char *option;
    const char *help;
    // A pointer to member: it says which field of any FirmSettings the option fills, so
    // writeFirm() can assign them all in one loop.
    QString FirmSettings::*member;
};
// A new row is enough to have the option registered, documented and stored, as both loops walk
// this table. The help texts are decoded as UTF-8 because of their accents, the option names as
// Latin-1.
const FirmField FirmFields[] = {
    {"cnpj", "o CNPJ da empresa.", &FirmSettings::cnpj},
    {"address", "o endereço com o número.", &FirmSettings::address},
    {"district", "o bairro.", &FirmSettings::district},
    {"city", "a cidade.", &FirmSettings::city},
    {"state", "a UF.", &FirmSettings::state},
    {"postal-code", "o CEP.", &FirmSettings::postalCode},
    {"email", "o e-mail.", &FirmSettings::email},
};

// The file to write: the one named by --settings, or the default place.
QString targetPath(const QCommandLineParser &parser) {
    return parser.isSet(SettingsPath) ? parser.value(SettingsPath) : SettingsFile::writePath();
}

// Says where the settings went, and what the client will read instead when another file
// comes first in its search order.
void reportWritten(const QString &path, bool chosenByUser) {
    QTextStream out(stdout);
    out << "Configurações gravadas em " << QDir::toNativeSeparators(path) << Qt::endl;
    // Only the default place needs this explanation; a path given with --settings was the user's
    // choice.
    if (!chosenByUser && path != SettingsFile::besideExecutablePath())
        out << "(a pasta do programa, "
            << QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
            << ", não é gravável ou é de programas instalados)" << Qt::endl;
    // Searched after the save, so the file just written takes part in the search. Absolute paths
    // are compared, so a relative --settings path does not look like a different file.
    const QString used = SettingsFile::find().path;
    if (!used.isEmpty() && QFileInfo(used).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        out << "Atenção: o programa usa " << QDir::toNativeSeparators(used)
            << ", que vem antes na ordem de busca." << Qt::endl;
}

// Who may read a settings file besides its owner: its group and permissions.
struct FileAccess {
    // False means there is nothing to give back, and giveBack() then leaves the file as save()
    // made it.
    bool known = false;
    QString groupName;
    uint group = 0;
    QFile::Permissions permissions;
};

// The machine-wide file's access as its administrator set it (the group of the client's users
// may read it, chmod 640; or every user, chmod 644), to be given back once it is written
// again: a settings command changes what the file says, not who may read it. Any other file
// is written for its owner alone.
FileAccess accessToKeep(const QString &path) {
    const QFileInfo info(path);
    const QString machineKey = SettingsFile::systemFolder() + QStringLiteral("/settings.key");
    // The machine-wide file is recognised by its key: it is the one whose key path is settings.key
    // in the system folder. A file that does not exist yet has no access to keep.
    if (!info.exists() || SettingsFile::keyPathFor(path) != machineKey) return {};
    return {true, info.group(), info.groupId(), info.permissions()};
}

void giveBack(const QString &path, const FileAccess &access) {
    if (!access.known) return;
    // A failure here does not stop the group from being restored: chown is called first in the
    // expression below, and the earlier result is combined after it.
    bool ok = QFile::setPermissions(path, access.permissions);
#ifdef Q_OS_UNIX
    // The user id -1 tells chown to leave the owner alone and change only the group.
    ok = ::chown(QFile::encodeName(path).constData(), uid_t(-1), gid_t(access.group)) == 0 && ok;
#endif
    // Only a warning: the settings are already saved, and saveSettings() still returns 0.
    if (!ok)
        QTextStream(stderr) << "Atenção: não foi possível devolver a " << path
                            << " o grupo e as permissões que tinha; corrija com: chgrp "
                            << access.groupName << ' ' << path << " e chmod." << Qt::endl;
}

// The common end of the writing commands. The access must be read before save() and given back
// after it, since save() may leave the file with a different group and permissions.
int saveSettings(SettingsFile &settings, const QCommandLineParser &parser) {
    const FileAccess access = accessToKeep(settings.path());
    try {
        settings.save();
    } catch (const AppError &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    giveBack(settings.path(), access);
    reportWritten(settings.path(), parser.isSet(SettingsPath));
    return 0;
}

// "999.999.999-99", or eleven digits written together; empty when neither.
QString formattedCpf(const QString &text) {
    static const QRegularExpression formatted(QStringLiteral("^\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}$"));
    static const QRegularExpression digits(QStringLiteral("^\\d{11}$"));
    // Only the shape is tested. Eleven digits are cut into groups of 3, 3, 3 and 2, so 12345678901
    // becomes 123.456.789-01. Text with only some of the punctuation matches neither pattern and
    // gives an empty string, which writeReset() refuses.
    if (formatted.match(text).hasMatch()) return text;
    if (!digits.match(text).hasMatch()) return {};
    return text.left(3) + QLatin1Char('.') + text.mid(3, 3) + QLatin1Char('.') + text.mid(6, 3) +
           QLatin1Char('-') + text.mid(9, 2);
}

// Checks the options one by one and returns 2 at the first bad one, before a password is asked for
// or the settings file is opened.
int writeConnection(const QCommandLineParser &parser) {
    QTextStream err(stderr);
    ConnectionParams params;
    params.host = parser.value(QStringLiteral("host"));
    params.user = parser.value(QStringLiteral("user"));
    params.database = parser.value(QStringLiteral("database"));
    bool ok = false;
    params.port = parser.value(QStringLiteral("port")).toUInt(&ok);
    // ok is false for text that is not an unsigned number, such as "abc" or "-1". Values like 0
    // and 70000 do convert, so the range has its own test.
    if (!ok || params.port == 0 || params.port > 65535) {
        err << "Porta inválida: " << parser.value(QStringLiteral("port"))
            << " (use um número de 1 a 65535)." << Qt::endl;
        return 2;
    }
    // One server, or the nodes of a cluster in the order the client tries them.
    QString listError;
    // Called only for its error message; the parsed list is dropped, because the file receives the
    // host text itself.
    parseServerList(params.host, params.port, &listError);
    if (!listError.isEmpty()) {
        err << listError << Qt::endl;
        return 2;
    }
    // Stores the list without blanks around the entries and with their order kept: "db1, db2:3307"
    // becomes "db1,db2:3307".
    QStringList entries;
    for (const QString &entry : params.host.split(QLatin1Char(','), Qt::SkipEmptyParts))
        entries << entry.trimmed();
    params.host = entries.join(QLatin1Char(','));
    const QString tls = parser.value(QStringLiteral("tls"));
    // The exact words are tested before the conversion, so a typing error is refused and never
    // turned into some mode.
    if (tls != QLatin1String("off") && tls != QLatin1String("preferred") &&
        tls != QLatin1String("required")) {
        err << "Modo de conexão segura inválido: " << tls << " (use off, preferred ou required)."
            << Qt::endl;
        return 2;
    }
    params.tls = tlsModeFromText(tls);
    // Written whole: a client started from another folder finds the same file.
    if (parser.isSet(QStringLiteral("tls-ca")))
        params.tlsCa = QFileInfo(parser.value(QStringLiteral("tls-ca"))).absoluteFilePath();
    const QString auth = parser.value(QStringLiteral("auth"));
    if (auth != QLatin1String("accounts") && auth != QLatin1String("shared")) {
        err << "Modo de acesso inválido: " << auth << " (use accounts ou shared)." << Qt::endl;
        return 2;
    }
    params.auth = authModeFromText(auth, false);
    // Both options have defaults, accounts and required, so a command that names neither passes
    // this test. Asking for a weaker TLS mode also takes --auth shared.
    if (params.auth == AuthMode::Accounts && params.tls != TlsMode::Required) {
        err << "Com --auth accounts a conexão deve ser cifrada e o certificado do servidor "
               "verificado: use --tls required."
            << Qt::endl;
        return 2;
    }
    // Only shared mode gets here with a weaker TLS mode, since the test above has returned for
    // accounts. It is a warning and the command goes on.
    if (params.tls != TlsMode::Required)
        err << "Atenção: com --tls " << tls
            << " a conexão pode ser feita sem criptografia ou sem conferir o servidor; use "
               "--tls required."
            << Qt::endl;
    if (params.auth == AuthMode::Shared) {
        // The legacy shared account: its password is sealed into the file.
        err << "Atenção: no modo compartilhado (--auth shared) a senha de uma conta com acesso a "
               "todo o banco fica nesta máquina; prefira --auth accounts."
            << Qt::endl;
        // Read last, when every option has been accepted, so nobody types a password for a command
        // that is then refused. With accounts no password is read.
        params.password = readSecretLine("Senha da conta compartilhada: ");
    }

    try {
        SettingsFile settings(targetPath(parser));
        settings.setConnectionParams(params);
        return saveSettings(settings, parser);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

// Reads the whole of standard input before it opens the settings file, so a bad line anywhere
// returns 2 and leaves the file as it was.
int writeReset(const QCommandLineParser &parser) {
    QTextStream err(stderr);
    QTextStream in(stdin);
    QString marker;
    QList<ResetEntry> table;
    bool first = true;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (first) {
            // The marker is kept exactly as typed, outer blanks included, while the lines after it
            // are trimmed.
            marker = line;
            first = false;
            continue;
        }
        const QString entry = line.trimmed();
        if (entry.isEmpty()) continue;
        // The first blank of any kind, space or tab, ends the CPF; the rest, trimmed, is the
        // password and may contain blanks itself. In "123.456.789-01  abc def" the blank is at
        // position 14 and the password is "abc def". Without a blank the position is -1, the
        // password stays empty and the line is refused.
        const qsizetype blank = entry.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString cpf = formattedCpf(blank < 0 ? entry : entry.left(blank));
        const QString password = blank < 0 ? QString() : entry.mid(blank).trimmed();
        if (cpf.isEmpty() || password.isEmpty()) {
            // The count starts at 1 with the marker and includes empty lines, so it matches the
            // number a text editor shows. The line's content is left out of the message, as it may
            // hold a password.
            err << "Linha " << lineNumber << ": esperado um CPF (999.999.999-99) e a senha inicial."
                << Qt::endl;
            return 2;
        }
        // Entries keep the order of the input, and a CPF given twice is added twice.
        table.append({cpf, password});
    }
    try {
        SettingsFile settings(targetPath(parser));
        AccessSettings::writeReset(settings, marker, table);
        return saveSettings(settings, parser);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

int writeDownloadHost(const QCommandLineParser &parser) {
    const QString host = parser.value(WriteDownloadHost).trimmed();
    // Only a bare host is accepted, because it is placed inside a download address with a fixed
    // path: "server:8080" passes, "server/sistema" does not.
    if (host.contains(QLatin1Char('/')) ||
        host.contains(QRegularExpression(QStringLiteral("\\s")))) {
        QTextStream(stderr) << "Servidor inválido: " << host << Qt::endl;
        return 2;
    }
    SettingsFile settings(targetPath(parser));
    AccessSettings::writeDownloadHost(settings, host);
    return saveSettings(settings, parser);
}

int writeFirm(const QCommandLineParser &parser) {
    FirmSettings firm;
    // Goes through all the fields, not only the options given. A missing option yields an empty
    // value, so changing just the city still means giving the other data again.
    for (const FirmField &field : FirmFields)
        firm.*field.member = parser.value(QString::fromLatin1(field.option)).trimmed();
    SettingsFile settings(targetPath(parser));
    firm.write(settings);
    return saveSettings(settings, parser);
}

} // namespace

// Call it once, before the parser processes the arguments. Several options serve two commands,
// which is why their help texts name the commands they apply to.
void addSettingsOptions(QCommandLineParser &parser) {
    parser.addOption({WriteSettings, QStringLiteral("Grava a conexão com o banco (seção "
                                                    "[Conexao]); no modo shared a senha da "
                                                    "conta compartilhada é lida da entrada "
                                                    "padrão (num terminal, sem eco).")});
    parser.addOption({QStringLiteral("auth"),
                      QStringLiteral("Com --write-settings: accounts (cada usuário entra com a "
                                     "sua conta do banco) ou shared (a conta compartilhada "
                                     "antiga) (accounts)."),
                      QStringLiteral("modo"), QStringLiteral("accounts")});
    parser.addOption({QStringLiteral("host"),
                      QStringLiteral("Com --write-settings e --upgrade-database: o servidor "
                                     "do banco; com --write-settings também os servidores de "
                                     "um cluster, host[:porta] separados por vírgulas, na "
                                     "ordem em que são tentados."),
                      QStringLiteral("host")});
    // The default makes value() return 3306 when the option is absent, which writeConnection()
    // relies on; isSet() stays false, which upgradeDatabase() relies on to keep a port from its
    // settings file.
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Com --write-settings: a porta do servidor, ou dos "
                                     "servidores sem porta na lista (3306); com "
                                     "--upgrade-database: a porta do servidor (3306)."),
                      QStringLiteral("porta"), QStringLiteral("3306")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("Com --write-settings: a conta compartilhada (shared) ou "
                                     "a conta pública da versão (accounts, visitas_versao); "
                                     "com --upgrade-database: a conta do administrador do "
                                     "banco."),
                      QStringLiteral("usuário")});
    parser.addOption({QStringLiteral("database"),
                      QStringLiteral("Com --write-settings e --upgrade-database: o nome do "
                                     "banco."),
                      QStringLiteral("banco")});
    // Read by writeConnection() only. The upgrade takes its TLS mode from the settings file,
    // --tls-ca or --socket.
    parser.addOption({QStringLiteral("tls"),
                      QStringLiteral("Com --write-settings: a conexão segura, off, preferred "
                                     "ou required (required)."),
                      QStringLiteral("modo"), QStringLiteral("required")});
    parser.addOption({QStringLiteral("tls-ca"),
                      QStringLiteral("Com --write-settings e --upgrade-database: o certificado "
                                     "da autoridade que assina o do servidor (para required); "
                                     "gravado com o caminho completo."),
                      QStringLiteral("arquivo")});
    parser.addOption(
        {WriteResetSettings,
         QStringLiteral("Grava a renovação de senhas. Entrada padrão: na primeira linha a senha "
                        "marcadora; em cada linha seguinte um CPF e a senha inicial dele.")});
    parser.addOption({WriteDownloadHost,
                      QStringLiteral("Grava o servidor de onde se baixa o instalador "
                                     "(http://HOST/sistema/Instalador.exe)."),
                      QStringLiteral("host")});
    parser.addOption(
        {WriteFirmSettings, QStringLiteral("Grava os dados da empresa impressos nos relatórios "
                                           "(seção [Empresa]); um dado não dado fica vazio.")});
    for (const FirmField &field : FirmFields)
        parser.addOption(
            {QString::fromLatin1(field.option),
             QStringLiteral("Com --write-firm-settings: ") + QString::fromUtf8(field.help),
             QStringLiteral("valor")});
    addUpgradeOptions(parser);
    // For the writing commands this names the file to write; for --upgrade-database it names the
    // file to read the server and database from, which is not written.
    parser.addOption(
        {SettingsPath,
         QStringLiteral("O arquivo de configurações a gravar, ou a usar ao abrir o programa "
                        "(sem esta opção: o primeiro Conexao.ini encontrado ao lado do "
                        "programa, na pasta de configurações do usuário ou na do sistema)."),
         QStringLiteral("arquivo")});
}

// runSettingsCommand() counts the commands through this list, so a new command must be added here
// to be covered by the one-at-a-time rule, and needs its own branch there.
QStringList settingsCommandNames() {
    return {WriteSettings, WriteResetSettings, WriteDownloadHost, WriteFirmSettings,
            UpgradeDatabaseCommand};
}

// Expects one of settingsCommandNames() to be set: the last return is reached without a test of
// its own, after the other four have been ruled out.
int runSettingsCommand(const QCommandLineParser &parser) {
    int asked = 0;
    for (const QString &name : settingsCommandNames())
        asked += parser.isSet(name) ? 1 : 0;
    // Commands share options, and more than one of them may read standard input, so two in one
    // call could not be told apart.
    if (asked > 1) {
        QTextStream(stderr) << "Use um comando de gravação de cada vez." << Qt::endl;
        return 2;
    }
    if (parser.isSet(UpgradeDatabaseCommand)) return upgradeDatabase(parser);
    if (parser.isSet(WriteResetSettings)) return writeReset(parser);
    if (parser.isSet(WriteSettings)) return writeConnection(parser);
    if (parser.isSet(WriteFirmSettings)) return writeFirm(parser);
    return writeDownloadHost(parser);
}
