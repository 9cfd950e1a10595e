#pragma once

#include "data/sql/Query.h"
#include "data/tables/CurrentUser.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class Connection;

// The visits at a glance: visits per month (active and cancelled), the ten entities with the
// most visits and the visits per analyst, for a period and an entity. Every figure is counted
// by the server in a grouped statement; no visit row reaches the client. What a user sees
// follows the visit list's access rule (VisitQueries::accessRule): an administrator counts
// every visit, an analyst his own.
namespace Panel {

struct Filter {
    QDate from;         // first day, included
    QDate to;           // last day, included
    QString entityItem; // "TODAS" or an entity's name, whose first five characters are its number
};

// The twelve months up to `today`: from the first day of the month eleven months before to
// today, every entity.
Filter lastTwelveMonths(const QDate &today);

struct Month {
    QDate first; // the month's first day
    int active = 0;
    int cancelled = 0;
};

struct Count {
    QString key;  // the entity's number, or the analyst's CPF
    QString name; // the entity's or the analyst's name
    int visits = 0;
    // An entity's description, as the visit list names it beside its number (visi_var_local);
    // empty for an analyst.
    QString description;
};

struct Figures {
    std::vector<Month> months;   // every month of the period, in order, empty ones included
    std::vector<Count> entities; // at most ten, most active visits first
    std::vector<Count> analysts; // most active visits first
};

// The three statements, or none for an access word the client does not know.
std::optional<Query> monthly(const CurrentUser &user, const Filter &filter);
std::optional<Query> topEntities(const CurrentUser &user, const Filter &filter);
std::optional<Query> perAnalyst(const CurrentUser &user, const Filter &filter);

// Runs the three statements; none for an access word the client does not know.
std::optional<Figures> read(Connection &connection, const CurrentUser &user, const Filter &filter);

// The first and last day of a month's date search.
QDate monthEnd(const QDate &first);

} // namespace Panel
