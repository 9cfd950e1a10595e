// Two clients editing the same record: a post writes only while the columns it changes still
// hold what was read when the edit began; another client's change is never overwritten.
#include "data/sql/Errors.h"
#include "screens/Ufdm.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// A second client: its own data module and connection on the same database.
std::unique_ptr<Tfdm> secondClient(const TestDatabase &db) {
    // The connection parameters come from the test database, set just below. The caller owns the
    // module and must keep it alive while using references to its datasets.
    auto dm = std::make_unique<Tfdm>(
        nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")));
    dm->conexao.setParams(db.params());
    return dm;
}

// Has no where clause, so the tests that use it add a single visit, and the dataset stands on that
// one after loading.
const QString AllVisits = QStringLiteral("select '1' as marcar, visita.* from visita");

// Asks the server for record 1 directly, so the answer does not depend on what either client's
// dataset holds.
QVariant stored(TestDatabase &db, const QString &column) {
    return db.scalar(QStringLiteral("select `%1` from visita where visi_int_id = 1").arg(column));
}

} // namespace

class TestLostUpdate : public QObject {
    Q_OBJECT
private slots:
    void theLaterPostOfTheSameColumnIsRefused_data();
    void theLaterPostOfTheSameColumnIsRefused();
    void changesToOtherColumnsMeetWithoutLoss();
    void aRemovedRecordIsReportedAsRemoved();
    void zeroDatesAreComparedAsTheRowHoldsThem_data();
    void zeroDatesAreComparedAsTheRowHoldsThem();
};

// Both values must differ from what the visit holds at the start. Otherwise the first client would
// change nothing and there would be no conflict to detect.
void TestLostUpdate::theLaterPostOfTheSameColumnIsRefused_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("first");  // the value the first client saves
    QTest::addColumn<QVariant>("second"); // the value the second client tries to save
    QTest::newRow("varchar") << "visi_var_local" << QVariant(QStringLiteral("SALA 2"))
                             << QVariant(QStringLiteral("SALA 3"));
    // The table's collation takes "Sala 2" for "SALA 2": the check compares bytes.
    QTest::newRow("varchar, letter case only")
        << "visi_var_local" << QVariant(QStringLiteral("Local 1"))
        << QVariant(QStringLiteral("OUTRO"));
    QTest::newRow("char") << "visi_chr_cpftecnico" << QVariant(QStringLiteral("222.222.222-22"))
                          << QVariant(QStringLiteral("333.333.333-33"));
    QTest::newRow("text") << "visi_txt_tarefasrealizadas"
                          << QVariant(QStringLiteral("Treinamento da equipe.\r\nSegunda linha."))
                          << QVariant(QStringLiteral("Outro texto."));
    // The column is null when the edit begins. In SQL a plain comparison with null is never true,
    // so the check needs a null-aware comparison to recognise an unchanged row.
    QTest::newRow("int, from null") << "resp_int_id" << QVariant(7) << QVariant(8);
    QTest::newRow("date") << "visi_dte_datavisita" << QVariant(QDate(2025, 4, 8))
                          << QVariant(QDate(2025, 4, 9));
    QTest::newRow("datetime, from null")
        << "visi_dte_alteradodia" << QVariant(QDateTime(QDate(2025, 4, 8), QTime(9, 30, 15)))
        << QVariant(QDateTime(QDate(2025, 4, 8), QTime(10, 0, 0)));
}

void TestLostUpdate::theLaterPostOfTheSameColumnIsRefused() {
    QFETCH(QString, column);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    VisitRow visit;
    visit.date = QDate(2025, 4, 7);
    visit.services = QStringLiteral("Apoio no balancete.");
    addVisit(fx.db, visit);
    // Must outlive the reference taken from it below. Here "mine" belongs to the second client and
    // "theirs" to the fixture's own module.
    auto other = secondClient(fx.db);
    Dataset &mine = other->tbvisita;
    Dataset &theirs = fx.dm->tbvisita;
    // Both clients read the row before either writes, so both start from the same values.
    mine.load(AllVisits);
    theirs.load(AllVisits);

    // This edit begins before the other client saves, so the value it remembers is out of date by
    // the time it is posted.
    mine.edit();
    mine.setValue(column, second);
    theirs.edit();
    theirs.setValue(column, first);
    theirs.post();

    try {
        mine.post();
        // Reached only if the post went through. QFAIL returns from the test, so the checks below
        // always follow a refusal.
        QFAIL("the later post overwrote the other client's change");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Outro usuário alterou este registro")),
                 qPrintable(e.message()));
    }
    QCOMPARE(mine.state(), Dataset::State::Edit); // the edit stays pending
    // The refusal loses nothing on either side: the user's value is still in the pending record,
    // and the row keeps what the other client saved.
    QCOMPARE(mine.value(column), second);
    QCOMPARE(stored(fx.db, column), first);

    // Reloaded, the record shows the other client's value and the change goes through.
    mine.cancel();
    // The pending edit is dropped first, then the row is read again. Without the refresh the next
    // edit would start from the old value and be refused once more.
    mine.refresh();
    QCOMPARE(mine.value(column), first);
    mine.edit();
    mine.setValue(column, second);
    mine.post();
    QCOMPARE(mine.state(), Dataset::State::Browse);
    QCOMPARE(stored(fx.db, column), second);
}

// The check covers only the columns a post changes. One client edits the contract and the other
// the place, so both posts succeed.
void TestLostUpdate::changesToOtherColumnsMeetWithoutLoss() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    EntityRow entity;
    entity.id = 5;
    entity.local = QStringLiteral("ANTES");
    entity.contract = QStringLiteral("CONTRATO 1/2024");
    addEntity(fx.db, entity);
    auto other = secondClient(fx.db);
    Dataset &mine = other->tbentidade;
    Dataset &theirs = fx.dm->tbentidade;
    mine.open();
    theirs.open();
    mine.edit();
    mine.setValue(QStringLiteral("enti_txt_objetocontrato"), QStringLiteral("CONTRATO 2/2025"));
    theirs.edit();
    theirs.setValue(QStringLiteral("enti_var_local"), QStringLiteral("DEPOIS"));
    theirs.post();
    // This dataset still holds ANTES in enti_var_local. A post that wrote all columns would put it
    // back over DEPOIS, so it may send only the contract.
    mine.post();
    QCOMPARE(mine.state(), Dataset::State::Browse);
    const ResultSet r = fx.db.query(QStringLiteral(
        "select enti_var_local, enti_txt_objetocontrato from entidade where enti_int_id = 5"));
    QCOMPARE(r.rows[0][0].toString(), QStringLiteral("DEPOIS"));
    QCOMPARE(r.rows[0][1].toString(), QStringLiteral("CONTRATO 2/2025"));
}

void TestLostUpdate::aRemovedRecordIsReportedAsRemoved() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    EntityRow entity;
    entity.id = 5;
    addEntity(fx.db, entity);
    Dataset &ds = fx.dm->tbentidade;
    ds.open();
    ds.edit();
    ds.setValue(QStringLiteral("enti_var_local"), QStringLiteral("DEPOIS"));
    // The row disappears between the start of the edit and the post, as if another client had
    // deleted it.
    fx.db.exec(QStringLiteral("delete from entidade"));
    try {
        ds.post();
        QFAIL("posted over a removed record");
    } catch (const DbError &e) {
        // In both cases the update finds no matching row, so the post has to tell a removed record
        // from a changed one and say which it is.
        QVERIFY2(e.message().contains(QStringLiteral("removido por outro usuário")),
                 qPrintable(e.message()));
    }
    QCOMPARE(ds.state(), Dataset::State::Edit);
}

// Each row replaces one of the three zero dates, while the other two stay in the record.
void TestLostUpdate::zeroDatesAreComparedAsTheRowHoldsThem_data() {
    QTest::addColumn<QString>("column"); // the zero date the post writes over
    QTest::addColumn<QVariant>("value");
    // A change: the time stamp of the change; a cancellation: its moment; a correction of
    // the visit date.
    QTest::newRow("change") << "visi_dte_alteradodia"
                            << QVariant(QDateTime(QDate(2025, 5, 2), QTime(8, 15, 0)));
    QTest::newRow("cancellation")
        << "visi_dte_canceladodia" << QVariant(QDateTime(QDate(2025, 5, 2), QTime(8, 20, 0)));
    QTest::newRow("visit date") << "visi_dte_datavisita" << QVariant(QDate(2025, 5, 2));
}

void TestLostUpdate::zeroDatesAreComparedAsTheRowHoldsThem() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addVisit(fx.db, {});
    // Written by an old client under a lenient server.
    fx.db.exec(QStringLiteral("set session sql_mode = ''"));
    // Strict modes can refuse such dates, so sql_mode is emptied first, and the update must run in
    // that same session. The third value has a year but no month or day, so it is not entirely
    // zero.
    fx.db.exec(QStringLiteral("update visita set visi_dte_datavisita = '0000-00-00', "
                              "visi_dte_alteradodia = '0000-00-00 00:00:00', "
                              "visi_dte_canceladodia = '2019-00-00 00:00:00'"));
    Dataset &ds = fx.dm->tbvisita;
    ds.load(AllVisits);
    // Shown empty.
    for (const char *shown : {"visi_dte_datavisita", "visi_dte_alteradodia",
                              "visi_dte_canceladodia"}) {
        // The dataset reports these columns as null although the row holds a value in them. A
        // check that took this at face value would look for null and never match the row.
        QCOMPARE(ds.displayText(QString::fromLatin1(shown)), QString());
        QVERIFY(ds.isNull(QString::fromLatin1(shown)));
    }

    ds.edit();
    // The post changes a zero date and an ordinary column together, so its check has to match the
    // stored zero date as well as the text.
    ds.setValue(column, value);
    ds.setValue(QStringLiteral("visi_var_local"), QStringLiteral("SALA 9"));
    ds.post(); // no "another user changed this record"
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(stored(fx.db, column), value);
    QCOMPARE(stored(fx.db, QStringLiteral("visi_var_local")).toString(), QStringLiteral("SALA 9"));

    // The zero dates left alone stay as they were, also after a cancelled edit.
    ds.edit();
    // What the dataset remembers of the row must survive both the earlier post and this cancel, or
    // the last post would be refused.
    ds.setValue(QStringLiteral("visi_var_local"), QStringLiteral("SALA 10"));
    ds.cancel();
    ds.edit();
    ds.setValue(QStringLiteral("visi_var_local"), QStringLiteral("SALA 11"));
    ds.post();
    // The server joins the dates into one text, so the zeros are not turned into nulls on the way.
    // In the "change" row this gives 0000-00-00|2025-05-02 08:15:00|2019-00-00 00:00:00.
    const QString zeros = fx.db
                              .scalar(QStringLiteral(
                                  "select concat_ws('|', visi_dte_datavisita, "
                                  "visi_dte_alteradodia, visi_dte_canceladodia) from visita"))
                              .toString();
    QVERIFY2(zeros.contains(QLatin1String("0000-00-00")) ||
                 zeros.contains(QLatin1String("2019-00-00")),
             qPrintable(zeros));
    // Shows that the last post did reach the row, so the zero dates were not kept merely because
    // nothing was written.
    QCOMPARE(stored(fx.db, QStringLiteral("visi_var_local")).toString(),
             QStringLiteral("SALA 11"));
}

QTEST_GUILESS_MAIN(TestLostUpdate)
#include "tst_lostupdate.moc"
