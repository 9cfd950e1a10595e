// The schema's versions: the numbered migrations bring a database of any older version, or an
// empty one, to the schema that db/schema.sql makes, each migration once.
#include "data/sql/Connection.h"
#include "data/tables/DatabaseUpgrade.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Everything of a database's tables that a migration may change: columns with their types,
// nullability, defaults and collations, and indexes with their columns, in a stable order.
QStringList schemaOf(TestDatabase &db) {
    QStringList lines;
    const ResultSet columns = db.query(QStringLiteral(
        "select table_name, column_name, column_type, is_nullable, ifnull(column_default, ''), "
        "ifnull(collation_name, ''), extra from information_schema.columns where table_schema = "
        "database() order by table_name, ordinal_position"));
    for (const auto &row : columns.rows) {
        QStringList fields;
        for (const QVariant &v : row)
            fields << v.toString();
        lines << fields.join(QLatin1Char(' '));
    }
    const ResultSet indexes = db.query(QStringLiteral(
        "select table_name, index_name, non_unique, group_concat(column_name order by "
        "seq_in_index) from information_schema.statistics where table_schema = database() group "
        "by table_name, index_name, non_unique order by table_name, index_name"));
    for (const auto &row : indexes.rows)
        lines << QStringLiteral("index %1 %2 %3 %4")
                     .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                          row.value(3).toString());
    return lines;
}

QList<int> versionsOf(TestDatabase &db) {
    QList<int> versions;
    for (const auto &row :
         db.query(QStringLiteral("select esqu_int_versao from esquema_versao order by 1")).rows)
        versions << row.value(0).toInt();
    return versions;
}

// A test database emptied of every table, as a new database is before its schema.
void empty(TestDatabase &db) {
    const ResultSet tables = db.query(QStringLiteral(
        "select table_name from information_schema.tables where table_schema = database()"));
    for (const auto &row : tables.rows)
        db.exec(QStringLiteral("drop table `%1`").arg(row.value(0).toString()));
}

} // namespace

class TestMigrations : public QObject {
    Q_OBJECT
private slots:
    void theChainGivesTheSchemaOfANewDatabase_data();
    void theChainGivesTheSchemaOfANewDatabase();
};

void TestMigrations::theChainGivesTheSchemaOfANewDatabase_data() {
    // How many migrations the database holds: none (empty), the first without the version
    // table (a release before the versions), or all but the newest.
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("legacy");
    // The oldest schema the client knows, with its rows, from a release before the versions.
    QTest::newRow("a database of the oldest release") << 1 << true;
    QTest::newRow("an empty database") << 0 << false;
    // A database in use, one version behind, with its rows.
    QTest::newRow("a database of the previous version")
        << int(DatabaseUpgrade::migrations().size()) - 1 << false;
}

void TestMigrations::theChainGivesTheSchemaOfANewDatabase() {
    QFETCH(int, held);
    QFETCH(bool, legacy);
    TestDatabase current; // db/schema.sql and the history, as the tests and the demo make them
    TestDatabase older;
    empty(older);
    Connection admin;
    admin.setParams(TestDatabase::serverParams());
    const QList<DatabaseUpgrade::Migration> chain = DatabaseUpgrade::migrations();
    QVERIFY(chain.size() >= 2);
    for (int m = 0; m < held; ++m)
        older.loadFile(QStringLiteral("migrations/") + chain[m].file);
    if (held > 0) {
        addEntity(older, {.id = 1});
        addVisit(older, {.id = 1, .entity = 1, .signature = QStringLiteral("JOSE DA SILVA")});
    }
    if (legacy) QCOMPARE(DatabaseUpgrade::schemaVersion(admin, older.name()), 0);
    if (held > 1) {
        older.exec(QStringLiteral(
            "create table esquema_versao (esqu_int_versao int not null, esqu_var_migracao "
            "varchar(200) not null, esqu_dte_aplicada datetime not null, primary key "
            "(esqu_int_versao)) engine=InnoDB default charset=utf8mb4 "
            "collate=utf8mb4_unicode_ci"));
        for (int m = 0; m < held; ++m)
            older.exec(QStringLiteral("insert into esquema_versao values (?, ?, now())"),
                       {chain[m].number, chain[m].file});
        QCOMPARE(DatabaseUpgrade::schemaVersion(admin, older.name()), chain[held - 1].number);
    }

    DatabaseUpgrade::run(admin, older.name());
    QCOMPARE(schemaOf(older), schemaOf(current));
    QList<int> all;
    for (const DatabaseUpgrade::Migration &m : chain)
        all << m.number;
    QCOMPARE(versionsOf(older), all);
    QCOMPARE(versionsOf(current), all); // db/schema.sql names the versions it holds
    QCOMPARE(DatabaseUpgrade::schemaVersion(admin, older.name()), all.constLast());
    if (held > 0)
        QCOMPARE(older.scalar(QStringLiteral("select visi_var_assinatura from visita")).toString(),
                 QStringLiteral("JOSE DA SILVA"));

    // Once more: nothing to do, nothing changes.
    const DatabaseUpgrade::Report again = DatabaseUpgrade::run(admin, older.name());
    QVERIFY(again.lines.filter(QStringLiteral("migração")).isEmpty());
    QCOMPARE(schemaOf(older), schemaOf(current));
}

QTEST_GUILESS_MAIN(TestMigrations)
#include "tst_migrations.moc"
