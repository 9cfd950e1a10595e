#include "app/WriteSettings.h"
#include "data/Memory.h"
#include "data/Ufdm.h"
#include "data/Version.h"
#include "screens/Startup.h"
#include "screens/access/UAcesso.h"
#include "screens/common/Screen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QTextStream>

namespace {

const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");

void setUpCommandLine(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        QStringLiteral("Visitas Técnicas: registro das visitas técnicas às entidades.\n"
                       "Sem opções, abre a tela de acesso."));
    parser.addOption({{QStringLiteral("h"), HelpOption}, QStringLiteral("Mostra esta ajuda.")});
    parser.addOption({{QStringLiteral("v"), VersionOption}, QStringLiteral("Mostra a versão.")});
    addSettingsOptions(parser);
}

// Whether the command line asks for something done without windows: the help, the version or
// a settings command. Told before any application object exists, from the raw arguments.
bool isCommandLineOnly(int argc, char **argv) {
    QStringList names = settingsCommandNames();
    names << HelpOption << VersionOption;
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
    return runSettingsCommand(parser);
}

} // namespace

int main(int argc, char **argv) {
    keepFreedMemoryForReuse();
    QCoreApplication::setApplicationName(QStringLiteral("visitas"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VISITAS_VERSION));

    if (isCommandLineOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        return runCommandLine(app.arguments());
    }

    QApplication app(argc, argv);
    QCommandLineParser parser;
    if (!parse(parser, app.arguments())) return 2;
    QGuiApplication::setDesktopFileName(QStringLiteral("visitas"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("visitas")));
    applyTheme(app);
    loadTranslations(app);

    // The data module first: it reads Conexao.ini and does not connect yet.
    Tfdm dataModule(nullptr, parser.value(QStringLiteral("settings")));
    fdm = &dataModule;

    // Then the login screen, the main form; its show-time version check makes the connection.
    const std::unique_ptr<TF_Acesso> login = createMainForm();
    login->show();
    const int status = app.exec();
    fdm = nullptr;
    return status;
}
