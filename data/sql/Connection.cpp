// The connection's servers: the list the settings give, connecting to the first that takes
// the connection, failover to the next after a loss, the cluster's membership, and stopping a
// statement that was lost. Running statements is in StatementPath.cpp.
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
#include <cerrno>
#include <errmsg.h>
#include <fcntl.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>

using namespace ServerMessages;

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

// The log's line for a connection made: where, the server's session, the encryption.
void logConnected(const QString &where, MYSQL *mysql) {
    const char *cipher = mariadb().mysql_get_ssl_cipher(mysql);
    qCInfo(lcConnection).noquote()
        << QStringLiteral("Conectado a %1 (sessão %2, %3).")
               .arg(where, QString::number(mariadb().mysql_thread_id(mysql)),
                    cipher ? QStringLiteral("TLS ") + QString::fromLatin1(cipher)
                           : QStringLiteral("sem TLS"));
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
    // What stops the connection before any server is tried: said in the log, then thrown.
    const auto refuse = [](const QString &why) {
        qCWarning(lcConnection).noquote() << why;
        throw DbError(why);
    };
    if (!m_params.settingsError.isEmpty()) refuse(m_params.settingsError);
    // The library names a CA file it cannot read only as a failed TLS handshake.
    if (m_params.tls == TlsMode::Required && !m_params.tlsCa.isEmpty() &&
        !QFileInfo(m_params.tlsCa).isReadable())
        refuse(QStringLiteral("O arquivo de certificado da autoridade certificadora (TlsCa) %1 "
                              "não existe ou não pode ser lido.")
                   .arg(QDir::toNativeSeparators(m_params.tlsCa)));
    QString listError;
    parseServerList(m_params.host, m_params.port, &listError);
    if (!listError.isEmpty()) refuse(listError);
    const std::vector<ServerAddress> list = servers();
    const bool several = list.size() > 1 && m_params.socket.isEmpty();
    if (!several) {
        unsigned code = 0;
        QString message;
        announceWait(QStringLiteral("Conectando ao servidor do banco de dados %1...")
                         .arg(m_params.socket.isEmpty() ? list.front().text() : m_params.socket));
        MYSQL *mysql = openServer(list.front(), code, message);
        announceWait({});
        if (!mysql) {
            ConnectionParams named = m_params;
            named.host = list.front().host;
            named.port = list.front().port;
            const QString why = connectMessage(code, message, named);
            qCWarning(lcConnection).noquote()
                << QStringLiteral("Sem conexão (erro %1): %2").arg(QString::number(code), why);
            throw DbError(why, code);
        }
        m_mysql = mysql;
        logConnected(m_params.socket.isEmpty() ? list.front().text()
                                               : QStringLiteral("socket ") + m_params.socket,
                     mysql);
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
        announceWait(k == 0 ? QStringLiteral("Conectando ao servidor do banco de dados %1...")
                                  .arg(list[i].text())
                            : QStringLiteral("O servidor anterior não respondeu: conectando ao "
                                             "servidor do banco de dados %1...")
                                  .arg(list[i].text()));
        MYSQL *mysql = openServer(list[i], code, message, &announced);
        announceWait({});
        if (mysql) {
            if (!announced.isEmpty()) m_announced.insert(list[i].text(), announced);
            m_mysql = mysql;
            logConnected(list[i].text(), mysql);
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
            const QString why = connectMessage(code, message, named);
            qCWarning(lcConnection).noquote()
                << QStringLiteral("Sem conexão com %1 (erro %2): %3")
                       .arg(list[i].text(), QString::number(code), why);
            throw DbError(why, code);
        }
        const QString failure = serverFailure(code, message);
        qCWarning(lcConnection).noquote()
            << QStringLiteral("O servidor %1 não aceitou a conexão (erro %2): %3.")
                   .arg(list[i].text(), QString::number(code), failure);
        tried << QStringLiteral("  %1: %2").arg(list[i].text(), failure);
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
    const char *const hostName = host.isEmpty() ? nullptr : host.constData();
    const char *const userName = user.isEmpty() ? nullptr : user.constData();
    const char *const databaseName = database.isEmpty() ? nullptr : database.constData();
    const char *const socketName = socket.isEmpty() ? nullptr : socket.constData();
    MYSQL *connected = nullptr;
    if (toldWhileWaiting()) {
        awaitAnswer(
            mysql,
            [&] {
                return mariadb().mysql_real_connect_start(
                    &connected, mysql, hostName, userName, password.constData(), databaseName,
                    server.port, socketName, CLIENT_FOUND_ROWS);
            },
            [&](int happened) {
                return mariadb().mysql_real_connect_cont(&connected, mysql, happened);
            });
    } else {
        connected =
            mariadb().mysql_real_connect(mysql, hostName, userName, password.constData(),
                                         databaseName, server.port, socketName, CLIENT_FOUND_ROWS);
    }
    if (!connected) {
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

void Connection::awaitAnswer(MYSQL *mysql, const std::function<int()> &start,
                             const std::function<int(int)> &resume) const {
    // Over TLS the library waits in its non-blocking form only on a socket that does not
    // block, and its blocking form fails on one: the socket stops blocking for this call
    // alone. (A connect has no socket yet; the library sets its own modes meanwhile.)
    const int socket = m_mysql == mysql ? int(mariadb().mysql_get_socket(mysql)) : -1;
    const int modes = socket >= 0 ? ::fcntl(socket, F_GETFL) : -1;
    const bool switched =
        modes >= 0 && !(modes & O_NONBLOCK) && ::fcntl(socket, F_SETFL, modes | O_NONBLOCK) == 0;
    const auto restored = qScopeGuard([&] {
        if (switched) ::fcntl(socket, F_SETFL, modes);
    });
    // The library counts its own time-outs only where it says so (MYSQL_WAIT_TIMEOUT); over
    // TLS it does not for reads and writes, and the connection's time-out is then counted
    // here, for each wait as the library counts it for each read.
    const qint64 ownTimeout = qint64(std::max(1u, m_params.timeoutSeconds)) * 1000;
    QElapsedTimer clock;
    clock.start();
    int status = start();
    while (status != 0) {
        const bool libraryCounts = status & MYSQL_WAIT_TIMEOUT;
        const qint64 deadline =
            clock.elapsed() +
            (libraryCounts ? qint64(mariadb().mysql_get_timeout_value_ms(mysql)) : ownTimeout);
        pollfd watched{};
        watched.fd = mariadb().mysql_get_socket(mysql);
        if (status & MYSQL_WAIT_READ) watched.events |= POLLIN;
        if (status & MYSQL_WAIT_WRITE) watched.events |= POLLOUT;
        if (status & MYSQL_WAIT_EXCEPT) watched.events |= POLLPRI;
        int happened = 0;
        for (;;) {
            const qint64 left = deadline - clock.elapsed();
            if (left <= 0) {
                if (libraryCounts) {
                    happened = MYSQL_WAIT_TIMEOUT;
                } else {
                    // Given up as the library gives up a read that timed out: the session is
                    // closed, and the library meets it closed.
                    ::shutdown(watched.fd, SHUT_RDWR);
                    happened = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
                }
                break;
            }
            watched.revents = 0;
            const int ready = ::poll(&watched, 1, int(std::min<qint64>(100, left)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready != 0) {
                // An error on the socket is the library's to meet: it reads or writes and
                // finds it.
                if (watched.revents & POLLIN) happened |= MYSQL_WAIT_READ;
                if (watched.revents & POLLOUT) happened |= MYSQL_WAIT_WRITE;
                if (watched.revents & POLLPRI) happened |= MYSQL_WAIT_EXCEPT;
                if (happened == 0) happened = status & ~MYSQL_WAIT_TIMEOUT;
                break;
            }
            if (m_waitListener) m_waitListener(m_waitingFor);
        }
        status = resume(happened);
    }
}

void Connection::applyOptions(MYSQL *mysql, TlsMode tls) const {
    // The calls that wait on a server may go through the non-blocking interface
    // (awaitAnswer); the blocking ones work as before.
    mariadb().mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr);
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

void Connection::setWaitListener(const void *owner, std::function<void(const QString &)> listener) {
    m_waitListenerOwner = owner;
    m_waitListener = std::move(listener);
}

void Connection::removeWaitListener(const void *owner) {
    if (owner != m_waitListenerOwner) return;
    m_waitListenerOwner = nullptr;
    m_waitListener = nullptr;
}

void Connection::removeServerListener(const void *owner) {
    if (owner != m_serverListenerOwner) return;
    m_serverListenerOwner = nullptr;
    m_serverListener = nullptr;
}

unsigned long Connection::threadId() const {
    return m_mysql ? mariadb().mysql_thread_id(m_mysql) : 0;
}
