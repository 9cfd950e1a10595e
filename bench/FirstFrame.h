#pragma once

// The start-up children's shared part: the clock of their stages, and the application that
// reports the first frame of the watched window.

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QVBoxLayout>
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

// The login window's texts in its faces and sizes (two titles, two captions, two buttons, the
// credits line, the status bar's three texts, a CPF entry and a password entry), laid out by
// one plain column of `dialog`, which fills the screen; no pictures, no colours. Gives the CPF
// entry.
inline QLineEdit *addLoginTexts(QDialog &dialog) {
    dialog.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    const auto face = [](int points, bool bold) {
        QFont font;
        font.setFamilies(
            {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")});
        font.setPointSize(points);
        font.setBold(bold);
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    };
    auto *column = new QVBoxLayout(&dialog);
    const auto add = [&](QWidget *widget, int points, bool bold) {
        widget->setFont(face(points, bold));
        column->addWidget(widget, 0, Qt::AlignHCenter);
    };
    add(new QLabel(QStringLiteral(" VISITA  |  TECNICA   ")), 26, true);
    add(new QLabel(QStringLiteral(" ACESSO  |  LOGIN    ")), 16, true);
    add(new QLabel(QStringLiteral("CPF")), 11, true);
    auto *cpf = new QLineEdit;
    cpf->setInputMask(QStringLiteral("000.000.000-00"));
    add(cpf, 14, false);
    add(new QLabel(QStringLiteral("SENHA")), 11, true);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    add(password, 14, false);
    add(new QPushButton(QStringLiteral(" Acessar  |  *")), 11, true);
    add(new QPushButton(QStringLiteral(" Fechar  |  *")), 11, true);
    add(new QLabel(QStringLiteral("Desenvolvido por ZENTARO SISTEMAS  |  Todos os direitos "
                                  "reservados")),
        9, false);
    add(new QLabel(QStringLiteral("  VERSÃO SISTEMA  |  ")), 10, true);
    add(new QLabel(QStringLiteral("VERSAO")), 10, true);
    add(new QLabel(QStringLiteral("|  ZENTARO SISTEMAS     ")), 10, true);
    return cpf;
}

// The bare side that shows text: the same dialog with the login window's texts
// (addLoginTexts). Showing any text costs a program the system's font configuration and its
// faces: this is what a minimal program pays for that.
inline int showBareTextDialog(FrameApp &app) {
    stage("application");
    QDialog dialog;
    addLoginTexts(dialog);
    app.watched = &dialog;
    dialog.show();
    return app.exec();
}

} // namespace firstframe
