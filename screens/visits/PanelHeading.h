#pragma once

#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

// The visits panel's heading, on screen above the charts and at the top of the files the
// charts are saved as: who made it, what it is, what the figures cover, when they were
// counted and by whom. One painting for the screen, the PNG and the PDF.
//
//   FIRM NAME                                                      PAINEL DE VISITAS
//   CNPJ: ...  |  street  |  district  |  city - UF       EMITIDO EM 05/03/2025 ÀS 14:30 POR X
//   PERÍODO: 01/02/2025 A 30/04/2025   |   ENTIDADE: TODAS
class PanelHeading : public QWidget {
public:
    struct Lines {
        QString firm;     // the firm's name
        QString firmData; // its CNPJ and address, from the settings; empty when they hold none
        QString title;    // the panel's name
        QString issued;   // when the figures were counted and by whom
        QString scope;    // the period and the entity

        // What a screen reader says, and the lines one under the other.
        QString text() const;
    };

    explicit PanelHeading(QWidget *parent);

    void setLines(const Lines &lines);
    const Lines &lines() const { return m_lines; }

    // The height the heading takes, in the screen's pixels.
    static int headingHeight();
    // Paints the heading at the top of `area`, whose units are the screen's pixels; the texts
    // on the left are cut with an ellipsis where they would run into those on the right.
    static void paint(QPainter &painter, const QRectF &area, const Lines &lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Lines m_lines;
};
