/*
 * Builds one PDF from an entity's visits in a month: a paginated table, then the signed sheets.
 * write() drives the work: visits() queries the rows, statement() turns them into a report
 * definition that is paginated and saved, each sheet is fetched to a file of its own and, if it is
 * a picture, made a page by imagePage(), and join() merges the parts under an outline. All of this
 * happens in a temporary folder, and putInPlace() touches the destination last. The vector of
 * visits owns the data that the later steps point into, so it must outlive them.
 */
#include "reports/MonthlyStatement.h"

#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/VisitQueries.h"
#include "data/tables/Visits.h"
#include "reports/Fonts.h"
#include "reports/ListingFaces.h"
#include "reports/ReportPainter.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace report;

namespace MonthlyStatement {

namespace {

using namespace report::listing;
// The height a visit's line starts from; the bars use the band's own height after its memo has
// been fitted.
constexpr qreal LineHeight = 20;

// The red bars between the columns, and where each column's text starts.
constexpr std::array<qreal, 8> BarLefts{0, 64, 145, 236, 436, 636, 940, 1045};
// A title doubles as the name of the elements of its column, both in the title band and in the
// visits' lines.
struct Column {
    const char *title;
    qreal left;
};
// Seven columns lie between the eight bars, each text starting a few units after its bar. The
// order here must match the array of texts in statement(), which is read with the same index.
const Column Columns[] = {
    {"VISITA Nº", 4},     {"DATA", 68},      {"DIA DA SEMANA", 148},  {"ANALISTA", 240},
    {"SOLICITANTE", 440}, {"SERVIÇOS", 640}, {"FOLHA ASSINADA", 946},
};
// The index in Columns of the one column that is laid out as a memo; it must move if the columns
// are reordered.
constexpr int ServicesColumn = 5;

// A column's text stops 3 units before the next bar. For column 0 that is 64 - 3 = 61, and for the
// last one 1045 - 3 = 1042, which is why there is one bar more than there are columns.
qreal columnEnd(int column) {
    return BarLefts[size_t(column) + 1] - 3;
}

QString yesNo(bool yes) {
    return yes ? QStringLiteral("SIM") : QStringLiteral("NÃO");
}

// The left edge is half of what the text leaves free: a text 447 wide starts at (1047 - 447) / 2 =
// 300. A text wider than the band would give a negative edge, so it starts at 0 instead.
Element centred(const QString &name, qreal top, const QString &text, const ReportFace &face) {
    return label(name, std::max<qreal>(0, (Width - textWidth(face, text)) / 2), top, text, face);
}

// Reads the row by position, so the order of the columns selected by
// VisitQueries::monthlyStatement must stay in step with these indexes: 0 to 5 are the visit, 6 to
// 10 its signed sheet.
Visit fromRow(const QVector<QVariant> &row) {
    Visit v;
    v.number = row.value(0).toInt();
    v.date = row.value(1).toDate();
    v.weekday = row.value(2).toString();
    // A row without a weekday gets it from the date; with no valid date either, it stays empty.
    if (v.weekday.isEmpty() && v.date.isValid()) v.weekday = Nome_DiaSemana(v.date);
    v.analyst = row.value(3).toString();
    v.requester = row.value(4).toString();
    // Line breaks and runs of blanks become single blanks, so that only the column's width decides
    // where the services wrap.
    v.services = row.value(5).toString().simplified();
    // A null attachment id means that the visit has no signed sheet, and v.sheet stays empty. The
    // rest of the code tests just that optional.
    if (!row.value(6).isNull()) {
        Attachments::Attachment a;
        a.id = row.value(6).toInt();
        a.visit = v.number;
        a.name = row.value(7).toString();
        a.type = row.value(8).toString();
        a.size = row.value(9).toLongLong();
        a.sha256 = row.value(10).toString();
        a.signedSheet = true;
        v.sheet = a;
    }
    return v;
}

// The title of a visit's entry in the file's outline.
QString visitTitle(const Visit &v) {
    return QStringLiteral("VISITA Nº %1 - %2")
        .arg(v.number)
        .arg(v.date.toString(QStringLiteral("dd/MM/yyyy")));
}

// qpdf takes file names as bytes, so the path is encoded the way Qt encodes names for the local
// file system.
std::string fileName(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

// A photograph or scan of a sheet as a one-page PDF: the picture as large as an A4 page
// within its margins holds it, in the page's orientation that suits it, turned as the camera
// said it was held.
void imagePage(const QString &imagePath, const QString &pdfPath, const Visit &visit) {
    QImageReader reader(imagePath);
    // Must be set before read(): the picture then comes out already turned, and the comparison of
    // its width and height below picks the page's orientation from the upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("A folha assinada da visita nº %1 (%2) não pôde ser lida "
                                      "como imagem: %3.")
                           .arg(visit.number)
                           .arg(visit.sheet->name, reader.errorString()));
    QPdfWriter writer(pdfPath);
    writer.setTitle(visitTitle(visit));
    // The resolution and the layout are set before the painter begins, because the sizes in dots
    // depend on them. At 300 dots per inch, the 190 by 277 mm within the margins of a portrait
    // page are about 2244 by 3272 dots.
    writer.setResolution(300);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("Não foi possível preparar a folha assinada da visita nº %1.")
                           .arg(visit.number));
    const QSize room(writer.width(), writer.height());
    // Small pictures are enlarged and large ones reduced, keeping their proportions. A picture of
    // 4000 by 3000 in a room of 3272 by 2244 becomes 2992 by 2244, and is then centred with (3272
    // - 2992) / 2 = 140 dots on each side.
    const QSize fitted = image.size().scaled(room, Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(QPoint((room.width() - fitted.width()) / 2, (room.height() - fitted.height()) / 2),
              fitted),
        image);
    // Ending the painter completes the PDF file, which join() later opens by its name.
    painter.end();
}

// An entry of the outline: its title and the page it opens (from 0).
struct Entry {
    QString title;
    int page = 0;
};

// The statement and the sheets joined into one document with its outline, written to out.
// Each source stays open until the joined document is written: its pages are copied then.
int join(const QString &statementPath, const std::vector<std::pair<const Visit *, QString>> &sheets,
         const QString &outPath) {
    QPDF joined;
    joined.processFile(fileName(statementPath).c_str());
    QPDFPageDocumentHelper pages(joined);
    // The statement's own entry comes first and opens page 0, so the outline has at least one
    // entry even for a month without sheets.
    std::vector<Entry> entries{{QStringLiteral("EXTRATO MENSAL"), 0}};
    std::vector<std::unique_ptr<QPDF>> sources;
    int sheetPages = 0;
    for (const auto &[visit, path] : sheets) {
        // The number of pages before the sheet is added is the index of its first page. After a
        // statement of 2 pages the first sheet opens at 2, and if that sheet has 3 pages the next
        // one opens at 5.
        const int first = int(pages.getAllPages().size());
        try {
            auto source = std::make_unique<QPDF>();
            source->processFile(fileName(path).c_str());
            const std::vector<QPDFPageObjectHelper> sourcePages =
                QPDFPageDocumentHelper(*source).getAllPages();
            // A sheet without pages would leave its outline entry pointing at the next sheet's
            // page, or past the end. The exception is caught just below and reported with the
            // visit's number.
            if (sourcePages.empty()) throw std::runtime_error("no pages");
            for (const QPDFPageObjectHelper &page : sourcePages)
                pages.addPage(page, false);
            sheetPages += int(sourcePages.size());
            sources.push_back(std::move(source));
        } catch (const std::exception &e) {
            // Whatever qpdf throws for a damaged or unreadable file is turned into an AppError
            // that names the visit and the attachment.
            throw AppError(QStringLiteral("A folha assinada da visita nº %1 (%2) não pôde ser "
                                          "juntada ao extrato: %3.")
                               .arg(visit->number)
                               .arg(visit->sheet->name, QString::fromStdString(e.what())));
        }
        entries.push_back({visitTitle(*visit), first});
    }

    // The outline: a list of entries under its root, each opening its page whole.
    const std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
    // The root and its entries refer to each other in circles (parent, previous, next), which PDF
    // can express only between indirect objects.
    QPDFObjectHandle outlines = joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    std::vector<QPDFObjectHandle> items;
    for (const Entry &entry : entries) {
        QPDFObjectHandle item = joined.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title.toStdString()));
        item.replaceKey("/Parent", outlines);
        item.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     all[size_t(entry.page)].getObjectHandle(),
                                     QPDFObjectHandle::newName("/Fit")}));
        // Each entry is linked to the one before it in both directions; the first has no /Prev and
        // the last no /Next.
        if (!items.empty()) {
            item.replaceKey("/Prev", items.back());
            items.back().replaceKey("/Next", item);
        }
        items.push_back(item);
    }
    // front() and back() need a list that is not empty, which the statement's entry guarantees.
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(qint64(items.size())));
    QPDFObjectHandle root = joined.getRoot();
    root.replaceKey("/Outlines", outlines);
    // Asks the viewer to show the outline panel when the file is opened.
    root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));

    QPDFWriter writer(joined, fileName(outPath).c_str());
    // Objects that are not streams are packed into compressed object streams, which makes the
    // joined file smaller.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    return sheetPages;
}

// Copies a finished file to its place, where it appears only when whole.
void putInPlace(const QString &from, const QString &path) {
    const QString failed = QStringLiteral("Não foi possível gravar o arquivo %1:\n%2");
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) throw AppError(failed.arg(path, in.errorString()));
    // QSaveFile writes to a temporary file and replaces the destination on commit(). When an
    // exception leaves this function before that, the temporary file is dropped and an older file
    // at the path stays as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw AppError(failed.arg(path, out.errorString()));
    // Copied in blocks of 1 MiB, so that a statement with many scanned sheets is not held in
    // memory whole.
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size()) throw AppError(failed.arg(path, out.errorString()));
    if (!out.commit()) throw AppError(failed.arg(path, out.errorString()));
}

} // namespace

std::vector<Visit> visits(Connection &connection, const CurrentUser &user,
                          const QString &entityItem, const QDate &month) {
    // Any day of the month leads to its first; one month later less one day is its last, whatever
    // its length: 2024-02-01 gives 2024-03-01 and then 2024-02-29.
    const QDate first(month.year(), month.month(), 1);
    const std::optional<VisitQuery> query =
        VisitQueries::monthlyStatement(user, entityItem, first, first.addMonths(1).addDays(-1));
    std::vector<Visit> result;
    // No query means that there is nothing this user may list, which is answered with an empty
    // list and not an error.
    if (!query) return result;
    const ResultSet rows = connection.query(query->sql, query->params);
    result.reserve(rows.rows.size());
    for (const QVector<QVariant> &row : rows.rows)
        result.push_back(fromRow(row));
    return result;
}

// The locale is fixed, so the month's name does not depend on the settings of the machine that
// prints.
QString monthCaption(const QDate &month) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("%1 DE %2")
        .arg(brazil.standaloneMonthName(month.month()).toUpper())
        .arg(month.year());
}

// Only describes the report: the bands of header, titles, totals and footer are built at once,
// while the visits' lines are made on demand by the body function, one for each index below
// bodyCount.
ReportDefinition statement(const FirmSettings &firm, const QString &entityItem, const QDate &month,
                           const std::vector<Visit> &visits, const QString &printedBy,
                           const QDateTime &printedAt) {
    ReportDefinition report;
    report.title = QStringLiteral("Extrato Mensal");
    report.author = printedBy;
    // A landscape A4 page at 96 units to the inch: 297 mm are about 1123 units and 210 mm about
    // 794.
    report.pageSize = QSizeF(1123, 794);
    report.landscape = true;

    Band header{QStringLiteral("cabecalho"), 175, {true, true, false, false}, {}};
    header.elements << centred(QStringLiteral("lbempresa"), 9,
                               QStringLiteral("ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA"),
                               Narrow13)
                    << rule(QStringLiteral("linha1"), 0, 21, 169)
                    << centred(QStringLiteral("lbidentidade"), 41, firm.identityLine(), Narrow9)
                    << centred(QStringLiteral("lbcontato"), 59, firm.contactLine(), Narrow9)
                    << rule(QStringLiteral("linha2"), -139, 81, 169)
                    << centred(QStringLiteral("lbtitulo"), 101,
                               QStringLiteral("EXTRATO MENSAL DE VISITAS TÉCNICAS"), Narrow12)
                    << label(QStringLiteral("lbentidade"), 3, 130,
                             QStringLiteral("ENTIDADE: ") + entityItem, Narrow9)
                    << label(QStringLiteral("lbmes"), 3, 150,
                             QStringLiteral("MÊS: ") + monthCaption(month), Narrow9);
    runRulesToEdge(header, Width);

    Band titles{QStringLiteral("titulos"), 23, {false, true, true, true}, {}};
    for (qreal left : BarLefts)
        titles.elements << bar(left, 0, 2, 22);
    for (const Column &column : Columns)
        titles.elements << label(QString::fromUtf8(column.title), column.left, 3,
                                 QString::fromUtf8(column.title), Narrow8Bold);
    // The bands are captured by value, because the function is called after statement() has
    // returned.
    report.pageHeader = [header, titles] { return QList<Band>{header, titles}; };

    report.bodyCount = int(visits.size());
    // Holds its own copy of the visits, so the definition stays usable after the caller's vector
    // is gone. The row must be below bodyCount, as it indexes the vector directly.
    report.body = [visits](int row) {
        const Visit &v = visits[size_t(row)];
        const QString texts[] = {QString::number(v.number),
                                 v.date.toString(QStringLiteral("dd/MM/yyyy")),
                                 v.weekday,
                                 v.analyst,
                                 v.requester,
                                 v.services,
                                 yesNo(v.sheet.has_value())};
        Band band{QStringLiteral("visita"), LineHeight, {false, true, false, false}, {}};
        for (int c = 0; c < int(std::size(Columns)); ++c) {
            const Column &column = Columns[c];
            // The services may take several lines and so go into a memo; the other columns are
            // one-line labels whose rectangle is cut to the column, for the analyst 433 - 240 =
            // 193 units.
            if (c == ServicesColumn) {
                band.elements << memo(QStringLiteral("memoservicos"), column.left, 2,
                                      columnEnd(c) - column.left, texts[c], Narrow8);
            } else {
                Element text =
                    label(QString::fromUtf8(column.title), column.left, 1, texts[c], Narrow8);
                text.rect.setWidth(columnEnd(c) - column.left);
                band.elements << text;
            }
        }
        // Must come before the bars are added, as they take their height from the band once its
        // memo has been fitted.
        fitMemos(band, LineHeight - 4);
        // The bars run down the whole line, however many lines its services take.
        for (qreal left : BarLefts)
            band.elements << bar(left, 0, 2, band.height);
        return band;
    };

    // Counted once; the visits without a sheet are the difference, so the two figures always add
    // up to the total.
    const int withSheet = int(std::count_if(visits.begin(), visits.end(),
                                            [](const Visit &v) { return v.sheet.has_value(); }));
    Band totals{QStringLiteral("totais"), 30, {false, true, false, false}, {}};
    totals.elements
        << label(QStringLiteral("lbtotal"), 3, 8,
                 QStringLiteral("TOTAL DE VISITAS: %1").arg(visits.size()), Narrow9)
        << label(QStringLiteral("lbcomfolha"), 240, 8,
                 QStringLiteral("COM FOLHA ASSINADA: %1").arg(withSheet), Narrow9)
        << label(QStringLiteral("lbsemfolha"), 440, 8,
                 QStringLiteral("SEM FOLHA ASSINADA: %1").arg(int(visits.size()) - withSheet),
                 Narrow9);

    Band footer{QStringLiteral("rodape"), 40, {}, {}};
    footer.elements << label(QStringLiteral("lbsistema"), 0, 6,
                             QStringLiteral("ZENTARO SISTEMAS | MERIDAX"), Calibri7)
                    << label(QStringLiteral("lbimpresso"), 902, 6,
                             QStringLiteral("Impresso dia: ") +
                                 QLocale().toString(printedAt, QLocale::ShortFormat),
                             Calibri7)
                    << label(QStringLiteral("lbimpressopor"), 0, 20,
                             QStringLiteral("Impresso por : "), Calibri7)
                    << label(QStringLiteral("lbcolaborador"), 60, 20, printedBy, Calibri7);
    report.summary = {totals, footer};
    return report;
}

std::optional<Written> write(Connection &connection, const FirmSettings &firm,
                             const CurrentUser &user, const QString &entityItem, const QDate &month,
                             const QString &path, const Progress &progress) {
    // Must stay alive and unchanged to the end: withSheet and sheets hold pointers to its
    // elements.
    const std::vector<Visit> all = visits(connection, user, entityItem, month);
    std::vector<const Visit *> withSheet;
    for (const Visit &v : all)
        if (v.sheet) withSheet.push_back(&v);
    // One step for each sheet, plus one for the statement and one for the joined file: 3 sheets
    // make 5 steps.
    const int total = int(withSheet.size()) + 2;
    int done = 0;
    // step() counts a finished step and reports it, while goingOn() reports the same count again,
    // to ask in the middle of a long step whether to go on. Without a progress function both
    // answer true.
    const auto step = [&] { return !progress || progress(++done, total); };
    const auto goingOn = [&] { return !progress || progress(done, total); };

    // The folder and all it holds are removed when this function is left, be it by success, a stop
    // or an exception.
    QTemporaryDir work;
    if (!work.isValid())
        throw AppError(QStringLiteral("Não foi possível criar uma pasta temporária para o "
                                      "extrato: %1.")
                           .arg(work.errorString()));
    Written written;
    const QString statementPath = work.filePath(QStringLiteral("extrato.pdf"));
    Paginator paginator(
        statement(firm, entityItem, month, all, user.name, QDateTime::currentDateTime()));
    // The save lays the pages out on its own: the last page it writes is their count.
    if (!writePdf(paginator, statementPath, [&](int page, int) {
            written.statementPages = page;
            return goingOn();
        }))
        return {};
    if (!step()) return {};

    // Each sheet streamed from the server to a file of its own; a picture made a page.
    std::vector<std::pair<const Visit *, QString>> sheets;
    for (const Visit *v : withSheet) {
        const QString base = work.filePath(QStringLiteral("folha-%1").arg(v->number));
        // Whatever is not a PDF is treated as a picture, and whatever picture is not a PNG is
        // saved with the .jpg suffix.
        const bool picture = v->sheet->type != Attachments::Pdf;
        const QString read =
            base + (picture ? (v->sheet->type == Attachments::Png ? QStringLiteral(".png")
                                                                  : QStringLiteral(".jpg"))
                            : QStringLiteral(".pdf"));
        {
            // The inner block closes the file, and so flushes it, before imagePage() or join()
            // opens it again by name.
            QFile file(read);
            if (!file.open(QIODevice::WriteOnly))
                throw AppError(QStringLiteral("Não foi possível gravar a folha assinada da visita "
                                              "nº %1: %2.")
                                   .arg(v->number)
                                   .arg(file.errorString()));
            try {
                Attachments::read(connection, *v->sheet, file,
                                  [&](qint64, qint64) { return goingOn(); });
            } catch (const Abort &) {
                // An Abort from the transfer ends in the same empty answer as a stop between two
                // steps.
                return {};
            }
        }
        QString pdf = read;
        if (picture) {
            pdf = base + QStringLiteral("-pagina.pdf");
            imagePage(read, pdf, *v);
        }
        sheets.emplace_back(v, pdf);
        if (!step()) return {};
    }

    const QString joined = work.filePath(QStringLiteral("completo.pdf"));
    written.sheetPages = join(statementPath, sheets, joined);
    written.sheets = int(sheets.size());
    // The last point where a stop is obeyed, since the destination has not been touched yet.
    if (!goingOn()) return {};
    putInPlace(joined, path);
    // The answer is ignored: the file is already in place, so there is nothing left to stop.
    step();
    return written;
}

} // namespace MonthlyStatement
