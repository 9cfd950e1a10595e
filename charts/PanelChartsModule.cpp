// The visits panel's charts, drawn by Qt Charts. Built as a module that the client loads when
// a panel first opens (screens/visits/PanelCharts): nothing here but Qt.
#include "screens/visits/PanelCharts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace {

QChart *chartOf(QWidget *view) {
    return static_cast<QChartView *>(view)->chart();
}

class Charts : public PanelCharts::Module {
public:
    QWidget *newView(QWidget *parent, const QString &name, const QString &title,
                     const QFont &titleFont, const QFont &legendFont) override {
        auto *chart = new QChart;
        chart->setTitle(title);
        chart->setTitleFont(titleFont);
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setTheme(QChart::ChartThemeLight);
        chart->legend()->setFont(legendFont);
        chart->setMargins(QMargins(4, 4, 4, 4));
        auto *view = new QChartView(chart, parent);
        view->setObjectName(name);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFocusPolicy(Qt::NoFocus);
        return view;
    }

    void clear(QWidget *view) override {
        QChart *chart = chartOf(view);
        chart->removeAllSeries();
        for (QAbstractAxis *axis : chart->axes()) {
            chart->removeAxis(axis);
            delete axis;
        }
    }

    void draw(QWidget *view, const PanelCharts::Chart &data,
              const std::function<void(int)> &onClick) override {
        clear(view);
        QChart *chart = chartOf(view);
        const bool stacked = data.kind == PanelCharts::Chart::Kind::StackedColumns;
        QAbstractBarSeries *series = stacked
                                         ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                         : new QHorizontalBarSeries;
        for (const PanelCharts::Bars &bars : data.sets) {
            auto *set = new QBarSet(bars.name);
            set->setColor(bars.colour);
            if (!stacked) set->setLabelColor(Qt::black);
            set->append(bars.values);
            series->append(set);
        }
        if (!stacked) {
            series->setLabelsVisible(true);
            series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
        }
        chart->addSeries(series);

        auto *categories = new QBarCategoryAxis;
        categories->append(data.categories);
        categories->setLabelsFont(data.labelsFont);
        chart->addAxis(categories, stacked ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(categories);

        auto *values = new QValueAxis;
        values->setRange(0, data.axisTop);
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        values->setTickInterval(data.axisStep);
        values->setLabelFormat(QStringLiteral("%d"));
        values->setLabelsFont(data.labelsFont);
        chart->addAxis(values, stacked ? Qt::AlignLeft : Qt::AlignBottom);
        series->attachAxis(values);

        chart->legend()->setVisible(data.legend);
        if (data.legend) chart->legend()->setAlignment(Qt::AlignRight);
        if (onClick)
            QObject::connect(series, &QAbstractBarSeries::clicked, view,
                             [onClick](int index, QBarSet *) { onClick(index); });
    }
};

} // namespace

extern "C" Q_DECL_EXPORT PanelCharts::Module *visitasPanelCharts() {
    static Charts charts;
    return &charts;
}
