// The client on a real three-node Galera cluster (scripts/cluster.sh, started by the test
// command): two clients numbering visits on two nodes at once, a node killed in the middle of
// a client's saves, changes that meet across nodes, and the whole cluster stopped.
//
// The clients are this program run again with --client, each a process of its own with its
// own data module, as two analysts' machines would be.

#include "app/Log.h"
#include "data/settings/Passwords.h"
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Login.h"
#include "data/tables/Numbering.h"
#include "data/tables/UserAdmin.h"
#include "data/tables/Users.h"
#include "data/tables/Visits.h"
#include "screens/Ufdm.h"
#include "tests/support/Cluster.h"
#include "tests/support/HoldingProxy.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

const QString Services = QStringLiteral("visi_txt_tarefasrealizadas");

// ---- the client side ---------------------------------------------------------------------

// The office's user on the cluster: CARLOS, an administrator (the rows' analyst).
const QString Office = QStringLiteral("111.111.111-11");

// CARLOS's row and own account (FixturePassword), with the server's access rules, as an
// upgraded database has them: once the case's rows are loaded.
void addOfficeUser(TestDatabase &db) {
    addUser(db, {.cpf = Office, .name = QStringLiteral("CARLOS")});
    db.installAccessRules();
    db.addAccount(Office, QStringLiteral("ADMINISTRADOR"), FixturePassword,
                  QStringLiteral("CARLOS"));
}

// Logs the data module in as CARLOS's own account through the login service, over the servers
// (and the time-outs) of `cluster`.
void logInOnCluster(Tfdm &dm, const ConnectionParams &cluster) {
    ConnectionParams p = cluster;
    p.auth = AuthMode::Accounts;
    p.user = PublicAccount;
    p.password = PublicPassword;
    dm.conexao.setParams(p);
    Login login(dm.loginData());
    if (!login.logIn(Office, FixturePassword).loggedIn) qFatal("the office's login was refused");
}

// A data module of its own over the cluster, installed as the application's, logged in.
std::unique_ptr<Tfdm> clientModule(const QString &hosts, const QString &database) {
    auto dm = std::make_unique<Tfdm>(
        nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")));
    ConnectionParams p = TestDatabase::serverParams();
    p.host = hosts;
    p.database = database;
    logInOnCluster(*dm, p);
    fdm = dm.get();
    return dm;
}

QString oneLine(const QString &text) {
    return QString(text)
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// Saves `count` visits as the visit form does (next number, post, the number taken again
// when another client took it). A save that fails is saved again, as a user would, until it
// goes through. Prints "saved N ID LATE" for each visit and "error N CODE MESSAGE" for each
// failed try.
int saveVisits(const QString &hosts, const QString &database, int count, const QString &tag) {
    QTextStream out(stdout);
    auto dm = clientModule(hosts, database);
    Dataset &visits = dm->tbvisita;
    visits.openWithoutRows();
    for (int n = 1; n <= count; ++n) {
        visits.append();
        visits.setValue(QStringLiteral("enti_int_id"), 1);
        visits.setValue(QStringLiteral("visi_dte_datavisita"), QDate::currentDate());
        visits.setValue(Services, QStringLiteral("%1 %2").arg(tag).arg(n));
        Visits::fillRegistration(visits, currentUser());
        for (int round = 1;; ++round) {
            try {
                Gerar_Codigo(TabelaCodigo::Visita, visits);
                visits.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
                Postar_ComCodigo(TabelaCodigo::Visita, visits);
                out << "saved " << n << ' ' << visits.value(QStringLiteral("visi_int_id")).toInt()
                    << ' ' << (visits.postedLate() ? 1 : 0) << Qt::endl;
                break;
            } catch (const DbError &e) {
                out << "error " << n << ' ' << e.code() << ' ' << oneLine(e.message()) << Qt::endl;
                if (round >= 100) return 1;
                QThread::msleep(200);
            }
        }
    }
    out << "done" << Qt::endl;
    return 0;
}

// Adds one to the counter that visit 1's services text holds, `count` times, each time from
// the row as read: a change refused because the other client changed the row meanwhile is
// read again and made again. Prints "changed" and "refused" lines, and "failed CODE MESSAGE"
// for any other error.
int increment(const QString &hosts, const QString &database, int count) {
    QTextStream out(stdout);
    auto dm = clientModule(hosts, database);
    Dataset &visits = dm->tbvisita;
    int done = 0;
    while (done < count) {
        visits.load(QStringLiteral("select '1' as marcar, visita.* from visita where "
                                   "visi_int_id = ?"),
                    {1});
        visits.edit();
        visits.setValue(Services, QString::number(visits.text(Services).toInt() + 1));
        try {
            visits.post();
            ++done;
            out << "changed" << Qt::endl;
        } catch (const ChangedMeanwhile &) {
            visits.cancel();
            out << "refused" << Qt::endl;
        } catch (const DbError &e) {
            out << "failed " << e.code() << ' ' << oneLine(e.message()) << Qt::endl;
            return 1;
        }
    }
    out << "done" << Qt::endl;
    return 0;
}

int runClient(const QStringList &args) {
    // --client save HOSTS DATABASE COUNT TAG | --client increment HOSTS DATABASE COUNT
    if (args.size() >= 7 && args[2] == QLatin1String("save"))
        return saveVisits(args[3], args[4], args[5].toInt(), args[6]);
    if (args.size() >= 6 && args[2] == QLatin1String("increment"))
        return increment(args[3], args[4], args[5].toInt());
    QTextStream(stderr) << "unknown client command" << Qt::endl;
    return 2;
}

// ---- the test side -----------------------------------------------------------------------

// A client process, its lines read as they come.
class Client {
public:
    explicit Client(const QStringList &args) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--client")} + args);
    }
    ~Client() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Reads what came; false once the process ended and nothing is left.
    bool poll(int waitMs = 100) {
        if (m_process.state() != QProcess::NotRunning && !m_process.canReadLine())
            m_process.waitForReadyRead(waitMs);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        if (m_process.state() == QProcess::NotRunning) {
            const QString rest = QString::fromUtf8(m_process.readAll()).trimmed();
            if (!rest.isEmpty()) m_lines << rest.split(QLatin1Char('\n'));
            return false;
        }
        return true;
    }
    bool finish(int limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (poll(200))
            if (clock.elapsed() > limitMs) return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QStringList lines(const QString &kind) const {
        QStringList found;
        for (const QString &line : m_lines)
            if (line.startsWith(kind + QLatin1Char(' ')) || line == kind) found << line;
        return found;
    }
    QString errorOutput() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace

class TestCluster : public QObject {
    Q_OBJECT

private:
    // The same rows on every node: the count and a checksum of every column the clients
    // write, read after the node has applied all the cluster committed, then the server's
    // own table checksum.
    static QStringList tableOnEachNode(const QString &database, const QString &table,
                                       const QString &columns);

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void twoClientsOnTwoNodesNumberWithoutGapsOrRepeats();
    void aNodeKilledInTheMiddleOfSavesLosesNothingAndWritesNothingTwice();
    void aWriteInFlightWhenItsNodeDiesIsSettledOnAnotherNode_data();
    void aWriteInFlightWhenItsNodeDiesIsSettledOnAnotherNode();
    void changesMeetingOnTwoNodesKeepEveryChange();
    void aChangeSavedOnAnotherNodeIsNotOverwritten();
    void theMainConnectionShowsTheServerInUse();
    void theWholeClusterStoppedNamesEveryServerTried();
    void aDeactivationEndsTheUsersSessionsOnEveryNode();
};

void TestCluster::initTestCase() {
    if (!Cluster::available())
        QSKIP("no cluster: scripts/test.sh starts one (VISITAS_CLUSTER_NODES)");
    QCOMPARE(Cluster::nodes().size(), 3);
}

void TestCluster::cleanup() {
    // A node that a failed test left dead comes back before the next test.
    if (!Cluster::available()) return;
    for (int node = 0; node < 3; ++node)
        if (Cluster::serverPid(node) == 0) Cluster::startNode(node);
}

QStringList TestCluster::tableOnEachNode(const QString &database, const QString &table,
                                         const QString &columns) {
    QStringList each;
    for (int node = 0; node < 3; ++node) {
        Connection c;
        c.setParams(Cluster::nodeParams(node, database));
        const ResultSet sums = c.query(
            QStringLiteral("select count(*), coalesce(sum(crc32(concat_ws('|', %1))), 0) from %2")
                .arg(columns, table));
        const ResultSet checksum = c.query(QStringLiteral("checksum table %1").arg(table));
        each << QStringLiteral("%1 rows, crc %2, checksum %3")
                    .arg(sums.rows[0].value(0).toString(), sums.rows[0].value(1).toString(),
                         checksum.rows[0].value(1).toString());
    }
    return each;
}

void TestCluster::twoClientsOnTwoNodesNumberWithoutGapsOrRepeats() {
    TestDatabase db;
    addOfficeUser(db);
    const int each = 500;
    Client first({QStringLiteral("save"), Cluster::hostList(0), db.name(), QString::number(each),
                  QStringLiteral("PRIMEIRO")});
    Client second({QStringLiteral("save"), Cluster::hostList(1), db.name(), QString::number(each),
                   QStringLiteral("SEGUNDO")});
    const bool firstDone = first.finish(300000);
    const bool secondDone = second.finish(300000);
    QVERIFY2(firstDone, qPrintable(first.errorOutput()));
    QVERIFY2(secondDone, qPrintable(second.errorOutput()));
    // Every save went through at its first try: the races for a number (a duplicate key on
    // one node, a certification conflict between two) are settled inside the save.
    QCOMPARE(first.lines(QStringLiteral("error")), QStringList());
    QCOMPARE(second.lines(QStringLiteral("error")), QStringList());
    QCOMPARE(first.lines(QStringLiteral("saved")).size(), each);
    QCOMPARE(second.lines(QStringLiteral("saved")).size(), each);

    // Numbers 1 to 1000, each once, each visit once.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from visita")).toInt(), 2 * each);
    QCOMPARE(db.scalar(QStringLiteral("select count(distinct visi_int_id) from visita")).toInt(),
             2 * each);
    QCOMPARE(db.scalar(QStringLiteral("select min(visi_int_id) from visita")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select max(visi_int_id) from visita")).toInt(), 2 * each);
    QCOMPARE(db.scalar(QStringLiteral("select count(distinct visi_txt_tarefasrealizadas) from "
                                      "visita"))
                 .toInt(),
             2 * each);
    // The numbers each client was told are the ones its visits hold.
    for (Client *client : {&first, &second}) {
        const QString tag =
            client == &first ? QStringLiteral("PRIMEIRO") : QStringLiteral("SEGUNDO");
        for (const QString &line : client->lines(QStringLiteral("saved"))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            QCOMPARE(db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita "
                                              "where visi_int_id = ?"),
                               {parts[2].toInt()})
                         .toString(),
                     QStringLiteral("%1 %2").arg(tag, parts[1]));
        }
    }

    const QStringList nodes = tableOnEachNode(
        db.name(), QStringLiteral("visita"),
        QStringLiteral("visi_int_id, enti_int_id, visi_txt_tarefasrealizadas, visi_var_status"));
    QCOMPARE(nodes[1], nodes[0]);
    QCOMPARE(nodes[2], nodes[0]);
}

void TestCluster::aNodeKilledInTheMiddleOfSavesLosesNothingAndWritesNothingTwice() {
    TestDatabase db;
    addOfficeUser(db);
    const int count = 300;
    // The client works on node 1, the one that dies.
    Client client({QStringLiteral("save"), Cluster::hostList(0), db.name(), QString::number(count),
                   QStringLiteral("VISITA")});
    QElapsedTimer clock;
    clock.start();
    while (client.lines(QStringLiteral("saved")).size() < count / 3) {
        QVERIFY2(client.poll(), qPrintable(client.errorOutput()));
        QVERIFY(clock.elapsed() < 120000);
    }
    Cluster::killNode(0);
    const int savedBefore = int(client.lines(QStringLiteral("saved")).size());
    QVERIFY2(client.finish(300000), qPrintable(client.errorOutput()));

    // The client went on through another node and saved every visit, each once.
    const QStringList saved = client.lines(QStringLiteral("saved"));
    QCOMPARE(saved.size(), count);
    QVERIFY(savedBefore < count);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from visita")).toInt(), count);
    QCOMPARE(db.scalar(QStringLiteral("select count(distinct visi_txt_tarefasrealizadas) from "
                                      "visita"))
                 .toInt(),
             count);
    QCOMPARE(db.scalar(QStringLiteral("select max(visi_int_id) from visita")).toInt(), count);
    for (const QString &line : saved) {
        const QStringList parts = line.split(QLatin1Char(' '));
        QCOMPARE(db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita where "
                                          "visi_int_id = ?"),
                           {parts[2].toInt()})
                     .toString(),
                 QStringLiteral("VISITA %1").arg(parts[1]));
    }
    // What the user was told about a save whose node died under it: written (late, once),
    // or not written and still pending, saved by the next try. A save also reads (the next
    // number, the fate of an earlier try): a read lost with the node was stopped there, or
    // never sent, and wrote nothing.
    for (const QString &line : client.lines(QStringLiteral("error")))
        QVERIFY2(line.contains(QStringLiteral("Nada foi gravado")) ||
                     line.contains(QStringLiteral("continua pendente")) ||
                     line.contains(QStringLiteral("não foi concluída")) ||
                     line.contains(QStringLiteral("foi interrompida no servidor e não foi "
                                                  "repetida")),
                 qPrintable(line));
    qInfo("after the kill: %lld failed tries, %lld saves answered late",
          qlonglong(client.lines(QStringLiteral("error")).size()),
          qlonglong(std::count_if(saved.begin(), saved.end(), [](const QString &l) {
              return l.endsWith(QLatin1String(" 1"));
          })));

    // The killed node comes back and catches up with what was saved without it.
    Cluster::startNode(0);
    const QStringList nodes = tableOnEachNode(
        db.name(), QStringLiteral("visita"),
        QStringLiteral("visi_int_id, enti_int_id, visi_txt_tarefasrealizadas, visi_var_status"));
    QCOMPARE(nodes[1], nodes[0]);
    QCOMPARE(nodes[2], nodes[0]);
}

void TestCluster::aWriteInFlightWhenItsNodeDiesIsSettledOnAnotherNode_data() {
    QTest::addColumn<bool>("written");
    // The node wrote the change, and died before its answer reached the client.
    QTest::newRow("written") << true;
    // The node died while the change waited for another session's lock.
    QTest::newRow("not written") << false;
}

void TestCluster::aWriteInFlightWhenItsNodeDiesIsSettledOnAnotherNode() {
    QFETCH(bool, written);
    TestDatabase db;
    db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_var_status, "
                           "visi_txt_tarefasrealizadas) values (7, 1, 'ATIVA', 'ANTES')"));
    addOfficeUser(db);
    const QStringList nodes = Cluster::nodes();
    const ConnectionParams first = Cluster::nodeParams(0, db.name());
    // Node 1 is reached through a relay that can keep its answers back.
    HoldingProxy proxy("127.0.0.1", quint16(first.host.section(QLatin1Char(':'), 1).toUInt()));
    Tfdm dm(nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")));
    ConnectionParams p = Cluster::clusterParams(0, db.name());
    p.host = QStringLiteral("127.0.0.1:%1,%2,%3").arg(proxy.port()).arg(nodes[1], nodes[2]);
    // Long enough for the cluster to declare the dead node gone (a few seconds), which the
    // settling of the lost write waits for.
    p.timeoutSeconds = 8;
    logInOnCluster(dm, p);
    Dataset &visits = dm.tbvisita;
    visits.load(QStringLiteral("select '1' as marcar, visita.* from visita where visi_int_id = ?"),
                {7});
    visits.edit();
    visits.setValue(Services, QStringLiteral("DEPOIS"));

    Connection locker;
    if (written) {
        proxy.holdAnswersAfter(1); // the statement is prepared, then run; its answer is kept
    } else {
        locker.setParams(first);
        locker.execute(QStringLiteral("start transaction"));
        locker.query(QStringLiteral("select * from visita where visi_int_id = 7 for update"));
    }
    std::thread killer([] {
        QThread::msleep(1000);
        Cluster::killNode(0);
    });
    QString message;
    try {
        visits.post();
    } catch (const DbError &e) {
        message = e.message();
    }
    killer.join();
    locker.disconnect();
    if (written) {
        // Found written on another node, once.
        QCOMPARE(message, QString());
        QVERIFY(visits.postedLate());
        QCOMPARE(visits.state(), Dataset::State::Browse);
    } else {
        // Not written: the user is told so, and the change waits to be saved again.
        QVERIFY2(message.contains(QStringLiteral("Nada foi gravado: o registro continua "
                                                 "pendente e pode ser gravado de novo.")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(proxy.port())),
                 qPrintable(message));
        QCOMPARE(visits.state(), Dataset::State::Edit);
        QCOMPARE(db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita where "
                                          "visi_int_id = 7"))
                     .toString(),
                 QStringLiteral("ANTES"));
        visits.post();
        QVERIFY(!visits.postedLate());
    }
    QCOMPARE(dm.conexao.currentServer(), nodes[1]);
    QCOMPARE(db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita where "
                                      "visi_int_id = 7"))
                 .toString(),
             QStringLiteral("DEPOIS"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from visita")).toInt(), 1);
    Cluster::startNode(0);
}

void TestCluster::changesMeetingOnTwoNodesKeepEveryChange() {
    TestDatabase db;
    db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_var_status, "
                           "visi_txt_tarefasrealizadas) values (1, 1, 'ATIVA', '0')"));
    addOfficeUser(db);
    const int each = 60;
    Client first(
        {QStringLiteral("increment"), Cluster::hostList(0), db.name(), QString::number(each)});
    Client second(
        {QStringLiteral("increment"), Cluster::hostList(1), db.name(), QString::number(each)});
    const bool firstDone = first.finish(300000);
    const bool secondDone = second.finish(300000);
    QVERIFY2(firstDone, qPrintable(first.lines(QStringLiteral("failed")).join(QLatin1Char('\n')) +
                                   first.errorOutput()));
    QVERIFY2(secondDone, qPrintable(second.lines(QStringLiteral("failed")).join(QLatin1Char('\n')) +
                                    second.errorOutput()));
    // Every change that was saved counted: none overwrote another made on the other node.
    QCOMPARE(db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita where "
                                      "visi_int_id = 1"))
                 .toInt(),
             2 * each);
    qInfo("changes refused because the other client changed the row first: %lld",
          qlonglong(first.lines(QStringLiteral("refused")).size() +
                    second.lines(QStringLiteral("refused")).size()));
}

void TestCluster::aChangeSavedOnAnotherNodeIsNotOverwritten() {
    TestDatabase db;
    db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_var_status, "
                           "visi_txt_tarefasrealizadas) values (7, 1, 'ATIVA', 'ANTES')"));
    addOfficeUser(db);
    Tfdm mine(nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")));
    Tfdm theirs(nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")));
    logInOnCluster(mine, Cluster::clusterParams(1, db.name()));
    logInOnCluster(theirs, Cluster::clusterParams(2, db.name()));
    const QString one =
        QStringLiteral("select '1' as marcar, visita.* from visita where visi_int_id = ?");
    // Both users open the visit; the other one, on node 3, saves first.
    mine.tbvisita.load(one, {7});
    mine.tbvisita.edit();
    theirs.tbvisita.load(one, {7});
    theirs.tbvisita.edit();
    theirs.tbvisita.setValue(Services, QStringLiteral("DELE"));
    theirs.tbvisita.post();
    QCOMPARE(theirs.conexao.currentServer(), Cluster::nodes().at(2));

    mine.tbvisita.setValue(Services, QStringLiteral("MEU"));
    try {
        mine.tbvisita.post();
        QFAIL("the change saved on the other node was overwritten");
    } catch (const ChangedMeanwhile &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Outro usuário alterou este registro depois que você começou a "
                                "editá-lo.\r\n\r\nNada foi gravado, para não apagar a alteração "
                                "dele. Cancele, carregue o registro de novo e refaça a sua "
                                "alteração."));
    }
    QCOMPARE(mine.conexao.currentServer(), Cluster::nodes().at(1));
    QCOMPARE(db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita where "
                                      "visi_int_id = 7"))
                 .toString(),
             QStringLiteral("DELE"));
}

void TestCluster::theMainConnectionShowsTheServerInUse() {
    // The connection names the node it works on, and the next one once that node is gone:
    // the server in use that the main window shows. The user's log tells each move.
    TestDatabase db;
    QTemporaryDir logFolder;
    const QString logPath = logFolder.filePath(QStringLiteral("visitas.log"));
    Log::install(logPath);
    const auto uninstallLog = qScopeGuard([] { Log::uninstall(); });
    Connection c;
    QStringList seen;
    int token = 0;
    c.setServerListener(&token, [&](const QString &server) { seen << server; });
    ConnectionParams p = Cluster::clusterParams(0, db.name());
    // A node that does not answer comes first: the next one is used.
    const QStringList nodes = Cluster::nodes();
    p.host = QStringLiteral("127.0.0.1:1,") + Cluster::hostList(2);
    c.setParams(p);
    c.query(QStringLiteral("select 1"));
    QCOMPARE(c.currentServer(), nodes.at(2));
    QCOMPARE(seen, QStringList{nodes.at(2)});
    // The server ends the session: the next action goes on with the server after it.
    Connection admin;
    admin.setParams(Cluster::nodeParams(2, db.name()));
    admin.execute(QStringLiteral("kill connection %1").arg(c.threadId()));
    c.query(QStringLiteral("select 1"));
    QCOMPARE(c.currentServer(), nodes.at(0));
    QCOMPARE(seen, (QStringList{nodes.at(2), QString(), nodes.at(0)}));
    c.removeServerListener(&token);

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    const QStringList moves{
        QStringLiteral("AVISO visitas.connection: O servidor 127.0.0.1:1 não aceitou a conexão"),
        QStringLiteral("AVISO visitas.connection: Troca de servidor: a conexão passou para %1.")
            .arg(nodes.at(2)),
        QStringLiteral("AVISO visitas.connection: A conexão com %1 não pôde mais ser usada")
            .arg(nodes.at(2)),
        QStringLiteral("INFORMAÇÃO visitas.connection: Conectado a %1 (sessão ").arg(nodes.at(0))};
    for (const QString &move : moves)
        QVERIFY2(logged.contains(move), qPrintable(move + QStringLiteral("\n---\n") + logged));
    QVERIFY(!logged.contains(p.password));
}

void TestCluster::theWholeClusterStoppedNamesEveryServerTried() {
    Connection c;
    c.setParams(Cluster::clusterParams(1, QStringLiteral("visitas")));
    Cluster::stopAll();
    QString message;
    try {
        c.query(QStringLiteral("select 1"));
    } catch (const DbError &e) {
        message = e.message();
    }
    Cluster::startAll();
    const QStringList nodes = Cluster::nodes();
    QVERIFY2(message.startsWith(QStringLiteral("Não foi possível conectar a nenhum dos servidores "
                                               "do banco de dados configurados. Servidores "
                                               "tentados, nesta ordem:\n")),
             qPrintable(message));
    // In the settings' order from the first server, each once.
    const qsizetype second = message.indexOf(QStringLiteral("  ") + nodes[1] + QLatin1Char(':'));
    const qsizetype third = message.indexOf(QStringLiteral("  ") + nodes[2] + QLatin1Char(':'));
    const qsizetype first = message.indexOf(QStringLiteral("  ") + nodes[0] + QLatin1Char(':'));
    QVERIFY2(second > 0 && third > second && first > third, qPrintable(message));
    QCOMPARE(message.count(QStringLiteral("não respondeu")), 3);
}

// A user deactivated by an administrator connected through one node loses the sessions he has
// open on the other nodes too, not only on that one.
void TestCluster::aDeactivationEndsTheUsersSessionsOnEveryNode() {
    TestDatabase db;
    db.installAccessRules();
    const QString admin = db.addUser(QStringLiteral("ADMINISTRADORA"),
                                     QStringLiteral("ADMINISTRADOR"), QStringLiteral("senha adm"));
    const QString analyst = db.addUser(QStringLiteral("ANALISTA UM"), QStringLiteral("ANALISTA"),
                                       QStringLiteral("senha ana"));
    auto asUser = [&](ConnectionParams p, const QString &cpf, const QString &password) {
        p.auth = AuthMode::Accounts;
        p.user = Users::accountName(cpf, db.name());
        p.password = Passwords::fold(password);
        return p;
    };
    // The accounts were made on one node; the others apply them a moment later (a user logs in
    // long after an administrator registers him, but here it is at once).
    auto connectOnceReplicated = [](Connection &c) {
        for (int tries = 0;; ++tries) {
            try {
                c.connect();
                return;
            } catch (const DbError &e) {
                if ((e.code() != 1044 && e.code() != 1045) || tries >= 100) throw;
                QThread::msleep(100);
            }
        }
    };
    std::vector<std::unique_ptr<Connection>> sessions;
    for (int node = 0; node < 3; ++node) {
        sessions.push_back(std::make_unique<Connection>());
        sessions.back()->setParams(
            asUser(Cluster::nodeParams(node, db.name()), analyst, QStringLiteral("senha ana")));
        connectOnceReplicated(*sessions.back());
    }
    Connection byAdmin;
    byAdmin.setParams(
        asUser(Cluster::clusterParams(0, db.name()), admin, QStringLiteral("senha adm")));
    connectOnceReplicated(byAdmin);
    UserAdmin::setActive(byAdmin, analyst, false);

    for (int node = 0; node < 3; ++node) {
        Connection look;
        look.setParams(Cluster::nodeParams(node, db.name()));
        const QVariantList id = {qulonglong(sessions[size_t(node)]->threadId())};
        // KILL ends a session as soon as the session notices; the statement above returned
        // once it was asked on every node.
        int left = 1;
        for (int tries = 0; tries < 100 && left > 0; ++tries) {
            left = look.query(QStringLiteral("select count(*) from information_schema.processlist "
                                             "where id = ?"),
                              id)
                       .rows.front()
                       .value(0)
                       .toInt();
            if (left > 0) QThread::msleep(100);
        }
        QVERIFY2(left == 0, qPrintable(QStringLiteral("node %1").arg(node + 1)));
    }
}

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--client") == 0) {
        QCoreApplication app(argc, argv);
        return runClient(app.arguments());
    }
    QCoreApplication app(argc, argv);
    TestCluster test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cluster.moc"
