#pragma once

#include "core/plans/plan_reading_repository.h"

#include <QList>
#include <QString>

class ShellContext;

// The plans module's bulk reading "Pläne lesen" and its plan manager as other rooms reach them.
class PlanBulkReading {
public:
    virtual ~PlanBulkReading() = default;
    // The current PDF of every plan of the project that has one.
    virtual QList<PlanFileRef> planReadFiles(const ShellContext& context, const QString& projectId) const = 0;
    // Asks and then reads the active project's plans in the background (unless a reading runs).
    virtual void readAllPlans(ShellContext& context) = 0;
    // Module 2 with the plan manager, not the viewer, inside one redraw.
    virtual void showPlanManager(ShellContext& context) = 0;
};
