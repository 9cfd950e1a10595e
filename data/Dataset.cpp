#include "data/Dataset.h"

#include "data/Errors.h"
#include "data/RowStore.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 SecondsPerDay = 86400;

FieldType typeOf(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Int:
        return FieldType::Int;
    case ColumnKind::Float:
        return FieldType::Float;
    case ColumnKind::Date:
        return FieldType::Date;
    case ColumnKind::DateTime:
        return FieldType::DateTime;
    case ColumnKind::Time:
        return FieldType::Time;
    case ColumnKind::Text:
        return FieldType::Text;
    case ColumnKind::String:
        return FieldType::String;
    }
    return FieldType::String;
}

RowStore::Kind storeKind(FieldType type) {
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

// Empty: null, an empty text, or a zero date (which shows empty).
bool isEmptyValue(const QVariant &v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty()) ||
           v.typeId() == qMetaTypeId<ZeroDate>();
}

QString indexKey(const QVariant &v) {
    return v.isNull() ? QString() : v.toString();
}

qint64 secondOfDay(const TimeParts &t) {
    return qint64(t.hour) * 3600 + qint64(t.minute) * 60 + qint64(t.second);
}

// A zero date is stored as its parts packed above ZeroDateBase, far below any Julian day (a
// null is the smallest number, a zero date comes right after it when rows are sorted).
constexpr qint64 ZeroDateBase = RowStore::NullNumber + 1;
constexpr qint64 ZeroDateLimit = ZeroDateBase + (qint64(1) << 42);

bool isZeroDate(qint64 stored) {
    return stored >= ZeroDateBase && stored < ZeroDateLimit;
}

qint64 packZeroDate(const ZeroDate &z) {
    const qint64 packed =
        ((((qint64(z.year) * 13 + z.month) * 32 + z.day) * 24 + z.hour) * 60 + z.minute) * 60 +
        z.second;
    return ZeroDateBase + packed;
}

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
    const QDate d(t.year, t.month, t.day);
    if (d.isValid()) return d.toJulianDay();
    return packZeroDate({t.year, std::clamp(t.month, 0, 12), std::clamp(t.day, 0, 31),
                         std::clamp(t.hour, 0, 23), std::clamp(t.minute, 0, 59),
                         std::clamp(t.second, 0, 59)});
}

// A date-time as its Julian day times the seconds of a day plus its second of the day.
qint64 dateTimeOf(const TimeParts &t) {
    const qint64 day = dayOf(t);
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
    char16_t buffer[19];
    putDigits(buffer, d, 2);
    buffer[2] = u'/';
    putDigits(buffer + 3, m, 2);
    buffer[5] = u'/';
    putDigits(buffer + 6, y, 4);
    if (!withTime) return QString(reinterpret_cast<const QChar *>(buffer), 10);
    buffer[10] = u' ';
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

// Reads a result into a row store: the declared fields stay in their order, result columns not
// declared join after them, and every value is kept in its plain form.
class StoreReader : public RowReader {
public:
    StoreReader(const QList<FieldDef> &declared, QList<FieldDef> &fields, RowStore &rows)
        : m_fields(fields), m_rows(rows) {
        m_fields = declared;
    }
    std::vector<Form> begin(const std::vector<ResultColumn> &columns) override {
        QHash<QString, int> index;
        for (int f = 0; f < m_fields.size(); ++f)
            index.insert(m_fields[f].name, f);
        m_target.assign(columns.size(), -1);
        for (size_t c = 0; c < columns.size(); ++c) {
            int f = index.value(columns[c].name, -1);
            if (f < 0) {
                FieldDef def;
                def.name = columns[c].name;
                def.type = typeOf(columns[c].kind);
                def.size = columns[c].length;
                f = int(m_fields.size());
                index.insert(def.name, f);
                m_fields.append(def);
            }
            m_target[c] = f;
        }
        std::vector<RowStore::Kind> kinds;
        for (const FieldDef &def : std::as_const(m_fields))
            kinds.push_back(storeKind(def.type));
        m_rows.reset(kinds);
        std::vector<Form> forms;
        for (size_t c = 0; c < columns.size(); ++c)
            forms.push_back(formOf(m_fields[m_target[c]].type));
        return forms;
    }
    void null(int column) override { m_rows.pushNull(m_target[size_t(column)]); }
    void integer(int column, qint64 value) override {
        m_rows.pushNumber(m_target[size_t(column)], value);
    }
    void real(int column, double value) override {
        m_rows.pushReal(m_target[size_t(column)], value);
    }
    void time(int column, const TimeParts &t) override {
        const int f = m_target[size_t(column)];
        switch (m_fields[f].type) {
        case FieldType::Date:
            m_rows.pushNumber(f, dayOf(t));
            return;
        case FieldType::Time:
            m_rows.pushNumber(f, secondOfDay(t) % SecondsPerDay);
            return;
        default:
            m_rows.pushNumber(f, dateTimeOf(t));
            return;
        }
    }
    void text(int column, const char *bytes, size_t length) override {
        m_rows.pushText(m_target[size_t(column)], bytes, length);
    }
    void endRow() override { m_rows.endRow(); }
    void end() { m_rows.finish(); }

private:
    static Form formOf(FieldType type) {
        switch (type) {
        case FieldType::Int:
            return Form::Integer;
        case FieldType::Float:
            return Form::Real;
        case FieldType::Date:
        case FieldType::DateTime:
            return Form::DateTime;
        case FieldType::Time:
            return Form::Time;
        case FieldType::String:
        case FieldType::Text:
            break;
        }
        return Form::Text;
    }

    QList<FieldDef> &m_fields;
    RowStore &m_rows;
    std::vector<int> m_target;
};

QString quotedName(const QString &identifier) {
    QString id = identifier;
    return QLatin1Char('`') + id.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// The condition that a column still holds a bound value, null included. Texts are compared
// byte for byte: the table's collation would take "a" and "A" for the same value.
QString holdsValue(const FieldDef &def) {
    const bool text = def.type == FieldType::String || def.type == FieldType::Text;
    return quotedName(def.name) +
           (text ? QStringLiteral(" <=> binary ?") : QStringLiteral(" <=> ?"));
}

} // namespace

Dataset::Dataset(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection), m_rows(std::make_unique<RowStore>()) {
    setObjectName(name);
}

Dataset::~Dataset() = default;

int Dataset::recordCount() const {
    return m_rows->rowCount();
}

void Dataset::addField(const FieldDef &def) {
    m_fieldIndex.insert(def.name, int(m_fields.size()));
    m_fields.append(def);
    m_declaredCount = int(m_fields.size());
}

void Dataset::addLookupField(const QString &name, int size, const QString &keyField, Dataset *from,
                             const QString &matchField, const QString &resultField) {
    FieldDef def;
    def.name = name;
    def.size = size;
    def.stored = false;
    def.isLookup = true;
    def.keyField = keyField;
    def.lookupDataset = from;
    def.matchField = matchField;
    def.resultField = resultField;
    addField(def);
    // A lookup shows what the looked-up dataset holds now: follow its changes.
    auto changed = [this] {
        if (isOpen()) emit lookupsChanged();
    };
    connect(from, &Dataset::reset, this, changed);
    connect(from, &Dataset::rowChanged, this, changed);
}

void Dataset::setUpdateTable(const QString &table, const QString &keyField) {
    m_table = table;
    m_keyField = keyField;
}

const FieldDef &Dataset::field(const QString &name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("%1: campo '%2' não encontrado.").arg(objectName(), name));
    return m_fields[index];
}

void Dataset::setSql(const QString &sql, const QVariantList &params) {
    if (isOpen())
        throw DbError(QStringLiteral("%1: não é possível trocar o comando com a consulta aberta.")
                          .arg(objectName()));
    m_sql = sql;
    m_params = params;
}

void Dataset::checkOpen(const char *operation) const {
    if (!isOpen())
        throw DbError(QStringLiteral("%1: operação '%2' com a consulta fechada.")
                          .arg(objectName(), QString::fromLatin1(operation)));
}

void Dataset::open() {
    if (isOpen()) return;
    if (m_sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: consulta sem comando SQL.").arg(objectName()));
    fetch();
}

void Dataset::openWithoutRows() {
    if (isOpen()) return;
    QList<FieldDef> fields = m_fields.mid(0, m_declaredCount);
    auto rows = std::make_unique<RowStore>();
    std::vector<RowStore::Kind> kinds;
    for (const FieldDef &def : std::as_const(fields))
        kinds.push_back(storeKind(def.type));
    rows->reset(kinds);
    install(std::move(fields), std::move(rows));
}

// Runs the SQL text and reads its rows into a new store; the dataset changes only once every
// row has arrived, so that a failed query leaves it as it was.
void Dataset::fetch() {
    QList<FieldDef> fields;
    auto rows = std::make_unique<RowStore>();
    StoreReader reader(declaredFields(), fields, *rows);
    m_connection->read(m_sql, m_params, reader);
    reader.end();
    install(std::move(fields), std::move(rows));
}

Dataset::PreparedRows Dataset::readFrom(Connection &connection, const QList<FieldDef> &declared,
                                        const QString &sql, const QVariantList &params) {
    PreparedRows prepared;
    prepared.rows = std::make_unique<RowStore>();
    StoreReader reader(declared, prepared.fields, *prepared.rows);
    connection.read(sql, params, reader);
    reader.end();
    return prepared;
}

void Dataset::loadPrepared(const QString &sql, const QVariantList &params,
                           PreparedRows &&prepared) {
    close();
    setSql(sql, params);
    install(std::move(prepared.fields), std::move(prepared.rows));
}

void Dataset::install(QList<FieldDef> &&fields, std::unique_ptr<RowStore> rows) {
    m_fields = std::move(fields);
    m_fieldIndex.clear();
    for (int f = 0; f < m_fields.size(); ++f)
        m_fieldIndex.insert(m_fields[f].name, f);
    m_rows = std::move(rows);
    m_current = m_rows->rowCount() == 0 ? -1 : 0;
    sortRows();
    invalidateIndexes();
    m_current = isEmpty() ? -1 : 0;
    m_eof = isEmpty();
    m_original.clear();
    m_unsettled.reset();
    setState(State::Browse);
    emit reset();
    emit currentChanged();
}

void Dataset::close() {
    if (!isOpen()) return;
    m_rows = std::make_unique<RowStore>();
    m_current = -1;
    m_eof = true;
    m_original.clear();
    m_unsettled.reset();
    invalidateIndexes();
    setState(State::Inactive);
    emit reset();
    emit currentChanged();
}

void Dataset::load(const QString &sql, const QVariantList &params) {
    close();
    setSql(sql, params);
    open();
}

void Dataset::setState(State state) {
    if (m_state == state) return;
    m_state = state;
    emit stateChanged();
}

void Dataset::setRecNo(int row) {
    checkOpen("posicionar");
    if (row < 0 || row >= recordCount() || row == m_current) return;
    if (isEditing()) post();
    m_current = row;
    m_eof = false;
    emit currentChanged();
}

void Dataset::first() {
    checkOpen("primeiro");
    if (isEditing()) post();
    m_eof = isEmpty();
    if (!isEmpty() && m_current != 0) {
        m_current = 0;
        emit currentChanged();
    }
}

void Dataset::next() {
    checkOpen("próximo");
    if (isEditing()) post();
    if (m_current + 1 < recordCount()) {
        ++m_current;
        emit currentChanged();
    } else {
        m_eof = true;
    }
}

bool Dataset::locate(const QString &name, const QVariant &value) {
    checkOpen("localizar");
    const int row = findRow(name, value);
    if (row < 0) return false;
    setRecNo(row);
    m_eof = false;
    return true;
}

int Dataset::findRow(const QString &name, const QVariant &value) const {
    const int f = fieldIndex(name);
    if (f < 0 || !isOpen() || isEmptyValue(value)) return -1;
    auto it = m_indexes.find(name);
    if (it == m_indexes.end()) {
        QHash<QString, int> index;
        index.reserve(recordCount());
        for (int r = recordCount() - 1; r >= 0; --r)
            index.insert(indexKey(valueAt(r, f)), r);
        it = m_indexes.insert(name, index);
    }
    return it->value(indexKey(value), -1);
}

void Dataset::invalidateIndexes() const {
    m_indexes.clear();
}

QVariant Dataset::lookupValue(const FieldDef &def, int row) const {
    const int key = fieldIndex(def.keyField);
    if (key < 0 || row < 0 || row >= recordCount() || !def.lookupDataset) return {};
    const Dataset *from = def.lookupDataset;
    const int found = from->findRow(def.matchField, valueAt(row, key));
    if (found < 0) return {};
    return from->valueAt(found, from->fieldIndex(def.resultField));
}

QVariant Dataset::valueAt(int row, int f) const {
    if (row < 0 || row >= recordCount() || f < 0 || f >= m_fields.size()) return {};
    const FieldDef &def = m_fields[f];
    if (def.isLookup) return lookupValue(def, row);
    const RowStore &rows = *m_rows;
    if (rows.isNull(row, f)) return {};
    switch (def.type) {
    case FieldType::Int: {
        const qint64 v = rows.number(row, f);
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

Dataset::Plain Dataset::plainAt(int row, int f) const {
    Plain plain;
    if (row < 0 || row >= recordCount() || f < 0 || f >= m_fields.size()) return plain;
    const FieldDef &def = m_fields[f];
    if (def.isLookup) {
        plain.kind = Plain::Kind::Computed;
        return plain;
    }
    const RowStore &rows = *m_rows;
    if (rows.isNull(row, f)) return plain;
    switch (def.type) {
    case FieldType::Int:
        plain.kind = Plain::Kind::Number;
        plain.number = rows.number(row, f);
        break;
    case FieldType::Float:
        plain.kind = Plain::Kind::Real;
        plain.real = rows.real(row, f);
        break;
    case FieldType::Date:
    case FieldType::DateTime:
        if (isZeroDate(rows.number(row, f))) break;
        plain.kind = def.type == FieldType::Date ? Plain::Kind::Date : Plain::Kind::DateTime;
        plain.number = rows.number(row, f);
        break;
    case FieldType::Time:
        plain.kind = Plain::Kind::Time;
        plain.number = rows.number(row, f);
        break;
    case FieldType::String:
    case FieldType::Text:
        plain.kind = Plain::Kind::Text;
        plain.text = rows.text(row, f);
        break;
    }
    return plain;
}

QString Dataset::displayTextAt(int row, int f) const {
    if (f < 0 || f >= m_fields.size() || row < 0 || row >= recordCount()) return {};
    const FieldDef &def = m_fields[f];
    if (def.isLookup) return formatDisplay(def, valueAt(row, f));
    const RowStore &rows = *m_rows;
    if (rows.isNull(row, f)) return {};
    // The common cases straight from the stored form, without a QVariant in between.
    switch (def.type) {
    case FieldType::String:
    case FieldType::Text: {
        const std::string_view t = rows.text(row, f);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case FieldType::Date:
        if (isZeroDate(rows.number(row, f))) return {};
        return dateText(rows.number(row, f), 0, false);
    case FieldType::DateTime: {
        const qint64 packed = rows.number(row, f);
        if (isZeroDate(packed)) return {};
        const int second = int(packed % SecondsPerDay);
        return dateText(packed / SecondsPerDay, second, second != 0);
    }
    case FieldType::Time:
        return timeText(int(rows.number(row, f)));
    case FieldType::Int:
        if (def.displayFormat.isEmpty()) return QString::number(rows.number(row, f));
        break;
    case FieldType::Float:
        break;
    }
    return formatDisplay(def, valueAt(row, f));
}

QVariant Dataset::value(const QString &name) const {
    field(name); // an unknown field is an error, not an empty value
    return valueAt(m_current, fieldIndex(name));
}

QString Dataset::text(const QString &name) const {
    return formatText(field(name), value(name));
}

QString Dataset::displayText(const QString &name) const {
    return formatDisplay(field(name), value(name));
}

bool Dataset::isNull(const QString &name) const {
    return isEmptyValue(value(name));
}

void Dataset::setValue(const QString &name, const QVariant &v) {
    const FieldDef &def = field(name);
    if (!isEditing())
        throw DbError(QStringLiteral("%1: o registro não está em edição.").arg(objectName()));
    if (def.isLookup)
        throw DbError(
            QStringLiteral("%1: o campo '%2' não pode ser alterado.").arg(objectName(), name));
    QVariant stored = v;
    if (!isEmptyValue(v) || def.type != FieldType::String) {
        switch (def.type) {
        case FieldType::Int:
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
    if (isEmptyValue(stored) && def.type != FieldType::String && def.type != FieldType::Text)
        stored = QVariant();
    // Half of a surrogate pair has no UTF-8 form and would be held as "?": refuse it while
    // the value is still the one given.
    if ((def.type == FieldType::String || def.type == FieldType::Text) &&
        !QStringView(stored.toString()).isValidUtf16())
        checkValue(def, stored);
    const int f = fieldIndex(name);
    const QVariant now = valueAt(m_current, f);
    if (now == stored && now.isNull() == stored.isNull()) return;
    // A zero date shows empty: an empty value written back by its edit leaves it as it is.
    if (isEmptyValue(stored) && now.typeId() == qMetaTypeId<ZeroDate>()) return;
    storeValue(m_current, f, stored);
    invalidateIndexes();
    emit rowChanged(m_current);
}

void Dataset::storeValue(int row, int f, const QVariant &v) {
    RowStore &rows = *m_rows;
    if (!v.isValid() || v.isNull()) {
        rows.setNull(row, f);
        return;
    }
    if (v.typeId() == qMetaTypeId<ZeroDate>()) {
        // Only a cancelled edit puts a zero date back, as it was read.
        rows.setNumber(row, f, packZeroDate(v.value<ZeroDate>()));
        return;
    }
    switch (m_fields[f].type) {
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

void Dataset::setText(const QString &name, const QString &text) {
    setValue(name, parseText(field(name), text));
}

QString Dataset::formatText(const FieldDef &def, const QVariant &v) {
    if (isEmptyValue(v)) return {};
    switch (def.type) {
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

QString Dataset::formatDisplay(const FieldDef &def, const QVariant &v) {
    if (!def.displayFormat.isEmpty() && def.type == FieldType::Int && v.isValid() && !v.isNull()) {
        const int digits = int(def.displayFormat.count(QLatin1Char('0')));
        return QStringLiteral("%1").arg(v.toLongLong(), digits, 10, QLatin1Char('0'));
    }
    return formatText(def, v);
}

QVariant Dataset::parseText(const FieldDef &def, const QString &text) {
    const QString t = text.trimmed();
    switch (def.type) {
    case FieldType::Int: {
        if (t.isEmpty()) return {};
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(text));
        return v;
    }
    case FieldType::Float: {
        if (t.isEmpty()) return {};
        bool ok = false;
        double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
        if (!ok) v = t.toDouble(&ok);
        if (!ok) throw ConversionError(QStringLiteral("'%1' não é um número válido.").arg(text));
        return v;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        QString digits = t;
        digits.remove(QLatin1Char('/')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
        if (digits.isEmpty()) return {};
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (dt.isValid()) return def.type == FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
        const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            throw ConversionError(QStringLiteral("'%1' não é uma data válida.").arg(text));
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
        return text;
    }
    return text;
}

void Dataset::append() {
    checkOpen("incluir");
    if (isEditing()) post();
    m_rows->appendNullRow();
    m_current = recordCount() - 1;
    m_eof = false;
    m_original.clear();
    invalidateIndexes();
    setState(State::Insert);
    emit rowsInserted(m_current);
    emit currentChanged();
}

void Dataset::edit() {
    checkOpen("editar");
    if (isEditing()) return;
    // Without a current record there is nothing to edit: the action that asked for it stops
    // silently, as after a failed check, instead of editing a blank record nobody chose.
    if (isEmpty()) throw Abort{};
    m_original.resize(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        m_original[f] = m_fields[f].isLookup ? QVariant() : valueAt(m_current, f);
    setState(State::Edit);
}

void Dataset::cancel() {
    m_unsettled.reset();
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows->eraseRow(row);
        m_current = std::min(row, recordCount() - 1);
        m_eof = isEmpty();
        invalidateIndexes();
        setState(State::Browse);
        emit rowRemoved(row);
        emit currentChanged();
    } else if (m_state == State::Edit) {
        for (int f = 0; f < m_fields.size(); ++f)
            if (!m_fields[f].isLookup) storeValue(m_current, f, m_original[f]);
        m_original.clear();
        invalidateIndexes();
        setState(State::Browse);
        emit rowChanged(m_current);
    }
}

void Dataset::post() {
    if (!isEditing()) return;
    m_postedLate = false;
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (def.required && isEmptyValue(valueAt(m_current, f)))
            throw DbError(QStringLiteral("O campo '%1' precisa ter um valor.")
                              .arg(def.label.isEmpty() ? def.name : def.label));
    }
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("%1: esta consulta não grava registros.").arg(objectName()));
    settleEarlierAttempt();
    if (m_state == State::Insert)
        postInsert();
    else
        postUpdate();
    m_original.clear();
    m_unsettled.reset();
    invalidateIndexes();
    setState(State::Browse);
    emit rowChanged(m_current);
}

namespace {

const QString NotWritten =
    QStringLiteral("Nada foi gravado: o registro continua pendente e pode ser gravado de novo.");
const QString FateUnknown = QStringLiteral(
    "Não foi possível saber se o registro foi gravado. Ele continua pendente: ao gravar de "
    "novo, o sistema verifica primeiro se ele já está no banco de dados e nunca o grava duas "
    "vezes.");

} // namespace

bool Dataset::wasWritten(const Attempt &attempt) const {
    if (isEmptyValue(attempt.key)) throw DbError(FateUnknown);
    QStringList holds;
    for (int f : attempt.fields)
        holds << holdsValue(m_fields[f]);
    QString sql = QStringLiteral("select count(*) from %1 where %2 = ?")
                      .arg(quotedName(m_table), quotedName(m_keyField));
    if (!holds.isEmpty()) sql += QStringLiteral(" and ") + holds.join(QStringLiteral(" and "));
    const ResultSet found = m_connection->query(sql, QVariantList{attempt.key} + attempt.values);
    return !found.rows.empty() && found.rows[0].value(0).toLongLong() > 0;
}

void Dataset::settleLost(Attempt attempt, const StatementLost &lost) {
    attempt.session = lost.session();
    std::optional<bool> written;
    // Only once the server has stopped the statement is what it wrote final.
    if (lost.stopped()) {
        try {
            written = wasWritten(attempt);
        } catch (const DbError &) {
        }
    }
    if (!written) {
        m_unsettled = attempt;
        throw DbError(lost.cause() + QStringLiteral("\r\n\r\n") + FateUnknown, lost.code());
    }
    if (!*written)
        throw DbError(lost.cause() + QStringLiteral(" A operação foi interrompida no servidor.") +
                          QStringLiteral("\r\n\r\n") + NotWritten,
                      lost.code());
    m_postedLate = true;
}

// An earlier write of this record whose fate was not known: when it did reach the table, the
// record is now that row, and what the user changed since is written as a change of it.
void Dataset::settleEarlierAttempt() {
    if (!m_unsettled) return;
    const Attempt attempt = *m_unsettled;
    if (!m_connection->stopSession(attempt.session))
        throw DbError(QStringLiteral("O servidor do banco de dados ainda não confirmou o fim da "
                                     "gravação anterior deste registro. Nada foi gravado de "
                                     "novo; tente mais tarde."));
    const bool written = wasWritten(attempt);
    m_unsettled.reset();
    if (!written) return;
    if (!attempt.insert) {
        for (qsizetype i = 0; i < attempt.fields.size(); ++i)
            m_original[attempt.fields[i]] = attempt.values[i];
        return;
    }
    const ResultSet row = m_connection->query(QStringLiteral("select * from %1 where %2 = ?")
                                                  .arg(quotedName(m_table), quotedName(m_keyField)),
                                              {attempt.key});
    m_original = QVector<QVariant>(m_fields.size());
    if (!row.rows.empty()) {
        for (size_t c = 0; c < row.columns.size(); ++c) {
            const int f = fieldIndex(row.columns[c].name);
            if (f >= 0 && !m_fields[f].isLookup) m_original[f] = row.rows[0][qsizetype(c)];
        }
    }
    storeValue(m_current, fieldIndex(m_keyField), attempt.key);
    setState(State::Edit);
}

void Dataset::checkValue(const FieldDef &def, const QVariant &value) {
    if (!value.isValid() || value.isNull()) return;
    const QString label = def.label.isEmpty() ? def.name : def.label;
    if (def.type == FieldType::Date || def.type == FieldType::DateTime) {
        // The server keeps the years 1 to 9999 only; any other date would be stored as the
        // zero date.
        const QDate d =
            value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (d.isValid() && (d.year() < 1 || d.year() > 9999))
            throw DbError(QStringLiteral("A data do campo '%1' está fora do intervalo aceito: o "
                                         "ano deve ficar entre 1 e 9999.")
                              .arg(label));
        return;
    }
    if (def.type != FieldType::String && def.type != FieldType::Text) return;
    const QString text = value.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Half of a surrogate pair has no UTF-8 form: it would be stored as "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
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
    if (def.editMask.startsWith(cpfMask) || def.name.contains(QLatin1String("_chr_cpf"))) {
        static const QString blankCpf = QStringLiteral("   .   .   -  ");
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
        const qsizetype bytes = text.toUtf8().size();
        if (bytes > def.maxBytes)
            throw DbError(QStringLiteral("O texto do campo '%1' é longo demais: o campo guarda "
                                         "no máximo %2 bytes e o texto tem %3 (letras acentuadas "
                                         "ocupam 2 bytes e emojis 4).")
                              .arg(label)
                              .arg(def.maxBytes)
                              .arg(bytes));
    }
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

void Dataset::postInsert() {
    QStringList columns, marks;
    Attempt attempt;
    attempt.insert = true;
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (!def.stored || def.isLookup) continue;
        const QVariant v = valueAt(m_current, f);
        if (!v.isValid() || v.isNull()) continue;
        checkValue(def, v);
        columns << quotedName(def.name);
        marks << QStringLiteral("?");
        attempt.fields << f;
        attempt.values << v;
    }
    const int key = fieldIndex(m_keyField);
    if (key >= 0) attempt.key = valueAt(m_current, key);
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(quotedName(m_table), columns.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    try {
        m_connection->execute(sql, attempt.values);
    } catch (const StatementLost &lost) {
        settleLost(attempt, lost);
    }
}

QVariant Dataset::keyValueOfCurrent() const {
    const int key = fieldIndex(m_keyField);
    if (key < 0)
        throw DbError(QStringLiteral("%1: chave '%2' ausente.").arg(objectName(), m_keyField));
    const QVariant v = m_original.isEmpty() ? valueAt(m_current, key) : m_original[key];
    if (isEmptyValue(v))
        throw DbError(QStringLiteral("O campo '%1' precisa ter um valor.").arg(m_keyField));
    return v;
}

void Dataset::postUpdate() {
    // Only the changed columns are written, and only while each of them, and each guard
    // column, still holds, in the table, the value read when the edit began: a change another
    // user saved meanwhile is never overwritten. Texts are compared byte for byte (the
    // table's collation would take "a" and "A" for the same value).
    QStringList sets, unchanged;
    QVariantList originals;
    Attempt attempt;
    auto compare = [&](int f) {
        unchanged << holdsValue(m_fields[f]);
        originals << m_original[f];
    };
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (!def.stored || def.isLookup) continue;
        const QVariant &before = m_original[f];
        const QVariant now = valueAt(m_current, f);
        if (before.isNull() == now.isNull() && before == now) continue;
        checkValue(def, now);
        sets << quotedName(def.name) + QStringLiteral(" = ?");
        attempt.fields << f;
        attempt.values << now;
        compare(f);
    }
    if (sets.isEmpty()) return;
    for (const QString &name : m_guardFields) {
        const int f = fieldIndex(name);
        if (f >= 0 && !attempt.fields.contains(f)) compare(f);
    }
    attempt.key = keyValueOfCurrent();
    const QString sql = QStringLiteral("update %1 set %2 where %3 = ? and %4")
                            .arg(quotedName(m_table), sets.join(QStringLiteral(", ")),
                                 quotedName(m_keyField), unchanged.join(QStringLiteral(" and ")));
    try {
        if (m_connection->execute(sql, attempt.values + QVariantList{attempt.key} + originals) > 0)
            return;
    } catch (const StatementLost &lost) {
        settleLost(attempt, lost);
        return;
    }
    const ResultSet found =
        m_connection->query(QStringLiteral("select 1 from %1 where %2 = ?")
                                .arg(quotedName(m_table), quotedName(m_keyField)),
                            {attempt.key});
    if (found.rows.empty())
        throw ChangedMeanwhile(QStringLiteral("O registro não foi encontrado para gravar a "
                                              "alteração: foi removido por outro usuário."));
    throw ChangedMeanwhile(QStringLiteral(
        "Outro usuário alterou este registro depois que você começou a editá-lo.\r\n\r\n"
        "Nada foi gravado, para não apagar a alteração dele. Cancele, carregue o registro "
        "de novo e refaça a sua alteração."));
}

void Dataset::refresh() {
    checkOpen("atualizar");
    post();
    QVariant key;
    const int keyIndex = fieldIndex(m_keyField);
    if (keyIndex >= 0 && m_current >= 0) key = valueAt(m_current, keyIndex);
    const int oldRow = m_current;
    fetch();
    if (key.isValid() && !key.isNull() && locate(m_keyField, key)) return;
    if (!isEmpty() && oldRow > 0) setRecNo(std::min(oldRow, recordCount() - 1));
}

void Dataset::setIndexFieldNames(const QString &name) {
    m_sortField = name;
    if (!isOpen() || isEmpty()) return;
    if (isEditing()) post();
    sortRows();
    invalidateIndexes();
    emit reset();
    emit currentChanged();
}

void Dataset::sortRows() {
    const int f = fieldIndex(m_sortField);
    const int count = recordCount();
    if (f < 0 || count < 2) return;
    // Sort row numbers so that the current row can be followed to its new place.
    std::vector<int> order(static_cast<size_t>(count));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const FieldDef &def = m_fields[f];
    const RowStore &rows = *m_rows;
    // Compare the stored plain values: numbers, days and seconds by value (a null, held as
    // the smallest number, first), texts by their characters (empty first).
    if (def.isLookup) {
        std::vector<QString> keys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            keys[size_t(i)] = lookupValue(def, i).toString();
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return QString::compare(keys[size_t(a)], keys[size_t(b)]) < 0;
        });
    } else if (rows.kind(f) == RowStore::Kind::Number) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rows.number(a, f) < rows.number(b, f); });
    } else if (rows.kind(f) == RowStore::Kind::Real) {
        auto key = [&](int r) {
            return rows.isNull(r, f) ? -std::numeric_limits<double>::infinity() : rows.real(r, f);
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return rows.text(a, f) < rows.text(b, f); });
    }
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == m_current) current = int(i);
    m_rows->permute(order);
    m_current = current;
}
