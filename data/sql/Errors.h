#pragma once

#include <QString>
#include <stdexcept>

// An error that stops the running action and is shown to the user with its message.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An error of the database layer: the server's or the client library's own message and
// error number (0 when the error was found before anything reached the server).
class DbError : public AppError {
public:
    DbError(const QString &message, unsigned code = 0) : AppError(message), m_code(code) {}
    unsigned code() const { return m_code; }
    bool isDuplicateKey() const { return m_code == 1062; }

private:
    unsigned m_code;
};

// A statement sent to the server whose answer never came (time-out, lost connection): the
// server may have run it or not. The client has asked the server to stop it; `stopped` tells
// whether the server confirmed that the statement no longer runs, so that what it wrote can
// now be read back. `session` is the server's id of the session that sent it.
class StatementLost : public DbError {
public:
    StatementLost(const QString &message, unsigned code, const QString &cause,
                  unsigned long session, bool stopped, const QString &server = {})
        : DbError(message, code), m_cause(cause), m_session(session), m_stopped(stopped),
          m_server(server) {}
    // What happened, in one sentence (no answer in time, the connection lost).
    const QString &cause() const { return m_cause; }
    unsigned long session() const { return m_session; }
    bool stopped() const { return m_stopped; }
    // The server ("host:port") that ran the session; empty for a socket connection.
    const QString &server() const { return m_server; }

private:
    QString m_cause;
    unsigned long m_session;
    bool m_stopped;
    QString m_server;
};

// The accounts mode: the logged-in user's session was ended on the server (an administrator
// deactivated him, changed his access type or reset his password) and cannot be made again as
// it was. Nothing more runs as that user: the client goes back to the login.
class SessionEnded : public DbError {
public:
    using DbError::DbError;
};

// A change refused because another user changed or removed the record since it was read.
class ChangedMeanwhile : public DbError {
public:
    using DbError::DbError;
};

// A text that cannot be read as a number or a date.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// Thrown after a validation warning was shown: the running action ends silently.
struct Abort {};
