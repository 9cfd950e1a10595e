#pragma once

#include <memory>
#include <thread>

class TF_Acesso;

// Creates the login screen as the application's main form and stores it in F_Acesso:
// when it closes, the program ends (the event loop is left).
std::unique_ptr<TF_Acesso> createMainForm();

// Closes the application's main form (the login screen), which ends the program.
void closeMainForm();

// The system's font configuration (fontconfig reading its files and font caches), loaded on a
// thread of its own from the program's first moment, while the application, its theme and
// the data module are made: the login screen's first text would otherwise load it on the UI
// thread. finish() waits for it; the login screen is made only after that, so the
// configuration is never loaded twice.
class FontConfigLoad {
public:
    FontConfigLoad();
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad &) = delete;
    FontConfigLoad &operator=(const FontConfigLoad &) = delete;
    void finish();

private:
    std::thread m_thread;
};
