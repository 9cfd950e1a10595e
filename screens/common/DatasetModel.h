#pragma once

#include "data/sql/Dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>

// The rows of a dataset as a table: one column per chosen field, in the order they were added.
// It follows the dataset's signals, so every view of it shows what the dataset holds now.
// Cells are formatted on demand from the rows the dataset keeps; nothing is copied.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra roles: CurrentRowRole (vertical header) is true on the dataset's current row;
    // FieldNameRole (horizontal header) is the column's field name.
    enum Role { CurrentRowRole = Qt::UserRole + 1, FieldNameRole };

    struct Column {
        QString field;
        QString title;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool checkBox = false; // shown as a check box
        QString checkedValue;  // the value shown ticked
        int fieldIndex = -1;   // resolved against the dataset's fields
    };

    explicit DatasetModel(QObject *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    void addColumn(const QString &field, const QString &title,
                   Qt::Alignment alignment = Qt::AlignLeft);
    // Shows a field as a check box: ticked when its text is checkedValue, clear otherwise.
    void setCheckBoxField(const QString &field, const QString &checkedValue);

    // The marker cell's column and the status field it stands for: its cells read the row's
    // status word to screen readers and in their hint, as their colour shows it.
    void setMarker(int column, const QString &statusField);

    const Column &column(int column) const { return m_columns.at(column); }
    QString fieldAt(int column) const;
    int columnOfField(const QString &field) const;
    bool isCheckBoxColumn(int column) const;
    bool isChecked(const QModelIndex &index) const;

    // The text of any field of a row, even one that has no column.
    QString textAt(int row, const QString &field) const;
    // The dataset's current row as the model knows it (-1 when none).
    int currentRow() const { return m_currentRow; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void resolveFields();
    void datasetReset();
    void datasetRowChanged(int row);
    void datasetRowsInserted(int row);
    void datasetRowRemoved(int row);
    void datasetLookupsChanged();
    void datasetCurrentChanged();

    QPointer<Dataset> m_dataset;
    QVector<Column> m_columns;
    QHash<QString, QString> m_checkBoxFields; // field -> ticked value
    int m_markerColumn = -1;
    QString m_markerField;
    int m_rowCount = 0;
    int m_currentRow = -1;
};
