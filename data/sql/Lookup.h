#pragma once

#include "data/sql/Field.h"

#include <QHash>
#include <QVariant>

class Dataset;

// Rows found by value: what locate, the lookup combo boxes and the lookup fields use.
//
// The first row holding each value of a field, compared by the value's text, is indexed at
// the field's first search and kept until a value or the order of the rows changes; a lookup
// field resolved for every row a grid shows then costs one hash look-up.
class ValueIndex {
public:
    // The first row of `dataset` whose field `field` holds value, or -1.
    int find(const Dataset &dataset, int field, const QVariant &value) const;
    void clear() { m_firstRow.clear(); }

private:
    mutable QHash<int, QHash<QString, int>> m_firstRow; // field -> value text -> row
};

// A lookup field's value for the key its row holds: resultField of the row of lookupDataset
// whose matchField holds key; null when there is none.
QVariant lookUp(const FieldDef &def, const QVariant &key);
