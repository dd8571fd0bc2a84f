#pragma once

#include "core/data/workspace/workspace_repository.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class ZarnDatabase;

// One listed database backup.
struct BackupEntry {
    QString file;
    QDateTime time; // local
    QString reason;
    qint64 size = 0;

    static QString reasonLabel(const QString& reason);
    QString label() const { return reasonLabel(reason); }
};

struct MirrorResult {
    int copied = 0;
    int unchanged = 0;
    int failed = 0;
};

// Backups beyond the single calls of the database service: the half-hourly automatic backup
// when the database changed, the listing, restore staging and the mirror to a second folder.
class BackupService {
public:
    static constexpr int automaticIntervalSeconds = 1800;
    static constexpr int mirroredDatabaseCopies = 10;

    BackupService();
    ~BackupService();

    void startAutomatic();
    void stopAutomatic();
    bool runAutomaticOnce();

    std::optional<QString> backupNow(const QString& reason = QStringLiteral("manual"));
    QList<BackupEntry> listBackups();
    static std::optional<std::pair<QDateTime, QString>> parseName(const QString& fileName);

    std::optional<QString> pendingRestore();
    void scheduleRestore(const QString& backupFile);
    void cancelRestore();

    // The folder chosen as second backup location, trimmed; empty: none.
    static inline const ZarnSetting<QString> secondLocationSetting{QStringLiteral("backup.second_location")};
    // Local time at the end of the last mirror run.
    static inline const ZarnSetting<ZarnDateTime> lastMirrorSetting{QStringLiteral("backup.last_mirror")};

    QString secondLocation();
    // Refuses a folder inside the data folder: the mirror would copy itself.
    void setSecondLocation(const QString& folder);
    std::optional<QDateTime> lastMirror();
    MirrorResult mirrorToSecondLocation();

    static bool excluded(const QString& relativePath);
    QString signature() const;

private:
    void refuseInsideDataFolder(const QString& folder) const;

    ZarnDatabase& m_database;
    WorkspaceRepository m_repository;
    std::unique_ptr<QTimer> m_timer;
    QString m_lastSignature;
    std::atomic<bool> m_automaticRunning{false};
};
