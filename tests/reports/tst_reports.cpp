// The visit sheet and the visits listing: their pages as data, their PDF files, and the
// preview that shows, prints and saves them.
#include "data/Version.h"
#include "data/settings/FirmSettings.h"
#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Visits.h"
#include "reports/Fonts.h"
#include "reports/Layout.h"
#include "reports/ReportPainter.h"
#include "reports/URelatorioVisita.h"
#include "reports/URelatorioVisita02.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/reports/PreviewWindow.h"
#include "screens/reports/VisitReports.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/DemoFirm.h"
#include "tests/support/Modal.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"
#include "tests/visits/VisitFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

// QTest data tables hold their cells as QVariant, so Borders must be a metatype for
// addColumn<Borders> in sheetBands_data and QFETCH in sheetBands to work. The macro has to stand
// at global scope, before the first use and outside the namespace below.
Q_DECLARE_METATYPE(report::Borders)

namespace {

// Sorted by number, so in tests that add visits 1, 2, 3 the record at position 0 is visit 1 until
// an index changes the order. "marcar" is no column of the table but a constant put in front of
// its columns; a test that appends a record has to give it a value by hand.
const QString AllVisits =
    QStringLiteral("select '1' as marcar, visita.* from visita order by visita.visi_int_id asc");

// Passed to fill in place of the clock, so the printed-on text can be compared word for word:
// "Impresso dia: 05/03/2025 14:30".
const QDateTime PrintedAt(QDate(2025, 3, 5), QTime(14, 30));

// Null when the page has no such band. A band cut by a page break comes in pieces that share its
// name: piece 0 is where it begins, and the pieces that continue it have higher numbers. The
// pointer leads into the page, so the page must outlive it.
const PlacedBand *findBand(const Page &page, const QString &name, int piece = 0) {
    for (const PlacedBand &band : page.bands)
        if (band.name == name && band.piece == piece) return &band;
    return nullptr;
}

// Gives the first match from the top of the page, which on the listing means the first visit's
// line, since each line repeats the same element names. Null means the element was not laid out at
// all; cancelledMarker relies on that to tell a missing marker from an empty one.
const Element *findElement(const Page &page, const QString &name) {
    for (const PlacedBand &band : page.bands)
        for (const Element &element : band.elements)
            if (element.name == name) return &element;
    return nullptr;
}

// Names come in the page's own order, with repeats: the listing's page has one "RLBand2" for each
// visit on it. Tests compare the order and count the repeats.
QStringList bandNames(const Page &page) {
    QStringList names;
    for (const PlacedBand &band : page.bands)
        names << band.name;
    return names;
}

// The lines a memo prints over every page, in order.
QStringList printedLines(const std::vector<Page> &pages, const QString &memo) {
    // The lines of all the memo's pieces are strung together, so a memo split over two pages comes
    // back as one list. Comparing it with the source lines shows a line that was lost, doubled or
    // moved at the break.
    QStringList lines;
    for (const Page &page : pages)
        for (const PlacedBand &band : page.bands)
            for (const Element &element : band.elements)
                if (element.name == memo) lines << element.lines;
    return lines;
}

// Every band stays within the page's margins.
void checkWithinMargins(const std::vector<Page> &pages, const ReportDefinition &definition) {
    // A failed check returns from this helper alone: the calling test goes on to its next
    // statement, though it is already marked as failed.
    for (const Page &page : pages)
        for (const PlacedBand &band : page.bands) {
            // The 0.01 absorbs rounding in the sums of band heights; without it a band that ends
            // exactly on the margin could fail.
            QVERIFY2(band.rect.top() >= definition.margin - 0.01, qPrintable(band.name));
            QVERIFY2(band.rect.bottom() <= definition.pageSize.height() - definition.margin + 0.01,
                     qPrintable(QStringLiteral("%1 ends at %2 on page %3")
                                    .arg(band.name)
                                    .arg(band.rect.bottom())
                                    .arg(page.number)));
        }
}

// Runs the tool to its end and gives its standard output. A tool that does not start, takes more
// than 60 seconds or exits with an error gives an empty string, which the callers below turn into
// a value that cannot match what a test expects.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Page size in points and the text of a PDF file, through poppler's tools.
QString pdfPageSize(const QString &path) {
    // The sizes are rounded to whole points because A4 is not a whole number of them: 595.28 by
    // 841.89 becomes "595x842". Landscape gives "842x595", so the result also tells which way the
    // page lies.
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    const auto match = size.match(info);
    if (!match.hasMatch()) return {};
    return QStringLiteral("%1x%2")
        .arg(qRound(match.captured(1).toDouble()))
        .arg(qRound(match.captured(2).toDouble()));
}

// A failed run gives -1, which differs from the page count of any real file.
int pdfPages(const QString &path) {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text of a PDF file with its blanks and line ends made single blanks.
QString pdfText(const QString &path) {
    // "-layout" keeps texts that stand side by side on one output line, and "-" sends the text to
    // standard output. Since simplified() then makes single blanks of the padding, a label and its
    // value can be looked for together, as in "VISITA Nº : 00042".
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
        .simplified();
}

// Where the PDF files of a test are written: a temporary folder, or the folder named by
// VISITAS_KEEP_REPORTS, to look at them afterwards.
QString pdfFolder(const QTemporaryDir &temporary) {
    // The temporary folder goes away with the caller's QTemporaryDir, so the path must not be used
    // after it. A kept folder is shared by the tests, and a file written again under the same name
    // replaces the one before.
    const QString keep = qEnvironmentVariable("VISITAS_KEEP_REPORTS");
    if (keep.isEmpty()) return temporary.path();
    QDir().mkpath(keep);
    return keep;
}

// The user who prints, logged in as his own account (the rows' analyst CPF).
void logInReporter(DataFixture &fx, const QString &name = QStringLiteral("MARIA DA SILVA"),
                   const QString &access = QStringLiteral("ADMINISTRADOR")) {
    // Once this has run, currentUser() is this account. The tests pass its name to fill and expect
    // it back as the "printed by" text and the PDF's author, so it must come before any use of
    // currentUser().
    addUser(fx.db, {.cpf = QStringLiteral("111.111.111-11"), .name = name, .access = access});
    fx.logIn(QStringLiteral("111.111.111-11"));
}

} // namespace

// QTest calls the private slots in the order they are declared, initTestCase first. A slot named
// like a test with "_data" at the end fills the table, and the test then runs once for each row of
// it, reading the cells with QFETCH. A new test has to be declared here to run at all.
class TestReports : public QObject {
    Q_OBJECT

private slots:
    // From here on a QLocale made without arguments is Brazilian Portuguese, whatever the locale
    // of the machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void sheetBands_data();
    void sheetBands();
    void sheetTexts_data();
    void sheetTexts();
    void cancelledMarker_data();
    void cancelledMarker();
    void memoGrowth_data();
    void memoGrowth();
    void memoOverflow();
    void listingPages_data();
    void listingPages();
    void listingFollowsSortedOrder();
    void printingLeavesDatasetAlone();
    void sheetPdf();
    void listingPdf();
    void pdfSaysWhatItIs_data();
    void pdfSaysWhatItIs();
    void aStoppedSaveLeavesNoFile();
    void previewSaveCanBeCancelled();
    void rulesReachTheBandsRightEdge_data();
    void rulesReachTheBandsRightEdge();
    void previewPagesZoomsAndSaves();
    void previewShowsTheTotalOnceLaidOut_data();
    void previewShowsTheTotalOnceLaidOut();
    void saveSuggestsTheReportsName_data();
    void saveSuggestsTheReportsName();
    void firmSettingsCommand();
    void visitListPrints();
    void sheetRightAfterPost();
    void directPdfShowsWhatThePainterShows_data();
    void directPdfShowsWhatThePainterShows();
    void shapedTextsAreWhatQtDraws_data();
    void shapedTextsAreWhatQtDraws();
    void faceThatCannotBeEmbedded();
};

// One visit on the sheet, filled from the current record of tbvisita.
struct Sheet {
    // Belongs to the struct so that the database and the dataset are there as long as the sheet
    // made from them.
    DataFixture fx;
    std::vector<Page> pages;
    ReportDefinition definition;

    // Lays out the sheet of one visit. With `current` at 1 a second visit with the next number is
    // added and made current; AllVisits sorts it after `row`, at position 1. The visits are added
    // before load, which reads them.
    explicit Sheet(const VisitRow &row, int current = 0) {
        addVisit(fx.db, row);
        if (current > 0) addVisit(fx.db, {.id = row.id + 1, .entity = row.entity});
        logInReporter(fx);
        fx.dm->tbvisita.load(AllVisits);
        fx.dm->tbvisita.setRecNo(current);
        TFRel_Visita sheet(demoFirm());
        sheet.fill(fx.dm->tbvisita, currentUser().name, PrintedAt);
        // The report object ends with this constructor while the definition is used on, to check
        // margins and to write PDF files. The definition therefore has to stand by itself once it
        // is taken.
        definition = sheet.rlrelatorio();
        pages = Paginator::layout(definition);
    }
};

// Both memos fit on one line, so the sheet's bands keep their designed heights and the positions
// in the tables below hold. Tests change single fields of it: a longer memo, another status. The
// analyst differs from the user who prints, so the two names cannot be mistaken for each other on
// the sheet.
VisitRow typicalVisit() {
    return {.id = 42,
            .entity = 7,
            .date = QDate(2025, 3, 4),
            .analystName = QStringLiteral("ANA PAULA FERREIRA"),
            .entityName = QStringLiteral("00007 PREFEITURA MUNICIPAL DE ARAXA"),
            .services = QStringLiteral("Instalacao do sistema de folha de pagamento."),
            .weekday = QStringLiteral("TERCA"),
            .contract = QStringLiteral("LICENCA DE USO DOS SISTEMAS DE CONTABILIDADE."),
            .signature = QStringLiteral("JOAO PEREIRA"),
            .bond = QStringLiteral("EFETIVO")};
}

void TestReports::sheetBands_data() {
    QTest::addColumn<QString>("band");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<Borders>("borders");
    // One line in each memo: the bands stand at their designed heights, one under the other.
    const Borders box{false, true, true, true};
    // Each top is the sum of the top and the height above it, beginning at the margin of 38: 38 +
    // 163 = 201, 201 + 44 = 245, 245 + 45 = 290, 290 + 110 = 400. Changing one band's height
    // therefore moves the tops of the rows after it, here and in sheetTexts_data.
    QTest::newRow("page header") << "RLBand3" << 38.0 << 163.0 << Borders{true, true, false, false};
    QTest::newRow("contract object") << "RLBand2" << 201.0 << 44.0 << box;
    QTest::newRow("services") << "RLBand1" << 245.0 << 45.0 << box;
    QTest::newRow("signatures") << "RLBand7" << 290.0 << 110.0 << box;
    QTest::newRow("footer line") << "RLBand4" << 400.0 << 17.0 << box;
}

void TestReports::sheetBands() {
    QFETCH(QString, band);
    QFETCH(qreal, top);
    QFETCH(qreal, height);
    QFETCH(Borders, borders);
    Sheet sheet(typicalVisit());
    QCOMPARE(sheet.pages.size(), size_t(1));
    const Page &page = sheet.pages.front();
    // The order is compared as a whole, so an added, missing or exchanged band fails in each row
    // of the table and not just in its own.
    QCOMPARE(bandNames(page), (QStringList{"RLBand3", "RLBand2", "RLBand1", "RLBand7", "RLBand4"}));
    const PlacedBand *placed = findBand(page, band);
    QVERIFY(placed);
    // Bands fill the width between the margins: 794 - 2 * 38 = 718.
    QCOMPARE(placed->rect, QRectF(38, top, 718, height));
    QVERIFY(placed->borders == borders);
    QCOMPARE(sheet.definition.pageSize, QSizeF(794, 1123));
    QVERIFY(!sheet.definition.landscape);
}

void TestReports::sheetTexts_data() {
    QTest::addColumn<QString>("element");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QString>("text");
    // Elements are designed from the corner of their band but laid out in page coordinates, so
    // each expected point is the band's corner plus the offset inside it. The contract memo, for
    // instance, is at (38 + 5, 201 + 24) = (43, 225), where 201 is the top that sheetBands_data
    // gives for its band.
    const QPointF header(38, 38);
    QTest::newRow("title") << "RLLabel5" << header + QPointF(212, 2)
                           << "ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA";
    QTest::newRow("firm") << "RLLabel1" << header + QPointF(172, 27)
                          << "CNPJ: 12.345.678/0001-90  |  RUA DAS ACÁCIAS, 150  |  CENTRO  |  "
                             "FLORIANÓPOLIS - SC";
    QTest::newRow("contact") << "RLLabel2" << header + QPointF(240, 45)
                             << "CEP: 88010-000  |  E-MAIL: contato@zentaro.com.br ";
    QTest::newRow("number, five digits") << "lbnumerovisita" << header + QPointF(79, 75) << "00042";
    QTest::newRow("date") << "lbdata" << header + QPointF(79, 98) << "04/03/2025";
    QTest::newRow("weekday") << "lbdiasemana" << header + QPointF(155, 98) << "TERCA";
    QTest::newRow("entity") << "lbentidade" << header + QPointF(79, 119)
                            << "00007 PREFEITURA MUNICIPAL DE ARAXA";
    QTest::newRow("analyst") << "lbanalista" << header + QPointF(79, 140) << "ANA PAULA FERREIRA";
    QTest::newRow("contract") << "memoobjetocontrato" << QPointF(38 + 5, 201 + 24)
                              << "LICENCA DE USO DOS SISTEMAS DE CONTABILIDADE.";
    QTest::newRow("services") << "memotarefas" << QPointF(38 + 4, 245 + 23)
                              << "Instalacao do sistema de folha de pagamento.";
    QTest::newRow("analyst signs")
        << "lbnomeanalista" << QPointF(38 + 3, 290 + 61) << "ANA PAULA FERREIRA";
    QTest::newRow("requester signs")
        << "lbnomeresponsavel" << QPointF(38 + 378, 290 + 61) << "JOAO PEREIRA";
    QTest::newRow("requester's entity")
        << "lbnomeentidade" << QPointF(38 + 424, 290 + 78) << "00007 PREFEITURA MUNICIPAL DE ARAXA";
    QTest::newRow("bond") << "lbvinculo" << QPointF(38 + 422, 290 + 92) << "EFETIVO";
    // The user who prints, taken from the login and not from the visit, whose analyst is ANA PAULA
    // FERREIRA.
    QTest::newRow("printed by") << "lbcolaborador" << QPointF(38 + 192, 400 + 3)
                                << "MARIA DA SILVA";
    QTest::newRow("printed on") << "RLSystemInfo1" << QPointF(38 + 574, 400 + 3)
                                << "Impresso dia: 05/03/2025 14:30";
}

void TestReports::sheetTexts() {
    QFETCH(QString, element);
    QFETCH(QPointF, at);
    QFETCH(QString, text);
    Sheet sheet(typicalVisit());
    const Element *found = findElement(sheet.pages.front(), element);
    QVERIFY(found);
    QCOMPARE(found->rect.topLeft(), at);
    // A memo holds its text as wrapped lines and other elements hold it in `text`, so the kind
    // decides which one to read. Both memos in the table have a single line, and joining them adds
    // nothing.
    QCOMPARE(found->kind == ElementKind::Memo ? found->lines.join(QLatin1Char('\n')) : found->text,
             text);
}

void TestReports::cancelledMarker_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("marked");
    QTest::newRow("active") << "ATIVA" << false;
    QTest::newRow("cancelled") << "CANCELADA" << true;
    // The status is matched exactly: the same word in small letters prints no marker.
    QTest::newRow("other word") << "cancelada" << false;
}

void TestReports::cancelledMarker() {
    QFETCH(QString, status);
    QFETCH(bool, marked);
    VisitRow row = typicalVisit();
    row.status = status;
    Sheet sheet(row);
    // The marker is left out of the page when it does not apply, not printed empty, so a null
    // pointer is the expected result for two of the three rows.
    const Element *marker = findElement(sheet.pages.front(), QStringLiteral("lbcancelada"));
    QCOMPARE(marker != nullptr, marked);
    if (marker) {
        QCOMPARE(marker->text, QStringLiteral("VISITA  |  CANCELADA "));
        QCOMPARE(marker->rect.topLeft(), QPointF(38 + 262, 38 + 72));
        QCOMPARE(marker->font, (ReportFace{QStringLiteral("Arial Narrow"), 13, true}));
    }
}

void TestReports::memoGrowth_data() {
    QTest::addColumn<QString>("services");
    QTest::addColumn<int>("lines");
    const QString paragraph =
        QStringLiteral("Conferencia dos lancamentos contabeis do exercicio e ajuste das "
                       "rotinas de fechamento mensal ")
            .repeated(4);
    // An empty memo has no lines at all, not one blank line; its band still keeps the designed
    // height.
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("one line") << "Backup." << 1;
    // Three breaks make four lines: the two in a row leave an empty line, which has to be printed
    // as well.
    QTest::newRow("line breaks kept") << "Backup.\nFolha.\n\nPortal." << 4;
    // A carriage return with a line feed counts as one break. Taken as two, this text would give
    // three lines.
    QTest::newRow("carriage returns") << "Backup.\r\nFolha." << 2;
    QTest::newRow("long paragraph wraps") << paragraph << -1; // more than one, each within 705
}

void TestReports::memoGrowth() {
    QFETCH(QString, services);
    QFETCH(int, lines);
    VisitRow row = typicalVisit();
    row.services = services;
    Sheet sheet(row);
    QCOMPARE(sheet.pages.size(), size_t(1));
    const Page &page = sheet.pages.front();
    const Element *memo = findElement(page, QStringLiteral("memotarefas"));
    QVERIFY(memo);
    // Where a text wraps depends on the widths of its letters, so for the long paragraph no exact
    // number of lines is asked, only that there is more than one.
    if (lines >= 0) {
        QCOMPARE(memo->lines.size(), lines);
    } else {
        QVERIFY(memo->lines.size() > 1);
        // Joining with one blank gives back the paragraph only if each wrap came between words: a
        // word cut in two would get a blank inside it. simplified() removes the blanks at the
        // breaks and at the paragraph's end.
        QCOMPARE(memo->lines.join(QLatin1Char(' ')).simplified(), services.simplified());
    }
    // The memo's own face; measuring with another would make both the width and the expected
    // growth wrong.
    const ReportFace arial{QStringLiteral("Arial"), 10, false};
    for (const QString &line : memo->lines)
        QVERIFY(textWidth(arial, line) <= 705);

    // The band grows by what the memo outgrows its one designed line; later bands follow it.
    const PlacedBand *band = findBand(page, QStringLiteral("RLBand1"));
    // The design already has room for one line of 16. Four lines of height h make the band 4h - 16
    // higher, while an empty memo would give 0 - 16 and is held at 0, so the band does not shrink
    // below 45.
    const qreal grown = std::max<qreal>(0, memo->lines.size() * lineHeight(arial) - 16);
    QCOMPARE(band->rect.height(), 45 + grown);
    QCOMPARE(findBand(page, QStringLiteral("RLBand7"))->rect.top(), band->rect.bottom());
    // 110 is the height of the signatures band, which does not grow; the footer line follows right
    // below it.
    QCOMPARE(findBand(page, QStringLiteral("RLBand4"))->rect.top(), band->rect.bottom() + 110);
}

// Fills both memos with more lines than a page can take and checks how the sheet breaks: what is
// repeated on the next page, where the rest of a memo goes on and where the fixed bands end up.
void TestReports::memoOverflow() {
    VisitRow row = typicalVisit();
    QStringList services, contract;
    // Each line carries its number, so a lost, repeated or misplaced line shows in the comparison
    // of the whole list.
    for (int i = 1; i <= 70; ++i)
        services << QStringLiteral("Servico numero %1.").arg(i);
    for (int i = 1; i <= 40; ++i)
        contract << QStringLiteral("Clausula %1 do contrato.").arg(i);
    row.services = services.join(QLatin1Char('\n'));
    row.contract = contract.join(QLatin1Char('\n'));
    Sheet sheet(row);
    const auto &pages = sheet.pages;
    QVERIFY(pages.size() >= 2);
    // The sheet has 1123 - 2 * 38 = 1047 of height for its bands, and 110 lines of text need more
    // than that.
    checkWithinMargins(pages, sheet.definition);
    // Every page opens with the page header; nothing of either memo is lost or repeated.
    for (const Page &page : pages)
        QCOMPARE(bandNames(page).first(), QStringLiteral("RLBand3"));
    QCOMPARE(printedLines(pages, QStringLiteral("memotarefas")), services);
    QCOMPARE(printedLines(pages, QStringLiteral("memoobjetocontrato")), contract);
    // The services continue on the second page, under its header, and the signatures and the
    // footer line follow them there.
    const Page &second = pages[1];
    // The band right below the repeated header is a later piece of the services. The contract has
    // therefore ended on the first page, and the services began there too.
    QCOMPARE(second.bands[1].name, QStringLiteral("RLBand1"));
    QVERIFY(second.bands[1].piece > 0);
    // The continued piece starts at 201, the bottom of the header, just as the first band after
    // the header does on page one.
    QCOMPARE(second.bands[1].rect.top(), 38 + 163.0);
    const Page &last = pages.back();
    // The signatures and the footer line stay together at the end, in that order, on the last
    // page.
    QCOMPARE(bandNames(last).mid(bandNames(last).size() - 2), (QStringList{"RLBand7", "RLBand4"}));
    // And so does the PDF file.
    QTemporaryDir dir;
    const QString path = QDir(pdfFolder(dir)).filePath(QStringLiteral("visita-longa.pdf"));
    // A new Paginator lays the definition out again, so the count below also shows that a
    // definition can be used more than once with the same result.
    Paginator paginator(sheet.definition);
    writePdf(paginator, path);
    QCOMPARE(pdfPages(path), int(pages.size()));
    const QString text = pdfText(path);
    // The full stop closes each number, so "Servico numero 1." is not found inside "Servico numero
    // 11." and each line has to be there itself.
    for (const QString &line : services + contract)
        QVERIFY2(text.contains(line), qPrintable(line));
    // The first page is filled before the text moves on.
    const PlacedBand &firstPiece = pages[0].bands.back();
    // The lower margin is at 1123 - 38 = 1085. The last piece has to end less than one line of
    // text plus 6 above it; a bigger gap would mean that the break came too early.
    QVERIFY(firstPiece.rect.bottom() >
            1123 - 38 - lineHeight({QStringLiteral("Arial"), 10, false}) - 6);
}

void TestReports::listingPages_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // Under the header and the titles (178 high) a page holds 27 lines of 20; the count and
    // the footer (68 high) need room of their own after the last line.
    QTest::newRow("empty list") << 0 << 1;
    // The room for lines is 794 - 2 * 38 - 178 = 540, which is 27 lines of 20. On the last page
    // the count and the footer take 68 of it, and 472 hold 23 lines. So 23 visits fit on one page,
    // while 24 to 27 still fit as lines but push the count to a second page.
    QTest::newRow("one visit") << 1 << 1;
    QTest::newRow("summary just fits") << 23 << 1;
    QTest::newRow("summary moves on") << 24 << 2;
    // The second page has no visit line here: header, titles, count and footer stand alone on it.
    QTest::newRow("page just full") << 27 << 2;
    QTest::newRow("one line more") << 28 << 2;
    // Three full pages take 81 visits, and the other 19 fit on the fourth with the count and the
    // footer, since 19 is not above 23.
    QTest::newRow("several pages") << 100 << 4;
}

void TestReports::listingPages() {
    QFETCH(int, rows);
    QFETCH(int, pages);
    DataFixture fx;
    // Numbers run from 1 without gaps, so the expected list of printed numbers can be built from
    // the row count alone.
    for (int id = 1; id <= rows; ++id)
        addVisit(fx.db, {.id = id,
                         .entity = 1 + id % 3,
                         .date = QDate(2025, 1, 1).addDays(id),
                         .signature = QStringLiteral("SOLICITANTE %1").arg(id)});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    TFRel_Visitas listing(demoFirm());
    listing.fill(&fx.dm->tbvisita, currentUser().name, PrintedAt);
    const ReportDefinition definition = listing.rlrelatorio();
    QCOMPARE(definition.pageSize, QSizeF(1123, 794));
    QVERIFY(definition.landscape);
    // Keeps all the pages, so they can be compared further down with those of a paginator that
    // holds one at a time.
    const std::vector<Page> laid = Paginator::layout(definition);
    QCOMPARE(int(laid.size()), pages);
    checkWithinMargins(laid, definition);

    QStringList numbers;
    for (size_t p = 0; p < laid.size(); ++p) {
        const Page &page = laid[p];
        const QStringList names = bandNames(page);
        // Header and column titles open every page.
        QCOMPARE(names.mid(0, 2), (QStringList{"RLBand3", "RLBand1"}));
        // The header reaches from 38 to 193 and the titles from there to 216, across the full
        // width of 1123 - 2 * 38 = 1047.
        QCOMPARE(page.bands[0].rect, QRectF(38, 38, 1047, 155));
        QCOMPARE(page.bands[1].rect, QRectF(38, 193, 1047, 23));
        const bool last = p + 1 == laid.size();
        // The count and the footer only on the last page, right after the last line.
        QCOMPARE(names.count(QStringLiteral("RLBand4")), last ? 1 : 0);
        QCOMPARE(names.count(QStringLiteral("RLBand5")), last ? 1 : 0);
        if (last) QCOMPARE(names.mid(names.size() - 2), (QStringList{"RLBand4", "RLBand5"}));
        // The bottom of the titles, where the first line or, in an empty list, the count has to
        // start.
        qreal y = 216;
        for (const PlacedBand &band : page.bands.mid(2)) {
            QCOMPARE(band.rect.top(), y); // one under the other, no gaps
            y = band.rect.bottom();
            // The gap check covers the count and the footer as well, but the visit numbers are
            // read from the detail lines alone.
            if (band.name != QStringLiteral("RLBand2")) continue;
            for (const Element &e : band.elements)
                if (e.name == QStringLiteral("RLDBText14")) numbers << e.text;
        }
    }
    QStringList expected;
    for (int id = 1; id <= rows; ++id)
        expected << QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0'));
    // Compared over all pages at once: a visit dropped or printed twice at a page break changes
    // the list, and so does a wrong order.
    QCOMPARE(numbers, expected);
    // The count is the number of lines printed.
    QCOMPARE(findElement(laid.back(), QStringLiteral("RLDBResult1"))->text, QString::number(rows));
    QCOMPARE(findElement(laid.back(), QStringLiteral("lbcolaborador"))->text,
             QStringLiteral("MARIA DA SILVA"));

    // A job that goes once through the pages (a save, a print) keeps only the last one laid
    // out: the same pages, and the one before is gone once the next is there.
    const auto printed = [](const Page &page) {
        // Flattens a page into strings, one for each element with its band, place and text, so
        // that two pages can be compared by QCOMPARE and a difference names the element. Fonts and
        // memo lines are not part of it.
        QStringList texts{QString::number(page.number)};
        for (const PlacedBand &band : page.bands)
            for (const Element &e : band.elements)
                texts << QStringLiteral("%1 %2 %3,%4 %5")
                             .arg(band.name, e.name)
                             .arg(e.rect.x())
                             .arg(e.rect.y())
                             .arg(e.text);
        return texts;
    };
    // With Keep::LastPage the pages have to be taken in order, from 0 up, because an earlier one
    // cannot be had again. hasPage then answers false for a page that did exist but was dropped,
    // as the last check in the loop expects.
    Paginator once(definition, Paginator::Keep::LastPage);
    for (int p = 0; p < pages; ++p) {
        QVERIFY(once.hasPage(p));
        QCOMPARE(printed(once.page(p)), printed(laid[size_t(p)]));
        QVERIFY(p == 0 || !once.hasPage(p - 1));
    }
    // The paginator knows it is done as soon as the last page is taken; nothing has to ask for a
    // page past the end first.
    QVERIFY(once.complete());
    QCOMPARE(once.pagesLaidOut(), pages);
}

void TestReports::listingFollowsSortedOrder() {
    DataFixture fx;
    // The order by number is CARLOS, ANA, BRUNO, which differs from the order by name. A listing
    // that followed the query instead of the dataset's index would therefore fail.
    const char *analysts[] = {"CARLOS", "ANA", "BRUNO"};
    for (int id = 1; id <= 3; ++id)
        addVisit(fx.db, {.id = id,
                         .date = QDate(2025, 2, id),
                         .analystName = QString::fromLatin1(analysts[id - 1])});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    // Sorts the loaded records by analyst, after load and before fill: the listing has to take the
    // order the dataset has when it is printed.
    fx.dm->tbvisita.setIndexFieldNames(QStringLiteral("visi_var_nometecnico"));
    TFRel_Visitas listing(demoFirm());
    listing.fill(&fx.dm->tbvisita, QString(), PrintedAt);
    const std::vector<Page> laid = Paginator::layout(listing.rlrelatorio());
    QStringList shown;
    for (const PlacedBand &band : laid.front().bands)
        for (const Element &e : band.elements)
            if (e.name == QStringLiteral("RLDBText1")) shown << e.text;
    QCOMPARE(shown, (QStringList{"ANA", "BRUNO", "CARLOS"}));
    // Each line's texts stand at their columns' positions, in the detail band's font.
    const Element *date = findElement(laid.front(), QStringLiteral("RLDBText5"));
    QCOMPARE(date->rect.topLeft(), QPointF(38 + 127, 216 + 1));
    QCOMPARE(date->text, QStringLiteral("02/02/2025"));
    QCOMPARE(date->font, (ReportFace{QStringLiteral("Arial Narrow"), 8, false}));
}

// Prints while a record is being edited. Both previews have to read the dataset without posting or
// cancelling the edit or leaving the current record, and the edit must still be there to post
// afterwards.
void TestReports::printingLeavesDatasetAlone() {
    DataFixture fx;
    for (int id = 1; id <= 4; ++id)
        addVisit(fx.db, {.id = id,
                         .date = QDate(2025, 2, id),
                         .analystName = QStringLiteral("ANALISTA %1").arg(id)});
    Dataset &visits = fx.dm->tbvisita;
    logInReporter(fx);
    visits.load(AllVisits);
    // A record in the middle, neither first nor last, so that a listing that walks the records and
    // stops at either end would be noticed.
    visits.setRecNo(2);
    visits.edit();
    // The logged-in user's name, the one the server lets her write.
    visits.setValue(QStringLiteral("visi_var_nometecnico"), QStringLiteral("MARIA DA SILVA"));

    // The sheet shows the pending values of the current row.
    whenShown<PreviewWindow>([](PreviewWindow *w) {
        const Element *analyst = findElement(w->paginator().page(0), QStringLiteral("lbanalista"));
        QVERIFY(analyst);
        QCOMPARE(analyst->text, QStringLiteral("MARIA DA SILVA"));
        w->btnfechar->click();
    });
    // The call returns when the preview is closed, so what to do with the window is given to
    // whenShown beforehand. That action has to close the window, or the test would wait here.
    previewVisitSheet(nullptr, visits, fdm ? fdm->settingsPath() : QString());
    whenShown<PreviewWindow>([](PreviewWindow *w) {
        // Lays out all the pages before closing, so that the listing has read each visit; a
        // preview closed after its first page might not have gone through them all.
        w->paginator().layoutAll();
        w->btnfechar->click();
    });
    previewVisitListing(nullptr, visits, fdm ? fdm->settingsPath() : QString());

    // State, position and pending value are compared before the post, which would end the edit by
    // itself.
    QCOMPARE(visits.state(), Dataset::State::Edit);
    QCOMPARE(visits.recNo(), 2);
    QCOMPARE(visits.value(QStringLiteral("visi_var_nometecnico")).toString(),
             QStringLiteral("MARIA DA SILVA"));
    // The post shows that the edit is still usable after printing and not merely reported as open.
    visits.post();
    QCOMPARE(visits.state(), Dataset::State::Browse);
    QCOMPARE(visits.recNo(), 2);
}

void TestReports::sheetPdf() {
    VisitRow row = typicalVisit();
    row.status = QStringLiteral("CANCELADA");
    Sheet sheet(row);
    QTemporaryDir dir;
    const QString path = QDir(pdfFolder(dir)).filePath(QStringLiteral("visita.pdf"));
    Paginator paginator(sheet.definition);
    writePdf(paginator, path);
    QCOMPARE(pdfPageSize(path), QStringLiteral("595x842")); // A4 portrait, in points
    QCOMPARE(pdfPages(path), 1);
    const QString text = pdfText(path);
    // The texts are looked for after pdfText has made single blanks of all spacing, so they are
    // written here with single blanks. They hold accents, hence fromUtf8.
    for (const char *expected :
         {"ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA", "VISITA Nº : 00042", "CANCELADA",
          "04/03/2025", "TERCA", "OBJETO CONTRATO", "SERVIÇOS ADICIONAIS", "ASSINATURA",
          "Instalacao do sistema de folha de pagamento.", "JOAO PEREIRA", "MARIA DA SILVA",
          "CNPJ: 12.345.678/0001-90", "Impresso dia: 05/03/2025 14:30"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

void TestReports::listingPdf() {
    DataFixture fx;
    // Thirty visits need two pages: 27 lines on the first, then 3 with the count and the footer on
    // the second.
    for (int id = 1; id <= 30; ++id)
        addVisit(fx.db, {.id = id,
                         .date = QDate(2025, 1, 1).addDays(id),
                         .signature = QStringLiteral("SOLICITANTE %1").arg(id)});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    TFRel_Visitas listing(demoFirm());
    listing.fill(&fx.dm->tbvisita, currentUser().name, PrintedAt);
    Paginator paginator(listing.rlrelatorio());
    QTemporaryDir dir;
    const QString path = QDir(pdfFolder(dir)).filePath(QStringLiteral("visitas.pdf"));
    writePdf(paginator, path);
    QCOMPARE(pdfPageSize(path), QStringLiteral("842x595")); // A4 landscape
    QCOMPARE(pdfPages(path), 2);
    const QString text = pdfText(path);
    QCOMPARE(text.count(QStringLiteral("VISITAS TÉCNICAS")), 2);
    // The word stands in the column titles, once on each page, and in each visit's signature,
    // which makes 32. A line lost or doubled at the page break would change the count.
    QCOMPARE(text.count(QStringLiteral("SOLICITANTE")), 2 + 30); // titles on both pages
    for (const char *expected : {"VISITA Nº", "DESCRIÇÃO", "00030", "SOLICITANTE 30",
                                 "Impresso por :", "MARIA DA SILVA", "ZENTARO SISTEMAS | MERIDAX"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

void TestReports::pdfSaysWhatItIs_data() {
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("title");
    QTest::newRow("visit sheet") << true << QStringLiteral("Visita Técnica 00042");
    QTest::newRow("visits listing") << false << QStringLiteral("Visitas Técnicas");
}

// The PDF's properties name the report, the user who saved it and the program.
void TestReports::pdfSaysWhatItIs() {
    QFETCH(bool, sheet);
    QFETCH(QString, title);
    DataFixture fx;
    addVisit(fx.db, typicalVisit());
    // A name with accents, to see that the author property keeps letters outside ASCII.
    logInReporter(fx, QStringLiteral("JOSÉ DA CONCEIÇÃO"), QStringLiteral("ANALISTA"));
    fx.dm->tbvisita.load(AllVisits);
    // Declared outside the branches because the report objects end with them; the definition is
    // laid out after they are gone.
    ReportDefinition definition;
    if (sheet) {
        TFRel_Visita report(demoFirm());
        report.fill(fx.dm->tbvisita, currentUser().name, PrintedAt);
        definition = report.rlrelatorio();
    } else {
        TFRel_Visitas report(demoFirm());
        report.fill(&fx.dm->tbvisita, currentUser().name, PrintedAt);
        definition = report.rlrelatorio();
    }
    QTemporaryDir dir;
    const QString path = QDir(pdfFolder(dir)).filePath(title + QStringLiteral(".pdf"));
    Paginator paginator(definition);
    QVERIFY(writePdf(paginator, path));
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    // Reads one property from pdfinfo's output. In multiline mode ^ and $ match at each line, so a
    // name is found only at the start of its line and the value stops at the line's end. A missing
    // property gives "(none)", which makes a failure readable.
    auto property = [&](const QString &name) {
        const auto match =
            QRegularExpression(QStringLiteral("^%1:\\s+(.*)$").arg(name),
                               QRegularExpression::MultilineOption)
                .match(info);
        return match.hasMatch() ? match.captured(1).trimmed() : QStringLiteral("(none)");
    };
    QCOMPARE(property(QStringLiteral("Title")), title);
    QCOMPARE(property(QStringLiteral("Author")), QStringLiteral("JOSÉ DA CONCEIÇÃO"));
    // The expected version comes from the same macro as the program's own, so a new version needs
    // no change here.
    QCOMPARE(property(QStringLiteral("Creator")),
             QStringLiteral("visitas %1").arg(QLatin1String(VISITAS_VERSION)));
    QCOMPARE(pdfPages(path), 1);
    QVERIFY2(pdfText(path).contains(QStringLiteral("VISITA")), qPrintable(pdfText(path)));
}

// A save stopped halfway leaves nothing behind: no half file, and a file of the same name
// from before untouched. Progress counts the pages, and their total once it is known.
void TestReports::aStoppedSaveLeavesNoFile() {
    DataFixture fx;
    // Sixty visits make three pages of 27, 27 and 6 lines, so stopping at the second leaves work
    // undone.
    for (int id = 1; id <= 60; ++id)
        addVisit(fx.db, {.id = id, .date = QDate(2025, 1, 1)});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    TFRel_Visitas listing(demoFirm());
    listing.fill(&fx.dm->tbvisita, currentUser().name, PrintedAt);
    // Used directly and not through pdfFolder, because the test compares the folder's whole
    // contents and a kept folder may hold other files.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
    // The first round saves where no file exists and the second over an earlier one. The first
    // leaves nothing behind, so the second starts from a folder that holds just the file written
    // here.
    for (const QByteArray &before : {QByteArray(), QByteArray("a PDF saved before")}) {
        if (!before.isEmpty()) {
            // The file object closes at the end of this block, so its contents are on the disk
            // before writePdf takes the same path.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(before);
        }
        Paginator paginator(listing.rlrelatorio());
        QList<int> done;
        // The answer of the callback decides whether the save goes on. Pages count from 1: the
        // call for page 1 returns true, the one for page 2 returns false, and writePdf gives up
        // without asking for page 3.
        QVERIFY(!writePdf(paginator, path, [&](int page, int) {
            done << page;
            return page < 2;
        }));
        QCOMPARE(done, (QList<int>{1, 2}));
        // The listing of the folder would also show a working file left under another name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 before.isEmpty() ? QStringList() : QStringList{QStringLiteral("visitas.pdf")});
        if (!before.isEmpty()) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), before);
        }
    }
    Paginator paginator(listing.rlrelatorio());
    QList<std::pair<int, int>> seen;
    QVERIFY(writePdf(paginator, path, [&](int page, int total) {
        seen.append({page, total});
        return true;
    }));
    // One call for each page, the last one with page and total equal. The totals of the earlier
    // calls are not compared, since they may not be known yet.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.back(), (std::pair<int, int>{3, 3}));
    QCOMPARE(pdfPages(path), 3);
}

// The preview's save runs under a progress window whose "Cancelar" stops it with no file.
void TestReports::previewSaveCanBeCancelled() {
    DataFixture fx;
    for (int id = 1; id <= 60; ++id)
        addVisit(fx.db, {.id = id, .date = QDate(2025, 1, 1)});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
    bool cancelled = true;
    bool saved = false;
    QString button;
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        // The first events handled while the first page is written press "Cancelar".
        QTimer::singleShot(0, w, [&, w] {
            // The timer is started before savePdf but fires once events are handled, which happens
            // inside the save, when its progress window exists. Without that window the function
            // does nothing, and the button text stays empty for the check at the end.
            QProgressDialog *progress = w->progressDialog();
            if (!progress) return;
            if (auto *cancel = progress->findChild<QPushButton *>()) {
                button = cancel->text();
                cancel->click();
            }
        });
        // The order matters: the file is looked for after the save has returned. Both have to
        // hold, a refusal from savePdf and no file.
        cancelled = !w->savePdf(path) && !QFile::exists(path);
        // Saves again from the same window, to see that a cancelled save does not spoil the next
        // one. The timer fired once, so nobody presses the button this time.
        saved = w->savePdf(path);
        w->btnfechar->click();
    });
    previewVisitListing(nullptr, fx.dm->tbvisita, fx.dm->settingsPath());
    QCOMPARE(button, QStringLiteral("Cancelar"));
    QVERIFY(cancelled);
    QVERIFY(saved);
    QCOMPARE(pdfPages(path), 3);
}

void TestReports::rulesReachTheBandsRightEdge_data() {
    QTest::addColumn<bool>("listing");
    QTest::addColumn<QStringList>("rules"); // the rules of the first page, top to bottom
    QTest::newRow("visit sheet") << false << QStringList{"RLLabel8",  "RLLabel17", "RLLabel9",
                                                         "RLLabel11", "RLLabel12", "RLLabel18"};
    QTest::newRow("visits listing") << true << QStringList{"RLLabel14", "RLLabel21", "RLLabel17"};
}

void TestReports::rulesReachTheBandsRightEdge() {
    QFETCH(bool, listing);
    QFETCH(QStringList, rules);
    // The design texts are enough: the rules do not depend on the visits.
    ReportDefinition definition;
    if (listing) {
        TFRel_Visitas report(demoFirm());
        definition = report.rlrelatorio();
    } else {
        TFRel_Visita report(demoFirm());
        definition = report.rlrelatorio();
    }
    const std::vector<Page> pages = Paginator::layout(definition);
    // Short rules are gathered before anything is checked, so one failure names them all with the
    // distance each one lacks.
    QStringList found, fallShort;
    for (const PlacedBand &band : pages.front().bands)
        for (const Element &e : band.elements) {
            if (e.kind != ElementKind::Rule) continue;
            found << e.name;
            // Printing cuts a rule at the band's edges: it must get there to be a whole line.
            if (e.rect.right() < band.rect.right())
                fallShort << QStringLiteral("%1 ends at %2, %3 short of %4")
                                 .arg(e.name)
                                 .arg(e.rect.right())
                                 .arg(band.rect.right() - e.rect.right())
                                 .arg(band.name);
        }
    // Comparing the names comes first because the next check passes by itself when no rule is
    // found.
    QCOMPARE(found, rules);
    QVERIFY2(fallShort.isEmpty(), qPrintable(fallShort.join(QStringLiteral("; "))));
}

void TestReports::previewPagesZoomsAndSaves() {
    DataFixture fx;
    for (int id = 1; id <= 60; ++id)
        addVisit(fx.db, {.id = id, .date = QDate(2025, 1, 1)});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    QTemporaryDir dir;
    // Given without an extension; the file is looked for at the end as "listagem.pdf", so the save
    // has to add it.
    const QString path = dir.filePath(QStringLiteral("listagem"));
    QStringList filters;
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        QCOMPARE(w->windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
        if (!qEnvironmentVariableIsEmpty("VISITAS_KEEP_REPORTS"))
            w->grab().save(QDir(pdfFolder(dir)).filePath(QStringLiteral("preview.png")));
        // currentPage counts from 0 and the label from 1: on the last of three pages they are 2
        // and "Página 3 de 3".
        QCOMPARE(w->currentPage(), 0);
        QVERIFY(!w->btnanterior->isEnabled());
        w->btnproxima->click();
        QCOMPARE(w->currentPage(), 1);
        w->btnultima->click();
        QCOMPARE(w->currentPage(), 2);
        QCOMPARE(w->lbpagina->text(), QStringLiteral("Página 3 de 3"));
        QVERIFY(!w->btnproxima->isEnabled());
        w->btnprimeira->click();
        QCOMPARE(w->currentPage(), 0);
        const QSize before = w->pagina->size();
        w->cbzoom->setCurrentIndex(w->cbzoom->findText(QStringLiteral("200%")));
        // A combo box emits activated for a choice made by the user and not for setCurrentIndex,
        // so the test sends the signal itself.
        emit w->cbzoom->activated(w->cbzoom->currentIndex());
        // Twice the size at 200% also means that the preview opened at 100%.
        QCOMPARE(w->pagina->size(), before * 2);
        // Saving asks for the file among the formats "Documento PDF".
        whenShown<QFileDialog>([&](QFileDialog *d) {
            filters = d->nameFilters();
            d->selectFile(path);
            // accept is protected in QFileDialog but public in QDialog. The cast gets at it, and
            // as the method is virtual the file dialog's own version runs.
            static_cast<QDialog *>(d)->accept();
        });
        // The click opens the file dialog and comes back once that is closed, so the action for
        // the dialog is registered just before it.
        w->btnsalvar->click();
        w->btnfechar->click();
    });
    previewVisitListing(nullptr, fx.dm->tbvisita, fx.dm->settingsPath());
    QCOMPARE(filters, QStringList{QStringLiteral("Documento PDF (*.pdf)")});
    QCOMPARE(pdfPages(path + QStringLiteral(".pdf")), 3);
}

void TestReports::previewShowsTheTotalOnceLaidOut_data() {
    QTest::addColumn<bool>("listing");
    QTest::addColumn<int>("visits");
    QTest::addColumn<int>("pages");
    QTest::newRow("visit sheet") << false << 1 << 1;
    QTest::newRow("listing of one page") << true << 3 << 1;
    QTest::newRow("listing of three pages") << true << 60 << 3;
}

void TestReports::previewShowsTheTotalOnceLaidOut() {
    QFETCH(bool, listing);
    QFETCH(int, visits);
    QFETCH(int, pages);
    DataFixture fx;
    for (int id = 1; id <= visits; ++id)
        addVisit(fx.db, {.id = id, .date = QDate(2025, 1, 1)});
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    QString shown;
    QList<bool> enabled;
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        // A failed check leaves this function at once. The guard closes the window even then;
        // otherwise the preview call below would not return.
        const auto close = qScopeGuard([w] { w->close(); });
        // The preview lays the report out after its first page is on the screen; the label
        // and the buttons follow once that is done.
        QTRY_VERIFY(w->paginator().complete());
        QTRY_COMPARE(w->lbpagina->text(), QStringLiteral("Página 1 de %1").arg(pages));
        shown = w->lbpagina->text();
        for (QPushButton *b : {w->btnprimeira, w->btnanterior, w->btnproxima, w->btnultima})
            enabled << b->isEnabled();
    });
    if (listing)
        previewVisitListing(nullptr, fx.dm->tbvisita, fx.dm->settingsPath());
    else
        previewVisitSheet(nullptr, fx.dm->tbvisita, fx.dm->settingsPath());
    // Looked at again out here because `shown` stays empty when the function above stopped early
    // or was not called.
    QCOMPARE(shown, QStringLiteral("Página 1 de %1").arg(pages));
    const bool more = pages > 1;
    // On the first page there is nothing to go back to, so the first two buttons are off in each
    // row; the last two are on when there is a second page.
    QCOMPARE(enabled, (QList<bool>{false, false, more, more}));
}

void TestReports::saveSuggestsTheReportsName_data() {
    QTest::addColumn<bool>("listing");
    QTest::addColumn<bool>("documentsFolder"); // whether the user has one
    QTest::addColumn<QString>("expected");     // from the home folder
    QTest::newRow("sheet, documents folder")
        << false << true << QStringLiteral("Documents/Visita Técnica 00042.pdf");
    QTest::newRow("sheet, no documents folder")
        << false << false << QStringLiteral("Visita Técnica 00042.pdf");
    QTest::newRow("listing, documents folder")
        << true << true << QStringLiteral("Documents/Visitas Técnicas.pdf");
    QTest::newRow("listing, no documents folder")
        << true << false << QStringLiteral("Visitas Técnicas.pdf");
}

void TestReports::saveSuggestsTheReportsName() {
    QFETCH(bool, listing);
    QFETCH(bool, documentsFolder);
    QFETCH(QString, expected);
    // A home folder of the test's own, whose documents folder is the usual one.
    QTemporaryDir home;
    QTemporaryDir config;
    // On Linux Qt finds the documents folder through these two variables. With an empty
    // configuration folder it falls back to "Documents" under the home folder, so the user's own
    // folders play no part in the result.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Runs on each way out, also when a check fails and returns early, so that later tests get the
    // real home folder back.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    // Without the folder the suggestion has to fall back to the home folder itself; the rows for
    // that case expect the bare file name.
    if (documentsFolder) QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    const QString path = QDir(home.path()).filePath(expected);

    DataFixture fx;
    addVisit(fx.db, typicalVisit());
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    QString directory;
    QStringList selected;
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        const auto close = qScopeGuard([w] { w->close(); });
        QCOMPARE(PreviewWindow::suggestedPdfPath(w->paginator().definition().title), path);
        whenShown<QFileDialog>([&](QFileDialog *d) {
            directory = d->directory().absolutePath();
            selected = d->selectedFiles();
            // The dialog's folder and file are read first and then it is rejected, so the test
            // writes no PDF.
            d->reject();
        });
        w->btnsalvar->click();
    });
    if (listing)
        previewVisitListing(nullptr, fx.dm->tbvisita, fx.dm->settingsPath());
    else
        previewVisitSheet(nullptr, fx.dm->tbvisita, fx.dm->settingsPath());
    QCOMPARE(directory, QFileInfo(path).absolutePath());
    QCOMPARE(selected, QStringList{path});
}

// Starts the program itself with the options that write the settings, then reads the file back
// with FirmSettings. The values are those of demoFirm, so the two lines printed in the report
// header have to come out equal. The file does not exist beforehand, so the command has to make
// it.
void TestReports::firmSettingsCommand() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    QProcess process;
    process.start(QStringLiteral(VISITAS_EXE),
                  {QStringLiteral("--write-firm-settings"), QStringLiteral("--cnpj"),
                   QStringLiteral("12.345.678/0001-90"), QStringLiteral("--address"),
                   QStringLiteral("RUA DAS ACÁCIAS, 150"), QStringLiteral("--district"),
                   QStringLiteral("CENTRO"), QStringLiteral("--city"),
                   QStringLiteral("FLORIANÓPOLIS"), QStringLiteral("--state"), QStringLiteral("SC"),
                   QStringLiteral("--postal-code"), QStringLiteral("88010-000"),
                   QStringLiteral("--email"), QStringLiteral("contato@zentaro.com.br"),
                   QStringLiteral("--settings"), path});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const FirmSettings firm = FirmSettings::read(path);
    const FirmSettings expected = demoFirm();
    QCOMPARE(firm.identityLine(), expected.identityLine());
    QCOMPARE(firm.contactLine(), expected.contactLine());
}

// The texts of one element on every page, in order.
QStringList textsOf(Paginator &paginator, const QString &element) {
    // Walks from page 0 until hasPage says there are no more, which takes the report through its
    // whole layout. It needs a paginator that still has its first page. An element printed on the
    // last page alone, such as the listing's user name, gives a list of one.
    QStringList texts;
    for (int p = 0; paginator.hasPage(p); ++p)
        for (const PlacedBand &band : paginator.page(p).bands)
            for (const Element &e : band.elements)
                if (e.name == element) texts << e.text;
    return texts;
}

void TestReports::visitListPrints() {
    DataFixture fx;
    visits::addOffice(fx.db);
    visits::logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    // A title click sorts the list by analyst; the listing follows the grid's order.
    const int column =
        s.gridvisita->datasetModel()->columnOfField(QStringLiteral("visi_var_nometecnico"));
    emit s.gridvisita->horizontalHeader()->sectionClicked(column);
    // Taken after the sort: the visit numbers in the order the list now holds them, padded to five
    // digits as the listing prints them.
    QStringList shown;
    for (int id : visits::heldVisits())
        shown << QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0'));
    QCOMPARE(shown.size(), 4);
    fdm->tbvisita.setRecNo(2);
    // The number is read at this position after sorting, so it says which visit is highlighted
    // whatever its place in the table.
    const int current = fdm->tbvisita.value(QStringLiteral("visi_int_id")).toInt();

    QStringList listed, printedBy, sheetNumber;
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        listed = textsOf(w->paginator(), QStringLiteral("RLDBText14"));
        printedBy = textsOf(w->paginator(), QStringLiteral("lbcolaborador"));
        w->btnfechar->click();
    });
    s.BitBtn4->click();
    QCOMPARE(listed, shown);
    // The user logged in above; a single entry, since the name is printed once, on the last page.
    QCOMPARE(printedBy, QStringList{QStringLiteral("CARLOS")});

    // The popup item prints the highlighted visit.
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        sheetNumber = textsOf(w->paginator(), QStringLiteral("lbnumerovisita"));
        w->btnfechar->click();
    });
    s.Imprimir1->trigger();
    QCOMPARE(sheetNumber, QStringList{QStringLiteral("%1").arg(current, 5, 10, QLatin1Char('0'))});
    // Neither printing all visits nor printing one may move the highlight or leave the list in an
    // edit.
    QCOMPARE(fdm->tbvisita.recNo(), 2);
    QCOMPARE(fdm->tbvisita.state(), Dataset::State::Browse);
}

// Prints a visit straight after it was added, with no reload in between: the sheet must come from
// the record just posted, not from the one loaded before.
void TestReports::sheetRightAfterPost() {
    DataFixture fx;
    addVisit(fx.db, {.id = 1, .date = QDate(2025, 2, 1)});
    Dataset &visits = fx.dm->tbvisita;
    logInReporter(fx);
    visits.load(AllVisits);
    visits.append();
    visits.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
    visits.setValue(QStringLiteral("visi_int_id"), 2);
    visits.setValue(QStringLiteral("enti_int_id"), 1);
    visits.setValue(QStringLiteral("visi_dte_datavisita"), QDate(2025, 3, 5));
    visits.setValue(QStringLiteral("visi_txt_tarefasrealizadas"), QStringLiteral("Novo servico."));
    // Takes the registration from the logged-in user, so logInReporter has to come earlier.
    Visits::fillRegistration(visits, currentUser());
    visits.post();
    // The position is noted after the post and compared once the preview is closed, so the new
    // record has to stay current through printing.
    const int row = visits.recNo();

    QStringList texts;
    whenShown<PreviewWindow>([&](PreviewWindow *w) {
        const Page &page = w->paginator().page(0);
        for (const char *name : {"lbnumerovisita", "lbdata"})
            texts << findElement(page, QString::fromLatin1(name))->text;
        texts << findElement(page, QStringLiteral("memotarefas"))->lines;
        w->btnfechar->click();
    });
    previewVisitSheet(nullptr, visits, fdm ? fdm->settingsPath() : QString());
    QCOMPARE(texts, (QStringList{"00002", "05/03/2025", "Novo servico."}));
    QCOMPARE(visits.state(), Dataset::State::Browse);
    QCOMPARE(visits.recNo(), row);
}

// The pages of a PDF file as pdftotext reads them, each with its blanks made single.
QStringList pdfPageTexts(const QString &path) {
    // pdftotext ends each page with a form feed, so splitting "A\fB\f" gives "A", "B" and an empty
    // rest, which is removed. A failed run gives one empty string, which goes the same way and
    // leaves an empty list.
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

// A page of a PDF file as a grey picture at 40 dots to the inch.
QImage pdfPicture(const QString &path, int page) {
    // With "-singlefile" the tool adds just the extension to the prefix and no page number, so the
    // picture's name is known in advance. It is written beside the PDF.
    const QString prefix = path + QStringLiteral(".page");
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("40"),
                   QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), path, prefix});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QImage(prefix + QStringLiteral(".pgm"));
}

// The share of the pixels of two pictures of the same size that differ by more than a quarter of
// the scale between black and white.
double differingPixels(const QImage &a, const QImage &b) {
    // A picture that could not be made counts as wholly different, as does one of another size, so
    // a failed tool cannot pass for a match.
    if (a.isNull() || a.size() != b.size()) return 1;
    // One byte for each pixel in both pictures, so the rows can be compared by column.
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        // The bytes are unsigned, so they are widened to int before subtracting. Differences up to
        // 64 are let through because the edges of letters may be smoothed a little differently.
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(int(p[col]) - int(q[col])) > 64) ++differing;
    }
    return double(differing) / (x.width() * x.height());
}

// The PDF written straight from the pages has the pages, the texts and the look of the one
// painted on Qt's writer (what printing paints): page by page the same words in the same
// places, every font embedded.
void TestReports::directPdfShowsWhatThePainterShows_data() {
    QTest::addColumn<bool>("listing");
    QTest::addColumn<int>("visits");
    QTest::addColumn<QString>("printedBy");
    QTest::newRow("visit sheet") << false << 1 << QStringLiteral("MARIA DA SILVA");
    QTest::newRow("listing of one page") << true << 3 << QStringLiteral("MARIA DA SILVA");
    // Accents, pairs that kerning moves, a name too long for its column and, in the
    // footer's face, letters that it joins into one glyph ("fi").
    QTest::newRow("listing of many pages") << true << 150 << QStringLiteral("Filipe Figueiredo");
}

void TestReports::directPdfShowsWhatThePainterShows() {
    QFETCH(bool, listing);
    QFETCH(int, visits);
    QFETCH(QString, printedBy);
    DataFixture fx;
    const QString names[] = {QStringLiteral("JOSÉ DA CONCEIÇÃO AVELAR"),
                             QStringLiteral("ANTÔNIO TAVARES LTDA"),
                             QStringLiteral("MÁRCIA WAGNER D'ÁVILA")};
    for (int id = 1; id <= visits; ++id) {
        VisitRow row = typicalVisit();
        row.id = id;
        row.entity = 1 + id % 4;
        row.date = QDate(2025, 1, 1).addDays(id);
        row.analystName = names[id % 3];
        row.signature = QStringLiteral("%1 %2").arg(names[(id + 1) % 3]).arg(id % 7);
        // One visit in ten gets the long name, beginning with visit 3, so the lists of 3 and of
        // 150 visits both have one.
        row.entityName = id % 10 == 3 ? QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DEL REI "
                                                       "E SECRETARIA DE ADMINISTRAÇÃO E FINANÇAS")
                                      : QStringLiteral("PREFEITURA MUNICIPAL DE TAUBATÉ");
        addVisit(fx.db, row);
    }
    logInReporter(fx);
    fx.dm->tbvisita.load(AllVisits);
    ReportDefinition definition;
    if (listing) {
        TFRel_Visitas report(demoFirm());
        report.fill(&fx.dm->tbvisita, printedBy, PrintedAt);
        definition = report.rlrelatorio();
    } else {
        TFRel_Visita report(demoFirm());
        report.fill(fx.dm->tbvisita, printedBy, PrintedAt);
        definition = report.rlrelatorio();
    }
    QTemporaryDir dir;
    const QString painted = QDir(pdfFolder(dir)).filePath(QStringLiteral("painted.pdf"));
    const QString direct = QDir(pdfFolder(dir)).filePath(QStringLiteral("direct.pdf"));
    // Each engine gets its own paginator and goes through the pages from the start, so neither
    // depends on what the other has laid out.
    Paginator first(definition), second(definition);
    QVERIFY(writePdf(first, painted, {}, PdfEngine::Painter));
    QVERIFY(writePdf(second, direct, {}, PdfEngine::Direct));

    const int pages = pdfPages(painted);
    QCOMPARE(pdfPages(direct), pages);
    QCOMPARE(pdfPageSize(direct), pdfPageSize(painted));
    const QStringList expected = pdfPageTexts(painted);
    // Had pdfinfo failed for both files, both counts would be -1 and both sizes empty, and the
    // checks above would agree. A list cannot have -1 entries, so this comparison would fail.
    QCOMPARE(expected.size(), pages);
    // Makes sure that the reference file itself holds the name as plain letters, joined ones
    // included, before the other file is compared with it.
    QVERIFY(expected.join(QLatin1Char(' ')).contains(printedBy));
    QCOMPARE(pdfPageTexts(direct), expected);

    // The first and the last page; for a report of one page that is the same page twice.
    for (int page : {1, pages}) {
        const double differing =
            differingPixels(pdfPicture(direct, page), pdfPicture(painted, page));
        // At 40 dots to the inch an A4 page has about 331 by 468 pixels, so the limit of 0.002
        // allows some 310 of them to differ.
        QVERIFY2(differing < 0.002, qPrintable(QStringLiteral("page %1: %2% of the pixels differ")
                                                   .arg(page)
                                                   .arg(differing * 100)));
    }
    // Every font is in the file (a subset of it), with the map back to the characters.
    const QStringList fonts = run(QStringLiteral("pdffonts"), {direct})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .mid(2);
    // The first two lines of the tool's output are its column titles and a rule, dropped above.
    // The list must not be empty, or the loop below would check nothing.
    QVERIFY(!fonts.isEmpty());
    for (const QString &font : fonts)
        QVERIFY2(font.contains(QRegularExpression(QStringLiteral("CID TrueType .* yes yes yes "))),
                 qPrintable(font));
}

// Texts are shaped once and kept, most of them put together from their letters' glyphs and the
// kerning of each pair: what is kept is what Qt draws for the whole text.
void TestReports::shapedTextsAreWhatQtDraws_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Arial Narrow 8") << QStringLiteral("Arial Narrow") << 8 << false;
    QTest::newRow("Arial Narrow 8 bold") << QStringLiteral("Arial Narrow") << 8 << true;
    QTest::newRow("Calibri 7 bold") << QStringLiteral("Calibri") << 7 << true;
    QTest::newRow("Arial 10") << QStringLiteral("Arial") << 10 << false;
}

void TestReports::shapedTextsAreWhatQtDraws() {
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(bool, bold);
    const ReportFace face{family, size, bold};
    // A third measure, from Qt's own metrics and independent of both shaping functions, for the
    // width below.
    const QFontMetricsF metrics(paintFont(face));
    for (const QString &text :
         {QStringLiteral("00001"), QStringLiteral("11/11/2011"),
          QStringLiteral("AVELAR TAVARES LTDA WAGNER"), QStringLiteral("JOSÉ DA CONCEIÇÃO D'ÁVILA"),
          QStringLiteral("Impresso dia: 05/03/2025 14:30"),
          QStringLiteral("office fi fl ffi Figueiredo"), QStringLiteral("VISITA Nº "),
          QStringLiteral("x")}) {
        // Asked twice: made, then kept.
        for (int round = 0; round < 2; ++round) {
            const ShapedText kept = shapedText(face, text);
            const ShapedText whole = shapedWhole(face, text);
            // Compared first, since the loop below uses the same index into both lists of runs.
            QCOMPARE(kept.runs.size(), whole.runs.size());
            QCOMPARE(kept.width, whole.width);
            QCOMPARE(kept.width, metrics.horizontalAdvance(text));
            for (qsizetype r = 0; r < whole.runs.size(); ++r) {
                QCOMPARE(kept.runs[r].rawFont(), whole.runs[r].rawFont());
                QCOMPARE(kept.runs[r].glyphIndexes(), whole.runs[r].glyphIndexes());
                QCOMPARE(kept.runs[r].positions(), whole.runs[r].positions());
            }
            QCOMPARE(kept.oneToOne, whole.oneToOne);
            // The flag says that each character has its own glyph: one run with as many glyphs as
            // the text has characters. Where a face joins "fi" into one glyph there are fewer
            // glyphs than characters, and the flag has to be false.
            QCOMPARE(kept.oneToOne,
                     whole.runs.size() == 1 && whole.runs[0].glyphIndexes().size() == text.size());
        }
    }
}

// A face whose font is not a TrueType file (PostScript outlines) is put in the file by Qt's own
// writer, with the same pages and texts.
void TestReports::faceThatCannotBeEmbedded() {
    QString family;
    for (const QString &candidate : QFontDatabase::families()) {
        const QRawFont raw = QRawFont::fromFont(QFont(candidate));
        // The family name is compared because Qt may give another font than the one asked for.
        // TrueType outlines are in the "glyf" table and PostScript ones in "CFF ", so the wanted
        // font lacks the first and has the second.
        if (raw.familyName() == candidate && raw.fontTable("glyf").isEmpty() &&
            !raw.fontTable("CFF ").isEmpty()) {
            family = candidate;
            break;
        }
    }
    // The test depends on the fonts of the machine and is skipped, not failed, where none of this
    // kind is installed.
    if (family.isEmpty()) QSKIP("no font with PostScript outlines is installed");
    ReportDefinition definition;
    definition.title = QStringLiteral("Visitas Técnicas");
    definition.pageSize = QSizeF(1123, 794);
    definition.landscape = true;
    Band band{QStringLiteral("RLBand2"), 40, {}, {}};
    // One text in the PostScript face and one in a face used by the reports, so a single file has
    // to carry both kinds.
    band.elements << label(QStringLiteral("texto"), 10, 10, QStringLiteral("AÇÃO TÉCNICA 00042"),
                           ReportFace{family, 12, false})
                  << label(QStringLiteral("outro"), 10, 25, QStringLiteral("VISITAS TÉCNICAS"),
                           ReportFace{QStringLiteral("Arial Narrow"), 8, true});
    // The body function gives the same band for both indexes. Two bands of 40 fit on one page, so
    // the expected result is one page with the two texts twice.
    definition.bodyCount = 2;
    definition.body = [band](int) { return band; };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
    Paginator paginator(definition);
    QList<int> done;
    QVERIFY(writePdf(paginator, path, [&](int page, int) {
        done << page;
        return true;
    }));
    // Progress has to be reported in this case too; how often it is called is left open.
    QVERIFY(!done.isEmpty());
    QCOMPARE(pdfPageTexts(path),
             QStringList{QStringLiteral("AÇÃO TÉCNICA 00042 VISITAS TÉCNICAS AÇÃO TÉCNICA 00042 "
                                        "VISITAS TÉCNICAS")});
    // Just the finished file may remain in the folder, with nothing left over from the way it was
    // made.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("visitas.pdf")});
}

// Supplies a main that makes the application object, which the windows and fonts used here need,
// and then runs the slots. The .moc file is included below because the Q_OBJECT class is declared
// in a source file and not in a header.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
