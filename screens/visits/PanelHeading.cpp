/*
 * Lays out and paints a heading of three text rows over a thin rule, at a height that depends on
 * the fonts alone. The static paint does all the drawing from a Lines value, so paintEvent and any
 * other painter get the same picture. The rows and paddings in paint and the sum in headingHeight
 * describe one layout and must change together.
 */
#include "screens/visits/PanelHeading.h"

#include "screens/common/Edits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QColor Ink(0x21, 0x21, 0x21);
const QColor Rule(0x9e, 0x9e, 0x9e);
constexpr qreal Padding = 4;
constexpr qreal Gap = 24; // between a text on the left and the one on its right

QFont firmFont() {
    return narrowFont(13, true);
}
QFont titleFont() {
    return narrowFont(13, true);
}
QFont dataFont() {
    return narrowFont(9);
}
QFont scopeFont() {
    return narrowFont(11, true);
}

qreal lineHeight(const QFont &font) {
    return QFontMetricsF(font).height();
}

// One line: `left` from the left edge, cut where it would meet `right`, which ends at the
// right edge. Returns the line's height.
qreal paintLine(QPainter &painter, qreal x, qreal y, qreal width, const QString &left,
                const QFont &leftFont, const QString &right, const QFont &rightFont) {
    // The right text is drawn whole and the left one gets what remains: in a width of 400 with 150
    // on the right, 400 - 150 - 24 leaves 226. The room stops at 0 when the right text takes it
    // all.
    const QFontMetricsF leftMetrics(leftFont), rightMetrics(rightFont);
    const qreal height =
        std::max(leftMetrics.height(), right.isEmpty() ? 0 : rightMetrics.height());
    const qreal rightWidth = right.isEmpty() ? 0 : rightMetrics.horizontalAdvance(right);
    if (!right.isEmpty()) {
        painter.setFont(rightFont);
        painter.drawText(QRectF(x + width - rightWidth, y, rightWidth, height),
                         Qt::AlignRight | Qt::AlignVCenter, right);
    }
    if (!left.isEmpty()) {
        const qreal room = std::max<qreal>(0, width - (right.isEmpty() ? 0 : rightWidth + Gap));
        painter.setFont(leftFont);
        painter.drawText(QRectF(x, y, room, height), Qt::AlignLeft | Qt::AlignVCenter,
                         leftMetrics.elidedText(left, Qt::ElideRight, room));
    }
    return height;
}

} // namespace

QString PanelHeading::Lines::text() const {
    QStringList parts;
    // Empty parts are skipped so that they leave no blank lines.
    for (const QString &part : {firm, firmData, title, scope, issued})
        if (!part.isEmpty()) parts << part;
    return parts.join(u'\n');
}

PanelHeading::PanelHeading(QWidget *parent) : QWidget(parent) {
    // The height never stretches, so sizeHint must give the full headingHeight.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PanelHeading::setLines(const Lines &lines) {
    m_lines = lines;
    // The texts are painted, not held in labels, so assistive tools get them from here.
    setAccessibleName(lines.text());
    update();
}

int PanelHeading::headingHeight() {
    // One padding above the rows and two below, the last pixel of which holds the rule; rounding
    // up keeps a fraction of a row from being lost.
    return int(std::ceil(Padding + std::max(lineHeight(firmFont()), lineHeight(titleFont())) +
                         lineHeight(dataFont()) + lineHeight(scopeFont()) + 2 * Padding));
}

QSize PanelHeading::sizeHint() const {
    return {400, headingHeight()};
}

QSize PanelHeading::minimumSizeHint() const {
    return {100, headingHeight()};
}

void PanelHeading::paint(QPainter &painter, const QRectF &area, const Lines &lines) {
    painter.save();
    painter.setPen(Ink);
    const qreal x = area.left() + Padding;
    const qreal width = area.width() - 2 * Padding;
    qreal y = area.top() + Padding;
    y += paintLine(painter, x, y, width, lines.firm, firmFont(), lines.title, titleFont());
    y += paintLine(painter, x, y, width, lines.firmData, dataFont(), lines.issued, dataFont());
    paintLine(painter, x, y, width, lines.scope, scopeFont(), {}, scopeFont());
    // A pixel's row at the foot, the same with or without antialiasing.
    painter.fillRect(QRectF(area.left(), area.top() + headingHeight() - 1, area.width(), 1), Rule);
    painter.restore();
}

void PanelHeading::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_lines);
}
