#pragma once

#include "core/data/zarn_executor.h"
#include "core/plans/plan_title_block_reader.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>

class ZarnDatabase;

// One stored reading of a plan file, keyed by the file's storage key.
struct PlanReading {
    QString filePath;
    QString projectId;
    QString planId;
    qint64 fileSize = 0;
    QString fileMtime;
    PlanScaleReading scaleReading;
    ZarnDateTime readAt;
    QList<PlanRoomStamp> rooms;
    int readerVersion = 1;

    // Every column but the contour columns.
    QVariantMap toRow() const;
    static PlanReading fromRow(const ZarnRow& row);
};

// One file of a reading run; label is the plan's number and title for the progress display.
struct PlanFileRef {
    QString planId;
    QString path;
    QString label;
};

// A file that a plan of a project points at.
struct PlanFileUse {
    QString projectId;
    QString planId;
    QString path;
};

// The counters of one readAll run.
struct PlanReadingSummary {
    int read = 0;
    int reused = 0;
    int missing = 0;
    int unreadable = 0;
    std::map<PlanScaleSource, int> bySource;

    // "1 aus dem Plankopf · 2 ohne Maßstab · 1 Datei fehlt"; empty when every count is 0.
    QString text() const;
};

// The room contours stored for a plan; scale is the stored contour scale (0 when NULL).
struct PlanStoredContours {
    QString json;
    double scale = 0;
};

// The stored readings of plan files: scale, room stamps and traced room contours. Synchronous:
// callers run it off the UI thread; a file is opened only when it changed since its reading or
// that reading came from an older reader.
class PlanReadingRepository {
public:
    using PageReader = std::function<PlanPageReading(const QString& path)>;
    using StopQuery = std::function<bool()>;
    using Progress = std::function<void(int index, int total, const PlanFileRef& file)>;
    using Readings = QMap<QString, PlanReading>;

    static constexpr int readerVersion = 3;

    PlanReadingRepository(ZarnDatabase& database, PageReader pageReader)
        : m_database(database), m_pageReader(std::move(pageReader))
    {
    }

    // Creates the reading table and its index when missing and adds the three later columns.
    static void upgradeSchema(ZarnExecutor& tx);
    // Inside the purge of the `leaving` projects: a reading of theirs whose file a plan in
    // `staying` still points at moves to that plan (the first listed), so the purge leaves it.
    // Answers the number of readings moved.
    static int handOverReadings(ZarnExecutor& tx, const QSet<QString>& leaving, const QList<PlanFileUse>& staying);

    // The stored scale when fresh, else the file is read (and stored when it exists).
    PlanScaleReading scaleFor(const QString& path, bool force, const QString& projectId);
    // Reads or reuses every file in order; a failing file is counted, never thrown. stop and
    // progress are called on the calling thread between files.
    PlanReadingSummary readAll(const QList<PlanFileRef>& files, bool force, const StopQuery& stop,
                               const Progress& progress, const QString& projectId);
    Readings ofProject(const QString& projectId);
    // The row key of a path: "/" as "\\", lower case.
    static QString storageKey(const QString& path);
    static std::optional<PlanReading> lookup(const Readings& readings, const std::optional<QString>& path);
    QMap<QString, PlanStoredContours> contoursOf(const QString& projectId);
    // Stores scale + 0.002 beside the JSON; a file without a row changes nothing.
    void saveContours(const QString& path, double scale, const QString& json);
    void clearContours(const QString& path);

private:
    struct FileStamp {
        qint64 size = 0;
        QString mtime;
    };

    static std::optional<FileStamp> stampOf(const QString& path);
    std::optional<PlanReading> stored(const QString& path);
    PlanReading readAndStore(const QString& path, const FileStamp& stamp, const QString& planId,
                             const QString& projectId);

    ZarnDatabase& m_database;
    PageReader m_pageReader;
};
