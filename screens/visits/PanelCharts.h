#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPainter;
class QRectF;
class QWidget;

// The visits panel's charts are drawn by Qt Charts, in a library of their own (charts/) that
// the screens know through this interface alone: only Qt types cross.
namespace PanelCharts {

// One set of bars: its name (in the legend), its colour and a value per category. A hatched
// set has dark diagonal lines over its colour, in its bars and in its legend key, so that a
// black-and-white print still tells it from a plain one.
struct Bars {
    QString name;
    QColor colour;
    QList<qreal> values;
    bool hatched = false;
};

// What one chart shows. Each category's value (a column's total, a bar's count) is written
// beside its bar: above a column, after a bar's end, in a dark colour on the white around it.
struct Chart {
    enum class Kind {
        StackedColumns, // one column per category, the sets stacked (the months)
        Bars,           // one horizontal bar per category, first at the bottom
    };
    Kind kind = Kind::Bars;
    // The categories' names as they should read. A bar's name longer than its room (a share
    // of the chart's width) is cut there, with an ellipsis, and cut again as the chart is
    // resized; a column's name is kept whole.
    QStringList categories;
    // A category's hint (tooltip), over its name and its bar: its full name or its numbers.
    QStringList hints;
    std::vector<Bars> sets;
    // The axes' titles: the categories' and the counts'.
    QString categoryTitle;
    QString valueTitle;
    // The count axis, from 0 to axisTop with a tick every axisStep.
    int axisTop = 1;
    int axisStep = 1;
    QFont labelsFont; // the axes' labels and the values; the axes' titles in its bold
    bool legend = false;
};

// The charts' maker: makes chart views and draws in them.
class Module {
public:
    virtual ~Module() = default;
    // An empty chart view named `name`, its title in titleFont and its legend in legendFont.
    virtual QWidget *newView(QWidget *parent, const QString &name, const QString &title,
                             const QFont &titleFont, const QFont &legendFont) = 0;
    // Replaces what `view` shows. A click on a bar calls onClick with its category's index.
    virtual void draw(QWidget *view, const Chart &chart,
                      const std::function<void(int)> &onClick) = 0;
    virtual void clear(QWidget *view) = 0;
    // Paints what `view` shows into `target` of the painter, the chart laid out anew for that
    // size (a printed page's share), not the screen's picture scaled. The painter's units are
    // taken for the screen's pixels: the fonts are those of the screen.
    virtual void paint(QWidget *view, QPainter &painter, const QRectF &target) = 0;
};

// The charts' maker, made on the first call.
Module &module();

} // namespace PanelCharts
