/*
 * Finds rows by value through a hash built per field on its first search. lookUp asks the other
 * dataset for the matching row, then reads the result field there. The hash goes stale when rows
 * change, so its owner must clear it.
 */
#include "data/sql/Lookup.h"

#include "data/sql/Dataset.h"

namespace {

// Null and an empty text share one key, so searching for either finds the other.
QString indexKey(const QVariant &v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

int ValueIndex::find(const Dataset &dataset, int field, const QVariant &value) const {
    auto it = m_firstRow.find(field);
    if (it == m_firstRow.end()) {
        QHash<QString, int> index;
        const int count = dataset.recordCount();
        index.reserve(count);
        // From the last row up, so that the first row of each value is the one kept.
        for (int r = count - 1; r >= 0; --r)
            index.insert(indexKey(dataset.valueAt(r, field)), r);
        it = m_firstRow.insert(field, index);
    }
    return it->value(indexKey(value), -1);
}

QVariant lookUp(const FieldDef &def, const QVariant &key) {
    const Dataset *from = def.lookupDataset;
    if (!from) return {};
    const int found = from->findRow(def.matchField, key);
    if (found < 0) return {};
    return from->valueAt(found, from->fieldIndex(def.resultField));
}
