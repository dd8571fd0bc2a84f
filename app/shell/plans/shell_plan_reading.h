#pragma once

#include "core/domain/workspace_records.h"
#include "core/plans/plan_reading_repository.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class ShellContext;

// The two texts a finished run shows in its snack bar.
struct PlanReadingOutcome {
    QString summary;
    QString contours;
};

// "Pläne lesen": reads the scale and room stamps of every plan PDF of the active project in the
// background, then traces the room outlines of the floor plans and merges them as proposed rooms
// into the project's plan viewer state (the steps are PlanReadingRun's).
class ZARN_APP_EXPORT ShellPlanReading {
public:
    using Done = std::function<void(const PlanReadingOutcome&)>;

    // The dialog's estimate line for plans to read, floor plans to trace and the number of floor
    // plans a forced run would trace.
    static QString estimateText(int toRead, int toTrace, int toTraceForced);
    // The final snack: "Pläne gelesen: 3 in 0.1 min – …", the contour summary on a second line.
    static QString snackText(bool stopped, const PlanReadingSummary& summary, qint64 elapsedMs,
                             const QString& contours);

    // The button "Pläne lesen": the estimate dialog over the active project, then the run.
    static void readAllPlans(ShellContext& context);
    // The run in the background, one at a time; done gets the final snack's two texts.
    static void runPlanReading(ShellContext& context, const QString& projectId, const QList<PlanFileRef>& files,
                               bool force, Done done = {});
    // The second phase with the merge; done gets the contour summary (empty when nothing was done
    // or the phase failed).
    static void runRoomContours(ShellContext& context, const QString& projectId, const QList<PlanFileRef>& files,
                                bool force, std::function<void(const QString&)> done);
    // Loads the active project's readings for the plan cards unless they are loaded already.
    static void ensurePlanReadings(ShellContext& context);

    // The progress banner of the plan manager, following the run's progress itself; null when no
    // run is under way.
    static QWidget* planReadingBanner(ShellContext& context, QWidget* parent = nullptr);
    // The scale marker of a plan card; null without a reading or a scale worth showing.
    static QWidget* planScalePill(const ShellContext& context, const PlanRevision& revision, QWidget* parent = nullptr);
};
