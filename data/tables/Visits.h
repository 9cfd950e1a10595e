#pragma once

#include "data/tables/CurrentUser.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

class Dataset;

// What a visit is when it is registered, changed and cancelled. The screens ask the user for
// the date, the entity, the requester, the services and the reason; the columns that the
// server's rules, the lists and the reports rely on are written here, into the visit's record
// (the current row of tbvisita, appended or in edit state), just before it is posted. The
// user is the logged-in one. `now` is the moment of the save: in the accounts mode the server
// refuses a registration, change or cancellation stamped at any other moment, or in the name
// of another user (db/accounts.sql).
namespace Visits {

// The status column and its two words.
inline const QString StatusField = QStringLiteral("visi_var_status");
inline const QString Ativa = QStringLiteral("ATIVA");
inline const QString Cancelada = QStringLiteral("CANCELADA");

// A column of the entity or of the requester chosen on the visit, from the rows of the list
// that the visit's lookup field reads (tbentidade, tbresponsavel); null while none is chosen
// or that list does not hold it.
QVariant entityColumn(const Dataset &visit, const QString &column);
QVariant requesterColumn(const Dataset &visit, const QString &column);

// A new visit: active, stamped with the moment it was registered, with the CPF of the user
// who registers it (visi_chr_cpfanalista, which never changes afterwards) and the chosen
// requester's name as its signature; and the columns of every save.
void fillRegistration(Dataset &visit, const CurrentUser &user,
                      const QDateTime &now = QDateTime::currentDateTime());

// A change of a visit: stamped with the moment of the change; and the columns of every save.
// Status, owner, registration stamp and signature stay as they were registered.
void fillChange(Dataset &visit, const CurrentUser &user,
                const QDateTime &now = QDateTime::currentDateTime());

// A cancellation: the status CANCELADA, the reason in capitals, the moment and the name of
// the user who cancels. Nothing else of the visit changes.
void fillCancellation(Dataset &visit, const CurrentUser &user,
                      const QDateTime &now = QDateTime::currentDateTime());

} // namespace Visits

// The weekday word, in capitals and without accents, stored with each visit.
QString Nome_DiaSemana(const QDate &date);
