#include "screens/common/BusySign.h"

#include "data/sql/Connection.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QThread>
#include <QTimer>

BusySign::BusySign(Connection &connection, QObject *parent)
    : QObject(parent), m_connection(connection) {
    m_connection.setWaitListener(this, [this](const QString &what) { waiting(what); });
}

BusySign::~BusySign() {
    m_connection.removeWaitListener(this);
    if (m_busy) QApplication::restoreOverrideCursor();
}

void BusySign::setLine(QLabel *line) {
    m_lines.append(line);
    line->setVisible(false);
}

void BusySign::waiting(const QString &what) {
    // Only the windows' own thread may touch them.
    if (QThread::currentThread() != qApp->thread()) return;
    if (what.isEmpty()) {
        m_waitingFor.clear();
        return;
    }
    if (what == m_waitingFor) {
        stillWaiting();
        return;
    }
    m_waitingFor = what;
    m_waitClock.start();
    if (!m_busy) {
        m_busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Runs once the action is over and the event loop runs again.
        QTimer::singleShot(0, this, &BusySign::actionEnded);
        if (QWidget *top = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                             : QApplication::activeWindow())
            top->repaint();
    }
    // The waits on a server to take the connection are named at once: they are the long ones.
    if (what.startsWith(QLatin1String("Conectando")) ||
        what.startsWith(QLatin1String("O servidor anterior")))
        show(what);
}

void BusySign::stillWaiting() {
    // A statement is named once it has lasted more than a moment, with the seconds it has
    // waited, so that a long wait is seen to go on.
    const qint64 waited = m_waitClock.elapsed();
    if (waited >= StatementNamedAfterMs)
        show(waited < 1000 ? m_waitingFor
                           : QStringLiteral("%1 %2 s").arg(m_waitingFor).arg(waited / 1000));
    // What changed in the windows meanwhile is laid out and painted; nothing else runs (no
    // key, click, timer or queued call) until the server has answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void BusySign::show(const QString &text) {
    while (!m_lines.isEmpty() && !m_lines.constLast())
        m_lines.removeLast();
    if (m_lines.isEmpty()) return;
    QLabel *line = m_lines.constLast();
    if (line->isVisible() && line->text() == text) return;
    line->setText(text);
    line->setVisible(true);
    // Laid out and painted now: the event loop does not run until the wait is over.
    QWidget *bar = line->parentWidget();
    if (bar->layout()) bar->layout()->activate();
    bar->repaint();
}

void BusySign::actionEnded() {
    if (!m_busy) return;
    m_busy = false;
    QApplication::restoreOverrideCursor();
    for (const QPointer<QLabel> &line : std::as_const(m_lines))
        if (line) line->setVisible(false);
}
