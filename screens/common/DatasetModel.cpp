#include "screens/common/DatasetModel.h"

#include "data/sql/Dataset.h"

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(Dataset *dataset) {
    if (m_dataset == dataset) return;
    beginResetModel();
    if (m_dataset) disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::reset, this, &DatasetModel::datasetReset);
        connect(dataset, &Dataset::rowChanged, this, &DatasetModel::datasetRowChanged);
        connect(dataset, &Dataset::rowsInserted, this, &DatasetModel::datasetRowsInserted);
        connect(dataset, &Dataset::rowRemoved, this, &DatasetModel::datasetRowRemoved);
        connect(dataset, &Dataset::lookupsChanged, this, &DatasetModel::datasetLookupsChanged);
        connect(dataset, &Dataset::currentChanged, this, &DatasetModel::datasetCurrentChanged);
    }
    resolveFields();
    m_rowCount = dataset ? dataset->recordCount() : 0;
    m_currentRow = dataset ? dataset->recNo() : -1;
    endResetModel();
}

void DatasetModel::addColumn(const QString &field, const QString &title, Qt::Alignment alignment) {
    const int at = int(m_columns.size());
    beginInsertColumns({}, at, at);
    Column column;
    column.field = field;
    column.title = title;
    column.alignment = alignment;
    const auto ticked = m_checkBoxFields.constFind(field);
    column.checkBox = ticked != m_checkBoxFields.constEnd();
    if (column.checkBox) column.checkedValue = *ticked;
    column.fieldIndex = m_dataset ? m_dataset->fieldIndex(field) : -1;
    m_columns.append(column);
    endInsertColumns();
}

void DatasetModel::setCheckBoxField(const QString &field, const QString &checkedValue) {
    m_checkBoxFields.insert(field, checkedValue);
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].field != field) continue;
        m_columns[c].checkBox = true;
        m_columns[c].checkedValue = checkedValue;
        if (m_rowCount > 0) emit dataChanged(index(0, c), index(m_rowCount - 1, c));
    }
}

QString DatasetModel::fieldAt(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column].field : QString();
}

int DatasetModel::columnOfField(const QString &field) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field == field) return c;
    return -1;
}

bool DatasetModel::isCheckBoxColumn(int column) const {
    return column >= 0 && column < m_columns.size() && m_columns[column].checkBox;
}

bool DatasetModel::isChecked(const QModelIndex &index) const {
    if (!isCheckBoxColumn(index.column()) || !m_dataset) return false;
    const Column &c = m_columns[index.column()];
    return m_dataset->displayTextAt(index.row(), c.fieldIndex) == c.checkedValue;
}

QString DatasetModel::textAt(int row, const QString &field) const {
    if (!m_dataset || row < 0 || row >= m_rowCount) return {};
    return m_dataset->displayTextAt(row, m_dataset->fieldIndex(field));
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!m_dataset || !index.isValid() || index.row() >= m_rowCount) return {};
    const Column &c = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return m_dataset->displayTextAt(index.row(), c.fieldIndex);
    case Qt::TextAlignmentRole:
        return int(c.alignment | Qt::AlignVCenter);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        if (index.column() != m_markerColumn || m_markerField.isEmpty()) return {};
        return textAt(index.row(), m_markerField);
    case Qt::CheckStateRole:
        if (!c.checkBox) return {};
        return m_dataset->displayTextAt(index.row(), c.fieldIndex) == c.checkedValue
                   ? Qt::Checked
                   : Qt::Unchecked;
    default:
        return {};
    }
}

void DatasetModel::setMarker(int column, const QString &statusField) {
    if (column == m_markerColumn && statusField == m_markerField) return;
    m_markerColumn = column;
    m_markerField = statusField;
    if (m_rowCount > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1),
                         {Qt::AccessibleTextRole, Qt::ToolTipRole});
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The record indicator: no numbers, only a mark on the current row.
        if (role == CurrentRowRole) return section == m_currentRow;
        return {};
    }
    if (section < 0 || section >= m_columns.size()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns[section].title;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case FieldNameRole:
        return m_columns[section].field;
    default:
        return {};
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void DatasetModel::resolveFields() {
    for (Column &c : m_columns)
        c.fieldIndex = m_dataset ? m_dataset->fieldIndex(c.field) : -1;
}

void DatasetModel::datasetReset() {
    beginResetModel();
    resolveFields(); // fields the query brought may have moved
    m_rowCount = m_dataset->recordCount();
    m_currentRow = m_dataset->recNo();
    endResetModel();
}

void DatasetModel::datasetRowChanged(int row) {
    if (row < 0 || row >= m_rowCount || m_columns.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DatasetModel::datasetRowsInserted(int row) {
    beginInsertRows({}, row, row);
    ++m_rowCount;
    if (m_currentRow >= row) ++m_currentRow;
    endInsertRows();
}

void DatasetModel::datasetRowRemoved(int row) {
    if (row < 0 || row >= m_rowCount) return;
    beginRemoveRows({}, row, row);
    --m_rowCount;
    if (m_currentRow == row)
        m_currentRow = -1;
    else if (m_currentRow > row)
        --m_currentRow;
    endRemoveRows();
}

void DatasetModel::datasetLookupsChanged() {
    if (m_rowCount == 0 || m_columns.isEmpty()) return;
    emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_columns.size()) - 1));
}

void DatasetModel::datasetCurrentChanged() {
    const int before = m_currentRow;
    m_currentRow = m_dataset->recNo();
    if (before == m_currentRow) return;
    if (before >= 0 && before < m_rowCount) emit headerDataChanged(Qt::Vertical, before, before);
    if (m_currentRow >= 0 && m_currentRow < m_rowCount)
        emit headerDataChanged(Qt::Vertical, m_currentRow, m_currentRow);
}
