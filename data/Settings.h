#pragma once

#include "data/Connection.h"

#include <QSettings>
#include <QString>
#include <QStringList>

// Conexao.ini beside the executable: plain sections and keys, secrets sealed.
class SettingsFile {
public:
    explicit SettingsFile(const QString &path = defaultPath());

    static QString defaultPath(); // the executable's folder + "Conexao.ini"

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    // The secret behind a sealed value; an absent or empty value is empty.
    // Throws AppError when the value cannot be opened.
    QString sealedValue(const QString &section, const QString &key) const;
    QStringList keys(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    void setSealedValue(const QString &section, const QString &key, const QString &secret);
    void remove(const QString &section, const QString &key = {});
    // Writes the file and restricts it to its owner. Throws AppError when it cannot be written.
    void save();

    // The [Conexao] section: Hostname, User, Database, Password (sealed), Port (3306 if absent),
    // Timeout (seconds a statement may wait for the server, 30 if absent), Tls (off,
    // preferred or required; preferred if absent) and TlsCa (the CA file for required).
    // Never throws: a password that cannot be opened is reported when connecting.
    ConnectionParams connectionParams() const;
    void setConnectionParams(const ConnectionParams &params);

private:
    mutable QSettings m_settings;
};

// The Tls key's words: "off", "preferred" (also when empty), "required"; an unknown word
// reads as required, the safe side.
TlsMode tlsModeFromText(const QString &text);
QString tlsModeText(TlsMode mode);
