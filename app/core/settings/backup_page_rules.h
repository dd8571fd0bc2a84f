#pragma once

#include "core/data/workspace/backup_service.h"
#include "core/security/drive_encryption.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the backup page shows of the backups, read in one go on the database worker.
struct BackupPageSnapshot {
    QList<BackupEntry> backups; // newest first
    QString secondLocation;     // "" when none
    std::optional<QDateTime> lastMirror;
    std::optional<QString> pendingRestore;

    static BackupPageSnapshot read(BackupService& service);
};

enum class BackupFreshness { none, current, old };

// The texts and choices of the backup page, without widgets.
namespace BackupPageRules {

inline constexpr int shownRows = 30;

// Below 1 MiB whole KB, from there MB with one decimal: "1024 KB", "1,0 MB".
QString size(qint64 bytes);
// Whole hours since the newest backup: under 24 current, else old.
BackupFreshness freshness(const QList<BackupEntry>& backups, const QDateTime& now);
QString freshnessLabel(BackupFreshness freshness);
// The newest backup's time, or "–".
QString newestTime(const QList<BackupEntry>& backups);
// Reason, size and count of the newest backup; empty without a backup.
QString detailLine(const QList<BackupEntry>& backups);
// A list row's time: "03.10.2026, 14:05 Uhr".
QString rowTime(const BackupEntry& entry);
// "… und N ältere" beyond the shown rows; empty when all are shown.
QString olderLine(int count);
// The last part of a path after "\" or "/".
QString fileNameOf(const QString& path);

// The mirror's time line under the second location.
QString mirrorLine(const std::optional<QDateTime>& lastMirror);
QString mirrorResult(const MirrorResult& result);
QString firstMirrorResult(const MirrorResult& result);
// The result of "Jetzt sichern": with a second location the copied files of its mirror.
QString backupNowResult(const std::optional<MirrorResult>& mirror);

// The chip text of an encryption state; none: not answered yet.
QString encryptionLabel(const std::optional<DriveEncryptionState>& state);
QString encryptionHint(const std::optional<DriveEncryptionState>& state);
// The drive named beside the chip: the drive letter on Windows, else the mount point of the
// data folder (of its nearest existing parent).
QString driveLabel(const QString& dataDirectory);

int errorLines(const QStringList& tail);
// "Protokoll heute", with " · N Fehler" when lines of the tail carry "[FEHLER]".
QString logHeading(const QStringList& tail);

// The three paragraphs of the restore question.
QString restoreQuestion(const BackupEntry& entry);

} // namespace BackupPageRules
