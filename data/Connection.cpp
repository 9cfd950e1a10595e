#include "data/Connection.h"

#include "data/Errors.h"
#include "data/MariaDbLibrary.h"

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

namespace {

Q_LOGGING_CATEGORY(lcConnection, "visitas.connection")

bool isConnectionLost(unsigned code) {
    // 4031: a server that says why it ended an idle session before closing it. On an
    // encrypted connection a closed or silent socket shows up as a TLS error.
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == ER_CONNECTION_KILLED ||
           code == CR_CONNECTION_ERROR || code == 4031 || code == CR_SSL_CONNECTION_ERROR;
}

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

// The column a refusal names: 'name', or `db`.`table`.`name`.
QString columnOf(const QString &message) {
    static const QRegularExpression quoted(QStringLiteral("(?:column|Field) '([^']+)'"));
    static const QRegularExpression qualified(QStringLiteral("column (?:`[^`]*`\\.)*`([^`]+)`"));
    QRegularExpressionMatch m = quoted.match(message);
    if (m.hasMatch()) return m.captured(1);
    m = qualified.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The part of a message that a pattern captures; empty when it does not match.
QString captured(const QString &message, const QRegularExpression &pattern, int group = 1) {
    const QRegularExpressionMatch m = pattern.match(message);
    return m.hasMatch() ? m.captured(group) : QString();
}

// The account a refusal names: 'user'@'host' gives user.
QString accountOf(const QString &message) {
    static const QRegularExpression account(QStringLiteral("user '([^']*)'@"));
    return captured(message, account);
}

// The server's refusals and interruptions of a statement, in the user's words. A message
// this client does not know stays the server's or the client library's own.
QString serverMessage(unsigned code, const QString &message) {
    switch (code) {
    case ER_TABLEACCESS_DENIED_ERROR: {
        // "UPDATE command denied to user 'u'@'h' for table `db`.`usuario`"
        static const QRegularExpression refusal(
            QStringLiteral("^(\\S+) command denied .* for table [`']?(?:[^`'.]*[`']?\\.[`']?)?"
                           "([^`']+)[`']?"));
        const QRegularExpressionMatch m = refusal.match(message);
        if (!m.hasMatch()) return message; // a server that speaks another language
        return QStringLiteral("O usuário %1 não tem permissão para o comando %2 na tabela %3 "
                              "do banco de dados. Nada foi feito.")
            .arg(accountOf(message), m.captured(1), m.captured(2));
    }
    case ER_COLUMNACCESS_DENIED_ERROR: {
        // "UPDATE command denied to user 'u'@'h' for column 'c' in table 't'"
        static const QRegularExpression refusal(QStringLiteral(
            "^(\\S+) command denied .* for column [`']([^`']+)[`'] in table [`']([^`']+)[`']"));
        const QRegularExpressionMatch m = refusal.match(message);
        if (!m.hasMatch()) return message;
        return QStringLiteral("O usuário %1 não tem permissão para o comando %2 na coluna %3 "
                              "da tabela %4 do banco de dados. Nada foi feito.")
            .arg(accountOf(message), m.captured(1), m.captured(2), m.captured(3));
    }
    case ER_SPECIFIC_ACCESS_DENIED_ERROR: {
        // "Access denied; you need (at least one of) the SUPER privilege(s) for this operation"
        static const QRegularExpression privilege(QStringLiteral("the (.+) privilege"));
        const QString names = captured(message, privilege);
        if (names.isEmpty()) return message;
        return QStringLiteral("Esta operação exige %1 %2 no servidor do banco de dados, que "
                              "este usuário não tem. Nada foi feito.")
            .arg(names.contains(QLatin1Char(',')) ? QStringLiteral("um dos privilégios")
                                                  : QStringLiteral("o privilégio"),
                 names);
    }
    case ER_DBACCESS_DENIED_ERROR: {
        // "Access denied for user 'u'@'h' to database 'db'"
        static const QRegularExpression database(QStringLiteral("to database '([^']*)'"));
        const QString name = captured(message, database);
        if (name.isEmpty()) return message;
        return QStringLiteral("O usuário %1 não tem permissão de acesso ao banco de dados %2.")
            .arg(accountOf(message), name);
    }
    case ER_QUERY_INTERRUPTED:
        return QStringLiteral("A operação foi interrompida no servidor do banco de dados antes "
                              "de terminar e não foi concluída.");
    case ER_NET_PACKET_TOO_LARGE:
    case CR_NET_PACKET_TOO_LARGE:
        return QStringLiteral("Os dados enviados são maiores do que o servidor do banco de "
                              "dados aceita de uma vez. A operação não foi feita; a conexão será "
                              "feita de novo na próxima ação.");
    default:
        return message;
    }
}

// The server's refusals of a value, which a user can cause by typing, in the user's words;
// the other refusals as serverMessage gives them.
QString userMessage(unsigned code, const QString &message) {
    const QString column = columnOf(message);
    switch (code) {
    case ER_DATA_TOO_LONG:
    case WARN_DATA_TRUNCATED:
        return QStringLiteral("O texto do campo %1 é maior do que o banco de dados aceita. "
                              "Nada foi gravado.")
            .arg(column);
    case ER_TRUNCATED_WRONG_VALUE_FOR_FIELD:
    case ER_TRUNCATED_WRONG_VALUE:
        return QStringLiteral("O valor do campo %1 não é aceito pelo banco de dados. "
                              "Nada foi gravado.")
            .arg(column);
    case ER_WARN_DATA_OUT_OF_RANGE:
        return QStringLiteral("O valor do campo %1 está fora do limite aceito pelo banco de "
                              "dados. Nada foi gravado.")
            .arg(column);
    case ER_BAD_NULL_ERROR:
    case ER_NO_DEFAULT_FOR_FIELD:
        return QStringLiteral("O campo %1 precisa de um valor. Nada foi gravado.").arg(column);
    default:
        return serverMessage(code, message);
    }
}

// Why a connection was lost, to be shown within a sentence.
QString lostCause(unsigned code, const QString &message) {
    if (code == ER_CONNECTION_KILLED) return QStringLiteral("a sessão foi encerrada no servidor");
    return message;
}

// A server that cannot take the connection now (stopped, unreachable, starting, not in the
// cluster's primary component): the next one of the list is tried. A refused login is the
// same on every node and is not.
bool tryNextServer(unsigned code) {
    return isConnectionLost(code) || code == CR_CONN_HOST_ERROR || code == CR_UNKNOWN_HOST ||
           code == ER_SERVER_SHUTDOWN || code == ER_CON_COUNT_ERROR || code == ER_UNKNOWN_COM_ERROR;
}

// Why one server of a list did not take the connection, within a line of the list.
QString serverFailure(unsigned code, const QString &message) {
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        return QStringLiteral("não respondeu (%1)").arg(message);
    case CR_UNKNOWN_HOST:
        return QStringLiteral("endereço não encontrado");
    case ER_UNKNOWN_COM_ERROR:
        return QStringLiteral("não está pronto para uso (fora do componente primário do "
                              "cluster)");
    default:
        return message;
    }
}

// The one address the nodes of a cluster announce for this machine.
QString sameHost(const QString &server) {
    QString s = server.trimmed().toLower();
    if (s.startsWith(QLatin1String("localhost:")))
        s.replace(0, int(qstrlen("localhost")), QStringLiteral("127.0.0.1"));
    return s;
}

// Why connecting failed, in the user's words, naming what the settings gave.
QString connectMessage(unsigned code, const QString &message, const ConnectionParams &params) {
    const QString host = params.host.isEmpty() ? QStringLiteral("localhost") : params.host;
    switch (code) {
    case ER_ACCESS_DENIED_ERROR:
        return QStringLiteral("O servidor do banco de dados recusou o acesso do usuário %1: "
                              "o usuário ou a senha configurados não conferem.")
            .arg(params.user);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        return QStringLiteral("Não foi possível conectar ao servidor do banco de dados em %1, "
                              "porta %2. Verifique se o servidor está no ar e se o endereço e "
                              "a porta configurados estão corretos.")
            .arg(host, QString::number(params.port));
    case CR_UNKNOWN_HOST:
        return QStringLiteral("O endereço do servidor do banco de dados, %1, não foi encontrado. "
                              "Verifique o nome configurado e a rede.")
            .arg(host);
    case CR_SSL_CONNECTION_ERROR:
        return QStringLiteral("Não foi possível estabelecer a conexão segura (TLS) com o "
                              "servidor do banco de dados: %1")
            .arg(message);
    default:
        return serverMessage(code, message);
    }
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

// Reads every row of an executed statement into the reader. Each column is bound in the form
// the reader asked for; a text longer than its buffer is read again whole, on its own.
void readResult(MYSQL_STMT *stmt, RowReader &reader, bool stored) {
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
    if (stored && db.mysql_stmt_store_result(stmt)) throwStatementError(stmt);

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

    for (;;) {
        const int status = db.mysql_stmt_fetch(stmt);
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

QString ServerAddress::text() const {
    const QString name =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return name + QLatin1Char(':') + QString::number(port);
}

std::vector<ServerAddress> parseServerList(const QString &hostname, unsigned defaultPort,
                                           QString *error) {
    std::vector<ServerAddress> servers;
    auto refuse = [&](const QString &entry, const QString &why) {
        if (error)
            *error = QStringLiteral("Servidor inválido na lista de servidores (Hostname): "
                                    "\"%1\": %2. Use host ou host:porta, separados por vírgulas.")
                         .arg(entry, why);
        return std::vector<ServerAddress>{};
    };
    if (error) error->clear();
    for (const QString &raw : hostname.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty()) continue;
        ServerAddress server;
        server.port = defaultPort;
        QString portText;
        if (entry.startsWith(QLatin1Char('['))) {
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            if (close < 0) return refuse(entry, QStringLiteral("falta o \"]\""));
            server.host = entry.mid(1, close - 1);
            const QString rest = entry.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(QLatin1Char(':')))
                    return refuse(entry, QStringLiteral("esperava \":porta\" depois do \"]\""));
                portText = rest.mid(1);
            }
        } else if (entry.count(QLatin1Char(':')) == 1) {
            server.host = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            portText = entry.section(QLatin1Char(':'), 1).trimmed();
        } else {
            server.host = entry; // a name, or an IPv6 address without a port
        }
        if (server.host.isEmpty()) return refuse(entry, QStringLiteral("falta o nome do servidor"));
        if (!portText.isNull()) {
            bool ok = false;
            const uint number = portText.toUInt(&ok);
            if (!ok || number < 1 || number > 65535)
                return refuse(entry, QStringLiteral("a porta deve ser um número de 1 a 65535"));
            server.port = number;
        }
        servers.push_back(server);
    }
    return servers;
}

const char *const Connection::SessionSqlMode =
    "STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";

Connection::~Connection() {
    disconnect();
}

void Connection::setParams(const ConnectionParams &params) {
    // Another list of servers is tried from its start.
    if (params.host != m_params.host || params.port != m_params.port) {
        m_next = 0;
        m_announced.clear();
    }
    m_params = params;
    m_sessionEnded = false;
}

std::vector<ServerAddress> Connection::servers() const {
    std::vector<ServerAddress> list = parseServerList(m_params.host, m_params.port);
    // No host: the client library's default (localhost), as a single server.
    if (list.empty()) list.push_back(ServerAddress{QString(), m_params.port});
    return list;
}

namespace {

// What a server answers a user's account whose access was changed since it logged in: a new
// password (wrong now), a locked account, a block after wrong passwords, an expired password.
bool accountRefused(unsigned code) {
    return code == ER_ACCESS_DENIED_ERROR || code == 4151 || code == 4150 ||
           code == ER_MUST_CHANGE_PASSWORD;
}

const QString SessionEndedText =
    QStringLiteral("Sua sessão foi encerrada porque o seu acesso ao sistema foi alterado por um "
                   "administrador (usuário desativado, tipo de acesso alterado ou senha "
                   "redefinida). Entre novamente; em caso de dúvida, procure um administrador do "
                   "sistema.");

} // namespace

void Connection::connect() {
    if (m_mysql) return;
    if (m_params.sessionRole.isEmpty()) {
        connectToServers();
        return;
    }
    if (m_sessionEnded) throw SessionEnded(SessionEndedText);
    try {
        connectToServers();
        const ResultSet role = query(QStringLiteral("select current_role()"));
        if (!role.rows.empty() && role.rows.front().value(0).toString() == m_params.sessionRole)
            return;
        disconnect();
    } catch (const SessionEnded &) {
        throw;
    } catch (const DbError &e) {
        if (!accountRefused(e.code())) throw;
        disconnect();
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("A conta %1 foi recusada ou voltou com outro papel: sessão encerrada "
                          "(acesso alterado por um administrador).")
               .arg(m_params.user);
    m_sessionEnded = true;
    throw SessionEnded(SessionEndedText);
}

void Connection::connectToServers() {
    if (!m_params.settingsError.isEmpty())
        qCWarning(lcConnection).noquote()
            << QStringLiteral("Configurações de conexão inutilizáveis: %1")
                   .arg(m_params.settingsError);
    if (!m_params.settingsError.isEmpty()) throw DbError(m_params.settingsError);
    // The library names a CA file it cannot read only as a failed TLS handshake.
    if (m_params.tls == TlsMode::Required && !m_params.tlsCa.isEmpty() &&
        !QFileInfo(m_params.tlsCa).isReadable())
        qCWarning(lcConnection).noquote()
            << QStringLiteral(
                   "O certificado da autoridade (TlsCa) %1 não existe ou não pode ser lido.")
                   .arg(QDir::toNativeSeparators(m_params.tlsCa));
    if (m_params.tls == TlsMode::Required && !m_params.tlsCa.isEmpty() &&
        !QFileInfo(m_params.tlsCa).isReadable())
        throw DbError(QStringLiteral("O arquivo de certificado da autoridade certificadora "
                                     "(TlsCa) %1 não existe ou não pode ser lido.")
                          .arg(QDir::toNativeSeparators(m_params.tlsCa)));
    QString listError;
    parseServerList(m_params.host, m_params.port, &listError);
    if (!listError.isEmpty()) qCWarning(lcConnection).noquote() << listError;
    if (!listError.isEmpty()) throw DbError(listError);
    const std::vector<ServerAddress> list = servers();
    const bool several = list.size() > 1 && m_params.socket.isEmpty();
    if (!several) {
        unsigned code = 0;
        QString message;
        MYSQL *mysql = openServer(list.front(), code, message);
        if (!mysql) {
            ConnectionParams named = m_params;
            named.host = list.front().host;
            named.port = list.front().port;
            qCWarning(lcConnection).noquote()
                << QStringLiteral("Sem conexão (erro %1): %2")
                       .arg(QString::number(code), connectMessage(code, message, named));
            throw DbError(connectMessage(code, message, named), code);
        }
        m_mysql = mysql;
        qCInfo(lcConnection).noquote()
            << QStringLiteral("Conectado a %1 (sessão %2, %3).")
                   .arg(m_params.socket.isEmpty() ? list.front().text()
                                                  : QStringLiteral("socket ") + m_params.socket,
                        QString::number(mariadb().mysql_thread_id(mysql)),
                        mariadb().mysql_get_ssl_cipher(mysql)
                            ? QStringLiteral("TLS ") +
                                  QString::fromLatin1(mariadb().mysql_get_ssl_cipher(mysql))
                            : QStringLiteral("sem TLS"));
        setServer(m_params.socket.isEmpty() ? 0 : -1);
        return;
    }
    // Each server in turn, from the one after the server last lost; the message names them
    // all, in the order they were tried.
    QStringList tried;
    unsigned lastCode = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const size_t i = (m_next + k) % list.size();
        unsigned code = 0;
        QString message;
        QString announced;
        MYSQL *mysql = openServer(list[i], code, message, &announced);
        if (mysql) {
            if (!announced.isEmpty()) m_announced.insert(list[i].text(), announced);
            m_mysql = mysql;
            qCInfo(lcConnection).noquote()
                << QStringLiteral("Conectado a %1 (sessão %2, %3).")
                       .arg(list[i].text(), QString::number(mariadb().mysql_thread_id(mysql)),
                            mariadb().mysql_get_ssl_cipher(mysql)
                                ? QStringLiteral("TLS ") +
                                      QString::fromLatin1(mariadb().mysql_get_ssl_cipher(mysql))
                                : QStringLiteral("sem TLS"));
            if (k > 0)
                qCWarning(lcConnection).noquote()
                    << QStringLiteral("Troca de servidor: a conexão passou para %1.")
                           .arg(list[i].text());
            setServer(int(i));
            return;
        }
        if (!tryNextServer(code)) {
            ConnectionParams named = m_params;
            named.host = list[i].host;
            named.port = list[i].port;
            qCWarning(lcConnection).noquote() << QStringLiteral("Sem conexão com %1 (erro %2): %3")
                                                     .arg(list[i].text(), QString::number(code),
                                                          connectMessage(code, message, named));
            throw DbError(connectMessage(code, message, named), code);
        }
        qCWarning(lcConnection).noquote()
            << QStringLiteral("O servidor %1 não aceitou a conexão (erro %2): %3.")
                   .arg(list[i].text(), QString::number(code), serverFailure(code, message));
        tried << QStringLiteral("  %1: %2").arg(list[i].text(), serverFailure(code, message));
        lastCode = code;
    }
    qCWarning(lcConnection).noquote()
        << QStringLiteral("Nenhum dos %1 servidores configurados aceitou a conexão.")
               .arg(list.size());
    throw DbError(QStringLiteral("Não foi possível conectar a nenhum dos servidores do banco de "
                                 "dados configurados. Servidores tentados, nesta ordem:\n%1\n"
                                 "Verifique se os servidores estão no ar e se os endereços e as "
                                 "portas configurados estão corretos.")
                      .arg(tried.join(QLatin1Char('\n'))),
                  lastCode);
}

MYSQL *Connection::openServer(const ServerAddress &server, unsigned &code, QString &message,
                              QString *announced) const {
    MYSQL *mysql = open(server, m_params.tls, code, message);
    // Preferred: encrypted when the server can; a plain connection when the secure one
    // cannot be made.
    if (!mysql && code == CR_SSL_CONNECTION_ERROR && m_params.tls == TlsMode::Preferred)
        mysql = open(server, TlsMode::Off, code, message);
    QString name;
    if (mysql && !prepareSession(mysql, servers().size() > 1, code, message, name)) {
        mariadb().mysql_close(mysql);
        return nullptr;
    }
    if (announced) *announced = name;
    return mysql;
}

MYSQL *Connection::open(const ServerAddress &server, TlsMode tls, unsigned &code,
                        QString &message) const {
    MYSQL *mysql = mariadb().mysql_init(nullptr);
    if (!mysql) throw DbError(QStringLiteral("Sem memória para a conexão com o banco de dados."));
    qCInfo(lcConnection).noquote()
        << QStringLiteral("Conectando a %1 como %2, banco %3, %4.")
               .arg(m_params.socket.isEmpty() ? server.text()
                                              : QStringLiteral("socket ") + m_params.socket,
                    m_params.user.isEmpty() ? QStringLiteral("(sem usuário)") : m_params.user,
                    m_params.database.isEmpty() ? QStringLiteral("(nenhum)") : m_params.database,
                    tls == TlsMode::Off ? QStringLiteral("sem TLS")
                    : tls == TlsMode::Required
                        ? QStringLiteral("TLS com o certificado do servidor conferido")
                        : QStringLiteral("TLS quando o servidor o oferece"));
    applyOptions(mysql, tls);
    const QByteArray host = server.host.toUtf8();
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    const QByteArray database = m_params.database.toUtf8();
    const QByteArray socket = QFile::encodeName(m_params.socket);
    if (!mariadb().mysql_real_connect(
            mysql, host.isEmpty() ? nullptr : host.constData(),
            user.isEmpty() ? nullptr : user.constData(), password.constData(),
            database.isEmpty() ? nullptr : database.constData(), server.port,
            socket.isEmpty() ? nullptr : socket.constData(), CLIENT_FOUND_ROWS)) {
        message = QString::fromUtf8(mariadb().mysql_error(mysql));
        code = mariadb().mysql_errno(mysql);
        mariadb().mysql_close(mysql);
        return nullptr;
    }
    return mysql;
}

// On a node of a Galera cluster, every read (1) and every change by key (2) of the session
// first waits until the node has applied what the cluster committed before it: a record
// written through another node, or the fate of a write whose node died, is then read as it
// is, and a change check compares with the latest row. Inserts need no wait: a number taken
// twice meets a duplicate key or a certification conflict, and is taken again. A server
// without Galera does not know the variable, and one running alone ignores it. With a list
// of servers, a node that is not ready (outside the primary component, still joining) is
// refused here, so that the next one is tried; a ready one gives the address it announces to
// the cluster (wsrep_node_incoming_address), its name among the members.
bool Connection::prepareSession(MYSQL *mysql, bool checkReady, unsigned &code, QString &message,
                                QString &announced) const {
    static const char syncWait[] = "SET SESSION wsrep_sync_wait = 3";
    if (mariadb().mysql_real_query(mysql, syncWait, qstrlen(syncWait)) != 0 &&
        isConnectionLost(mariadb().mysql_errno(mysql))) {
        code = mariadb().mysql_errno(mysql);
        message = QString::fromUtf8(mariadb().mysql_error(mysql));
        return false;
    }
    if (!checkReady) return true;
    static const char ready[] = "SHOW STATUS LIKE 'wsrep_ready'";
    if (mariadb().mysql_real_query(mysql, ready, qstrlen(ready)) != 0) {
        code = mariadb().mysql_errno(mysql);
        message = QString::fromUtf8(mariadb().mysql_error(mysql));
        return !isConnectionLost(code);
    }
    MYSQL_RES *result = mariadb().mysql_store_result(mysql);
    bool isReady = true;
    if (result) {
        if (MYSQL_ROW row = mariadb().mysql_fetch_row(result); row && row[1])
            isReady = qstrcmp(row[1], "ON") == 0;
        mariadb().mysql_free_result(result);
    }
    if (!isReady) {
        code = ER_UNKNOWN_COM_ERROR;
        message = QStringLiteral("WSREP has not yet prepared node for application use");
        return false;
    }
    static const char address[] = "SHOW VARIABLES LIKE 'wsrep_node_incoming_address'";
    if (mariadb().mysql_real_query(mysql, address, qstrlen(address)) != 0) {
        code = mariadb().mysql_errno(mysql);
        message = QString::fromUtf8(mariadb().mysql_error(mysql));
        return !isConnectionLost(code);
    }
    if (MYSQL_RES *names = mariadb().mysql_store_result(mysql)) {
        // AUTO: the node announces the address it listens on, as the settings name it.
        if (MYSQL_ROW row = mariadb().mysql_fetch_row(names);
            row && row[1] && qstrcmp(row[1], "AUTO") != 0 && row[1][0] != 0)
            announced = QString::fromUtf8(row[1]);
        mariadb().mysql_free_result(names);
    }
    return true;
}

void Connection::applyOptions(MYSQL *mysql, TlsMode tls) const {
    unsigned int connectTimeout = std::max(1u, m_params.timeoutSeconds);
    mariadb().mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    // A server that stops answering (stopped, cut off) must not hold the screen for ever.
    unsigned int timeout = std::max(1u, m_params.timeoutSeconds);
    mariadb().mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mariadb().mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    mariadb().mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    my_bool no = 0;
    mariadb().mysql_options(mysql, MYSQL_OPT_RECONNECT,
                            &no); // reconnection is ours, see ensureConnected
    // The same rules on any server: values too long or invalid are refused, not cut or
    // changed; "..." is a text, not a name; a backslash escapes in LIKE patterns. Run at
    // every connect, also when the connection is made again.
    const QByteArray mode = QByteArrayLiteral("SET SESSION sql_mode = '") + SessionSqlMode + "'";
    mariadb().mysql_options(mysql, MYSQL_INIT_COMMAND, mode.constData());
    // The CPF is checked to be digits, dots and a hyphen: it is written into the statement.
    static const QRegularExpression cpfForm(QStringLiteral("^[0-9.-]{11,14}$"));
    if (cpfForm.match(m_params.sessionUser).hasMatch()) {
        const QByteArray who = "SET @visitas_usuario = '" + m_params.sessionUser.toLatin1() + "'";
        mariadb().mysql_options(mysql, MYSQL_INIT_COMMAND, who.constData());
    }
    const QByteArray plugins = allowedAuthPlugins(m_params.auth);
    mariadb().mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, plugins.constData());
    // An account whose password has expired connects, and every statement but setting the
    // password is refused (ER_MUST_CHANGE_PASSWORD): the login then asks for a new one.
    my_bool expired = 1;
    mariadb().mysql_options(mysql, MYSQL_OPT_CAN_HANDLE_EXPIRED_PASSWORDS, &expired);

    if (tls == TlsMode::Off) return;
    // The library asks for encryption once it is enforced; the certificate and the host
    // name are checked, against the CA file, only where required.
    my_bool yes = 1;
    my_bool verify = tls == TlsMode::Required;
    mariadb().mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &yes);
    mariadb().mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (verify && !m_params.tlsCa.isEmpty()) {
        const QByteArray ca = m_params.tlsCa.toLocal8Bit();
        mariadb().mysql_options(mysql, MYSQL_OPT_SSL_CA, ca.constData());
    }
}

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

bool Connection::stopSession(unsigned long session, const QString &server) {
    if (session == 0) return true;
    m_stopping = true;
    const auto done = qScopeGuard([this] { m_stopping = false; });
    try {
        ensureConnected();
        if (!server.isEmpty() && sameHost(server) != sameHost(currentServer())) {
            // The session ran on another node: stopped there when it answers, otherwise its
            // end is the node's leaving the cluster.
            Connection there;
            ConnectionParams params = m_params;
            params.host = server;
            there.setParams(params);
            bool reached = false;
            try {
                there.connect();
                reached = true;
            } catch (const DbError &) {
            }
            if (reached) return there.stopSession(session);
            return leftCluster(server);
        }
        if (mariadb().mysql_thread_id(m_mysql) == session) return true;
        // KILL takes no bound value; the id is a number of the server's own.
        const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(session));
        if (mariadb().mysql_real_query(m_mysql, kill.constData(), kill.size()) != 0) {
            const unsigned code = mariadb().mysql_errno(m_mysql);
            if (code == ER_NO_SUCH_THREAD) return true; // already gone: nothing runs
            if (isConnectionLost(code)) disconnect();
            return false;
        }
        // The killed statement rolls back; until the session is idle or gone, it may still
        // be writing.
        const QString running =
            QStringLiteral("select count(*) from information_schema.processlist where id = ? and "
                           "command not in ('Sleep', 'Daemon')");
        QElapsedTimer clock;
        clock.start();
        const qint64 limitMs = qint64(std::max(1u, m_params.timeoutSeconds)) * 1000;
        for (;;) {
            const ResultSet r = query(running, {qulonglong(session)});
            if (r.rows.empty() || r.rows[0].value(0).toLongLong() == 0) return true;
            if (clock.elapsed() > limitMs) return false;
            QThread::msleep(20);
        }
    } catch (const DbError &) {
        return false;
    }
}

bool Connection::leftCluster(const QString &server) {
    // The members of the primary component, by the addresses they take clients on.
    const QString members =
        QStringLiteral("select variable_name, variable_value from information_schema.global_status "
                       "where variable_name in ('WSREP_CLUSTER_STATUS', "
                       "'WSREP_INCOMING_ADDRESSES')");
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(std::max(1u, m_params.timeoutSeconds)) * 1000;
    for (;;) {
        const ResultSet r = query(members);
        if (r.rows.empty()) return false; // not a cluster: the other server may still run it
        QString status;
        QStringList addresses;
        for (const auto &row : r.rows) {
            if (row.value(0).toString().compare(QLatin1String("WSREP_CLUSTER_STATUS"),
                                                Qt::CaseInsensitive) == 0)
                status = row.value(1).toString();
            else
                for (const QString &a : row.value(1).toString().split(QLatin1Char(',')))
                    addresses << sameHost(a);
        }
        if (status == QLatin1String("Primary") &&
            !addresses.contains(sameHost(m_announced.value(server, server))))
            return true;
        if (clock.elapsed() > limitMs) return false;
        QThread::msleep(100);
    }
}

QByteArray Connection::allowedAuthPlugins(AuthMode) {
    // ed25519 for the users' own accounts: the password never travels, and the server keeps
    // no password-equivalent hash. The native one answers the server's first greeting (the
    // server then switches to the account's plugin) and serves the legacy shared account; it
    // sends a scramble, never the password itself.
    return QByteArrayLiteral("mysql_native_password,client_ed25519");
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

QString Connection::tlsCipher() const {
    if (!m_mysql) return {};
    const char *cipher = mariadb().mysql_get_ssl_cipher(m_mysql);
    return cipher ? QString::fromLatin1(cipher) : QString();
}

void Connection::disconnect() {
    const bool was = m_mysql != nullptr;
    if (m_mysql) mariadb().mysql_close(m_mysql);
    m_mysql = nullptr;
    if (was && m_serverListener) m_serverListener(QString());
}

void Connection::dropServer() {
    const size_t count = servers().size();
    if (m_server >= 0 && count > 1) m_next = (size_t(m_server) + 1) % count;
    disconnect();
}

void Connection::setServer(int index) {
    m_server = index;
    if (index >= 0) m_next = size_t(index);
    if (m_serverListener) m_serverListener(currentServer());
}

QString Connection::currentServer() const {
    if (!m_mysql || m_server < 0 || !m_params.socket.isEmpty()) return {};
    const std::vector<ServerAddress> list = servers();
    if (size_t(m_server) >= list.size()) return {};
    ServerAddress server = list[size_t(m_server)];
    if (server.host.isEmpty()) server.host = QStringLiteral("localhost");
    return server.text();
}

void Connection::setServerListener(const void *owner,
                                   std::function<void(const QString &)> listener) {
    m_serverListenerOwner = owner;
    m_serverListener = std::move(listener);
}

void Connection::removeServerListener(const void *owner) {
    if (owner != m_serverListenerOwner) return;
    m_serverListenerOwner = nullptr;
    m_serverListener = nullptr;
}

unsigned long Connection::threadId() const {
    return m_mysql ? mariadb().mysql_thread_id(m_mysql) : 0;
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
        if (mariadb().mysql_stmt_prepare(stmt.get(), text.constData(), text.size()) == 0) break;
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
    if (mariadb().mysql_stmt_execute(stmt.get())) {
        // The statement went out: the session that sent it is the one to stop.
        const unsigned long session = mariadb().mysql_thread_id(m_mysql);
        const unsigned code = mariadb().mysql_stmt_errno(stmt.get());
        const QString message = QString::fromUtf8(mariadb().mysql_stmt_error(stmt.get()));
        stmt.reset();
        fail(code, message, clock.elapsed(), session);
    }
    try {
        return run(stmt.get());
    } catch (const DbError &e) {
        // Reading the rows can fail too (time-out, lost connection).
        stmt.reset();
        fail(e.code(), e.message(), clock.elapsed());
    }
}

ResultSet Connection::query(const QString &sql, const QVariantList &params) {
    ResultSet result;
    ResultSetReader reader(result);
    withStatement(sql, params, [&](MYSQL_STMT *stmt) {
        readResult(stmt, reader, true);
        return 0;
    });
    return result;
}

quint64 Connection::execute(const QString &sql, const QVariantList &params) {
    return withStatement(sql, params, [](MYSQL_STMT *stmt) {
        return quint64(mariadb().mysql_stmt_affected_rows(stmt));
    });
}

void Connection::read(const QString &sql, const QVariantList &params, RowReader &reader) {
    withStatement(sql, params, [&](MYSQL_STMT *stmt) {
        readResult(stmt, reader, false);
        return 0;
    });
}
