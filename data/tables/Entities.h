#pragma once

#include "data/sql/Query.h"

#include <QVariant>

// The entities' queries and rules, in one place: the entity list, the entity drop-downs of
// the requester and visit forms, and the entity number taken from an entity's name. Every
// value is a bound parameter. The entities are the same for every user: the client narrows
// none of these queries by who is logged in.
namespace Entities {

// The status column and its two words.
inline const QString StatusField = QStringLiteral("enti_var_status");
inline const QString Ativa = QStringLiteral("ATIVA");
inline const QString Inativa = QStringLiteral("INATIVA");

// The active or inactive entities, by description.
Query activeList();
Query inactiveList();

// Entities whose name contains the text, of either status, by description.
Query nameSearch(const QString &text);

// The active entities that a form offers to choose from, by description.
Query activeChoice();

// The entity number of an entity name: its first five characters, compared as a number, so
// that a stored "12" and the "00012" of the name are the same entity. When those characters
// are not a number the result is null, which matches no stored number.
QVariant entityNumber(const QString &entityName);

// A stored number text (a copy of enti_var_numentidade) as a number, to be compared as the
// entity number is; null when it is not a number.
QVariant storedNumber(const QString &text);

} // namespace Entities
