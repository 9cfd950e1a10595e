#include "bench/StartupChild.h"

#include "bench/FirstFrame.h"
#include "screens/Screens.h"
#include "screens/Startup.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/common/Screen.h"

using firstframe::stage;

int loginFirstFrame(int argc, char **argv) {
    firstframe::clock().start();
    // As the client's main does: the font configuration loads while the application starts,
    // and the login's pictures are drawn on the same helper thread.
    StartupThread startup;
    firstframe::FrameApp app(argc, argv);
    stage("application");
    startup.drawLoginPictures();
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
