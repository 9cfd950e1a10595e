#include "screens/Startup.h"

#include "screens/Screens.h"
#include "screens/access/UAcesso.h"

#include <QCoreApplication>

#include <fontconfig/fontconfig.h>

std::unique_ptr<TF_Acesso> createMainForm(Tfdm &dm, const std::function<void()> &beforeFirstText) {
    auto form = std::make_unique<TF_Acesso>(dm, nullptr, beforeFirstText);
    F_Acesso = form.get();
    // Closing the login screen, by its own button or from the main window's "Fechar
    // Sistema ", ends the program; nothing is asked and nothing is written.
    QObject::connect(form.get(), &QDialog::finished, qApp, &QCoreApplication::quit);
    return form;
}

void closeMainForm() {
    if (F_Acesso) F_Acesso->close();
}

StartupThread::StartupThread()
    : m_thread([this] {
          FcInit();
          std::lock_guard lock(m_mutex);
          m_fontsLoaded = true;
          m_changed.notify_all();
      }) {}

StartupThread::~StartupThread() {
    m_thread.join();
}

void StartupThread::waitForFonts() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_fontsLoaded; });
}
