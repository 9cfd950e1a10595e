#include "data/settings/Settings.h"

#include "data/settings/Secrets.h"
#include "data/sql/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString FileName = QStringLiteral("Conexao.ini");
const QString ConnectionSection = QStringLiteral("Conexao");

bool samePath(const QString &a, const QString &b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The user's own key is for him alone; the machine-wide one is shared with a group of users.
std::unique_ptr<SecretProtector> protectorFor(const QString &settingsPath) {
    const QString keyPath = SettingsFile::keyPathFor(settingsPath);
    return SecretProtector::create(keyPath, keyPath == SodiumProtector::defaultKeyPath()
                                                ? KeyAccess::Owner
                                                : KeyAccess::Group);
}

} // namespace

SettingsFile::SettingsFile(const QString &path)
    : m_path(path), m_settings(path, QSettings::IniFormat) {}

QString SettingsFile::besideExecutablePath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + FileName;
}

QString SettingsFile::userPath() {
    // The folder of the user's settings key too.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/visitas/") + FileName;
}

QString SettingsFile::systemFolder() {
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData")) +
           QStringLiteral("/visitas");
#else
    return QStringLiteral("/etc/visitas");
#endif
}

QString SettingsFile::systemPath() {
    return systemFolder() + QLatin1Char('/') + FileName;
}

QStringList SettingsFile::searchPaths() {
    return {besideExecutablePath(), userPath(), systemPath()};
}

SettingsLookup SettingsFile::find(const QStringList &paths) {
    SettingsLookup lookup;
    lookup.searched = paths;
    for (const QString &path : paths) {
        // Anything in the file's place counts, so that a file that cannot be read is reported
        // rather than passed over for another one.
        if (QFileInfo::exists(path)) {
            lookup.path = path;
            break;
        }
    }
    return lookup;
}

QString SettingsFile::writePath() {
    return folderTakesSettings(QCoreApplication::applicationDirPath()) ? besideExecutablePath()
                                                                       : userPath();
}

bool SettingsFile::folderTakesSettings(const QString &folder) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) return false;
#ifdef Q_OS_UNIX
    const QString path = info.canonicalFilePath() + QLatin1Char('/');
    for (const char *system : {"/usr/", "/opt/"})
        if (path.startsWith(QLatin1String(system))) return false;
#endif
    return true;
}

QString SettingsFile::keyPathFor(const QString &settingsPath) {
    if (samePath(QFileInfo(settingsPath).absolutePath(), systemFolder()))
        return systemFolder() + QStringLiteral("/settings.key");
    return SodiumProtector::defaultKeyPath();
}

QString SettingsFile::value(const QString &section, const QString &key,
                            const QString &fallback) const {
    const QVariant v = m_settings.value(section + QLatin1Char('/') + key, fallback);
    // A value with commas that was not written between quotes (a Hostname listing a
    // cluster's nodes, typed by hand) reads as a list: it is the text as written.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString SettingsFile::sealedValue(const QString &section, const QString &key) const {
    const QString stored = value(section, key);
    if (stored.isEmpty()) return {};
    return protectorFor(m_path)->open(stored);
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
    if (secret.isEmpty()) {
        setValue(section, key, QString());
        return;
    }
    setValue(section, key, protectorFor(m_path)->seal(secret));
}

void SettingsFile::remove(const QString &section, const QString &key) {
    m_settings.remove(key.isEmpty() ? section : section + QLatin1Char('/') + key);
}

void SettingsFile::save() {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        throw AppError(QStringLiteral("Não foi possível gravar %1.").arg(m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

void SettingsFile::checkReadable() const {
    QFile file(m_path);
    if (!file.exists())
        throw AppError(
            QStringLiteral("O arquivo de configurações %1 não foi encontrado.").arg(m_path));
    if (QFileInfo(m_path).isDir())
        throw AppError(QStringLiteral("Não foi possível ler o arquivo de configurações %1: "
                                      "no lugar dele há uma pasta.")
                           .arg(m_path));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Não foi possível ler o arquivo de configurações %1: %2. %3")
                           .arg(m_path, file.errorString(), readAccessAdvice(m_path))
                           .trimmed());
    m_settings.sync(); // picks up the file's current contents and their status
    if (m_settings.status() == QSettings::FormatError)
        throw AppError(QStringLiteral("O arquivo de configurações %1 não está no formato de "
                                      "seções e chaves.")
                           .arg(m_path));
    if (m_settings.status() != QSettings::NoError)
        throw AppError(
            QStringLiteral("Não foi possível ler o arquivo de configurações %1.").arg(m_path));
}

ConnectionParams SettingsFile::connectionParams() const {
    checkReadable();
    if (keys(ConnectionSection).isEmpty())
        throw AppError(QStringLiteral("O arquivo de configurações %1 não tem a seção [Conexao]: "
                                      "grave-a com visitas --write-settings.")
                           .arg(m_path));
    ConnectionParams p;
    p.host = value(ConnectionSection, QStringLiteral("Hostname"));
    p.user = value(ConnectionSection, QStringLiteral("User"));
    p.database = value(ConnectionSection, QStringLiteral("Database"));
    const QString port = value(ConnectionSection, QStringLiteral("Port")).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const uint number = port.toUInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw AppError(QStringLiteral("Porta inválida no arquivo de configurações %1: "
                                          "Port=%2 na seção [Conexao]; use um número de 1 a "
                                          "65535, ou retire a chave para usar 3306.")
                               .arg(m_path, port));
        p.port = number;
    }
    // Hostname: one server, or the nodes of a cluster in the order they are tried.
    QString listError;
    parseServerList(p.host, p.port, &listError);
    if (!listError.isEmpty())
        throw AppError(QStringLiteral("%1 (arquivo de configurações %2, seção [Conexao])")
                           .arg(listError, m_path));
    bool ok = false;
    const unsigned timeout = value(ConnectionSection, QStringLiteral("Timeout")).toUInt(&ok);
    if (ok && timeout > 0) p.timeoutSeconds = timeout;
    // Settings written before the per-user accounts hold the shared account's password and
    // no Auth key: they keep working as they did.
    const QString auth = value(ConnectionSection, QStringLiteral("Auth")).trimmed().toLower();
    const bool hasPassword = !value(ConnectionSection, QStringLiteral("Password")).isEmpty();
    p.auth = authModeFromText(auth, hasPassword);
    const QString tls = value(ConnectionSection, QStringLiteral("Tls"));
    p.tls = tls.trimmed().isEmpty() && p.auth == AuthMode::Accounts ? TlsMode::Required
                                                                    : tlsModeFromText(tls);
    p.tlsCa = value(ConnectionSection, QStringLiteral("TlsCa"));
    // Each user's own password is checked over this connection: never in plain text, never to
    // a server whose certificate was not checked (it could test guesses against what it got).
    if (p.auth == AuthMode::Accounts && p.tls != TlsMode::Required)
        throw AppError(QStringLiteral("Com contas próprias para cada usuário (Auth=accounts), a "
                                      "conexão deve ser cifrada e o certificado do servidor "
                                      "verificado: Tls=%1 não é aceito (arquivo de "
                                      "configurações %2, seção [Conexao]). Use Tls=required.")
                           .arg(tlsModeText(p.tls), m_path));
    if (p.auth == AuthMode::Shared) {
        p.password = sealedValue(ConnectionSection, QStringLiteral("Password"));
    } else {
        // The public account that reads the version before the login; each user then
        // connects as himself.
        if (p.user.isEmpty()) p.user = PublicAccount;
        p.password = PublicPassword;
    }
    return p;
}

void SettingsFile::setConnectionParams(const ConnectionParams &p) {
    setValue(ConnectionSection, QStringLiteral("Hostname"), p.host);
    setValue(ConnectionSection, QStringLiteral("Database"), p.database);
    setValue(ConnectionSection, QStringLiteral("Port"), QString::number(p.port));
    setValue(ConnectionSection, QStringLiteral("Auth"), authModeText(p.auth));
    if (p.auth == AuthMode::Shared) {
        setValue(ConnectionSection, QStringLiteral("User"), p.user);
        setSealedValue(ConnectionSection, QStringLiteral("Password"), p.password);
    } else {
        // No secret on the machine: the public account's name is its password.
        if (p.user.isEmpty() || p.user == PublicAccount)
            remove(ConnectionSection, QStringLiteral("User"));
        else
            setValue(ConnectionSection, QStringLiteral("User"), p.user);
        remove(ConnectionSection, QStringLiteral("Password"));
    }
    setValue(ConnectionSection, QStringLiteral("Timeout"), QString::number(p.timeoutSeconds));
    setValue(ConnectionSection, QStringLiteral("Tls"), tlsModeText(p.tls));
    if (p.tlsCa.isEmpty())
        remove(ConnectionSection, QStringLiteral("TlsCa"));
    else
        setValue(ConnectionSection, QStringLiteral("TlsCa"), p.tlsCa);
}

ConnectionParams SettingsLookup::connectionParams() const {
    if (path.isEmpty()) {
        QString message;
        if (searched.size() == 1) {
            message = QStringLiteral("O arquivo de configurações %1 não foi encontrado.")
                          .arg(searched.constFirst());
        } else {
            message = QStringLiteral("O arquivo de configurações %1 não foi encontrado. "
                                     "Procurado em:")
                          .arg(FileName);
            for (const QString &place : searched)
                message += QStringLiteral("\n  ") + place;
        }
        message += QStringLiteral("\nGrave-o com visitas --write-settings.");
        ConnectionParams p;
        p.settingsError = message;
        return p;
    }
    try {
        return SettingsFile(path).connectionParams();
    } catch (const AppError &e) {
        ConnectionParams p;
        p.settingsError = e.message();
        return p;
    }
}

const QString PublicAccount = QStringLiteral("visitas_versao");
const QString PublicPassword = QStringLiteral("versao-publica");

AuthMode authModeFromText(const QString &text, bool hasSharedPassword) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("shared")) return AuthMode::Shared;
    if (t.isEmpty() && hasSharedPassword) return AuthMode::Shared;
    // "accounts", and a word mistyped: the safe side.
    return AuthMode::Accounts;
}

QString authModeText(AuthMode mode) {
    return mode == AuthMode::Shared ? QStringLiteral("shared") : QStringLiteral("accounts");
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
