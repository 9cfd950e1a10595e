#include "data/Secrets.h"

#include "data/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>

namespace {

const QString SealedPrefix = QStringLiteral("sealed:v1:");

void initSodium() {
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("Falha ao iniciar a biblioteca de criptografia."));
}

} // namespace

SecretProtector &SecretProtector::instance() {
    static SodiumProtector protector;
    return protector;
}

SodiumProtector::SodiumProtector(const QString &keyPath) : m_keyPath(keyPath) {}

QString SodiumProtector::defaultKeyPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/visitas/settings.key");
}

QByteArray SodiumProtector::key(bool create) {
    QFile file(m_keyPath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(
                QStringLiteral("Não foi possível ler a chave de proteção %1.").arg(m_keyPath));
        const QByteArray key = file.readAll();
        if (key.size() != crypto_secretbox_KEYBYTES)
            throw AppError(
                QStringLiteral("A chave de proteção %1 está danificada.").arg(m_keyPath));
        return key;
    }
    if (!create)
        throw AppError(QStringLiteral("Não há chave de proteção para abrir a senha guardada "
                                      "(%1). Grave as configurações novamente.")
                           .arg(m_keyPath));
    QDir().mkpath(QFileInfo(m_keyPath).absolutePath());
    QFile::setPermissions(QFileInfo(m_keyPath).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Created owner-only before the key is written into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(key) != key.size() || !file.flush())
        throw AppError(
            QStringLiteral("Não foi possível gravar a chave de proteção %1.").arg(m_keyPath));
    return key;
}

QString SodiumProtector::seal(const QString &plain) {
    initSodium();
    const QByteArray k = key(true);
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(k.constData()));
    return SealedPrefix + QString::fromLatin1(out.toBase64());
}

QString SodiumProtector::open(const QString &sealed) {
    if (!sealed.startsWith(SealedPrefix))
        throw AppError(QStringLiteral("Valor protegido inválido nas configurações: grave-as "
                                      "novamente com --write-settings."));
    initSodium();
    const QByteArray data = QByteArray::fromBase64(sealed.mid(SealedPrefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    const QByteArray k = key(false);
    if (data.size() < overhead)
        throw AppError(QStringLiteral("Valor protegido danificado nas configurações."));
    QByteArray plain(data.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(data.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(data.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char *>(k.constData())) != 0)
        throw AppError(QStringLiteral("Valor protegido danificado ou de outro usuário nas "
                                      "configurações: grave-as novamente."));
    return QString::fromUtf8(plain);
}
