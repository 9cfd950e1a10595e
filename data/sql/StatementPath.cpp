// The statement path of the connection: binding the values, running the statement, reading
// its rows, and what a failed statement means (the server's refusal in the user's words, a
// lost connection, a statement that was sent and not answered). The servers, connecting and
// failover are in Connection.cpp.
#include "data/sql/Connection.h"
#include "data/sql/ServerMessages.h"

#include "data/sql/Errors.h"
#include "data/sql/MariaDbLibrary.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTime>
#include <errmsg.h>
#include <mysqld_error.h>

#include <memory>

using namespace ServerMessages;

namespace {

// Storage for one bound parameter.
struct ParamBuffer {
    QByteArray bytes;
    long long integer = 0;
    double real = 0;
    MYSQL_TIME time{};
    unsigned long length = 0;
    my_bool isNull = 0;
};

void bindParam(MYSQL_BIND &bind, ParamBuffer &buf, const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        buf.isNull = 1;
        bind.buffer_type = MYSQL_TYPE_NULL;
        bind.is_null = &buf.isNull;
        return;
    }
    if (value.typeId() == qMetaTypeId<ZeroDate>()) {
        const auto z = value.value<ZeroDate>();
        buf.time.year = unsigned(z.year);
        buf.time.month = unsigned(z.month);
        buf.time.day = unsigned(z.day);
        buf.time.hour = unsigned(z.hour);
        buf.time.minute = unsigned(z.minute);
        buf.time.second = unsigned(z.second);
        buf.time.time_type = MYSQL_TIMESTAMP_DATETIME;
        bind.buffer_type = MYSQL_TYPE_DATETIME;
        bind.buffer = &buf.time;
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        buf.integer = value.toLongLong();
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &buf.integer;
        return;
    case QMetaType::Double:
        buf.real = value.toDouble();
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &buf.real;
        return;
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        buf.time.year = unsigned(d.year());
        buf.time.month = unsigned(d.month());
        buf.time.day = unsigned(d.day());
        buf.time.time_type = MYSQL_TIMESTAMP_DATE;
        bind.buffer_type = MYSQL_TYPE_DATE;
        bind.buffer = &buf.time;
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        buf.time.year = unsigned(d.year());
        buf.time.month = unsigned(d.month());
        buf.time.day = unsigned(d.day());
        buf.time.hour = unsigned(t.hour());
        buf.time.minute = unsigned(t.minute());
        buf.time.second = unsigned(t.second());
        buf.time.time_type = MYSQL_TIMESTAMP_DATETIME;
        bind.buffer_type = MYSQL_TYPE_DATETIME;
        bind.buffer = &buf.time;
        return;
    }
    case QMetaType::QByteArray:
        // Bytes as they are (a file's content), never read as text.
        buf.bytes = value.toByteArray();
        buf.length = static_cast<unsigned long>(buf.bytes.size());
        bind.buffer_type = MYSQL_TYPE_BLOB;
        bind.buffer = const_cast<char *>(buf.bytes.constData()); // sent, never written
        bind.buffer_length = buf.length;
        bind.length = &buf.length;
        return;
    default:
        buf.bytes = value.toString().toUtf8();
        buf.length = static_cast<unsigned long>(buf.bytes.size());
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = buf.bytes.data();
        bind.buffer_length = buf.length;
        bind.length = &buf.length;
        return;
    }
}

struct StatementCloser {
    void operator()(MYSQL_STMT *stmt) const { mariadb().mysql_stmt_close(stmt); }
};
using StatementPtr = std::unique_ptr<MYSQL_STMT, StatementCloser>;

[[noreturn]] void throwStatementError(MYSQL_STMT *stmt) {
    // An error met while rows stream in may be left on the connection rather than on the
    // statement.
    if (mariadb().mysql_stmt_errno(stmt) == 0 && stmt->mysql &&
        mariadb().mysql_errno(stmt->mysql) != 0)
        throw DbError(QString::fromUtf8(mariadb().mysql_error(stmt->mysql)),
                      mariadb().mysql_errno(stmt->mysql));
    throw DbError(QString::fromUtf8(mariadb().mysql_stmt_error(stmt)),
                  mariadb().mysql_stmt_errno(stmt));
}

// The kind of value a result column of the client library holds.
ColumnKind kindOf(const MYSQL_FIELD &field) {
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return ColumnKind::Int;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ColumnKind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ColumnKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ColumnKind::DateTime;
    case MYSQL_TYPE_TIME:
        return ColumnKind::Time;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return ColumnKind::Text;
    default:
        return ColumnKind::String;
    }
}

// A call on a statement that waits for the server's answer, given in its blocking form and
// its non-blocking start and continuation: the connection runs the one it uses.
using BlockingCall = int (*)(MYSQL_STMT *);
using StartCall = int (*)(int *, MYSQL_STMT *);
using ResumeCall = int (*)(int *, MYSQL_STMT *, int);
using AnswerCall = std::function<int(MYSQL_STMT *, BlockingCall, StartCall, ResumeCall)>;

// Reads every row of an executed statement into the reader. Each column is bound in the form
// the reader asked for; a text longer than its buffer is read again whole, on its own. The
// waits for the server's answer (the stored result; a streamed result's first row, which a
// sort can hold back) go through `answer`; later rows stream in.
void readResult(MYSQL_STMT *stmt, RowReader &reader, bool stored, const AnswerCall &answer) {
    const MariaDbLibrary &db = mariadb();
    MYSQL_RES *meta = db.mysql_stmt_result_metadata(stmt);
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES *)> metaGuard(meta, db.mysql_free_result);
    const unsigned columns = meta ? db.mysql_num_fields(meta) : 0;
    const MYSQL_FIELD *fields = meta ? db.mysql_fetch_fields(meta) : nullptr;
    std::vector<ResultColumn> described(columns);
    for (unsigned c = 0; c < columns; ++c) {
        ResultColumn &col = described[c];
        col.name = QString::fromUtf8(fields[c].name);
        col.kind = kindOf(fields[c]);
        // utf8mb4 (45 and the collations from 224 on) takes four bytes a character.
        const bool fourBytes = fields[c].charsetnr == 45 || fields[c].charsetnr >= 224;
        col.length = int(fourBytes ? fields[c].length / 4 : fields[c].length);
        col.maxBytes = fields[c].length;
    }
    const std::vector<RowReader::Form> forms = reader.begin(described);
    if (columns == 0) return;
    // A few rows are taken whole before the first is read; a list streams in.
    if (stored && answer(stmt, db.mysql_stmt_store_result, db.mysql_stmt_store_result_start,
                         db.mysql_stmt_store_result_cont))
        throwStatementError(stmt);

    // Every value arrives in its plain form: numbers as numbers, dates and date-times as
    // MYSQL_TIME (no text to parse, no time zone to look up), texts as their UTF-8 bytes.
    struct Slot {
        qint64 integer = 0;
        double real = 0;
        MYSQL_TIME time{};
        QByteArray bytes;
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
    };
    std::vector<Slot> buffers(columns);
    std::vector<MYSQL_BIND> binds(columns);
    for (unsigned c = 0; c < columns; ++c) {
        MYSQL_BIND &b = binds[c];
        b = MYSQL_BIND{};
        Slot &slot = buffers[c];
        b.is_null = &slot.isNull;
        b.length = &slot.length;
        b.error = &slot.error;
        switch (forms[c]) {
        case RowReader::Form::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &slot.integer;
            break;
        case RowReader::Form::Real:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &slot.real;
            break;
        case RowReader::Form::DateTime:
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &slot.time;
            break;
        case RowReader::Form::Time:
            b.buffer_type = MYSQL_TYPE_TIME;
            b.buffer = &slot.time;
            break;
        case RowReader::Form::Text: {
            // Room for the longest value the column can hold, up to 64 KiB; a longer one is
            // read whole on its own below.
            const unsigned long room = std::clamp<unsigned long>(fields[c].length, 16, 65536);
            slot.bytes.resize(qsizetype(room));
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = slot.bytes.data();
            b.buffer_length = room;
            break;
        }
        }
    }
    if (db.mysql_stmt_bind_result(stmt, binds.data())) throwStatementError(stmt);

    for (bool first = !stored;; first = false) {
        const int status = first ? answer(stmt, db.mysql_stmt_fetch, db.mysql_stmt_fetch_start,
                                          db.mysql_stmt_fetch_cont)
                                 : db.mysql_stmt_fetch(stmt);
        if (status == MYSQL_NO_DATA) break;
        if (status == 1) throwStatementError(stmt); // MYSQL_DATA_TRUNCATED is handled below
        for (unsigned c = 0; c < columns; ++c) {
            const int column = int(c);
            const Slot &slot = buffers[c];
            if (slot.isNull) {
                reader.null(column);
                continue;
            }
            switch (forms[c]) {
            case RowReader::Form::Integer:
                reader.integer(column, slot.integer);
                break;
            case RowReader::Form::Real:
                reader.real(column, slot.real);
                break;
            case RowReader::Form::DateTime:
            case RowReader::Form::Time: {
                const MYSQL_TIME &t = slot.time;
                reader.time(column, {int(t.year), int(t.month), int(t.day), int(t.hour),
                                     int(t.minute), int(t.second)});
                break;
            }
            case RowReader::Form::Text:
                if (slot.length <= binds[c].buffer_length) {
                    reader.text(column, slot.bytes.constData(), slot.length);
                } else {
                    QByteArray whole(qsizetype(slot.length), Qt::Uninitialized);
                    MYSQL_BIND one{};
                    unsigned long length = 0;
                    one.buffer_type = MYSQL_TYPE_STRING;
                    one.buffer = whole.data();
                    one.buffer_length = slot.length;
                    one.length = &length;
                    if (db.mysql_stmt_fetch_column(stmt, &one, c, 0)) throwStatementError(stmt);
                    reader.text(column, whole.constData(), length);
                }
                break;
            }
        }
        reader.endRow();
    }
}

// The form in which values of a column of this kind come whole.
RowReader::Form formOf(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Int:
        return RowReader::Form::Integer;
    case ColumnKind::Float:
        return RowReader::Form::Real;
    case ColumnKind::Date:
    case ColumnKind::DateTime:
        return RowReader::Form::DateTime;
    case ColumnKind::Time:
        return RowReader::Form::Time;
    case ColumnKind::String:
    case ColumnKind::Text:
        break;
    }
    return RowReader::Form::Text;
}

// Rows as values, for the statements that read a few: numbers, dates, date-times, times and
// texts as QVariants; a zero date reads as null.
class ResultSetReader : public RowReader {
public:
    explicit ResultSetReader(ResultSet &result) : m_result(result) {}
    std::vector<Form> begin(const std::vector<ResultColumn> &columns) override {
        m_result.columns = columns;
        std::vector<Form> forms;
        for (const ResultColumn &col : columns)
            forms.push_back(formOf(col.kind));
        m_row = QVector<QVariant>(qsizetype(columns.size()));
        return forms;
    }
    void null(int column) override { m_row[column] = QVariant(); }
    void integer(int column, qint64 v) override {
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            m_row[column] = QVariant(int(v));
        else
            m_row[column] = QVariant(qlonglong(v));
    }
    void real(int column, double v) override { m_row[column] = QVariant(v); }
    void time(int column, const TimeParts &t) override {
        const ColumnKind kind = m_result.columns[size_t(column)].kind;
        const QTime time(t.hour, t.minute, t.second);
        const QDate date(t.year, t.month, t.day);
        if (kind == ColumnKind::Time)
            m_row[column] = QVariant(time);
        else if (!date.isValid())
            m_row[column] = QVariant();
        else if (kind == ColumnKind::Date)
            m_row[column] = QVariant(date);
        else
            m_row[column] = QVariant(QDateTime(date, time));
    }
    void text(int column, const char *bytes, size_t length) override {
        m_row[column] = QVariant(QString::fromUtf8(bytes, qsizetype(length)));
    }
    void endRow() override {
        m_result.rows.push_back(m_row);
        m_row.fill(QVariant());
    }

private:
    ResultSet &m_result;
    QVector<QVariant> m_row;
};

} // namespace

// Ends a statement that failed. A lost connection is closed here so that the next statement
// connects again; one that failed after the time-out is reported as such. A statement that
// was sent and not answered may still run on the server: it is stopped there before anything
// is said, so that its fate is final when the caller reads it back.
void Connection::fail(unsigned code, const QString &message, qint64 elapsedMs,
                      unsigned long sentBy) {
    // The server ends the session after a packet it refused, and the library cannot go on
    // with one it would not send: the next action connects again.
    if (code == ER_NET_PACKET_TOO_LARGE || code == CR_NET_PACKET_TOO_LARGE) disconnect();
    const QString lostServer = currentServer();
    const bool several = servers().size() > 1;
    // A node that left the cluster's primary component refuses every statement before
    // running it: nothing was done, and the next action goes to another node.
    if (code == ER_UNKNOWN_COM_ERROR && several) {
        dropServer();
        qCWarning(lcConnection).noquote()
            << QStringLiteral("O servidor %1 está fora do componente primário do cluster: o "
                              "comando não foi feito, e a próxima conexão começa por %2.")
                   .arg(lostServer, servers()[m_next].text());
        throw DbError(QStringLiteral("O servidor do banco de dados %1 não está pronto para uso "
                                     "(fora do componente primário do cluster). A operação não "
                                     "foi feita; a próxima ação usa outro servidor.")
                          .arg(lostServer),
                      code);
    }
    if (isConnectionLost(code)) {
        dropServer();
        const unsigned seconds = std::max(1u, m_params.timeoutSeconds);
        const bool timedOut = (code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR ||
                               code == CR_SSL_CONNECTION_ERROR) &&
                              elapsedMs >= qint64(seconds) * 900;
        // Not while stopping another statement: one try, no chain of them.
        const bool stopped = sentBy != 0 && !m_stopping && stopSession(sentBy, lostServer);
        QString cause;
        if (timedOut)
            cause = QStringLiteral("O servidor do banco de dados não respondeu em %1 segundos.")
                        .arg(seconds);
        else
            // The cause as the server or the library gave it (a killed session, a restart).
            cause = several ? QStringLiteral("A conexão com o servidor do banco de dados %1 foi "
                                             "perdida (%2).")
                                  .arg(lostServer, lostCause(code, message))
                            : QStringLiteral("A conexão com o servidor do banco de dados foi "
                                             "perdida (%1).")
                                  .arg(lostCause(code, message));
        QString text = cause;
        if (sentBy == 0)
            text += QStringLiteral(" A operação não foi concluída; a conexão será feita de novo "
                                   "na próxima ação.");
        else if (stopped)
            text += QStringLiteral(" A operação foi interrompida no servidor e não foi repetida.");
        else
            text += QStringLiteral(" Não foi possível confirmar se a operação foi concluída; ela "
                                   "não foi repetida. A conexão será feita de novo na próxima "
                                   "ação.");
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Conexão perdida com %1 (erro %2): %3 %4%5")
                   .arg(lostServer.isEmpty() ? QStringLiteral("o servidor") : lostServer,
                        QString::number(code), cause,
                        sentBy == 0 ? QStringLiteral("Nenhum comando estava em curso.")
                        : stopped
                            ? QStringLiteral(
                                  "Comando perdido (sessão %1): interrompido no servidor, o que "
                                  "fez ou deixou de fazer é definitivo; não foi repetido.")
                                  .arg(sentBy)
                            : QStringLiteral("Comando perdido (sessão %1): o servidor não "
                                             "confirmou o fim dele; não foi repetido.")
                                  .arg(sentBy),
                        several ? QStringLiteral(" A próxima conexão começa por %1.")
                                      .arg(servers()[m_next].text())
                                : QString());
        if (sentBy != 0) throw StatementLost(text, code, cause, sentBy, stopped, lostServer);
        throw DbError(text, code);
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("Comando recusado pelo servidor (erro %1): %2")
               .arg(QString::number(code), code == ER_PARSE_ERROR
                                               ? QStringLiteral("erro de sintaxe.")
                                               : userMessage(code, message));
    throw DbError(userMessage(code, message), code);
}

QString Connection::quoted(const QString &text) {
    ensureConnected();
    const QByteArray bytes = text.toUtf8();
    QByteArray escaped(bytes.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long length = mariadb().mysql_real_escape_string(
        m_mysql, escaped.data(), bytes.constData(), bytes.size());
    escaped.truncate(qsizetype(length));
    return QLatin1Char('\'') + QString::fromUtf8(escaped) + QLatin1Char('\'');
}

void Connection::ensureConnected() {
    if (!m_mysql) connect();
}

// Prepares sql, binds params, executes it and hands the statement to run. A connection the
// server has dropped (idle time-out, KILL, restart) shows up when the statement is prepared,
// before anything has run; it is then made again once and the statement prepared anew.
template <class Run>
auto Connection::withStatement(const QString &sql, const QVariantList &params, Run run) {
    ensureConnected();
    announceWait(QStringLiteral("Aguardando a resposta do servidor do banco de dados..."));
    const auto answered = qScopeGuard([this] { announceWait({}); });
    QElapsedTimer clock;
    clock.start();
    const QByteArray text = sql.toUtf8();
    StatementPtr stmt;
    // The message is read before the connection is closed: afterwards the statement only
    // knows that it was closed.
    auto failWith = [&](MYSQL_STMT *failed) {
        const unsigned code = mariadb().mysql_stmt_errno(failed);
        const QString message = QString::fromUtf8(mariadb().mysql_stmt_error(failed));
        stmt.reset();
        fail(code, message, clock.elapsed());
    };
    // Once per server of the list: a node that died or left the cluster while the session
    // was idle sends the statement to the next one.
    const int tries = int(servers().size());
    for (int attempt = 0;; ++attempt) {
        stmt.reset(mariadb().mysql_stmt_init(m_mysql));
        if (!stmt)
            throw DbError(QString::fromUtf8(mariadb().mysql_error(m_mysql)),
                          mariadb().mysql_errno(m_mysql));
        int prepared = 0;
        if (toldWhileWaiting()) {
            MYSQL_STMT *const preparing = stmt.get();
            awaitAnswer(
                m_mysql,
                [&] {
                    return mariadb().mysql_stmt_prepare_start(&prepared, preparing,
                                                              text.constData(), text.size());
                },
                [&](int happened) {
                    return mariadb().mysql_stmt_prepare_cont(&prepared, preparing, happened);
                });
        } else {
            prepared = mariadb().mysql_stmt_prepare(stmt.get(), text.constData(), text.size());
        }
        if (prepared == 0) break;
        const unsigned code = mariadb().mysql_stmt_errno(stmt.get());
        const bool unusable = isConnectionLost(code) || (tries > 1 && code == ER_UNKNOWN_COM_ERROR);
        // A session dropped while idle answers at once; one that did not answer in time is
        // not tried again.
        if (attempt >= tries || !unusable ||
            clock.elapsed() >= qint64(std::max(1u, m_params.timeoutSeconds)) * 900)
            failWith(stmt.get());
        qCWarning(lcConnection).noquote()
            << QStringLiteral("A conexão com %1 não pôde mais ser usada (erro %2): o comando, "
                              "ainda não executado, vai por uma nova conexão.")
                   .arg(currentServer().isEmpty() ? QStringLiteral("o servidor") : currentServer(),
                        QString::number(code));
        stmt.reset();
        dropServer();
        connect();
        clock.restart();
    }

    const unsigned long count = mariadb().mysql_stmt_param_count(stmt.get());
    if (count != static_cast<unsigned long>(params.size()))
        throw DbError(QStringLiteral("O comando espera %1 parâmetro(s) e recebeu %2.")
                          .arg(count)
                          .arg(params.size()));
    std::vector<MYSQL_BIND> binds(count);
    std::vector<ParamBuffer> buffers(count);
    for (unsigned long i = 0; i < count; ++i) {
        binds[i] = MYSQL_BIND{};
        bindParam(binds[i], buffers[i], params[int(i)]);
    }
    if (count && mariadb().mysql_stmt_bind_param(stmt.get(), binds.data())) failWith(stmt.get());
    const AnswerCall answer = [this](MYSQL_STMT *waiting, BlockingCall blocking, StartCall start,
                                     ResumeCall resume) {
        if (!toldWhileWaiting()) return blocking(waiting);
        int result = 0;
        awaitAnswer(
            m_mysql, [&] { return start(&result, waiting); },
            [&](int happened) { return resume(&result, waiting, happened); });
        return result;
    };
    if (answer(stmt.get(), mariadb().mysql_stmt_execute, mariadb().mysql_stmt_execute_start,
               mariadb().mysql_stmt_execute_cont)) {
        // The statement went out: the session that sent it is the one to stop.
        const unsigned long session = mariadb().mysql_thread_id(m_mysql);
        const unsigned code = mariadb().mysql_stmt_errno(stmt.get());
        const QString message = QString::fromUtf8(mariadb().mysql_stmt_error(stmt.get()));
        stmt.reset();
        fail(code, message, clock.elapsed(), session);
    }
    try {
        return run(stmt.get(), answer);
    } catch (const DbError &e) {
        // Reading the rows can fail too (time-out, lost connection).
        stmt.reset();
        fail(e.code(), e.message(), clock.elapsed());
    }
}

ResultSet Connection::query(const QString &sql, const QVariantList &params) {
    ResultSet result;
    ResultSetReader reader(result);
    withStatement(sql, params, [&](MYSQL_STMT *stmt, const AnswerCall &answer) {
        readResult(stmt, reader, true, answer);
        return 0;
    });
    return result;
}

quint64 Connection::execute(const QString &sql, const QVariantList &params) {
    return withStatement(sql, params, [](MYSQL_STMT *stmt, const AnswerCall &) {
        return quint64(mariadb().mysql_stmt_affected_rows(stmt));
    });
}

void Connection::read(const QString &sql, const QVariantList &params, RowReader &reader) {
    withStatement(sql, params, [&](MYSQL_STMT *stmt, const AnswerCall &answer) {
        readResult(stmt, reader, false, answer);
        return 0;
    });
}
