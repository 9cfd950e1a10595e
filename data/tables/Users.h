#pragma once

#include <QString>

class Connection;
class Dataset;
struct CurrentUser;

// The users' table `usuario`: its statements and columns. Users are registered outside the
// client; the client reads a user's row, records his accesses and changes his password.
namespace Users {

// The active user with this CPF, every column (the login's password check).
void loadActive(Dataset &into, const QString &cpf);
// The stored password of the loaded row.
QString storedPassword(const Dataset &row);

// The logged-in user's row: name, CPF, access type, last access, update flag and the version
// in use (the data module's tbuser).
void loadLoggedIn(Dataset &into, const QString &cpf);
// Records an access on that row: the moment (to the second) and the version in use, in one
// update of those two columns. Without a row there is nothing to record.
void recordAccess(Dataset &loggedIn, const QString &versionInUse);
// Fills the logged-in user value from that row.
void fill(CurrentUser &user, const Dataset &loggedIn);

// A user's name, CPF and password (the data module's tbusuario): the password change and the
// password reset.
void loadPassword(Dataset &into, const QString &cpf);
// Writes the hash of a new password into the loaded row and posts it. In the accounts mode,
// sets the password of the session's own account instead (the row keeps none).
void setPassword(Dataset &loaded, const QString &password);

// Replaces the user's stored password by the hash of this one, in one statement.
void replacePassword(Connection &connection, const QString &cpf, const QString &password);

// The eleven digits of a CPF ("999.999.999-99"); empty when the text is no CPF.
QString cpfDigits(const QString &cpf);
// The CPF ("999.999.999-99") of eleven digits; empty for any other text.
QString cpfOfDigits(const QString &digits);
// The accounts mode: each user connects with the database account named by the database and
// his CPF's eleven digits ("visitas_11122233344"), so that two databases on one server never
// share an account. Empty when the text is no CPF.
QString accountName(const QString &cpf, const QString &database);
// The CPF of an account of this database named as above; empty for any other account.
QString cpfOfAccount(const QString &account, const QString &database);
// The access type ("ADMINISTRADOR", "ANALISTA") of the role the session holds; empty for none.
QString accessWordOfSession(Connection &connection);
// The role the session holds (empty for none).
QString roleOfSession(Connection &connection);
// Records the logged-in user's access on his own row, through the server's procedure (the
// user may not write his row himself).
void recordOwnAccess(Connection &connection, const QString &versionInUse);

} // namespace Users
