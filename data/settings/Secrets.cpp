#include "data/settings/Secrets.h"

#include "data/settings/SodiumLibrary.h"
#include "data/sql/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString SealedPrefix = QStringLiteral("sealed:v1:");

} // namespace

QString readAccessAdvice(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isReadable()) return {};
    const QString group = info.group();
    if ((info.permissions() & QFileDevice::ReadGroup) && !group.isEmpty())
        return QStringLiteral("Um administrador precisa incluir o seu usuário no grupo \"%1\", "
                              "que pode ler o arquivo (por exemplo: sudo usermod -aG %1 %2); "
                              "depois entre de novo na sessão.")
            .arg(group, qEnvironmentVariable("USER", QStringLiteral("USUARIO")));
    return QStringLiteral("Um administrador precisa dar ao seu usuário permissão de leitura "
                          "do arquivo.");
}

std::unique_ptr<SecretProtector> SecretProtector::create(const QString &keyPath, KeyAccess access) {
    return std::make_unique<SodiumProtector>(keyPath, access);
}

SodiumProtector::SodiumProtector(const QString &keyPath, KeyAccess access)
    : m_keyPath(keyPath), m_access(access) {}

QString SodiumProtector::defaultKeyPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/visitas/settings.key");
}

void SodiumProtector::checkPermissions() const {
#ifdef Q_OS_UNIX
    // Windows keeps access rights in lists that these bits do not show.
    const QFileDevice::Permissions permissions = QFile::permissions(m_keyPath);
    QFileDevice::Permissions tooOpen =
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (m_access == KeyAccess::Owner)
        tooOpen |= QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    if (!(permissions & tooOpen)) return;
    int mode = 0;
    const int bits[] = {QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
                        QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
                        QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
    for (const int bit : bits)
        mode = (mode << 1) | ((permissions.toInt() & bit) ? 1 : 0);
    throw AppError(
        QStringLiteral("A chave de proteção %1 está aberta a outros usuários "
                       "(permissões %2) e por isso não é usada. Corrija com: "
                       "chmod %3 %1")
            .arg(m_keyPath, QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')),
                 m_access == KeyAccess::Owner ? QStringLiteral("600") : QStringLiteral("640")));
#endif
}

QByteArray SodiumProtector::key(bool create) {
    QFile file(m_keyPath);
    if (file.exists()) {
        checkPermissions();
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Não foi possível ler a chave de proteção %1: %2. %3")
                               .arg(m_keyPath, file.errorString(), readAccessAdvice(m_keyPath))
                               .trimmed());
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
    const QString folder = QFileInfo(m_keyPath).absolutePath();
    QDir().mkpath(folder);
    // A user's own folder is closed to others; a shared one must stay open to its users.
    if (m_access == KeyAccess::Owner)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    sodium().crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Created owner-only before the key is written into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(key) != key.size() || !file.flush())
        throw AppError(
            QStringLiteral("Não foi possível gravar a chave de proteção %1.").arg(m_keyPath));
    return key;
}

QString SodiumProtector::seal(const QString &plain) {
    const QByteArray k = key(true);
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    sodium().randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    sodium().crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                   reinterpret_cast<const unsigned char *>(message.constData()),
                                   quint64(message.size()), nonce,
                                   reinterpret_cast<const unsigned char *>(k.constData()));
    return SealedPrefix + QString::fromLatin1(out.toBase64());
}

QString SodiumProtector::open(const QString &sealed) {
    if (!sealed.startsWith(SealedPrefix))
        throw AppError(QStringLiteral("Valor protegido inválido nas configurações: grave-as "
                                      "novamente com --write-settings."));
    const QByteArray data = QByteArray::fromBase64(sealed.mid(SealedPrefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    const QByteArray k = key(false);
    if (data.size() < overhead)
        throw AppError(QStringLiteral("Valor protegido danificado nas configurações."));
    QByteArray plain(data.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(data.constData());
    if (sodium().crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            quint64(data.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char *>(k.constData())) != 0)
        throw AppError(QStringLiteral("Valor protegido danificado ou de outro usuário nas "
                                      "configurações: grave-as novamente."));
    return QString::fromUtf8(plain);
}
