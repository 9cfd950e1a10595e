#pragma once

#include <QString>

class Tfdm;

// The login, in the order it runs: the version check (a client that is not the released one
// may not log in), the password check, then what a successful login writes. Nothing is written
// before the login has succeeded: a refused attempt leaves every row as it was.
//
// A successful login loads the user's row (kept in tbuser for the rest of the run), records
// the access (moment and version in use), fills the logged-in user value (currentUser()) and
// only then replaces a password still kept in clear by its hash.
class Login {
public:
    // Reads the row of `versao` and compares it with this client's release. A database error
    // leaves the version unchecked.
    void checkVersion(Tfdm &dm);
    bool versionChecked() const { return m_versionChecked; }
    bool upToDate() const { return m_upToDate; }

    // Reads the row of `versao` again and returns its released version.
    QString readReleased(Tfdm &dm);
    // The released version of the row last read.
    QString released(const Tfdm &dm) const;

    struct Outcome {
        bool loggedIn = false;
        // The legacy password could not be replaced: the login stands, the password stays as
        // it was and is replaced at a later login.
        QString upgradeError;
    };
    // Checks the CPF and password against the active user's row; when they match, logs the
    // user in (above). The password is checked in the client: it never travels to the server.
    // A database error while logging in is thrown, and the user is then not logged in.
    Outcome logIn(Tfdm &dm, const QString &cpf, const QString &password);

    // The password reset: when the user's stored password is the reset marker of the settings
    // file and his CPF is in its reset table, the password becomes the table's initial one.
    // Settings that cannot be read switch the reset off.
    static void resetPassword(Tfdm &dm, const QString &cpf);

private:
    bool m_versionChecked = false;
    bool m_upToDate = true;
};
