#pragma once

#include "core/ui/app_export.h"
#include "core/domain/workspace_records.h"
#include "core/plan/plan_open_request.h"

#include <functional>
#include <optional>

class QWidget;
class ZarnovaShellState;

// The plan manager's side of the plan viewer: which plan revision the viewer opens.
class ZARN_APP_EXPORT ShellPlans {
public:
    using Answer = std::function<void(std::optional<ProjectPlanOpenRequest>)>;

    // A dialog of the active project's plans and their revisions. `answer` gets the chosen
    // revision, or none when the dialog is cancelled or nothing can be opened; the user is told
    // when the project has no plans or the revision has no local PDF file.
    static void choosePlanForViewer(ZarnovaShellState& state, QWidget* parent, Answer answer);

    // What the viewer is asked to open for a revision; none when it has no local path.
    static std::optional<ProjectPlanOpenRequest> openRequest(const ProjectPlan& plan, const PlanRevision& revision);
};
