/*
 * Builds the bound INSERT or UPDATE for one record and settles a write whose answer was lost.
 * insert and update fill an Attempt while they build the SQL; when the connection reports the
 * statement lost, settleLost reads the row back through wasWritten and keeps the attempt in
 * m_unsettled if the outcome stays unknown. insert and update do not look at m_unsettled
 * themselves, so settleEarlier has to run before the same record is written again. setTable must
 * come before any write, since table and key names go into the SQL text.
 */
#include "data/sql/RecordWriter.h"

#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/sql/FieldValues.h"

namespace {

const unsigned DeadlockCode = 1213; // ER_LOCK_DEADLOCK

const QString NotWritten =
    QStringLiteral("Nada foi gravado: o registro continua pendente e pode ser gravado de novo.");
const QString FateUnknown = QStringLiteral(
    "Não foi possível saber se o registro foi gravado. Ele continua pendente: ao gravar de "
    "novo, o sistema verifica primeiro se ele já está no banco de dados e nunca o grava duas "
    "vezes.");

// The field of that name, as the dataset finds it (the last one of the name), or -1.
int indexOf(const QList<FieldDef> &fields, const QString &name) {
    for (int f = int(fields.size()) - 1; f >= 0; --f)
        if (fields[f].name == name) return f;
    return -1;
}

// A name cannot be bound, so it goes into the SQL quoted, with inner backticks doubled: a`b
// becomes `a``b`.
QString quotedName(const QString &identifier) {
    QString id = identifier;
    return QLatin1Char('`') + id.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// The condition that a column still holds a bound value, null included. Texts are compared
// byte for byte: the table's collation would take "a" and "A" for the same value.
QString holdsValue(const FieldDef &def) {
    // "<=>" gives true for null against null, where "=" would give null and the row would not
    // match.
    return quotedName(def.name) +
           (def.isText() ? QStringLiteral(" <=> binary ?") : QStringLiteral(" <=> ?"));
}

} // namespace

void RecordWriter::setTable(const QString &table, const QString &keyField) {
    m_table = table;
    m_keyField = keyField;
}

bool RecordWriter::insert(const QList<FieldDef> &fields, const QVector<QVariant> &record) {
    QStringList columns, marks;
    Attempt attempt;
    attempt.insert = true;
    for (int f = 0; f < fields.size(); ++f) {
        const FieldDef &def = fields[f];
        if (!def.stored || def.isLookup) continue;
        const QVariant &v = record[f];
        // A null column is left out, so the table's own default applies. It is also missing from
        // the attempt, so wasWritten does not expect null where the table put a default.
        if (!v.isValid() || v.isNull()) continue;
        FieldValues::check(def, v);
        columns << quotedName(def.name);
        marks << QStringLiteral("?");
        // fields and values grow together: entry i of one belongs to entry i of the other, which
        // wasWritten and settleEarlier rely on.
        attempt.fields << f;
        attempt.values << v;
    }
    const int key = indexOf(fields, m_keyField);
    if (key >= 0) attempt.key = record[key];
    // One arg call takes all the parts, so a "%1" inside a name is not replaced in turn.
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(quotedName(m_table), columns.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    try {
        m_connection->execute(sql, attempt.values);
    } catch (const StatementLost &lost) {
        return settleLost(fields, attempt, lost);
    }
    return false;
}

// The key read when the edit began wins over the edited one: if it was changed from 7 to 9, the
// row is still looked up as 7. A new record has no original, and its own key is used.
QVariant RecordWriter::keyOf(const QList<FieldDef> &fields, const QVector<QVariant> &original,
                             const QVector<QVariant> &record) const {
    const int key = indexOf(fields, m_keyField);
    if (key < 0) throw DbError(QStringLiteral("%1: chave '%2' ausente.").arg(m_name, m_keyField));
    const QVariant v = original.isEmpty() ? record[key] : original[key];
    if (FieldValues::isEmpty(v))
        throw DbError(QStringLiteral("O campo '%1' precisa ter um valor.").arg(m_keyField));
    return v;
}

bool RecordWriter::update(const QList<FieldDef> &fields, const QVector<QVariant> &original,
                          const QVector<QVariant> &record) {
    // Only the changed columns are written, and only while each of them, and each guard
    // column, still holds, in the table, the value read when the edit began: a change another
    // user saved meanwhile is never overwritten.
    QStringList sets, unchanged;
    QVariantList originals;
    Attempt attempt;
    // Adds a condition and its value together, so that the marks and the bound originals keep the
    // same order.
    auto compare = [&](int f) {
        unchanged << holdsValue(fields[f]);
        originals << original[f];
    };
    for (int f = 0; f < fields.size(); ++f) {
        const FieldDef &def = fields[f];
        if (!def.stored || def.isLookup) continue;
        const QVariant &before = original[f];
        const QVariant &now = record[f];
        // Nullness is compared apart because a typed null can compare equal to that type's default
        // value, such as an empty text.
        if (before.isNull() == now.isNull() && before == now) continue;
        FieldValues::check(def, now);
        sets << quotedName(def.name) + QStringLiteral(" = ?");
        attempt.fields << f;
        attempt.values << now;
        compare(f);
    }
    // With no changed column there is nothing to send, and the guard columns are not compared
    // either.
    if (sets.isEmpty()) return false;
    for (const QString &name : m_guardFields) {
        const int f = indexOf(fields, name);
        // A guard column that was itself changed already has its condition; a guard name the
        // dataset lacks is passed over.
        if (f >= 0 && !attempt.fields.contains(f)) compare(f);
    }
    attempt.key = keyOf(fields, original, record);
    // The marks run in the order new values, key, originals, and execute must bind them so.
    // Changing name from A to B in row 7 gives "set `name` = ? where `id` = ? and `name` <=>
    // binary ?", bound to B, 7, A.
    const QString sql = QStringLiteral("update %1 set %2 where %3 = ? and %4")
                            .arg(quotedName(m_table), sets.join(QStringLiteral(", ")),
                                 quotedName(m_keyField), unchanged.join(QStringLiteral(" and ")));
    // A deadlock victim, or the loser of a certification conflict between two nodes, wrote
    // nothing: the change is tried again a few times, and its conditions then see what the
    // winner wrote.
    constexpr int Tries = 5;
    // Up to five runs: a deadlock on the fifth, or any other database error at once, goes to the
    // caller. Zero affected rows leaves the loop, since repeating would meet the same conditions.
    for (int round = 1;; ++round) {
        try {
            if (m_connection->execute(sql, attempt.values + QVariantList{attempt.key} + originals) >
                0)
                return false;
            break;
        } catch (const StatementLost &lost) {
            // A lost statement is not run again here, because it may have been written.
            return settleLost(fields, attempt, lost);
        } catch (const DbError &e) {
            if (e.code() != DeadlockCode || round >= Tries) throw;
        }
    }
    // No row met the conditions. Looking by key alone tells a removed row from a changed one; both
    // end in ChangedMeanwhile.
    const ResultSet found =
        m_connection->query(QStringLiteral("select 1 from %1 where %2 = ?")
                                .arg(quotedName(m_table), quotedName(m_keyField)),
                            {attempt.key});
    if (found.rows.empty())
        throw ChangedMeanwhile(QStringLiteral("O registro não foi encontrado para gravar a "
                                              "alteração: foi removido por outro usuário."));
    throw ChangedMeanwhile(QStringLiteral(
        "Outro usuário alterou este registro depois que você começou a editá-lo.\r\n\r\n"
        "Nada foi gravado, para não apagar a alteração dele. Cancele, carregue o registro "
        "de novo e refaça a sua alteração."));
}

// Counts the rows that have the key and also hold each written value, so a row with the same key
// but other contents does not pass for this write.
bool RecordWriter::wasWritten(const QList<FieldDef> &fields, const Attempt &attempt) const {
    // Without a key nothing identifies the row, so the answer is "unknown" rather than "not
    // written".
    if (FieldValues::isEmpty(attempt.key)) throw DbError(FateUnknown);
    QStringList holds;
    for (int f : attempt.fields)
        holds << holdsValue(fields[f]);
    QString sql = QStringLiteral("select count(*) from %1 where %2 = ?")
                      .arg(quotedName(m_table), quotedName(m_keyField));
    if (!holds.isEmpty()) sql += QStringLiteral(" and ") + holds.join(QStringLiteral(" and "));
    const ResultSet found = m_connection->query(sql, QVariantList{attempt.key} + attempt.values);
    return !found.rows.empty() && found.rows[0].value(0).toLongLong() > 0;
}

bool RecordWriter::settleLost(const QList<FieldDef> &fields, Attempt attempt,
                              const StatementLost &lost) {
    attempt.session = lost.session();
    attempt.server = lost.server();
    // Three outcomes: written, not written, or empty for unknown.
    std::optional<bool> written;
    // Only once the server has stopped the statement is what it wrote final.
    if (lost.stopped()) {
        // A failed read-back leaves the outcome empty, so it is reported as unknown and not as
        // unwritten.
        try {
            written = wasWritten(fields, attempt);
        } catch (const DbError &) {
        }
    }
    if (!written) {
        // The kept attempt carries its session and server, which settleEarlier needs to ask for
        // the stop again.
        m_unsettled = attempt;
        throw DbError(lost.cause() + QStringLiteral("\r\n\r\n") + FateUnknown, lost.code());
    }
    if (!*written)
        throw DbError(lost.cause() + QStringLiteral(" A operação foi interrompida no servidor.") +
                          QStringLiteral("\r\n\r\n") + NotWritten,
                      lost.code());
    return true;
}

std::optional<QVariant> RecordWriter::settleEarlier(const QList<FieldDef> &fields,
                                                    QVector<QVariant> &original) {
    if (!m_unsettled) return std::nullopt;
    // A copy, because m_unsettled is cleared below while the attempt is still in use.
    const Attempt attempt = *m_unsettled;
    // On this error the attempt stays kept, so the next call asks again.
    if (!m_connection->stopSession(attempt.session, attempt.server))
        throw DbError(QStringLiteral("O servidor do banco de dados ainda não confirmou o fim da "
                                     "gravação anterior deste registro. Nada foi gravado de "
                                     "novo; tente mais tarde."));
    const bool written = wasWritten(fields, attempt);
    // Cleared only once wasWritten has answered; if it throws, the attempt remains.
    m_unsettled.reset();
    if (!written) return std::nullopt;
    // The late change becomes the new starting point: if A to B was written and the user has since
    // typed C, the next update compares against B, not A, and does not mistake its own write for
    // another user's.
    if (!attempt.insert) {
        for (qsizetype i = 0; i < attempt.fields.size(); ++i)
            original[attempt.fields[i]] = attempt.values[i];
        return std::nullopt;
    }
    // The whole row is read because the table may have filled columns that the INSERT left out.
    const ResultSet row = m_connection->query(QStringLiteral("select * from %1 where %2 = ?")
                                                  .arg(quotedName(m_table), quotedName(m_keyField)),
                                              {attempt.key});
    // Fields the row does not bring, and all of them if the row has gone meanwhile, stay invalid
    // values.
    original = QVector<QVariant>(fields.size());
    if (!row.rows.empty()) {
        for (size_t c = 0; c < row.columns.size(); ++c) {
            const int f = indexOf(fields, row.columns[c].name);
            if (f >= 0 && !fields[f].isLookup) original[f] = row.rows[0][qsizetype(c)];
        }
    }
    return attempt.key;
}
