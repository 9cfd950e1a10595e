#pragma once

#include <QString>
#include <vector>

class RowStore;

// The orders that sort rows ascending, stable (rows of equal values keep their order): entry
// i is the row that goes to place i, as RowStore::permute takes it.
namespace RowSorter {

// By the values one column holds in their plain form: numbers, days and seconds by value (a
// null, held as the smallest number, first), texts by their characters (empty first).
std::vector<int> byColumn(const RowStore &rows, int column);
// By a text per row (a computed field's values).
std::vector<int> byText(const std::vector<QString> &keys);

} // namespace RowSorter
