#pragma once

#include "screens/common/DataSource.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <optional>

class DatasetModel;

// The record grid of the list screens: shows a data source's dataset read-only, a whole row
// at a time, and keeps its current row and the dataset's current row together.
//
// - A title row (bold, centred titles) whose sections can be moved and resized; a click on a
//   title (left button) emits titleClicked with the column's field, and the title of the
//   column the dataset is sorted by is drawn pressed.
// - A record indicator column marking the current row.
// - Check-box fields ("marcar" by default: "1" ticked, "0" clear).
// - The marker cell: the cell in the first visual position is filled green or red when the
//   row's status field holds the green or red word, with its value in the button-face
//   colour; every other cell keeps its normal look.
// - Ctrl+Delete (with or without Shift or Alt) is discarded.
// - A right click makes the row under the pointer current and then opens the popup menu;
//   a double click anywhere in the grid emits gridDoubleClicked().
class DataGrid : public QTableView {
    Q_OBJECT
public:
    static const QColor MarkerGreen; // RGB 0, 128, 0
    static const QColor MarkerRed;   // RGB 255, 0, 0
    static constexpr int RowHeight = 24;

    explicit DataGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_model; }

    // Adds a column; a width of 0 or less keeps the grid's default width.
    void addColumn(const QString &field, const QString &title, int width, Qt::Alignment align);
    // Shows a field as a check box, ticked when its text is checkedValue.
    void setCheckBoxField(const QString &field, const QString &checkedValue);

    // The marker cell: which field holds the status, and the words painted green and red
    // (exact, case-sensitive comparison).
    void setMarkerRule(const QString &statusField, const QString &greenWord,
                       const QString &redWord);
    std::optional<QColor> markerColor(const QString &status) const;
    // The marker colour of a row of the grid, or none.
    std::optional<QColor> markerColorAt(int row) const;
    // The column standing in the first visual position, whose cells carry the marker.
    int markerColumn() const;

    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    QMenu *popupMenu() const { return m_popup; }

    // The field shown in a column (logical index), empty when none.
    QString fieldAt(int column) const;
    // The rectangle of a cell in viewport coordinates, for a row and a field.
    QRect cellRect(int row, const QString &field) const;

    // True for the keys the grid swallows: Delete with Ctrl held.
    static bool isDiscardedKey(const QKeyEvent &event);

signals:
    void titleClicked(const QString &field);
    void gridDoubleClicked(); // anywhere: a row, an empty area or a title

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void followDataset();
    void rowChosen(const QModelIndex &current);
    void updateSortIndicator();
    void sectionClicked(int logicalIndex);

    DatasetModel *m_model;
    QPointer<DataSource> m_source;
    QPointer<QMenu> m_popup;
    QString m_statusField;
    QString m_greenWord;
    QString m_redWord;
    bool m_syncing = false;
};
