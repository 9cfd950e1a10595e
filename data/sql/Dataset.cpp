/*
 * Keeps the rows of one query in a RowStore, with a cursor on the current row, and writes changes
 * of that row back through m_writer. Rows arrive by open(), load() or refresh(), or are read ahead
 * by readFrom() and handed to loadPrepared(); these ways all end in install(), which replaces
 * fields, rows and cursor before it tells the listeners. An SQL text can be set only while the
 * dataset is closed. edit() or append() starts a change, setValue() writes it straight into the
 * store, and post() sends it to the table or cancel() undoes it from m_original. Whatever alters
 * values or row order must also call invalidateIndexes(), since findRow() searches through an
 * index.
 */
#include "data/sql/Dataset.h"

#include "data/sql/Errors.h"
#include "data/sql/RowSorter.h"
#include "data/sql/RowStore.h"
#include "data/sql/StoreReader.h"
#include "data/sql/StoredValues.h"

#include <algorithm>

// An empty store exists from the start, and discardRows() puts in a new one instead of none, so
// the row count can be asked of a closed dataset too.
Dataset::Dataset(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection), m_writer(connection, name),
      m_rows(std::make_unique<RowStore>()) {
    // The object name is the prefix of the error messages thrown here.
    setObjectName(name);
}

// Defined here, where RowStore.h is included, because destroying a unique_ptr needs the complete
// type.
Dataset::~Dataset() = default;

int Dataset::recordCount() const {
    return m_rows->rowCount();
}

// Declared fields come first in m_fields, and m_declaredCount says how many there are. install()
// may replace the list but leaves this count alone, so openWithoutRows() can still pick them out.
void Dataset::addField(const FieldDef &def) {
    m_fieldIndex.insert(def.name, int(m_fields.size()));
    m_fields.append(def);
    m_declaredCount = int(m_fields.size());
}

// The field holds no value of its own: lookupValue() takes the value of keyField in the same row
// and resolves it each time it is asked for. The dataset `from` is not owned.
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
    // With `this` as the context object, Qt drops these connections when either dataset is
    // destroyed.
    connect(from, &Dataset::reset, this, changed);
    connect(from, &Dataset::rowChanged, this, changed);
}

void Dataset::setUpdateTable(const QString &table, const QString &keyField) {
    m_writer.setTable(table, keyField);
}

// Throws for an unknown name, where fieldIndex() gives a negative number. The reference points
// into m_fields, so it must not be kept across a load, which replaces the list.
const FieldDef &Dataset::field(const QString &name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("%1: campo '%2' não encontrado.").arg(objectName(), name));
    return m_fields[index];
}

// refresh() runs m_sql again, so the text must stay the one the open rows came from.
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

// Gives an open, empty dataset without asking the server. Only the declared fields are taken,
// because m_fields may still hold the list of an earlier query: closing does not reset it.
void Dataset::openWithoutRows() {
    if (isOpen()) return;
    QList<FieldDef> fields = m_fields.mid(0, m_declaredCount);
    auto rows = std::make_unique<RowStore>();
    rows->reset(StoredValues::kinds(fields));
    install(std::move(fields), std::move(rows));
}

// Runs the SQL text and reads its rows into a new store; the dataset changes only once every
// row has arrived, so that a failed query leaves it as it was.
void Dataset::fetch() {
    QList<FieldDef> fields;
    auto rows = std::make_unique<RowStore>();
    readRows(*m_connection, m_sql, m_params, declaredFields(), fields, *rows);
    install(std::move(fields), std::move(rows));
}

// Works only with its arguments and changes nothing in a dataset, so the rows can be read through
// a connection other than the dataset's own.
Dataset::PreparedRows Dataset::readFrom(Connection &connection, const QList<FieldDef> &declared,
                                        const QString &sql, const QVariantList &params) {
    PreparedRows prepared;
    prepared.rows = std::make_unique<RowStore>();
    readRows(connection, sql, params, declared, prepared.fields, *prepared.rows);
    return prepared;
}

// The SQL text is stored along with the rows because a later refresh() runs it on m_connection.
// The old rows go first, without being posted, since setSql() refuses an open dataset.
void Dataset::loadPrepared(const QString &sql, const QVariantList &params,
                           PreparedRows &&prepared) {
    if (isOpen()) discardRows();
    setSql(sql, params);
    install(std::move(prepared.fields), std::move(prepared.rows));
}

// The name index must be rebuilt before sortRows(), which finds the sort field through it. The
// signals come last, when rows, cursor and state already agree.
void Dataset::install(QList<FieldDef> &&fields, std::unique_ptr<RowStore> rows) {
    m_fields = std::move(fields);
    m_fieldIndex.clear();
    for (int f = 0; f < m_fields.size(); ++f)
        m_fieldIndex.insert(m_fields[f].name, f);
    m_rows = std::move(rows);
    m_current = m_rows->rowCount() == 0 ? -1 : 0;
    sortRows();
    invalidateIndexes();
    // sortRows() makes the cursor follow its row: if row 0 sorts to place 2, m_current is 2. Newly
    // read rows start at the first one in sorted order, so it is set back to 0.
    m_current = isEmpty() ? -1 : 0;
    m_eof = isEmpty();
    m_original.clear();
    m_writer.forgetEarlier();
    setState(State::Browse);
    emit reset();
    emit currentChanged();
}

// The SQL text and its parameters are kept, so open() can run the same query again.
void Dataset::close() {
    if (!isOpen()) return;
    discardRows();
    emit reset();
    emit currentChanged();
}

// Drops the rows and any change not yet posted. It emits no more than stateChanged; the caller
// must send reset and currentChanged, at once or after the new rows are in.
void Dataset::discardRows() {
    m_rows = std::make_unique<RowStore>();
    m_current = -1;
    m_eof = true;
    m_original.clear();
    m_writer.forgetEarlier();
    invalidateIndexes();
    setState(State::Inactive);
}

void Dataset::load(const QString &sql, const QVariantList &params) {
    // The rows are replaced in one step: a grid hears of the new rows once, not of an empty
    // dataset first, which made it drop its scroll position and marks and repaint its whole
    // window on every load. The state still passes through Inactive; when the new rows cannot
    // be read the dataset stays closed, and says so.
    const bool wasOpen = isOpen();
    if (wasOpen) discardRows();
    setSql(sql, params);
    try {
        open();
    } catch (...) {
        // discardRows() did not tell the views that the old rows are gone, so they hear it here. A
        // dataset that was closed before has nothing to announce.
        if (wasOpen) {
            emit reset();
            emit currentChanged();
        }
        throw;
    }
}

void Dataset::setState(State state) {
    if (m_state == state) return;
    m_state = state;
    emit stateChanged();
}

// A row out of range, or the current one, is ignored before the post, so staying on a row does not
// write it. When post() throws, the cursor stays on the record being edited.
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

// On the last row the cursor stays and m_eof turns on. With three rows, calls from row 0 go to 1
// and 2, and the third call leaves it at 2 with m_eof set.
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
    // setRecNo() returns early when the row found is already the current one, and would leave
    // m_eof set.
    m_eof = false;
    return true;
}

// Gives -1 for an unknown field, a closed dataset or an empty value, so rows whose field is empty
// cannot be searched for.
int Dataset::findRow(const QString &name, const QVariant &value) const {
    const int f = fieldIndex(name);
    if (f < 0 || !isOpen() || FieldValues::isEmpty(value)) return -1;
    return m_index.find(*this, f, value);
}

// The key is read through valueAt(), so keyField may itself be a lookup field.
QVariant Dataset::lookupValue(const FieldDef &def, int row) const {
    const int key = fieldIndex(def.keyField);
    if (key < 0 || row < 0 || row >= recordCount()) return {};
    return lookUp(def, valueAt(row, key));
}

// A row or field out of range gives an invalid QVariant, not an error. This is how value() answers
// empty when there is no current row (m_current is -1).
QVariant Dataset::valueAt(int row, int f) const {
    if (row < 0 || row >= recordCount() || f < 0 || f >= m_fields.size()) return {};
    const FieldDef &def = m_fields[f];
    if (def.isLookup) return lookupValue(def, row);
    return StoredValues::value(*m_rows, row, f, def.type);
}

// Gives a stored value without wrapping it in a QVariant. A null, a zero date and a cell out of
// range all come back with the kind that Plain starts with.
Dataset::Plain Dataset::plainAt(int row, int f) const {
    Plain plain;
    if (row < 0 || row >= recordCount() || f < 0 || f >= m_fields.size()) return plain;
    const FieldDef &def = m_fields[f];
    if (def.isLookup) {
        // A lookup has nothing in the store; the caller gets its value from valueAt() or
        // displayTextAt().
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
        // A zero date sits in the same number as a real date, so it must be told apart before the
        // number is given out as a date.
        if (StoredValues::heldZeroDate(rows.number(row, f))) break;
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
    if (def.isLookup) return FieldValues::formatDisplay(def, valueAt(row, f));
    return StoredValues::displayText(*m_rows, row, f, def);
}

QVariant Dataset::value(const QString &name) const {
    field(name); // an unknown field is an error, not an empty value
    return valueAt(m_current, fieldIndex(name));
}

QString Dataset::text(const QString &name) const {
    return FieldValues::formatText(field(name), value(name));
}

QString Dataset::displayText(const QString &name) const {
    return FieldValues::formatDisplay(field(name), value(name));
}

bool Dataset::isNull(const QString &name) const {
    return FieldValues::isEmpty(value(name));
}

// Changes the store at once, not at post(); the value from before the edit remains in m_original.
void Dataset::setValue(const QString &name, const QVariant &v) {
    const FieldDef &def = field(name);
    if (!isEditing())
        throw DbError(QStringLiteral("%1: o registro não está em edição.").arg(objectName()));
    if (def.isLookup)
        throw DbError(
            QStringLiteral("%1: o campo '%2' não pode ser alterado.").arg(objectName(), name));
    // Normalized before the comparison, so that both sides have the form the field holds.
    const QVariant stored = FieldValues::normalized(def, v);
    const int f = fieldIndex(name);
    const QVariant now = valueAt(m_current, f);
    // Being null is compared apart from the value, so going from null to an empty text or zero
    // counts as a change even where the two compare equal.
    if (now == stored && now.isNull() == stored.isNull()) return;
    // A zero date shows empty: an empty value written back by its edit leaves it as it is.
    if (FieldValues::isEmpty(stored) && now.typeId() == qMetaTypeId<ZeroDate>()) return;
    storeValue(m_current, f, stored);
    invalidateIndexes();
    emit rowChanged(m_current);
}

// For fields that are neither stored in the table nor lookups. It needs no edit in progress, and
// does nothing without a current row.
void Dataset::setComputedValue(const QString &name, const QVariant &v) {
    const FieldDef &def = field(name);
    if (def.stored || def.isLookup)
        throw DbError(
            QStringLiteral("%1: o campo '%2' não pode ser alterado.").arg(objectName(), name));
    if (m_current < 0) return;
    const int f = fieldIndex(name);
    const QVariant stored = FieldValues::normalized(def, v);
    storeValue(m_current, f, stored);
    // Keeps the snapshot in step, so that cancel() does not bring back an outdated result: if the
    // edit began with 10 and 12 is computed, cancelling leaves 12.
    if (m_state == State::Edit && f < m_original.size()) m_original[f] = stored;
    invalidateIndexes();
    emit rowChanged(m_current);
}

void Dataset::storeValue(int row, int f, const QVariant &v) {
    StoredValues::store(*m_rows, row, f, m_fields[f].type, v);
}

void Dataset::setText(const QString &name, const QString &text) {
    setValue(name, FieldValues::parseText(field(name), text));
}

// The blank row goes to the end whatever the sort field. m_original stays empty because a new
// record has no earlier values; cancel() removes the row instead.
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
    // The snapshot serves both cancel(), which restores it, and post(), which gives it to the
    // writer next to the new values. Lookup slots stay empty so that positions match m_fields.
    m_original.resize(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        m_original[f] = m_fields[f].isLookup ? QVariant() : valueAt(m_current, f);
    setState(State::Edit);
}

void Dataset::cancel() {
    m_writer.forgetEarlier();
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows->eraseRow(row);
        // With four rows and the new one at 3, erasing it gives min(3, 2) = 2, the last row left.
        // If it was the only row, min(0, -1) = -1, no current row.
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

// The checks come before any write, so a missing value leaves the record in editing. State and
// snapshot are changed only after the writer returns: if it throws, the user can still correct,
// post again or cancel.
void Dataset::post() {
    if (!isEditing()) return;
    m_postedLate = false;
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef &def = m_fields[f];
        if (def.required && FieldValues::isEmpty(valueAt(m_current, f)))
            throw DbError(QStringLiteral("O campo '%1' precisa ter um valor.").arg(def.caption()));
    }
    if (m_writer.table().isEmpty())
        throw DbError(QStringLiteral("%1: esta consulta não grava registros.").arg(objectName()));
    // An earlier write of this record whose fate was not known: when it did reach the table as
    // a new row, the record is now that row, and what the user changed since is written as a
    // change of it.
    if (const std::optional<QVariant> key = m_writer.settleEarlier(m_fields, m_original)) {
        // The key must be in the row before currentRecord() copies it, and the Edit state makes
        // the choice below take update() instead of inserting the record a second time.
        storeValue(m_current, fieldIndex(m_writer.keyField()), *key);
        setState(State::Edit);
    }
    const QVector<QVariant> record = currentRecord();
    m_postedLate = m_state == State::Insert ? m_writer.insert(m_fields, record)
                                            : m_writer.update(m_fields, m_original, record);
    m_original.clear();
    invalidateIndexes();
    setState(State::Browse);
    emit rowChanged(m_current);
}

QVector<QVariant> Dataset::currentRecord() const {
    QVector<QVariant> record(m_fields.size());
    for (int f = 0; f < m_fields.size(); ++f)
        if (!m_fields[f].isLookup) record[f] = valueAt(m_current, f);
    return record;
}

// Pending changes are posted first, as the fetch replaces every row. The cursor then returns to
// the record with the same key, wherever it now stands.
void Dataset::refresh() {
    checkOpen("atualizar");
    post();
    QVariant key;
    const int keyIndex = fieldIndex(keyField());
    if (keyIndex >= 0 && m_current >= 0) key = valueAt(m_current, keyIndex);
    const int oldRow = m_current;
    fetch();
    if (key.isValid() && !key.isNull() && locate(keyField(), key)) return;
    // The record is gone or has no key: stay near the old place. From row 9 with six rows left,
    // this goes to min(9, 5) = 5. For row 0, install() has already put the cursor there.
    if (!isEmpty() && oldRow > 0) setRecNo(std::min(oldRow, recordCount() - 1));
}

// The name is kept even while closed or empty, and install() sorts by it when rows arrive. A name
// that is no field leaves the rows in their present order.
void Dataset::setIndexFieldNames(const QString &name) {
    m_sortField = name;
    if (!isOpen() || isEmpty()) return;
    if (isEditing()) post();
    sortRows();
    invalidateIndexes();
    emit reset();
    emit currentChanged();
}

// Moves rows without telling anyone: the caller must invalidate the indexes and emit the signals.
void Dataset::sortRows() {
    const int f = fieldIndex(m_sortField);
    const int count = recordCount();
    if (f < 0 || count < 2) return;
    std::vector<int> order;
    const FieldDef &def = m_fields[f];
    if (def.isLookup) {
        // Lookup values are not in the store, so they are worked out once per row before sorting,
        // and compare as text even when they are numbers.
        std::vector<QString> keys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            keys[size_t(i)] = lookupValue(def, i).toString();
        order = RowSorter::byText(keys);
    } else {
        order = RowSorter::byColumn(*m_rows, f);
    }
    // Follow the current row to its new place.
    int current = -1;
    // order[i] is the old row that goes to place i. With order {2, 0, 1} and the cursor on row 0,
    // the match is at i = 1, so the cursor becomes 1.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == m_current) current = int(i);
    m_rows->permute(order);
    m_current = current;
}
