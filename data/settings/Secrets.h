#pragma once

#include <QString>
#include <memory>

// Who may read a key file besides its owner: nobody (a user's own key), or its group (the
// machine-wide key that the users of the client share). Nobody else, ever.
enum class KeyAccess { Owner, Group };

// Keeps secrets of the settings file (database password, reset settings) out of clear text.
// This build seals them with libsodium under a key kept in a file readable by its owner only
// (or its group, for the machine-wide key); a Windows build would back the same interface with
// the system's data protection.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Returns the sealed form of plain. Throws AppError when it cannot seal.
    virtual QString seal(const QString &plain) = 0;
    // Returns the secret behind a sealed value. Throws AppError when it cannot be opened
    // (tampered, another user's key, or not a sealed value at all).
    virtual QString open(const QString &sealed) = 0;

    // The protector whose key lives at keyPath.
    static std::unique_ptr<SecretProtector> create(const QString &keyPath, KeyAccess access);
};

// What a user who may not read a shared file (the machine-wide settings or their key) is told
// to ask for: when the file's group may read it, that an administrator add him to that group;
// otherwise, that an administrator give him access. Empty for a file he may read.
QString readAccessAdvice(const QString &path);

// The libsodium-backed protector. The key file is created on first use, owner-only. Like ssh
// with a private key, it refuses a key file that others may read: the key is then no secret.
class SodiumProtector : public SecretProtector {
public:
    explicit SodiumProtector(const QString &keyPath = defaultKeyPath(),
                             KeyAccess access = KeyAccess::Owner);
    QString seal(const QString &plain) override;
    QString open(const QString &sealed) override;

    static QString defaultKeyPath(); // the user's key

private:
    QByteArray key(bool create);
    void checkPermissions() const;
    QString m_keyPath;
    KeyAccess m_access;
};
