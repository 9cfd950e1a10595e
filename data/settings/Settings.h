#pragma once

#include "data/sql/Connection.h"

#include <QSettings>
#include <QString>
#include <QStringList>

struct SettingsLookup;

// Conexao.ini: plain sections and keys, secrets sealed.
//
// The client uses the first Conexao.ini it finds, in this order: beside the executable, in the
// user's configuration folder (~/.config/visitas), in the system-wide folder (/etc/visitas).
// The secrets of the system-wide file are sealed with the system folder's key, shared by the
// users of the machine; those of any other file with the user's own key.
class SettingsFile {
public:
    explicit SettingsFile(const QString &path);

    static QString besideExecutablePath(); // the executable's folder + "/Conexao.ini"
    static QString userPath();             // the user's configuration folder
    static QString systemPath();           // the machine's configuration folder
    static QStringList searchPaths();      // the three above, in the order they are tried
    static QString systemFolder();         // /etc/visitas (%ProgramData%/visitas on Windows)

    // The first of paths that exists (a file or anything else standing in its place).
    static SettingsLookup find(const QStringList &paths = searchPaths());
    // Where the settings commands write when told no file: beside the executable when its
    // folder takes settings, otherwise in the user's configuration folder.
    static QString writePath();
    // Whether settings may be written into a program's folder: it must be writable, and not
    // a system folder of installed programs (under /usr or /opt), which even root leaves alone.
    static bool folderTakesSettings(const QString &folder);
    // The key that seals the secrets of the settings file at settingsPath.
    static QString keyPathFor(const QString &settingsPath);

    QString path() const { return m_path; }

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    // The secret behind a sealed value; an absent or empty value is empty.
    // Throws AppError when the value cannot be opened.
    QString sealedValue(const QString &section, const QString &key) const;
    QStringList keys(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    void setSealedValue(const QString &section, const QString &key, const QString &secret);
    void remove(const QString &section, const QString &key = {});
    // Writes the file (creating its folder) and restricts it to its owner. Throws AppError
    // when it cannot be written.
    void save();

    // Throws AppError, naming the file and the cause, when the file cannot be read.
    void checkReadable() const;

    // The [Conexao] section: Hostname (one server, or several "host[:port]" separated by
    // commas, tried in that order), Database, Port (3306 if absent; the port of the servers
    // that name none), Auth (accounts or
    // shared, see authModeFromText), User and Password (sealed): the shared account of the
    // legacy mode, or in the accounts mode User alone, the public version account
    // (PublicAccount if absent). Timeout (seconds a statement may wait for the server, 30 if
    // absent), Tls (off, preferred or required; if absent, required in the accounts mode and
    // preferred in the legacy one) and TlsCa (the CA file for required; the system's
    // authorities without it).
    // Throws AppError naming the file and the fault: a file that cannot be read, no [Conexao]
    // section, a Port that is not a number from 1 to 65535, a Hostname entry that cannot be
    // read, a password that cannot be opened.
    ConnectionParams connectionParams() const;
    void setConnectionParams(const ConnectionParams &params);

private:
    QString m_path;
    mutable QSettings m_settings;
};

// The outcome of looking for the settings file.
struct SettingsLookup {
    QStringList searched; // the paths looked at, in order
    QString path;         // the first that exists; empty when none does

    // The connection settings of the file found. Never throws: whatever is wrong (no file
    // found, a file that cannot be read, a bad value) is kept in settingsError and reported
    // when connecting, so that the program starts and the first database action says why.
    ConnectionParams connectionParams() const;
};

// The account that reads the version row before a login in the accounts mode (User in the
// settings names another), and its password: no secret, but not its name, which the servers'
// password check refuses.
extern const QString PublicAccount;
extern const QString PublicPassword;

// The Auth key's words: "accounts" (each user with his own database account) or "shared" (the
// legacy shared account of the settings file). Without the key, settings holding a shared
// password are in the legacy mode, any other in the accounts mode; an unknown word reads as
// accounts.
AuthMode authModeFromText(const QString &text, bool hasSharedPassword);
QString authModeText(AuthMode mode);

// The Tls key's words: "off", "preferred" (also when empty), "required"; an unknown word
// reads as required, the safe side.
TlsMode tlsModeFromText(const QString &text);
QString tlsModeText(TlsMode mode);
