#pragma once

#include "core/data/zarn_executor.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection with the executor operations. Every statement takes the
// connection's lock; a transaction keeps it from begin to commit or rollback, so
// statements of other threads wait until the transaction ends.
// Single statements stay prepared in a cache keyed by their text (reset and unbound after
// each use); a statement that changes the schema, a script of several statements and
// closing empty it.
// SQL functions of our own on every connection: zarn_lower(text), the lower case of every letter
// (SQLite's lower() folds A to Z only), and zarn_dsum(x), the decimal sum of money (NULL without
// rows, like SUM).
class ZarnConnection : public ZarnExecutor {
public:
    enum class Mode { readWriteCreate, readWrite, readOnly };

    static constexpr int statementCacheCapacity = 96;
    struct CacheStats {
        quint64 hits = 0;
        quint64 misses = 0;
        int size = 0;
    };

    // Opens the file; throws ZarnSqlError when SQLite refuses it.
    explicit ZarnConnection(const QString& path, Mode mode = Mode::readWriteCreate);
    ~ZarnConnection() override;
    ZarnConnection(const ZarnConnection&) = delete;
    ZarnConnection& operator=(const ZarnConnection&) = delete;

    void execute(const QString& sql, const QVariantList& args = {}) override;
    ZarnRows rawQuery(const QString& sql, const QVariantList& args = {}) override;
    ZarnRows query(const QString& table, const ZarnQuery& q = {}) override;
    void forEach(const QString& sql, const QVariantList& args, ZarnRowFn each) override;
    qint64 insert(const QString& table, const QVariantMap& values, ZarnConflict conflict = ZarnConflict::none) override;
    int update(const QString& table, const QVariantMap& values, const QString& where = {},
               const QVariantList& whereArgs = {}) override;
    int remove(const QString& table, const QString& where = {}, const QVariantList& whereArgs = {}) override;

    // Runs `body` holding the connection's lock throughout, so no statement of another thread
    // comes between its statements (a switch set outside a transaction stays this call's own).
    template <class F> decltype(auto) exclusively(F&& body)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(body)();
    }

    // The first column of the first row, or a null value.
    QVariant scalar(const QString& sql, const QVariantList& args = {});

    bool isOpen() const;
    // Closes the connection; throws when SQLite reports an error while closing.
    void close();
    const QString& path() const { return m_path; }
    // Never the same for two connections of this process: tells a reopened database from the
    // one before it, where the address may be the same.
    quint64 serial() const { return m_serial; }
    int transactionDepth() const { return m_depth; }
    CacheStats cacheStats() const;

protected:
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() noexcept override;

private:
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
        bool busy = false;
    };
    class Use;

    int run(const QString& sql, const QVariantList& args, ZarnRows* rows);
    int runScript(const QByteArray& text, const QVariantList& args, ZarnRows* rows);
    // `statement` names the SQL that failed, when there is one.
    [[noreturn]] void fail(int code, sqlite3_stmt* statement = nullptr) const;
    void bind(sqlite3_stmt* stmt, const QVariantList& args, int& next, std::vector<QByteArray>& keep) const;
    void clearCache();
    void evictOne();

    QString m_path;
    quint64 m_serial;
    sqlite3* m_db = nullptr;
    mutable std::recursive_mutex m_mutex;
    // Read without the mutex: ZarnDatabase asks under its own lock, which a running transaction
    // (holding this mutex) may wait for, so taking this mutex there could deadlock.
    std::atomic<bool> m_open{false};
    int m_depth = 0;
    // Nodes of a QHash move on insertion, so the entries live on the heap.
    QHash<QString, Cached*> m_cache;
    quint64 m_cacheGeneration = 0;
    quint64 m_useClock = 0;
    CacheStats m_stats;
};
