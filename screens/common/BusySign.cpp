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
    if (what.isEmpty() || QThread::currentThread() != qApp->thread()) return;
    if (!m_busy) {
        m_busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Runs once the action is over and the event loop runs again.
        QTimer::singleShot(0, this, &BusySign::actionEnded);
        if (QWidget *top = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                             : QApplication::activeWindow())
            top->repaint();
    }
    // Only the waits on a server to take the connection are named: they are the long ones.
    if (!what.startsWith(QLatin1String("Conectando")) &&
        !what.startsWith(QLatin1String("O servidor anterior")))
        return;
    while (!m_lines.isEmpty() && !m_lines.constLast())
        m_lines.removeLast();
    if (m_lines.isEmpty()) return;
    QLabel *line = m_lines.constLast();
    line->setText(what);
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
