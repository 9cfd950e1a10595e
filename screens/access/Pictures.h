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

// Pictures drawn ahead while the program starts: the first picture box of that kind and
// size shows them instead of drawing them when it is painted. expectAhead() names them, on
// the UI thread; then any thread with nothing better to do calls drawAheadStep(), which
// draws one part (a band of the background, then the logo) and says whether it drew
// anything, or drawAheadBand(), which draws only a band of the background (a fraction of a
// millisecond). Several threads may draw parts at once; a box painted before every part is
// drawn draws the parts nobody has started itself and waits only for those under way.
void expectAhead(const QSize &background, const QSize &logo);
bool drawAheadStep();
bool drawAheadBand();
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
    bool m_lookedAhead = false;
};
