// Values the tables would not keep as given are refused before anything is sent, with a
// message that names the field by the caption the user sees on the form.
#include "data/sql/Errors.h"
#include "screens/Ufdm.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// The name and the key column are put between backticks in the test's SQL, because an identifier
// cannot be bound as a parameter.
struct Table {
    QString name;
    QString key;
};

// Any name other than the two tested gives entidade. A data row for a fourth table needs a branch
// here and in datasetOf, or it would quietly run against entidade.
Table tableOf(const QString &name) {
    if (name == QLatin1String("visita")) return {name, QStringLiteral("visi_int_id")};
    if (name == QLatin1String("responsavel")) return {name, QStringLiteral("resp_int_id")};
    return {name, QStringLiteral("enti_int_id")};
}

// Must pick the same table as tableOf, since the test writes through this dataset and checks the
// result with SQL built from that one. The reference points into dm and is valid only as long as
// dm lives.
Dataset &datasetOf(Tfdm &dm, const QString &table) {
    if (table == QLatin1String("visita")) return dm.tbvisita;
    if (table == QLatin1String("responsavel")) return dm.tbresponsavel;
    return dm.tbentidade;
}

// The character stands between two pieces of text, so a check that looks only at the first or last
// character would miss it.
QString surrounded(QChar c) {
    return QStringLiteral("MANUT") + c + QStringLiteral("ENCAO");
}

} // namespace

class TestFieldValues : public QObject {
    Q_OBJECT
private slots:
    void valuesTheTableWouldChangeAreRefusedByLabel_data();
    void valuesTheTableWouldChangeAreRefusedByLabel();
};

// Qt Test calls this once and then runs the test of the same name for each row. An empty message
// marks a value that must be accepted, and only then is the last column compared. Refused rows
// leave it as an invalid QVariant.
void TestFieldValues::valuesTheTableWouldChangeAreRefusedByLabel_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QVariant>("stored"); // what the table then holds

    const QString outOfRange = QStringLiteral("A data do campo 'DATA' está fora do intervalo "
                                              "aceito: o ano deve ficar entre 1 e 9999.");
    // The label is a parameter because the requester's CPF has the caption 'CPF', while the
    // analyst's is named by its column.
    auto badCpf = [](const QString &label) {
        return QStringLiteral("O campo '%1' deve ter um CPF completo, no formato "
                              "999.999.999-99, ou ficar em branco.")
            .arg(label);
    };
    // The four bytes are U+1F600, which a QString holds as two code units, D83D and DE00. The rows
    // for lone surrogates use these same two halves, each without its partner.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

    // Dates: Qt's year -1 is the year before 1 (the year 0 of the server's calendar).
    QTest::newRow("date of year 0")
        << "visita"
        << "visi_dte_datavisita" << QVariant(QDate(-1, 6, 15)) << outOfRange << QVariant();
    // With the two rows after it this fixes both ends of the range as inclusive: years 1 and 9999
    // are stored, the year just past the upper end is refused.
    QTest::newRow("date of year 10000")
        << "visita"
        << "visi_dte_datavisita" << QVariant(QDate(10000, 1, 1)) << outOfRange << QVariant();
    QTest::newRow("date of year 1") << "visita"
                                    << "visi_dte_datavisita" << QVariant(QDate(1, 1, 1))
                                    << QString() << QVariant(QDate(1, 1, 1));
    QTest::newRow("date of year 9999") << "visita"
                                       << "visi_dte_datavisita" << QVariant(QDate(9999, 12, 31))
                                       << QString() << QVariant(QDate(9999, 12, 31));

    // Half of a surrogate pair, high or low; a whole pair is a character like any other.
    QTest::newRow("lone high surrogate in the services")
        << "visita"
        << "visi_txt_tarefasrealizadas" << QVariant(surrounded(QChar(0xD83D)))
        << QStringLiteral("O texto do campo 'SERVIÇOS ADICIONAIS' contém um caractere inválido "
                          "(U+D83D), que não pode ser gravado.")
        << QVariant();
    QTest::newRow("lone low surrogate in the reason")
        << "visita"
        << "visi_var_motivocancelamento" << QVariant(surrounded(QChar(0xDE00)))
        << QStringLiteral("O texto do campo 'MOTIVO CANCELAMENTO' contém um caractere inválido "
                          "(U+DE00), que não pode ser gravado.")
        << QVariant();
    // The check must look at a surrogate together with its neighbour. One that refused each code
    // unit from D800 to DFFF would also refuse this valid text.
    QTest::newRow("whole pair in the services")
        << "visita"
        << "visi_txt_tarefasrealizadas" << QVariant(emoji + QStringLiteral(" OK")) << QString()
        << QVariant(emoji + QStringLiteral(" OK"));

    // NUL characters.
    QTest::newRow("NUL in a requester's name")
        << "responsavel"
        << "resp_var_responsavel" << QVariant(surrounded(QChar(0)))
        << QStringLiteral("O texto do campo 'NOME SOLICITANTE' contém um caractere nulo, que "
                          "não pode ser gravado.")
        << QVariant();
    QTest::newRow("NUL in the reason")
        << "visita"
        << "visi_var_motivocancelamento" << QVariant(surrounded(QChar(0)))
        << QStringLiteral("O texto do campo 'MOTIVO CANCELAMENTO' contém um caractere nulo, que "
                          "não pode ser gravado.")
        << QVariant();
    QTest::newRow("NUL in the services")
        << "visita"
        << "visi_txt_tarefasrealizadas" << QVariant(surrounded(QChar(0)))
        << QStringLiteral("O texto do campo 'SERVIÇOS ADICIONAIS' contém um caractere nulo, que "
                          "não pode ser gravado.")
        << QVariant();
    QTest::newRow("NUL in a contract")
        << "entidade"
        << "enti_txt_objetocontrato" << QVariant(surrounded(QChar(0)))
        << QStringLiteral("O texto do campo 'OBJETO CONTRATO' contém um caractere nulo, que "
                          "não pode ser gravado.")
        << QVariant();

    // CPFs: whole and formatted, or blank as the untouched edit leaves it.
    for (const char *cpf : {"123.456.789-0", "12345678909", "123.4  .   -  ", "123.456.789-0A",
                            "123,456,789-09", "123.456.789-090"})
        QTest::addRow("requester's CPF \"%s\"", cpf)
            << "responsavel"
            << "resp_chr_cpf" << QVariant(QString::fromLatin1(cpf)) << badCpf(QStringLiteral("CPF"))
            << QVariant();
    // Same length and punctuation as a valid CPF, but the digits are not 0 to 9. A check built on
    // QChar::isDigit would let them through.
    QTest::newRow("requester's CPF of arabic-indic digits")
        << "responsavel"
        << "resp_chr_cpf" << QVariant(QString::fromUtf8("١٢٣.٤٥٦.٧٨٩-٠٩"))
        << badCpf(QStringLiteral("CPF")) << QVariant();
    // The expected label is the column name itself, which stands in the message where a column has
    // no caption.
    QTest::newRow("analyst's CPF unformatted")
        << "visita"
        << "visi_chr_cpftecnico" << QVariant(QStringLiteral("12345678909"))
        << badCpf(QStringLiteral("visi_chr_cpftecnico")) << QVariant();
    QTest::newRow("requester's CPF whole")
        << "responsavel"
        << "resp_chr_cpf" << QVariant(QStringLiteral("123.456.789-09")) << QString()
        << QVariant(QStringLiteral("123.456.789-09"));
    // Fourteen characters go in and twelve come back, so this is an accepted row whose stored
    // value differs from the one given.
    QTest::newRow("requester's CPF untouched")
        << "responsavel"
        << "resp_chr_cpf" << QVariant(QStringLiteral("   .   .   -  ")) << QString()
        << QVariant(QStringLiteral("   .   .   -")); // char drops trailing blanks
    QTest::newRow("requester's CPF empty")
        << "responsavel"
        << "resp_chr_cpf" << QVariant(QString()) << QString() << QVariant(QStringLiteral(""));

    // Too long: the label and the limit.
    QTest::newRow("requester's name too long")
        << "responsavel"
        << "resp_var_responsavel" << QVariant(QString(201, QLatin1Char('A')))
        << QStringLiteral("O texto do campo 'NOME SOLICITANTE' é longo demais: o campo guarda no "
                          "máximo 200 caracteres e o texto tem 201.")
        << QVariant();
    // Together with the row before it this fixes the limit as inclusive: 200 characters are kept,
    // 201 are refused.
    QTest::newRow("requester's name at its size")
        << "responsavel"
        << "resp_var_responsavel" << QVariant(QString(200, QLatin1Char('A'))) << QString()
        << QVariant(QString(200, QLatin1Char('A')));
    QTest::newRow("reason too long")
        << "visita"
        << "visi_var_motivocancelamento" << QVariant(QString(221, QLatin1Char('M')))
        << QStringLiteral("O texto do campo 'MOTIVO CANCELAMENTO' é longo demais: o campo guarda "
                          "no máximo 220 caracteres e o texto tem 221.")
        << QVariant();
    // The limit counts bytes, not characters. U+00E7 takes 2 bytes in UTF-8, so 32768 of them make
    // 65536 bytes, one over 65535, although the number of characters is only about half the limit.
    QTest::newRow("contract too long")
        << "entidade"
        << "enti_txt_objetocontrato" << QVariant(QString(32768, QChar(0xE7)))
        << QStringLiteral("O texto do campo 'OBJETO CONTRATO' é longo demais: o campo guarda no "
                          "máximo 65535 bytes e o texto tem 65536 (letras acentuadas ocupam 2 "
                          "bytes e emojis 4).")
        << QVariant();
    QTest::newRow("column without a caption too long")
        << "visita"
        << "visi_var_local" << QVariant(QString(81, QLatin1Char('L')))
        << QStringLiteral("O texto do campo 'visi_var_local' é longo demais: o campo guarda no "
                          "máximo 80 caracteres e o texto tem 81.")
        << QVariant();
}

// Each data row is tried twice on the same database, first as a change to record 1 and then as a
// new record 2, so both ways of posting must give the same verdict.
void TestFieldValues::valuesTheTableWouldChangeAreRefusedByLabel() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QFETCH(QVariant, stored);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // Each of the three tables gets a record 1, so there is one to change whichever table the data
    // row names. The CPF and the date differ from those under test, so a refused value that was
    // written anyway would show.
    addEntity(fx.db, {.id = 1});
    addRequester(fx.db, {.id = 1, .cpf = QStringLiteral("111.222.333-44")});
    addVisit(fx.db, {.id = 1, .date = QDate(2025, 3, 4)});
    const Table t = tableOf(table);
    Dataset &ds = datasetOf(*fx.dm, table);
    // Reads the server directly, not through the dataset, which would show its own pending value.
    // The id is bound, the names are spliced in.
    auto column = [&](int id) {
        return fx.db.scalar(
            QStringLiteral("select `%1` from `%2` where `%3` = ?").arg(field, t.name, t.key), {id});
    };
    auto rows = [&](int id) {
        return fx.db
            .scalar(QStringLiteral("select count(*) from `%1` where `%2` = ?").arg(t.name, t.key),
                    {id})
            .toInt();
    };
    // Taken before the first edit, as the reference for what a refused change must leave behind.
    const QVariant before = column(1);

    // Changing the row, and making a new one.
    for (bool inserting : {false, true}) {
        const int id = inserting ? 2 : 1;
        // For visita this becomes select '1' as marcar, `visita`.* from `visita` where
        // `visi_int_id` = 1. Loading again on each pass gives the second one a fresh start.
        ds.load(QStringLiteral("select '1' as marcar, `%1`.* from `%1` where `%2` = 1")
                    .arg(t.name, t.key));
        if (inserting) {
            ds.append();
            ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
            ds.setValue(t.key, id);
            // In visita and responsavel this column links the record to entity 1. In entidade it
            // is the key, already set to 2, and writing 1 here would undo that.
            if (t.key != QLatin1String("enti_int_id"))
                ds.setValue(QStringLiteral("enti_int_id"), 1);
        } else {
            ds.edit();
        }
        // The refusal may come from setValue or from post, so both are inside the try.
        try {
            ds.setValue(field, value);
            ds.post();
            QVERIFY2(message.isEmpty(), "the value was posted");
        } catch (const DbError &e) {
            // For an accepted row the expected text is empty, so an unexpected error fails here
            // and the comparison prints its message.
            QCOMPARE(e.message(), message);
        }
        if (message.isEmpty()) {
            QCOMPARE(column(id), stored);
            continue;
        }
        QVERIFY(ds.isEditing()); // the record stays pending, as after any refused post
        // A refused insert must leave no record 2, and a refused change must leave record 1 as it
        // was read at the start.
        if (inserting) {
            QCOMPARE(rows(id), 0);
        } else {
            QCOMPARE(column(1), before);
        }
        // Drops the pending record, so that the next pass does not load over an unfinished edit.
        ds.cancel();
    }
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestFieldValues)
#include "tst_fieldvalues.moc"
