#pragma once

#include "data/sql/Query.h"

#include <QString>
#include <QStringList>

class Connection;
class Dataset;
struct CurrentUser;

// The administration of users in the accounts mode: the users' list, and the server's
// procedures that register a user with his own database account, change his name and access
// type, lock or unlock his account and give him a new initial password. Only the
// administrators' role may call the procedures; the server refuses any other session, and
// refuses bad values with a message of its own. Every value is a bound parameter.
namespace UserAdmin {

// The columns of a user's row that the list shows (the password is never read).
inline const QString CpfField = QStringLiteral("usua_chr_cpf");
inline const QString NameField = QStringLiteral("usua_var_nomeusuario");
inline const QString AccessField = QStringLiteral("usua_var_tipoacesso");
inline const QString StatusField = QStringLiteral("usua_var_situacao");
inline const QString LastAccessField = QStringLiteral("usua_dte_ultimoacesso");

// The status column's two words.
inline const QString Ativo = QStringLiteral("ATIVO");
inline const QString Inativo = QStringLiteral("INATIVO");

// The access types, in the order the forms offer them.
inline const QString Administrador = QStringLiteral("ADMINISTRADOR");
inline const QString Analista = QStringLiteral("ANALISTA");
inline const QStringList AccessWords = {Administrador, Analista};

// Whether the logged-in user administers users from the client: an administrator, in the
// accounts mode (in the legacy shared mode users are registered outside the client).
bool offeredTo(const CurrentUser &user, const Connection &connection);

// The active or inactive users, by name.
Query activeList();
Query inactiveList();
// Users whose name contains the text, of either status, by name.
Query nameSearch(const QString &text);
// Reads the list again with the query it holds and puts its cursor on the user with this CPF
// (on the first row when he is no longer in it): after each change of a user.
void reloadAt(Dataset &list, const QString &cpf);

// A new user, active, with his account and the role of his access type. The initial password
// is folded as the login folds what is typed, and has expired: the user chooses his own at
// his first login.
void add(Connection &connection, const QString &cpf, const QString &name, const QString &accessWord,
         const QString &initialPassword);
// A user's name and access type; his account's role follows the access type.
void change(Connection &connection, const QString &cpf, const QString &name,
            const QString &accessWord);
// Deactivates (locks the account) or reactivates (unlocks it) a user.
void setActive(Connection &connection, const QString &cpf, bool active);
// A new initial password, expired as the first one is.
void resetPassword(Connection &connection, const QString &cpf, const QString &initialPassword);

} // namespace UserAdmin
