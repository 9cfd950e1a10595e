#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <string_view>
#include <vector>

// Writes a table of rows to a spreadsheet file: an .xlsx workbook (one sheet, streamed row by
// row so that memory stays flat whatever the row count) or a .csv text as a spreadsheet set
// to Portuguese (Brazil) opens it (UTF-8 with its byte-order mark, ";" between fields, dates
// as day/month/year, CRLF line ends; a text that would open as a formula, and an identifier
// with zeros on the left, as text: quoted, after an apostrophe). It reads nothing but the
// rows it is given: the screens hand it the rows they show, in the order they show them.
//
// The file is written under a temporary name in the same folder and renamed at the end: a
// cancelled or failed export leaves no file behind, and an existing file of the same name is
// replaced only by a complete one.
namespace TableExport {

// How a column's values are written.
enum class ColumnKind {
    Text,       // as text
    Identifier, // digits that name something (numbers with leading zeros): always text
    Number,     // a number
    Date,       // a calendar date: a date cell shown as dd/mm/yyyy
    DateTime,   // a date with the time of day: dd/mm/yyyy hh:mm:ss
};

struct Column {
    QString title;
    ColumnKind kind = ColumnKind::Text;
    int digits = 0; // Identifier: a number is written zero-padded to this many digits
};

// One value of a row. Dates are Julian day numbers; date-times Julian day times 86,400 plus
// the second of the day. Texts are UTF-8 bytes that stay valid until the next call.
struct Cell {
    enum class Kind { Null, Number, Real, Date, DateTime, Text };
    Kind kind = Kind::Null;
    qint64 number = 0;
    double real = 0;
    std::string_view text;
};

// The rows to write, row by row in the order given.
class Rows {
public:
    virtual ~Rows() = default;
    virtual const std::vector<Column> &columns() const = 0;
    virtual int rowCount() const = 0;
    virtual Cell cell(int row, int column) const = 0;
};

enum class Format { Xlsx, Csv };

// The format a file name asks for: ".csv" gives Csv, anything else Xlsx.
Format formatOf(const QString &path);

// Called now and then with the rows written so far; returning false stops the export.
using Progress = std::function<bool(int written, int total)>;

// Writes every row to `path`. Returns false when `progress` stopped it (no file is left);
// throws AppError, with a message naming the file, when the file cannot be written. A workbook
// names its sheet `sheetName` (cut to what a sheet's name may hold; "Planilha1" when empty).
bool write(const QString &path, const Rows &rows, const Progress &progress = {},
           const QString &sheetName = {});

// The chosen rows as tab-separated text with the titles on the first line, one row per
// line, as a spreadsheet pastes it cell by cell.
QString tabSeparated(const Rows &rows, const std::vector<int> &rowIndexes);

// A value as it is shown on screen (dates as day/month/year); empty for a null.
QString cellText(const Cell &cell, const Column &column);

} // namespace TableExport
