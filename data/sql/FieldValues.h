#pragma once

#include "data/sql/Field.h"

#include <QVariant>

// A field's values as the user types and reads them, and the check that the table keeps a
// value as it is. Pure functions of the field's declaration: no dataset, no connection.
namespace FieldValues {

// Empty: null, an empty text, or a zero date (which shows empty).
bool isEmpty(const QVariant &value);

// A field's plain edit text: numbers without display format, dates as day/month/year.
QString formatText(const FieldDef &def, const QVariant &value);
// The edit text with the display format ("00000": digits zero-padded).
QString formatDisplay(const FieldDef &def, const QVariant &value);
// Reads an edit text; throws ConversionError for a text that is no number, date or time.
QVariant parseText(const FieldDef &def, const QString &text);

// A value given for the field in the form the field holds: an Int from a text, a Date from a
// date-time or a text, a DateTime from a date or a text, a text from anything; an empty
// value of a field that is not a sized text becomes null.
QVariant normalized(const FieldDef &def, const QVariant &value);

// Throws, with a message naming the field by its label, when the table would not keep the
// value as it is: a text longer than the column holds (characters for a sized text, UTF-8
// bytes for a long text), a text with a NUL or with half of a UTF-16 surrogate pair, a CPF
// that is neither "999.999.999-99" nor blank, a date outside the years 1 to 9999.
void check(const FieldDef &def, const QVariant &value);

} // namespace FieldValues
