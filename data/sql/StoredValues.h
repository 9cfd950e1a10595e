#pragma once

#include "data/sql/Field.h"
#include "data/sql/RowStore.h"

#include <QList>
#include <QVariant>
#include <vector>

struct TimeParts;

// A field's value in a row store's plain form (see RowStore) and back: the one place that
// knows how each field type is held. A date is its Julian day, a date-time its Julian day
// times 86,400 plus its second of the day, a time its second of the day; a zero date
// ("0000-00-00") is kept, part by part, far below any Julian day, so that it sorts right
// after a null and a change check compares what the row really holds.
namespace StoredValues {

RowStore::Kind kind(FieldType type);
std::vector<RowStore::Kind> kinds(const QList<FieldDef> &fields);

// The number a date, date-time or time read from the server is held as.
qint64 fromTime(FieldType type, const TimeParts &parts);

// A held value as a QVariant (null: an invalid QVariant; a zero date: a ZeroDate).
QVariant value(const RowStore &rows, int row, int column, FieldType type);
// A held value as the grids show it, straight from the plain form where it can.
QString displayText(const RowStore &rows, int row, int column, const FieldDef &def);
// Whether a held date or date-time number is a zero date (no calendar date).
bool heldZeroDate(qint64 stored);
// Holds value (of the field's type, or a ZeroDate put back as it was read) in the row.
void store(RowStore &rows, int row, int column, FieldType type, const QVariant &value);

} // namespace StoredValues
