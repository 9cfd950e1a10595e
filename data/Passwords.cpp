#include "data/Passwords.h"

#include "data/Errors.h"

#include <sodium.h>

namespace Passwords {

QString hash(const QString &password) {
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("Falha ao iniciar a biblioteca de criptografia."));
    const QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, plain.constData(), quint64(plain.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("Memória insuficiente para proteger a senha."));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString &stored, const QString &password) {
    if (!isHash(stored) || sodium_init() < 0) return false;
    const QByteArray h = stored.toLatin1();
    const QByteArray plain = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), plain.constData(), quint64(plain.size())) == 0;
}

} // namespace Passwords
