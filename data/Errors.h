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

// A text that cannot be read as a number or a date.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// Thrown after a validation warning was shown: the running action ends silently.
struct Abort {};
