#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs `action` on the next modal window of type T as soon as it is shown, from inside the
// modal loop that shows it. Use it before the call that opens the window:
//   whenShown<TFCad_Entidade>([](TFCad_Entidade *f) { ...; f->BitBtn3->click(); });
template <class T> void whenShown(std::function<void(T *)> action, int timeoutMs = 10000) {
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        T *found = qobject_cast<T *>(QApplication::activeModalWidget());
        if (found && found->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(found);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            qWarning("whenShown: no modal window of the expected type appeared");
            // Close whatever modal window is open so the test does not hang.
            if (QWidget *w = QApplication::activeModalWidget()) w->close();
        }
    });
    timer->start();
}

// Runs `trigger` and tells whether a modal window of type T came up while it ran; `action`
// runs on that window (by default it closes it). The watch ends with the trigger, so that it
// never catches a later window.
template <class T>
bool showsModal(
    const std::function<void()> &trigger,
    const std::function<void(T *)> &action = [](T *w) { w->close(); }) {
    bool shown = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        T *found = qobject_cast<T *>(QApplication::activeModalWidget());
        if (shown || !found || !found->isVisible()) return;
        shown = true;
        action(found);
    });
    watch.start();
    trigger();
    return shown;
}

// Closes any modal window still open after `ms`, so that a failing test does not hang on a
// window that should not have opened.
struct ModalGuard {
    explicit ModalGuard(int ms = 1500) {
        timer.setInterval(ms);
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget()) w->close();
        });
        timer.start();
    }
    QTimer timer;
};
