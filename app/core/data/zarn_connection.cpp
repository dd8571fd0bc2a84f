#include "core/data/zarn_connection.h"

#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <sqlite3.h>
#include <vector>

namespace {

// Frees a prepared statement on every path out of a scope.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// White space and comments up to the next statement.
const char* skipBlank(const char* p, const char* end)
{
    while (p < end) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
            ++p;
        } else if (p + 1 < end && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p = p + 1 < end ? p + 2 : end;
        } else {
            break;
        }
    }
    return p;
}

// A statement that changes the schema, which the statements in the cache were prepared against.
bool changesSchema(const char* p, const char* end)
{
    p = skipBlank(p, end);
    const char* word = p;
    while (p < end && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
        ++p;
    const QByteArray first = QByteArray(word, static_cast<qsizetype>(p - word)).toUpper();
    return first == "CREATE" || first == "DROP" || first == "ALTER" || first == "ATTACH" || first == "DETACH";
}

// More values than the statement has parameters is a mistake of the caller.
void requireAllBound(int bound, const QVariantList& args)
{
    if (bound < args.size())
        throw ZarnSqlError(QStringLiteral("%1 values given for %2 parameters").arg(args.size()).arg(bound),
                           SQLITE_RANGE);
}

// Column names of a statement, read after its first step (a re-prepare may have changed them).
void readNames(sqlite3_stmt* stmt, std::vector<const char*>& names)
{
    const int count = sqlite3_column_count(stmt);
    names.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names[static_cast<size_t>(i)] = sqlite3_column_name(stmt, i);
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

// zarn_lower(text): lower case of every letter as Qt folds it ("MÜLLER" -> "müller"); SQLite's own
// lower() folds A to Z only. NULL stays NULL.
void zarnLower(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray lowered = QString::fromUtf8(text, sqlite3_value_bytes(values[0])).toLower().toUtf8();
    sqlite3_result_text(context, lowered.constData(), static_cast<int>(lowered.size()), SQLITE_TRANSIENT);
}

// zarn_dsum(x): the sum of the non-NULL values as decimals, so ten times 0.1 is 1.0 and not
// 0.9999999999999999; NULL without such values, as SUM gives. The result is a REAL.
struct DecimalSum {
    bool any;
    ZarnDecimal total;
};

void zarnDsumStep(sqlite3_context* context, int, sqlite3_value** values)
{
    const int type = sqlite3_value_numeric_type(values[0]);
    if (type == SQLITE_NULL)
        return;
    auto* sum = static_cast<DecimalSum*>(sqlite3_aggregate_context(context, sizeof(DecimalSum)));
    if (!sum) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const ZarnDecimal value = type == SQLITE_INTEGER ? ZarnDecimal::fromInt(sqlite3_value_int64(values[0]))
                                                     : ZarnDecimal::fromDouble(sqlite3_value_double(values[0]));
    if (!sum->any) {
        // The context comes zero-filled; the first value starts the sum.
        new (&sum->total) ZarnDecimal(value);
        sum->any = true;
    } else {
        sum->total += value;
    }
}

void zarnDsumFinal(sqlite3_context* context)
{
    auto* sum = static_cast<DecimalSum*>(sqlite3_aggregate_context(context, 0));
    if (!sum || !sum->any) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context, sum->total.toDouble());
}

} // namespace

ZarnConnection::ZarnConnection(const QString& path, Mode mode) : m_path(path), m_serial(++lastSerial)
{
    // No figures of SQLite's memory are read, so its allocations need not count them under a
    // lock of the whole process. Set before the library starts (else it keeps its default).
    static const bool noMemoryStatus = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)noMemoryStatus;
    // Every use of the handle holds m_mutex, so SQLite's own lock on each call (every bind and
    // column read) is left out.
    int flags = SQLITE_OPEN_NOMUTEX;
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
    int functionRc =
        sqlite3_create_function_v2(m_db, "zarn_lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, &zarnLower, nullptr, nullptr, nullptr);
    if (functionRc == SQLITE_OK)
        functionRc =
            sqlite3_create_function_v2(m_db, "zarn_dsum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                       nullptr, nullptr, &zarnDsumStep, &zarnDsumFinal, nullptr);
    if (functionRc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ZarnSqlError(message, functionRc);
    }
    m_open = true;
}

ZarnConnection::~ZarnConnection()
{
    clearCache();
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool ZarnConnection::isOpen() const
{
    return m_open;
}

void ZarnConnection::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    m_open = false;
    clearCache();
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw ZarnSqlError(message, rc);
    }
    m_db = nullptr;
}

void ZarnConnection::fail(int code, sqlite3_stmt* statement) const
{
    const char* sql = statement ? sqlite3_sql(statement) : nullptr;
    throw ZarnSqlError(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code)), code,
                       sql ? QString::fromUtf8(sql) : QString());
}

namespace {

// A text without surrogates has one UTF-8 form, so any encoder may write it into a shared buffer;
// encoders replace a lone surrogate differently, so such texts keep QString's own conversion.
bool withoutSurrogates(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

// Text and blobs are bound without a copy: their buffers stay in `keep` until the statement
// is reset and its bindings cleared. The statement's texts share one buffer, so binding a batch
// of rows allocates once instead of once per value.
void ZarnConnection::bind(sqlite3_stmt* stmt, const QVariantList& args, int& next, std::vector<QByteArray>& keep) const
{
    const int count = sqlite3_bind_parameter_count(stmt);
    if (next + count > args.size())
        throw ZarnSqlError(QStringLiteral("missing value for parameter %1").arg(args.size() - next + 1), SQLITE_RANGE);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype space = 0;
    for (int i = 0; i < count; ++i) {
        const QVariant& v = args.at(next + i);
        if (v.metaType().id() == QMetaType::QString)
            space += encoder.requiredSpace(static_cast<const QString*>(v.constData())->size());
    }
    char* cursor = space > 0 ? keep.emplace_back(space, Qt::Uninitialized).data() : nullptr;
    // Texts that share one string's data (a project id or a time on every row of a batch) are
    // converted once: the last few are remembered by their data.
    struct Converted {
        const QChar* data = nullptr;
        qsizetype size = -1;
        const char* bytes = nullptr;
        qsizetype length = 0;
    };
    std::array<Converted, 8> converted;
    size_t nextConverted = 0;
    for (int i = 1; i <= count; ++i, ++next) {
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
                const QByteArray& bytes = keep.emplace_back(v.toByteArray());
                rc = sqlite3_bind_blob64(stmt, i, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                         SQLITE_STATIC);
                break;
            }
            case QMetaType::QString: {
                const QString& string = *static_cast<const QString*>(v.constData());
                auto same = std::find_if(converted.begin(), converted.end(), [&](const Converted& c) {
                    return c.data == string.constData() && c.size == string.size();
                });
                if (same == converted.end()) {
                    same = converted.begin() + (nextConverted++ % converted.size());
                    *same = {string.constData(), string.size(), "", 0}; // empty is a text, never null
                    if (!string.isEmpty() && withoutSurrogates(string)) {
                        char* end = encoder.appendToBuffer(cursor, string);
                        same->bytes = cursor;
                        same->length = end - cursor;
                        cursor = end;
                    } else if (!string.isEmpty()) {
                        const QByteArray& text = keep.emplace_back(string.toUtf8());
                        same->bytes = text.constData();
                        same->length = text.size();
                    }
                }
                rc = sqlite3_bind_text64(stmt, i, same->bytes, static_cast<sqlite3_uint64>(same->length), SQLITE_STATIC,
                                         SQLITE_UTF8);
                break;
            }
            default: {
                const QByteArray& text = keep.emplace_back(v.toString().toUtf8());
                rc = sqlite3_bind_text64(stmt, i, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                         SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

// One use of a prepared statement: taken from the cache or prepared (and cached when it is a
// single statement that leaves the schema alone); on leaving, reset with its bindings cleared
// and given back, or finalized. A statement already in use further up (a query inside a
// forEach callback) gets a fresh copy of its own.
class ZarnConnection::Use {
public:
    Use(ZarnConnection& c, const QString& sql) : m_c(c)
    {
        const auto it = c.m_cache.constFind(sql);
        if (it != c.m_cache.constEnd() && !(*it)->busy) {
            m_entry = *it;
            m_entry->busy = true;
            m_entry->lastUse = ++c.m_useClock;
            stmt = m_entry->stmt;
            ++c.m_stats.hits;
            return;
        }
        ++c.m_stats.misses;
        text = sql.toUtf8();
        const char* begin = text.constData();
        const char* end = begin + text.size();
        schemaChange = changesSchema(begin, end);
        const bool cacheable = !schemaChange && it == c.m_cache.constEnd();
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(c.m_db, begin, static_cast<int>(text.size()),
                                          cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail);
        if (rc != SQLITE_OK)
            c.fail(rc);
        if (skipBlank(tail, end) != end) {
            script = true; // run statement by statement instead
            sqlite3_finalize(stmt);
            stmt = nullptr;
            return;
        }
        if (!stmt || !cacheable)
            return;
        if (c.m_cache.size() >= statementCacheCapacity)
            c.evictOne();
        m_entry = new Cached{stmt, ++c.m_useClock, true};
        c.m_cache.insert(sql, m_entry);
    }

    ~Use()
    {
        if (!stmt)
            return;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (m_entry && m_generation == m_c.m_cacheGeneration)
            m_entry->busy = false;
        else
            sqlite3_finalize(stmt); // not cached, or the cache was emptied while it ran
        if (schemaChange)
            m_c.clearCache();
    }

    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    sqlite3_stmt* stmt = nullptr;
    bool script = false;
    bool schemaChange = false;
    QByteArray text; // set when the statement was not found in the cache

private:
    ZarnConnection& m_c;
    Cached* m_entry = nullptr;
    quint64 m_generation = m_c.m_cacheGeneration;
};

void ZarnConnection::clearCache()
{
    for (Cached* entry : std::as_const(m_cache)) {
        // A statement still running is finalized by its user, who sees the new generation.
        if (!entry->busy)
            sqlite3_finalize(entry->stmt);
        delete entry;
    }
    m_cache.clear();
    ++m_cacheGeneration;
}

void ZarnConnection::evictOne()
{
    auto oldest = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (!(*it)->busy && (oldest == m_cache.end() || (*it)->lastUse < (*oldest)->lastUse))
            oldest = it;
    }
    if (oldest == m_cache.end())
        return;
    sqlite3_finalize((*oldest)->stmt);
    delete *oldest;
    m_cache.erase(oldest);
}

ZarnConnection::CacheStats ZarnConnection::cacheStats() const
{
    std::lock_guard lock(m_mutex);
    CacheStats stats = m_stats;
    stats.size = static_cast<int>(m_cache.size());
    return stats;
}

namespace {

// Steps a bound statement to its end, collecting its rows when asked to.
int stepAll(sqlite3_stmt* stmt, ZarnRows* rows)
{
    int rc = sqlite3_step(stmt);
    if (rows && rc == SQLITE_ROW) {
        std::vector<const char*> names;
        readNames(stmt, names);
        // The columns in key order (a later column of the same name last, so it wins): each row's
        // map is then filled at its end, without searching for the place of every key.
        std::vector<std::pair<QString, int>> keys;
        keys.reserve(names.size());
        for (int i = 0; i < static_cast<int>(names.size()); ++i)
            keys.emplace_back(QString::fromUtf8(names[static_cast<size_t>(i)]), i);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const ZarnRowView view(stmt, names);
        do {
            ZarnRow row;
            for (const auto& [key, column] : keys)
                row.insert(row.cend(), key, view.value(column));
            rows->append(std::move(row));
        } while ((rc = sqlite3_step(stmt)) == SQLITE_ROW);
    } else {
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
    }
    return rc;
}

} // namespace

// Runs `sql` with parameters taken from `args` in order; collects its rows into `rows` when
// given. Returns the changes of the (last) statement.
int ZarnConnection::run(const QString& sql, const QVariantList& args, ZarnRows* rows)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        throw ZarnSqlError(QStringLiteral("database connection is closed"), SQLITE_MISUSE);
    int next = 0;
    int changes = 0;
    {
        std::vector<QByteArray> keep; // outlives the statement's use
        Use use(*this, sql);
        if (use.script)
            return runScript(use.text, args, rows);
        if (use.stmt) {
            bind(use.stmt, args, next, keep);
            requireAllBound(next, args);
            const int rc = stepAll(use.stmt, rows);
            if (rc != SQLITE_DONE)
                fail(rc, use.stmt);
            changes = sqlite3_changes(m_db);
        }
    }
    requireAllBound(next, args);
    return changes;
}

// Several statements in one text: each prepared on its own and never cached. A script may
// change the schema, so the cache is emptied after it.
int ZarnConnection::runScript(const QByteArray& text, const QVariantList& args, ZarnRows* rows)
{
    struct ClearAfter {
        ZarnConnection& c;
        ~ClearAfter() { c.clearCache(); }
    } clearAfter{*this};
    const char* cursor = text.constData();
    const char* end = cursor + text.size();
    int next = 0;
    int changes = 0;
    while (cursor < end) {
        std::vector<QByteArray> keep; // outlives the statement
        StatementGuard guard;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_db, cursor, static_cast<int>(end - cursor), &guard.stmt, &tail);
        if (rc != SQLITE_OK)
            fail(rc);
        cursor = tail;
        if (!guard.stmt) // only white space or a comment was left
            continue;
        bind(guard.stmt, args, next, keep);
        rc = stepAll(guard.stmt, rows);
        if (rc != SQLITE_DONE)
            fail(rc, guard.stmt);
        changes = sqlite3_changes(m_db);
    }
    requireAllBound(next, args);
    return changes;
}

void ZarnConnection::forEach(const QString& sql, const QVariantList& args, ZarnRowFn each)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        throw ZarnSqlError(QStringLiteral("database connection is closed"), SQLITE_MISUSE);
    std::vector<QByteArray> keep; // outlives the statement's use
    Use use(*this, sql);
    if (use.script)
        throw ZarnSqlError(QStringLiteral("forEach runs one statement"), SQLITE_MISUSE);
    if (!use.stmt)
        return;
    int next = 0;
    bind(use.stmt, args, next, keep);
    requireAllBound(next, args);
    int rc = sqlite3_step(use.stmt);
    if (rc == SQLITE_ROW) {
        std::vector<const char*> names;
        readNames(use.stmt, names);
        const ZarnRowView view(use.stmt, names);
        do {
            each(view);
        } while ((rc = sqlite3_step(use.stmt)) == SQLITE_ROW);
    }
    if (rc != SQLITE_DONE)
        fail(rc, use.stmt);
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
