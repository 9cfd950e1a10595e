#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class Connection;
class QLabel;

// The sign that the client waits on the database. From the first wait of an action (a click,
// a key) to the moment the action ends and the event loop runs again, the cursor is the busy
// one; the window that started the action is painted again at once, so that a question box
// just answered does not stay on screen while the database works. While the client waits for
// a server to take the connection (a failover, a connection made again), the status line
// says which server; it is cleared when the action ends.
//
// While the server has not answered (the connection tells the wait again every tenth of a
// second), what changed in the windows is laid out and painted, and a statement that lasts
// more than a moment is named on the status line with the seconds it has waited. Nothing
// else runs meanwhile: keys, clicks, timers and queued calls wait for the answer, so that no
// second action starts on the connection while the first waits.
class BusySign : public QObject {
    Q_OBJECT
public:
    // Watches the connection's waits (Connection::setWaitListener) for as long as it lives.
    explicit BusySign(Connection &connection, QObject *parent = nullptr);
    ~BusySign() override;

    // The status line that shows what the client waits for: the last one given that still
    // exists (the main window's while it is open, then the login's again).
    void setLine(QLabel *line);

    bool busy() const { return m_busy; }

    // How long a statement waits before the status line names it.
    static constexpr qint64 StatementNamedAfterMs = 500;

private:
    void waiting(const QString &what);
    void stillWaiting();
    void show(const QString &text);
    void actionEnded();

    Connection &m_connection;
    QList<QPointer<QLabel>> m_lines;
    bool m_busy = false;
    QString m_waitingFor;
    QElapsedTimer m_waitClock;
};
