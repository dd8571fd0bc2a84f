#pragma once

#include <QString>
#include <stdexcept>

// A rule violation the user must read: one complete German sentence.
class ZarnError : public std::runtime_error {
public:
    explicit ZarnError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A failure reported by SQLite, with SQLite's own message and result code.
class ZarnSqlError : public ZarnError {
public:
    ZarnSqlError(const QString& message, int code) : ZarnError(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};
