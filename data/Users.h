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
// Writes the hash of a new password into the loaded row and posts it.
void setPassword(Dataset &loaded, const QString &password);

// Replaces the user's stored password by the hash of this one, in one statement.
void replacePassword(Connection &connection, const QString &cpf, const QString &password);

} // namespace Users
