#include "screens/common/DataGrid.h"

#include "screens/common/Edits.h"

#include "data/sql/Dataset.h"
#include "screens/Ufdm.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/GridExport.h"
#include "screens/common/Handlers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>

const QColor DataGrid::MarkerGreen(0, 128, 0);
const QColor DataGrid::MarkerRed(255, 0, 0);

namespace {

// The record indicator: a narrow vertical header that marks the current row with a triangle.
class RecordIndicator : public QHeaderView {
public:
    explicit RecordIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(DataGrid::RowHeight);
        setDefaultSectionSize(DataGrid::RowHeight);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override { return {14, QHeaderView::sizeHint().height()}; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (!model() ||
            !model()->headerData(logicalIndex, Qt::Vertical, DatasetModel::CurrentRowRole).toBool())
            return;
        painter->save();
        // The base painting leaves an empty clip region behind when it found none.
        painter->setClipRect(rect);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        const QPointF c = QRectF(rect).center();
        painter->drawPolygon(
            QPolygonF{{c.x() - 3, c.y() - 5}, {c.x() + 3, c.y()}, {c.x() - 3, c.y() + 5}});
        painter->restore();
    }

    // Row sizes never depend on their contents: nothing to measure for thousands of rows.
    QSize sectionSizeFromContents(int) const override { return {14, DataGrid::RowHeight}; }
};

// Paints check-box fields as a ticked or clear box, and the marker cell in its status colour.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const DatasetModel *model = m_grid->datasetModel();
        const bool checkBox = model->isCheckBoxColumn(index.column());
        std::optional<QColor> marker;
        if (index.column() == m_grid->markerColumn()) marker = m_grid->markerColorAt(index.row());
        if (!marker && !checkBox) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }

        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();

        if (marker) {
            // The status colour takes the whole cell, over the selection colour too.
            painter->fillRect(opt.rect, *marker);
            if (!checkBox) {
                opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
                const QRect textRect =
                    style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
                painter->save();
                painter->setFont(opt.font);
                painter->setPen(opt.palette.color(QPalette::Active, QPalette::Button));
                painter->drawText(
                    textRect, int(opt.displayAlignment),
                    opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
                painter->restore();
            }
        } else {
            // The normal background (white, or the selection) with no text under the box.
            opt.text.clear();
            opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        }
        if (checkBox) drawCheckBox(painter, opt, model->isChecked(index), style, widget);
    }

private:
    static void drawCheckBox(QPainter *painter, const QStyleOptionViewItem &cell, bool ticked,
                             QStyle *style, const QWidget *widget) {
        QStyleOptionViewItem box(cell);
        box.features |= QStyleOptionViewItem::HasCheckIndicator;
        box.checkState = ticked ? Qt::Checked : Qt::Unchecked;
        box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &box, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &box, widget);
        box.rect = QRect(cell.rect.x() + (cell.rect.width() - w) / 2,
                         cell.rect.y() + (cell.rect.height() - h) / 2, w, h);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    DataGrid *m_grid;
};

} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(this)) {
    setVerticalHeader(new RecordIndicator(this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setCheckBoxField(QStringLiteral("marcar"), QStringLiteral("1"));

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen (Shift, Ctrl) for Ctrl+C; the dataset follows the current one.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setSortingEnabled(false);
    setFont(narrowFont(10));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // White background; the selection looks the same with or without the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);

    QHeaderView *titles = horizontalHeader();
    titles->setFont(narrowFont(10, true));
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setSectionsMovable(true);
    titles->setFirstSectionMovable(true);
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setStretchLastSection(false);
    connect(titles, &QHeaderView::sectionClicked, this, &DataGrid::sectionClicked);
    connect(titles, &QHeaderView::sectionDoubleClicked, this, [this] { emit gridDoubleClicked(); });
    // The marker follows the first visual position: repaint when columns move.
    connect(titles, &QHeaderView::sectionMoved, this, [this] {
        m_model->setMarker(markerColumn(), m_statusField);
        viewport()->update();
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { rowChosen(current); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::updateSortIndicator);

    installEventFilter(this);
}

Dataset *DataGrid::dataset() const {
    return m_source ? m_source->dataset() : nullptr;
}

void DataGrid::setDataSource(DataSource *source) {
    if (Dataset *old = dataset()) disconnect(old, nullptr, this, nullptr);
    m_source = source;
    Dataset *ds = dataset();
    m_model->setDataset(ds);
    if (ds) connect(ds, &Dataset::currentChanged, this, &DataGrid::followDataset);
    updateSortIndicator();
    followDataset();
}

void DataGrid::addColumn(const QString &field, const QString &title, int width,
                         Qt::Alignment align) {
    m_model->addColumn(field, title, align);
    const int column = m_model->columnCount() - 1;
    horizontalHeader()->resizeSection(column,
                                      width > 0 ? width : horizontalHeader()->defaultSectionSize());
    m_model->setMarker(markerColumn(), m_statusField);
    updateSortIndicator();
}

void DataGrid::setCheckBoxField(const QString &field, const QString &checkedValue) {
    m_model->setCheckBoxField(field, checkedValue);
}

void DataGrid::setMarkerRule(const QString &statusField, const QString &greenWord,
                             const QString &redWord) {
    m_statusField = statusField;
    m_greenWord = greenWord;
    m_redWord = redWord;
    m_model->setMarker(markerColumn(), m_statusField);
    viewport()->update();
}

std::optional<QColor> DataGrid::markerColor(const QString &status) const {
    if (!m_greenWord.isEmpty() && status == m_greenWord) return MarkerGreen;
    if (!m_redWord.isEmpty() && status == m_redWord) return MarkerRed;
    return std::nullopt;
}

std::optional<QColor> DataGrid::markerColorAt(int row) const {
    if (m_statusField.isEmpty()) return std::nullopt;
    return markerColor(m_model->textAt(row, m_statusField));
}

int DataGrid::markerColumn() const {
    return horizontalHeader()->logicalIndex(0);
}

QString DataGrid::fieldAt(int column) const {
    return m_model->fieldAt(column);
}

QRect DataGrid::cellRect(int row, const QString &field) const {
    return visualRect(m_model->index(row, m_model->columnOfField(field)));
}

bool DataGrid::isDiscardedKey(const QKeyEvent &event) {
    return event.key() == Qt::Key_Delete && (event.modifiers() & Qt::ControlModifier);
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event) {
    // No record is ever deleted from a grid.
    if (watched == this && event->type() == QEvent::KeyPress &&
        isDiscardedKey(*static_cast<QKeyEvent *>(event)))
        return true;
    // Ctrl+C: the chosen rows with their titles, ready to paste into a spreadsheet.
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        GridExport::copySelection(*this);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A right click first makes the row under the pointer current.
        const QModelIndex at = indexAt(event->pos());
        if (at.isValid())
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    }
    if (!m_popup) return;
    QPoint global = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse && currentIndex().isValid())
        global = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    m_popup->popup(global);
    event->accept();
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    QTableView::mouseDoubleClickEvent(event);
    emit gridDoubleClicked();
}

void DataGrid::followDataset() {
    if (m_syncing) return;
    QScopedValueRollback guard(m_syncing, true);
    Dataset *ds = dataset();
    const int row = ds && ds->isOpen() ? ds->recNo() : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const int column = currentIndex().isValid() ? currentIndex().column() : markerColumn();
    const QModelIndex index = m_model->index(row, qMax(column, 0));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void DataGrid::rowChosen(const QModelIndex &current) {
    if (m_syncing || !current.isValid()) return;
    Dataset *ds = dataset();
    if (!ds || !ds->isOpen() || current.row() == ds->recNo()) return;
    runHandler([&] { ds->setRecNo(current.row()); });
    // Moving away may have failed (the pending row could not be posted): show where it is.
    if (ds->recNo() != current.row()) QTimer::singleShot(0, this, &DataGrid::followDataset);
}

void DataGrid::sectionClicked(int logicalIndex) {
    const QString field = m_model->fieldAt(logicalIndex);
    if (!field.isEmpty()) emit titleClicked(field);
    updateSortIndicator();
}

void DataGrid::updateSortIndicator() {
    Dataset *ds = dataset();
    const int column = ds ? m_model->columnOfField(ds->indexFieldNames()) : -1;
    horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
}
