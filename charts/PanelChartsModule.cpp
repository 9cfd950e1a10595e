// The visits panel's charts, drawn by Qt Charts (screens/visits/PanelCharts): nothing here but
// Qt.
#include "screens/visits/PanelCharts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLegend>
#include <QPainter>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using PanelCharts::Chart;

// The values written beside the bars: dark on the chart's white.
const QColor ValueColour(0x21, 0x21, 0x21);
// The chart's margins, and the share of its width the bars' names and their title may take.
constexpr int Margin = 4;
constexpr qreal NamesShare = 0.4;
// Between a bar's name and the plot, and between the names and their title.
constexpr qreal NameGap = 6;
// Marks the texts the module writes among the chart's children, so that clear() finds them.
constexpr int OwnItemKey = 0x7669;

// The brush of a set: its colour, with dark diagonal lines when hatched.
QBrush setBrush(const PanelCharts::Bars &bars) {
    if (!bars.hatched) return QBrush(bars.colour);
    // Thin lines far apart: the colour stays the bar's, lighter than a plain set's in greys.
    const int side = 9;
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(bars.colour);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(bars.colour.darker(250), 1.1));
    // The diagonal, and its parallels through the two other corners, so that the tiles join.
    p.drawLine(QPointF(0, side), QPointF(side, 0));
    p.drawLine(QPointF(-side / 2.0, side / 2.0), QPointF(side / 2.0, -side / 2.0));
    p.drawLine(QPointF(side / 2.0, side * 1.5), QPointF(side * 1.5, side / 2.0));
    p.end();
    return QBrush(tile);
}

// A chart's title, fonts and theme, without data.
QChart *newChart(const QString &title, const QFont &titleFont, const QFont &legendFont) {
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(titleFont);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTheme(QChart::ChartThemeLight);
    chart->legend()->setFont(legendFont);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeRectangle);
    chart->setMargins(QMargins(Margin, Margin, Margin, Margin));
    return chart;
}

QAbstractBarSeries *seriesOf(QChart *chart) {
    const QList<QAbstractSeries *> series = chart->series();
    return series.isEmpty() ? nullptr : qobject_cast<QAbstractBarSeries *>(series.first());
}

// The names of horizontal bars as they fit `room`: whole when they do, otherwise cut with an
// ellipsis; never two alike, which the axis would take for one category.
QStringList fitted(const QStringList &names, const QFont &font, qreal room) {
    const QFontMetricsF metrics(font);
    QStringList out;
    for (const QString &name : names) {
        QString text = metrics.horizontalAdvance(name) <= room
                           ? name
                           : metrics.elidedText(name, Qt::ElideRight, room);
        // Never empty, which the axis would not take either.
        if (text.isEmpty()) text = QString(QChar(0x2026));
        while (out.contains(text))
            text += u' ';
        out << text;
    }
    return out;
}

QFont titlesFont(const Chart &data) {
    QFont titles = data.labelsFont;
    titles.setBold(true);
    return titles;
}

// The room of the names of horizontal bars: their share of the chart's width, less their
// title's line and the gaps.
qreal namesRoom(QChart *chart, const Chart &data) {
    const qreal title =
        data.categoryTitle.isEmpty() ? 0 : QFontMetricsF(titlesFont(data)).height() + NameGap;
    return NamesShare * (chart->size().width() - 2 * Margin) - title - NameGap;
}

// Each category's value: a column's total, a bar's count.
QList<qreal> totals(const Chart &data) {
    QList<qreal> sums(data.categories.size(), 0);
    for (const PanelCharts::Bars &bars : data.sets)
        for (qsizetype i = 0; i < sums.size() && i < bars.values.size(); ++i)
            sums[i] += bars.values[i];
    return sums;
}

// The texts the module writes into a chart itself: each category's value and, for
// horizontal bars, each bar's name and the names' title.
struct Texts {
    QList<QGraphicsSimpleTextItem *> values;
    QList<QGraphicsSimpleTextItem *> names;
    QGraphicsSimpleTextItem *title = nullptr;
};

// Puts each value beside its bar, centred above a column or after a bar's end, each bar's
// name on its left and their title, upright, on the chart's left edge. A value wider than its
// column's share of the plot (a period of many months) is left out rather than written over
// its neighbours; the column's hint still says it.
void placeTexts(QChart *chart, QAbstractBarSeries *series, const Chart &data, const Texts &texts) {
    const bool stacked = data.kind == Chart::Kind::StackedColumns;
    const QList<qreal> sums = totals(data);
    const QRectF plot = chart->plotArea();
    const qreal slot = plot.width() / qreal(std::max<qsizetype>(1, sums.size()));
    for (qsizetype i = 0; i < texts.values.size(); ++i) {
        QGraphicsSimpleTextItem *value = texts.values[i];
        const QRectF box = value->boundingRect();
        if (stacked) {
            const QPointF top = chart->mapToPosition(QPointF(qreal(i), sums[i]), series);
            value->setPos(top.x() - box.width() / 2, top.y() - box.height() - 1);
            value->setVisible(box.width() < slot);
        } else {
            const QPointF end = chart->mapToPosition(QPointF(sums[i], qreal(i)), series);
            value->setPos(end.x() + 4, end.y() - box.height() / 2);
        }
    }
    for (qsizetype i = 0; i < texts.names.size(); ++i) {
        QGraphicsSimpleTextItem *name = texts.names[i];
        const QRectF box = name->boundingRect();
        const QPointF start = chart->mapToPosition(QPointF(0, qreal(i)), series);
        name->setPos(plot.left() - NameGap - box.width(), start.y() - box.height() / 2);
    }
    if (texts.title) {
        // Turned a quarter left about its top left corner: its width runs up the edge.
        const QRectF box = texts.title->boundingRect();
        texts.title->setPos(Margin, plot.center().y() + box.width() / 2);
    }
}

// Keeps the room of the bars' names and their title in the chart's left margin.
void reserveNames(QChart *chart, const Texts &texts) {
    qreal widest = 0;
    for (const QGraphicsSimpleTextItem *name : texts.names)
        widest = std::max(widest, name->boundingRect().width());
    const qreal title = texts.title ? texts.title->boundingRect().height() + NameGap : 0;
    const int left = Margin + int(std::ceil(title + widest));
    if (chart->margins().left() != left) chart->setMargins(QMargins(left, Margin, Margin, Margin));
}

QGraphicsSimpleTextItem *newText(QChart *chart, const QString &text, const QFont &font,
                                 const QBrush &brush) {
    auto *item = new QGraphicsSimpleTextItem(text, chart);
    item->setFont(font);
    item->setBrush(brush);
    item->setZValue(1000);
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setData(OwnItemKey, true);
    return item;
}

// Draws `data` in `chart`, which holds no series.
QAbstractBarSeries *build(QChart *chart, const Chart &data) {
    const bool stacked = data.kind == Chart::Kind::StackedColumns;
    QAbstractBarSeries *series = stacked ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                         : new QHorizontalBarSeries;
    for (const PanelCharts::Bars &bars : data.sets) {
        auto *set = new QBarSet(bars.name);
        set->setBrush(setBrush(bars));
        set->setBorderColor(bars.colour.darker(150));
        set->append(bars.values);
        series->append(set);
    }
    chart->addSeries(series);

    const QFont titles = titlesFont(data);
    auto *categories = new QBarCategoryAxis;
    const QStringList names =
        stacked ? data.categories
                : fitted(data.categories, data.labelsFont, namesRoom(chart, data));
    categories->append(names);
    categories->setLabelsFont(data.labelsFont);
    // The bars' names and their title are written by placeTexts (below).
    categories->setLabelsVisible(stacked);
    if (stacked) categories->setTitleText(data.categoryTitle);
    categories->setTitleFont(titles);
    chart->addAxis(categories, stacked ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);

    auto *values = new QValueAxis;
    values->setRange(0, data.axisTop);
    values->setTickType(QValueAxis::TicksDynamic);
    values->setTickAnchor(0);
    values->setTickInterval(data.axisStep);
    values->setLabelFormat(QStringLiteral("%d"));
    values->setLabelsFont(data.labelsFont);
    values->setTitleText(data.valueTitle);
    values->setTitleFont(titles);
    chart->addAxis(values, stacked ? Qt::AlignLeft : Qt::AlignBottom);
    series->attachAxis(values);

    chart->legend()->setVisible(data.legend);
    if (data.legend) chart->legend()->setAlignment(Qt::AlignRight);

    // The values, and the bars' names: Qt Charts cuts a name down to "..." when its bar's band
    // is lower than a line of text (ten bars in a short chart), so the names and their title
    // are written here, in the axis's colours, in a margin kept for them.
    auto texts = std::make_shared<Texts>();
    for (const qreal value : totals(data))
        texts->values << newText(chart, QString::number(std::llround(value)), data.labelsFont,
                                 ValueColour);
    if (!stacked) {
        if (!data.categoryTitle.isEmpty()) {
            texts->title = newText(chart, data.categoryTitle, titles, categories->titleBrush());
            texts->title->setRotation(-90);
        }
        for (const QString &name : names)
            texts->names << newText(chart, name, data.labelsFont, categories->labelsBrush());
        reserveNames(chart, *texts);
    }
    QObject::connect(chart, &QChart::plotAreaChanged, series,
                     [chart, series, data, texts] { placeTexts(chart, series, data, *texts); });

    // The bars' names fitted again to the chart's new width.
    if (!stacked)
        QObject::connect(chart, &QGraphicsWidget::geometryChanged, series,
                         [chart, series, categories, data, texts] {
                             const QStringList names =
                                 fitted(data.categories, data.labelsFont, namesRoom(chart, data));
                             if (names == categories->categories()) return;
                             categories->setCategories(names);
                             for (qsizetype i = 0; i < texts->names.size(); ++i)
                                 texts->names[i]->setText(names.value(i));
                             reserveNames(chart, *texts);
                             placeTexts(chart, series, data, *texts);
                         });
    placeTexts(chart, series, data, *texts);
    return series;
}

void clearChart(QChart *chart) {
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    for (QGraphicsItem *item : chart->childItems())
        if (item->data(OwnItemKey).toBool()) delete item;
    chart->setMargins(QMargins(Margin, Margin, Margin, Margin));
}

// The category under a point of the chart (its coordinates), or -1: a bar's band from the
// names on its left to the plot's right edge, a column's from the plot's top to the names
// below it.
int categoryAt(QChart *chart, QAbstractBarSeries *series, const Chart &data, const QPointF &at) {
    const qsizetype count = data.categories.size();
    if (!series || count == 0) return -1;
    const QRectF plot = chart->plotArea();
    if (data.kind == Chart::Kind::StackedColumns) {
        if (at.y() < plot.top()) return -1;
        const qreal width = plot.width() / qreal(count);
        const int i = int(std::floor((at.x() - plot.left()) / width));
        return i >= 0 && i < count ? i : -1;
    }
    if (at.x() > plot.right()) return -1;
    const qreal height = plot.height() / qreal(count);
    // The first category is at the bottom.
    const int i = int(std::floor((plot.bottom() - at.y()) / height));
    return i >= 0 && i < count ? i : -1;
}

// A chart's view: it keeps what it shows, to say a category's hint and to paint it anew.
class View : public QChartView {
public:
    View(QChart *chart, QWidget *parent, const QFont &titleFont, const QFont &legendFont)
        : QChartView(chart, parent), titleFont(titleFont), legendFont(legendFont) {}

    const QFont titleFont;
    const QFont legendFont;
    std::optional<Chart> shown;

protected:
    bool viewportEvent(QEvent *event) override {
        if (event->type() != QEvent::ToolTip) return QChartView::viewportEvent(event);
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = shown ? categoryAt(chart(), seriesOf(chart()), *shown,
                                         chart()->mapFromScene(mapToScene(help->pos())))
                            : -1;
        const QString hint = i >= 0 ? shown->hints.value(i) : QString();
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), hint, this);
        }
        return true;
    }
};

class Charts : public PanelCharts::Module {
public:
    QWidget *newView(QWidget *parent, const QString &name, const QString &title,
                     const QFont &titleFont, const QFont &legendFont) override {
        auto *view =
            new View(newChart(title, titleFont, legendFont), parent, titleFont, legendFont);
        view->setObjectName(name);
        // White around the chart, as on the panel's white area and on paper.
        view->setBackgroundBrush(Qt::white);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFocusPolicy(Qt::NoFocus);
        return view;
    }

    void clear(QWidget *view) override {
        clearChart(static_cast<View *>(view)->chart());
        static_cast<View *>(view)->shown.reset();
    }

    void draw(QWidget *view, const Chart &data, const std::function<void(int)> &onClick) override {
        clear(view);
        auto *v = static_cast<View *>(view);
        QAbstractBarSeries *series = build(v->chart(), data);
        v->shown = data;
        // Laid out now, not at the next turn of the event loop: what is grabbed or painted
        // right after is the new chart.
        v->chart()->layout()->activate();
        v->chart()->legend()->layout()->activate();
        if (onClick)
            QObject::connect(series, &QAbstractBarSeries::clicked, view,
                             [onClick](int index, QBarSet *) { onClick(index); });
    }

    void paint(QWidget *view, QPainter &painter, const QRectF &target) override {
        auto *v = static_cast<View *>(view);
        QGraphicsScene scene;
        QChart *chart = newChart(v->chart()->title(), v->titleFont, v->legendFont);
        scene.addItem(chart);
        chart->setGeometry(QRectF(QPointF(), target.size()));
        if (v->shown) build(chart, *v->shown);
        chart->layout()->activate();
        chart->legend()->layout()->activate();
        scene.render(&painter, target, QRectF(QPointF(), target.size()));
    }
};

} // namespace

PanelCharts::Module &PanelCharts::module() {
    static Charts charts;
    return charts;
}
