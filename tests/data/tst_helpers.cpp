/*
 * Checks the helper functions around the tables: stripping accents, naming weekdays, numbering new
 * records, building search patterns, reading an entity's number from its name and splitting SQL
 * scripts. The text and date helpers are called directly and need no database. The numbering and
 * search tests each build their own DataFixture, so no records pass from one data row to the next.
 * Numbering has an order to keep: a dataset is opened and appended to, Gerar_Codigo puts a number
 * into the pending record, and Postar_ComCodigo posts it, taking another number if that one has
 * gone meanwhile.
 */
#include "data/sql/Errors.h"
#include "data/sql/Query.h"
#include "data/sql/SqlScript.h"
#include "data/tables/Accents.h"
#include "data/tables/Entities.h"
#include "data/tables/Numbering.h"
#include "data/tables/Visits.h"
#include "screens/Ufdm.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Qt Test pairs a slot with the one of the same name ending in _data, so the two must be renamed
// together. A slot without such a partner runs once.
class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void retiraAcentos_data();
    void retiraAcentos();
    void nomeDiaSemana_data();
    void nomeDiaSemana();
    void gerarCodigoTakesOneAboveTheHighest_data();
    void gerarCodigoTakesOneAboveTheHighest();
    void twoClientsAddingAtOnceGetDifferentNumbers();
    void containsSearchMatchesBackslashesAndKeepsWildcards_data();
    void containsSearchMatchesBackslashesAndKeepsWildcards();
    void entityNumberIsTheNameFirstFiveCharactersAsANumber_data();
    void entityNumberIsTheNameFirstFiveCharactersAsANumber();
    void sqlScriptsSplitOnTheDelimiterAtTheEndOfALine_data();
    void sqlScriptsSplitOnTheDelimiterAtTheEndOfALine();
};

void TestHelpers::retiraAcentos_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("city") << "São José"
                          << "Sao Jose";
    QTest::newRow("capitals") << "AÇÃO"
                              << "ACAO";
    QTest::newRow("body") << "Órgão Público"
                          << "Orgao Publico";
    // The two strings match position by position, sixteen lower-case letters and then the same
    // sixteen in capitals. A letter added to the table belongs at the same place in both.
    QTest::newRow("whole table") << "àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ"
                                 << "aaeouaoaeioucunyAAEOUAOAEIOUCUNY";
    // Only listed letters are replaced, so this is not a general removal of diacritics: é becomes
    // e but è stays, and ü becomes u but ä stays.
    QTest::newRow("not in the table") << "è ä Ö º ª ì ÿ"
                                      << "è ä Ö º ª ì ÿ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line breaks") << "Linha um\r\nLinha dois é\nfim\tç"
                                 << "Linha um\r\nLinha dois e\nfim\tc";
}

void TestHelpers::retiraAcentos() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    // Kept to show that the call leaves its argument alone. If the function changed the string,
    // this copy would still hold the old text.
    const QString copy = in;
    QCOMPARE(Retira_Acentos(in), out);
    QCOMPARE(in, copy);
    // Each letter is replaced by exactly one other, so the length never changes.
    QCOMPARE(Retira_Acentos(in).size(), in.size());
}

void TestHelpers::nomeDiaSemana_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("word");
    // The first seven rows are consecutive days, one for each weekday. The expected words carry no
    // accents, as in TERCA and SABADO.
    QTest::newRow("sunday") << QDate(2026, 12, 13) << "DOMINGO";
    QTest::newRow("monday") << QDate(2026, 12, 14) << "SEGUNDA-FEIRA";
    QTest::newRow("tuesday") << QDate(2026, 12, 15) << "TERCA-FEIRA";
    QTest::newRow("wednesday") << QDate(2026, 12, 16) << "QUARTA-FEIRA";
    QTest::newRow("thursday") << QDate(2026, 12, 17) << "QUINTA-FEIRA";
    QTest::newRow("friday") << QDate(2026, 12, 18) << "SEXTA-FEIRA";
    QTest::newRow("saturday") << QDate(2026, 12, 19) << "SABADO";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "QUINTA-FEIRA";
}

void TestHelpers::nomeDiaSemana() {
    QFETCH(QDate, date);
    QFETCH(QString, word);
    QCOMPARE(Nome_DiaSemana(date), word);
    // A date with a time of day gives the word of its date.
    QCOMPARE(Nome_DiaSemana(QDateTime(date, QTime(23, 59, 59)).date()), word);
}

void TestHelpers::gerarCodigoTakesOneAboveTheHighest_data() {
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("next");
    QTest::newRow("empty table") << QList<int>{} << 1;
    QTest::newRow("up to 41") << QList<int>{1, 2, 41} << 42;
    // The number comes from the highest id, not from the count or the first free place: with 5 and
    // 9 present the next is 10, not 3 or 6.
    QTest::newRow("gaps are not filled") << QList<int>{5, 9} << 10;
}

void TestHelpers::gerarCodigoTakesOneAboveTheHighest() {
    QFETCH(QList<int>, existing);
    QFETCH(int, next);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // Both tables get the same ids, so a single expected number serves for both.
    for (int id : existing) {
        fx.db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id) values (?, 1)"),
                   {id});
        fx.db.exec(
            QStringLiteral("insert into responsavel (resp_int_id, enti_int_id) values (?, 1)"),
            {id});
    }
    // The number goes into a pending record, so append must come before Gerar_Codigo. Nothing is
    // posted; the value is read back from the dataset.
    fx.dm->tbvisita.open();
    fx.dm->tbvisita.append();
    Gerar_Codigo(TabelaCodigo::Visita, fx.dm->tbvisita);
    QCOMPARE(fx.dm->tbvisita.value(QStringLiteral("visi_int_id")).toInt(), next);

    fx.dm->tbresponsavel.open();
    fx.dm->tbresponsavel.append();
    Gerar_Codigo(TabelaCodigo::Responsavel, fx.dm->tbresponsavel);
    QCOMPARE(fx.dm->tbresponsavel.value(QStringLiteral("resp_int_id")).toInt(), next);
}

void TestHelpers::twoClientsAddingAtOnceGetDifferentNumbers() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // A second data module stands for the other client. It takes the connection parameters of the
    // fixture's database, so both work on the same tables.
    Tfdm other(nullptr, fx.dm->settingsPath());
    other.conexao.setParams(fx.db.params());

    // Both clients take a number before either posts.
    Dataset &mine = fx.dm->tbresponsavel;
    // The table is empty, so this client takes number 1. Its record is still pending and therefore
    // invisible to the other one.
    mine.open();
    mine.append();
    Gerar_Codigo(TabelaCodigo::Responsavel, mine);
    mine.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    mine.setValue(QStringLiteral("enti_int_id"), 1);
    mine.setValue(QStringLiteral("resp_var_responsavel"), QStringLiteral("MEU"));

    // Nothing has been posted yet, so this client takes number 1 as well, and by posting first it
    // gets to keep it.
    other.tbresponsavel.open();
    other.tbresponsavel.append();
    Gerar_Codigo(TabelaCodigo::Responsavel, other.tbresponsavel);
    other.tbresponsavel.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    other.tbresponsavel.setValue(QStringLiteral("enti_int_id"), 1);
    other.tbresponsavel.setValue(QStringLiteral("resp_var_responsavel"), QStringLiteral("OUTRO"));
    Postar_ComCodigo(TabelaCodigo::Responsavel, other.tbresponsavel);

    QCOMPARE(mine.value(QStringLiteral("resp_int_id")).toInt(), 1);
    // Number 1 is now in use, so the post has to move this record to 2 and write it there. The new
    // number must also appear in the dataset, which the next line checks.
    Postar_ComCodigo(TabelaCodigo::Responsavel, mine);
    QCOMPARE(mine.value(QStringLiteral("resp_int_id")).toInt(), 2);
    const ResultSet rows = fx.db.query(
        QStringLiteral("select resp_int_id, resp_var_responsavel from responsavel order by 1"));
    // Both records exist, so neither client's entry replaced the other's.
    QCOMPARE(int(rows.rows.size()), 2);
    QCOMPARE(rows.rows[0][1].toString(), QStringLiteral("OUTRO"));
    QCOMPARE(rows.rows[1][1].toString(), QStringLiteral("MEU"));

    // Any other refusal is not retried.
    mine.append();
    mine.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    // Number 3 is free, so the refusal can only come from the text of 81 characters set below. The
    // record must then stay pending for the user to correct.
    mine.setValue(QStringLiteral("resp_int_id"), 3);
    mine.setValue(QStringLiteral("enti_int_id"), 1);
    mine.setValue(QStringLiteral("resp_var_vinculo"), QString(81, QLatin1Char('X')));
    QVERIFY_THROWS_EXCEPTION(DbError, Postar_ComCodigo(TabelaCodigo::Responsavel, mine));
    QCOMPARE(mine.state(), Dataset::State::Insert);
}

void TestHelpers::containsSearchMatchesBackslashesAndKeepsWildcards_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("matches");
    QTest::newRow("plain") << "SALA" << QStringList{"SALA 1", "SALA\\2", "SALA_3", "SALA%4"};
    // In C++ source this is a single backslash. LIKE uses the backslash to escape the next
    // character, so it has to be escaped in the pattern before it can match itself.
    QTest::newRow("backslash") << "\\" << QStringList{"SALA\\2"};
    QTest::newRow("backslash and letter") << "A\\2" << QStringList{"SALA\\2"};
    QTest::newRow("underscore is a wildcard") << "A_3" << QStringList{"SALA_3"};
    QTest::newRow("percent is a wildcard") << "LA%4" << QStringList{"SALA%4"};
    // An empty search puts no condition on the name, so all four come back.
    QTest::newRow("empty") << "" << QStringList{"SALA 1", "SALA\\2", "SALA_3", "SALA%4"};
}

void TestHelpers::containsSearchMatchesBackslashesAndKeepsWildcards() {
    QFETCH(QString, typed);
    QFETCH(QStringList, matches);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    const QStringList names{"SALA 1", "SALA\\2", "SALA_3", "SALA%4"};
    // The ids follow the order of the list and the query sorts by id, so the names found can be
    // compared as a list, order included.
    for (int i = 0; i < names.size(); ++i)
        fx.db.exec(QStringLiteral("insert into entidade (enti_int_id, enti_var_nomeentidade) "
                                  "values (?, ?)"),
                   {i + 1, names[i]});
    Dataset &ds = fx.qrgeral;
    // The pattern is a bound value, so only LIKE interprets its backslashes. Written into the SQL
    // text it would lose one more level of them.
    ds.load(QStringLiteral("select enti_var_nomeentidade from entidade "
                           "where enti_var_nomeentidade like ? order by enti_int_id"),
            {likeContains(typed)});
    QStringList found;
    for (ds.first(); !ds.eof(); ds.next())
        found << ds.text(QStringLiteral("enti_var_nomeentidade"));
    QCOMPARE(found, matches);
}

// Only the first five characters count: "00012 CAMARA" gives 00012 and so 12, while "CAMARA DE
// ARAXA" gives CAMAR, which is no number and yields null.
void TestHelpers::entityNumberIsTheNameFirstFiveCharactersAsANumber_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("number");
    QTest::newRow("zero-padded") << "00012 CAMARA DE ARAXA" << QVariant(12LL);
    QTest::newRow("blank-padded") << "   12 CAMARA" << QVariant(12LL);
    QTest::newRow("short name") << "7" << QVariant(7LL);
    QTest::newRow("no number") << "CAMARA DE ARAXA" << QVariant();
    QTest::newRow("empty") << "" << QVariant();
}

void TestHelpers::entityNumberIsTheNameFirstFiveCharactersAsANumber() {
    QFETCH(QString, name);
    QFETCH(QVariant, number);
    const QVariant got = Entities::entityNumber(name);
    // Nullness is compared first because toLongLong gives 0 for a null value, which would make "no
    // number" look like number 0.
    QCOMPARE(got.isNull(), number.isNull());
    if (!number.isNull()) QCOMPARE(got.toLongLong(), number.toLongLong());
}

void TestHelpers::sqlScriptsSplitOnTheDelimiterAtTheEndOfALine_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("plain") << "-- a comment; with a semicolon\nCREATE TABLE a (x int);\nselect 1;"
                           << QStringList{"CREATE TABLE a (x int)", "select 1"};
    // Only a delimiter at the end of a line closes a statement, so the one inside the quotes
    // stays. The last statement is returned although no delimiter follows it.
    QTest::newRow("semicolon inside a line stays")
        << "insert into a values (';');\nselect 2"
        << QStringList{"insert into a values (';')", "select 2"};
    // While $$ is the delimiter, the lines ending in a semicolon stay inside the trigger body, and
    // END$$ closes it. The second DELIMITER line restores the semicolon for select 3. Neither
    // DELIMITER line becomes a statement.
    QTest::newRow("trigger body between DELIMITER lines")
        << "DELIMITER $$\nCREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN\n  SET NEW.x = "
           "1;\n"
           "  SET NEW.x = NEW.x + 1;\nEND$$\nDELIMITER ;\nselect 3;"
        << QStringList{"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN\n  SET NEW.x = 1;\n"
                       "  SET NEW.x = NEW.x + 1;\nEND",
                       "select 3"};
}

void TestHelpers::sqlScriptsSplitOnTheDelimiterAtTheEndOfALine() {
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(splitSqlScript(script), statements);
}

// These tests need no window, so the runner creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
