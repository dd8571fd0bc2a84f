/*
 * Registers the modules 10, 11 and 12 of the costs area and builds their pages on demand. Each
 * descriptor carries a function that makes a new page for the workspace's active project, or
 * returns null when there is no project. Each page receives a host object that passes its messages
 * to the shell through a guard. Only module 11 keeps anything between pages: a weak reference to
 * the page state, through which a new page can continue with the state of one that still exists.
 */
#include "costs/costs_module.h"

#include "core/workspace/zarn_workspace.h"
#include "costs/ava_page.h"
#include "costs/ava_widget_host.h"
#include "costs/controlling/controlling_page.h"
#include "costs/controlling/controlling_widget_host.h"
#include "costs/structure/cost_controlling_page.h"
#include "costs/structure/cost_structure_widget_host.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <memory>

namespace {

// The room's state: the state of the AVA page while a page shows it, so that a page made for
// another active project takes it over with the new project as its arguments.
struct CostsModuleState : ShellModuleState {
    static constexpr int moduleIndex = 11;
    // Weak, so the module does not keep the state alive: once the last page holding it is gone,
    // lock() yields null and the next page starts afresh.
    std::weak_ptr<AvaPageState> page;
};

// Takes over the living state of an earlier page or makes a new one. The taken-over state is the
// same object, not a copy, so a page still holding it is given the new project too.
QWidget* avaPage(ShellContext& context)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    const ProjectInfo& active = context.workspace().activeProject();
    // Number comes before name here, the other way round than for the controlling page; the values
    // go in by position.
    const AvaProject project{active.id, active.number, active.name};
    std::shared_ptr<AvaPageState> state;
    // May be null; the page then simply gets a state of its own that no later page can find.
    CostsModuleState* room = context.findModuleState<CostsModuleState>();
    if (room)
        state = room->page.lock();
    if (state)
        state->setProject(project);
    else
        state = std::make_shared<AvaPageState>(project);
    // Must come before the state is moved into the page below: after the move the local pointer is
    // null and the weak reference would be empty.
    if (room)
        room->page = state;
    const ShellGuard guard(context);
    // This and the following callbacks hold a copy of the guard and test it on each call, because
    // a page's background work can report late. A message is dropped when the guard is empty or no
    // longer shown.
    auto host = std::make_unique<AvaWidgetHost>(context.dialogParent(), [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showSnack(text);
    });
    host->setErrorSnack([guard](const QString& text) {
        if (guard && guard->shown())
            guard->showErrorSnack(text);
    });
    host->setActionSnack([guard](const QString& text, const QString& label, std::function<void()> onAction) {
        if (guard && guard->shown())
            guard->showActionSnack(text, 0, label, std::move(onAction));
    });
    host->setTimedSnack([guard](const QString& text, int milliseconds) {
        if (guard && guard->shown())
            guard->showSnack(text, milliseconds);
    });
    auto* page = new AvaPage(std::move(state), std::move(host));
    page->setProperty("moduleIndex", CostsModuleState::moduleIndex);
    return page;
}

// Module 12: a fresh controlling page for the active project, with id, name and number.
QWidget* controllingPage(ShellContext& context)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    const ProjectInfo& active = context.workspace().activeProject();
    const ShellGuard guard(context);
    // Unlike the AVA host, this one gets a single callback, which takes the display time along
    // with the text.
    auto host = std::make_unique<ControllingWidgetHost>(context.dialogParent(), [guard](const QString& text, int ms) {
        if (guard && guard->shown())
            guard->showSnack(text, ms);
    });
    auto* page = new ControllingPage({active.id, active.name, active.number}, std::move(host));
    page->setProperty("moduleIndex", 12);
    return page;
}

// Module 10: a fresh cost structure page for the active project, with id, name, location and number.
QWidget* costStructurePage(ShellContext& context)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    const ProjectInfo& active = context.workspace().activeProject();
    const ShellGuard guard(context);
    auto host = std::make_unique<CostStructureWidgetHost>(context.dialogParent(), [guard](const QString& text, int ms) {
        if (guard && guard->shown())
            guard->showSnack(text, ms);
    });
    auto* page = new CostControllingPage({active.id, active.name, active.location, active.number}, std::move(host));
    page->setProperty("moduleIndex", 10);
    return page;
}

} // namespace

// The number given to each descriptor has to match the "moduleIndex" its page function sets on the
// page; for 10 and 12 it is written in both places. Each descriptor is completed before it is
// added.
void registerCostsModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor structure = ShellModuleDescriptor::named(
        10, QStringLiteral("Kalkulation"), QStringLiteral("calculate"),
        ShellSidebarEntry::in(QStringLiteral("costs"), QStringLiteral("Kalkulation"), QStringLiteral("calculate")),
        QStringLiteral("kalkulation"));
    structure.page = [](ShellContext& context, int) { return costStructurePage(context); };
    modules.add(structure);
    ShellModuleDescriptor ava = ShellModuleDescriptor::named(
        CostsModuleState::moduleIndex, QStringLiteral("LV / AVA"), QStringLiteral("format_list_numbered"),
        ShellSidebarEntry::in(QStringLiteral("costs"), QStringLiteral("LV / AVA"),
                              QStringLiteral("format_list_numbered")),
        QStringLiteral("lv-gliederung"));
    // Provides the CostsModuleState that avaPage looks up; the other two modules set none, as
    // their pages share nothing.
    ava.makeState = ShellModuleDescriptor::stateOf<CostsModuleState>();
    ava.page = [](ShellContext& context, int) { return avaPage(context); };
    modules.add(ava);
    ShellModuleDescriptor controlling = ShellModuleDescriptor::named(
        12, QStringLiteral("Controlling"), QStringLiteral("analytics"),
        ShellSidebarEntry::in(QStringLiteral("costs"), QStringLiteral("Controlling"), QStringLiteral("analytics")),
        QStringLiteral("controlling"));
    controlling.page = [](ShellContext& context, int) { return controllingPage(context); };
    modules.add(controlling);
}
