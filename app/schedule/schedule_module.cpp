/*
 * Registers the schedule as a shell module and builds its page whenever the shell asks for one.
 * The page talks back through the callbacks in ScheduleHost, while a redraw follower pushes search
 * changes and refreshes into its session. View settings live in the module state rather than in
 * the page, so a page rebuilt for another project starts from the settings kept last.
 */
#include "schedule/schedule_module.h"

#include "core/workspace/zarn_workspace.h"
#include "schedule/project_schedule_page.h"
#include "shell/services/rough_plan_sources.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QPointer>

namespace {

constexpr int scheduleModule = 13;

// The page's choices while the user only switches the project; another module forgets them.
struct ScheduleModuleState : ShellModuleState {
    static constexpr int moduleIndex = scheduleModule;
    std::optional<ScheduleViewSettings> kept;

    void shellEvent(ShellContext&, ShellEvent event, int shownModule) override
    {
        // moduleShown also arrives for this module itself, for instance with index 13; the
        // settings must survive that and go just when a different index is shown.
        if (event == ShellEvent::moduleShown && shownModule != moduleIndex)
            kept.reset();
    }
};

QWidget* schedulePage(ShellContext& context)
{
    ScheduleModuleState& state = context.moduleState<ScheduleModuleState>();
    ScheduleProject project;
    // Without projects the active one is not asked for, and the page gets a default
    // ScheduleProject with an empty id.
    if (!context.workspace().projects().isEmpty()) {
        const ProjectInfo& active = context.workspace().activeProject();
        project = {active.id, active.number, active.name};
    }
    // The callbacks below run long after this function has returned, so each holds a copy of the
    // guard and tests it before touching the context.
    const ShellGuard guard(context);
    ScheduleHost host;
    host.showSnack = [guard](const QString& text, int milliseconds) {
        if (guard && guard->shown())
            guard->showSnack(text, milliseconds);
    };
    host.showAction = [guard](const QString& text, const QString& actionLabel, std::function<void()> action) {
        if (guard && guard->shown())
            guard->showActionSnack(text, 0, actionLabel, std::move(action));
    };
    host.roughPlanSource = [guard, projectId = project.id] {
        const RoughPlanSources* sources = guard ? guard->services().find<RoughPlanSources>() : nullptr;
        return sources ? sources->of(*guard, projectId) : RoughPlanSource();
    };
    host.keepSettings = [&state](const ScheduleViewSettings& settings) { state.kept = settings; };
    // Kept settings win over the defaults, and a non-empty shell search wins over the kept one.
    // With "Dach" kept, an empty shell search leaves "Dach", while "Keller" replaces it.
    ScheduleViewSettings settings = state.kept.value_or(ScheduleViewSettings());
    // The top bar's search is the page's search too.
    const QString shellSearch = context.searchText();
    if (!shellSearch.isEmpty())
        settings.search = shellSearch;
    auto* page = new ProjectSchedulePage(project, settings, std::move(host));
    page->setProperty("moduleIndex", scheduleModule);
    const QPointer<ProjectSchedulePage> shown(page);
    // Starts with the text the page was built with, so the first redraw does not set it again. A
    // search changed inside the page therefore stays until the shell's own text changes.
    auto lastSearch = std::make_shared<QString>(shellSearch);
    context.followRedraws(page, [shown, guard, lastSearch] {
        if (!shown || !guard)
            return;
        const QString search = guard->searchText();
        if (search != *lastSearch) {
            *lastSearch = search;
            shown->session()->setSearch(search);
        }
        // The lock and the header follow what others changed.
        shown->session()->refresh();
    });
    return page;
}

} // namespace

void registerScheduleModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor schedule =
        ShellModuleDescriptor::named(scheduleModule, QStringLiteral("Termine"), QStringLiteral("calendar_month"),
                                     ShellSidebarEntry::in(QStringLiteral("schedule"), QStringLiteral("Bauzeitenplan"),
                                                           QStringLiteral("calendar_month")),
                                     QStringLiteral("termine"));
    schedule.page = [](ShellContext& context, int) { return schedulePage(context); };
    // This has to be the type schedulePage() requests through moduleState().
    schedule.makeState = ShellModuleDescriptor::stateOf<ScheduleModuleState>();
    modules.add(schedule);
}
