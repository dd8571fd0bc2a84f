#pragma once

#include "core/util/zarn_time.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <optional>

// Calendar days of the schedule as stored: "2025-03-07", zero-padded.
QString scheduleDayText(const QDate& day);
// A stored day, or none when the text is empty or no date.
std::optional<QDate> parseScheduleDay(const QString& text);

// The kind of a dependency; declaration order is the order of the stored codes.
enum class ScheduleRelation { finishStart, startStart, finishFinish, startFinish };

// "FS", "SS", "FF", "SF".
QString code(ScheduleRelation relation);
// A null or unknown code reads as finishStart.
ScheduleRelation parseScheduleRelation(const QString& code);

struct ScheduleTaskChanges;

// One task (or milestone) of a project's schedule, as a row of schedule_tasks without the
// directory columns, which only the directory link writes.
struct ScheduleTask {
    QString id;
    QString projectId;
    QString code;
    QString title;
    QString trade;
    QString building;
    QString responsible;
    QString company;
    QDate startDate;
    QDate endDate;
    std::optional<QDate> actualStart;
    std::optional<QDate> actualEnd;
    double progress = 0.0; // percent, 0 to 100
    QString status = QStringLiteral("planned");
    bool isMilestone = false;
    QString notes;
    qint64 sortOrder = 0;
    ZarnDateTime createdAt;
    ZarnDateTime updatedAt;

    bool isCompleted() const;
    // id, project, building, sort order and creation time always stay.
    ScheduleTask copyWith(const ScheduleTaskChanges& changes) const;

    // The nineteen columns from id to updated_at.
    QVariantMap toDatabaseMap() const;
    // Throws ZarnError when a required column is missing or a required day or time is malformed.
    static ScheduleTask fromDatabaseMap(const QVariantMap& row);
};

// The fields copyWith may replace; a clear flag wins over a value given for the same day.
struct ScheduleTaskChanges {
    std::optional<QString> code;
    std::optional<QString> title;
    std::optional<QString> trade;
    std::optional<QString> responsible;
    std::optional<QString> company;
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;
    std::optional<QDate> actualStart;
    std::optional<QDate> actualEnd;
    std::optional<double> progress;
    std::optional<QString> status;
    std::optional<bool> isMilestone;
    std::optional<QString> notes;
    std::optional<ZarnDateTime> updatedAt;
    bool clearActualStart = false;
    bool clearActualEnd = false;
};

// One row of schedule_dependencies: the successor follows the predecessor with a lag in workdays.
struct ScheduleDependency {
    QString id;
    QString projectId;
    QString predecessorId;
    QString successorId;
    ScheduleRelation relation = ScheduleRelation::finishStart;
    qint64 lagWorkdays = 0;
    ZarnDateTime createdAt;

    QVariantMap toDatabaseMap() const;
    // Throws ZarnError when an id is missing or the creation time is malformed.
    static ScheduleDependency fromDatabaseMap(const QVariantMap& row);
};

// The frozen days of one task in a baseline.
struct ScheduleBaselineItem {
    QDate startDate;
    QDate endDate;
};

// The latest baseline as the schedule screen compares against it.
struct ScheduleBaseline {
    QString title;
    ZarnDateTime createdAt;
    QMap<QString, ScheduleBaselineItem> items; // task id -> frozen days
};
