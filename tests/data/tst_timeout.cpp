// A write the server does not answer in time: it is stopped on the server and read back, and
// the record is written exactly once, whatever the server did with the statement.
#include "data/sql/Errors.h"
#include "screens/Ufdm.h"
#include "tests/support/HoldingProxy.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

const QString AllVisits = QStringLiteral("select '1' as marcar, visita.* from visita");

// Visit 1 in the table; the client's time-out is one second, through `port` when given.
ConnectionParams clientParams(const TestDatabase &db, unsigned short port = 0) {
    ConnectionParams p = db.params();
    p.timeoutSeconds = 1;
    if (port) p.port = port;
    return p;
}

// Starts either a new visit 2 or a change of visit 1's place.
void startWrite(Dataset &ds, bool insert, const QString &text) {
    if (insert) {
        ds.append();
        ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
        ds.setValue(QStringLiteral("visi_int_id"), 2);
        ds.setValue(QStringLiteral("enti_int_id"), 1);
        ds.setValue(QStringLiteral("visi_var_status"), QStringLiteral("ATIVA"));
        ds.setValue(QStringLiteral("visi_var_local"), text);
    } else {
        ds.edit();
        ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
        ds.setValue(QStringLiteral("visi_var_local"), text);
    }
}

// How many rows of the visit the write is about hold `text` as their place.
qlonglong rowsWith(TestDatabase &db, bool insert, const QString &text) {
    return db
        .scalar(QStringLiteral("select count(*) from visita where visi_int_id = ? and "
                               "visi_var_local = ?"),
                {insert ? 2 : 1, text})
        .toLongLong();
}

// Every case, for a new record and for a change; each with the connection's blocking calls,
// and with the non-blocking ones that it uses while someone is told of its waits (the
// windows' busy sign).
void writeKinds() {
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("told");
    for (const bool told : {false, true}) {
        const char *const how = told ? ", told while waiting" : "";
        QTest::addRow("new record%s", how) << true << told;
        QTest::addRow("change%s", how) << false << told;
    }
}

// Listens to the connection's waits when `on`, as the busy sign does; counts how often a wait
// was told again while the server had not answered.
struct WaitWatch {
    WaitWatch(Connection &watched, bool on) : connection(watched) {
        if (!on) return;
        connection.setWaitListener(this, [this](const QString &what) {
            if (!what.isEmpty() && what == last) ++again;
            last = what;
        });
    }
    ~WaitWatch() { connection.removeWaitListener(this); }
    Connection &connection;
    QString last;
    int again = 0;
};

// Visit 1 of entity 1 in the table, and the client's visit rows loaded, through a relay whose
// answers can be held back.
struct ProxiedClient {
    ProxiedClient() {
        addEntity(fx.db, {});
        addVisit(fx.db, {.local = QStringLiteral("ANTES")});
        proxy = std::make_unique<HoldingProxy>(qPrintable(fx.db.params().host),
                                               quint16(fx.db.params().port));
        fx.dm->conexao.setParams(clientParams(fx.db, proxy->port()));
        fx.dm->tbvisita.load(AllVisits);
    }
    DataFixture fx{DataFixture::Session::DatabaseAdministrator};
    std::unique_ptr<HoldingProxy> proxy;
};

} // namespace

class TestTimeout : public QObject {
    Q_OBJECT
private slots:
    void aWriteWaitingOnALockIsStoppedAndNotWritten_data();
    void aWriteWaitingOnALockIsStoppedAndNotWritten();
    void aWriteWhoseAnswerWasLostIsFoundWritten_data();
    void aWriteWhoseAnswerWasLostIsFoundWritten();
    void aWriteOfUnknownFateIsLookedForBeforeWritingAgain_data();
    void aWriteOfUnknownFateIsLookedForBeforeWritingAgain();
};

void TestTimeout::aWriteWaitingOnALockIsStoppedAndNotWritten_data() {
    writeKinds();
}

void TestTimeout::aWriteWaitingOnALockIsStoppedAndNotWritten() {
    QFETCH(bool, insert);
    QFETCH(bool, told);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, {});
    addVisit(fx.db, {.local = QStringLiteral("ANTES")});
    fx.dm->conexao.setParams(clientParams(fx.db));
    WaitWatch watch(fx.dm->conexao, told);
    Dataset &ds = fx.dm->tbvisita;
    ds.load(AllVisits);
    startWrite(ds, insert, QStringLiteral("DEPOIS"));

    // Another session holds the row and the gap after it for longer than the time-out.
    auto locker = std::make_unique<Connection>();
    locker->setParams(fx.db.params());
    locker->execute(QStringLiteral("set autocommit = 0"));
    locker->query(QStringLiteral("select visi_int_id from visita where visi_int_id >= 1 for "
                                 "update"));
    try {
        ds.post();
        QFAIL("the post waited for the lock instead of giving up");
    } catch (const DbError &e) {
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("O servidor do banco de dados não respondeu em 1 segundos.")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("Nada foi gravado: o registro continua "
                                                     "pendente e pode ser gravado de novo.")),
                 qPrintable(e.message()));
    }
    locker.reset(); // the lock ends with its session
    // Told again and again through the second it waited.
    if (told) QVERIFY2(watch.again >= 5, qPrintable(QString::number(watch.again)));
    QVERIFY(ds.isEditing());
    QCOMPARE(rowsWith(fx.db, insert, QStringLiteral("DEPOIS")), 0);

    // Saved again, it is written once, and the change check still holds (no "another user").
    ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QVERIFY(!ds.postedLate());
    QCOMPARE(rowsWith(fx.db, insert, QStringLiteral("DEPOIS")), 1);
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from visita")).toInt(), insert ? 2 : 1);
}

void TestTimeout::aWriteWhoseAnswerWasLostIsFoundWritten_data() {
    writeKinds();
}

void TestTimeout::aWriteWhoseAnswerWasLostIsFoundWritten() {
    QFETCH(bool, insert);
    QFETCH(bool, told);
    ProxiedClient client;
    WaitWatch watch(client.fx.dm->conexao, told);
    TestDatabase &db = client.fx.db;
    HoldingProxy &proxy = *client.proxy;
    Dataset &ds = client.fx.dm->tbvisita;
    startWrite(ds, insert, QStringLiteral("DEPOIS"));

    // The server writes, but its answer never reaches the client (the statement is prepared,
    // then run).
    proxy.holdAnswersAfter(1);
    ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QVERIFY(ds.postedLate());
    QCOMPARE(rowsWith(db, insert, QStringLiteral("DEPOIS")), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from visita")).toInt(), insert ? 2 : 1);
}

void TestTimeout::aWriteOfUnknownFateIsLookedForBeforeWritingAgain_data() {
    writeKinds();
}

void TestTimeout::aWriteOfUnknownFateIsLookedForBeforeWritingAgain() {
    QFETCH(bool, insert);
    QFETCH(bool, told);
    ProxiedClient client;
    WaitWatch watch(client.fx.dm->conexao, told);
    TestDatabase &db = client.fx.db;
    HoldingProxy &proxy = *client.proxy;
    Dataset &ds = client.fx.dm->tbvisita;
    startWrite(ds, insert, QStringLiteral("DEPOIS"));

    // The answer is lost and the server cannot be reached to ask: nobody can tell yet.
    proxy.holdAnswersAfter(1);
    proxy.refuseNew(true);
    try {
        ds.post();
        QFAIL("a write of unknown fate was reported as done");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Não foi possível saber se o registro foi "
                                                     "gravado.")),
                 qPrintable(e.message()));
    }
    QVERIFY(ds.isEditing());
    QCOMPARE(rowsWith(db, insert, QStringLiteral("DEPOIS")), 1); // it did get written

    // The user corrects the record and saves again: the earlier write is found, and the
    // correction is written as a change of that row, never as a second copy.
    proxy.refuseNew(false);
    ds.setValue(QStringLiteral("visi_var_local"), QStringLiteral("CORRIGIDO"));
    ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(rowsWith(db, insert, QStringLiteral("CORRIGIDO")), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from visita")).toInt(), insert ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestTimeout)
#include "tst_timeout.moc"
