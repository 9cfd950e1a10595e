#pragma once

#include <QtGlobal>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

// Rows kept column by column. Numbers, dates, date-times and times are plain integers (a date
// is its Julian day, a date-time its Julian day times 86,400 plus the second of the day, a time
// the second of the day); texts are UTF-8 bytes in one arena shared by the columns, each value
// an offset and a length. Nothing is converted until a value is asked for.
class RowStore {
public:
    enum class Kind { Number, Real, Text };
    static constexpr qint64 NullNumber = std::numeric_limits<qint64>::min();

    void reset(const std::vector<Kind> &kinds);
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    Kind kind(int column) const { return m_columns[size_t(column)].kind; }

    // Reading a result: push one value per column, then end the row.
    void pushNull(int column);
    void pushNumber(int column, qint64 value) { m_columns[size_t(column)].number.push_back(value); }
    void pushReal(int column, double value) { m_columns[size_t(column)].real.push_back(value); }
    void pushText(int column, const char *data, size_t length);
    void endRow() { ++m_rows; }
    // Fills the columns that the result did not bring with nulls, and gives back spare room.
    void finish();

    bool isNull(int row, int column) const;
    qint64 number(int row, int column) const {
        return m_columns[size_t(column)].number[size_t(row)];
    }
    double real(int row, int column) const { return m_columns[size_t(column)].real[size_t(row)]; }
    std::string_view text(int row, int column) const;

    void setNull(int row, int column);
    void setNumber(int row, int column, qint64 value) {
        m_columns[size_t(column)].number[size_t(row)] = value;
    }
    void setReal(int row, int column, double value) {
        m_columns[size_t(column)].real[size_t(row)] = value;
    }
    void setText(int row, int column, std::string_view value);

    void appendNullRow();
    void eraseRow(int row);
    // Reorders the rows: row i becomes the old row order[i].
    void permute(const std::vector<int> &order);

private:
    static constexpr quint32 NullLength = 0xFFFFFFFFu;
    static constexpr unsigned BlockShift = 20; // 1 MiB blocks
    static constexpr quint32 BlockSize = 1u << BlockShift;

    struct Column {
        Kind kind = Kind::Text;
        std::vector<qint64> number;
        std::vector<double> real;
        std::vector<quint32> start;
        std::vector<quint32> length;
    };
    quint32 store(const char *data, quint32 length);

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    quint32 m_used = BlockSize; // bytes used in the last block
    int m_rows = 0;
};
