#include "core/data/zarn_database.h"

#include "core/data/zarn_backup_files.h"
#include "core/data/zarn_schema.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/platform/process_lock.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace {

std::atomic<ZarnProcessKind> currentKind{ZarnProcessKind::main};

const QString settingPrefix = QStringLiteral("setting:");

void removeIfExists(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw ZarnError(
            QStringLiteral("Die Datei %1 konnte nicht gelöscht werden.").arg(QDir::toNativeSeparators(path)));
}

// The target name appears only once the whole copy is on the disk.
void copyFile(const QString& from, const QString& to)
{
    QString error;
    if (!ZarnPlatform::copyFileAtomically(from, to, &error))
        throw ZarnError(QStringLiteral("Die Datei %1 konnte nicht nach %2 kopiert werden: %3")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), error));
}

void moveIntoPlace(const QString& from, const QString& to)
{
    QString error;
    if (!ZarnPlatform::replaceFile(from, to, &error))
        throw ZarnError(QStringLiteral("Die Datei %1 konnte nicht nach %2 verschoben werden: %3")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), error));
}

// Puts a file written by SQLite on the disk before its name is taken.
void syncFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !ZarnPlatform::syncToDisk(file))
        throw ZarnError(
            QStringLiteral("Die Datei %1 konnte nicht gespeichert werden.").arg(QDir::toNativeSeparators(path)));
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw ZarnError(
            QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(path)));
}

} // namespace

ZarnDatabase::ZarnDatabase() = default;
ZarnDatabase::~ZarnDatabase() = default;

ZarnDatabase& ZarnDatabase::instance()
{
    static ZarnDatabase* db = new ZarnDatabase(); // lives until the process ends
    return *db;
}

void ZarnDatabase::setProcessKind(ZarnProcessKind kind)
{
    currentKind = kind;
}
ZarnProcessKind ZarnDatabase::processKind()
{
    return currentKind;
}

QString ZarnDatabase::pathKey(const QString& path)
{
    QString key = path.trimmed();
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toLower();
}

QString ZarnDatabase::dataDirectory() const
{
    return ZarnPlatform::dataDirectory();
}
QString ZarnDatabase::databaseFile() const
{
    return ZarnPath::join(dataDirectory(), QStringLiteral("zarnova_v18.sqlite"));
}
QString ZarnDatabase::backupDirectory() const
{
    return ZarnPath::join(dataDirectory(), QStringLiteral("backups"));
}
QString ZarnDatabase::pendingRestoreFile() const
{
    return ZarnPath::join(dataDirectory(), QStringLiteral("restore_pending.txt"));
}
QString ZarnDatabase::lockFile() const
{
    return ZarnPath::join(dataDirectory(), QStringLiteral("zarnova.lock"));
}

ZarnConnection& ZarnDatabase::database()
{
    std::promise<std::shared_ptr<ZarnConnection>> promise;
    std::shared_future<std::shared_ptr<ZarnConnection>> pending;
    bool opener = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_db && m_db->isOpen())
            return *m_db;
        if (!m_opening.valid()) {
            m_opening = promise.get_future().share();
            opener = true;
        }
        pending = m_opening;
    }
    if (opener) {
        try {
            std::shared_ptr<ZarnConnection> handle = open();
            {
                std::lock_guard lock(m_stateMutex);
                if (m_db)
                    m_retired.push_back(m_db);
                m_db = handle;
                m_opening = {};
            }
            promise.set_value(handle);
        } catch (...) {
            {
                std::lock_guard lock(m_stateMutex);
                m_opening = {};
            }
            promise.set_exception(std::current_exception());
        }
    }
    return *pending.get();
}

std::shared_ptr<ZarnConnection> ZarnDatabase::open()
{
    makeFolder(dataDirectory());

    // Replacing the file is only safe while no other process of the program has it open.
    if (!m_lock)
        m_lock = std::make_unique<ProcessLock>(lockFile());
    const bool exclusive = currentKind == ZarnProcessKind::main && m_lock->tryExclusive();
    if (!exclusive)
        m_lock->lockShared();
    struct SharedAfter {
        ProcessLock& lock;
        ~SharedAfter() { lock.lockShared(); }
    } sharedAfter{*m_lock};

    if (exclusive) {
        finishInterruptedReplace();
        applyPendingRestore();
    } else if (QFileInfo::exists(pendingRestoreFile())) {
        ErrorLog::info(QStringLiteral("ZARNOVA restore stays pending: the database is in use by another process"));
    }

    // An empty file holds no database: it is damage (a cut-off write), not a first start.
    const QFileInfo file(databaseFile());
    if (file.exists() && file.size() == 0) {
        ErrorLog::error(QStringLiteral("ZARNOVA database file is empty: ") + databaseFile());
        const bool restored = exclusive && restoreLatestDatabaseBackup();
        if (!restored && exclusive)
            removeIfExists(databaseFile());
    }

    const bool existed = QFileInfo::exists(databaseFile());
    if (existed) {
        // Refused before any backup or journal touches it: the file and its backups stay as they are.
        refuseUnupgradableVersion();
        takeStartBackup();
    }

    try {
        return openConnection();
    } catch (...) {
        if (existed) {
            if (exclusive) {
                try {
                    restoreLatestDatabaseBackup();
                } catch (...) {
                    // The open's own error is what the caller must see.
                }
            } else {
                ErrorLog::info(QStringLiteral("ZARNOVA database recovery skipped: the database is in use by another "
                                              "process"));
            }
        }
        throw;
    }
}

std::shared_ptr<ZarnConnection> ZarnDatabase::openConnection()
{
    auto connection = std::make_shared<ZarnConnection>(databaseFile());
    connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    connection->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    // A long transaction (a plan's derived rooms and quantities) keeps each statement's undo pages
    // in memory: once one statement's outgrew a small limit, a file took every later statement's,
    // a write per page per statement. Its indexes take random keys, so the pages it touches stay
    // cached up to this size instead of being written out and read back.
    connection->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    connection->execute(QStringLiteral("PRAGMA cache_size = -32768"));
    if (connection->scalar(QStringLiteral("PRAGMA user_version")).toInt() == schemaVersion)
        return connection;
    connection->transaction([](ZarnExecutor& tx) {
        const int stored = static_cast<ZarnConnection&>(tx).scalar(QStringLiteral("PRAGMA user_version")).toInt();
        if (stored == 0) {
            ZarnSchema::createSchema(tx);
        } else if (stored < schemaVersion) {
            ZarnSchema::migrateSchema(tx, stored, schemaVersion);
        } else if (stored > schemaVersion) {
            ErrorLog::info(
                QStringLiteral("ZARNOVA database version %1 is newer than %2").arg(stored).arg(schemaVersion));
        }
        if (stored != schemaVersion)
            tx.execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    });
    return connection;
}

std::optional<QString> ZarnDatabase::readAppSetting(const QString& key)
{
    const ZarnRows rows = database().rawQuery(QStringLiteral("SELECT value FROM app_metadata WHERE key = ? LIMIT 1"),
                                              {settingPrefix + key});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("value")).toString();
}

void ZarnDatabase::writeAppSetting(const QString& key, const QString& value)
{
    database().insert(QStringLiteral("app_metadata"),
                      {{QStringLiteral("key"), settingPrefix + key}, {QStringLiteral("value"), value}},
                      ZarnConflict::replace);
}

std::optional<QString> ZarnDatabase::backupDatabase(const QString& reason)
{
    return backupDatabase(reason, {});
}

std::optional<QString> ZarnDatabase::backupDatabase(const QString& reason, const QString& spare)
{
    const QString source = databaseFile();
    if (!QFileInfo::exists(source))
        return std::nullopt;
    makeFolder(backupDirectory());
    const QString target = ZarnPath::join(
        backupDirectory(),
        ZarnBackupFiles::databaseBackupName(ZarnBackupFiles::timeStampText(ZarnClock::nowUtc()), reason));

    // A second connection gives one consistent copy, including what is still in the log. It is
    // written under a temporary name, so a crash never leaves a cut-off file under a backup name.
    const QString partial = ZarnPlatform::temporaryPathFor(target);
    bool copied = false;
    try {
        ZarnConnection copy(source, ZarnConnection::Mode::readWrite);
        copy.execute(QStringLiteral("VACUUM INTO ?"), {partial});
        copy.close();
        syncFile(partial);
        moveIntoPlace(partial, target);
        copied = true;
    } catch (...) {
        QFile::remove(partial);
    }
    if (!copied) {
        // The log first: the backup's name stands for a complete pair.
        const QString wal = source + QStringLiteral("-wal");
        if (QFileInfo::exists(wal))
            copyFile(wal, target + QStringLiteral("-wal"));
        copyFile(source, target);
    }
    ZarnBackupFiles::prune(backupDirectory(), ZarnClock::nowUtc(), spare);
    return target;
}

// An open of a file that has not changed since the newest backup, taken at an earlier start,
// takes no second identical copy: the recovery after a failed open puts that one back.
void ZarnDatabase::takeStartBackup()
{
    const QString folder = backupDirectory();
    const std::optional<ZarnBackupFiles::DatabaseFileState> before = ZarnBackupFiles::databaseFileState(databaseFile());
    if (before && ZarnBackupFiles::currentStartBackup(folder, *before))
        return;
    if (QFileInfo::exists(folder))
        ZarnBackupFiles::forgetStartBackup(folder);
    const std::optional<QString> backup = backupDatabase(QStringLiteral("before_open"));
    const std::optional<ZarnBackupFiles::DatabaseFileState> after = ZarnBackupFiles::databaseFileState(databaseFile());
    // Only a state that stayed the same around the copy is the copy's: another process may write
    // meanwhile, and the copy's own connection folds a log left behind into the file.
    if (backup && before && after == before)
        ZarnBackupFiles::recordStartBackup(folder, *backup, *after);
}

void ZarnDatabase::pruneDatabaseBackups()
{
    ZarnBackupFiles::prune(backupDirectory(), ZarnClock::nowUtc());
}

std::optional<QString> ZarnDatabase::backupLegacyFile(const QString& file, const QString& reason)
{
    const QFileInfo info(file);
    if (!info.exists())
        return std::nullopt;
    makeFolder(backupDirectory());
    const QString target = ZarnPath::join(
        backupDirectory(), ZarnBackupFiles::sideFileBackupName(ZarnBackupFiles::timeStampText(ZarnClock::nowUtc()),
                                                               reason, info.fileName()));
    copyFile(file, target);
    return target;
}

std::optional<QString> ZarnDatabase::applyPendingRestore()
{
    const QString pendingFile = pendingRestoreFile();
    if (!QFileInfo::exists(pendingFile))
        return std::nullopt;
    QFile pending(pendingFile);
    if (!pending.open(QIODevice::ReadOnly)) {
        QFile::remove(pendingFile);
        return std::nullopt;
    }
    const QString backup = QString::fromUtf8(pending.readAll()).trimmed();
    pending.close();
    try {
        if (backup.isEmpty() || !QFileInfo(backup).isFile()) {
            removeIfExists(pendingFile);
            return std::nullopt;
        }
        // The retention run of this backup must not delete the file about to be restored.
        if (QFileInfo::exists(databaseFile()))
            backupDatabase(QStringLiteral("before_restore"), backup);
        replaceDatabaseFile(backup);
        removeIfExists(pendingFile);
        ErrorLog::info(QStringLiteral("ZARNOVA database restored from ") + backup);
        return backup;
    } catch (...) {
        QFile::remove(pendingFile);
        throw;
    }
}

void ZarnDatabase::removeJournalFiles()
{
    removeIfExists(databaseFile() + QStringLiteral("-wal"));
    removeIfExists(databaseFile() + QStringLiteral("-shm"));
}

QString ZarnDatabase::stagedDatabaseFile() const
{
    return databaseFile() + QStringLiteral(".restoring");
}

// The whole copy is staged beside the database first and then renamed over it in one step: at
// every moment there is either the old file or the new one, and a complete staged copy left by
// a crash is finished at the next start.
void ZarnDatabase::replaceDatabaseFile(const QString& source)
{
    const QString target = databaseFile();
    const QString staged = stagedDatabaseFile();
    auto step = [this](int number) {
        if (m_replaceStepHook)
            m_replaceStepHook(number);
    };
    copyFile(source, staged);
    step(1);
    removeJournalFiles();
    step(2);
    moveIntoPlace(staged, target);
    step(3);
}

void ZarnDatabase::finishInterruptedReplace()
{
    const QString staged = stagedDatabaseFile();
    if (!QFileInfo::exists(staged))
        return;
    // The staged name only ever appears complete; a file that fails the check is from an older
    // program that copied straight to this name.
    if (ZarnBackupFiles::passesQuickCheck(staged)) {
        removeJournalFiles();
        moveIntoPlace(staged, databaseFile());
        ErrorLog::info(QStringLiteral("ZARNOVA interrupted database replacement finished from ") + staged);
        return;
    }
    removeIfExists(staged);
    ErrorLog::error(
        QStringLiteral("ZARNOVA interrupted database replacement rolled back: the staged copy was damaged"));
    if (!QFileInfo::exists(databaseFile()) || QFileInfo(databaseFile()).size() == 0)
        restoreLatestDatabaseBackup();
}

void ZarnDatabase::refuseUnupgradableVersion()
{
    int stored = 0;
    try {
        ZarnConnection peek(databaseFile(), ZarnConnection::Mode::readOnly);
        stored = peek.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        peek.close();
    } catch (...) {
        return; // not readable as a database: the open and its recovery deal with it
    }
    if (stored <= 0 || stored >= schemaVersion)
        return;
    const std::optional<int> missingStep = ZarnSchema::missingUpgradeStep(stored, schemaVersion);
    if (!missingStep)
        return;
    const QString message = QStringLiteral("Die Datenbank stammt aus einer älteren Programmversion (Version %1) und "
                                           "kann mit dieser Version nicht geöffnet werden. Die Datei und ihre "
                                           "Sicherungen bleiben unverändert.")
                                .arg(stored);
    bool first = false;
    {
        std::lock_guard lock(m_stateMutex);
        first = !m_versionRefusal;
        m_versionRefusal = message;
    }
    if (first)
        ErrorLog::error(
            QStringLiteral("ZARNOVA database version %1 has no upgrade path to %2 (step %3 is missing); the file "
                           "stays unchanged: %4")
                .arg(stored)
                .arg(schemaVersion)
                .arg(*missingStep)
                .arg(databaseFile()));
    throw ZarnError(message);
}

std::optional<QString> ZarnDatabase::versionRefusal() const
{
    std::lock_guard lock(m_stateMutex);
    return m_versionRefusal;
}

void ZarnDatabase::setReplaceStepHookForTests(std::function<void(int step)> hook)
{
    m_replaceStepHook = std::move(hook);
}

bool ZarnDatabase::restoreLatestDatabaseBackup()
{
    if (!QFileInfo(backupDirectory()).isDir())
        return false;
    const QStringList candidates = ZarnBackupFiles::databaseBackups(backupDirectory());
    // A damaged file's own "before_open" copy is damaged too: take the newest sound one.
    for (const QString& candidate : candidates) {
        if (!ZarnBackupFiles::passesQuickCheck(candidate))
            continue;
        replaceDatabaseFile(candidate);
        ErrorLog::info(QStringLiteral("ZARNOVA database recovered from ") + candidate);
        return true;
    }
    if (!candidates.isEmpty())
        ErrorLog::info(QStringLiteral("ZARNOVA database recovery found no backup that passes the check"));
    return false;
}

void ZarnDatabase::resetForTests()
{
    // Closed outside the state lock: a transaction holds the connection's lock and may ask for
    // the state lock through database().
    std::shared_ptr<ZarnConnection> closing;
    {
        std::lock_guard lock(m_stateMutex);
        closing = std::move(m_db);
        m_db.reset();
    }
    if (closing)
        closing->close();
    std::lock_guard lock(m_stateMutex);
    m_retired.clear();
    m_opening = {};
    m_lock.reset();
    m_versionRefusal.reset();
    m_replaceStepHook = {};
}
