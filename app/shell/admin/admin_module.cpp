/*
 * Connects the administration to the shell: it registers the module, the performance test's page
 * and the services through which other code reaches the area. Navigation never touches the
 * AdminArea widget; it writes the section key into ShellAdminState and lets a redraw carry it
 * there. The inputs built for the account and user pages are callbacks that hold a ShellGuard
 * instead of the context. They test it and look up their service when they run, so a call after
 * the shell has gone, or without the service, does no harm.
 */
#include "shell/admin/admin_module.h"

#include "core/workspace/zarn_workspace.h"
#include "shell/admin/admin_area.h"
#include "shell/admin/shell_admin.h"
#include "shell/admin/shell_demo.h"
#include "shell/admin/shell_performance.h"
#include "shell/admin/shell_training.h"
#include "shell/services/admin_navigation.h"
#include "shell/services/cloud_account.h"
#include "shell/services/demo_project.h"
#include "shell/services/project_dialogs.h"
#include "shell/services/project_removal.h"
#include "shell/services/training_project.h"
#include "shell/services/update_preparation.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

class AreaNavigation : public AdminNavigation {
public:
    void openSection(ShellContext& context, const QString& key) override
    {
        // The key goes in before the module switch, so the redraw that follows already reads the
        // new section.
        if (auto* state = context.findModuleState<ShellAdminState>())
            state->adminSection = key;
        // One redraw: the area follows it when it already shows.
        context.goToModule(ShellAdminState::moduleIndex);
    }
    QString section(const ShellContext& context) const override
    {
        const auto* state = context.findModuleState<ShellAdminState>();
        return state ? state->adminSection : ShellAdminState::firstSection;
    }
    CloudAccountPageInputs accountInputs(ShellContext& context) const override
    {
        const ShellGuard guard(context);
        CloudAccountPageInputs inputs;
        // The list is drawn up when the inputs are made; the callbacks go to the live workspace
        // and services instead.
        inputs.projects = CloudLocalProject::listOf(context.workspace().projects());
        inputs.onSync = [guard](std::function<void()> done) { sync(guard, std::move(done)); };
        inputs.onOpenProfile = [guard] {
            // A lost shell and a missing service both end as a null pointer, so one test covers
            // the two cases.
            if (CloudAccount* account = guard ? guard->services().find<CloudAccount>() : nullptr)
                account->openMyProfile();
        };
        return inputs;
    }
    UserAdminPageInputs userAdminInputs(ShellContext& context) const override
    {
        const ShellGuard guard(context);
        UserAdminPageInputs inputs;
        inputs.projects = AdminProject::listOf(context.workspace().projects());
        inputs.onCreateProject = [guard] {
            if (ProjectDialogs* dialogs = guard ? guard->services().find<ProjectDialogs>() : nullptr)
                dialogs->createProject(*guard);
        };
        inputs.onProjectAction = [guard](const QString& projectId, const QString& actionKey) {
            // Looked up when it runs: the page may list a project removed meanwhile.
            if (!guard || !guard->workspace().findProject(projectId))
                return;
            if (ProjectDialogs* dialogs = guard->services().find<ProjectDialogs>())
                dialogs->menuAction(*guard, projectId, actionKey);
        };
        inputs.onSync = [guard](std::function<void()> done) { sync(guard, std::move(done)); };
        inputs.onOpenAccount = [guard] {
            // Unlike openSection(), this stays in the current module and only changes the key
            // inside a redraw. The text has to match the section's key in AdminRail::entries().
            if (guard)
                guard->redraw([&] { guard->moduleState<ShellAdminState>().adminSection = QStringLiteral("konto"); });
        };
        inputs.onDeleteAll = [guard] {
            if (ProjectRemoval* removal = guard ? guard->services().find<ProjectRemoval>() : nullptr)
                removal->deleteAll(*guard);
        };
        return inputs;
    }

private:
    static void sync(const ShellGuard& guard, std::function<void()> done)
    {
        // Without an account there is nothing to wait for, so done runs at once and the page can
        // end its waiting state. It may be empty, hence the test before the call.
        if (CloudAccount* account = guard ? guard->services().find<CloudAccount>() : nullptr)
            account->sync(std::move(done));
        else if (done)
            done();
    }
};

class BeforeUpdate : public UpdatePreparation {
public:
    void prepare(ShellContext& context, std::function<void(std::exception_ptr error)> done) override
    {
        ShellAdmin::prepareUpdate(context, std::move(done));
    }
};

} // namespace

void registerAdminModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor administration = ShellModuleDescriptor::named(
        ShellAdminState::moduleIndex, QStringLiteral("Administration"), QString(),
        {ShellSidebarArea::pinned, QString(), QStringLiteral("Administration"), QStringLiteral("tune")},
        QStringLiteral("datensicherung"));
    administration.page = [](ShellContext& context, int) -> QWidget* { return new AdminArea(context); };
    administration.makeState = ShellModuleDescriptor::stateOf<ShellAdminState>();
    modules.add(administration);
    modules.setPlaceholder(&ShellAdmin::placeholderArea);
    // The empty texts leave the rail's own wording in place. The page function is what makes
    // AdminArea::hasPage() true, so that a click opens the test page instead of showing the
    // notice.
    modules.addAdminSection(
        {AdminRail::performanceSection, QString(), QString(), QString(), &ShellPerformance::buildPerformanceTestPage});
    // Provided under the interface type, which is what callers look up. The object has no fields
    // and receives the context with each call, so one shared instance is enough.
    modules.services.provide<AdminNavigation>(std::make_shared<AreaNavigation>());
    modules.services.provide<UpdatePreparation>(std::make_shared<BeforeUpdate>());
    modules.services.provide<TrainingProject>(ShellTraining::service());
    modules.services.provide<DemoProject>(ShellDemo::service());
}
