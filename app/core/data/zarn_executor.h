#pragma once

#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <type_traits>
#include <utility>

// True for a value read from an INTEGER or REAL column.
inline bool isSqlNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A text with the LIKE wildcards "\", "%" and "_" escaped with "\" (the statement says ESCAPE '\').
inline QString sqlLikeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

// A search text as a LIKE pattern that matches it literally anywhere (ESCAPE '\').
inline QString sqlContainsPattern(const QString& text)
{
    return QLatin1Char('%') + sqlLikeEscaped(text) + QLatin1Char('%');
}

// A LIKE pattern for every text that begins with `text` literally (ESCAPE '\').
inline QString sqlPrefixPattern(const QString& text)
{
    return sqlLikeEscaped(text) + QLatin1Char('%');
}

enum class ZarnConflict { none, replace, ignore };

// One statement of a batch.
struct ZarnStatement {
    QString sql;
    QVariantList args;
};

// Options of ZarnExecutor::query (a SELECT on one table).
struct ZarnQuery {
    QStringList columns; // empty: all columns
    QString where;       // without "WHERE"; "?" placeholders
    QVariantList whereArgs;
    QString orderBy; // without "ORDER BY"
    int limit = -1;
    int offset = -1;
};

// The handle operations on the one connection. The database service implements it;
// schema steps and repositories receive it (bound to the running transaction).
// All values are bound as parameters; table and column names come from code.
class ZarnExecutor {
public:
    virtual ~ZarnExecutor() = default;

    // One statement (or a script of statements when `args` is empty).
    virtual void execute(const QString& sql, const QVariantList& args = {}) = 0;
    // Rows of a statement as maps of column -> value.
    virtual ZarnRows rawQuery(const QString& sql, const QVariantList& args = {}) = 0;
    virtual ZarnRows query(const QString& table, const ZarnQuery& q = {}) = 0;
    // Hands each row of one statement to `each` while the statement runs, without a row map:
    // conn.forEach(sql, args, [&](const ZarnRowView& r) { out.push_back({r.text(0), r.int64(1)}); });
    virtual void forEach(const QString& sql, const QVariantList& args, ZarnRowFn each) = 0;
    // Returns the new row id.
    virtual qint64 insert(const QString& table, const QVariantMap& values,
                          ZarnConflict conflict = ZarnConflict::none) = 0;
    // Return the number of changed rows.
    virtual int update(const QString& table, const QVariantMap& values, const QString& where = {},
                       const QVariantList& whereArgs = {}) = 0;
    virtual int remove(const QString& table, const QString& where = {}, const QVariantList& whereArgs = {}) = 0;

    // Runs `body` in one exclusive transaction; inside another transaction it runs as a
    // SAVEPOINT of the outer one. Any exception rolls back what `body` did and is rethrown.
    template <class F> auto transaction(F&& body) -> std::invoke_result_t<F, ZarnExecutor&>
    {
        beginTransaction();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, ZarnExecutor&>>) {
                std::forward<F>(body)(*this);
                commitTransaction();
            } else {
                auto result = std::forward<F>(body)(*this);
                commitTransaction();
                return result;
            }
        } catch (...) {
            rollbackTransaction();
            throw;
        }
    }

    // Runs the statements in order in one transaction (a savepoint when nested).
    void batch(const QList<ZarnStatement>& statements)
    {
        transaction([&](ZarnExecutor& tx) {
            for (const ZarnStatement& s : statements)
                tx.execute(s.sql, s.args);
        });
    }

protected:
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() noexcept = 0;
};
