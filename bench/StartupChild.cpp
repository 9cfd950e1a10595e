#include "bench/StartupChild.h"

#include "app/Log.h"
#include "app/Memory.h"
#include "bench/FirstFrame.h"
#include "data/Version.h"
#include "screens/Screens.h"
#include "screens/Startup.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/common/Screen.h"

#include <QIcon>

using firstframe::stage;

int loginFirstFrame(int argc, char **argv) {
    firstframe::clock().start();
    // As the client's main does: the font configuration loads while the application starts.
    StartupThread startup;
    firstframe::FrameApp app(argc, argv);
    stage("application");
    applyTheme(app);
    loadTranslations(app);
    stage("theme and translations");
    Tfdm dataModule(nullptr, QStringLiteral("/nonexistent/Conexao.ini"));
    stage("data module");
    TF_Acesso login(dataModule, nullptr, [&startup] {
        stage("controls without text");
        startup.waitForFonts();
        stage("font configuration");
    });
    stage("login window made");
    F_Acesso = &login;
    app.watched = &login;
    login.show();
    stage("shown");
    const int status = app.exec();
    return status;
}

int loginReady(int argc, char **argv, const QString &settings) {
    firstframe::clock().start();
    // The windowed start of the client's main, step by step, the settings file named as its
    // --settings option names it. VISITAS_AB_WITHOUT_* leave one of its devices out, for the
    // programs that measure what it gains (StartupBench).
#if !defined(VISITAS_AB_WITHOUT_MEMORY_TUNING)
    keepFreedMemoryForReuse();
#endif
    QCoreApplication::setApplicationName(QStringLiteral("visitas"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VISITAS_VERSION));
    Log::install();
#if !defined(VISITAS_AB_WITHOUT_FONTS_AHEAD)
    StartupThread startup;
    const auto beforeFirstText = [&startup] {
        stage("controls without text");
        startup.waitForFonts();
        stage("font configuration");
    };
#else
    const auto beforeFirstText = [] { stage("controls without text"); };
#endif
    QApplication app(argc, argv);
    stage("application");
    loadTranslations(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("visitas"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("visitas")));
    applyTheme(app);
    stage("theme and translations");
    Tfdm dataModule(nullptr, settings);
    stage("data module");
    const std::unique_ptr<TF_Acesso> login = createMainForm(dataModule, beforeFirstText);
    stage("login window made");
    LoginReady ready(
        login.get(), [&login] { return !login->showStepsPending(); },
        [&login] { return login->edcpf; });
    login->show();
    stage("shown");
    return app.exec();
}
