#pragma once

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
// The statements themselves run on the thread of the windows: while one is blocked on the
// server, nothing else is painted. The sign is what a user sees before and after.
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

private:
    void waiting(const QString &what);
    void actionEnded();

    Connection &m_connection;
    QList<QPointer<QLabel>> m_lines;
    bool m_busy = false;
};
