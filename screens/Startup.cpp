#include "screens/Startup.h"

#include "screens/Screens.h"
#include "screens/access/UAcesso.h"

#include <QCoreApplication>

#include <fontconfig/fontconfig.h>

std::unique_ptr<TF_Acesso> createMainForm() {
    auto form = std::make_unique<TF_Acesso>(nullptr);
    F_Acesso = form.get();
    // Closing the login screen, by its own button or from the main window's "Fechar
    // Sistema ", ends the program; nothing is asked and nothing is written.
    QObject::connect(form.get(), &QDialog::finished, qApp, &QCoreApplication::quit);
    return form;
}

void closeMainForm() {
    if (F_Acesso) F_Acesso->close();
}

FontConfigLoad::FontConfigLoad() : m_thread([] { FcInit(); }) {}

FontConfigLoad::~FontConfigLoad() {
    finish();
}

void FontConfigLoad::finish() {
    if (m_thread.joinable()) m_thread.join();
}
