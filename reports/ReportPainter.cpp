#include "reports/ReportPainter.h"

#include "data/Errors.h"
#include "reports/Fonts.h"

#include <QFile>
#include <QFontMetricsF>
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

void paintBorders(QPainter &painter, const PlacedBand &band) {
    const QRectF r = units(band.rect);
    if (band.borders.top) painter.drawLine(QLineF(r.topLeft(), r.topRight()));
    if (band.borders.bottom) painter.drawLine(QLineF(r.bottomLeft(), r.bottomRight()));
    if (band.borders.left) painter.drawLine(QLineF(r.topLeft(), r.bottomLeft()));
    if (band.borders.right) painter.drawLine(QLineF(r.topRight(), r.bottomRight()));
}

// Paints text on one line from its top left corner, cut at right (in report pixels).
void paintText(QPainter &painter, const FontSpec &spec, const QString &text, qreal left, qreal top,
               qreal right) {
    if (text.isEmpty()) return;
    painter.setFont(paintFont(spec));
    const QPointF baseline(left * U, (top + ascent(spec)) * U);
    if (left + textWidth(spec, text) <= right + 0.5) {
        painter.drawText(baseline, text);
        return;
    }
    painter.save();
    painter.setClipRect(QRectF(left * U, top * U, (right - left) * U, lineHeight(spec) * U));
    painter.drawText(baseline, text);
    painter.restore();
}

void paintElement(QPainter &painter, const PlacedBand &band, const Element &element) {
    const qreal bandRight = band.rect.right();
    switch (element.kind) {
    case ElementKind::Label: {
        qreal right = bandRight;
        if (element.rect.width() > 0) right = std::min(right, element.rect.right());
        painter.setPen(element.color);
        paintText(painter, element.font, element.text, element.rect.left(), element.rect.top(),
                  right);
        break;
    }
    case ElementKind::Memo: {
        painter.setPen(element.color);
        qreal top = element.rect.top();
        for (const QString &line : element.lines) {
            paintText(painter, element.font, line, element.rect.left(), top,
                      std::max(bandRight, element.rect.right()));
            top += element.lineHeight;
        }
        break;
    }
    case ElementKind::Rule: {
        // The underscores' line: where and how thick the face draws it, cut at the band.
        const QFontMetricsF metrics(paintFont(element.font));
        const qreal left = std::max(element.rect.left(), band.rect.left());
        const qreal right = std::min(element.rect.right(), bandRight);
        if (right <= left) break;
        const qreal y = element.rect.top() * U + metrics.ascent() + metrics.underlinePos();
        QPen pen(element.color);
        pen.setWidthF(std::max<qreal>(metrics.lineWidth(), U));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QLineF(left * U, y, right * U, y));
        break;
    }
    case ElementKind::Bar:
        painter.fillRect(units(element.rect), element.color);
        break;
    }
}

} // namespace

void paintPage(QPainter &painter, const Page &page) {
    painter.save();
    painter.scale(1 / U, 1 / U);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPen border(Qt::black);
    border.setWidthF(U);
    for (const PlacedBand &band : page.bands) {
        for (const Element &element : band.elements)
            paintElement(painter, band, element);
        painter.setPen(border);
        paintBorders(painter, band);
    }
    painter.restore();
}

void printReport(Paginator &paginator, QPagedPaintDevice &device, int fromPage, int toPage) {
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
    bool newPage = false;
    for (int index = first; paginator.hasPage(index); ++index) {
        if (toPage > 0 && index >= toPage) break;
        if (newPage) device.newPage();
        paintPage(painter, paginator.page(index));
        newPage = true;
    }
    painter.end();
}

void writePdf(Paginator &paginator, const QString &path) {
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("Não foi possível gravar o arquivo %1:\n%2")
                               .arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("SISTEMA"));
    printReport(paginator, writer);
}

} // namespace report
