#pragma once

#include <QString>

// Stored login passwords: Argon2id hashes (libsodium's crypto_pwhash_str).
//
// Every password is folded before it is hashed or compared, by the login screen, the
// change-password screen and the reset alike, so that whatever one screen can set the other
// can type: letters lose their case (the login box types capitals, the change-password
// screen small letters; "ß" and "SS" are the same), accents are dropped and trailing blanks
// do not count, as the database's comparison of passwords kept in clear always behaved.
// Leading and inner blanks count.
namespace Passwords {
QString fold(const QString &password);

// The fewest characters of a new password of a user's account, folded: what the servers that
// the project's scripts start refuse below (simple_password_check), and what the screens and
// the administration procedures say before sending.
constexpr int MinimumLength = 8;
// "A senha deve ter pelo menos 8 caracteres."
QString tooShortMessage();

// The hash of the folded password.
QString hash(const QString &password);
bool isHash(const QString &stored);
// Whether password matches what is stored: a hash, or a legacy value kept in clear (compared
// folded on both sides, in the client: the typed password never reaches the server).
bool verify(const QString &stored, const QString &password);
} // namespace Passwords
