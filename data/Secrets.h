#pragma once

#include <QString>

// Keeps secrets of the settings file (database password, reset settings) out of clear text.
// This build seals them with libsodium under a per-user key kept in the user's configuration
// folder with owner-only permissions; a Windows build would back the same interface with the
// system's data protection.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Returns the sealed form of plain. Throws AppError when it cannot seal.
    virtual QString seal(const QString &plain) = 0;
    // Returns the secret behind a sealed value. Throws AppError when it cannot be opened
    // (tampered, another user's key, or not a sealed value at all).
    virtual QString open(const QString &sealed) = 0;

    static SecretProtector &instance();
};

// The libsodium-backed protector. The key file is created on first use.
class SodiumProtector : public SecretProtector {
public:
    explicit SodiumProtector(const QString &keyPath = defaultKeyPath());
    QString seal(const QString &plain) override;
    QString open(const QString &sealed) override;

    static QString defaultKeyPath();

private:
    QByteArray key(bool create);
    QString m_keyPath;
};
