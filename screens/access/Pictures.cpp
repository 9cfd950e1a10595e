#include "screens/access/Pictures.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

namespace {

const QColor Navy(24, 58, 104);
const QColor Blue(38, 84, 140);
const QColor Sky(120, 170, 220);
const QColor Green(46, 150, 90);

QImage blank(const QSize &size) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Centres the largest square of the picture and scales it to 100 x 100 units, so that the
// drawings are written once for any size.
void drawOnSquare(QPainter &p, const QSize &size) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    p.scale(side / 100.0, side / 100.0);
}

void drawLogo(QPainter &p) {
    // Clipboard.
    p.setPen(QPen(Navy, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(14, 16, 56, 74), 6, 6);
    p.setBrush(Blue);
    p.drawRoundedRect(QRectF(30, 10, 24, 12), 3, 3);
    // Lines of the sheet and the check mark.
    p.setPen(QPen(Sky, 3, Qt::SolidLine, Qt::RoundCap));
    for (int y : {36, 48, 60})
        p.drawLine(QPointF(34, y), QPointF(60, y));
    p.setPen(QPen(Green, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(22, 72), QPointF(29, 79), QPointF(44, 64)}));

    // Map pin standing over the right edge.
    QPainterPath pin;
    pin.moveTo(74, 92);
    pin.cubicTo(60, 70, 56, 62, 56, 52);
    pin.arcTo(QRectF(56, 34, 36, 36), 180, -180);
    pin.cubicTo(92, 62, 88, 70, 74, 92);
    p.setPen(QPen(Navy, 2.5));
    QLinearGradient fill(56, 34, 92, 92);
    fill.setColorAt(0, QColor(230, 90, 60));
    fill.setColorAt(1, QColor(170, 40, 30));
    p.setBrush(fill);
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(74, 52), 7, 7);
}

void drawPadlock(QPainter &p) {
    // Shackle.
    p.setPen(QPen(QColor(120, 130, 145), 9, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(30, 48);
    shackle.lineTo(30, 32);
    shackle.arcTo(QRectF(30, 12, 40, 40), 180, -180);
    shackle.lineTo(70, 48);
    p.drawPath(shackle);
    // Body.
    QLinearGradient body(0, 44, 0, 92);
    body.setColorAt(0, QColor(250, 200, 70));
    body.setColorAt(1, QColor(210, 150, 30));
    p.setPen(QPen(QColor(150, 100, 20), 2.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(18, 44, 64, 48), 8, 8);
    // Keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawEllipse(QPointF(50, 62), 7, 7);
    p.drawRect(QRectF(47, 64, 6, 16));
}

// A small picture drawn on a square of 100 x 100 units, in bands of 16 lines: Qt spreads an
// antialiased fill of more than about a hundred spans over a pool of threads that it starts
// on first use, which costs a fresh program more than the fill itself.
QImage drawnOnSquare(const QSize &size, void (*draw)(QPainter &)) {
    QImage image = blank(size);
    constexpr int Band = 16;
    for (int y = 0; y < image.height(); y += Band) {
        QPainter p(&image);
        p.setClipRect(0, y, image.width(), Band);
        drawOnSquare(p, image.size());
        draw(p);
    }
    return image;
}

} // namespace

namespace Pictures {

QImage logo(const QSize &size) {
    return drawnOnSquare(size, drawLogo);
}

void paintBackground(QPainter &p, const QRect &area) {
    // Painted straight onto the window: a picture as large as the screen, kept, would cost
    // more memory than these few fills, which stay cheap on every repaint. The gradients are
    // filled in bands of 64 lines: Qt spreads a fill of more than about a
    // hundred lines over a pool of threads that it starts on first use, which costs the
    // login window's first frame more than the fill itself.
    const QRectF r = area;
    QLinearGradient sky(r.topLeft(), r.bottomRight());
    sky.setColorAt(0, QColor(250, 252, 255));
    sky.setColorAt(0.6, QColor(226, 236, 248));
    sky.setColorAt(1, QColor(196, 216, 240));
    QRadialGradient glow(r.center(), qMax(r.width(), r.height()) / 2.0);
    glow.setColorAt(0, QColor(255, 255, 255, 200));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    const QRectF painted = p.hasClipping() ? r & p.clipBoundingRect() : r;
    constexpr qreal Band = 64;
    for (qreal y = painted.top(); y < painted.bottom(); y += Band) {
        const QRectF band(painted.left(), y, painted.width(), qMin(Band, painted.bottom() - y));
        p.fillRect(band, sky);
        p.fillRect(band, glow);
    }
    // Faint diagonal lines towards the lower right corner, two pixels wide: two one-pixel
    // lines side by side, which Qt draws far faster than one wide pen.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(38, 84, 140, 22), 1));
    for (qreal x = r.left() - r.height(); x < r.right(); x += 28)
        for (qreal dx : {0.0, 1.0})
            p.drawLine(QPointF(x + dx, r.bottom()), QPointF(x + dx + r.height(), r.top()));
}

QImage padlock(const QSize &size) {
    return drawnOnSquare(size, drawPadlock);
}

} // namespace Pictures

PictureBox::PictureBox(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {
    setAttribute(Qt::WA_OpaquePaintEvent, kind == Kind::Background);
}

void PictureBox::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (m_kind == Kind::Background) {
        painter.setClipRegion(event->region());
        Pictures::paintBackground(painter, rect());
        return;
    }
    if (m_cache.size() != size()) {
        // The small pictures are drawn once per size for the whole program: the login window,
        // the main window and every later login share the drawing.
        const QString key =
            QStringLiteral("visitas-picture-%1-%2x%3").arg(int(m_kind)).arg(width()).arg(height());
        if (!QPixmapCache::find(key, &m_cache)) {
            m_cache = QPixmap::fromImage(m_kind == Kind::Logo ? Pictures::logo(size())
                                                              : Pictures::padlock(size()));
            QPixmapCache::insert(key, m_cache);
        }
    }
    painter.drawPixmap(0, 0, m_cache);
}
