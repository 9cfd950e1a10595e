#include "app/Log.h"
#include "app/Memory.h"
#include "app/WriteSettings.h"
#include "data/Version.h"
#include "screens/Startup.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/common/Screen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");
const QString LogPathOption = QStringLiteral("log-path");

void setUpCommandLine(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        QStringLiteral("Visitas Técnicas: registro das visitas técnicas às entidades.\n"
                       "Sem opções, abre a tela de acesso."));
    parser.addOption({{QStringLiteral("h"), HelpOption}, QStringLiteral("Mostra esta ajuda.")});
    parser.addOption({{QStringLiteral("v"), VersionOption}, QStringLiteral("Mostra a versão.")});
    parser.addOption(
        {LogPathOption, QStringLiteral("Mostra onde fica o registro (log) do programa: as conexões "
                                       "tentadas, as trocas de servidor, os comandos perdidos e os "
                                       "erros, sem nenhuma senha.")});
    addSettingsOptions(parser);
}

// Whether the command line asks for something done without windows: the help, the version, the
// log's place or a settings command. Told before any application object exists, from the raw
// arguments.
bool isCommandLineOnly(int argc, char **argv) {
    QStringList names = settingsCommandNames();
    names << HelpOption << VersionOption << LogPathOption;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("-h") || argument == QLatin1String("-v")) return true;
        for (const QString &name : names)
            if (argument == QLatin1String("--") + name ||
                argument.startsWith(QLatin1String("--") + name + QLatin1Char('=')))
                return true;
    }
    return false;
}

// Parses the command line; on a fault prints it and returns false.
bool parse(QCommandLineParser &parser, const QStringList &arguments) {
    setUpCommandLine(parser);
    if (parser.parse(arguments)) return true;
    QTextStream(stderr) << parser.errorText() << "\nUse --help para ver as opções." << Qt::endl;
    return false;
}

const char *const NoDisplayMessage =
    "visitas: o programa precisa de uma sessão gráfica e não encontrou nenhuma.\n"
    "Abra-o numa área de trabalho (ou, sem tela, com xvfb-run visitas). As opções de linha "
    "de comando, como --help e --write-settings, funcionam sem tela.\n";

// The platform the windows would open on: Qt's -platform argument, then QT_QPA_PLATFORM.
QString requestedPlatform(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

// Whether a desktop session is there to show windows on. Only the X11 and Wayland platforms
// (the default ones of a Linux desktop) need one; offscreen and the like do not.
bool hasGraphicalSession(int argc, char **argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString platform = requestedPlatform(argc, argv);
    const bool x11 = qEnvironmentVariableIsSet("DISPLAY") && !qgetenv("DISPLAY").isEmpty();
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
    if (platform.isEmpty()) return x11 || wayland;
    if (platform.startsWith(QLatin1String("xcb"))) return x11;
    if (platform.startsWith(QLatin1String("wayland"))) return wayland;
#else
    Q_UNUSED(argc)
    Q_UNUSED(argv)
#endif
    return true;
}

// While the windowed application starts: a platform that cannot be opened (a display that
// does not answer) ends the program with the same advice instead of Qt's own.
QtMessageHandler previousHandler = nullptr;
void startupMessageHandler(QtMsgType type, const QMessageLogContext &context,
                           const QString &message) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    std::fputs(NoDisplayMessage, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

int runCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    if (!parse(parser, arguments)) return 2;
    if (parser.isSet(HelpOption)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(VersionOption)) {
        QTextStream(stdout) << QCoreApplication::applicationName() << ' '
                            << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }
    if (parser.isSet(LogPathOption)) {
        QTextStream(stdout) << QDir::toNativeSeparators(Log::defaultPath()) << Qt::endl;
        return 0;
    }
    return runSettingsCommand(parser);
}

} // namespace

int main(int argc, char **argv) {
    keepFreedMemoryForReuse();
    QCoreApplication::setApplicationName(QStringLiteral("visitas"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VISITAS_VERSION));
    // Connections, moves to another server, lost statements and errors go to the user's log,
    // from the settings commands as from the windows.
    Log::install();

    if (isCommandLineOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        loadTranslations(app);
        return runCommandLine(app.arguments());
    }

    if (!hasGraphicalSession(argc, argv)) {
        std::fputs(NoDisplayMessage, stderr);
        return 1;
    }
    StartupThread startup;
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    loadTranslations(app);
    QCommandLineParser parser;
    if (!parse(parser, app.arguments())) return 2;
    QGuiApplication::setDesktopFileName(QStringLiteral("visitas"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("visitas")));
    applyTheme(app);

    // The data module first: it reads Conexao.ini and does not connect yet.
    Tfdm dataModule(nullptr, parser.value(QStringLiteral("settings")));

    // Then the login screen, the main form; its show-time version check makes the connection.
    const std::unique_ptr<TF_Acesso> login =
        createMainForm(dataModule, [&startup] { startup.waitForFonts(); });
    login->show();
    return app.exec();
}
