/*
 * Keeps a visit's files in the database as a header row plus numbered parts. Attaching checks the
 * file, then sends header and parts in one transaction and fills in the SHA-256 just before the
 * commit; the listing shows headers that have that hash. Reading joins the parts in sequence and
 * compares size and hash with the header. The transaction lives in a single server session, so the
 * session's id is compared along the way, and progress callbacks can stop a transfer by returning
 * false.
 */
#include "data/tables/Attachments.h"

#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace Attachments {

namespace {

// The room a part's statement takes in its packet besides the part itself.
constexpr qint64 StatementRoom = 16 * 1024;
// Upper bound for a part however large a packet the server accepts. It also bounds the memory a
// part takes and how much is sent between two progress calls.
constexpr qint64 LargestPart = 4 * 1024 * 1024;
// How much of a file's start its type is read from.
constexpr qint64 HeadSize = 1024;
// The longest name the table keeps.
constexpr int LongestName = 255;

// Ties a stored type to the name shown to the user and to its extensions, which must be written in
// lower case because byExtension lowers the suffix before comparing.
struct Signature {
    QString type;
    QString caption;
    QStringList extensions;
};

// Built on the first call and unchanged afterwards, so the pointers that byExtension returns stay
// valid.
const std::vector<Signature> &signatures() {
    static const std::vector<Signature> all{
        {Pdf, QStringLiteral("PDF"), {QStringLiteral("pdf")}},
        {Jpeg, QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {Png, QStringLiteral("PNG"), {QStringLiteral("png")}},
    };
    return all;
}

// The type the content says, by its first bytes: a PDF's header (which readers look for in
// the first kilobyte), a JPEG's start of image, a PNG's signature.
QString typeByContent(const QByteArray &head) {
    // Only the first 1024 bytes count, even if the caller passes more.
    if (head.left(int(HeadSize)).contains("%PDF-")) return Pdf;
    if (head.startsWith("\xFF\xD8\xFF")) return Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n")) return Png;
    return {};
}

// Looks at the last suffix only and ignores case, so "SCAN.JPEG" matches "jpeg". Returns null when
// no accepted type has the suffix.
const Signature *byExtension(const QString &fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const Signature &s : signatures())
        if (s.extensions.contains(suffix)) return &s;
    return nullptr;
}

// The name the table keeps: the file's own, cut to fit with its extension kept.
QString storedName(const QString &path) {
    QString name = QFileInfo(path).fileName();
    if (name.size() <= LongestName) return name;
    const QString suffix = QFileInfo(name).suffix();
    // One place is reserved for the dot: with "pdf", 255 - 3 - 1 = 251 characters of the name
    // remain, and the result is exactly 255 long. This counts on a short suffix, which attach
    // ensures by running check first.
    const qsizetype keep = LongestName - suffix.size() - 1;
    return name.left(keep) + QLatin1Char('.') + suffix;
}

// The connection's session changed under a transaction (the connection was made again): what
// the transaction held is gone.
void checkSameSession(Connection &connection, unsigned long session) {
    // A statement sent on a new session would run outside the transaction that holds the header,
    // so this is called before each part, before the hash is written and before the commit.
    if (connection.threadId() != session)
        throw AppError(QStringLiteral("A conexão com o servidor foi refeita durante o envio do "
                                      "anexo: nada foi gravado.\r\rAnexe o arquivo de novo."));
}

// Tells whether a header with this id and this hash is in the table. The hash is part of the test
// because it is written last, so its presence means the parts went before it.
bool stored(Connection &connection, int id, const QString &sha256) {
    return connection
               .query(QStringLiteral("select count(*) from visita_anexo where anex_int_id = ? "
                                     "and anex_chr_sha256 = ?"),
                      {id, sha256})
               .rows.front()
               .value(0)
               .toLongLong() == 1;
}

// Reads by position, in the order of the select list in Columns; a change to either one must be
// made in both.
Attachment fromRow(const QVector<QVariant> &row) {
    Attachment a;
    a.id = row.value(0).toInt();
    a.visit = row.value(1).toInt();
    a.name = row.value(2).toString();
    a.type = row.value(3).toString();
    a.size = row.value(4).toLongLong();
    a.sha256 = row.value(5).toString();
    a.signedSheet = row.value(6).toInt() != 0;
    a.cpf = row.value(7).toString();
    a.when = row.value(8).toDateTime();
    a.userName = row.value(9).toString();
    return a;
}

// Ends with a space because ofVisit appends its where clause directly. The left join keeps
// attachments whose user is empty or no longer found.
const QString Columns = QStringLiteral(
    "select a.anex_int_id, a.visi_int_id, a.anex_var_nome, a.anex_var_tipo, a.anex_int_tamanho, "
    "a.anex_chr_sha256, a.anex_bol_folhaassinada, a.anex_chr_cpf, a.anex_dte_anexadodia, "
    "u.usua_var_nomeusuario from visita_anexo a left join usuario u on u.usua_chr_cpf = "
    "a.anex_chr_cpf ");

// Hands each part of a content to the device as it comes, hashing it.
class ContentWriter : public RowReader {
public:
    ContentWriter(QIODevice &out, qint64 total, const Progress &progress)
        : m_out(out), m_total(total), m_progress(progress) {}
    // Asks for each column as text, so the content arrives as raw bytes in text and the other
    // value callbacks have nothing to do.
    std::vector<Form> begin(const std::vector<ResultColumn> &columns) override {
        return std::vector<Form>(columns.size(), Form::Text);
    }
    void null(int) override {}
    void integer(int, qint64) override {}
    void real(int, double) override {}
    void time(int, const TimeParts &) override {}
    void text(int, const char *bytes, size_t length) override {
        // The hash covers the bytes as they came from the server, in arrival order, so it matches
        // only if the parts arrive in sequence.
        m_hash.addData(QByteArrayView(bytes, qsizetype(length)));
        if (m_out.write(bytes, qint64(length)) != qint64(length))
            throw AppError(
                QStringLiteral("Não foi possível gravar o anexo: %1.").arg(m_out.errorString()));
        m_done += qint64(length);
        // Throwing is the only way to stop the read from inside a callback. The device keeps what
        // was already written.
        if (m_progress && !m_progress(m_done, m_total)) throw Abort{};
    }
    void endRow() override {}
    qint64 done() const { return m_done; }
    QString sha256() const { return QString::fromLatin1(m_hash.result().toHex()); }

private:
    QIODevice &m_out;
    qint64 m_total;
    // Held by reference, so the caller's callback must live as long as the writer.
    const Progress &m_progress;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_done = 0;
};

} // namespace

// Accepts a file only when its extension and its first bytes name the same type; a JPEG renamed to
// "scan.png" is refused. The type returned is the one the table stores.
QString typeOf(const QString &fileName, const QByteArray &head) {
    const QString name = QFileInfo(fileName).fileName();
    const Signature *named = byExtension(fileName);
    if (!named)
        throw AppError(QStringLiteral("O arquivo %1 não é de um tipo aceito.\r\rAnexe um PDF, "
                                      "uma imagem JPEG ou uma imagem PNG.")
                           .arg(name));
    if (typeByContent(head) != named->type)
        throw AppError(QStringLiteral("O arquivo %1 tem a extensão de um %2, mas o seu conteúdo "
                                      "não é de um %2.\r\rAnexe um PDF, uma imagem JPEG ou uma "
                                      "imagem PNG, com a extensão do seu tipo.")
                           .arg(name, named->caption));
    return named->type;
}

// Returns the file's type or throws with a message for the user. Existence, emptiness and size are
// settled before any content is read, and then only the head is read. A file of exactly MaxSize
// bytes passes.
QString check(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Não foi possível ler o arquivo %1: %2.").arg(name, file.errorString()));
    const qint64 size = file.size();
    if (size <= 0) throw AppError(QStringLiteral("O arquivo %1 está vazio.").arg(name));
    if (size > MaxSize)
        throw AppError(QStringLiteral("O arquivo %1 tem %2, mais que os 20 MB que um anexo pode "
                                      "ter.\r\rDigitalize a folha com menor resolução, ou reduza "
                                      "o arquivo, e anexe-o de novo.")
                           .arg(name, sizeText(size)));
    return typeOf(path, file.read(HeadSize));
}

// Leaves room for the rest of the statement, but never more than half the packet. A packet of
// 1,048,576 bytes gives parts of 1,032,192; one of 16 MiB is capped at 4,194,304; one of 1024
// gives 512, which is also the lower bound.
qint64 partSize(qint64 maxAllowedPacket) {
    const qint64 room = std::min(StatementRoom, maxAllowedPacket / 2);
    return std::clamp<qint64>(maxAllowedPacket - room, 512, LargestPart);
}

// Headers without a hash are left out, so an attachment that was not completed does not show.
// Ordering by id lists them in the order they were added.
Query ofVisit(const QVariant &visit) {
    return {Columns + QStringLiteral("where a.visi_int_id = ? and a.anex_chr_sha256 is not null "
                                     "order by a.anex_int_id"),
            {visit}};
}

std::vector<Attachment> list(Connection &connection, const QVariant &visit) {
    const Query query = ofVisit(visit);
    const ResultSet result = connection.query(query.sql, query.params);
    std::vector<Attachment> attachments;
    attachments.reserve(result.rows.size());
    for (const QVector<QVariant> &row : result.rows)
        attachments.push_back(fromRow(row));
    return attachments;
}

// Stores the file and returns its header as the table holds it. The connection must not be inside
// a transaction of its own, because starting one here would commit it implicitly. On failure or
// cancellation an exception leaves this function.
Attachment attach(Connection &connection, int visit, const QString &path, const CurrentUser &user,
                  const Progress &progress) {
    // Everything that the client can tell is checked before anything is sent.
    const QString type = check(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Não foi possível ler o arquivo %1: %2.")
                           .arg(QFileInfo(path).fileName(), file.errorString()));
    // Measured again on the handle that is going to be read; the loop below is held to this size.
    const qint64 size = file.size();
    const QString name = storedName(path);
    // Asked of the session itself, because the limit in force there decides how large a statement
    // may be.
    const qint64 part =
        partSize(connection.query(QStringLiteral("select @@session.max_allowed_packet"))
                     .rows.front()
                     .value(0)
                     .toLongLong());

    connection.execute(QStringLiteral("start transaction"));
    // Taken right after the transaction starts, so it names the session that holds it.
    const unsigned long session = connection.threadId();
    // Both are declared outside the try because the handler for a lost statement needs them. An
    // empty hash there means that the parts were not all sent, so the commit cannot have happened.
    int id = 0;
    QString sha256;
    try {
        // The hash is left out because it is known only after the last part. An empty CPF is
        // stored as null.
        connection.execute(
            QStringLiteral("insert into visita_anexo (visi_int_id, anex_var_nome, anex_var_tipo, "
                           "anex_int_tamanho, anex_chr_cpf, anex_dte_anexadodia) values (?, ?, "
                           "?, ?, ?, now())"),
            {visit, name, type, size, user.cpf.isEmpty() ? QVariant() : QVariant(user.cpf)});
        // The server keeps this value per session, so it must be asked before another insert runs
        // on the connection.
        id = connection.query(QStringLiteral("select last_insert_id()"))
                 .rows.front()
                 .value(0)
                 .toInt();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 sent = 0;
        // Sends the file in numbered pieces. For 10,000,000 bytes and a part of 4,194,304 the
        // pieces are 4,194,304, 4,194,304 and 1,611,392, numbered 0 to 2.
        for (int sequence = 0; sent < size; ++sequence) {
            const QByteArray bytes = file.read(std::min(part, size - sent));
            // The file ended early or could not be read; the size test after the loop turns this
            // into an error.
            if (bytes.isEmpty()) break;
            hash.addData(bytes);
            checkSameSession(connection, session);
            connection.execute(
                QStringLiteral("insert into visita_anexo_parte (anex_int_id, anpa_int_sequencia, "
                               "anpa_int_tamanho, anpa_blo_conteudo) values (?, ?, ?, ?)"),
                {id, sequence, qint64(bytes.size()), bytes});
            sent += bytes.size();
            // Called after the part has been sent. Abort goes to the catch-all handler, which
            // rolls the transaction back.
            if (progress && !progress(sent, size)) throw Abort{};
        }
        // The first test catches a file that shrank while it was read, the second one that grew.
        // Either way the header's size would not describe the content.
        if (sent != size || !file.atEnd())
            throw AppError(QStringLiteral("O arquivo %1 mudou enquanto era anexado: nada foi "
                                          "gravado.\r\rAnexe-o de novo.")
                               .arg(QFileInfo(path).fileName()));
        sha256 = QString::fromLatin1(hash.result().toHex());
        // On a new session the update would find no such header and the commit would have nothing
        // to store, yet both could appear to succeed.
        checkSameSession(connection, session);
        connection.execute(
            QStringLiteral("update visita_anexo set anex_chr_sha256 = ? where anex_int_id = ?"),
            {sha256, id});
        checkSameSession(connection, session);
        connection.execute(QStringLiteral("commit"));
    } catch (const StatementLost &) {
        // The commit's answer did not come: the attachment is stored when its header with its
        // SHA-256 is there; otherwise the transaction went with the session.
        if (sha256.isEmpty() || !stored(connection, id, sha256)) throw;
    } catch (...) {
        // Whatever stopped it, the transaction leaves nothing behind.
        try {
            // The rollback goes only to the session that started the transaction; another session
            // has nothing of it to undo.
            if (connection.isConnected() && connection.threadId() == session)
                connection.execute(QStringLiteral("rollback"));
        } catch (const DbError &) {
            // A session that cannot roll back is gone, and its transaction with it.
        }
        // Passes on the original exception, not a failure of the rollback.
        throw;
    }
    // Read back so that the result carries what the server filled in, such as the date and the
    // user's name. A commit whose answer was lost but which proved to be stored also arrives here.
    for (const Attachment &a : list(connection, visit))
        if (a.id == id) return a;
    throw AppError(
        QStringLiteral("O anexo %1 foi gravado, mas não pôde ser lido de volta.").arg(name));
}

// Streams the content to the device and verifies it afterwards. When this throws, the device may
// already hold part or all of the bytes, so the caller must discard them.
void read(Connection &connection, const Attachment &attachment, QIODevice &out,
          const Progress &progress) {
    ContentWriter writer(out, attachment.size, progress);
    // The order by is essential: parts out of sequence would give a wrong file and a wrong hash.
    connection.read(QStringLiteral("select anpa_blo_conteudo from visita_anexo_parte where "
                                   "anex_int_id = ? order by anpa_int_sequencia"),
                    {attachment.id}, writer);
    if (writer.done() != attachment.size || writer.sha256() != attachment.sha256)
        throw AppError(QStringLiteral("O conteúdo lido do anexo %1 não confere com o que foi "
                                      "gravado (tamanho ou SHA-256).")
                           .arg(attachment.name));
}

// Marking keeps at most one signed sheet among a visit's completed attachments with a single
// update: the comparison yields 1 for the chosen row and 0 for the others, so marking 8 among 7, 8
// and 9 leaves 0, 1, 0. Unmarking touches only the attachment's own row.
void markSignedSheet(Connection &connection, const Attachment &attachment, bool marked) {
    if (marked)
        connection.execute(
            QStringLiteral("update visita_anexo set anex_bol_folhaassinada = (anex_int_id = ?) "
                           "where visi_int_id = ? and anex_chr_sha256 is not null"),
            {attachment.id, attachment.visit});
    else
        connection.execute(
            QStringLiteral("update visita_anexo set anex_bol_folhaassinada = 0 where "
                           "anex_int_id = ?"),
            {attachment.id});
}

// The deletion itself is left to a stored procedure on the server, which receives only the id.
void remove(Connection &connection, const Attachment &attachment) {
    connection.execute(QStringLiteral("call anexo_excluir(?)"), {attachment.id});
}

// A type not in the table is shown as it is stored.
QString typeCaption(const QString &type) {
    for (const Signature &s : signatures())
        if (s.type == type) return s.caption;
    return type;
}

QString sizeText(qint64 bytes) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    // Kilobytes are rounded up, so 1025 bytes show as 2 KB.
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    // One decimal with the Brazilian comma: 1,572,864 bytes show as "1,5 MB".
    return QStringLiteral("%1 MB").arg(brazil.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

} // namespace Attachments
