#pragma once

#include "export/TableExport.h"

#include <QString>
#include <functional>
#include <vector>

class DataGrid;
class Dataset;
class QUrl;
class QWidget;

// The rows of a grid as the user sees them, for the spreadsheet writer: the dataset's rows
// in the grid's order, the grid's columns in their places on screen (the check-box marker
// column left out), under the grid's titles. Values are read from the dataset as it holds
// them, so dates stay dates and numbers numbers.
class GridRows : public TableExport::Rows {
public:
    explicit GridRows(const DataGrid &grid);

    const std::vector<TableExport::Column> &columns() const override { return m_columns; }
    int rowCount() const override;
    TableExport::Cell cell(int row, int column) const override;

private:
    const Dataset *m_dataset = nullptr;
    std::vector<TableExport::Column> m_columns;
    std::vector<int> m_fields;     // the dataset's field index of each column
    mutable QByteArray m_computed; // the text of the last computed (lookup) value
};

namespace GridExport {

// The list screens' export: asks where to save (.xlsx or .csv), in the folder of the last
// export, then writes the grid's rows with a progress window that can stop it; a stopped
// export leaves no file. `baseName` names the suggested file and the workbook's sheet. Once
// written, says where and offers to open its folder.
void exportGrid(QWidget *parent, DataGrid &grid, const QString &baseName);

// Writes the grid's rows to `path` as exportGrid does once the file is chosen. Returns false
// when the user stopped it.
bool writeWithProgress(QWidget *parent, DataGrid &grid, const QString &path,
                       const QString &sheetName = {});

// Opens a folder in the desktop's file manager (tests replace it).
extern std::function<void(const QUrl &)> folderOpener;

// The selected rows (in the grid's order) as tab-separated text with the titles, put on the
// clipboard.
void copySelection(DataGrid &grid);

// The filters of the save window.
extern const QString XlsxFilter; // "Pasta de trabalho do Excel (*.xlsx)"
extern const QString CsvFilter;  // "CSV separado por ponto e vírgula (*.csv)"

} // namespace GridExport
