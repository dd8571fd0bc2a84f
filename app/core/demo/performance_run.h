#pragma once

#include "core/demo/performance_project_seeder.h"
#include "core/plans/plan_import.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class ZarnWorkspace;
struct ProjectPlan;

// What the performance run needs of its host: the shell, or a bare workspace.
struct PerformanceRunHost {
    // False once the host is gone: the run goes on to its end without showing anything.
    std::function<bool()> shown;
    // Applies one change of the workspace in one redraw; `switched`: the active project changed.
    std::function<void(const std::function<void()>& change, bool switched)> redraw;
    // The result lines so far, while the run goes on.
    std::function<void(const QStringList& lines)> progress;
    // Saves the workspace; a failed save is the host's to report, the run goes on.
    std::function<void(std::function<void()> done)> save;
    // The chosen plans into the project's plans; the caller saves.
    std::function<PlanImportCounts(const QString& projectId, const std::vector<PlanImportCandidate>& candidates,
                                   bool createStructure)>
        applyPlanImport;
    // Brings the issue counts up to date.
    std::function<void(std::function<void()> done)> refreshCounts;
};

struct PerformanceRunOutcome {
    // Why nothing was done (no usable folder); empty when the run started.
    QString refused;
    QStringList lines;
    std::optional<QString> backup;
    // True when a step failed: the last line says so.
    bool failed = false;
};

// The steps behind "Anlegen / neu aufbauen" of the test page, without widgets: the backup, the
// reset of the generated data, the project record, the plans of the folder (linked, not copied),
// the page sizes and the pins, each step timed in the error log and as a result line. UI thread;
// the database work runs on the database worker, the files on task workers.
class PerformanceRun {
public:
    static constexpr int defaultCount = 2000;
    static constexpr int maxPinPlans = 120;
    static inline const QString noFolder = QStringLiteral("Bitte einen vorhandenen Planordner wählen.");

    // Why a folder cannot be used (empty, or no such folder); nothing when it can.
    static std::optional<QString> refusal(const QString& folder);
    // The trimmed number, else the default.
    static int countOf(const QString& text);
    // The label padded to 44, the milliseconds to 7, then " ms".
    static QString stepLine(const QString& label, qint64 millis);
    // The project's plans that have a file, in list order (the first current revision, else the
    // first one; the default page size), and the first 120 of them of the floor plan types.
    struct Plans {
        QList<PerfPlan> test;
        QList<PerfPlan> pins;
    };
    static Plans plansOf(const QList<ProjectPlan>& plans, const QString& projectId);

    // `done` gets every outcome, also a refused folder (before anything is done) and a failure
    // (which is in the lines and the error log).
    static void run(QObject* context, ZarnWorkspace& workspace, const QString& folder, int count,
                    PerformanceRunHost host, std::function<void(const PerformanceRunOutcome&)> done);
};
