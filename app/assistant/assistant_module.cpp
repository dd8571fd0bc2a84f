/*
 * Makes the ask panel available to the rest of the shell: a stateless service object, registered
 * under its interface, passes each request on to the panel's static opener.
 */
#include "assistant/assistant_module.h"

#include "assistant/project_ask_panel.h"
#include "shell/services/project_ask.h"
#include "shell/shell_module_registry.h"

namespace {

class ProjectAskDialog : public ProjectAsk {
public:
    void openProjectAsk(ShellContext& context, const QString& question) override
    {
        ProjectAskPanel::openProjectAsk(context, question);
    }
};

} // namespace

void registerAssistantModule(ShellModuleRegistry& modules)
{
    modules.services.provide<ProjectAsk>(std::make_shared<ProjectAskDialog>());
}
