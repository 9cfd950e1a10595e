/*
 * Checks datasets against a real database: what they load, how they sort and resolve lookups, and
 * what posting sends or refuses. Apart from the schema test, which queries a TestDatabase
 * directly, each test builds its own DataFixture, seeds rows through fx.db and drives either
 * fx.qrgeral or a dataset of fx.dm. Many then read the table back through fx.db, so the stored row
 * is checked apart from the dataset's own view of it. In some tests fx.db also plays a second
 * client that changes a row between edit() and the post. The usual path is open or load, then edit
 * or append, then setValue or setText, then post or cancel, with refusals arriving as exceptions.
 */
#include "data/sql/Errors.h"
#include "screens/Ufdm.h"
#include "tests/support/TestDatabase.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The id is also written as text into enti_var_numentidade, so id 7 gives "7", with no zero
// padding. Tests that need distinct places to sort by or to change pass local themselves.
void addEntity(TestDatabase &db, int id, const QString &name, const QString &status,
               const QString &local = QStringLiteral("LOCAL")) {
    db.exec(QStringLiteral("insert into entidade (enti_int_id, enti_var_numentidade, "
                           "enti_var_nomeentidade, enti_var_status, enti_var_local) "
                           "values (?, ?, ?, ?, ?)"),
            {id, QString::number(id), name, status, local});
}

// The entity id need not exist in entidade: several tests add visits with no entity rows at all,
// and the lookup sort test points one at a missing entity 9. Those tests rely on the insert going
// through. Leaving out the date passes an invalid QVariant for it.
void addVisit(TestDatabase &db, int id, int entity, const QVariant &date = {}) {
    db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_dte_datavisita, "
                           "visi_var_status) values (?, ?, ?, 'ATIVA')"),
            {id, entity, date});
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot it is named after. There are no init or cleanup slots and no members, so a
// test must set up everything it needs in its own body.
class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void schemaMatchesTheColumnsTheClientUses_data();
    void schemaMatchesTheColumnsTheClientUses();
    void textsKeepLatinLettersAndCompareWithoutCaseOrAccents();
    void postingAChangedRowWritesOnlyTheChangedColumns();
    void marcarIsRequiredAndNeverStored();
    void requiredKeyRefusedBeforeAnythingIsSent();
    void lookupsResolveFromTheRowsHeldNow();
    void sortStaysForLaterLoadsAndKeepsTheCurrentRow();
    void sortByALookupFieldFollowsTheLookedUpTexts();
    void refreshPostsAndReturnsToTheSameRow();
    void badSqlLeavesTheDatasetClosedWithTheServersMessage();
    void aLoadAnnouncesTheNewRowsOnce();
    void failedPostKeepsThePendingRow();
    void editTextsAndDisplayFormat();
    void initialVisitTextReturnsEveryVisit();
    void editingAnEmptyDatasetStopsTheAction();
    void valuesComeBackWithTheirTypesAndTexts();
    void textsLongerThanTheirColumnAreRefusedBeforePosting_data();
    void textsLongerThanTheirColumnAreRefusedBeforePosting();
    void openWithoutRowsKeepsTheSqlText();
};

void TestDataset::schemaMatchesTheColumnsTheClientUses_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type"); // information_schema COLUMN_TYPE
    QTest::addColumn<bool>("nullable");
    // Each entry holds table, column, type and a nullable flag, "1" or "0". The type is later
    // compared as exact text, display width included, so a server that reports plain "int" instead
    // of "int(11)" fails those rows.
    const char *const columns[][4] = {
        {"usuario", "usua_chr_cpf", "char(14)", "1"},
        {"usuario", "usua_var_nomeusuario", "varchar(200)", "1"},
        {"usuario", "usua_var_senha", "varchar(200)", "1"},
        {"usuario", "usua_var_tipoacesso", "varchar(50)", "1"},
        {"usuario", "usua_dte_ultimoacesso", "datetime", "1"},
        {"usuario", "usua_var_atualizasistema", "varchar(40)", "1"},
        {"usuario", "usua_var_usandoversao", "varchar(40)", "1"},
        {"entidade", "enti_int_id", "int(11)", "0"},
        {"entidade", "enti_var_numentidade", "varchar(20)", "1"},
        {"entidade", "enti_var_nomeentidade", "varchar(120)", "1"},
        {"entidade", "usua_var_cidadeentidade", "varchar(120)", "1"},
        {"entidade", "enti_var_local", "varchar(80)", "1"},
        {"entidade", "enti_var_status", "varchar(20)", "1"},
        {"entidade", "enti_var_analista", "varchar(200)", "1"},
        {"entidade", "enti_chr_cpfanalista", "char(14)", "1"},
        {"entidade", "enti_txt_objetocontrato", "text", "1"},
        {"responsavel", "resp_int_id", "int(11)", "0"},
        {"responsavel", "enti_int_id", "int(11)", "0"},
        {"responsavel", "resp_var_responsavel", "varchar(200)", "1"},
        {"responsavel", "resp_chr_cpf", "char(14)", "1"},
        {"responsavel", "resp_var_vinculo", "varchar(80)", "1"},
        {"responsavel", "resp_var_status", "varchar(20)", "1"},
        {"responsavel", "resp_var_nomeentidade", "varchar(200)", "1"},
        {"responsavel", "resp_var_numentidade", "varchar(20)", "1"},
        {"responsavel", "resp_dte_cadastradodia", "datetime", "1"},
        {"responsavel", "resp_dte_alteradodia", "datetime", "1"},
        {"visita", "visi_int_id", "int(11)", "0"},
        {"visita", "enti_int_id", "int(11)", "0"},
        {"visita", "visi_dte_datavisita", "date", "1"},
        {"visita", "visi_txt_tarefasrealizadas", "text", "1"},
        {"visita", "visi_var_assinatura", "varchar(200)", "1"},
        {"visita", "enti_var_numentidade", "varchar(10)", "1"},
        {"visita", "visi_var_nomeentidade", "varchar(200)", "1"},
        {"visita", "visi_var_local", "varchar(80)", "1"},
        {"visita", "visi_var_nometecnico", "varchar(180)", "1"},
        {"visita", "visi_chr_cpftecnico", "char(14)", "1"},
        {"visita", "visi_dte_cadastradodia", "datetime", "1"},
        {"visita", "visi_dte_alteradodia", "datetime", "1"},
        {"visita", "visi_chr_cpfanalista", "char(14)", "1"},
        {"visita", "visi_var_status", "varchar(20)", "1"},
        {"visita", "visi_var_motivocancelamento", "varchar(220)", "1"},
        {"visita", "visi_dte_canceladodia", "datetime", "1"},
        {"visita", "visi_var_canceladopor", "varchar(200)", "1"},
        {"visita", "resp_int_id", "int(11)", "1"},
        {"visita", "visi_var_vinculosolicitante", "varchar(200)", "1"},
        {"visita", "visi_var_diasemana", "varchar(120)", "1"},
        {"visita", "visi_txt_objetocontrato", "text", "1"},
        {"versao", "vers_dte_dataatualizacao", "date", "1"},
        {"versao", "vers_var_versao", "varchar(40)", "1"},
    };
    // The row name joins table and column, as in "visita.resp_int_id", so a failure says which
    // column differs. The first character of the flag text becomes the bool.
    for (const auto &c : columns)
        QTest::addRow("%s.%s", c[0], c[1]) << QString::fromLatin1(c[0]) << QString::fromLatin1(c[1])
                                           << QString::fromLatin1(c[2]) << (c[3][0] == '1');
}

void TestDataset::schemaMatchesTheColumnsTheClientUses() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(bool, nullable);
    TestDatabase db;
    // information_schema describes all the databases the account can see, so the query is narrowed
    // to this test's own schema by db.name(). Without that, a table of the same name elsewhere
    // could add rows.
    const ResultSet r =
        db.query(QStringLiteral("select column_type, is_nullable from information_schema.columns "
                                "where table_schema = ? and table_name = ? and column_name = ?"),
                 {db.name(), table, column});
    // Zero rows would mean the column does not exist. QCOMPARE leaves the function when it fails,
    // so this check also guards the rows[0] accesses after it.
    QCOMPARE(int(r.rows.size()), 1);
    QCOMPARE(r.rows[0][0].toString(), type);
    QCOMPARE(r.rows[0][1].toString() == QLatin1String("YES"), nullable);
}

void TestDataset::textsKeepLatinLettersAndCompareWithoutCaseOrAccents() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // The en dash lies outside ISO 8859-1, so the exact comparison further down covers more than
    // accented Latin letters.
    const QString name = QStringLiteral("00001 PREFEITURA DE SÃO JOSÉ DO CEARÁ – ÇÃÕÜ");
    addEntity(fx.db, 1, name, QStringLiteral("ATIVA"));
    // The pattern is lower case and has no accents, yet must find "SÃO JOSÉ DO CEARÁ". The match
    // depends on the collation the comparison uses, and the row must still come back with its
    // original letters.
    fx.qrgeral.load(QStringLiteral("select enti_var_nomeentidade from entidade where "
                                   "enti_var_nomeentidade like ?"),
                    {QStringLiteral("%sao jose do ceara%")});
    QCOMPARE(fx.qrgeral.recordCount(), 1);
    QCOMPARE(fx.qrgeral.text(QStringLiteral("enti_var_nomeentidade")), name);
    // A duplicate CPF is refused by the unique key, recognisably.
    fx.db.exec(QStringLiteral("insert into usuario (usua_chr_cpf) values ('111.111.111-11')"));
    // This insert goes through the connection the datasets' module owns, not through fx.db, so the
    // error is seen as client code would see it. QFAIL is reached only if nothing is thrown.
    try {
        fx.dm->conexao.execute(QStringLiteral("insert into usuario (usua_chr_cpf) values (?)"),
                               {QStringLiteral("111.111.111-11")});
        QFAIL("duplicate CPF accepted");
    } catch (const DbError &e) {
        QVERIFY(e.isDuplicateKey());
    }
}

void TestDataset::postingAChangedRowWritesOnlyTheChangedColumns() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, 7, QStringLiteral("00007 CAMARA"), QStringLiteral("ATIVA"),
              QStringLiteral("ANTES"));
    Dataset &ds = fx.dm->tbentidade;
    ds.open();
    ds.edit();
    // Only the status is set on the dataset, whose loaded row still holds ANTES for
    // enti_var_local. If post() wrote back all the loaded columns, it would overwrite the other
    // client's DEPOIS with that old value.
    ds.setValue(QStringLiteral("enti_var_status"), QStringLiteral("INATIVA"));
    // Another client changes another column of the same row meanwhile: it must survive.
    fx.db.exec(
        QStringLiteral("update entidade set enti_var_local = 'DEPOIS' where enti_int_id = 7"));
    ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.text(QStringLiteral("enti_var_status")), QStringLiteral("INATIVA"));
    const ResultSet r = fx.db.query(QStringLiteral(
        "select enti_var_status, enti_var_local from entidade where enti_int_id = 7"));
    QCOMPARE(r.rows[0][0].toString(), QStringLiteral("INATIVA"));
    QCOMPARE(r.rows[0][1].toString(), QStringLiteral("DEPOIS"));

    // A row whose only change is the last access updates that column alone.
    fx.db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                              "usua_var_usandoversao) values ('111.111.111-11', 'ANA', '5.0')"));
    Dataset &user = fx.dm->tbuser;
    user.close();
    user.setSql(QStringLiteral("select usua_var_nomeusuario, usua_chr_cpf, usua_var_tipoacesso, "
                               "usua_dte_ultimoacesso, usua_var_atualizasistema, "
                               "usua_var_usandoversao from usuario where usua_chr_cpf = ?"),
                {QStringLiteral("111.111.111-11")});
    user.open();
    user.edit();
    // The time lies five seconds in the past, so a value stamped at the moment of posting would
    // not pass for the one set here.
    const QDateTime now = QDateTime::currentDateTime().addSecs(-5);
    user.setValue(QStringLiteral("usua_dte_ultimoacesso"), now);
    // Same idea as above: the dataset still holds version 5.0, so finding 6.0 after the post shows
    // that this column was left out of the update.
    fx.db.exec(QStringLiteral("update usuario set usua_var_usandoversao = '6.0'"));
    user.post();
    const ResultSet u = fx.db.query(
        QStringLiteral("select usua_dte_ultimoacesso, usua_var_usandoversao from usuario"));
    // The column is a plain datetime without fractions, while now carries milliseconds. Both sides
    // are compared in whole seconds, and the fraction must be cut off, not rounded: 10:20:30.700
    // has to come back as 10:20:30, not 10:20:31.
    QCOMPARE(u.rows[0][0].toDateTime().toString(Qt::ISODate),
             now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    QCOMPARE(u.rows[0][1].toString(), QStringLiteral("6.0"));
}

// The queries written in these tests select marcar as the constant '1', not as a column of the
// table. The dataset must insist on a value for it and still leave it out of what it sends to the
// server.
void TestDataset::marcarIsRequiredAndNeverStored() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    Dataset &ds = fx.dm->tbvisita;
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("visi_int_id"), 1);
    ds.setValue(QStringLiteral("enti_int_id"), 3);
    // setText parses text as the user types it, day first. 15 cannot be a month, so this date has
    // only one reading.
    ds.setText(QStringLiteral("visi_dte_datavisita"), QStringLiteral("15/12/2026"));
    try {
        ds.post();
        QFAIL("posted without marcar");
    } catch (const DbError &e) {
        QVERIFY(e.message().contains(QLatin1String("'marcar'")));
    }
    // A refused post must leave the appended row pending and the table untouched. That is what
    // lets the lines below supply the one missing value and post the same row again.
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from visita")).toInt(), 0);
    ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select visi_dte_datavisita from visita where "
                                        "visi_int_id = 1"))
                 .toDate(),
             QDate(2026, 12, 15));
    // The value stays on the dataset's row after the post, although the table does not store it.
    QCOMPARE(ds.text(QStringLiteral("marcar")), QStringLiteral("1"));
}

void TestDataset::requiredKeyRefusedBeforeAnythingIsSent() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    Dataset &ds = fx.dm->tbresponsavel;
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    // resp_int_id, which the schema declares not nullable, is the value left unset; marcar is
    // given so that its own check is not what refuses the post.
    ds.setValue(QStringLiteral("enti_int_id"), 2);
    QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from responsavel")).toInt(), 0);
    // Cancelling an append removes the pending row altogether, so the count returns to 0 and the
    // dataset stays open in Browse.
    ds.cancel();
    QCOMPARE(ds.recordCount(), 0);
    QCOMPARE(ds.state(), Dataset::State::Browse);
}

void TestDataset::lookupsResolveFromTheRowsHeldNow() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, 1, QStringLiteral("00001 ATIVA"), QStringLiteral("ATIVA"));
    addEntity(fx.db, 2, QStringLiteral("00002 INATIVA"), QStringLiteral("INATIVA"));
    addVisit(fx.db, 10, 2);
    Dataset &visits = fx.dm->tbvisita;
    Dataset &entities = fx.dm->tbentidade;
    visits.open();
    // Visit 10 belongs to entity 2, which this filter leaves out. The lookup must then be empty
    // even though the entity is in the table, because it searches the rows tbentidade holds and
    // does not query the server.
    entities.load(QStringLiteral("select '1' as marcar, entidade.* from entidade where "
                                 "enti_var_status = 'ATIVA'"));
    QCOMPARE(visits.text(QStringLiteral("lokup_entidade")), QString());
    // The spy is attached after the first load, so it counts only what the second load causes.
    QSignalSpy changed(&visits, &Dataset::lookupsChanged);
    entities.load(QStringLiteral("select '1' as marcar, entidade.* from entidade"));
    QVERIFY(changed.count() > 0);
    QCOMPARE(visits.text(QStringLiteral("lokup_entidade")), QStringLiteral("00002 INATIVA"));
    // Closing the looked-up dataset takes its rows away, so the text turns empty again without
    // visits being reloaded.
    entities.close();
    QCOMPARE(visits.text(QStringLiteral("lokup_entidade")), QString());
}

void TestDataset::sortStaysForLaterLoadsAndKeepsTheCurrentRow() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, 1, QStringLiteral("C"), QStringLiteral("ATIVA"), QStringLiteral("B"));
    addEntity(fx.db, 2, QStringLiteral("A"), QStringLiteral("ATIVA"), QStringLiteral("C"));
    addEntity(fx.db, 3, QStringLiteral("B"), QStringLiteral("INATIVA"), QStringLiteral("A"));
    Dataset &ds = fx.dm->tbentidade;
    ds.open(); // ordered by id
    ds.locate(QStringLiteral("enti_int_id"), 3);
    // Sorting reorders the rows already held, with no reload. The cursor must follow the record,
    // not the position: id 3 is named B, so in the order A, B, C it moves to index 1, recNo being
    // zero-based.
    ds.setIndexFieldNames(QStringLiteral("enti_var_nomeentidade"));
    QCOMPARE(ds.text(QStringLiteral("enti_int_id")), QStringLiteral("3")); // still current
    QCOMPARE(ds.recNo(), 1);
    QStringList names;
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text(QStringLiteral("enti_var_nomeentidade"));
    QCOMPARE(names, QStringList({"A", "B", "C"}));
    // A later load with another order comes out sorted by the chosen field.
    ds.load(QStringLiteral("select '1' as marcar, entidade.* from entidade where enti_var_status "
                           "= ? order by enti_var_local"),
            {QStringLiteral("ATIVA")});
    // By enti_var_local the server returns C (local B) before A (local C). Getting A, C shows that
    // the chosen field is applied again on top of the statement's own order.
    names.clear();
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text(QStringLiteral("enti_var_nomeentidade"));
    QCOMPARE(names, QStringList({"A", "C"}));
    // Numbers sort by value, not by text.
    for (int id : {20, 100, 9})
        addEntity(fx.db, id, QStringLiteral("X"), QStringLiteral("ATIVA"));
    // Compared as text, these ids would come out as 1, 100, 2, 20, 3, 9. The index is set before
    // the load, so the newly added rows are sorted as they arrive.
    ds.setIndexFieldNames(QStringLiteral("enti_int_id"));
    ds.load(QStringLiteral("select '1' as marcar, entidade.* from entidade"));
    QStringList ids;
    for (ds.first(); !ds.eof(); ds.next())
        ids << ds.text(QStringLiteral("enti_int_id"));
    QCOMPARE(ids, QStringList({"1", "2", "3", "9", "20", "100"}));
}

void TestDataset::sortByALookupFieldFollowsTheLookedUpTexts() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, 1, QStringLiteral("C"), QStringLiteral("ATIVA"));
    addEntity(fx.db, 2, QStringLiteral("A"), QStringLiteral("ATIVA"));
    addEntity(fx.db, 3, QStringLiteral("B"), QStringLiteral("ATIVA"));
    addVisit(fx.db, 10, 1);
    addVisit(fx.db, 11, 2);
    addVisit(fx.db, 12, 3);
    addVisit(fx.db, 13, 9); // an entity that does not exist: an empty name
    fx.dm->tbentidade.open();
    Dataset &ds = fx.dm->tbvisita;
    ds.open();
    const int id = ds.fieldIndex(QStringLiteral("visi_int_id"));
    // The position is asked for once before sorting, so that the same search further down would
    // expose a remembered row number: visit 10 moves from index 0 to 3.
    QCOMPARE(ds.findRow(QStringLiteral("visi_int_id"), 10), 0); // ordered by id
    QVERIFY(ds.locate(QStringLiteral("visi_int_id"), 12));
    ds.setIndexFieldNames(QStringLiteral("lokup_entidade"));
    QCOMPARE(ds.text(QStringLiteral("visi_int_id")), QStringLiteral("12")); // still current
    QList<int> ids;
    for (int row = 0; row < ds.recordCount(); ++row)
        ids << ds.valueAt(row, id).toInt();
    // The looked-up names are empty for visit 13, A for 11, B for 12 and C for 10, and an empty
    // name sorts first. Sorting by the stored entity id would give 10, 11, 12, 13 instead.
    QCOMPARE(ids, (QList<int>{13, 11, 12, 10}));
    // Rows are found where they are now.
    QCOMPARE(ds.findRow(QStringLiteral("visi_int_id"), 10), 3);
    QCOMPARE(ds.findRow(QStringLiteral("lokup_entidade"), QStringLiteral("A")), 1);
}

void TestDataset::refreshPostsAndReturnsToTheSameRow() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    for (int id = 1; id <= 3; ++id)
        addEntity(fx.db, id, QStringLiteral("0000%1").arg(id), QStringLiteral("ATIVA"));
    Dataset &ds = fx.dm->tbentidade;
    ds.open();
    ds.locate(QStringLiteral("enti_int_id"), 2);
    ds.edit();
    ds.setValue(QStringLiteral("enti_var_local"), QStringLiteral("NOVO"));
    fx.db.exec(
        QStringLiteral("update entidade set enti_var_status = 'INATIVA' where enti_int_id = 2"));
    // refresh() must post the pending edit before it runs the query again, or NOVO would be lost.
    // The post sends only enti_var_local, so the INATIVA written by the other client survives and
    // comes in with the reload. The cursor then has to return to id 2, not to the first row.
    ds.refresh();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.text(QStringLiteral("enti_int_id")), QStringLiteral("2"));
    QCOMPARE(ds.text(QStringLiteral("enti_var_local")), QStringLiteral("NOVO"));
    QCOMPARE(ds.text(QStringLiteral("enti_var_status")), QStringLiteral("INATIVA"));
}

void TestDataset::badSqlLeavesTheDatasetClosedWithTheServersMessage() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    Dataset &ds = fx.qrgeral;
    try {
        ds.load(QStringLiteral("select nao_existe from visita"));
        QFAIL("bad SQL accepted");
    } catch (const DbError &e) {
        // 1054 is MySQL's code for an unknown column. The u suffix is there because QCOMPARE needs
        // both sides to have the same type.
        QCOMPARE(e.code(), 1054u);
        QVERIFY(e.message().contains(QLatin1String("nao_existe")));
    }
    QVERIFY(!ds.isOpen());
    // The connection is still usable.
    ds.load(QStringLiteral("select count(*) as n from visita"));
    QCOMPARE(ds.value(QStringLiteral("n")).toInt(), 0);
}

void TestDataset::aLoadAnnouncesTheNewRowsOnce() {
    // Whoever shows the rows hears of a load once, with the new rows in place (never of an
    // empty dataset first); the state still passes through Inactive. A load that fails leaves
    // the dataset closed and announces that.
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    Dataset &ds = fx.qrgeral;
    // This load runs before any handler is connected, so the dataset starts out open with three
    // rows and none of its own signals are recorded.
    ds.load(QStringLiteral("select 1 as n union all select 2 union all select 3"));
    QStringList heard;
    // The handlers capture heard and ds by reference and use guard as their context. Locals are
    // destroyed in reverse order, so guard goes first and cuts the connections before heard and
    // the fixture are gone. Keep it declared after heard.
    QObject guard;
    QObject::connect(&ds, &Dataset::reset, &guard, [&] {
        heard << QStringLiteral("reset %1 rows, %2").arg(ds.recordCount()).arg(ds.isOpen());
    });
    QObject::connect(&ds, &Dataset::currentChanged, &guard,
                     [&] { heard << QStringLiteral("current %1").arg(ds.recNo()); });
    QObject::connect(&ds, &Dataset::stateChanged, &guard,
                     [&] { heard << QStringLiteral("open %1").arg(ds.isOpen()); });

    ds.load(QStringLiteral("select 7 as n union all select 8"));
    // The order counts as well as the number: the state goes closed, then open, and only then do
    // reset and currentChanged fire, with both rows in place and the cursor on index 0. A "reset 0
    // rows" in between would mean that views were shown an empty dataset.
    QCOMPARE(heard, QStringList({QStringLiteral("open 0"), QStringLiteral("open 1"),
                                 QStringLiteral("reset 2 rows, 1"), QStringLiteral("current 0")}));

    heard.clear();
    QVERIFY_THROWS_EXCEPTION(DbError, ds.load(QStringLiteral("select nao_existe from visita")));
    // On failure the state never returns to open. The single reset reports no rows, and recNo() is
    // -1 because there is no current record.
    QCOMPARE(heard, QStringList({QStringLiteral("open 0"), QStringLiteral("reset 0 rows, 0"),
                                 QStringLiteral("current -1")}));
}

void TestDataset::failedPostKeepsThePendingRow() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addVisit(fx.db, 5, 1);
    Dataset &ds = fx.dm->tbvisita;
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    // Visit 5 was seeded above, so the server refuses this key. Unlike a missing marcar, the error
    // arises only once the insert has been sent.
    ds.setValue(QStringLiteral("visi_int_id"), 5);
    ds.setValue(QStringLiteral("enti_int_id"), 1);
    ds.setValue(QStringLiteral("visi_txt_tarefasrealizadas"), QStringLiteral("TEXTO DIGITADO"));
    try {
        ds.post();
        QFAIL("duplicate key accepted");
    } catch (const DbError &e) {
        QVERIFY(e.isDuplicateKey());
    }
    // The typed text must survive the refusal. Changing nothing but the key to 6 is then enough to
    // post the same row, and the text typed before the failure is what gets stored.
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(ds.text(QStringLiteral("visi_txt_tarefasrealizadas")),
             QStringLiteral("TEXTO DIGITADO"));
    ds.setValue(QStringLiteral("visi_int_id"), 6);
    ds.post();
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita where "
                                        "visi_int_id = 6"))
                 .toString(),
             QStringLiteral("TEXTO DIGITADO"));
}

void TestDataset::editTextsAndDisplayFormat() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addVisit(fx.db, 42, 1, QDate(2025, 4, 8));
    Dataset &ds = fx.dm->tbvisita;
    ds.open();
    QCOMPARE(ds.text(QStringLiteral("visi_int_id")), QStringLiteral("42"));
    // displayText applies the field's display format, here zero padding to five digits, while text
    // gives the plain value for editing: 42 against 00042.
    QCOMPARE(ds.displayText(QStringLiteral("visi_int_id")), QStringLiteral("00042"));
    QCOMPARE(ds.text(QStringLiteral("visi_dte_datavisita")), QStringLiteral("08/04/2025"));
    QVERIFY(ds.isNull(QStringLiteral("resp_int_id")));
    ds.edit();
    // A date that does not exist is refused, not rolled over to 3 March. The dataset stays in
    // edit, so the next setText can go straight in.
    QVERIFY_THROWS_EXCEPTION(ConversionError, ds.setText(QStringLiteral("visi_dte_datavisita"),
                                                         QStringLiteral("31/02/2025")));
    // Read day first this is 1 March; read month first it would be 3 January, so the stored date
    // shows which order was used.
    ds.setText(QStringLiteral("visi_dte_datavisita"), QStringLiteral("01/03/2025"));
    ds.post();
    QCOMPARE(fx.db.scalar(QStringLiteral("select visi_dte_datavisita from visita")).toDate(),
             QDate(2025, 3, 1));
}

void TestDataset::initialVisitTextReturnsEveryVisit() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    for (int id : {3, 1, 2})
        addVisit(fx.db, id, 1);
    // No SQL is set here: the statement that tbvisita starts with is the one under test, and it
    // must not filter out any rows.
    fx.dm->tbvisita.open();
    QCOMPARE(fx.dm->tbvisita.recordCount(), 3);
}

void TestDataset::editingAnEmptyDatasetStopsTheAction() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    Dataset &visits = fx.dm->tbvisita;
    visits.open();
    QVERIFY(visits.isEmpty());
    // With no record to edit, edit() throws Abort and must not fall back to appending one, hence
    // the checks that the state is still Browse and the count still 0.
    QVERIFY_THROWS_EXCEPTION(Abort, visits.edit());
    QCOMPARE(visits.state(), Dataset::State::Browse);
    QCOMPARE(visits.recordCount(), 0);
}

void TestDataset::valuesComeBackWithTheirTypesAndTexts() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    Dataset &ds = fx.qrgeral;
    const QString emoji = QString::fromUtf8("A\xC3\xA7\xC3\xA3o \xF0\x9F\x98\x80");
    const QString longText = QString(40000, QChar(0xE9)); // 80,000 bytes: beyond any buffer
    // The five values bind in order to quando, meianoite, dia, texto and longo. The second half of
    // the union supplies a row of nulls, one for each of the eleven columns; a column added to the
    // first half needs another null there, or the server rejects the statement.
    ds.load(
        QStringLiteral("select cast(? as datetime) as quando, cast(? as datetime) as meianoite, "
                       "cast(? as date) as dia, cast('13:14:15' as time) as hora, "
                       "12345678901 as grande, 7 as pequeno, 2.5 as metade, null as nada, "
                       "? as texto, convert(? using utf8mb4) as longo, cast(null as date) "
                       "as semdia union all select null, null, null, null, null, null, "
                       "null, null, null, null, null"),
        {QDateTime(QDate(2025, 4, 8), QTime(9, 30, 15)), QDateTime(QDate(2025, 4, 8), QTime(0, 0)),
         QDate(1999, 12, 31), emoji, longText});
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.value(QStringLiteral("quando")),
             QVariant(QDateTime(QDate(2025, 4, 8), QTime(9, 30, 15))));
    QCOMPARE(ds.text(QStringLiteral("quando")), QStringLiteral("08/04/2025 09:30:15"));
    // A time of exactly midnight is left out of the text, so a datetime at 00:00:00 reads like a
    // plain date.
    QCOMPARE(ds.text(QStringLiteral("meianoite")), QStringLiteral("08/04/2025"));
    QCOMPARE(ds.value(QStringLiteral("dia")), QVariant(QDate(1999, 12, 31)));
    QCOMPARE(ds.text(QStringLiteral("dia")), QStringLiteral("31/12/1999"));
    QCOMPARE(ds.value(QStringLiteral("hora")), QVariant(QTime(13, 14, 15)));
    QCOMPARE(ds.text(QStringLiteral("hora")), QStringLiteral("13:14:15"));
    // 12345678901 is above 2147483647, the largest 32-bit int, so it must be carried as a 64-bit
    // value.
    QCOMPARE(ds.value(QStringLiteral("grande")), QVariant(qlonglong(12345678901)));
    QCOMPARE(ds.value(QStringLiteral("pequeno")), QVariant(7));
    QCOMPARE(ds.value(QStringLiteral("metade")).toDouble(), 2.5);
    // An SQL null becomes an invalid QVariant, not a zero or an empty string.
    QVERIFY(!ds.value(QStringLiteral("nada")).isValid());
    QVERIFY(ds.isNull(QStringLiteral("semdia")));
    QCOMPARE(ds.text(QStringLiteral("texto")), emoji);
    QCOMPARE(ds.text(QStringLiteral("longo")), longText);
    // The grid's texts of a row agree with the field texts; nulls are empty.
    for (int f = 0; f < ds.fields().size(); ++f)
        QCOMPARE(ds.displayTextAt(0, f), ds.displayText(ds.fields()[f].name));
    // Row 0 had to be current until here, because displayText reads the current row while
    // displayTextAt takes a row number.
    ds.next();
    for (int f = 0; f < ds.fields().size(); ++f) {
        QVERIFY(!ds.valueAt(1, f).isValid());
        QCOMPARE(ds.displayTextAt(1, f), QString());
    }
}

void TestDataset::textsLongerThanTheirColumnAreRefusedBeforePosting_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: accepted
    QTest::addColumn<QString>("named");   // how the message names the field
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, 2 UTF-16 units
    QTest::newRow("varchar at its size")
        << "visi_var_local" << QString(80, QLatin1Char('A')) << QString() << QString();
    QTest::newRow("varchar one beyond")
        << "visi_var_local" << QString(81, QLatin1Char('A')) << "no máximo 80 caracteres"
        << "'visi_var_local'"; // no screen shows it
    // 80 emojis are 160 UTF-16 units and 320 bytes, yet fit a varchar(80). The limit for varchar
    // therefore counts characters, and checking QString::size() would wrongly refuse this text.
    QTest::newRow("varchar of emojis at its size")
        << "visi_var_local" << emoji.repeated(80) << QString() << QString();
    // A text column is limited in bytes, not characters: 65535 is the most it can hold, and each
    // plain letter takes one.
    QTest::newRow("text at its size") << "visi_txt_tarefasrealizadas"
                                      << QString(65535, QLatin1Char('a')) << QString() << QString();
    QTest::newRow("text one byte beyond")
        << "visi_txt_tarefasrealizadas" << QString(65536, QLatin1Char('a'))
        << "no máximo 65535 bytes"
        << "'SERVIÇOS ADICIONAIS'";
    // 32768 letters of 2 bytes make 65536 bytes, one too many, although the character count is
    // only half the limit.
    QTest::newRow("text of accents beyond")
        << "visi_txt_tarefasrealizadas" << QString(32768, QChar(0xE7)) // ç: 2 bytes
        << "no máximo 65535 bytes"
        << "'SERVIÇOS ADICIONAIS'";
    // At 4 bytes each, 16383 emojis make 65532 bytes and fit, while one more gives 65536 and is
    // refused.
    QTest::newRow("text of emojis within")
        << "visi_txt_tarefasrealizadas" << emoji.repeated(16383) << QString() << QString();
    QTest::newRow("text of emojis beyond")
        << "visi_txt_tarefasrealizadas" << emoji.repeated(16384) << "no máximo 65535 bytes"
        << "'SERVIÇOS ADICIONAIS'";
}

void TestDataset::textsLongerThanTheirColumnAreRefusedBeforePosting() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(QString, named);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addVisit(fx.db, 1, 1);
    Dataset &ds = fx.dm->tbvisita;
    // Changing a record, and making a new one.
    for (bool inserting : {false, true}) {
        // Loading again gives both passes the same start: only visit 1 is held and nothing is
        // pending.
        ds.load(QStringLiteral("select '1' as marcar, visita.* from visita where visi_int_id = 1"));
        if (inserting) {
            ds.append();
            ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
            ds.setValue(QStringLiteral("visi_int_id"), 2);
            ds.setValue(QStringLiteral("enti_int_id"), 1);
        } else {
            ds.edit();
        }
        ds.setValue(field, text);
        // The edit pass changes visit 1 and the insert pass creates visit 2, so this is the row to
        // look for in the table.
        const int id = inserting ? 2 : 1;
        if (refusal.isEmpty()) {
            ds.post();
            // An accepted text must be stored whole, so it is compared in full with no allowance
            // for cutting. The column name is placed with arg() because a statement parameter can
            // stand for a value, not for a name.
            QCOMPARE(
                fx.db
                    .scalar(
                        QStringLiteral("select `%1` from visita where visi_int_id = ?").arg(field),
                        {id})
                    .toString(),
                text);
            continue;
        }
        try {
            ds.post();
            QFAIL("a text longer than its column was posted");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        // A refusal keeps the row in editing with the long text intact, so the user can shorten it
        // instead of typing it again.
        QVERIFY(ds.isEditing());
        QCOMPARE(ds.text(field), text);
        // Zero is right for both passes: visit 1 exists but its column was never filled, and visit
        // 2 was never inserted. The single arg() call replaces both occurrences of %1.
        QCOMPARE(fx.db
                     .scalar(QStringLiteral("select count(*) from visita where visi_int_id = ? "
                                            "and `%1` is not null and length(`%1`) > 100")
                                 .arg(field),
                             {id})
                     .toInt(),
                 0);
        // Drops the refused change, so that the next pass loads with no edit pending.
        ds.cancel();
    }
}

void TestDataset::openWithoutRowsKeepsTheSqlText() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addVisit(fx.db, 1, 1);
    Dataset &ds = fx.dm->tbvisita;
    const QString initial = ds.sql();
    // The table holds one visit, so an empty result shows that the rows were held back, not that
    // there were none. Had the statement been swapped for one that returns nothing, the refresh()
    // below would find no row either.
    ds.openWithoutRows();
    QVERIFY(ds.isOpen());
    QVERIFY(ds.isEmpty());
    QCOMPARE(ds.sql(), initial);
    ds.refresh(); // the text in place runs when asked for
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.text(QStringLiteral("visi_int_id")), QStringLiteral("1"));
}

// The guiless main runs the tests under a QCoreApplication, so no display is needed. The moc
// include has to stay because a Q_OBJECT class defined in a .cpp file gets its meta-object code
// from there.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
