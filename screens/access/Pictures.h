#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class QPainter;

// The client's own pictures, drawn with QPainter at any size.
namespace Pictures {
QImage logo(const QSize &size); // the firm's mark: a map pin over a clipboard check
// Soft blue gradient with faint diagonal lines, painted on `area`.
void paintBackground(QPainter &painter, const QRect &area);
QImage padlock(const QSize &size); // the change-password title picture

} // namespace Pictures

// A widget that paints one of the pictures stretched to its own size; it can hold children
// and layouts like any other widget. The background is painted afresh, only where needed;
// the small pictures are drawn once per size and kept.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Logo, Background, Padlock };
    PictureBox(Kind kind, QWidget *parent);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QPixmap m_cache;
};
