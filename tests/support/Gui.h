#pragma once

#include "screens/access/UAcesso.h"

#include <QString>
#include <QTest>
#include <QWidget>

// Types a text key by key as a user does, accented letters included; a line break is Return.
inline void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

// Shows the window and waits until it is active; for the login, also until its show-time
// steps (which follow the first frame) have run.
inline void showActive(QWidget &w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (auto *login = qobject_cast<TF_Acesso *>(&w)) QTRY_VERIFY(!login->showStepsPending());
}
