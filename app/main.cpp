#include "app/WriteSettings.h"
#include "data/Ufdm.h"
#include "screens/common/Screen.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char **argv) {
    if (isWriteSettingsCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        return writeSettingsCommand(app.arguments());
    }

    QApplication app(argc, argv);
    applyTheme(app);
    loadTranslations(app);

    Tfdm dataModule;
    fdm = &dataModule;
    return 0;
}
