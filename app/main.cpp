#include "screens/Startup.h"
#include "app/WriteSettings.h"
#include "data/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/common/Screen.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char **argv) {
    if (isSettingsCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        return settingsCommand(app.arguments());
    }

    QApplication app(argc, argv);
    applyTheme(app);
    loadTranslations(app);

    // The data module first: it reads Conexao.ini and does not connect yet.
    Tfdm dataModule;
    fdm = &dataModule;

    // Then the login screen, the main form; its show-time version check makes the connection.
    const std::unique_ptr<TF_Acesso> login = createMainForm();
    login->show();
    const int status = app.exec();
    fdm = nullptr;
    return status;
}
