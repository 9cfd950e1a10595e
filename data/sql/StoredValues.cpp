/*
 * Converts field values between the plain numbers and text of a row store and the QVariants or
 * display strings used above it. Values from the server enter through fromTime, edited values
 * through store, and both produce the same encoding, which value and displayText decode. Dates,
 * date-times and times are whole numbers, so sorting and comparing need no date objects. Dates
 * that the calendar rejects take a separate range of numbers, which has to be tested before a
 * number is treated as a day or a count of seconds.
 */
#include "data/sql/StoredValues.h"

#include "data/sql/Connection.h"
#include "data/sql/FieldValues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <limits>

namespace {

constexpr qint64 SecondsPerDay = 86400;

qint64 secondOfDay(const TimeParts &t) {
    return qint64(t.hour) * 3600 + qint64(t.minute) * 60 + qint64(t.second);
}

// A zero date is stored as its parts packed above ZeroDateBase, far below any Julian day (a
// null is the smallest number, a zero date comes right after it when rows are sorted).
constexpr qint64 ZeroDateBase = RowStore::NullNumber + 1;
// The range is 2^42 wide, about 4.4 * 10^12. The largest packed value for year 9999, with every
// other part at its maximum, is 359,423,999,999, so it fits with room to spare.
constexpr qint64 ZeroDateLimit = ZeroDateBase + (qint64(1) << 42);

bool isZeroDate(qint64 stored) {
    return stored >= ZeroDateBase && stored < ZeroDateLimit;
}

// Mixed-radix packing with the year as the highest part, so the numbers sort chronologically.
// Month takes radix 13 and day 32 because both may be zero. For 2020-05-00 the first step gives
// 2020 * 13 + 5 = 26265, from which unpacking recovers 26265 / 13 = 2020, remainder 5. Each part
// below the year must stay under its radix, or it would spill into the next one.
qint64 packZeroDate(const ZeroDate &z) {
    const qint64 packed =
        ((((qint64(z.year) * 13 + z.month) * 32 + z.day) * 24 + z.hour) * 60 + z.minute) * 60 +
        z.second;
    return ZeroDateBase + packed;
}

// Peels the parts off in the reverse order of packZeroDate; the radices in the two functions must
// stay the same.
ZeroDate unpackZeroDate(qint64 stored) {
    qint64 packed = stored - ZeroDateBase;
    ZeroDate z;
    z.second = int(packed % 60);
    packed /= 60;
    z.minute = int(packed % 60);
    packed /= 60;
    z.hour = int(packed % 24);
    packed /= 24;
    z.day = int(packed % 32);
    packed /= 32;
    z.month = int(packed % 13);
    z.year = int(packed / 13);
    return z;
}

// A date as its Julian day, or a zero date as it was read.
qint64 dayOf(const TimeParts &t) {
    // QDate rejects a zero year, month or day as well as days a month does not have, such as 31
    // February, so all of these take the packed form. The clamps keep each part below its radix.
    const QDate d(t.year, t.month, t.day);
    if (d.isValid()) return d.toJulianDay();
    return packZeroDate({t.year, std::clamp(t.month, 0, 12), std::clamp(t.day, 0, 31),
                         std::clamp(t.hour, 0, 23), std::clamp(t.minute, 0, 59),
                         std::clamp(t.second, 0, 59)});
}

// A date-time as its Julian day times the seconds of a day plus its second of the day.
qint64 dateTimeOf(const TimeParts &t) {
    const qint64 day = dayOf(t);
    // A zero date already carries its time parts and must stay as it is: multiplying it would move
    // it out of the range that isZeroDate recognises. An ordinary date such as 2000-01-01 12:34:56
    // becomes 2451545 * 86400 + 45296 = 211813533296.
    return isZeroDate(day) ? day : day * SecondsPerDay + secondOfDay(t);
}

QDate dateOf(qint64 packed) {
    return QDate::fromJulianDay(packed / SecondsPerDay);
}

// Writes value as `digits` decimal digits at out.
void putDigits(char16_t *out, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

// "dd/MM/yyyy", and " HH:mm:ss" when withTime.
QString dateText(qint64 julianDay, int secondOfDay, bool withTime) {
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(julianDay).getDate(&y, &m, &d);
    // Ten characters for the date and nine for the time. The buffer has no terminator, so the
    // length is passed to QString explicitly.
    char16_t buffer[19];
    putDigits(buffer, d, 2);
    buffer[2] = u'/';
    putDigits(buffer + 3, m, 2);
    buffer[5] = u'/';
    putDigits(buffer + 6, y, 4);
    if (!withTime) return QString(reinterpret_cast<const QChar *>(buffer), 10);
    buffer[10] = u' ';
    // For 45296 the three divisions give 12, 34 and 56.
    putDigits(buffer + 11, secondOfDay / 3600, 2);
    buffer[13] = u':';
    putDigits(buffer + 14, secondOfDay / 60 % 60, 2);
    buffer[16] = u':';
    putDigits(buffer + 17, secondOfDay % 60, 2);
    return QString(reinterpret_cast<const QChar *>(buffer), 19);
}

QString timeText(int secondOfDay) {
    char16_t buffer[8];
    putDigits(buffer, secondOfDay / 3600, 2);
    buffer[2] = u':';
    putDigits(buffer + 3, secondOfDay / 60 % 60, 2);
    buffer[5] = u':';
    putDigits(buffer + 6, secondOfDay % 60, 2);
    return QString(reinterpret_cast<const QChar *>(buffer), 8);
}

} // namespace

namespace StoredValues {

bool heldZeroDate(qint64 stored) {
    return isZeroDate(stored);
}

// Chooses the store's column representation. Whole numbers, dates and times share one kind, so the
// field type is needed again to tell what a held number means.
RowStore::Kind kind(FieldType type) {
    switch (type) {
    case FieldType::Int:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time:
        return RowStore::Kind::Number;
    case FieldType::Float:
        return RowStore::Kind::Real;
    case FieldType::String:
    case FieldType::Text:
        return RowStore::Kind::Text;
    }
    return RowStore::Kind::Text;
}

std::vector<RowStore::Kind> kinds(const QList<FieldDef> &fields) {
    std::vector<RowStore::Kind> result;
    result.reserve(size_t(fields.size()));
    for (const FieldDef &def : fields)
        result.push_back(kind(def.type));
    return result;
}

qint64 fromTime(FieldType type, const TimeParts &t) {
    switch (type) {
    case FieldType::Date:
        return dayOf(t);
    case FieldType::Time:
        // Keeps the result within one day, the range a QTime covers: 25:00:00 is 90000 seconds and
        // is held as 3600.
        return secondOfDay(t) % SecondsPerDay;
    default:
        return dateTimeOf(t);
    }
}

// The null test comes first, so the null marker never reaches the decoding below.
QVariant value(const RowStore &rows, int row, int f, FieldType type) {
    if (rows.isNull(row, f)) return {};
    switch (type) {
    case FieldType::Int: {
        const qint64 v = rows.number(row, f);
        // Numbers that fit give an int variant and larger ones a 64-bit variant, so the variant's
        // type can differ between rows of the same field.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant(qlonglong(v));
    }
    case FieldType::Float:
        return QVariant(rows.real(row, f));
    case FieldType::Date:
        if (isZeroDate(rows.number(row, f)))
            return QVariant::fromValue(unpackZeroDate(rows.number(row, f)));
        return QVariant(QDate::fromJulianDay(rows.number(row, f)));
    case FieldType::DateTime: {
        const qint64 packed = rows.number(row, f);
        if (isZeroDate(packed)) return QVariant::fromValue(unpackZeroDate(packed));
        // The quotient is the Julian day and the remainder the second of the day, which is scaled
        // to the milliseconds QTime expects.
        return QVariant(QDateTime(
            dateOf(packed), QTime::fromMSecsSinceStartOfDay(int(packed % SecondsPerDay) * 1000)));
    }
    case FieldType::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(rows.number(row, f)) * 1000));
    case FieldType::String:
    case FieldType::Text: {
        const std::string_view t = rows.text(row, f);
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    }
    return {};
}

QString displayText(const RowStore &rows, int row, int f, const FieldDef &def) {
    if (rows.isNull(row, f)) return {};
    // The common cases straight from the stored form, without a QVariant in between.
    switch (def.type) {
    case FieldType::String:
    case FieldType::Text: {
        const std::string_view t = rows.text(row, f);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case FieldType::Date:
        // A zero date is shown as empty text, just like a null, although value still tells the two
        // apart.
        if (isZeroDate(rows.number(row, f))) return {};
        return dateText(rows.number(row, f), 0, false);
    case FieldType::DateTime: {
        const qint64 packed = rows.number(row, f);
        if (isZeroDate(packed)) return {};
        const int second = int(packed % SecondsPerDay);
        // The time is left out at exactly midnight, so such a date-time looks like a plain date.
        return dateText(packed / SecondsPerDay, second, second != 0);
    }
    case FieldType::Time:
        return timeText(int(rows.number(row, f)));
    case FieldType::Int:
        // Without a display format the number is printed directly; with one it goes through the
        // general formatter below, as Float values do.
        if (def.displayFormat.isEmpty()) return QString::number(rows.number(row, f));
        break;
    case FieldType::Float:
        break;
    }
    return FieldValues::formatDisplay(def, value(rows, row, f, def.type));
}

// Writes one value in the encoding that fromTime uses. An invalid or null variant is held as null,
// and so is a date, date-time or time that does not convert to a valid one.
void store(RowStore &rows, int row, int f, FieldType type, const QVariant &v) {
    if (!v.isValid() || v.isNull()) {
        rows.setNull(row, f);
        return;
    }
    // Tested ahead of the switch so that the parts go back unchanged instead of passing through
    // the date conversions.
    if (v.typeId() == qMetaTypeId<ZeroDate>()) {
        // Only a cancelled edit puts a zero date back, as it was read.
        rows.setNumber(row, f, packZeroDate(v.value<ZeroDate>()));
        return;
    }
    switch (type) {
    case FieldType::Int:
        rows.setNumber(row, f, v.toLongLong());
        return;
    case FieldType::Float:
        rows.setReal(row, f, v.toDouble());
        return;
    case FieldType::Date: {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (d.isValid())
            rows.setNumber(row, f, d.toJulianDay());
        else
            rows.setNull(row, f);
        return;
    }
    case FieldType::DateTime: {
        // A plain date given to a date-time field gets midnight as its time.
        const QDateTime dt =
            v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (dt.isValid())
            rows.setNumber(row, f,
                           dt.date().toJulianDay() * SecondsPerDay +
                               dt.time().msecsSinceStartOfDay() / 1000);
        else
            rows.setNull(row, f);
        return;
    }
    case FieldType::Time: {
        const QTime t = v.toTime();
        if (t.isValid())
            rows.setNumber(row, f, t.msecsSinceStartOfDay() / 1000);
        else
            rows.setNull(row, f);
        return;
    }
    case FieldType::String:
    case FieldType::Text: {
        const QByteArray bytes = v.toString().toUtf8();
        rows.setText(row, f, std::string_view(bytes.constData(), size_t(bytes.size())));
        return;
    }
    }
}

} // namespace StoredValues
