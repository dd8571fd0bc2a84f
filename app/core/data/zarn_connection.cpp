#include "core/data/zarn_connection.h"

#include "core/util/zarn_error.h"

#include <atomic>
#include <sqlite3.h>

namespace {

// Frees a prepared statement on every path out of a scope.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

QVariant columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return QByteArray(data, sqlite3_column_bytes(stmt, i));
    }
    default:
        return QVariant();
    }
}

QString conflictWord(ZarnConflict conflict)
{
    switch (conflict) {
    case ZarnConflict::replace:
        return QStringLiteral("INSERT OR REPLACE");
    case ZarnConflict::ignore:
        return QStringLiteral("INSERT OR IGNORE");
    case ZarnConflict::none:
        break;
    }
    return QStringLiteral("INSERT");
}

std::atomic<quint64> lastSerial{0};

} // namespace

ZarnConnection::ZarnConnection(const QString& path, Mode mode) : m_path(path), m_serial(++lastSerial)
{
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ZarnSqlError(message, rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
}

ZarnConnection::~ZarnConnection()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool ZarnConnection::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

void ZarnConnection::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ZarnSqlError(message, rc);
    }
    m_db = nullptr;
}

void ZarnConnection::fail(int code) const
{
    throw ZarnSqlError(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code)), code);
}

void ZarnConnection::bind(sqlite3_stmt* stmt, const QVariantList& args, int& next) const
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i, ++next) {
        if (next >= args.size())
            throw ZarnSqlError(QStringLiteral("missing value for parameter %1").arg(i), SQLITE_RANGE);
        const QVariant& v = args.at(next);
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(stmt, i, v.toLongLong());
                break;
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt, i, static_cast<sqlite3_int64>(v.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(stmt, i, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt, i, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

// Runs every statement of `sql` in turn; parameters are taken from `args` in order.
// Collects the rows of the statements into `rows` when given. Returns the changes
// of the last statement.
int ZarnConnection::run(const QString& sql, const QVariantList& args, ZarnRows* rows)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        throw ZarnSqlError(QStringLiteral("database connection is closed"), SQLITE_MISUSE);
    const QByteArray text = sql.toUtf8();
    const char* cursor = text.constData();
    const char* end = cursor + text.size();
    int next = 0;
    int changes = 0;
    while (cursor < end) {
        StatementGuard guard;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_db, cursor, static_cast<int>(end - cursor), &guard.stmt, &tail);
        if (rc != SQLITE_OK)
            fail(rc);
        cursor = tail;
        if (!guard.stmt) // only white space or a comment was left
            continue;
        bind(guard.stmt, args, next);
        const int columns = sqlite3_column_count(guard.stmt);
        while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
            if (!rows)
                continue;
            ZarnRow row;
            for (int i = 0; i < columns; ++i)
                row.insert(QString::fromUtf8(sqlite3_column_name(guard.stmt, i)), columnValue(guard.stmt, i));
            rows->append(row);
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        changes = sqlite3_changes(m_db);
    }
    if (next < args.size())
        throw ZarnSqlError(QStringLiteral("%1 values given for %2 parameters").arg(args.size()).arg(next),
                           SQLITE_RANGE);
    return changes;
}

void ZarnConnection::execute(const QString& sql, const QVariantList& args)
{
    run(sql, args, nullptr);
}

ZarnRows ZarnConnection::rawQuery(const QString& sql, const QVariantList& args)
{
    ZarnRows rows;
    run(sql, args, &rows);
    return rows;
}

QVariant ZarnConnection::scalar(const QString& sql, const QVariantList& args)
{
    const ZarnRows rows = rawQuery(sql, args);
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    // The map is ordered by name; a single-column statement is what callers pass.
    return rows.first().first();
}

ZarnRows ZarnConnection::query(const QString& table, const ZarnQuery& q)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(q.columns.isEmpty() ? QStringLiteral("*") : q.columns.join(QStringLiteral(", ")), table);
    if (!q.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + q.where;
    if (!q.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + q.orderBy;
    if (q.limit >= 0 || q.offset >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(q.limit >= 0 ? q.limit : -1);
    if (q.offset >= 0)
        sql += QStringLiteral(" OFFSET %1").arg(q.offset);
    return rawQuery(sql, q.whereArgs);
}

qint64 ZarnConnection::insert(const QString& table, const QVariantMap& values, ZarnConflict conflict)
{
    std::lock_guard lock(m_mutex);
    QString sql;
    if (values.isEmpty()) {
        sql = QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(conflictWord(conflict), table);
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks.append(QStringLiteral("?"));
        sql = QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                  .arg(conflictWord(conflict), table, values.keys().join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
    }
    run(sql, values.values(), nullptr);
    return sqlite3_last_insert_rowid(m_db);
}

int ZarnConnection::update(const QString& table, const QVariantMap& values, const QString& where,
                           const QVariantList& whereArgs)
{
    if (values.isEmpty())
        return 0;
    QStringList sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sets.append(it.key() + QStringLiteral(" = ?"));
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", ")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return run(sql, values.values() + whereArgs, nullptr);
}

int ZarnConnection::remove(const QString& table, const QString& where, const QVariantList& whereArgs)
{
    QString sql = QStringLiteral("DELETE FROM %1").arg(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return run(sql, whereArgs, nullptr);
}

void ZarnConnection::beginTransaction()
{
    m_mutex.lock(); // held until the matching commit or rollback
    try {
        if (m_depth == 0)
            run(QStringLiteral("BEGIN EXCLUSIVE"), {}, nullptr);
        else
            run(QStringLiteral("SAVEPOINT zarn_%1").arg(m_depth), {}, nullptr);
    } catch (...) {
        m_mutex.unlock();
        throw;
    }
    ++m_depth;
}

void ZarnConnection::commitTransaction()
{
    const int level = m_depth - 1;
    if (level == 0)
        run(QStringLiteral("COMMIT"), {}, nullptr); // a failed commit is rolled back by the caller
    else
        run(QStringLiteral("RELEASE zarn_%1").arg(level), {}, nullptr);
    m_depth = level;
    m_mutex.unlock();
}

void ZarnConnection::rollbackTransaction() noexcept
{
    const int level = m_depth - 1;
    if (level < 0)
        return;
    try {
        if (level == 0) {
            if (m_db && !sqlite3_get_autocommit(m_db))
                run(QStringLiteral("ROLLBACK"), {}, nullptr);
        } else {
            run(QStringLiteral("ROLLBACK TO zarn_%1").arg(level), {}, nullptr);
            run(QStringLiteral("RELEASE zarn_%1").arg(level), {}, nullptr);
        }
    } catch (...) {
        // The original error is the one the caller needs to see.
    }
    m_depth = level;
    m_mutex.unlock();
}
