#pragma once

#include "bench/FirstFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>

// The product side of the start-up measures: the client's start as its main runs it (the
// start-up thread, the application, the theme, the data module, the login window), up to the
// login window's first frame, when it prints "frame" and ends. It never connects.
int loginFirstFrame(int argc, char **argv);

// The product side of startup-login-ready: the client's start as its main runs it, with the
// settings file `settings` (a Conexao.ini naming the server), until the login is ready for the
// user (LoginReady). Prints "ready" then, or "not ready: WHY" when the login cannot take the
// user's keys (the version check failed, the entries are off).
int loginReady(int argc, char **argv, const QString &settings);

// When a login window is ready for its user, from the start of a fresh process: its first frame
// is on the screen, its version check has been answered by the server, and a key typed then
// reaches the entry that has the focus, whose text changes. Installed on the application before
// the window is shown; `answered` tells whether the version check has been answered (it is
// asked after the first frame, from a zero timer, as long as it says no), `entry` is the entry
// a user types into first. Prints "ready" (or "not ready: WHY") and leaves the event loop.
class LoginReady : public QObject {
public:
    LoginReady(QWidget *window, std::function<bool()> answered, std::function<QLineEdit *()> entry)
        : m_window(window), m_answered(std::move(answered)), m_entry(std::move(entry)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The first exposure is handled by the window's own filters and the window, and
        // painted, before the application's queue is looked at again.
        if (!m_exposed && event->type() == QEvent::Expose && watched == m_window->windowHandle()) {
            m_exposed = true;
            firstframe::stage("first frame");
            // What a desktop's window manager does with a new window: it gets the keyboard.
            m_window->activateWindow();
            QTimer::singleShot(0, this, [this] { poll(); });
        }
        return false;
    }

private:
    void poll() {
        if (!m_answered() || (!m_window->isActiveWindow() && !m_timedOut)) {
            if (!m_activation.isValid()) m_activation.start();
            m_timedOut = m_activation.elapsed() > 5000;
            QTimer::singleShot(0, this, [this] { poll(); });
            return;
        }
        firstframe::stage("version check answered, window active");
        QLineEdit *entry = m_entry();
        if (!entry || !entry->isVisible() || !entry->isEnabled() || !entry->hasFocus()) {
            finish("not ready: the entry has no focus after the version check");
            return;
        }
        // A key as the window system delivers it: to the window, which hands it to the widget
        // with the focus.
        connect(entry, &QLineEdit::textChanged, this, [this] { finish("ready"); });
        QWindow *window = m_window->windowHandle();
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_1,
                                                          Qt::NoModifier, QStringLiteral("1")));
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_1,
                                                          Qt::NoModifier, QStringLiteral("1")));
        QTimer::singleShot(5000, this,
                           [this] { finish("not ready: the typed key did not arrive"); });
    }

    void finish(const char *what) {
        if (m_done) return;
        m_done = true;
        firstframe::stage(what);
        QTextStream(stdout) << what << '\n';
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    QWidget *m_window;
    std::function<bool()> m_answered;
    std::function<QLineEdit *()> m_entry;
    QElapsedTimer m_activation;
    bool m_timedOut = false;
    bool m_exposed = false;
    bool m_done = false;
};
