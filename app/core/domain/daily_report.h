#pragma once

#include "core/data/zarn_row.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// One firm or crew on site on the day.
struct DailyReportWorkforceEntry {
    QString company;
    QString trade;
    qint64 workers = 0;
    double hours = 0.0; // per person
    QString note;

    ordered_json toJson() const;
    // Missing or null keys give the defaults; a number in "workers" is truncated. A key of the wrong
    // type throws ZarnError.
    static DailyReportWorkforceEntry fromJson(const ordered_json& json);
};

// The fields copyWith may replace; an absent value keeps the old one.
struct DailyReportChanges {
    std::optional<QString> status;
    std::optional<ordered_json> weather;
    std::optional<QString> workPerformed;
    std::optional<QString> workforce;
    std::optional<QList<DailyReportWorkforceEntry>> workforceEntries;
    std::optional<QString> workStart;
    std::optional<QString> workEnd;
    std::optional<QStringList> photoPaths;
    std::optional<QString> incidents;
    std::optional<QString> notes;
    std::optional<ZarnDateTime> updatedAt;
};

// The report of one construction day of one project. An immutable value: changes go through
// copyWith.
struct DailyReport {
    QString id;
    QString projectId;
    ZarnDateTime reportDate; // the day at local midnight
    QString status = QStringLiteral("Entwurf");
    std::optional<ordered_json> weather; // stored as given
    QString workPerformed;
    QString workforce; // the earlier free-text note
    QList<DailyReportWorkforceEntry> workforceEntries;
    QString workStart; // "07:00" or empty
    QString workEnd;
    QStringList photoPaths;
    QString incidents;
    QString notes;
    ZarnDateTime createdAt;
    ZarnDateTime updatedAt;

    // Id, project, day and creation time are always kept; the weather cannot be taken away.
    DailyReport copyWith(const DailyReportChanges& changes) const;

    // The stored day: "2025-03-14".
    QString dayKey() const;
    qint64 totalWorkers() const;
    // Person-hours: workers times hours, summed.
    double totalWorkerHours() const;

    // All 15 columns.
    QVariantMap toDatabaseMap() const;
    // Throws ZarnError for a missing required column, a date that does not parse, a JSON column
    // that is no JSON or a workforce entry of the wrong types.
    static DailyReport fromDatabaseMap(const ZarnRow& row);
};
