#pragma once

#include "data/sql/Query.h"

#include <QVariant>

// The requesters' queries and rules, in one place: the requester list, the duplicate checks
// of the requester form and the requester lists of the visit form. Every value is a bound
// parameter. The requesters are the same for every user: the client narrows none of these
// queries by who is logged in.
namespace Requesters {

// The status column and its two words.
inline const QString StatusField = QStringLiteral("resp_var_status");
inline const QString Ativo = QStringLiteral("ATIVO");
inline const QString Inativo = QStringLiteral("INATIVO");

// How many requesters the active list shows: those of the entities with the lowest keys;
// the others are reached through the search.
constexpr int ActiveListLimit = 700;

// The active or inactive requesters, by entity key.
Query activeList();
Query inactiveList();

// Requesters whose name contains the text, of either status, by entity key.
Query nameSearch(const QString &text);

// The requesters of an entity with this CPF, or with this name, the entity given by its
// number (Entities::entityNumber): within an entity a CPF, or without a CPF a name, is
// registered once.
Query withCpf(const QString &cpf, const QVariant &entityNumber);
Query withName(const QString &name, const QVariant &entityNumber);

// The active requesters of the entity whose name is given (its number taken from the name),
// by name; none when the name does not begin with a number.
Query activeOfEntity(const QString &entityName);

// Every requester, by name.
Query all();

} // namespace Requesters
