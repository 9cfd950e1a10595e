#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

// The visits panel's charts are drawn by Qt Charts, which brings OpenGL with it. They are made
// by a module of their own (charts/) that the client loads when a panel first opens, so that
// the program starts, and shows its login, without those libraries. Only Qt types cross.
namespace PanelCharts {

// One set of bars: its name (in the legend), its colour and a value per category.
struct Bars {
    QString name;
    QColor colour;
    QList<qreal> values;
};

// What one chart shows.
struct Chart {
    enum class Kind {
        StackedColumns, // one column per category, the sets stacked (the months)
        Bars,           // one horizontal bar per category, first at the bottom, labelled
    };
    Kind kind = Kind::Bars;
    QStringList categories;
    std::vector<Bars> sets;
    // The count axis, from 0 to axisTop with a tick every axisStep.
    int axisTop = 1;
    int axisStep = 1;
    QFont labelsFont;
    bool legend = false;
};

// The module's entry: makes chart views and draws in them.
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
};

// The module, loaded on the first call; throws AppError when it cannot be.
Module &module();

// The module's file where it is not beside the program or in its library folder (the tests'
// and benchmarks' build). Before the first module() call.
void setModuleFile(const QString &path);

} // namespace PanelCharts

// The module's one exported function, which module() looks up.
#define VISITAS_PANEL_CHARTS_ENTRY "visitasPanelCharts"
