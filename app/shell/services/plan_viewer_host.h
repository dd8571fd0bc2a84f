#pragma once

class ShellContext;
struct ProjectPlanOpenRequest;

// The plan module's viewer as other modules and the frame reach it.
class PlanViewerHost {
public:
    virtual ~PlanViewerHost() = default;
    // Opens the plan revision in the embedded viewer (or its own window, as the user chose).
    virtual void openPlan(ShellContext& context, const ProjectPlanOpenRequest& request) = 0;
};
