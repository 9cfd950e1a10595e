#pragma once

#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"

#include <QString>
#include <optional>

// The login, in the order it runs: the version check (a client that is not the released one
// may not log in), the password check, then what a successful login writes. Nothing is written
// before the login has succeeded: a refused attempt leaves every row as it was.
//
// A successful login loads the user's row (kept in tbuser for the rest of the run), records
// the access (moment and version in use), fills the logged-in user value (currentUser()) and
// only then replaces a password still kept in clear by its hash.
class Login {
public:
    // What the login works on: the connection it logs in (and back out), the user's row it
    // keeps for the rest of the run (tbuser), the users' table of the password reset
    // (tbusuario), the released version (tbversao), and the settings file that holds the
    // reset table.
    struct Data {
        Connection &conexao;
        Dataset &tbuser;
        Dataset &tbusuario;
        Dataset &tbversao;
        QString settingsPath;
    };
    explicit Login(const Data &data);

    // Reads the row of `versao` and compares it with this client's release. A database error
    // leaves the version unchecked.
    void checkVersion();
    bool versionChecked() const { return m_versionChecked; }
    bool upToDate() const { return m_upToDate; }

    // Reads the row of `versao` again and returns its released version.
    QString readReleased();
    // The released version of the row last read.
    QString released() const;

    struct Outcome {
        bool loggedIn = false;
        // The accounts mode: the user's password was right but has expired (an administrator
        // set it). He is connected, and may do nothing but choose a new password
        // (Users::setPassword); finishLogIn then completes the login.
        bool mustChangePassword = false;
        // The legacy password could not be replaced: the login stands, the password stays as
        // it was and is replaced at a later login.
        QString upgradeError;
        // The accounts mode: the server blocks the account after too many wrong passwords in
        // a row, until an administrator sets a new one.
        bool blocked = false;
    };
    // Checks the CPF and password; when they match, logs the user in (above). A database error
    // while logging in is thrown, and the user is then not logged in.
    //
    // The accounts mode: the data module's connection is made again as the user's own account
    // (named by the database and the CPF's eleven digits, the folded password), and the server
    // checks the password (ed25519: the password itself never travels). A refused or locked account
    // is a wrong user or password; the connection then goes back to the public account. The access
    // type is the role the server grants. The legacy shared mode: the password is checked in the
    // client against the active user's row, and the session tells the server which user writes
    // (@visitas_usuario).
    Outcome logIn(const QString &cpf, const QString &password);
    // Completes a login whose password had to be changed first.
    Outcome finishLogIn();
    // Gives up a login whose expired password was not changed: back to the public account.
    void abandonLogIn();
    // The accounts mode: ends the logged-in user's session (the server ended it): back to the
    // public account, no user logged in.
    void endSession();

    // The password reset: when the user's stored password is the reset marker of the settings
    // file and his CPF is in its reset table, the password becomes the table's initial one.
    // Settings that cannot be read switch the reset off.
    void resetPassword(const QString &cpf);

private:
    Outcome logInAccount(const QString &cpf, const QString &password);
    void backToPublicAccount();

    Data m_data;
    // The legacy mode's one-off query of the user's row and stored password.
    Dataset m_found;
    bool m_versionChecked = false;
    // The connection settings before the login (the public account), kept for a later
    // logout.
    std::optional<ConnectionParams> m_publicParams;
    bool m_upToDate = true;
};
