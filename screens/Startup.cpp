#include "screens/Startup.h"

#include "screens/Screens.h"
#include "screens/access/Pictures.h"
#include "screens/access/UAcesso.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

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
          bool pictures = false;
          {
              std::unique_lock lock(m_mutex);
              m_fontsLoaded = true;
              m_changed.notify_all();
              m_changed.wait(lock, [this] { return m_told; });
              pictures = m_picturesExpected;
          }
          while (pictures && Pictures::drawAheadStep()) {
          }
      }) {}

StartupThread::~StartupThread() {
    {
        std::lock_guard lock(m_mutex);
        m_told = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

void StartupThread::waitForFonts() {
    std::unique_lock lock(m_mutex);
    while (!m_fontsLoaded) {
        // Nothing else to do on this thread until then: a band of the background, if any is
        // left, is drawn meanwhile (a short step, so that the fonts are not kept waiting).
        if (m_picturesExpected) {
            lock.unlock();
            const bool drew = Pictures::drawAheadBand();
            lock.lock();
            if (drew) continue;
        }
        m_changed.wait(lock, [this] { return m_fontsLoaded; });
    }
}

void StartupThread::drawLoginPictures() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize workArea = screen->availableGeometry().size();
    std::lock_guard lock(m_mutex);
    if (m_told) return;
    TF_Acesso::expectPicturesAhead(workArea);
    m_picturesExpected = true;
    m_told = true;
    m_changed.notify_all();
}
