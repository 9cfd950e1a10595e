#pragma once

#include "reports/Fonts.h"
#include "reports/Layout.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <utility>

class QPainter;
class QPagedPaintDevice;

namespace report {

// What a page draws, in painting units (tenths of a report pixel) from the page's top left
// corner, in the order it is drawn: the bars by colour, the border lines, the rules, then the
// texts. Every way of putting a page on paper or in a file draws these.
struct RuleStroke {
    QLineF line;
    qreal width = 0;
    QColor color;
};
struct TextMark {
    QString text;
    ReportFace face;
    QColor color;
    QPointF baseline;  // where the text starts, on its baseline
    QRectF clip;       // what may show of a text too long for its room; empty when it fits
    ShapedText shaped; // its glyphs, when they were needed to know whether it fits
};
struct PageMarks {
    QList<std::pair<QColor, QList<QRectF>>> bars;
    QList<QLineF> borders; // one pixel wide, black
    QList<RuleStroke> rules;
    QList<TextMark> texts;
};
PageMarks pageMarks(const Page &page);

// Paints one laid-out page. The painter's transform must map report pixels (96 to the inch)
// onto the device; the page's white paper is the caller's.
void paintPage(QPainter &painter, const Page &page);

// Told, after each page painted, how many pages are done and how many the job has (0 while
// the report is still being laid out); answers false to stop the job there.
using Progress = std::function<bool(int done, int total)>;

// Prints the report on a paged device (a PDF writer, a printer): A4 in the report's
// orientation, no device margins. The pages are laid out again from the paginator's
// definition, one at a time, each dropped once painted: the job holds one page however long
// the report is, and the paginator's own pages (a preview's) are neither used nor added to.
// The pages of a printer's chosen range only, when fromPage/toPage (from 1) are given.
// Returns false when progress stopped it (the device then holds the pages painted so far).
// Throws AppError when the device cannot be painted on.
bool printReport(const Paginator &paginator, QPagedPaintDevice &device, int fromPage = 0,
                 int toPage = 0, const Progress &progress = {});

// How a PDF file is made: written directly from the laid-out pages (the fast way, with the
// fonts embedded by the report library itself), or painted on Qt's PDF writer, the way a
// printer is painted on (taken by the direct way for a face it cannot embed).
enum class PdfEngine { Direct, Painter };

// The report as a PDF document at path ("Documento PDF"), whose properties name it: title
// (the report's title), author (its definition's author) and creator ("visitas" and the
// version). Each page is laid out from the paginator's definition, written and dropped before
// the next is laid out, so that the memory a save takes does not grow with the report (the
// paginator's own pages are neither used nor added to). The file appears only when the whole
// document is written: a job stopped by progress (false is returned) or failed leaves no file
// and an older file at path as it was. Throws AppError when the file cannot be written.
bool writePdf(const Paginator &paginator, const QString &path, const Progress &progress = {},
              PdfEngine engine = PdfEngine::Direct);

// The document information of a finished PDF made by QPdfWriter, written again with an
// author, as an incremental update at its end (PDF 1.4, 3.4.5). Returns false when the
// document's end is not the one expected.
bool setPdfInformation(QByteArray &pdf, const QString &title, const QString &author,
                       const QString &creator);

} // namespace report
