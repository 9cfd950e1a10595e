#include "screens/common/BackgroundSearch.h"

#include "data/sql/Errors.h"
#include "data/sql/RowStore.h"
#include "screens/common/Handlers.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

BackgroundSearch::BackgroundSearch(const ConnectionParams &params, RowsReady ready, Failed failed,
                                   QObject *parent)
    : QObject(parent), m_params(params), m_ready(std::move(ready)), m_failed(std::move(failed)) {
    m_thread = std::thread([this] { run(); });
}

BackgroundSearch::~BackgroundSearch() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_waiting.reset();
    }
    m_wake.notify_one();
    m_thread.join();
}

void BackgroundSearch::post(const QString &sql, const QVariantList &params,
                            const QList<FieldDef> &declared) {
    Request request{++m_posted, sql, params, declared};
    {
        std::lock_guard lock(m_mutex);
        m_waiting = std::move(request);
    }
    m_wake.notify_one();
}

void BackgroundSearch::supersede() {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.reset();
    }
    m_delivered = ++m_posted;
}

void BackgroundSearch::run() {
    Connection connection;
    connection.setParams(m_params);
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_waiting.has_value(); });
            if (m_stop) return;
            request = std::move(*m_waiting);
            m_waiting.reset();
        }
        std::optional<Dataset::PreparedRows> rows;
        QString error;
        bool ended = false;
        try {
            rows = Dataset::readFrom(connection, request.declared, request.sql, request.params);
        } catch (const SessionEnded &e) {
            error = e.message();
            ended = true;
        } catch (const AppError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
            if (m_waiting) continue; // a newer query waits: these rows are already stale
        }
        if (rows)
            deliver(request.id, request, std::move(*rows));
        else
            deliverError(request.id, error, ended);
    }
}

void BackgroundSearch::deliver(quint64 id, const Request &request, Dataset::PreparedRows &&rows) {
    auto shared = std::make_shared<Dataset::PreparedRows>(std::move(rows));
    QMetaObject::invokeMethod(
        this,
        [this, id, sql = request.sql, params = request.params, shared] {
            if (id != m_posted) return; // superseded after it ended
            m_delivered = id;
            m_ready(sql, params, std::move(*shared));
        },
        Qt::QueuedConnection);
}

void BackgroundSearch::deliverError(quint64 id, const QString &message, bool ended) {
    QMetaObject::invokeMethod(
        this,
        [this, id, message, ended] {
            if (id != m_posted) return;
            m_delivered = id;
            // A session the server ended goes back to the login, as any action's would.
            if (ended)
                sessionEnded(message);
            else
                m_failed(message);
        },
        Qt::QueuedConnection);
}
