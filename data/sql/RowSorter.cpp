/*
 * Computes sort orders without moving a row: each function sorts a list of row numbers by the
 * values they point to. Values 5, 3, 4 give the order 1, 2, 0.
 */
#include "data/sql/RowSorter.h"

#include "data/sql/RowStore.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace RowSorter {

namespace {

std::vector<int> identity(size_t count) {
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

} // namespace

std::vector<int> byColumn(const RowStore &rows, int f) {
    std::vector<int> order = identity(size_t(rows.rowCount()));
    if (rows.kind(f) == RowStore::Kind::Number) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rows.number(a, f) < rows.number(b, f); });
    } else if (rows.kind(f) == RowStore::Kind::Real) {
        // A null real is held as NaN, which compares false with everything and would break the
        // ordering std::stable_sort requires; minus infinity puts it first.
        auto key = [&](int r) {
            return rows.isNull(r, f) ? -std::numeric_limits<double>::infinity() : rows.real(r, f);
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    } else {
        // Null and empty texts both read as an empty view, so they mix in their earlier order.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rows.text(a, f) < rows.text(b, f); });
    }
    return order;
}

std::vector<int> byText(const std::vector<QString> &keys) {
    std::vector<int> order = identity(keys.size());
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return QString::compare(keys[size_t(a)], keys[size_t(b)]) < 0;
    });
    return order;
}

} // namespace RowSorter
