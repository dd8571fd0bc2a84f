#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <QStringList>
#include <optional>

// File-level rules of the database backups: names, listing, retention, checks.
namespace ZarnBackupFiles {

// UTC ISO 8601 with milliseconds (microseconds only when not zero) and "Z", every ":" as "-".
QString timeStampText(const ZarnDateTime& when);
// "zarnova_" + stamp + "_" + reason + ".sqlite.bak"; the reason keeps only A-Z, a-z, 0-9, "_", "-".
QString databaseBackupName(const QString& stamp, const QString& reason);
// stamp + "_" + reason + "_" + file name; the file name keeps only A-Z, a-z, 0-9, ".", "_", "-".
QString sideFileBackupName(const QString& stamp, const QString& reason, const QString& fileName);

// Full paths of the database backups directly in `folder`, newest (greatest name) first.
QStringList databaseBackups(const QString& folder);

// Deletes what the retention rule does not keep: the ten newest, the newest of each day
// after now minus 30 days, and every name without a readable day stay. `spare` (a path)
// is never deleted. Temporary copies an interrupted backup left behind (last written before
// this process started) go too.
void prune(const QString& folder, const ZarnDateTime& now, const QString& spare = {});

// True when the file starts with the SQLite header, opens and PRAGMA quick_check answers "ok".
bool passesQuickCheck(const QString& file);

// What tells one state of a database file on disk from another: the file's size, modification
// time and SQLite's change counter, and size and time of its write-ahead log.
struct DatabaseFileState {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint32 changeCounter = 0;
    qint64 walSize = 0; // 0: no log file, or an empty one
    qint64 walModifiedNs = 0;
    bool operator==(const DatabaseFileState&) const = default;
};
// Nothing when the file does not exist or cannot be read.
std::optional<DatabaseFileState> databaseFileState(const QString& databaseFile);

// The start-up backup that holds exactly the current database file, kept in a record in the
// backups folder: `backup` stands for `state` while it is the newest backup, still has its
// recorded size and the state matches. Only a state whose log is empty and whose file time
// lies clearly in the past is recorded, so a write in the same tick of a coarse clock cannot
// hide behind an equal time.
std::optional<QString> currentStartBackup(const QString& folder, const DatabaseFileState& state);
void recordStartBackup(const QString& folder, const QString& backup, const DatabaseFileState& state);
void forgetStartBackup(const QString& folder);
QString startBackupRecordFile(const QString& folder);

} // namespace ZarnBackupFiles
