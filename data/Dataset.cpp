#include "data/Dataset.h"

#include "data/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>

namespace {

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

bool isEmptyValue(const QVariant &v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString indexKey(const QVariant &v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

Dataset::Dataset(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection) {
    setObjectName(name);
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
    ResultSet result = m_connection->query(m_sql, m_params);
    applyResult(std::move(result));
}

void Dataset::applyResult(ResultSet &&result) {
    // Declared fields stay in their order; result columns not declared join after them.
    while (m_fields.size() > m_declaredCount)
        m_fieldIndex.remove(m_fields.takeLast().name);
    std::vector<int> target(result.columns.size());
    for (size_t c = 0; c < result.columns.size(); ++c) {
        const ResultColumn &col = result.columns[c];
        int index = fieldIndex(col.name);
        if (index < 0) {
            FieldDef def;
            def.name = col.name;
            def.type = typeOf(col.kind);
            def.size = col.length;
            index = int(m_fields.size());
            m_fieldIndex.insert(def.name, index);
            m_fields.append(def);
        }
        target[c] = index;
    }
    const int width = int(m_fields.size());
    m_rows.clear();
    m_rows.reserve(result.rows.size());
    for (auto &source : result.rows) {
        QVector<QVariant> row(width);
        for (size_t c = 0; c < target.size(); ++c) {
            QVariant &v = source[qsizetype(c)];
            const FieldDef &def = m_fields[target[c]];
            if (def.type == FieldType::Date && v.typeId() == QMetaType::QDateTime)
                v = v.toDateTime().date();
            row[target[c]] = std::move(v);
        }
        m_rows.push_back(std::move(row));
    }
    sortRows();
    invalidateIndexes();
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
    m_original.clear();
    setState(State::Browse);
    emit reset();
    emit currentChanged();
}

void Dataset::close() {
    if (!isOpen()) return;
    m_rows.clear();
    m_current = -1;
    m_eof = true;
    m_original.clear();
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
    m_eof = m_rows.empty();
    if (!m_rows.empty() && m_current != 0) {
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
        for (int r = int(m_rows.size()) - 1; r >= 0; --r)
            index.insert(indexKey(m_rows[r][f]), r);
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
    const int found = from->findRow(def.matchField, m_rows[row][key]);
    if (found < 0) return {};
    return from->valueAt(found, from->fieldIndex(def.resultField));
}

QVariant Dataset::valueAt(int row, int f) const {
    if (row < 0 || row >= recordCount() || f < 0 || f >= m_fields.size()) return {};
    const FieldDef &def = m_fields[f];
    if (def.isLookup) return lookupValue(def, row);
    return m_rows[row][f];
}

QString Dataset::displayTextAt(int row, int f) const {
    if (f < 0 || f >= m_fields.size()) return {};
    return formatDisplay(m_fields[f], valueAt(row, f));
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
    QVariant &slot = m_rows[m_current][fieldIndex(name)];
    if (slot == stored && slot.isNull() == stored.isNull()) return;
    slot = stored;
    invalidateIndexes();
    emit rowChanged(m_current);
}

void Dataset::setText(const QString &name, const QString &text) {
    setValue(name, parseText(field(name), text));
}

QString Dataset::formatText(const FieldDef &def, const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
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
    m_rows.push_back(QVector<QVariant>(m_fields.size()));
    m_current = int(m_rows.size()) - 1;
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
    if (m_rows.empty()) throw Abort{};
    m_original = m_rows[m_current];
    setState(State::Edit);
}

void Dataset::cancel() {
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows.erase(m_rows.begin() + row);
        m_current = std::min(row, int(m_rows.size()) - 1);
        m_eof = m_rows.empty();
        invalidateIndexes();
        setState(State::Browse);
        emit rowRemoved(row);
        emit currentChanged();
    } else if (m_state == State::Edit) {
        m_rows[m_current] = m_original;
        m_original.clear();
        invalidateIndexes();
        setState(State::Browse);
        emit rowChanged(m_current);
    }
}

void Dataset::post() {
    if (!isEditing()) return;
    for (const FieldDef &def : std::as_const(m_fields))
        if (def.required && isEmptyValue(m_rows[m_current][fieldIndex(def.name)]))
            throw DbError(QStringLiteral("O campo '%1' precisa ter um valor.").arg(def.name));
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("%1: esta consulta não grava registros.").arg(objectName()));
    if (m_state == State::Insert)
        postInsert();
    else
        postUpdate();
    m_original.clear();
    invalidateIndexes();
    setState(State::Browse);
    emit rowChanged(m_current);
}

static QString quoted(const QString &identifier) {
    QString id = identifier;
    return QLatin1Char('`') + id.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

void Dataset::postInsert() {
    QStringList columns, marks;
    QVariantList values;
    const QVector<QVariant> &row = m_rows[m_current];
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (!def.stored || def.isLookup || !row[f].isValid() || row[f].isNull()) continue;
        columns << quoted(def.name);
        marks << QStringLiteral("?");
        values << row[f];
    }
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(quoted(m_table), columns.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    m_connection->execute(sql, values);
}

QVariant Dataset::keyValueOfCurrent() const {
    const int key = fieldIndex(m_keyField);
    if (key < 0)
        throw DbError(QStringLiteral("%1: chave '%2' ausente.").arg(objectName(), m_keyField));
    const QVariant &v = m_original.isEmpty() ? m_rows[m_current][key] : m_original[key];
    if (isEmptyValue(v))
        throw DbError(QStringLiteral("O campo '%1' precisa ter um valor.").arg(m_keyField));
    return v;
}

void Dataset::postUpdate() {
    QStringList sets;
    QVariantList values;
    const QVector<QVariant> &row = m_rows[m_current];
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (!def.stored || def.isLookup) continue;
        const QVariant &before = m_original[f];
        const QVariant &now = row[f];
        if (before.isNull() == now.isNull() && before == now) continue;
        sets << quoted(def.name) + QStringLiteral(" = ?");
        values << now;
    }
    if (sets.isEmpty()) return;
    values << keyValueOfCurrent();
    const QString sql =
        QStringLiteral("update %1 set %2 where %3 = ?")
            .arg(quoted(m_table), sets.join(QStringLiteral(", ")), quoted(m_keyField));
    if (m_connection->execute(sql, values) == 0)
        throw DbError(QStringLiteral("O registro não foi encontrado para gravar a alteração: "
                                     "foi removido por outro usuário."));
}

void Dataset::refresh() {
    checkOpen("atualizar");
    post();
    QVariant key;
    const int keyIndex = fieldIndex(m_keyField);
    if (keyIndex >= 0 && m_current >= 0) key = m_rows[m_current][keyIndex];
    const int oldRow = m_current;
    ResultSet result = m_connection->query(m_sql, m_params);
    applyResult(std::move(result));
    if (key.isValid() && !key.isNull() && locate(m_keyField, key)) return;
    if (!m_rows.empty() && oldRow > 0) setRecNo(std::min(oldRow, recordCount() - 1));
}

void Dataset::setIndexFieldNames(const QString &name) {
    m_sortField = name;
    if (!isOpen() || m_rows.empty()) return;
    if (isEditing()) post();
    sortRows();
    invalidateIndexes();
    emit reset();
    emit currentChanged();
}

void Dataset::sortRows() {
    const int f = fieldIndex(m_sortField);
    if (f < 0 || m_rows.size() < 2) return;
    // Sort row numbers so that the current row can be followed to its new place.
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const FieldDef &def = m_fields[f];
    auto valueOf = [&](int row) { return def.isLookup ? lookupValue(def, row) : m_rows[row][f]; };
    // Compare plain keys rather than variants: numbers and dates by value, texts by their
    // characters, empty values first.
    if (def.type == FieldType::Int || def.type == FieldType::Date ||
        def.type == FieldType::DateTime || def.type == FieldType::Float ||
        def.type == FieldType::Time) {
        std::vector<std::pair<bool, double>> keys(m_rows.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const QVariant v = valueOf(int(i));
            double k = 0;
            if (!isEmptyValue(v)) {
                switch (def.type) {
                case FieldType::Date:
                    k = double(v.toDate().toJulianDay());
                    break;
                case FieldType::DateTime:
                    k = double(v.toDateTime().toMSecsSinceEpoch());
                    break;
                case FieldType::Time:
                    k = double(v.toTime().msecsSinceStartOfDay());
                    break;
                default:
                    k = v.toDouble();
                }
            }
            keys[i] = {!isEmptyValue(v), k};
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[a] < keys[b]; });
    } else {
        std::vector<QString> keys(m_rows.size());
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = valueOf(int(i)).toString();
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return QString::compare(keys[a], keys[b]) < 0; });
    }
    std::vector<QVector<QVariant>> sorted;
    sorted.reserve(m_rows.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == m_current) current = int(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    m_current = current;
}
