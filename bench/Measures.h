#pragma once

// What every benchmark program needs: which measures run, the clock, medians, the process's
// resident memory, and a bare Connector/C connection made as the client makes its own.
#include "data/sql/Connection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <mysql.h>
#include <vector>

namespace bench {

// Whether the measure `name` runs in this session (VISITAS_BENCH_ONLY, a comma-separated list
// of names; every measure when it is not set).
inline bool wanted(const QString &name) {
    const QString only = qEnvironmentVariable("VISITAS_BENCH_ONLY");
    return only.isEmpty() || only.split(u',', Qt::SkipEmptyParts).contains(name);
}

inline double msSince(const QElapsedTimer &clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Resident memory of the process, in MB: now (VmRSS:), or the most since the last reset
// (VmHWM:).
inline double residentMb(const char *key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}
inline void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// A bare program's connection: the same server, account and database, over the same
// encryption as the client, so that both sides pay for it. Stops the program when it fails.
inline MYSQL *bareConnect(const ConnectionParams &p) {
    MYSQL *mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (p.tls != TlsMode::Off) {
        my_bool on = 1;
        mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        if (!p.tlsCa.isEmpty()) {
            const QByteArray ca = p.tlsCa.toUtf8();
            mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca.constData());
        }
    }
    if (!mysql_real_connect(mysql, p.host.toUtf8().constData(), p.user.toUtf8().constData(),
                            p.password.toUtf8().constData(), p.database.toUtf8().constData(),
                            p.port, nullptr, 0))
        qFatal("bare connection: %s", mysql_error(mysql));
    return mysql;
}

} // namespace bench
