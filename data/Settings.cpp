#include "data/Settings.h"

#include "data/Errors.h"
#include "data/Secrets.h"

#include <QCoreApplication>
#include <QFile>

SettingsFile::SettingsFile(const QString &path) : m_settings(path, QSettings::IniFormat) {}

QString SettingsFile::defaultPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Conexao.ini");
}

QString SettingsFile::value(const QString &section, const QString &key,
                            const QString &fallback) const {
    return m_settings.value(section + QLatin1Char('/') + key, fallback).toString();
}

QString SettingsFile::sealedValue(const QString &section, const QString &key) const {
    const QString stored = value(section, key);
    if (stored.isEmpty()) return {};
    return SecretProtector::instance().open(stored);
}

QStringList SettingsFile::keys(const QString &section) const {
    m_settings.beginGroup(section);
    const QStringList keys = m_settings.childKeys();
    m_settings.endGroup();
    return keys;
}

void SettingsFile::setValue(const QString &section, const QString &key, const QString &value) {
    m_settings.setValue(section + QLatin1Char('/') + key, value);
}

void SettingsFile::setSealedValue(const QString &section, const QString &key,
                                  const QString &secret) {
    setValue(section, key, secret.isEmpty() ? QString() : SecretProtector::instance().seal(secret));
}

void SettingsFile::remove(const QString &section, const QString &key) {
    m_settings.remove(key.isEmpty() ? section : section + QLatin1Char('/') + key);
}

void SettingsFile::save() {
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        throw AppError(QStringLiteral("Não foi possível gravar %1.").arg(m_settings.fileName()));
    QFile::setPermissions(m_settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

ConnectionParams SettingsFile::connectionParams() const {
    const QString section = QStringLiteral("Conexao");
    ConnectionParams p;
    p.host = value(section, QStringLiteral("Hostname"));
    p.user = value(section, QStringLiteral("User"));
    p.database = value(section, QStringLiteral("Database"));
    bool ok = false;
    const unsigned port = value(section, QStringLiteral("Port")).toUInt(&ok);
    p.port = ok && port > 0 && port < 65536 ? port : 3306;
    const unsigned timeout = value(section, QStringLiteral("Timeout")).toUInt(&ok);
    if (ok && timeout > 0) p.timeoutSeconds = timeout;
    p.tls = tlsModeFromText(value(section, QStringLiteral("Tls")));
    p.tlsCa = value(section, QStringLiteral("TlsCa"));
    try {
        p.password = sealedValue(section, QStringLiteral("Password"));
    } catch (const AppError &e) {
        p.passwordError = e.message();
    }
    return p;
}

void SettingsFile::setConnectionParams(const ConnectionParams &p) {
    const QString section = QStringLiteral("Conexao");
    setValue(section, QStringLiteral("Hostname"), p.host);
    setValue(section, QStringLiteral("User"), p.user);
    setValue(section, QStringLiteral("Database"), p.database);
    setValue(section, QStringLiteral("Port"), QString::number(p.port));
    setSealedValue(section, QStringLiteral("Password"), p.password);
    setValue(section, QStringLiteral("Timeout"), QString::number(p.timeoutSeconds));
    setValue(section, QStringLiteral("Tls"), tlsModeText(p.tls));
    if (p.tlsCa.isEmpty())
        remove(section, QStringLiteral("TlsCa"));
    else
        setValue(section, QStringLiteral("TlsCa"), p.tlsCa);
}

TlsMode tlsModeFromText(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("preferred")) return TlsMode::Preferred;
    if (t == QLatin1String("off")) return TlsMode::Off;
    // "required", and a word mistyped: the safe side.
    return TlsMode::Required;
}

QString tlsModeText(TlsMode mode) {
    switch (mode) {
    case TlsMode::Off:
        return QStringLiteral("off");
    case TlsMode::Required:
        return QStringLiteral("required");
    case TlsMode::Preferred:
        break;
    }
    return QStringLiteral("preferred");
}
