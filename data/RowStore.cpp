#include "data/RowStore.h"

#include "data/Errors.h"

#include <cmath>
#include <cstring>

void RowStore::reset(const std::vector<Kind> &kinds) {
    m_columns.clear();
    m_columns.resize(kinds.size());
    for (size_t c = 0; c < kinds.size(); ++c)
        m_columns[c].kind = kinds[c];
    m_blocks.clear();
    m_used = BlockSize;
    m_rows = 0;
}

quint32 RowStore::store(const char *data, quint32 length) {
    if (length == 0) return 0;
    if (length > BlockSize - m_used) {
        // A value never spans two blocks: a long one gets a block of its own, counted as as
        // many block places as it covers so that offsets stay increasing.
        const size_t places = (size_t(length) + BlockSize - 1) / BlockSize;
        if (m_blocks.size() + places > (size_t(1) << (32 - BlockShift)))
            throw DbError(QStringLiteral("A consulta devolveu mais texto do que cabe na memória."));
        m_blocks.emplace_back(new char[places * BlockSize]);
        for (size_t i = 1; i < places; ++i)
            m_blocks.emplace_back();
        m_used = places > 1 ? BlockSize : 0;
        const quint32 offset = quint32(m_blocks.size() - places) << BlockShift;
        std::memcpy(m_blocks[m_blocks.size() - places].get(), data, length);
        if (places == 1) m_used = length;
        return offset;
    }
    const quint32 offset = (quint32(m_blocks.size() - 1) << BlockShift) | m_used;
    std::memcpy(m_blocks.back().get() + m_used, data, length);
    m_used += length;
    return offset;
}

void RowStore::pushNull(int column) {
    Column &c = m_columns[size_t(column)];
    switch (c.kind) {
    case Kind::Number:
        c.number.push_back(NullNumber);
        break;
    case Kind::Real:
        c.real.push_back(std::nan(""));
        break;
    case Kind::Text:
        c.start.push_back(0);
        c.length.push_back(NullLength);
        break;
    }
}

void RowStore::pushText(int column, const char *data, size_t length) {
    Column &c = m_columns[size_t(column)];
    if (length >= NullLength) throw DbError(QStringLiteral("Texto longo demais para a memória."));
    c.start.push_back(store(data, quint32(length)));
    c.length.push_back(quint32(length));
}

void RowStore::finish() {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column &c = m_columns[i];
        const size_t have = c.kind == Kind::Number ? c.number.size()
                            : c.kind == Kind::Real ? c.real.size()
                                                   : c.length.size();
        for (size_t r = have; r < size_t(m_rows); ++r)
            pushNull(int(i));
        c.number.shrink_to_fit();
        c.real.shrink_to_fit();
        c.start.shrink_to_fit();
        c.length.shrink_to_fit();
    }
}

bool RowStore::isNull(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    switch (c.kind) {
    case Kind::Number:
        return c.number[size_t(row)] == NullNumber;
    case Kind::Real:
        return std::isnan(c.real[size_t(row)]);
    case Kind::Text:
        return c.length[size_t(row)] == NullLength;
    }
    return true;
}

std::string_view RowStore::text(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    const quint32 length = c.length[size_t(row)];
    if (length == NullLength || length == 0) return {};
    const quint32 start = c.start[size_t(row)];
    return {m_blocks[start >> BlockShift].get() + (start & (BlockSize - 1)), length};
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
        c.length[size_t(row)] = NullLength;
        break;
    }
}

void RowStore::setText(int row, int column, std::string_view value) {
    // The old bytes stay in the arena: edits are few, and offsets never move.
    Column &c = m_columns[size_t(column)];
    if (value.size() >= NullLength) throw DbError(QStringLiteral("Texto longo demais."));
    c.start[size_t(row)] = store(value.data(), quint32(value.size()));
    c.length[size_t(row)] = quint32(value.size());
}

void RowStore::appendNullRow() {
    for (size_t c = 0; c < m_columns.size(); ++c)
        pushNull(int(c));
    ++m_rows;
}

void RowStore::eraseRow(int row) {
    for (Column &c : m_columns) {
        switch (c.kind) {
        case Kind::Number:
            c.number.erase(c.number.begin() + row);
            break;
        case Kind::Real:
            c.real.erase(c.real.begin() + row);
            break;
        case Kind::Text:
            c.start.erase(c.start.begin() + row);
            c.length.erase(c.length.begin() + row);
            break;
        }
    }
    --m_rows;
}

namespace {
template <class T> void reorder(std::vector<T> &values, const std::vector<int> &order) {
    if (values.empty()) return;
    std::vector<T> sorted(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = values[size_t(order[i])];
    values = std::move(sorted);
}
} // namespace

void RowStore::permute(const std::vector<int> &order) {
    for (Column &c : m_columns) {
        reorder(c.number, order);
        reorder(c.real, order);
        reorder(c.start, order);
        reorder(c.length, order);
    }
}
