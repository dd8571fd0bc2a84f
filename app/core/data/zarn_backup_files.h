#pragma once

#include "core/util/zarn_time.h"

#include <QString>
#include <QStringList>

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
// is never deleted.
void prune(const QString& folder, const ZarnDateTime& now, const QString& spare = {});

// True when the file starts with the SQLite header, opens and PRAGMA quick_check answers "ok".
bool passesQuickCheck(const QString& file);

} // namespace ZarnBackupFiles
