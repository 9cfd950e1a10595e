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
    QString who;                // the author, in words (author())
    bool sharedAccount = false; // written through the shared account of older installations
    QString field;              // the column by its caption on the screens
    QString before;             // dates as day/month/year; empty for none; of a text of
    QString after;              // several lines, only the lines that changed (changedLines)
    QString wholeBefore;        // the values whole, as they were and became
    QString wholeAfter;
};

// Who wrote a history row, in words: a user as "NAME (CPF)" (his CPF alone when his row is
// gone), marked when he wrote through the shared account of older installations; any other
// account (the database administrator loading or mending data) as what it is, with the
// account. `user`, `account` and `mode` are the row's columns, `name` the user's name.
QString author(const QString &user, const QString &name, const QString &account,
               const QString &mode);

// Of a change of a text of several lines, the lines that changed, each after its number
// ("[linha 12] ..."), and "..." where unchanged lines were left out; a text of one line, one
// written or emptied at once, or one replaced by a text with no line in common, is given
// whole.
struct ChangedLines {
    QString before;
    QString after;
};
ChangedLines changedLines(const QString &before, const QString &after);

// Whether a screen shows the column: the record's time stamps and the codes behind the
// entity and the requester chosen are kept in the history but not listed as changes.
bool shownOnScreens(const QString &table, const QString &column);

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
