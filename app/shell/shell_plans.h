#pragma once

#include "core/domain/workspace_records.h"
#include "core/plan/plan_open_request.h"
#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

#include <functional>
#include <optional>

class QWidget;
class ZarnovaShellState;

// The plans module's own state: whether it shows the embedded plan viewer instead of the plan
// manager, and on which plan revision.
struct ShellPlansState : ShellModuleState {
    static constexpr int moduleIndex = 2;
    bool planViewerOpen = false;
    std::optional<ProjectPlan> viewerPlan;
    std::optional<PlanRevision> viewerRevision;
};

// The plan manager's side of the plan viewer: which plan revision the viewer opens.
class ZARN_APP_EXPORT ShellPlans {
public:
    using Answer = std::function<void(std::optional<ProjectPlanOpenRequest>)>;

    // A dialog of the active project's plans and their revisions. `answer` gets the chosen
    // revision, or none when the dialog is cancelled or nothing can be opened; the user is told
    // when the project has no plans or the revision has no local PDF file.
    static void choosePlanForViewer(ZarnovaShellState& state, QWidget* parent, Answer answer);

    // The plans module shows the plan manager again (nothing for a shell without the plans module).
    static void closeViewer(ZarnovaShellState& state);

    // What the viewer is asked to open for a revision; none when it has no local path.
    static std::optional<ProjectPlanOpenRequest> openRequest(const ProjectPlan& plan, const PlanRevision& revision);
};
