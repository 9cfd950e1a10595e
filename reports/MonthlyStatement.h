#pragma once

#include "data/settings/FirmSettings.h"
#include "data/tables/Attachments.h"
#include "reports/Layout.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Connection;
struct CurrentUser;

// The monthly statement of one entity, the proof of service that the contract's inspector
// asks for: one PDF file that opens with the statement (the firm's heading, the entity, the
// month and a table of the month's active visits, each with its signed sheet or not, and the
// totals), followed by each visit's signed sheet in visit order, its PDF pages as they are and
// a photograph or scan fitted to an A4 page. The file's outline has an entry for the
// statement and one for each visit with its sheet. The statement is laid out and written by
// the reports' engine; the sheets are joined to it by the qpdf library.
namespace MonthlyStatement {

// One visit of the statement, and the header of its signed sheet when it has one.
struct Visit {
    int number = 0;
    QDate date;
    QString weekday;
    QString analyst;
    QString requester;
    QString services;
    std::optional<Attachments::Attachment> sheet;
};

// The active visits of the entity in the month of `month` (any day of it), in visit order
// (by date, then number), with their signed sheets' headers. `entityItem` is an entity's name
// as the visit list's drop-down shows it (its first five characters are its number). An
// analyst gets only his own visits; an access word the client does not know, none.
std::vector<Visit> visits(Connection &connection, const CurrentUser &user,
                          const QString &entityItem, const QDate &month);

// The month as the statement names it: "MARÇO DE 2025".
QString monthCaption(const QDate &month);

// The statement's pages: A4 landscape, in the listing's style.
report::ReportDefinition statement(const FirmSettings &firm, const QString &entityItem,
                                   const QDate &month, const std::vector<Visit> &visits,
                                   const QString &printedBy, const QDateTime &printedAt);

// Told after each step (the statement written, each sheet read, the file joined) how many
// steps are done of the total; answers false to stop.
using Progress = std::function<bool(int done, int total)>;

// What a written file holds.
struct Written {
    int statementPages = 0;
    int sheets = 0;     // visits whose signed sheet follows the statement
    int sheetPages = 0; // the pages those sheets take
};

// Writes the statement of the entity's month and its visits' signed sheets to `path`. The
// file appears only when whole: a job stopped by progress (nullopt is returned) or failed
// leaves no file and an older file at path as it was. A sheet that cannot be read or joined
// throws AppError naming its visit.
std::optional<Written> write(Connection &connection, const FirmSettings &firm,
                             const CurrentUser &user, const QString &entityItem, const QDate &month,
                             const QString &path, const Progress &progress = {});

} // namespace MonthlyStatement
