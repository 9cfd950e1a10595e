#pragma once

#include "data/sql/Query.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class Connection;
class QIODevice;
struct CurrentUser;

// A visit's attachments (visita_anexo): the signed visit sheet scanned or photographed, or
// another document, kept in the database. A header per file, which the lists read, and the
// content apart in numbered parts (visita_anexo_parte), each small enough for one packet to
// the server (max_allowed_packet): a file goes to the server and comes back part by part,
// never whole in memory, and no list reads a byte of it. The server keeps the rules
// (db/accounts.sql): who may attach to a visit and mark its signed sheet, that nothing of a
// stored file changes, that only an administrator removes one.
namespace Attachments {

// The largest file attached: 20 MB.
constexpr qint64 MaxSize = 20 * 1024 * 1024;

// The types kept, as the table holds them.
inline const QString Pdf = QStringLiteral("application/pdf");
inline const QString Jpeg = QStringLiteral("image/jpeg");
inline const QString Png = QStringLiteral("image/png");

// One attachment's header.
struct Attachment {
    int id = 0;
    int visit = 0;
    QString name; // the file's name, without its folder
    QString type; // Pdf, Jpeg or Png
    qint64 size = 0;
    QString sha256;           // 64 hexadecimal digits, small letters
    bool signedSheet = false; // the visit's signed sheet
    QString cpf;              // who attached it
    QString userName;         // his name, as usuario holds it (empty when his row is gone)
    QDateTime when;
};

// The type of a file, by its first bytes and by its name's extension; both must say the same
// type. Anything else throws AppError with the message the user reads.
QString typeOf(const QString &fileName, const QByteArray &head);

// Checks a file before anything is sent: it can be read, holds 1 byte to 20 MB, and is a
// PDF, JPEG or PNG by its content and its name. Returns its type; throws AppError otherwise.
QString check(const QString &path);

// The size of the parts a file is sent in, from the session's max_allowed_packet: what one
// packet holds, less room for the statement, at most 4 MiB.
qint64 partSize(qint64 maxAllowedPacket);

// The headers of a visit's attachments (no content), in the order they were attached. A file
// still being sent (its SHA-256 not written yet) is not listed.
Query ofVisit(const QVariant &visit);
std::vector<Attachment> list(Connection &connection, const QVariant &visit);

// Called while a file goes to the server or comes back: bytes done of the total. Returning
// false stops it (nothing is kept of a file stopped on its way to the server).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Stores the file at `path` as a new attachment of the visit, in the user's name: checked
// first (check above); then, in one transaction, the header, the content read from the file
// part by part with its SHA-256 computed on the way, and the SHA-256 that closes it. Returns
// the header as stored. A refusal of the server, a file that changed meanwhile or a stop
// leaves nothing stored.
Attachment attach(Connection &connection, int visit, const QString &path, const CurrentUser &user,
                  const Progress &progress = {});

// Writes an attachment's content to `out`, part by part as it comes, and checks what came
// against the header's size and SHA-256 (AppError when they differ).
void read(Connection &connection, const Attachment &attachment, QIODevice &out,
          const Progress &progress = {});

// Marks the attachment as its visit's signed sheet (any other of the visit unmarked in the
// same statement), or unmarks it.
void markSignedSheet(Connection &connection, const Attachment &attachment, bool marked);

// Removes an attachment whole, through the server's procedure: an administrator's act.
void remove(Connection &connection, const Attachment &attachment);

// How the screens show a type ("PDF", "JPEG", "PNG") and a size ("850 KB", "1,4 MB").
QString typeCaption(const QString &type);
QString sizeText(qint64 bytes);

} // namespace Attachments
