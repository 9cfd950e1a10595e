/*
 * Helpers for tests that start, stop, kill and address the servers of a database cluster. Settings
 * come from the environment at each call, and a missing required one ends the test program through
 * qFatal. Node numbers are 0-based in the code but 1-based in folder names, script arguments and
 * messages. Starting and stopping go through the control script, while a kill signals the server
 * process directly.
 */
#include "tests/support/Cluster.h"

#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString env(const char *name) {
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty()) qFatal("%s is not set: run the cluster tests through scripts/test.sh", name);
    return v;
}

void control(const QStringList &arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), QStringList{env("VISITAS_CLUSTER_CTL")} + arguments);
    // A failed start, a crash, a nonzero exit code or a run beyond 300000 ms (five minutes) ends
    // the test program, so control returns only after the script has reported success.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("cluster.sh %s failed", qPrintable(arguments.join(QLatin1Char(' '))));
}

} // namespace

namespace Cluster {

bool available() {
    return !qEnvironmentVariable("VISITAS_CLUSTER_NODES").isEmpty();
}

QStringList nodes() {
    return env("VISITAS_CLUSTER_NODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString hostList(int first) {
    const QStringList all = nodes();
    QStringList ordered;
    // The modulo wraps round: with three nodes and first = 2 the order is 2, 0, 1.
    for (int k = 0; k < all.size(); ++k)
        ordered << all[(first + k) % all.size()];
    return ordered.join(QLatin1Char(','));
}

ConnectionParams nodeParams(int node, const QString &database) {
    ConnectionParams p = TestDatabase::serverParams();
    p.host = nodes().at(node);
    p.database = database;
    return p;
}

ConnectionParams clusterParams(int first, const QString &database) {
    ConnectionParams p = TestDatabase::serverParams();
    p.host = hostList(first);
    p.database = database;
    return p;
}

qint64 serverPid(int node) {
    QFile file(env("VISITAS_CLUSTER_DIR") + QStringLiteral("/node%1/mysqld.pid").arg(node + 1));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    // Signal 0 delivers nothing and only probes the process, so a pid file left by a dead server
    // gives 0. Text that is not a number converts to 0 and stops here too, before kill could take
    // it as a process group.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return 0;
    // A killed server that nobody reaped stays as a zombie: it runs no more.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("State:") && (line.contains(" Z") || line.contains(" X")))
                return 0;
    return pid;
}

void killNode(int node) {
    const qint64 pid = serverPid(node);
    if (pid <= 0) qFatal("node %d does not run", node + 1);
    ::kill(pid_t(pid), SIGKILL);
}

void startNode(int node) {
    control({QStringLiteral("start-node"), env("VISITAS_CLUSTER_DIR"), QString::number(node + 1)});
}

void stopAll() {
    control({QStringLiteral("stop"), env("VISITAS_CLUSTER_DIR")});
}

void startAll() {
    control({QStringLiteral("start"), env("VISITAS_CLUSTER_DIR"), env("VISITAS_CLUSTER_BASEPORT")});
}

} // namespace Cluster
