#pragma once

#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Runs the searches of a list on a connection of its own, in a thread of its own, so that
// typing never waits for the server. Queries run one at a time; when one ends and a newer one
// is already waiting, its rows are dropped and the newest runs. The rows of the newest query
// (or its error) reach the owner's thread through the callbacks, in the order posted.
class BackgroundSearch : public QObject {
    Q_OBJECT
public:
    using RowsReady = std::function<void(const QString &sql, const QVariantList &params,
                                         Dataset::PreparedRows &&rows)>;
    using Failed = std::function<void(const QString &message)>;

    BackgroundSearch(const ConnectionParams &params, RowsReady ready, Failed failed,
                     QObject *parent = nullptr);
    ~BackgroundSearch() override;

    // Queues a query, replacing the one still waiting; a query already running is superseded.
    void post(const QString &sql, const QVariantList &params, const QList<FieldDef> &declared);
    // Forgets every query posted so far: nothing posted before reaches the callbacks.
    void supersede();
    // Whether a posted query has not yet reached the callbacks.
    bool busy() const { return m_delivered != m_posted; }

private:
    struct Request {
        quint64 id = 0;
        QString sql;
        QVariantList params;
        QList<FieldDef> declared;
    };
    void run();
    void deliver(quint64 id, const Request &request, Dataset::PreparedRows &&rows);
    void deliverError(quint64 id, const QString &message, bool ended);

    ConnectionParams m_params;
    RowsReady m_ready;
    Failed m_failed;
    // Owner's thread only.
    quint64 m_posted = 0;
    quint64 m_delivered = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_waiting;
    bool m_stop = false;
    std::thread m_thread;
};
