// The lists' spreadsheet export: the workbook read back holds the rows on screen, in their
// order, with dates as dates, identifiers as text and the grid's titles; the CSV opens with
// ";" between fields and its accents; a stopped export leaves no file; Ctrl+C copies the
// chosen rows with the titles.
#include "export/TableExport.h"
#include "screens/common/DataGrid.h"
#include "screens/common/GridExport.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace visits;

namespace {

const QStringList Titles{"Nº VISITA",          "Nº ENTIDADE", "DATA",        "SEMANA",
                         "DESCRIÇÃO ENTIDADE", "ANALISTA",    "SOLICITANTE", "FOLHA ASSINADA"};

// The first sheet of a workbook as openpyxl reads it: per cell its Python type, its value as
// text and its number format; and the width of each column.
QJsonObject readWorkbook(const QString &path) {
    const char *script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = [[[type(c.value).__name__, None if c.value is None else str(c.value), c.number_format]
         for c in row] for row in ws.iter_rows()]
widths = [ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
          for i in range(ws.max_column)]
print(json.dumps({"rows": rows, "widths": widths, "sheet": ws.title,
                  "filter": ws.auto_filter.ref, "frozen": ws.freeze_panes}))
)";
    // Debian's interpreter, which has the python3-openpyxl package, before any other on PATH.
    const QString debian = QStringLiteral("/usr/bin/python3");
    QProcess python;
    python.start(QFile::exists(debian) ? debian : QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The fields of a CSV file as Python's csv module reads them (";" between fields), row by row.
QList<QStringList> readCsv(const QString &path) {
    const char *script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
)";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("csv: %s", python.readAllStandardError().constData());
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

// One column of one row, as a screen would hand it to the export.
class OneCell : public TableExport::Rows {
public:
    OneCell(TableExport::Column column, TableExport::Cell cell, QByteArray text)
        : m_columns{std::move(column)}, m_cell(cell), m_text(std::move(text)) {
        m_cell.text = std::string_view(m_text.constData(), size_t(m_text.size()));
    }
    const std::vector<TableExport::Column> &columns() const override { return m_columns; }
    int rowCount() const override { return 1; }
    TableExport::Cell cell(int, int) const override { return m_cell; }

private:
    std::vector<TableExport::Column> m_columns;
    TableExport::Cell m_cell;
    QByteArray m_text;
};

// The office's visits plus one whose description holds accents and a ";".
void addOfficeForExport(TestDatabase &db) {
    addOffice(db);
    addVisit(db, {.id = 7,
                  .entity = 1,
                  .date = QDate(2025, 5, 5),
                  .local = QStringLiteral("SÃO JOÃO; CENTRO"),
                  .weekday = QStringLiteral("SEGUNDA-FEIRA"),
                  .signature = QStringLiteral("JOSÉ \"ZÉ\" LIMA")});
}

QStringList filesIn(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init() { currentUser().clear(); }
    void workbookHoldsTheRowsOnScreen();
    void csvOpensWithSemicolonsAndAccents();
    void csvKeepsTextsAsText_data();
    void csvKeepsTextsAsText();
    void stoppedExportLeavesNoFile_data();
    void stoppedExportLeavesNoFile();
    void exportButtonAsksForTheFile();
    void ctrlCCopiesTheChosenRowsWithTitles();
};

void TestExport::workbookHoldsTheRowsOnScreen() {
    DataFixture fx;
    addOfficeForExport(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    // The order on screen, not the query's: sorted by the analyst's name.
    fdm->tbvisita.setIndexFieldNames(QStringLiteral("visi_var_nometecnico"));
    const QList<int> onScreen = heldVisits();
    QCOMPARE(onScreen.size(), 5);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.xlsx"));
    QVERIFY(GridExport::writeWithProgress(&s, *s.gridvisita, path));
    QCOMPARE(filesIn(dir), QStringList{QStringLiteral("visitas.xlsx")});

    const QJsonObject book = readWorkbook(path);
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), onScreen.size() + 1);
    QStringList titles;
    for (const QJsonValue &cell : rows[0].toArray())
        titles << cell.toArray()[1].toString();
    QCOMPARE(titles, Titles);

    Dataset &ds = fdm->tbvisita;
    for (int r = 0; r < onScreen.size(); ++r) {
        const QJsonArray row = rows[r + 1].toArray();
        auto cell = [&](int c) { return row[c].toArray(); };
        // Identifiers keep their zeros: text, as the grid shows them.
        QCOMPARE(cell(0)[0].toString(), QStringLiteral("str"));
        QCOMPARE(cell(0)[1].toString(), QStringLiteral("%1").arg(onScreen[r], 5, 10, QChar(u'0')));
        QCOMPARE(cell(1)[0].toString(), QStringLiteral("str"));
        QCOMPARE(cell(1)[1].toString(), ds.displayTextAt(r, ds.fieldIndex("enti_var_numentidade")));
        // Dates are dates, shown day/month/year.
        QCOMPARE(cell(2)[0].toString(), QStringLiteral("datetime"));
        const QDate date = ds.valueAt(r, ds.fieldIndex("visi_dte_datavisita")).toDate();
        QCOMPARE(cell(2)[1].toString(), date.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        QCOMPARE(cell(2)[2].toString(), QStringLiteral("dd/mm/yyyy"));
        QCOMPARE(cell(4)[1].toString(), ds.displayTextAt(r, ds.fieldIndex("visi_var_local")));
        QCOMPARE(cell(5)[1].toString(), ds.displayTextAt(r, ds.fieldIndex("visi_var_nometecnico")));
    }
    // Widths fit the longest text of each column.
    const QJsonArray widths = book.value(QStringLiteral("widths")).toArray();
    QVERIFY(widths[4].toDouble() >= QStringLiteral("DESCRIÇÃO ENTIDADE").size());
    QVERIFY(widths[0].toDouble() < widths[4].toDouble());
}

void TestExport::csvOpensWithSemicolonsAndAccents() {
    DataFixture fx;
    addOfficeForExport(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    // A requester's name that a spreadsheet would run as a formula.
    fx.db.exec(
        QStringLiteral("update visita set visi_var_assinatura = '=1+1' where visi_int_id = 5"));
    TFConsulta_Visita s(*fdm);
    s.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.csv"));
    QVERIFY(GridExport::writeWithProgress(&s, *s.gridvisita, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines[0], Titles.join(u';'));
    // The newest first, as on screen: visit 7 of 05/05/2025. The numbers keep their zeros and
    // the formula stays a text: quoted, after an apostrophe.
    QCOMPARE(lines[1], QStringLiteral("\"'00007\";\"'00001\";05/05/2025;SEGUNDA-FEIRA;"
                                      "\"SÃO JOÃO; CENTRO\";CARLOS;\"JOSÉ \"\"ZÉ\"\" LIMA\";NÃO"));
    QCOMPARE(
        lines[2],
        QStringLiteral("\"'00005\";\"'00001\";20/04/2025;;PREFEITURA ALFA;CARLOS;\"'=1+1\";NÃO"));
    QCOMPARE(lines.size(), 5 + 2); // titles, five rows and the empty text after the last end
    QVERIFY(lines.last().isEmpty());
}

void TestExport::csvKeepsTextsAsText_data() {
    using TableExport::ColumnKind;
    using Kind = TableExport::Cell::Kind;
    QTest::addColumn<int>("columnKind");
    QTest::addColumn<int>("cellKind");
    QTest::addColumn<qint64>("number"); // Number, Date (Julian day)
    QTest::addColumn<double>("real");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field"); // as written
    QTest::addColumn<QString>("read");     // as a CSV reader reads it back
    auto row = [](const char *name, ColumnKind column, Kind cell, qint64 number, double real,
                  const QString &text, const QByteArray &field, const QString &read) {
        QTest::newRow(name) << int(column) << int(cell) << number << real << text << field << read;
    };
    const auto T = ColumnKind::Text;
    // Texts that would run as formulas.
    row("=", T, Kind::Text, 0, 0, "=1+1", "\"'=1+1\"", "'=1+1");
    row("+", T, Kind::Text, 0, 0, "+55 48 3333", "\"'+55 48 3333\"", "'+55 48 3333");
    row("-", T, Kind::Text, 0, 0, "-2+3", "\"'-2+3\"", "'-2+3");
    row("@", T, Kind::Text, 0, 0, "@SUM(A1:A2)", "\"'@SUM(A1:A2)\"", "'@SUM(A1:A2)");
    row("tab", T, Kind::Text, 0, 0, "\t=1+1", "\"'\t=1+1\"", "'\t=1+1");
    row("carriage return", T, Kind::Text, 0, 0, "\r=1+1", "\"'\r=1+1\"", "'\r=1+1");
    row("quotes and semicolons", T, Kind::Text, 0, 0, "=HYPERLINK(\"http://x\";\"y\")",
        "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"", "'=HYPERLINK(\"http://x\";\"y\")");
    // Other texts stay as they are.
    row("plain", T, Kind::Text, 0, 0, "PREFEITURA", "PREFEITURA", "PREFEITURA");
    row("sign inside", T, Kind::Text, 0, 0, "A=B-C", "A=B-C", "A=B-C");
    row("digits", T, Kind::Text, 0, 0, "150", "150", "150");
    // Digits a spreadsheet would change as a number keep their zeros, or all their digits.
    row("zeros on the left", T, Kind::Text, 0, 0, "00150", "\"'00150\"", "'00150");
    row("seventeen digits", T, Kind::Text, 0, 0, "12345678901234567", "\"'12345678901234567\"",
        "'12345678901234567");
    row("identifier", ColumnKind::Identifier, Kind::Number, 150, 0, "", "\"'00150\"", "'00150");
    // Numbers and dates are what they look like: no mark.
    row("negative number", ColumnKind::Number, Kind::Number, -5, 0, "", "-5", "-5");
    row("negative amount", ColumnKind::Number, Kind::Real, 0, -1.5, "", "-1,50", "-1,50");
    row("date", ColumnKind::Date, Kind::Date, QDate(2025, 5, 5).toJulianDay(), 0, "", "05/05/2025",
        "05/05/2025");
}

// A cell written to a CSV file and read back: texts that a spreadsheet would run as formulas
// and digits it would change are marked as texts; numbers and dates are not.
void TestExport::csvKeepsTextsAsText() {
    QFETCH(int, columnKind);
    QFETCH(int, cellKind);
    QFETCH(qint64, number);
    QFETCH(double, real);
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QString, read);
    TableExport::Column column{QStringLiteral("CAMPO"), TableExport::ColumnKind(columnKind),
                               columnKind == int(TableExport::ColumnKind::Identifier) ? 5 : 0};
    TableExport::Cell cell;
    cell.kind = TableExport::Cell::Kind(cellKind);
    cell.number = number;
    cell.real = real;
    const OneCell rows(column, cell, text.toUtf8());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("campo.csv"));
    QVERIFY(TableExport::write(path, rows));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                        "CAMPO\r\n") +
                                 field + "\r\n");
    QCOMPARE(readCsv(path), (QList<QStringList>{{QStringLiteral("CAMPO")}, {read}}));
}

void TestExport::stoppedExportLeavesNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::newRow("xlsx") << "lista.xlsx" << false;
    QTest::newRow("csv") << "lista.csv" << false;
    QTest::newRow("xlsx over an older file") << "lista.xlsx" << true;
    QTest::newRow("csv over an older file") << "lista.csv" << true;
}

void TestExport::stoppedExportLeavesNoFile() {
    QFETCH(QString, name);
    QFETCH(bool, existing);
    DataFixture fx;
    addOfficeForExport(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    const GridRows rows(*s.gridvisita);
    int calls = 0;
    // Stopped at the last moment, when every row is written and only the file remains.
    QVERIFY(!TableExport::write(path, rows, [&](int written, int total) {
        ++calls;
        return written < total;
    }));
    QVERIFY(calls > 0);
    QCOMPARE(filesIn(dir), existing ? QStringList{name} : QStringList{});
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older"));
    }
}

void TestExport::exportButtonAsksForTheFile() {
    DataFixture fx;
    addOfficeForExport(fx.db);
    logIn(QStringLiteral("ANALISTA"));
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    QList<QUrl> opened;
    GridExport::folderOpener = [&](const QUrl &folder) { opened << folder; };
    TFConsulta_Visita s(*fdm);
    s.show();
    QCOMPARE(s.btnexportar->text(), QStringLiteral(" Exportar  |  *"));
    QTemporaryDir dir;
    QStringList filters;
    QString firstFolder;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        filters = d->nameFilters();
        firstFolder = d->directory().absolutePath();
        d->selectFile(dir.filePath(QStringLiteral("minhas")));
        static_cast<QDialog *>(d)->accept();
    });
    s.btnexportar->click();
    QCOMPARE(filters, (QStringList{GridExport::XlsxFilter, GridExport::CsvFilter}));
    QVERIFY(firstFolder != QDir(dir.path()).absolutePath());
    const QString path = dir.filePath(QStringLiteral("minhas.xlsx"));
    QVERIFY(QFile::exists(path));
    // The analyst's own active visits, as his list shows them, on a sheet named after the list,
    // the titles frozen and carrying a filter over every row.
    const QJsonObject book = readWorkbook(path);
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    QStringList numbers;
    for (int r = 1; r < rows.size(); ++r)
        numbers << rows[r].toArray()[0].toArray()[1].toString();
    QCOMPARE(numbers, (QStringList{"00006", "00001"}));
    QCOMPARE(book.value(QStringLiteral("sheet")).toString(), QStringLiteral("VISITAS TÉCNICAS"));
    QVERIFY2(book.value(QStringLiteral("filter")).toString().startsWith(QLatin1String("A1:")),
             qPrintable(book.value(QStringLiteral("filter")).toString()));
    QVERIFY(book.value(QStringLiteral("filter")).toString().endsWith(QLatin1String("3")));
    QCOMPARE(book.value(QStringLiteral("frozen")).toString(), QStringLiteral("A2"));
    // Said where it went; the folder opens on yes.
    QCOMPARE(answers.seen().size(), 1);
    QVERIFY(answers.seen()[0].text.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(QDir(dir.path()).absolutePath())}));

    // The next export opens where this one saved.
    QString secondFolder;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        secondFolder = d->directory().absolutePath();
        d->reject();
    });
    s.btnexportar->click();
    QCOMPARE(secondFolder, QDir(dir.path()).absolutePath());
    QCOMPARE(answers.seen().size(), 1); // a closed dialog writes and says nothing
}

void TestExport::ctrlCCopiesTheChosenRowsWithTitles() {
    DataFixture fx;
    addOfficeForExport(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    DataGrid *grid = s.gridvisita;
    grid->setFocus();
    grid->selectionModel()->select(grid->model()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QString expected =
        Titles.join(u'\t') + QStringLiteral("\n") +
        QStringLiteral("00005\t00001\t20/04/2025\t\tPREFEITURA ALFA\tCARLOS\t\tNÃO\n") +
        QStringLiteral("00002\t00002\t12/03/2025\t\tCAMARA BETA\tCARLOS\t\tNÃO\n");
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
