#include "reports/ReportPainter.h"

#include "data/Errors.h"
#include "data/Version.h"
#include "reports/Fonts.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace report {

namespace {

constexpr qreal U = UnitsPerPixel;

QRectF units(const QRectF &r) {
    return QRectF(r.x() * U, r.y() * U, r.width() * U, r.height() * U);
}

void addBorders(QVector<QLineF> &lines, const PlacedBand &band) {
    const QRectF r = units(band.rect);
    if (band.borders.top) lines << QLineF(r.topLeft(), r.topRight());
    if (band.borders.bottom) lines << QLineF(r.bottomLeft(), r.bottomRight());
    if (band.borders.left) lines << QLineF(r.topLeft(), r.bottomLeft());
    if (band.borders.right) lines << QLineF(r.topRight(), r.bottomRight());
}

// A rule's line: where and how thick its face draws the underscores, cut at the band.
void paintRule(QPainter &painter, const PlacedBand &band, const Element &rule) {
    const qreal left = std::max(rule.rect.left(), band.rect.left());
    const qreal right = std::min(rule.rect.right(), band.rect.right());
    if (right <= left) return;
    const QFontMetricsF metrics(paintFont(rule.font));
    const qreal y = rule.rect.top() * U + metrics.ascent() + metrics.underlinePos();
    QPen pen(rule.color);
    pen.setWidthF(std::max<qreal>(metrics.lineWidth(), U));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QLineF(left * U, y, right * U, y));
}

// Paints the texts of a page, setting the painter's font and pen only when they change:
// a long listing paints tens of thousands of texts in a handful of faces.
class TextPainter {
public:
    explicit TextPainter(QPainter &painter) : m_painter(painter) {}

    void element(const PlacedBand &band, const Element &element) {
        const qreal bandRight = band.rect.right();
        if (element.kind == ElementKind::Label) {
            qreal right = bandRight;
            if (element.rect.width() > 0) right = std::min(right, element.rect.right());
            text(element.font, element.color, element.text, element.rect.left(), element.rect.top(),
                 right);
        } else if (element.kind == ElementKind::Memo) {
            qreal top = element.rect.top();
            for (const QString &line : element.lines) {
                text(element.font, element.color, line, element.rect.left(), top,
                     std::max(bandRight, element.rect.right()));
                top += element.lineHeight;
            }
        }
    }

private:
    // Text on one line from its top left corner, cut at right (in report pixels).
    void text(const ReportFace &face, const QColor &color, const QString &text, qreal left,
              qreal top, qreal right) {
        if (text.isEmpty()) return;
        if (!m_hasFont || !(m_font == face)) {
            m_painter.setFont(paintFont(face));
            m_font = face;
            m_hasFont = true;
        }
        if (!m_hasColor || m_color != color) {
            m_painter.setPen(color);
            m_color = color;
            m_hasColor = true;
        }
        const QPointF baseline(left * U, (top + ascent(face)) * U);
        if (left + text.size() * widestCharacter(face) <= right ||
            left + textWidth(face, text) <= right + 0.5) {
            m_painter.drawText(baseline, text);
            return;
        }
        m_painter.save();
        m_painter.setClipRect(QRectF(left * U, top * U, (right - left) * U, lineHeight(face) * U));
        m_painter.drawText(baseline, text);
        m_painter.restore();
    }

    QPainter &m_painter;
    ReportFace m_font;
    bool m_hasFont = false;
    QColor m_color;
    bool m_hasColor = false;
};

} // namespace

void paintPage(QPainter &painter, const Page &page) {
    painter.save();
    painter.scale(1 / U, 1 / U);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The bars first, all of one colour at once, then the lines, then the texts: a page of a
    // long listing holds hundreds of each, and a paged device pays for every change of brush
    // or pen.
    QHash<QRgb, QVector<QRectF>> bars;
    QVector<QLineF> borders;
    for (const PlacedBand &band : page.bands) {
        for (const Element &element : band.elements)
            if (element.kind == ElementKind::Bar) bars[element.color.rgba()] << units(element.rect);
        addBorders(borders, band);
    }
    painter.setPen(Qt::NoPen);
    for (auto it = bars.cbegin(); it != bars.cend(); ++it) {
        painter.setBrush(QColor::fromRgba(it.key()));
        painter.drawRects(it.value());
    }
    painter.setBrush(Qt::NoBrush);
    QPen border(Qt::black);
    border.setWidthF(U);
    painter.setPen(border);
    painter.drawLines(borders);
    for (const PlacedBand &band : page.bands)
        for (const Element &element : band.elements)
            if (element.kind == ElementKind::Rule) paintRule(painter, band, element);

    TextPainter texts(painter);
    for (const PlacedBand &band : page.bands)
        for (const Element &element : band.elements)
            texts.element(band, element);
    painter.restore();
}

bool printReport(Paginator &paginator, QPagedPaintDevice &device, int fromPage, int toPage,
                 const Progress &progress) {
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
        if (!paginator.complete()) return 0;
        const int last = toPage > 0 ? std::min(toPage, paginator.pagesLaidOut())
                                    : paginator.pagesLaidOut();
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

namespace {

// A PDF text string: UTF-16BE with its byte order mark, in hexadecimal.
QByteArray pdfText(const QString &text) {
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

} // namespace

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
    const QDateTime now = QDateTime::currentDateTimeUtc();
    pdf.append(QByteArray::number(object) + " 0 obj\n<<\n/Title " + pdfText(title) +
               "\n/Author " + pdfText(author) + "\n/Creator " + pdfText(creator) +
               "\n/Producer " + pdfText(QStringLiteral("Qt ") + QLatin1String(qVersion())) +
               "\n/CreationDate (D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
               "Z)\n>>\nendobj\n");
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

bool writePdf(Paginator &paginator, const QString &path, const Progress &progress) {
    const QString failed = QStringLiteral("Não foi possível gravar o arquivo %1:\n%2");
    // Written beside its place under another name, and put in place only when whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw AppError(failed.arg(path, file.errorString()));
    const ReportDefinition &definition = paginator.definition();
    const QString creator = QStringLiteral("visitas " VISITAS_VERSION);
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&document);
        writer.setResolution(1200);
        writer.setTitle(definition.title);
        writer.setCreator(creator);
        if (!printReport(paginator, writer, 0, 0, progress)) return false; // file discarded
    }
    QByteArray pdf = document.buffer();
    setPdfInformation(pdf, definition.title, definition.author, creator);
    if (file.write(pdf) != pdf.size() || !file.commit())
        throw AppError(failed.arg(path, file.errorString()));
    return true;
}

} // namespace report
