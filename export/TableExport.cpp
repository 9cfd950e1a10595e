#include "export/TableExport.h"

#include "data/sql/Errors.h"
#include "export/XlsxLibrary.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace TableExport {

namespace {

constexpr int ProgressEvery = 2000; // rows between two progress calls
constexpr int MaxWidth = 80;        // characters: longer texts wrap the view, not the column
// Julian day of 30 December 1899, the spreadsheets' day zero.
constexpr qint64 SpreadsheetEpoch = 2415019;
// 1 March 1900: spreadsheets count a 29 February 1900 that never was, so only later days
// map one to one onto their serial numbers; earlier ones are written as text.
constexpr qint64 FirstSerialDay = 2415080;

QString fileError(const QString &path, const QString &why) {
    return QStringLiteral("Não foi possível gravar o arquivo %1.\n%2")
        .arg(QDir::toNativeSeparators(path), why);
}

QDate dateOf(qint64 julianDay) {
    return QDate::fromJulianDay(julianDay);
}

void splitDateTime(qint64 value, qint64 &day, int &second) {
    day = value / 86400;
    qint64 rest = value % 86400;
    if (rest < 0) {
        rest += 86400;
        --day;
    }
    second = int(rest);
}

// Characters of a UTF-8 text (the bytes that begin a character).
int characters(std::string_view text) {
    int n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string padded(qint64 number, int digits) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%0*lld", std::max(digits, 1),
                                static_cast<long long>(number));
    return std::string(buffer, size_t(std::max(n, 0)));
}

// ---- xlsx -------------------------------------------------------------------------------

class Workbook {
public:
    ~Workbook() {
        if (m_book)
            xlsxwriter().lxw_workbook_free(m_book); // an export that stopped: nothing is written
    }
    lxw_workbook *open(const QByteArray &path, const QByteArray &tmpdir) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char *>(tmpdir.constData());
        m_book = xlsxwriter().workbook_new_opt(path.constData(), &options);
        return m_book;
    }
    lxw_error close() {
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return xlsxwriter().workbook_close(book);
    }

private:
    lxw_workbook *m_book = nullptr;
};

// A sheet's name: at most 31 characters, none of []:*?/\ and not starting or ending with an
// apostrophe, as spreadsheet programs demand.
QByteArray sheetNameOf(const QString &name) {
    QString clean;
    for (const QChar c : name.simplified())
        if (!QStringLiteral("[]:*?/\\").contains(c)) clean += c;
    clean = clean.left(31);
    while (clean.startsWith(QLatin1Char('\'')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('\'')))
        clean.chop(1);
    return (clean.isEmpty() ? QStringLiteral("Planilha1") : clean).toUtf8();
}

bool writeXlsx(const QString &target, const QString &temporary, const Rows &rows,
               const Progress &progress, const QString &sheetName) {
    const std::vector<Column> &columns = rows.columns();
    const int columnCount = int(columns.size());
    const XlsxLibrary &xl = xlsxwriter();
    Workbook book;
    lxw_workbook *wb = book.open(QFile::encodeName(temporary), QFile::encodeName(QDir::tempPath()));
    if (!wb) throw AppError(fileError(target, QStringLiteral("A planilha não pôde ser criada.")));
    lxw_worksheet *sheet = xl.workbook_add_worksheet(wb, sheetNameOf(sheetName).constData());
    lxw_format *bold = xl.workbook_add_format(wb);
    xl.format_set_bold(bold);
    lxw_format *dateFormat = xl.workbook_add_format(wb);
    xl.format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format *dateTimeFormat = xl.workbook_add_format(wb);
    xl.format_set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm:ss");

    std::vector<int> widths(size_t(columnCount), 0);
    std::string buffer;
    auto writeText = [&](lxw_row_t r, lxw_col_t c, std::string_view text, lxw_format *format) {
        buffer.assign(text.data(), text.size());
        xl.worksheet_write_string(sheet, r, c, buffer.c_str(), format);
        widths[c] = std::max(widths[c], characters(text));
    };

    for (int c = 0; c < columnCount; ++c) {
        const QByteArray title = columns[size_t(c)].title.trimmed().toUtf8();
        writeText(0, lxw_col_t(c), std::string_view(title.constData(), size_t(title.size())), bold);
    }
    xl.worksheet_freeze_panes(sheet, 1, 0);

    const int total = rows.rowCount();
    // The titles carry a filter over every row.
    if (columnCount > 0)
        xl.worksheet_autofilter(sheet, 0, 0, lxw_row_t(total), lxw_col_t(columnCount - 1));
    for (int r = 0; r < total; ++r) {
        if (progress && r % ProgressEvery == 0 && r > 0 && !progress(r, total)) return false;
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < columnCount; ++c) {
            const Column &column = columns[size_t(c)];
            const lxw_col_t col = lxw_col_t(c);
            const Cell cell = rows.cell(r, c);
            switch (cell.kind) {
            case Cell::Kind::Null:
                break;
            case Cell::Kind::Number:
                if (column.kind == ColumnKind::Identifier || column.kind == ColumnKind::Text) {
                    const std::string text = padded(cell.number, column.digits);
                    writeText(row, col, text, nullptr);
                } else {
                    xl.worksheet_write_number(sheet, row, col, double(cell.number), nullptr);
                    widths[col] = std::max(widths[col], int(padded(cell.number, 1).size()));
                }
                break;
            case Cell::Kind::Real:
                xl.worksheet_write_number(sheet, row, col, cell.real, nullptr);
                widths[col] = std::max(widths[col], 12);
                break;
            case Cell::Kind::Date:
                if (cell.number >= FirstSerialDay) {
                    xl.worksheet_write_number(sheet, row, col,
                                              double(cell.number - SpreadsheetEpoch), dateFormat);
                    widths[col] = std::max(widths[col], 10);
                } else {
                    writeText(row, col, cellText(cell, column).toStdString(), nullptr);
                }
                break;
            case Cell::Kind::DateTime: {
                qint64 day = 0;
                int second = 0;
                splitDateTime(cell.number, day, second);
                if (day >= FirstSerialDay) {
                    xl.worksheet_write_number(sheet, row, col,
                                              double(day - SpreadsheetEpoch) + second / 86400.0,
                                              dateTimeFormat);
                    widths[col] = std::max(widths[col], 19);
                } else {
                    writeText(row, col, cellText(cell, column).toStdString(), nullptr);
                }
                break;
            }
            case Cell::Kind::Text:
                writeText(row, col, cell.text, nullptr);
                break;
            }
        }
    }
    if (progress && !progress(total, total)) return false;
    for (int c = 0; c < columnCount; ++c)
        xl.worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                std::min(widths[size_t(c)], MaxWidth) + 2.0, nullptr);
    const lxw_error error = book.close();
    if (error != LXW_NO_ERROR)
        throw AppError(fileError(target, QString::fromUtf8(xl.lxw_strerror(error))));
    return true;
}

// ---- csv --------------------------------------------------------------------------------

void appendCsvField(QByteArray &out, const QString &value, bool forceQuotes = false) {
    const bool quote = forceQuotes || value.contains(u';') || value.contains(u'"') ||
                       value.contains(u'\n') || value.contains(u'\r');
    if (!quote) {
        out += value.toUtf8();
        return;
    }
    QString escaped = value;
    escaped.replace(u'"', QStringLiteral("\"\""));
    out += '"';
    out += escaped.toUtf8();
    out += '"';
}

// A text a spreadsheet may take for a formula when it opens the file: one that starts with
// "=", "+", "-", "@", a tab or a carriage return.
bool readsAsFormula(const QString &text) {
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == u'\r';
}

// Digits that a spreadsheet would turn into a number and so change: zeros on the left
// ("00150" would be 150) or more digits than it keeps (15).
bool losesAsNumber(const QString &text) {
    if (text.size() < 2 ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    return text.front() == u'0' || text.size() > 15;
}

// One value of a row as a CSV field. A spreadsheet reads a CSV field by its look, so:
// - A text cell (what someone typed) that would read as a formula is written as spreadsheet
//   programs document for such a text: quoted, after a single apostrophe. The apostrophe
//   marks the cell as text; the spreadsheet shows it (or hides it) and runs nothing.
// - Identifiers keep their zeros the same way: an identifier column's numbers, and a text
//   made only of digits that a spreadsheet would change ("00150" would be 150). The form
//   that hides the mark, ="00150", is itself a formula, and a quoted "00150" alone is read
//   as the number all the same.
// - A number, amount, date or date-time cell is never marked: it is the number or date it
//   looks like, and "-5" there is minus five, not a formula.
// The workbook export needs none of this: its cells are typed.
void appendCsvCell(QByteArray &out, const Cell &cell, const Column &column) {
    const QString text = cellText(cell, column);
    bool asText = false;
    switch (cell.kind) {
    case Cell::Kind::Text:
        asText = readsAsFormula(text) || losesAsNumber(text);
        break;
    case Cell::Kind::Number:
        asText = column.kind == ColumnKind::Identifier ||
                 (column.kind == ColumnKind::Text && losesAsNumber(text));
        break;
    case Cell::Kind::Null:
    case Cell::Kind::Real:
    case Cell::Kind::Date:
    case Cell::Kind::DateTime:
        break;
    }
    if (asText)
        appendCsvField(out, u'\'' + text, true);
    else
        appendCsvField(out, text);
}

bool writeCsv(const QString &target, const Rows &rows, const Progress &progress) {
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) throw AppError(fileError(target, file.errorString()));
    const std::vector<Column> &columns = rows.columns();
    QByteArray out("\xEF\xBB\xBF"); // the byte-order mark tells spreadsheets it is UTF-8
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c) out += ';';
        appendCsvField(out, columns[c].title.trimmed());
    }
    out += "\r\n";
    const int total = rows.rowCount();
    for (int r = 0; r < total; ++r) {
        if (progress && r % ProgressEvery == 0 && r > 0) {
            if (!progress(r, total)) {
                file.cancelWriting();
                return false;
            }
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) out += ';';
            appendCsvCell(out, rows.cell(r, int(c)), columns[c]);
        }
        out += "\r\n";
        if (out.size() > (1 << 16)) {
            if (file.write(out) != out.size()) break;
            out.clear();
        }
    }
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return false;
    }
    file.write(out);
    if (!file.commit()) throw AppError(fileError(target, file.errorString()));
    return true;
}

} // namespace

Format formatOf(const QString &path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? Format::Csv : Format::Xlsx;
}

QString cellText(const Cell &cell, const Column &column) {
    switch (cell.kind) {
    case Cell::Kind::Null:
        return {};
    case Cell::Kind::Number:
        if (column.kind == ColumnKind::Identifier || column.kind == ColumnKind::Text)
            return QString::fromStdString(padded(cell.number, column.digits));
        return QString::number(cell.number);
    case Cell::Kind::Real:
        return QString::number(cell.real, 'f', 2).replace(u'.', u',');
    case Cell::Kind::Date:
        return dateOf(cell.number).toString(QStringLiteral("dd/MM/yyyy"));
    case Cell::Kind::DateTime: {
        qint64 day = 0;
        int second = 0;
        splitDateTime(cell.number, day, second);
        return dateOf(day).toString(QStringLiteral("dd/MM/yyyy")) + u' ' +
               QTime(0, 0).addSecs(second).toString(QStringLiteral("hh:mm:ss"));
    }
    case Cell::Kind::Text:
        return QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
    }
    return {};
}

bool write(const QString &path, const Rows &rows, const Progress &progress,
           const QString &sheetName) {
    if (formatOf(path) == Format::Csv) return writeCsv(path, rows, progress);

    // The workbook is written beside its final place under a name of its own, then renamed.
    // The name is reserved as a new file with the permissions any new file of the user gets
    // (a temporary file's would be private to him).
    const QFileInfo info(path);
    QString temporary;
    for (int attempt = 0; temporary.isEmpty(); ++attempt) {
        const QString candidate = info.absoluteDir().filePath(
            QStringLiteral("~%1.%2")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        QFile reserve(candidate);
        if (reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            temporary = candidate;
        else if (attempt >= 20 || !QFile::exists(candidate))
            throw AppError(fileError(path, reserve.errorString()));
    }
    bool written = false;
    try {
        written = writeXlsx(path, temporary, rows, progress, sheetName);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    if (!written) {
        QFile::remove(temporary);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                            QFile::encodeName(path).toStdString(), error);
    if (error) {
        QFile::remove(temporary);
        throw AppError(fileError(path, QString::fromStdString(error.message())));
    }
    return true;
}

QString tabSeparated(const Rows &rows, const std::vector<int> &rowIndexes) {
    const std::vector<Column> &columns = rows.columns();
    auto clean = [](QString text) {
        // A tab or a line end inside a value would split it across cells.
        for (QChar &ch : text)
            if (ch == u'\t' || ch == u'\n' || ch == u'\r') ch = u' ';
        return text;
    };
    QString out;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c) out += u'\t';
        out += clean(columns[c].title.trimmed());
    }
    out += u'\n';
    for (const int r : rowIndexes) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) out += u'\t';
            out += clean(cellText(rows.cell(r, int(c)), columns[c]));
        }
        out += u'\n';
    }
    return out;
}

} // namespace TableExport
