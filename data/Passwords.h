#pragma once

#include <QString>

// Stored login passwords: Argon2id hashes (libsodium's crypto_pwhash_str).
namespace Passwords {
QString hash(const QString &password);
bool isHash(const QString &stored);
bool verify(const QString &stored, const QString &password);
} // namespace Passwords
