/*
 * Connects the projects page and its dialogs with the rest of the shell. Registration adds one
 * module descriptor with its page and its ShellProjectsState, then offers three services under
 * their abstract interfaces. The service classes hold no data: each call gets the ShellContext and
 * passes it on to ShellProjectDelete or ShellProjects. The one shared value read here is
 * purgeRunning in the module state, which the purge itself sets and clears.
 */
#include "shell/projects/projects_module.h"

#include "shell/projects/shell_project_delete.h"
#include "shell/projects/shell_projects.h"
#include "shell/services/project_dialogs.h"
#include "shell/services/project_presence.h"
#include "shell/services/project_removal.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// The project list's reconciliation after a cloud run.
class ProjectListPresence : public ProjectPresence {
public:
    void reconcile(ShellContext& context, std::function<void(bool shared)> done,
                   std::function<void(std::exception_ptr)> failed) override
    {
        ShellProjectDelete::syncProjectPresence(context, std::move(done), std::move(failed));
    }
};

// The purge of the projects module for the other parts of the shell (the training project's reset).
class ProjectPurgeRemoval : public ProjectRemoval {
public:
    void purge(ShellContext& context, const QList<ProjectInfo>& projects, const QStringList& cloudIds,
               std::function<void()> done) override
    {
        // The empty braces pass default flags, so this counts neither as a deletion of all
        // projects nor as one coming from the cloud. `done` also runs when the purge fails or is
        // refused because another one is running, so it does not prove that the projects are gone.
        ShellProjectDelete::purgeProjects(context, projects, cloudIds, {}, std::move(done));
    }
    void deleteAll(ShellContext& context) override { ShellProjectDelete::deleteAllProjects(context); }
    bool running(const ShellContext& context) const override
    {
        // A context without this module's state answers false.
        const auto* state = context.findModuleState<ShellProjectsState>();
        return state && state->purgeRunning;
    }
};

// The create and edit dialogs and the card menu's actions for the other rooms.
class ProjectDialogService : public ProjectDialogs {
public:
    void editProject(ShellContext& context, const QString& projectId, std::function<void()> closed) override
    {
        ShellProjects::showEditProjectDialog(context, projectId, nullptr, std::move(closed));
    }
    void createProject(ShellContext& context) override { ShellProjects::showCreateProjectDialog(context, nullptr); }
    void menuAction(ShellContext& context, const QString& projectId, const QString& key) override
    {
        ShellProjects::handleProjectMenu(context, projectId, key);
    }
};

} // namespace

void registerProjectsModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor projects =
        ShellModuleDescriptor::named(1, QStringLiteral("Projekte"), QStringLiteral("apartment"),
                                     ShellSidebarEntry::top(QStringLiteral("Projekte"), QStringLiteral("domain")),
                                     QStringLiteral("projekt-anlegen"));
    // The page's int argument is ignored.
    projects.page = [](ShellContext& context, int) { return ShellProjects::page(context); };
    projects.makeState = ShellModuleDescriptor::stateOf<ShellProjectsState>();
    modules.add(projects);
    modules.services.provide<ProjectPresence>(std::make_shared<ProjectListPresence>());
    modules.services.provide<ProjectRemoval>(std::make_shared<ProjectPurgeRemoval>());
    modules.services.provide<ProjectDialogs>(std::make_shared<ProjectDialogService>());
}
