#pragma once

#include <QtGlobal>
#include <bit>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

// Rows kept column by column. Numbers, dates, date-times and times are plain integers (a date
// is its Julian day, a date-time its Julian day times 86,400 plus the second of the day, a time
// the second of the day); texts are UTF-8 bytes in one arena shared by the columns, each value
// an offset and a length. Nothing is converted until a value is asked for.
//
// A large result is read without moving anything already read: a column grows by chunks that
// double in size, and the arena by regions that double in size (up to 64 MiB), handed to the
// system as huge pages where it offers them, so that the memory of a million rows is touched
// once and with few page faults.
//
// While a result is read, a text that its column has already brought (a visit's copy of its
// entity's contract, the entity's name, the analyst's) is kept once: the column remembers the
// texts it has seen, and the same text again takes the same bytes. A column whose texts seldom
// repeat (most of a window of its values are new) stops looking, and so does one with too
// many different texts; short texts are not looked for. The arena only grows (a text changed
// later gets bytes of its own), so shared bytes never change.
class RowStore {
public:
    enum class Kind { Number, Real, Text };
    static constexpr qint64 NullNumber = std::numeric_limits<qint64>::min();

    RowStore() = default;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void reset(const std::vector<Kind> &kinds);
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    Kind kind(int column) const { return m_columns[size_t(column)].kind; }

    // Reading a result: push one value per column, then end the row.
    void pushNull(int column);
    void pushNumber(int column, qint64 value) { m_columns[size_t(column)].number.push(value); }
    void pushReal(int column, double value) { m_columns[size_t(column)].real.push(value); }
    void pushText(int column, const char *data, size_t length);
    void endRow() { ++m_rows; }
    // Fills the columns that the result did not bring with nulls, gives back spare room, and
    // forgets the texts seen while reading.
    void finish();
    // The bytes the texts take in the arena (each text repeated while reading counted once).
    size_t textBytes() const;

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

    struct Free {
        void operator()(void *p) const { std::free(p); }
    };

    // The values of one column: chunk k holds FirstChunk << k values, so that value i lives in
    // chunk bit_width((i + FirstChunk) >> FirstShift) - 1. Appending never moves a value.
    template <class T> class Values {
    public:
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        T &operator[](size_t i) { return slot(i); }
        const T &operator[](size_t i) const { return const_cast<Values *>(this)->slot(i); }
        void push(T value) {
            if (m_size == m_capacity) grow();
            slot(m_size++) = value;
        }
        void pop() { --m_size; }
        // Gives the unused end of the last chunk back to the allocator (in place).
        void trim();

    private:
        static constexpr unsigned FirstShift = 8;
        static constexpr size_t FirstChunk = size_t(1) << FirstShift;
        static unsigned chunkOf(size_t i) {
            return unsigned(std::bit_width((i + FirstChunk) >> FirstShift)) - 1;
        }
        T &slot(size_t i) {
            const unsigned k = chunkOf(i);
            return m_chunks[k].get()[i + FirstChunk - (FirstChunk << k)];
        }
        void grow();
        std::vector<std::unique_ptr<T, Free>> m_chunks;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    struct TextRef {
        quint32 start = 0;
        quint32 length = NullLength;
    };
    struct Column {
        Kind kind = Kind::Text;
        Values<qint64> number;
        Values<double> real;
        Values<TextRef> text;
    };
    quint32 store(const char *data, quint32 length);
    void newBlock(size_t places);
    const char *bytesOf(TextRef t) const {
        return m_blocks[t.start >> BlockShift] + (t.start & (BlockSize - 1));
    }

    // The texts a column has brought while reading, by their hash (open addressing; an empty
    // place has a null text).
    struct Seen {
        struct Place {
            quint32 hash = 0;
            TextRef text;
        };
        std::vector<Place> places;
        size_t used = 0;
        quint32 looked = 0; // in the current window
        quint32 found = 0;
        bool looking = true;
    };
    static constexpr quint32 ShortestShared = 16; // bytes: shorter texts are stored as they come
    static constexpr quint32 SeenWindow = 1024;   // values judged at a time
    static constexpr size_t MostSeen = size_t(1) << 16; // different texts remembered at most
    TextRef storeOnce(Seen &seen, const char *data, quint32 length);

    std::vector<Column> m_columns;
    std::vector<Seen> m_seen; // by column, while a result is read
    // The arena: 1 MiB blocks carved out of regions; a value never spans two blocks.
    std::vector<char *> m_blocks;
    std::vector<std::unique_ptr<char, Free>> m_regions;
    size_t m_spareBlocks = 0;   // blocks of the last region not yet in use
    quint32 m_used = BlockSize; // bytes used in the last block
    int m_rows = 0;
};
