#pragma once

// The start-up children's shared part: the clock of their stages, and the application that
// reports the first frame of the watched window.

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace firstframe {

// Start-up stages, printed to the error output when VISITAS_BENCH_STAGES is set.
inline QElapsedTimer &clock() {
    static QElapsedTimer c;
    return c;
}

inline void stage(const char *what) {
    if (qEnvironmentVariableIsSet("VISITAS_BENCH_STAGES"))
        std::fprintf(stderr, "%8.1f ms  %s\n", double(clock().nsecsElapsed()) / 1e6, what);
}

// The application of a start-up child: prints "frame" as soon as the watched window's first
// exposure has been handled (the window painted and its frame handed to the screen), then
// leaves the event loop. Whatever the window queued for later does not count.
class FrameApp : public QApplication {
public:
    using QApplication::QApplication;
    QWidget *watched = nullptr;

    bool notify(QObject *receiver, QEvent *event) override {
        const bool firstExposure = !m_done && watched && event->type() == QEvent::Expose &&
                                   receiver == watched->windowHandle();
        const bool result = QApplication::notify(receiver, event);
        if (firstExposure && watched->windowHandle()->isExposed()) {
            m_done = true;
            stage("first frame");
            QTextStream(stdout) << "frame\n";
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return result;
    }

private:
    bool m_done = false;
};

// The bare side: an empty dialog of the login window's size (it fills the screen's work
// area), shown; returns when its first frame is out.
inline int showBareDialog(FrameApp &app) {
    stage("application");
    QDialog dialog;
    dialog.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    app.watched = &dialog;
    dialog.show();
    return app.exec();
}

} // namespace firstframe
