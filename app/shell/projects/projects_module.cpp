#include "shell/projects/projects_module.h"

#include "shell/projects/shell_project_delete.h"
#include "shell/projects/shell_projects.h"
#include "shell/services/project_presence.h"
#include "shell/shell_module_registry.h"
#include "shell/zarnova_shell.h"

namespace {

// The project list's reconciliation after a cloud run.
class ProjectListPresence : public ProjectPresence {
public:
    void reconcile(ShellContext& context, std::function<void(bool shared)> done,
                   std::function<void(std::exception_ptr)> failed) override
    {
        ShellProjectDelete::syncProjectPresence(shellStateOf(context), std::move(done), std::move(failed));
    }
};

} // namespace

void registerProjectsModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor projects =
        ShellModuleDescriptor::named(1, QStringLiteral("Projekte"), QStringLiteral("apartment"),
                                     ShellSidebarEntry::top(QStringLiteral("Projekte"), QStringLiteral("domain")),
                                     QStringLiteral("projekt-anlegen"));
    projects.page = [](ShellContext& context, int) { return ShellProjects::page(shellStateOf(context)); };
    projects.makeState = ShellModuleDescriptor::stateOf<ShellProjectsState>();
    modules.add(projects);
    modules.services.provide<ProjectPresence>(std::make_shared<ProjectListPresence>());
}
