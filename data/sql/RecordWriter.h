#pragma once

#include "data/sql/Field.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

class Connection;
class StatementLost;

// Writes one record of a dataset to its table, the part that QSqlTableModel keeps apart from
// the rows it shows. A new record is one INSERT of the stored fields that have a value; a
// changed record is one UPDATE of the changed columns, found by the key, that writes only
// while those columns, and the guard columns, still hold what was read when the edit began
// (another user's change is never overwritten). Every value is bound.
//
// A statement whose answer never came is stopped on the server and its row read back, by the
// key and the written columns: written, the write counts as done, late; not written, the
// error says so; unknown, the attempt is kept, and the next write of the same record first
// looks for it, so that a record is never written twice.
//
// On a Galera cluster a change that meets another node's change of the same row at commit
// is refused as a deadlock (a certification conflict) and wrote nothing: it is run again, and
// then finds the other change (another user's change) or goes through.
//
// A record is given as every field's value, by field index (lookup fields are skipped).
class RecordWriter {
public:
    // name: how messages name the dataset.
    RecordWriter(Connection *connection, const QString &name)
        : m_connection(connection), m_name(name) {}

    void setTable(const QString &table, const QString &keyField);
    // Columns that every change compares even when it leaves them as they are.
    void setGuardFields(const QStringList &fields) { m_guardFields = fields; }
    const QString &table() const { return m_table; }
    const QString &keyField() const { return m_keyField; }

    // Each returns true when the answer was lost and the row was then found written.
    bool insert(const QList<FieldDef> &fields, const QVector<QVariant> &record);
    // Nothing is sent when nothing changed. Throws ChangedMeanwhile when another user
    // changed or removed the record since `original` was read.
    bool update(const QList<FieldDef> &fields, const QVector<QVariant> &original,
                const QVector<QVariant> &record);

    // Before the record is written again: settles its earlier write whose fate was not known,
    // and throws while the server has not confirmed that it ended. When that write reached
    // the table, `original` becomes what it wrote; when it was an INSERT, the record is now
    // that row: its key is returned, and the record is to be written as a change of it.
    std::optional<QVariant> settleEarlier(const QList<FieldDef> &fields,
                                          QVector<QVariant> &original);
    // The record was cancelled or the rows replaced: no earlier write is looked for.
    void forgetEarlier() { m_unsettled.reset(); }

private:
    // A write whose answer never came: which row, which columns, which values.
    struct Attempt {
        bool insert = false;
        QVariant key;
        QList<int> fields;
        QVariantList values;
        unsigned long session = 0; // the server session that sent it
        QString server;            // the server (a node of a cluster) that ran that session
    };
    bool wasWritten(const QList<FieldDef> &fields, const Attempt &attempt) const;
    // Returns true when the lost write was found written; throws otherwise.
    bool settleLost(const QList<FieldDef> &fields, Attempt attempt, const StatementLost &lost);
    QVariant keyOf(const QList<FieldDef> &fields, const QVector<QVariant> &original,
                   const QVector<QVariant> &record) const;

    Connection *m_connection;
    QString m_name;
    QString m_table;
    QString m_keyField;
    QStringList m_guardFields;
    std::optional<Attempt> m_unsettled; // a write of this record whose fate is not known
};
