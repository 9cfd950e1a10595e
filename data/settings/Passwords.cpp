#include "data/settings/Passwords.h"

#include "data/settings/SodiumLibrary.h"
#include "data/sql/Errors.h"

namespace Passwords {

QString fold(const QString &password) {
    // Decompose, drop the accents, then take the small letters of the capitals: the full
    // case mapping turns "ß" into "SS" and so into "ss", as typed in the login box.
    const QString decomposed = password.normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) plain.append(c);
    QString folded = plain.toUpper().toLower().normalized(QString::NormalizationForm_C);
    while (folded.endsWith(QLatin1Char(' ')))
        folded.chop(1);
    return folded;
}

QString tooShortMessage() {
    return QStringLiteral("A senha deve ter pelo menos %1 caracteres.").arg(MinimumLength);
}

QString hash(const QString &password) {
    const QByteArray plain = fold(password).toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (sodium().crypto_pwhash_str_alg(
            out, plain.constData(), quint64(plain.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(QStringLiteral("Memória insuficiente para proteger a senha."));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString &stored, const QString &password) {
    const QByteArray plain = fold(password).toUtf8();
    if (!isHash(stored)) {
        // A legacy value in clear; an empty one never matches.
        const QByteArray legacy = fold(stored).toUtf8();
        return !legacy.isEmpty() && legacy.size() == plain.size() &&
               sodium().sodium_memcmp(legacy.constData(), plain.constData(),
                                      size_t(plain.size())) == 0;
    }
    const QByteArray h = stored.toLatin1();
    return sodium().crypto_pwhash_str_verify(h.constData(), plain.constData(),
                                             quint64(plain.size())) == 0;
}

} // namespace Passwords
