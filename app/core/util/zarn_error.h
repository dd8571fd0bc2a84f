#pragma once

#include <QString>
#include <stdexcept>

// A rule violation the user must read: one complete German sentence. A technical cause behind it
// (a library's own text) travels along as `detail`, for the error log only.
class ZarnError : public std::runtime_error {
public:
    explicit ZarnError(const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail)
    {
    }
    const QString& message() const noexcept { return m_message; }
    const QString& detail() const noexcept { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// A failure reported by SQLite: the German sentence of its kind as the message, SQLite's own
// message as the detail, and SQLite's result code.
class ZarnSqlError : public ZarnError {
public:
    // `statement` is the SQL that failed, when known: a foreign key refuses an insert for a missing
    // row and a delete for a row still in use.
    ZarnSqlError(const QString& sqliteMessage, int code, const QString& statement = {});
    int code() const noexcept { return m_code; }
    const QString& sqliteMessage() const noexcept { return detail(); }

    // The sentence a user reads for a failure of this code and SQLite text.
    static QString sentence(const QString& sqliteMessage, int code, const QString& statement = {});

private:
    int m_code;
};
