#pragma once

#include "data/sql/Connection.h"
#include "data/sql/Field.h"
#include "data/sql/FieldValues.h"
#include "data/sql/Lookup.h"
#include "data/sql/Query.h"
#include "data/sql/RecordWriter.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class RowStore;

// A query with a replaceable SQL text over the shared connection, holding its rows in memory,
// with a current row and an editing state: what the screens and the reports work with.
//
// It keeps the cursor, the editing state and the signals, and hands the rest to its parts,
// the way Qt SQL splits a table model:
//   reading a result      StoreReader   (rows held column by column in their plain form, in a
//                                       RowStore; see StoredValues: a value becomes a QVariant
//                                       or a QString only when it is asked for)
//   a field's texts       FieldValues   (edit and display texts, parsing, the table's limits)
//   writing a record      RecordWriter  (one INSERT, or one UPDATE of the changed columns that
//                                       never overwrites another user's change)
//   sorting               RowSorter
//   finding rows, lookups ValueIndex, lookUp
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(Connection *connection, const QString &name, QObject *parent = nullptr);
    ~Dataset() override;
    Connection *connection() const { return m_connection; }

    // Definition, made once by the data module.
    void addField(const FieldDef &def);
    void addLookupField(const QString &name, int size, const QString &keyField, Dataset *from,
                        const QString &matchField, const QString &resultField);
    void setUpdateTable(const QString &table, const QString &keyField);
    // Columns that every change compares even when it leaves them as they are: a change is
    // written only while they still hold what was read (a visit's status, for instance).
    void setGuardFields(const QStringList &fields) { m_writer.setGuardFields(fields); }
    QString updateTable() const { return m_writer.table(); }
    QString keyField() const { return m_writer.keyField(); }

    // The SQL text; replaced only while the dataset is closed.
    void setSql(const QString &sql, const QVariantList &params = {});
    QString sql() const { return m_sql; }
    QVariantList params() const { return m_params; }

    void open();
    // Opens with the SQL text in place but reads no row: the dataset is open and empty until
    // it is refreshed or re-pointed.
    void openWithoutRows();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    // Close, replace the SQL text and open: how every screen loads a dataset. The state
    // passes through Inactive; reset and currentChanged are emitted once, for the new rows
    // (or for the closed dataset when they cannot be read).
    void load(const QString &sql, const QVariantList &params = {});
    void load(const Query &query) { load(query.sql, query.params); }

    // Rows read away from the dataset (on another connection, in another thread), ready to be
    // installed by loadPrepared without touching a value again.
    struct PreparedRows {
        QList<FieldDef> fields;
        std::unique_ptr<RowStore> rows;
    };
    // The fields declared by the data module: what readFrom needs to know of the dataset.
    QList<FieldDef> declaredFields() const { return m_fields.mid(0, m_declaredCount); }
    // Runs a query on the given connection and reads its rows as load would; touches no
    // dataset, so it may run in another thread.
    static PreparedRows readFrom(Connection &connection, const QList<FieldDef> &declared,
                                 const QString &sql, const QVariantList &params);
    // Like load, with rows already read by readFrom for the same SQL text and values.
    void loadPrepared(const QString &sql, const QVariantList &params, PreparedRows &&prepared);

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // Rows and cursor.
    int recordCount() const;
    int recNo() const { return m_current; } // index of the current row, -1 when none
    void setRecNo(int row);
    void first();
    void next();
    bool eof() const { return m_eof; }
    bool isEmpty() const { return recordCount() == 0; }
    bool locate(const QString &field, const QVariant &value);

    // Fields.
    const QList<FieldDef> &fields() const { return m_fields; }
    bool hasField(const QString &name) const { return m_fieldIndex.contains(name); }
    const FieldDef &field(const QString &name) const;
    int fieldIndex(const QString &name) const { return m_fieldIndex.value(name, -1); }

    // Current row. "Text" is a field's plain edit text: numbers without display format,
    // dates as day/month/year.
    QVariant value(const QString &name) const;
    QString text(const QString &name) const;
    QString displayText(const QString &name) const;
    bool isNull(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);
    void setText(const QString &name, const QString &text);
    // A field the table does not store (a value the list's statement computes) of the current
    // row, changed in any state: what the row shows of the rest of the database, brought up to
    // date without a new query. An edit cancelled later keeps it.
    void setComputedValue(const QString &name, const QVariant &value);

    // Any held row, for grids.
    QVariant valueAt(int row, int field) const;
    // A held value in its plain form, for writers of many rows: numbers as numbers, dates as
    // Julian days, date-times as Julian day times 86,400 plus the second of the day, texts as
    // UTF-8 bytes valid until the rows change. Lookup fields come as Computed (ask
    // displayTextAt); a zero date as Null, as it shows.
    struct Plain {
        enum class Kind { Null, Number, Real, Date, DateTime, Time, Text, Computed };
        Kind kind = Kind::Null;
        qint64 number = 0;
        double real = 0;
        std::string_view text;
    };
    Plain plainAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;

    // Editing.
    void append();
    // Puts the current row into edit state; on an empty dataset it stops the running action
    // (Abort) and changes nothing.
    void edit();
    // Writes the record. When the server does not answer in time, the statement is stopped
    // on the server and the row read back: written, the post ends as usual and postedLate()
    // says so; not written, the record stays pending and the error says so; when the
    // server cannot tell, the record stays pending and the next post first looks for the
    // earlier write, so that a record is never written twice.
    void post();
    bool postedLate() const { return m_postedLate; }
    void cancel();
    void refresh();

    // In-memory ascending sort by one field; stays for every later load, keeps the current row.
    void setIndexFieldNames(const QString &field);
    QString indexFieldNames() const { return m_sortField; }

    // The first row whose field equals value, or -1. Used by lookups.
    int findRow(const QString &field, const QVariant &value) const;

    // Throws, with a message naming the field by its label, when the table would not keep the
    // value as it is (see FieldValues::check).
    static void checkValue(const FieldDef &def, const QVariant &value) {
        FieldValues::check(def, value);
    }

signals:
    void reset();               // rows replaced: opened, closed, sorted, reloaded
    void currentChanged();      // the cursor moved to another row
    void rowChanged(int row);   // values of one row changed (edited, posted, cancelled)
    void stateChanged();        // browse, edit, insert, inactive
    void rowsInserted(int row); // a new row was appended at row
    void rowRemoved(int row);   // an appended row was cancelled
    void lookupsChanged();      // a looked-up dataset changed: lookup values may differ

private:
    void checkOpen(const char *operation) const;
    // Closes without announcing the rows' change (reset, currentChanged): the caller does,
    // once the new rows are in or could not be read. The change of state is announced.
    void discardRows();
    void fetch();
    void install(QList<FieldDef> &&fields, std::unique_ptr<RowStore> rows);
    void sortRows();
    QVariant lookupValue(const FieldDef &def, int row) const;
    void storeValue(int row, int field, const QVariant &value);
    // Every field's value in the current row, lookups left null: the record to write.
    QVector<QVariant> currentRecord() const;
    void setState(State state);
    void invalidateIndexes() { m_index.clear(); }

    Connection *m_connection;
    RecordWriter m_writer;
    QString m_sql;
    QVariantList m_params;

    QList<FieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;
    int m_declaredCount = 0;

    std::unique_ptr<RowStore> m_rows;
    int m_current = -1;
    bool m_eof = true;
    State m_state = State::Inactive;
    QVector<QVariant> m_original; // the row as read, while editing
    QString m_sortField;
    bool m_postedLate = false;
    ValueIndex m_index;
};
