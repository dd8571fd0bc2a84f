#pragma once

#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"
#include "core/plans/plan_reading_repository.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class ZarnDatabase;

// What one merge of stored contours into a project's plan viewer state did.
struct PlanContourMerge {
    int added = 0;     // rooms new in the state
    int contoured = 0; // existing rooms that received an outline
    int linked = 0;    // plan pins of the project's issues that have a room
    int windows = 0;   // window openings added
};

// A floor plan to trace at its scale.
struct PlanContourTodo {
    PlanFileRef file;
    double scale = 0;
};

// The counters of the tracing of a project's floor plans.
struct PlanContourTrace {
    int todo = 0;
    int traced = 0;
    int stamps = 0;
    int outlined = 0;
    int failed = 0;

    // "Räume: 3 Grundrisse umfahren, …"; empty when nothing was to trace and the merge changed nothing.
    QString text(const PlanContourMerge& merge) const;
};

// The steps of reading all plans of a project and tracing their rooms. Synchronous and slow:
// callers run them on a worker; each builds its repositories on the database it was given.
class PlanReadingRun {
public:
    using Progress = std::function<void(int index, int total, const PlanFileRef& file)>;

    explicit PlanReadingRun(ZarnDatabase& database);
    // On the process's database.
    PlanReadingRun();

    // One reference per plan of the project (in the given order) whose current revision's local
    // path ends with .pdf; the file itself is not looked at.
    static QList<PlanFileRef> planReadFiles(const QList<ProjectPlan>& plans, const QString& projectId);
    // Sections, elevations, details, facades and developments are no floor plans; an unknown plan is one.
    static bool isFloorPlan(const QList<ProjectPlan>& plans, const QString& planId);
    static QSet<QString> nonFloorPlanPaths(const QList<ProjectPlan>& plans, const QList<PlanFileRef>& files);
    // The scale chosen in the viewer for the path, else a title block or view label scale, else none.
    static std::optional<double> contourScale(const ordered_json& viewerState,
                                              const std::optional<PlanReading>& reading, const QString& path);

    PlanReadingSummary readAll(const QList<PlanFileRef>& files, bool force, const std::atomic<bool>& stop,
                               const Progress& progress, const QString& projectId);
    PlanReadingRepository::Readings readings(const QString& projectId);
    // The floor plans with room stamps and a scale whose stored contours are missing or were traced
    // at another scale (all of them when forced).
    QList<PlanContourTodo> roomContourTodo(const QList<ProjectPlan>& plans, const QString& projectId,
                                           const QList<PlanFileRef>& files, bool force = false);
    // Traces and stores the files one after the other until stop is set; a failing file is logged
    // and counted.
    PlanContourTrace traceRoomContours(const QList<PlanContourTodo>& todo, const std::atomic<bool>& stop,
                                       const Progress& progress);
    // Clears the contours of the non-floor-plan paths and takes their stamp rooms out of the
    // state, merges every stored contours entry of the project into it and stores the state when
    // something changed.
    PlanContourMerge mergeRoomContours(const QList<ProjectPlan>& plans, const QString& projectId,
                                       const QSet<QString>& nonFloorPlanPaths);

private:
    ordered_json viewerState(const QString& projectId);

    ZarnDatabase& m_database;
};
