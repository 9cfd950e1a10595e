/*
 * Times visit saves through a Galera cluster and prints one line for each measure. run() picks the
 * measures and skips them when fewer than two nodes are named. Both measures build a
 * ClusterDatabase for their rows and save through a Client, which installs its own data module as
 * the global fdm. clusterSave() compares whole batches with the single test server;
 * clusterFailover() kills the first node during saves and times the recovery. A killed node is
 * started again at the end of its round, because the next round begins on it.
 */
#include "bench/ClusterBench.h"

#include "bench/Measures.h"
#include "data/sql/Errors.h"
#include "data/sql/SqlScript.h"
#include "data/tables/Numbering.h"
#include "screens/Ufdm.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace {

// Visits in one timed batch: saveAll() returns the time of all of them together, so 2000 ms means
// 4 ms a save.
constexpr int Saves = 500;

using bench::median;
using bench::wanted;

// Empty parts are dropped, so an unset variable gives an empty list and run() reports the measures
// as skipped.
QStringList clusterNodes() {
    return qEnvironmentVariable("VISITAS_CLUSTER_NODES").split(u',', Qt::SkipEmptyParts);
}

// `hosts` may be a comma-separated list of nodes. The account and the other settings stay those of
// the single test server; its authority is replaced only when the cluster names one.
ConnectionParams clusterParams(const QString &hosts, const QString &database) {
    ConnectionParams p = TestDatabase::serverParams();
    p.host = hosts;
    p.database = database;
    const QString ca = qEnvironmentVariable("VISITAS_CLUSTER_TLS_CA");
    if (!ca.isEmpty()) p.tlsCa = ca;
    return p;
}

// A database of its own on the cluster, with the schema and the history triggers.
class ClusterDatabase {
public:
    // The process id in the name keeps simultaneous runs apart, and the first drop clears what an
    // earlier process with the same id left. The connection names no database because this one
    // does not exist yet.
    ClusterDatabase() {
        m_name = QStringLiteral("bench_cluster_%1").arg(QCoreApplication::applicationPid());
        m_admin.setParams(clusterParams(clusterNodes().join(u','), QString()));
        m_admin.execute(QStringLiteral("drop database if exists `%1`").arg(m_name));
        m_admin.execute(QStringLiteral("create database `%1` character set utf8mb4 collate "
                                       "utf8mb4_unicode_ci")
                            .arg(m_name));
        m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
        // The order matters: triggers can only be created on tables that exist.
        for (const char *file : {"schema.sql", "history.sql"}) {
            QFile script(QStringLiteral(VISITAS_DB_DIR "/") + QLatin1String(file));
            if (!script.open(QIODevice::ReadOnly)) qFatal("cannot read %s", file);
            for (const QString &statement : splitSqlScript(QString::fromUtf8(script.readAll())))
                m_admin.execute(statement);
        }
    }
    ~ClusterDatabase() {
        // An exception leaving a destructor would end the program, so a failed drop only leaves
        // the database behind.
        try {
            m_admin.execute(QStringLiteral("drop database if exists `%1`").arg(m_name));
        } catch (const DbError &) {
        }
    }
    const QString &name() const { return m_name; }
    void empty() {
        // The default database belongs to the server session and m_admin's parameters name none,
        // so it is selected again before the unqualified delete.
        m_admin.execute(QStringLiteral("use `%1`").arg(m_name));
        m_admin.execute(QStringLiteral("delete from visita"));
    }

private:
    QString m_name;
    Connection m_admin;
};

// A data module of its own, installed as the application's while it lives.
struct Client {
    explicit Client(const ConnectionParams &params)
        : dm(std::make_unique<Tfdm>(
              nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")))) {
        // The parameters are set before tbvisita is opened, and fdm already points at this module
        // by then.
        dm->conexao.setParams(params);
        previous = fdm;
        fdm = dm.get();
        dm->tbvisita.openWithoutRows();
    }
    // Runs before dm is destroyed, so fdm does not point at a dead module. Clients must end in the
    // reverse order of their creation, or a stale pointer would be put back.
    ~Client() { fdm = previous; }
    // One visit saved as the visit form saves it.
    void save(int n) {
        Dataset &visits = dm->tbvisita;
        visits.append();
        visits.setValue(QStringLiteral("enti_int_id"), 1);
        visits.setValue(QStringLiteral("visi_var_status"), QStringLiteral("ATIVA"));
        visits.setValue(QStringLiteral("visi_txt_tarefasrealizadas"),
                        QStringLiteral("VISITA %1").arg(n));
        // The row is appended once; a retry goes back to Gerar_Codigo on that same row. Only a
        // completed post leaves the loop normally, so the time of a save includes its failed
        // attempts and the pauses between them.
        for (;;) {
            try {
                Gerar_Codigo(TabelaCodigo::Visita, visits);
                visits.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
                Postar_ComCodigo(TabelaCodigo::Visita, visits);
                return;
            } catch (const DbError &) {
                // Saved again, as the user would: a lost save is settled first.
                QThread::msleep(10);
            }
        }
    }
    std::unique_ptr<Tfdm> dm;
    Tfdm *previous = nullptr;
};

double saveAll(const ConnectionParams &params) {
    Client client(params);
    // Started after the client is built, so setting up the data module is not counted.
    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= Saves; ++n)
        client.save(n);
    return double(clock.nsecsElapsed()) / 1e6;
}

void clusterSave(QTextStream &out) {
    ClusterDatabase cluster;
    TestDatabase single;
    std::vector<double> product, reference;
    for (int round = 0; round < 3; ++round) {
        // Both tables are emptied before each round, so no batch is slowed by the rows of an
        // earlier one.
        cluster.empty();
        single.exec(QStringLiteral("delete from visita"));
        // The two sides alternate which goes first.
        if (round % 2) reference.push_back(saveAll(single.params()));
        product.push_back(saveAll(clusterParams(clusterNodes().join(u','), cluster.name())));
        if (!(round % 2)) reference.push_back(saveAll(single.params()));
    }
    // With medians of 3000 ms and 1500 ms the ratio is 2.00: above 1, the cluster is the slower
    // side.
    const double p = median(product), r = median(reference);
    out << QStringLiteral("cluster-save: product %1 ms, single server %2 ms, ratio %3\n")
               .arg(p, 0, 'f', 1)
               .arg(r, 0, 'f', 1)
               .arg(p / r, 0, 'f', 2);
    out.flush();
}

// `node` counts from 0 and the folders from 1: node 0 is read from node1/mysqld.pid. Gives 0 when
// the file cannot be read.
qint64 nodePid(int node) {
    QFile file(qEnvironmentVariable("VISITAS_CLUSTER_DIR") +
               QStringLiteral("/node%1/mysqld.pid").arg(node + 1));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().trimmed().toLongLong();
}

bool startNode(int node) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"),
            {qEnvironmentVariable("VISITAS_CLUSTER_CTL"), QStringLiteral("start-node"),
             qEnvironmentVariable("VISITAS_CLUSTER_DIR"), QString::number(node + 1)});
    p.waitForFinished(300000);
    p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One round: a client saves through node 1; node 1 is killed while it does; the time from the
// kill to the end of the first save that went through another node.
double failoverOnce(const QString &database) {
    const QStringList nodes = clusterNodes();
    Client client(clusterParams(nodes.join(u','), database));
    client.save(1); // connected to node 1
    QElapsedTimer clock;
    clock.start();
    // -1 until the killer thread has acted; atomic because the saving loop reads it while that
    // thread writes it.
    std::atomic<qint64> killedAt{-1};
    std::thread killer([&] {
        QThread::msleep(300);
        const qint64 pid = nodePid(0);
        // Taken just before the signal, so the measured time starts no later than the node's
        // death.
        killedAt = clock.nsecsElapsed();
        // The test matters: kill() with pid 0 would signal this program's own process group.
        if (pid > 0) ::kill(pid_t(pid), SIGKILL);
    });
    double result = -1;
    for (int n = 2; result < 0 && n < 100000; ++n) {
        client.save(n);
        const qint64 end = clock.nsecsElapsed();
        const qint64 killed = killedAt;
        // A save that ends after the kill but was still served by node 1 does not count. Killed at
        // 300 ms, with the first save through another node ending at 1500 ms, the result is 1200.
        // If no save qualifies before the limit, -1 is returned.
        if (killed >= 0 && end > killed && client.dm->conexao.currentServer() != nodes[0])
            result = double(end - killed) / 1e6;
    }
    // The thread uses locals of this function by reference and must end before they do; destroying
    // a thread not yet joined would also end the program.
    killer.join();
    if (!startNode(0)) qWarning("cluster-failover: node 1 did not start again");
    return result;
}

void clusterFailover(QTextStream &out) {
    if (qEnvironmentVariable("VISITAS_CLUSTER_DIR").isEmpty() ||
        qEnvironmentVariable("VISITAS_CLUSTER_CTL").isEmpty()) {
        out << "cluster-failover: skipped (VISITAS_CLUSTER_DIR and VISITAS_CLUSTER_CTL name "
               "the cluster to kill a node of)\n";
        return;
    }
    ClusterDatabase cluster;
    std::vector<double> rounds;
    // The rounds share one database, so visits saved in earlier rounds stay in it.
    for (int round = 0; round < 3; ++round)
        rounds.push_back(failoverOnce(cluster.name()));
    QStringList each;
    for (double r : rounds)
        each << QString::number(r, 'f', 0);
    out << QStringLiteral("cluster-failover: %1 ms (median of %2 rounds: %3)\n")
               .arg(median(rounds), 0, 'f', 0)
               .arg(rounds.size())
               .arg(each.join(QStringLiteral(", ")));
    out.flush();
}

} // namespace

namespace ClusterBench {

void run(QTextStream &out) {
    const bool save = wanted(QStringLiteral("cluster-save"));
    const bool failover = wanted(QStringLiteral("cluster-failover"));
    if (!save && !failover) return;
    // Two nodes are the least that leaves one to move to when the first is killed.
    if (clusterNodes().size() < 2) {
        if (save) out << "cluster-save: skipped (no cluster: VISITAS_CLUSTER_NODES)\n";
        if (failover) out << "cluster-failover: skipped (no cluster: VISITAS_CLUSTER_NODES)\n";
        out.flush();
        return;
    }
    if (save) clusterSave(out);
    if (failover) clusterFailover(out);
}

} // namespace ClusterBench
