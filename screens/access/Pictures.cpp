#include "screens/access/Pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

namespace {

const QColor Navy(24, 58, 104);
const QColor Blue(38, 84, 140);
const QColor Sky(120, 170, 220);
const QColor Green(46, 150, 90);

QPixmap blank(const QSize &size) {
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Centres the largest square of the picture and scales it to 100 x 100 units, so that the
// drawings are written once for any size.
void drawOnSquare(QPainter &p, const QSize &size) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    p.scale(side / 100.0, side / 100.0);
}

} // namespace

namespace Pictures {

QPixmap logo(const QSize &size) {
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    drawOnSquare(p, pixmap.size());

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
    return pixmap;
}

QPixmap background(const QSize &size) {
    // The gradients are smooth: drawn at an eighth of the size and stretched, they look the
    // same at a small part of the cost of a picture as large as the screen.
    const QSize full = size.expandedTo(QSize(1, 1));
    QImage soft((full / 8).expandedTo(QSize(2, 2)), QImage::Format_RGB32);
    {
        QPainter p(&soft);
        const QRectF r = soft.rect();
        QLinearGradient sky(r.topLeft(), r.bottomRight());
        sky.setColorAt(0, QColor(250, 252, 255));
        sky.setColorAt(0.6, QColor(226, 236, 248));
        sky.setColorAt(1, QColor(196, 216, 240));
        p.fillRect(r, sky);
        QRadialGradient glow(r.center(), qMax(r.width(), r.height()) / 2.0);
        glow.setColorAt(0, QColor(255, 255, 255, 200));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(r, glow);
    }
    QPixmap pixmap(full);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = pixmap.rect();
    p.drawImage(r, soft);
    // Faint diagonal lines towards the lower right corner (straight lines: no antialiasing).
    p.setPen(QPen(QColor(38, 84, 140, 22), 2));
    for (qreal x = -r.height(); x < r.width(); x += 28)
        p.drawLine(QPointF(x, r.height()), QPointF(x + r.height(), 0));
    return pixmap;
}

QPixmap padlock(const QSize &size) {
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    drawOnSquare(p, pixmap.size());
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
    return pixmap;
}

} // namespace Pictures

PictureBox::PictureBox(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {
    setAttribute(Qt::WA_OpaquePaintEvent, kind == Kind::Background);
}

void PictureBox::paintEvent(QPaintEvent *) {
    if (m_cache.size() != size()) {
        // Each picture is drawn once per size for the whole program: the login window, the
        // main window and every later login share the drawing.
        const QString key =
            QStringLiteral("visitas-picture-%1-%2x%3").arg(int(m_kind)).arg(width()).arg(height());
        if (!QPixmapCache::find(key, &m_cache)) {
            switch (m_kind) {
            case Kind::Logo:
                m_cache = Pictures::logo(size());
                break;
            case Kind::Background:
                m_cache = Pictures::background(size());
                break;
            case Kind::Padlock:
                m_cache = Pictures::padlock(size());
                break;
            }
            QPixmapCache::insert(key, m_cache);
        }
    }
    QPainter(this).drawPixmap(0, 0, m_cache);
}
