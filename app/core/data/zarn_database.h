#pragma once

#include "core/data/zarn_connection.h"
#include "core/data/zarn_schema.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ProcessLock;

// Which program window this process runs; told by the entry before the first access.
enum class ZarnProcessKind { main, planViewer };

// The one owner of the local database: its locations, the single shared open with
// pending restore, "before_open" backup, create or upgrade and recovery, app settings
// and the backup operations.
class ZarnDatabase {
public:
    static ZarnDatabase& instance();
    static void setProcessKind(ZarnProcessKind kind);
    static ZarnProcessKind processKind();

    static constexpr int schemaVersion = ZarnSchema::currentVersion;

    // Opens the database on first use; every caller, also those arriving while the open
    // runs, gets the same handle or the same failure. Callable from any thread.
    ZarnConnection& database();

    // A file path trimmed, with "/" for every "\\" and in lower case: the key of what is stored
    // for a file, so two spellings of one path share it.
    static QString pathKey(const QString& path);

    QString dataDirectory() const;
    QString databaseFile() const;
    QString backupDirectory() const;
    QString pendingRestoreFile() const;
    QString lockFile() const;

    std::optional<QString> readAppSetting(const QString& key);
    void writeAppSetting(const QString& key, const QString& value);

    // A copy of the database file in the backups folder, followed by retention; nothing
    // when there is no database file.
    std::optional<QString> backupDatabase(const QString& reason);
    void pruneDatabaseBackups();
    // A copy of a side file in the backups folder; nothing when the file does not exist.
    std::optional<QString> backupLegacyFile(const QString& file, const QString& reason);
    // Applies the restore that restore_pending.txt names; the path put in place, or nothing.
    std::optional<QString> applyPendingRestore();

    // The German reason why the database file was left unopened because it is from an older
    // version this program cannot upgrade; nothing when no such refusal happened.
    std::optional<QString> versionRefusal() const;

    // Tests only: closes the connection, drops the process lock and forgets the open.
    void resetForTests();
    // Tests only: called after each step of a file replacement (1 staged copy, 2 journals
    // removed, 3 renamed into place); an exception thrown there stands for a crash.
    void setReplaceStepHookForTests(std::function<void(int step)> hook);

private:
    ZarnDatabase();
    ~ZarnDatabase();

    std::shared_ptr<ZarnConnection> open();
    std::shared_ptr<ZarnConnection> openConnection();
    std::optional<QString> backupDatabase(const QString& reason, const QString& spare);
    bool restoreLatestDatabaseBackup();
    void takeStartBackup();
    void replaceDatabaseFile(const QString& source);
    void finishInterruptedReplace();
    void refuseUnupgradableVersion();
    QString stagedDatabaseFile() const;
    void removeJournalFiles();

    mutable std::mutex m_stateMutex;
    std::shared_ptr<ZarnConnection> m_db;
    std::vector<std::shared_ptr<ZarnConnection>> m_retired; // closed handles callers may still hold
    std::shared_future<std::shared_ptr<ZarnConnection>> m_opening;
    std::unique_ptr<ProcessLock> m_lock;
    std::optional<QString> m_versionRefusal;
    std::function<void(int)> m_replaceStepHook;
};
