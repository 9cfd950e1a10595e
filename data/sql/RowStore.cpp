/*
 * Holds a query result as one array of plain values per column, with text bytes in a shared arena.
 * reset sets the column kinds; reading then pushes a value per column and calls endRow for each
 * row, and finish pads and trims the columns. Texts pass from pushText to store, directly or
 * through storeOnce, which reuses bytes already held; newBlock supplies the room. Later edits,
 * erasures and reorderings change values and text references, while stored bytes stay where they
 * are until the next reset.
 */
#include "data/sql/RowStore.h"

#include <QByteArrayView>
#include <QHash>

#include "data/sql/Errors.h"

#include <cmath>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t LargestRegionBlocks = 64; // 64 MiB

// malloc rather than new, because grow and trim resize this memory with realloc and Free releases
// it with free.
void *allocate(size_t bytes) {
    void *p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// Memory for a region of the arena: huge pages where the system gives them, so that filling it
// takes one page fault every 2 MiB rather than every 4 KiB.
char *allocateRegion(size_t bytes) {
#if defined(__linux__)
    if (bytes >= HugePage) {
        void *p = nullptr;
        // Huge pages need an aligned start; memory from posix_memalign is still released with
        // free.
        if (posix_memalign(&p, HugePage, bytes) != 0) throw std::bad_alloc();
        // Only a hint: if the system declines, the memory works with ordinary pages, so the result
        // is not checked.
        madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<char *>(p);
    }
#endif
    return static_cast<char *>(allocate(bytes));
}

} // namespace

// Makes room for value m_size, once push finds the capacity used up. At 256 values, chunk 1 is
// added with 512 places and the capacity becomes 768.
template <class T> void RowStore::Values<T>::grow() {
    const unsigned k = chunkOf(m_size);
    const size_t bytes = (FirstChunk << k) * sizeof(T);
    if (k < m_chunks.size()) {
        // The last chunk was trimmed: it takes its full size again.
        void *p = std::realloc(m_chunks[k].get(), bytes);
        if (!p) throw std::bad_alloc();
        (void)m_chunks[k].release();
        // realloc has already disposed of the old pointer, so it is released first; reset alone
        // would free it again.
        m_chunks[k].reset(static_cast<T *>(p));
    } else {
        m_chunks.emplace_back(static_cast<T *>(allocate(bytes)));
    }
    m_capacity = FirstChunk * ((size_t(2) << k) - 1);
}

// Only the last chunk has room to give back. With 300 values, 256 fill chunk 0 and chunk 1 shrinks
// from 512 places to 44.
template <class T> void RowStore::Values<T>::trim() {
    if (m_chunks.empty() || m_size == m_capacity) return;
    const size_t k = m_chunks.size() - 1;
    const size_t first = FirstChunk * ((size_t(1) << k) - 1);
    // An empty last chunk is dropped whole, which avoids a realloc to zero bytes.
    if (m_size == first) {
        m_chunks.pop_back();
    } else {
        // Shrinking in place: nothing is copied.
        void *p = std::realloc(m_chunks[k].get(), (m_size - first) * sizeof(T));
        if (p) {
            (void)m_chunks[k].release();
            m_chunks[k].reset(static_cast<T *>(p));
        }
    }
    // Set even if the shrink failed, so that the next push past the end goes through grow, which
    // restores the chunk's full size.
    m_capacity = m_size;
}

// push, in the header, calls grow from other files, while the bodies are here; each type in use
// has to be instantiated.
template class RowStore::Values<qint64>;
template class RowStore::Values<double>;
template class RowStore::Values<RowStore::TextRef>;

void RowStore::reset(const std::vector<Kind> &kinds) {
    m_columns.clear();
    m_columns.resize(kinds.size());
    m_seen.clear();
    m_seen.resize(kinds.size());
    for (size_t c = 0; c < kinds.size(); ++c)
        m_columns[c].kind = kinds[c];
    m_blocks.clear();
    m_regions.clear();
    m_spareBlocks = 0;
    // A "full" last block while there is none makes the first store open one.
    m_used = BlockSize;
    m_rows = 0;
}

void RowStore::newBlock(size_t places) {
    // A spare block lies right after the last one in the same region. Spares remain only after a
    // one-block request, so the last pointer is not null here.
    if (places == 1 && m_spareBlocks > 0) {
        m_blocks.push_back(m_blocks.back() + BlockSize);
        --m_spareBlocks;
        return;
    }
    // An offset has 32 bits, 20 for the place in the block and 12 for the block: at most 4096
    // blocks, 4 GiB.
    if (m_blocks.size() + places > (size_t(1) << (32 - BlockShift)))
        throw DbError(QStringLiteral("A consulta devolveu mais texto do que cabe na memória."));
    // Regions double with the text read so far: a short list takes one block, a million rows
    // take regions of 64 MiB. A value longer than a block gets a region of its own.
    const size_t blocks =
        places > 1 ? places : std::min(LargestRegionBlocks, std::max<size_t>(1, m_blocks.size()));
    m_regions.emplace_back(allocateRegion(blocks * BlockSize));
    m_blocks.push_back(m_regions.back().get());
    // The further places of a long value only keep the numbering; its bytes are reached through
    // the first pointer.
    for (size_t i = 1; i < places; ++i)
        m_blocks.push_back(nullptr);
    m_spareBlocks = blocks - places;
}

quint32 RowStore::store(const char *data, quint32 length) {
    // Offset 0 is a placeholder: text checks the length before it uses the offset.
    if (length == 0) return 0;
    if (length > BlockSize - m_used) {
        // A value never spans two blocks: a long one gets blocks of its own, counted as as
        // many block places as it covers so that offsets stay increasing.
        const size_t places = (size_t(length) + BlockSize - 1) / BlockSize;
        newBlock(places);
        const quint32 offset = quint32(m_blocks.size() - places) << BlockShift;
        std::memcpy(m_blocks[m_blocks.size() - places], data, length);
        // After a long value the last block counts as full, because its pointer is null and
        // nothing may be appended there. A value of 2.5 MiB takes three places.
        m_used = places > 1 ? BlockSize : length;
        return offset;
    }
    // At least one byte fits, so m_used is below BlockSize and does not touch the block number's
    // bits.
    const quint32 offset = (quint32(m_blocks.size() - 1) << BlockShift) | m_used;
    std::memcpy(m_blocks.back() + m_used, data, length);
    m_used += length;
    return offset;
}

// Each kind marks null inside the value itself: the smallest integer, NaN, or the reserved length.
// A real pushed as NaN therefore reads as null.
void RowStore::pushNull(int column) {
    Column &c = m_columns[size_t(column)];
    switch (c.kind) {
    case Kind::Number:
        c.number.push(NullNumber);
        break;
    case Kind::Real:
        c.real.push(std::nan(""));
        break;
    case Kind::Text:
        c.text.push(TextRef{});
        break;
    }
}

void RowStore::pushText(int column, const char *data, size_t length) {
    Column &c = m_columns[size_t(column)];
    // The largest 32-bit length means null, so a text must be shorter than that.
    if (length >= NullLength) throw DbError(QStringLiteral("Texto longo demais para a memória."));
    // m_seen is empty once finish has run, hence the size test before indexing it.
    if (length >= ShortestShared && size_t(column) < m_seen.size() &&
        m_seen[size_t(column)].looking) {
        c.text.push(storeOnce(m_seen[size_t(column)], data, quint32(length)));
        return;
    }
    c.text.push(TextRef{store(data, quint32(length)), quint32(length)});
}

RowStore::TextRef RowStore::storeOnce(Seen &seen, const char *data, quint32 length) {
    if (seen.places.empty()) seen.places.resize(256);
    const quint32 hash = quint32(qHash(QByteArrayView(data, qsizetype(length))));
    // The table's size is a power of two, so the mask does the work of a remainder. It is kept at
    // most half full, so probing meets an empty place and ends.
    size_t mask = seen.places.size() - 1;
    size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        const Seen::Place &place = seen.places[i];
        if (place.text.length == NullLength) break;
        if (place.hash == hash && place.text.length == length &&
            std::memcmp(bytesOf(place.text), data, length) == 0) {
            ++seen.found;
            ++seen.looked;
            return place.text;
        }
    }
    const TextRef text{store(data, length), length};
    seen.places[i] = {hash, text};
    ++seen.used;
    ++seen.looked;
    // Reached only by a new text, so a window can run past 1024 during repeats. With 500 of 1024
    // found the column stops looking; with 512 it goes on. Dropping the table is harmless to
    // earlier values, whose bytes are in the arena.
    if (seen.looked >= SeenWindow) {
        // Most of the window new: the column's texts seldom repeat.
        if (seen.found * 2 < seen.looked || seen.used >= MostSeen) {
            seen = Seen{};
            seen.looking = false;
            return text;
        }
        seen.looked = seen.found = 0;
    }
    // The 129th text doubles a table of 256. Entries move by their stored hash and need no
    // comparison, as they all differ.
    if (seen.used * 2 > seen.places.size()) {
        std::vector<Seen::Place> larger(seen.places.size() * 2);
        mask = larger.size() - 1;
        for (const Seen::Place &p : seen.places) {
            if (p.text.length == NullLength) continue;
            size_t j = p.hash & mask;
            while (larger[j].text.length != NullLength)
                j = (j + 1) & mask;
            larger[j] = p;
        }
        seen.places = std::move(larger);
    }
    return text;
}

size_t RowStore::textBytes() const {
    if (m_blocks.empty()) return 0;
    // Blocks before the last count in full, including ends left unused because the next value did
    // not fit.
    size_t bytes = (m_blocks.size() - 1) * size_t(BlockSize) + m_used;
    return bytes;
}

void RowStore::finish() {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column &c = m_columns[i];
        const size_t have = c.kind == Kind::Number ? c.number.size()
                            : c.kind == Kind::Real ? c.real.size()
                                                   : c.text.size();
        // Nulls go after the values a column already has, so a column that was pushed for each row
        // gets none.
        for (size_t r = have; r < size_t(m_rows); ++r)
            pushNull(int(i));
        c.number.trim();
        c.real.trim();
        c.text.trim();
    }
    m_seen.clear();
}

bool RowStore::isNull(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    switch (c.kind) {
    case Kind::Number:
        return c.number[size_t(row)] == NullNumber;
    case Kind::Real:
        return std::isnan(c.real[size_t(row)]);
    case Kind::Text:
        return c.text[size_t(row)].length == NullLength;
    }
    return true;
}

// The view points into the arena and lasts until reset, even if the cell is edited. Null and empty
// both give an empty view; isNull tells them apart. An offset of 2097160 is byte 8 of block 2.
std::string_view RowStore::text(int row, int column) const {
    const TextRef t = m_columns[size_t(column)].text[size_t(row)];
    if (t.length == NullLength || t.length == 0) return {};
    return {m_blocks[t.start >> BlockShift] + (t.start & (BlockSize - 1)), t.length};
}

void RowStore::setNull(int row, int column) {
    Column &c = m_columns[size_t(column)];
    switch (c.kind) {
    case Kind::Number:
        c.number[size_t(row)] = NullNumber;
        break;
    case Kind::Real:
        c.real[size_t(row)] = std::nan("");
        break;
    case Kind::Text:
        c.text[size_t(row)].length = NullLength;
        break;
    }
}

void RowStore::setText(int row, int column, std::string_view value) {
    // The old bytes stay in the arena: edits are few, and offsets never move.
    Column &c = m_columns[size_t(column)];
    if (value.size() >= NullLength) throw DbError(QStringLiteral("Texto longo demais."));
    // Other rows may share the old bytes, so the text is added rather than overwritten. The value
    // may itself be a view from text(), since blocks do not move.
    c.text[size_t(row)] =
        TextRef{store(value.data(), quint32(value.size())), quint32(value.size())};
}

void RowStore::appendNullRow() {
    for (size_t c = 0; c < m_columns.size(); ++c)
        pushNull(int(c));
    ++m_rows;
}

namespace {
// A column fills just the array of its kind; the other two are empty and skipped. Later values
// move up one place, so the order of rows is kept.
template <class V> void eraseAt(V &values, size_t row) {
    if (values.empty()) return;
    for (size_t i = row; i + 1 < values.size(); ++i)
        values[i] = values[i + 1];
    values.pop();
}
// Works through a copy, because a place written early may still have to be read. The order must
// name each row once: 2, 0, 1 turns a, b, c into c, a, b.
template <class T, class V> void reorder(V &values, const std::vector<int> &order) {
    if (values.empty()) return;
    std::vector<T> sorted(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = values[size_t(order[i])];
    for (size_t i = 0; i < sorted.size(); ++i)
        values[i] = sorted[i];
}
} // namespace

void RowStore::eraseRow(int row) {
    for (Column &c : m_columns) {
        eraseAt(c.number, size_t(row));
        eraseAt(c.real, size_t(row));
        eraseAt(c.text, size_t(row));
    }
    --m_rows;
}

void RowStore::permute(const std::vector<int> &order) {
    for (Column &c : m_columns) {
        reorder<qint64>(c.number, order);
        reorder<double>(c.real, order);
        reorder<TextRef>(c.text, order);
    }
}
