#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

// A date or date-time that the server holds with a zero part ("0000-00-00", "2019-00-12"),
// written by old clients under a lenient server. It is no calendar date: it shows empty, and
// it is kept as it was read so that a change check compares what the row really holds.
struct ZeroDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    friend bool operator==(const ZeroDate &, const ZeroDate &) = default;
};
Q_DECLARE_METATYPE(ZeroDate)

struct st_mysql;

// Whether the connection to the server is encrypted (TLS):
//  Off        plain connection;
//  Preferred  encrypted when the server offers it, without checking its certificate;
//  Required   encrypted, the server's certificate checked against the CA file (or the
//             system's authorities) and its name against the host; refused otherwise.
enum class TlsMode { Off, Preferred, Required };

// Who the client connects as:
//  Accounts  each user with his own database account (named by his CPF's digits); before the
//            login, the public account that reads the version row and nothing else;
//  Shared    the legacy mode: every user through one shared account of the settings file.
enum class AuthMode { Shared, Accounts };

struct ConnectionParams {
    // One server, or the servers of a cluster in the order they are tried: "host[:port]"
    // separated by commas; an entry without a port uses `port`.
    QString host;
    QString user;
    QString password;
    QString database;
    unsigned port = 3306;
    QString socket; // the server's unix socket, instead of host and port (administration)
    // Seconds connecting, or a read from or write to the server, may take before it gives up.
    unsigned timeoutSeconds = 30;
    TlsMode tls = TlsMode::Required;
    AuthMode auth = AuthMode::Accounts;
    QString tlsCa; // CA certificate file (PEM) that signs the server's certificate
    // The legacy shared mode, once a user has logged in: his CPF, which every session puts in
    // @visitas_usuario so that the server knows which user writes.
    QString sessionUser;
    // The accounts mode, once a user has logged in: the role his login was granted. A
    // connection made again must come back as his account with that role; when the server
    // refuses the account or gives it another role, his access was changed meanwhile and the
    // connection throws SessionEnded, then tries no more (wrong passwords would block him).
    QString sessionRole;
    // Set when the settings could not be read (no file, a bad value, a password that cannot be
    // opened); connecting then fails with it, before anything is sent.
    QString settingsError;
};

// One server of the settings' list.
struct ServerAddress {
    QString host;
    unsigned port = 3306;
    // "host:port" ("[v6]:port" for an IPv6 address).
    QString text() const;
    friend bool operator==(const ServerAddress &, const ServerAddress &) = default;
};

// The servers that a Hostname names: "host[:port]" separated by commas, an IPv6 address in
// brackets when it has a port ("[::1]:3307"); an entry without a port uses defaultPort.
// Empty entries are skipped; an empty text gives no server. An entry that cannot be read
// (a port that is not a number from 1 to 65535, an unclosed bracket) is named in `error`
// and no server is returned.
std::vector<ServerAddress> parseServerList(const QString &hostname, unsigned defaultPort,
                                           QString *error = nullptr);

// What a column of a result is, as the server described it.
enum class ColumnKind { Int, Float, String, Text, Date, DateTime, Time };

struct ResultColumn {
    QString name;
    ColumnKind kind = ColumnKind::String;
    int length = 0;             // declared length in characters, when the server gives one
    unsigned long maxBytes = 0; // the most bytes a value of the column takes
};

// A date, date-time or time as the server sends it, part by part; a zero date ("0000-00-00")
// comes with its zero parts.
struct TimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The reader of a result, row by row. The connection binds every column in the form the reader
// asks for and hands each value over as the library delivered it: a number as a number, a
// date as its parts, a text as its UTF-8 bytes (a long one read whole).
class RowReader {
public:
    enum class Form { Integer, Real, DateTime, Time, Text };
    virtual ~RowReader() = default;
    // The result's columns; gives the form each column's values are wanted in.
    virtual std::vector<Form> begin(const std::vector<ResultColumn> &columns) = 0;
    virtual void null(int column) = 0;
    virtual void integer(int column, qint64 value) = 0;
    virtual void real(int column, double value) = 0;
    virtual void time(int column, const TimeParts &value) = 0;
    virtual void text(int column, const char *bytes, size_t length) = 0;
    virtual void endRow() = 0;
};

struct ResultSet {
    std::vector<ResultColumn> columns;
    std::vector<QVector<QVariant>> rows;
};

// The one connection to the shared database. Every statement is a server-side prepared
// statement whose values travel as bound parameters; the SQL text never carries them.
// The settings may name several servers (the nodes of a Galera cluster): the connection is
// made to the first that answers, in their order, and after a connection is lost it is made
// again starting with the server after the lost one. A node that is not part of the
// cluster's primary component is passed over. Every session waits, before each read and
// each change by key, until its node has applied what the cluster committed before
// (wsrep_sync_wait), so that a read or a change check on one node sees a write made through
// another.
// A connection that the server dropped while idle is made again once, transparently,
// before a statement has run. A statement that the server does not answer within the
// time-out is given up (never run again behind the user's back) and the connection is made
// again at the next statement. Every session runs in strict mode with standard quoting,
// whatever the server's own default.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setParams(const ConnectionParams &params);
    const ConnectionParams &params() const { return m_params; }

    bool isConnected() const { return m_mysql != nullptr; }
    void connect();
    void disconnect();

    // Runs a statement that returns rows.
    ResultSet query(const QString &sql, const QVariantList &params = {});
    // Runs a statement that changes rows; returns the number of rows it matched.
    quint64 execute(const QString &sql, const QVariantList &params = {});
    // Runs a statement that returns rows and hands every value to the reader, which keeps
    // the rows in its own form.
    void read(const QString &sql, const QVariantList &params, RowReader &reader);

    // The server's id of this session (for diagnostics and tests).
    unsigned long threadId() const;
    // The server of the open connection ("host:port"); empty when not connected or connected
    // through a socket.
    QString currentServer() const;
    // Called whenever the connection is made, to a server of the list or another, and when it
    // is lost; gives the server now in use (empty when none). One listener at a time, known
    // by its owner, which alone removes it.
    void setServerListener(const void *owner, std::function<void(const QString &)> listener);
    void removeServerListener(const void *owner);
    // Called when the connection starts waiting on a server and when it stops (`what` empty):
    // `what` says in the user's words what it waits for (a server of the list to take the
    // connection, a statement's answer). While the server has not answered, the listener is
    // called again with the same words every tenth of a second, so that the thread that
    // waits (the windows' own) may paint what changed. Called on the thread that uses the
    // connection. One listener at a time, known by its owner, which alone removes it.
    void setWaitListener(const void *owner, std::function<void(const QString &what)> listener);
    void removeWaitListener(const void *owner);
    // Stops what another session of this account is running (KILL QUERY) and waits until the
    // server says it runs nothing more: once it returns true, whatever that statement wrote
    // or did not write is final. False when the server could not be asked or did not
    // confirm within the time-out. `server` is the server the session was on (empty: the
    // current one); when that is another node of the cluster and it cannot be reached, the
    // session's end is confirmed by the node leaving the cluster (a node outside the primary
    // component can no longer commit anything), waited for up to the time-out.
    bool stopSession(unsigned long session, const QString &server = {});
    // The cipher of the encrypted connection; empty when it is not encrypted.
    QString tlsCipher() const;
    // A text as a quoted SQL literal, escaped as this session reads it: for the few
    // statements that take no bound parameters (setting one's own password).
    QString quoted(const QString &text);

    // The authentication plugins the client speaks; never the clear-text one (nor the
    // dialog), so that no server can make the client send a password as it is.
    static QByteArray allowedAuthPlugins(AuthMode mode);

    // The session mode set at every connect.
    static const char *const SessionSqlMode;

private:
    template <class Run>
    auto withStatement(const QString &sql, const QVariantList &params, Run run);
    void ensureConnected();
    void connectToServers();
    std::vector<ServerAddress> servers() const;
    st_mysql *openServer(const ServerAddress &server, unsigned &code, QString &message,
                         QString *announced = nullptr) const;
    st_mysql *open(const ServerAddress &server, TlsMode tls, unsigned &code,
                   QString &message) const;
    bool prepareSession(st_mysql *mysql, bool checkReady, unsigned &code, QString &message,
                        QString &announced) const;
    void applyOptions(st_mysql *mysql, TlsMode tls) const;
    // Closes the connection and makes the next one start with the server after this one.
    void dropServer();
    void setServer(int index);
    bool leftCluster(const QString &server);
    // sentBy: the session that had sent the statement when it failed (0: nothing ran).
    [[noreturn]] void fail(unsigned code, const QString &message, qint64 elapsedMs,
                           unsigned long sentBy = 0);

    ConnectionParams m_params;
    st_mysql *m_mysql = nullptr;
    bool m_stopping = false;
    bool m_sessionEnded = false;
    int m_server = -1; // index in servers() of the open connection's server
    size_t m_next = 0; // where the next connect starts in servers()
    std::function<void(const QString &)> m_serverListener;
    const void *m_serverListenerOwner = nullptr;
    std::function<void(const QString &)> m_waitListener;
    const void *m_waitListenerOwner = nullptr;
    mutable QString m_waitingFor;
    void announceWait(const QString &what) const {
        m_waitingFor = what;
        if (m_waitListener) m_waitListener(what);
    }
    // Whether the calls that wait on a server go through Connector/C's non-blocking form:
    // when someone listens to the waits, so that the thread that waits is told again while
    // the server has not answered.
    bool toldWhileWaiting() const { return bool(m_waitListener); }
    // Runs a call through Connector/C's non-blocking form, to its end. `start` starts it and
    // returns the events it waits for (0 when it is over); `resume` continues it with the
    // events that happened and returns the same. The socket is watched a tenth of a second at
    // a time and the wait listener told again between, with what it was last told; a wait
    // that outlasts the time-out ends the call as a blocking read that timed out ends it.
    void awaitAnswer(st_mysql *mysql, const std::function<int()> &start,
                     const std::function<int(int)> &resume) const;
    // The address each node of the list gives the cluster as its own (its name among the
    // members), by the address the settings give it.
    QHash<QString, QString> m_announced;
};
