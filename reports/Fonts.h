#pragma once

#include "reports/Layout.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QStringList>

// The faces the reports name (Arial, Arial Narrow, Calibri, Tahoma) are used where they are
// installed; elsewhere Qt substitutes metric-compatible faces for them (Liberation Sans,
// Liberation Sans Narrow, Carlito), so the layouts keep the names they were drawn with.
namespace report {

// Painting works in tenths of a report pixel (960 to the inch), so that fonts keep their
// size on every device. A face of n points is as high as the screen draws it at 96 dots to the
// inch, n * 96 / 72 rounded to whole pixels, which is how the layouts were measured.
constexpr qreal UnitsPerPixel = 10;

// Installs the substitutions once; every function below calls it.
void installFontSubstitutions();

// The font for painting in tenths of a pixel, without hinting so that widths do not depend on
// the device.
QFont paintFont(const ReportFace &face);

// Metrics in report pixels.
qreal lineHeight(const ReportFace &face);
qreal ascent(const ReportFace &face);
qreal textWidth(const ReportFace &face, const QString &text);
qreal widestCharacter(const ReportFace &face); // no character of the face is wider

// A text as its face draws it on one line: the glyphs of each font that draws a part of it,
// placed from the text's origin on its baseline, in painting units (tenths of a pixel).
struct ShapedText {
    QList<QGlyphRun> runs;
    qreal width = 0;       // painting units
    bool oneToOne = false; // one run whose glyphs stand for the characters one by one, in order
};
// Each text is shaped once and kept: a listing prints the same names and dates over and over.
ShapedText shapedText(const ReportFace &face, const QString &text);
// The text shaped as a whole, as QPainter::drawText() shapes it, without the shortcuts of
// shapedText(); for checking them.
ShapedText shapedWhole(const ReportFace &face, const QString &text);

// The lines of text wrapped within width: line breaks kept, words moved to the next line,
// a word longer than the width broken where it must.
QStringList wrapText(const QString &text, const ReportFace &face, qreal width);

// Element builders for the layouts.
Element label(const QString &name, qreal left, qreal top, const QString &text,
              const ReportFace &font);
// A memo at (left, top) wrapping text within width; its height is its lines'.
Element memo(const QString &name, qreal left, qreal top, qreal width, const QString &text,
             const ReportFace &font);
// A row of `count` underscores in Tahoma 8 pt bold, printed as a line: 7 pixels each, as the
// face draws them at 96 dots to the inch.
Element rule(const QString &name, qreal left, qreal top, int count);
// Makes every rule of band reach at least the band's right edge (width, from the band's left):
// the rows of underscores are drawn to run past that edge and be cut there, but counted in
// 7-pixel underscores those that start left of the band fall a few pixels short of it.
void runRulesToEdge(Band &band, qreal width);
// A filled red rectangle.
Element bar(qreal left, qreal top, qreal width, qreal height);

} // namespace report
