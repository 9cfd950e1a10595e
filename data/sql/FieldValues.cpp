/*
 * Turns a field's values into texts and back, and refuses values the table would not keep.
 * formatDisplay adds zero padding for Int fields and otherwise hands over to formatText; parseText
 * reads such a text back. normalized brings a value of another type into the field's form, using
 * parseText for Int and date fields, and calls check itself only for broken UTF-16. Failures are
 * thrown: ConversionError from parseText, DbError from check, which never alters the value.
 */
#include "data/sql/FieldValues.h"

#include "data/sql/Connection.h"
#include "data/sql/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace FieldValues {

// Only null, a text of length zero and a zero date count as empty: the number 0 and a text of
// spaces do not.
bool isEmpty(const QVariant &v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty()) ||
           v.typeId() == qMetaTypeId<ZeroDate>();
}

QString formatText(const FieldDef &def, const QVariant &v) {
    if (isEmpty(v)) return {};
    switch (def.type) {
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight stands for "no time given", so only the date is shown; parseText turns a date
        // alone back into midnight, which keeps the round trip.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

QString formatDisplay(const FieldDef &def, const QVariant &v) {
    if (!def.displayFormat.isEmpty() && def.type == FieldType::Int && v.isValid() && !v.isNull()) {
        // The number of zeros in the format is the minimum width: "00000" shows 42 as "00042",
        // while a longer number keeps all its digits.
        const int digits = int(def.displayFormat.count(QLatin1Char('0')));
        return QStringLiteral("%1").arg(v.toLongLong(), digits, 10, QLatin1Char('0'));
    }
    return formatText(def, v);
}

QVariant parseText(const FieldDef &def, const QString &text) {
    const QString t = text.trimmed();
    switch (def.type) {
    case FieldType::Int: {
        if (t.isEmpty()) return {};
        bool ok = false;
        // toInt covers 32 bits and takes no thousands separators, so "3000000000" and "1.000" are
        // both refused below.
        const int v = t.toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(text));
        return v;
    }
    case FieldType::Float: {
        if (t.isEmpty()) return {};
        bool ok = false;
        // The Brazilian form comes first, with a decimal comma ("12,5" gives 12.5); the plain C
        // form is tried only when that reading fails.
        double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
        if (!ok) v = t.toDouble(&ok);
        if (!ok) throw ConversionError(QStringLiteral("'%1' não é um número válido.").arg(text));
        return v;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        // An untouched date mask still gives its separators, as in "  /  /    ". With these
        // removed nothing is left, and the field is read as null instead of failing as a bad date.
        QString digits = t;
        digits.remove(QLatin1Char('/')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
        if (digits.isEmpty()) return {};
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (dt.isValid()) return def.type == FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
        const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            throw ConversionError(QStringLiteral("'%1' não é uma data válida.").arg(text));
        // A date typed alone becomes midnight in a DateTime field; in the branch above, a Date
        // field drops the time typed with it.
        return def.type == FieldType::Date ? QVariant(d) : QVariant(QDateTime(d, QTime(0, 0)));
    }
    case FieldType::Time: {
        if (t.isEmpty()) return {};
        const QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            throw ConversionError(QStringLiteral("'%1' não é uma hora válida.").arg(text));
        return time;
    }
    case FieldType::String:
    case FieldType::Text:
        // Texts are returned as typed, not trimmed: leading and trailing spaces belong to the
        // value.
        return text;
    }
    return text;
}

QVariant normalized(const FieldDef &def, const QVariant &v) {
    QVariant stored = v;
    // An empty value of a String field skips the conversions, so null stays null and an empty text
    // stays an empty text.
    if (!isEmpty(v) || def.type != FieldType::String) {
        switch (def.type) {
        case FieldType::Int:
            // Other types go through their text, so parseText's range and format rules apply: a
            // 64-bit 7 or a double 2.0 becomes an int, while 2.5 throws ConversionError.
            if (v.isValid() && !v.isNull() && v.typeId() != QMetaType::Int)
                stored = parseText(def, v.toString());
            break;
        case FieldType::Date:
            if (v.typeId() == QMetaType::QDateTime)
                stored = v.toDateTime().date();
            else if (v.typeId() == QMetaType::QString)
                stored = parseText(def, v.toString());
            break;
        case FieldType::DateTime:
            if (v.typeId() == QMetaType::QDate)
                stored = QDateTime(v.toDate(), QTime(0, 0));
            else if (v.typeId() == QMetaType::QString)
                stored = parseText(def, v.toString());
            break;
        default:
            if (v.isValid() && !v.isNull()) stored = v.toString();
        }
    }
    // Numbers, dates and times have no empty form other than null; text fields keep the difference
    // between null and an empty text.
    if (isEmpty(stored) && !def.isText()) stored = QVariant();
    // Half of a surrogate pair has no UTF-8 form and would be held as "?": refuse it while
    // the value is still the one given.
    if (def.isText() && !QStringView(stored.toString()).isValidUtf16()) check(def, stored);
    return stored;
}

void check(const FieldDef &def, const QVariant &value) {
    if (!value.isValid() || value.isNull()) return;
    const QString label = def.caption();
    if (def.type == FieldType::Date || def.type == FieldType::DateTime) {
        // The server keeps the years 1 to 9999 only; any other date would be stored as the
        // zero date.
        const QDate d =
            value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        // An invalid date passes here, since the range is tested on valid dates only. QDate also
        // has negative years, hence the lower bound.
        if (d.isValid() && (d.year() < 1 || d.year() > 9999))
            throw DbError(QStringLiteral("A data do campo '%1' está fora do intervalo aceito: o "
                                         "ano deve ficar entre 1 e 9999.")
                              .arg(label));
        return;
    }
    if (!def.isText()) return;
    const QString text = value.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Half of a surrogate pair has no UTF-8 form: it would be stored as "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Skips the low half of a proper pair, which the next pass would otherwise take for a
            // lone surrogate.
            ++i;
        } else if (c.isSurrogate()) {
            const QString code =
                QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            throw DbError(QStringLiteral("O texto do campo '%1' contém um caractere inválido "
                                         "(U+%2), que não pode ser gravado.")
                              .arg(label, code));
        } else if (c.isNull()) {
            throw DbError(QStringLiteral("O texto do campo '%1' contém um caractere nulo, que não "
                                         "pode ser gravado.")
                              .arg(label));
        }
    }
    // A CPF is stored formatted, with every digit, or not at all; the untouched CPF edit gives
    // only the mask's literals.
    static const QString cpfMask = QStringLiteral("999.999.999-99");
    // The mask is compared by its start, so one with further options after the digits counts too.
    if (def.editMask.startsWith(cpfMask) || def.name.contains(QLatin1String("_chr_cpf"))) {
        static const QString blankCpf = QStringLiteral("   .   .   -  ");
        // Only the form is compared, position by position: a digit where the mask has 9, the same
        // literal elsewhere. "000.000.000-0" fails at once, with 13 characters instead of 14. The
        // blank mask has the right length but fails on its spaces, so it is let through by name
        // below.
        bool formatted = text.size() == cpfMask.size();
        for (qsizetype i = 0; formatted && i < text.size(); ++i)
            formatted = cpfMask.at(i) == QLatin1Char('9')
                            ? text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')
                            : text.at(i) == cpfMask.at(i);
        if (!formatted && !text.isEmpty() && text != blankCpf)
            throw DbError(QStringLiteral("O campo '%1' deve ter um CPF completo, no formato "
                                         "999.999.999-99, ou ficar em branco.")
                              .arg(label));
    }
    if (def.maxBytes > 0) {
        // The limit is in UTF-8 bytes, not characters: "ação" has 4 characters but takes 6 bytes.
        const qsizetype bytes = text.toUtf8().size();
        if (bytes > def.maxBytes)
            throw DbError(QStringLiteral("O texto do campo '%1' é longo demais: o campo guarda "
                                         "no máximo %2 bytes e o texto tem %3 (letras acentuadas "
                                         "ocupam 2 bytes e emojis 4).")
                              .arg(label)
                              .arg(def.maxBytes)
                              .arg(bytes));
    }
    // UTF-16 units are never fewer than characters, so a text that fits by units needs no recount.
    // With size 10, six emojis take 12 units, are recounted as 6 characters and pass.
    if (def.type == FieldType::String && def.size > 0 && text.size() > def.size) {
        // The table counts characters; a character outside the basic plane takes two UTF-16
        // units here.
        const qsizetype characters = text.toUcs4().size();
        if (characters > def.size)
            throw DbError(QStringLiteral("O texto do campo '%1' é longo demais: o campo guarda "
                                         "no máximo %2 caracteres e o texto tem %3.")
                              .arg(label)
                              .arg(def.size)
                              .arg(characters));
    }
}

} // namespace FieldValues
