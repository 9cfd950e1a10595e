#pragma once

#include "data/sql/Query.h"
#include "data/tables/CurrentUser.h"

#include <QDate>
#include <QStringList>
#include <optional>

// One query of the visit list: its SQL text and the values bound to its "?" marks.
using VisitQuery = Query;

// The visits' queries, in one place under the screens, so that the visit list, the visit form
// and the benchmarks run the same statements. Every value is a bound parameter.
//
// The access rule lives in accessRule(): an administrator gets the query for everybody, an
// analyst the same query narrowed to his own work, and an access word the client does not
// know gets no query at all (the caller then loads nothing).
namespace VisitQueries {

// The fixed texts for an administrator.
extern const QString SqlAtivas;
extern const QString SqlCanceladas;
extern const QString SqlEntidades;

// The first item of the entity drop-down: every entity.
inline const QString Todas = QStringLiteral("TODAS");

// The access rule of every visit query that depends on who is logged in: an administrator
// gets `everybody`, an analyst `ownWork` (his own visits), any other access word nothing.
std::optional<VisitQuery> accessRule(const CurrentUser &user, const VisitQuery &everybody,
                                     const VisitQuery &ownWork);

// The condition that narrows a visit query to an analyst's own work, and its value.
extern const QString OwnWorkCondition; // " and visita.visi_chr_cpftecnico = ?"

// How many of the newest visits the status lists show.
constexpr int ListLimit = 900;

// Every list of visits computes, for each visit, whether one of its attachments is marked as
// its signed sheet: "SIM" or "NÃO" in the column `folhaassinada`, read from the attachments'
// headers (never their content). A list may hold only the visits still without one.
inline const QString SignedSheetField = QStringLiteral("folhaassinada");
enum class Sheets { Any, WithoutSigned };

// The entity drop-down: names of the active entities (an analyst: of his entities), by
// description; the names come in the column `entidade`.
std::optional<VisitQuery> entityDropDown(const CurrentUser &user);

// The newest active or cancelled visits (an analyst: those he saved last).
std::optional<VisitQuery> activeList(const CurrentUser &user, Sheets sheets = Sheets::Any);
std::optional<VisitQuery> cancelledList(const CurrentUser &user, Sheets sheets = Sheets::Any);

// Visits whose entity name contains the text, of either status, of every analyst.
VisitQuery nameSearch(const QString &text, Sheets sheets = Sheets::Any);

// The words of a text search: runs of letters and digits of at least three characters (the
// shorter ones are not indexed), without accents, in capitals.
QStringList searchWords(const QString &text);

// Visits whose texts (the entity's description, the services, the contract's object) hold
// every word typed, each as a whole word or the start of one, of either status, the best
// matches first, then the newest (an analyst: his own visits). No word to search: none.
std::optional<VisitQuery> textSearch(const CurrentUser &user, const QString &text,
                                     Sheets sheets = Sheets::Any);

// The date-range search, bounds included. `entityItem` is the chosen drop-down item: "TODAS"
// (active visits; an analyst: his own) or an entity name, whose first five characters are
// the entity number, Entities::entityNumber (every visit of that entity, of either status and
// of every analyst).
std::optional<VisitQuery> dateSearch(const CurrentUser &user, const QString &entityItem,
                                     const QDate &from, const QDate &to,
                                     Sheets sheets = Sheets::Any);

// The monthly statement of one entity: its active visits from `from` to `to` (bounds
// included), by date then number (an analyst: his own), each with the header of its signed
// sheet when it has one. The columns: the visit's number, date, weekday, analyst's name,
// requester's name and services, then the sheet's id, name, type, size and SHA-256 (null
// without one). `entityItem` is an entity name of the drop-down (Entities::entityNumber).
std::optional<VisitQuery> monthlyStatement(const CurrentUser &user, const QString &entityItem,
                                           const QDate &from, const QDate &to);

// The status of one visit and, when it is cancelled, who cancelled it and when (the columns
// visi_var_status, visi_var_canceladopor and visi_dte_canceladodia).
VisitQuery cancellationOf(const QVariant &visitNumber);

} // namespace VisitQueries

namespace VisitQueries {

// The visits still without their weekday: the text the weekday dataset holds.
extern const QString SqlSemDiaSemana;

// Fills the weekday word of every visit still without one, in one statement that the server
// runs over all of them. A visit without a valid date (none, or a zero date) keeps its empty
// weekday and the others are still filled.
VisitQuery weekdayBackfill();

} // namespace VisitQueries
