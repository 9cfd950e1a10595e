#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TF_Acesso;
class Tfdm;

// Creates the login screen as the application's main form and stores it in F_Acesso:
// when it closes, the program ends (the event loop is left).
// The login screen works on dm and hands it to every screen it opens; beforeFirstText is
// handed to the screen (TF_Acesso).
std::unique_ptr<TF_Acesso> createMainForm(Tfdm &dm,
                                          const std::function<void()> &beforeFirstText = {});

// Closes the application's main form (the login screen), which ends the program.
void closeMainForm();

// The helper thread of the program's start. From the program's first moment it loads the
// system's font configuration (fontconfig reading its files and font caches) while the
// application, its theme and the data module are made: the login screen's first text would
// otherwise load it on the UI thread.
class StartupThread {
public:
    StartupThread();
    ~StartupThread(); // waits for the thread to end
    StartupThread(const StartupThread &) = delete;
    StartupThread &operator=(const StartupThread &) = delete;

    // Waits for the font configuration. Nothing on the UI thread may use a font before it, or
    // the configuration would be loaded twice: the login screen calls it before its first
    // text (createMainForm).
    void waitForFonts();

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_fontsLoaded = false;
};
