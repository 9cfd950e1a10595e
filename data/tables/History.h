#pragma once

#include "data/sql/Query.h"

#include <QString>
#include <QVariant>
#include <vector>

class Connection;

// The history of the records of visita, responsavel and entidade, as the server records it
// (db/history.sql): one row per column that an insert filled or an update changed, with the
// value before and after, the user who wrote it and when. The client only reads it.
namespace History {

// One change of one column of a record, ready to show.
struct Change {
    QString when;               // "dd/mm/yyyy hh:mm:ss"
    QString who;                // the user's CPF, or the account when no user was named
    bool sharedAccount = false; // written through the shared account of older installations
    QString field;              // the column by its caption on the screens
    QString before;             // dates as day/month/year; empty for none
    QString after;
};

// The statement reading the history of one record of `table`, newest change first.
Query of(const QString &table, const QVariant &key);

// Runs it and gives the changes, newest first.
std::vector<Change> read(Connection &connection, const QString &table, const QVariant &key);

// The caption the screens give a column of the three tables (the column's name when none).
QString caption(const QString &table, const QString &column);

// A value as the history holds it (the server's text), as the screens show it: dates and
// date-times as day/month/year.
QString shown(const QString &column, const QString &value);

} // namespace History
