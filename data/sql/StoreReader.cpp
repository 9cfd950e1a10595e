/*
 * Fills a row store from a query result while building the field list that describes it. readRows
 * hands a reader object to the connection, which describes the columns first and then delivers the
 * values by column number. The step that takes the columns settles which field each one feeds, and
 * the value callbacks rely on that mapping. Once the connection returns, the store is finished
 * off.
 */
#include "data/sql/StoreReader.h"

#include "data/sql/Connection.h"
#include "data/sql/RowStore.h"
#include "data/sql/StoredValues.h"

#include <QHash>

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

// Reads a result into a row store: the declared fields stay in their order, result columns not
// declared join after them, and every value is kept in its plain form.
class StoreReader : public RowReader {
public:
    StoreReader(const QList<FieldDef> &declared, QList<FieldDef> &fields, RowStore &rows)
        : m_fields(fields), m_rows(rows) {
        m_fields = declared;
    }
    // Matches columns to fields by exact name. With declared fields A and B and a result of B, C,
    // A, the targets become 1, 2, 0, and C is appended as field 2. A declared field that the
    // result lacks keeps its place, but no column feeds it.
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
                // Indexed at once, so a later column of the same name resolves to this field
                // instead of appending another.
                index.insert(def.name, f);
                m_fields.append(def);
            }
            m_target[c] = f;
        }
        // The store is laid out by field position, so this has to wait until the undeclared
        // columns have joined the list.
        m_rows.reset(StoredValues::kinds(m_fields));
        // One form per result column, in column order. The field's type decides it, so a declared
        // type prevails over the kind the server reported.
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
    // The field's type is needed here because the same parts are held as a day number, a count of
    // seconds or a second of the day.
    void time(int column, const TimeParts &t) override {
        const int f = m_target[size_t(column)];
        m_rows.pushNumber(f, StoredValues::fromTime(m_fields[f].type, t));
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

    // Both belong to the caller of readRows and are changed in place, so the reader must not
    // outlive them.
    QList<FieldDef> &m_fields;
    RowStore &m_rows;
    // Field index for each result column, set in begin and read by the value callbacks.
    std::vector<int> m_target;
};

} // namespace

void readRows(Connection &connection, const QString &sql, const QVariantList &params,
              const QList<FieldDef> &declared, QList<FieldDef> &fields, RowStore &rows) {
    StoreReader reader(declared, fields, rows);
    // If the read throws, the exception passes straight through and the store is not finished.
    connection.read(sql, params, reader);
    reader.end();
}
