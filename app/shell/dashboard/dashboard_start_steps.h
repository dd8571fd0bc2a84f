#pragma once

#include "core/data/site_records/project_start_repository.h"
#include "core/ui/app_export.h"
#include "shell/services/project_start_cards.h"

#include <QString>

class ShellContext;

// Where each step of the project start card leads, as the Today page carries it out.
class ZARN_APP_EXPORT DashboardStartSteps {
public:
    static constexpr int hintMilliseconds = 8000;

    // The card's inputs for the active project.
    static ProjectStartCardInputs inputs(ShellContext& context);
    // The snack of the scale and rooms steps in a project without any plan file.
    static QString noPlanFileText(ProjectStartStep step);
    // Opens the place of the step; after the project and issue dialogs the card loads again.
    static void run(ShellContext& context, ProjectStartStep step);
};
