#include "reports/ReportPainter.h"

#include "data/Version.h"
#include "data/sql/Errors.h"
#include "reports/Fonts.h"
#include "reports/PdfDocument.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>
#include <optional>

namespace report {

namespace {

constexpr qreal U = UnitsPerPixel;

// How many pages a job laying the report out again will go through, when the paginator it was
// given (a preview's) has already laid the whole report out: the same definition makes the
// same pages. 0 while that is not known.
int knownPageCount(const Paginator &paginator) {
    return paginator.complete() ? paginator.pagesLaidOut() : 0;
}

QRectF units(const QRectF &r) {
    return QRectF(r.x() * U, r.y() * U, r.width() * U, r.height() * U);
}

void addBorders(QList<QLineF> &lines, const PlacedBand &band) {
    const QRectF r = units(band.rect);
    if (band.borders.top) lines << QLineF(r.topLeft(), r.topRight());
    if (band.borders.bottom) lines << QLineF(r.bottomLeft(), r.bottomRight());
    if (band.borders.left) lines << QLineF(r.topLeft(), r.bottomLeft());
    if (band.borders.right) lines << QLineF(r.topRight(), r.bottomRight());
}

// A rule's line: where and how thick its face draws the underscores, cut at the band.
void addRule(QList<RuleStroke> &rules, const PlacedBand &band, const Element &rule) {
    const qreal left = std::max(rule.rect.left(), band.rect.left());
    const qreal right = std::min(rule.rect.right(), band.rect.right());
    if (right <= left) return;
    const QFontMetricsF metrics(paintFont(rule.font));
    const qreal y = rule.rect.top() * U + metrics.ascent() + metrics.underlinePos();
    rules << RuleStroke{QLineF(left * U, y, right * U, y), std::max<qreal>(metrics.lineWidth(), U),
                        rule.color};
}

// Text on one line from its top left corner, cut at right (in report pixels).
void addText(QList<TextMark> &texts, const ReportFace &face, const QColor &color,
             const QString &text, qreal left, qreal top, qreal right) {
    if (text.isEmpty()) return;
    TextMark mark{text, face, color, QPointF(left * U, (top + ascent(face)) * U), QRectF(), {}};
    if (left + text.size() * widestCharacter(face) > right) {
        mark.shaped = shapedText(face, text);
        if (left + mark.shaped.width / U > right + 0.5)
            mark.clip = QRectF(left * U, top * U, (right - left) * U, lineHeight(face) * U);
    }
    texts << mark;
}

void addTexts(QList<TextMark> &texts, const PlacedBand &band, const Element &element) {
    const qreal bandRight = band.rect.right();
    if (element.kind == ElementKind::Label) {
        qreal right = bandRight;
        if (element.rect.width() > 0) right = std::min(right, element.rect.right());
        addText(texts, element.font, element.color, element.text, element.rect.left(),
                element.rect.top(), right);
    } else if (element.kind == ElementKind::Memo) {
        qreal top = element.rect.top();
        for (const QString &line : element.lines) {
            addText(texts, element.font, element.color, line, element.rect.left(), top,
                    std::max(bandRight, element.rect.right()));
            top += element.lineHeight;
        }
    }
}

} // namespace

PageMarks pageMarks(const Page &page) {
    PageMarks marks;
    qsizetype texts = 0;
    for (const PlacedBand &band : page.bands)
        for (const Element &element : band.elements)
            texts += element.kind == ElementKind::Memo ? element.lines.size()
                                                       : element.kind == ElementKind::Label;
    marks.texts.reserve(texts);
    // A page of a long listing holds hundreds of bars of one colour: they are drawn together.
    for (const PlacedBand &band : page.bands) {
        for (const Element &element : band.elements) {
            if (element.kind != ElementKind::Bar) continue;
            auto same = std::find_if(marks.bars.begin(), marks.bars.end(),
                                     [&](const auto &bars) { return bars.first == element.color; });
            if (same == marks.bars.end())
                marks.bars.append({element.color, {units(element.rect)}});
            else
                same->second << units(element.rect);
        }
        addBorders(marks.borders, band);
    }
    for (const PlacedBand &band : page.bands)
        for (const Element &element : band.elements)
            if (element.kind == ElementKind::Rule) addRule(marks.rules, band, element);
    for (const PlacedBand &band : page.bands)
        for (const Element &element : band.elements)
            addTexts(marks.texts, band, element);
    return marks;
}

void paintPage(QPainter &painter, const Page &page) {
    const PageMarks marks = pageMarks(page);
    painter.save();
    painter.scale(1 / U, 1 / U);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A paged device pays for every change of brush, pen or font: each is set only when it
    // changes.
    painter.setPen(Qt::NoPen);
    for (const auto &[color, rects] : marks.bars) {
        painter.setBrush(color);
        painter.drawRects(rects.constData(), int(rects.size()));
    }
    painter.setBrush(Qt::NoBrush);
    QPen border(Qt::black);
    border.setWidthF(U);
    painter.setPen(border);
    painter.drawLines(marks.borders.constData(), int(marks.borders.size()));
    for (const RuleStroke &rule : marks.rules) {
        QPen pen(rule.color);
        pen.setWidthF(rule.width);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(rule.line);
    }

    const ReportFace *font = nullptr;
    std::optional<QColor> color;
    for (const TextMark &text : marks.texts) {
        if (!font || !(*font == text.face)) {
            painter.setFont(paintFont(text.face));
            font = &text.face;
        }
        if (color != text.color) {
            painter.setPen(text.color);
            color = text.color;
        }
        if (text.clip.isEmpty()) {
            painter.drawText(text.baseline, text.text);
            continue;
        }
        painter.save();
        painter.setClipRect(text.clip);
        painter.drawText(text.baseline, text.text);
        painter.restore();
    }
    painter.restore();
}

bool printReport(const Paginator &report, QPagedPaintDevice &device, int fromPage, int toPage,
                 const Progress &progress) {
    Paginator paginator(report.definition(), Paginator::Keep::LastPage);
    const int known = knownPageCount(report);
    const ReportDefinition &definition = paginator.definition();
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    definition.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(QStringLiteral("Não foi possível imprimir o relatório."));
    // Report pixels onto the device, whatever its resolution; the page starts at the paper's
    // corner whatever margins the device keeps.
    const QRectF paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF paintable = device.pageLayout().paintRectPixels(device.logicalDpiX());
    painter.translate(paper.topLeft() - paintable.topLeft());
    painter.scale(device.logicalDpiX() / 96.0, device.logicalDpiY() / 96.0);
    const int first = std::max(1, fromPage) - 1;
    auto total = [&]() -> int {
        const int count = paginator.complete() ? paginator.pagesLaidOut() : known;
        if (count == 0) return 0;
        const int last = toPage > 0 ? std::min(toPage, count) : count;
        return std::max(0, last - first);
    };
    bool newPage = false;
    for (int index = first; paginator.hasPage(index); ++index) {
        if (toPage > 0 && index >= toPage) break;
        if (newPage) device.newPage();
        paintPage(painter, paginator.page(index));
        newPage = true;
        if (progress && !progress(index - first + 1, total())) {
            painter.end();
            return false;
        }
    }
    painter.end();
    return true;
}

bool setPdfInformation(QByteArray &pdf, const QString &title, const QString &author,
                       const QString &creator) {
    // The trailer QPdfWriter ends with: its object count, catalogue, identifier and the place
    // of its cross-reference table.
    const QByteArray tail = pdf.right(1024);
    const qsizetype trailerAt = tail.lastIndexOf("trailer");
    if (trailerAt < 0) return false;
    const QString trailer = QString::fromLatin1(tail.mid(trailerAt));
    const auto size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(trailer);
    const auto root = QRegularExpression(QStringLiteral("/Root (\\d+ \\d+ R)")).match(trailer);
    const auto id = QRegularExpression(QStringLiteral("/ID \\[[^\\]]*\\]")).match(trailer);
    const auto xref = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(trailer);
    if (!size.hasMatch() || !root.hasMatch() || !xref.hasMatch()) return false;
    if (!pdf.endsWith('\n')) pdf.append('\n');

    const int object = size.captured(1).toInt();
    const qsizetype objectAt = pdf.size();
    pdf.append(QByteArray::number(object) + " 0 obj\n" +
               pdfInformation(title, author, creator,
                              QStringLiteral("Qt ") + QLatin1String(qVersion()),
                              QDateTime::currentDateTimeUtc()) +
               "\nendobj\n");
    const qsizetype xrefAt = pdf.size();
    pdf.append("xref\n" + QByteArray::number(object) + " 1\n" +
               QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n");
    pdf.append("trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " +
               root.captured(1).toLatin1() + "\n/Info " + QByteArray::number(object) +
               " 0 R\n/Prev " + xref.captured(1).toLatin1() + "\n" +
               (id.hasMatch() ? id.captured(0).toLatin1() + "\n" : QByteArray()) +
               ">>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n");
    return true;
}

namespace {

// The pages painted on Qt's PDF writer, in memory, with the document's properties added.
bool paintedPdf(const Paginator &paginator, QIODevice &file, const Progress &progress,
                const QString &creator) {
    const ReportDefinition &definition = paginator.definition();
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&document);
        writer.setResolution(1200);
        writer.setTitle(definition.title);
        writer.setCreator(creator);
        if (!printReport(paginator, writer, 0, 0, progress)) return false;
    }
    QByteArray pdf = document.buffer();
    setPdfInformation(pdf, definition.title, definition.author, creator);
    return file.write(pdf) == pdf.size();
}

// The pages written one after the other as they are laid out, each dropped once written.
bool directPdf(const Paginator &report, QIODevice &file, const Progress &progress,
               const QString &creator) {
    Paginator paginator(report.definition(), Paginator::Keep::LastPage);
    const int known = knownPageCount(report);
    const ReportDefinition &definition = paginator.definition();
    QSizeF size = QPageSize(QPageSize::A4).size(QPageSize::Point);
    if (definition.landscape) size.transpose();
    PdfDocument document(file, size, {definition.title, definition.author, creator});
    for (int index = 0; paginator.hasPage(index); ++index) {
        document.addPage(paginator.page(index));
        if (progress &&
            !progress(index + 1, paginator.complete() ? paginator.pagesLaidOut() : known))
            return false;
    }
    return document.finish();
}

} // namespace

bool writePdf(const Paginator &paginator, const QString &path, const Progress &progress,
              PdfEngine engine) {
    const QString failed = QStringLiteral("Não foi possível gravar o arquivo %1:\n%2");
    const QString creator = QStringLiteral("visitas " VISITAS_VERSION);
    // Written beside its place under another name, and put in place only when whole.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) throw AppError(failed.arg(path, file->errorString()));
    bool written = false;
    if (engine == PdfEngine::Direct) {
        try {
            if (!directPdf(paginator, *file, progress, creator)) {
                if (file->error() == QFileDevice::NoError) return false; // stopped: discarded
                throw AppError(failed.arg(path, file->errorString()));
            }
            written = true;
        } catch (const PdfDocument::CannotEmbed &) {
            // A face that only Qt's writer knows how to put in a file.
            file = std::make_unique<QSaveFile>(path);
            if (!file->open(QIODevice::WriteOnly))
                throw AppError(failed.arg(path, file->errorString()));
        }
    }
    if (!written && !paintedPdf(paginator, *file, progress, creator)) {
        if (file->error() == QFileDevice::NoError) return false;
        throw AppError(failed.arg(path, file->errorString()));
    }
    if (!file->commit()) throw AppError(failed.arg(path, file->errorString()));
    return true;
}

} // namespace report
