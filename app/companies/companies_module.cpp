/*
 * Registers the module with the shell and builds its page for the active project on request. The
 * CompaniesPageState lives in the module state, and each new page receives a reference to it. The
 * page reaches the shell only through callbacks, and each of them tests a ShellGuard first,
 * because an answer may arrive after the main window has closed.
 */
#include "companies/companies_module.h"

#include "companies/companies_page.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/services/plan_title_blocks.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// The page's lists, view and search outlive the page, so another project's page shows the old
// lists until its own arrive.
struct CompaniesModuleState : ShellModuleState {
    static constexpr int moduleIndex = 19;
    CompaniesPageState page;
};

// Without a title block service the returned source has empty functions, so they must be tested
// before a call.
CompaniesPlanSource planSourceOf(ShellContext& context)
{
    PlanTitleBlocks* blocks = context.services().find<PlanTitleBlocks>();
    if (!blocks)
        return {};
    const ShellGuard guard(context);
    CompaniesPlanSource source;
    source.readTitleBlocks = [guard, blocks](std::function<void(int, int)> progress,
                                             std::function<void(QList<PlanFolderText>)> done,
                                             std::function<void(std::exception_ptr)> failed) {
        // A closed window is reported as a failure and not dropped silently, so whoever waits for
        // the reading still gets an end.
        if (!guard) {
            failed(std::make_exception_ptr(ZarnError(QStringLiteral("Das Hauptfenster ist geschlossen."))));
            return;
        }
        blocks->read(*guard, std::move(progress), std::move(done), std::move(failed));
    };
    source.onClientFound = [guard, blocks](const QString& name) {
        if (guard)
            blocks->setClientIfEmpty(*guard, name);
    };
    return source;
}

QWidget* companiesPage(ShellContext& context)
{
    // Must come before activeProject(), which needs at least one project. The null pointer tells
    // the shell that there is no page to show.
    if (context.workspace().projects().isEmpty())
        return nullptr;
    const ProjectInfo& active = context.workspace().activeProject();
    const ShellGuard guard(context);
    CompaniesPageInputs inputs;
    inputs.project = {active.id, active.number, active.name};
    inputs.plans = planSourceOf(context);
    inputs.notice = [guard](const QString& text) {
        if (guard)
            guard->showSnack(text);
    };
    inputs.failure = [guard](const QString& text) {
        if (guard)
            guard->showErrorSnack(text);
    };
    auto* page = new CompaniesPage(context.moduleState<CompaniesModuleState>().page, std::move(inputs));
    page->setProperty("moduleIndex", CompaniesModuleState::moduleIndex);
    return page;
}

} // namespace

void registerCompaniesModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor companies = ShellModuleDescriptor::named(
        CompaniesModuleState::moduleIndex, QStringLiteral("Firmen & Gewerke"), QString(),
        ShellSidebarEntry::top(QStringLiteral("Firmen & Gewerke"), QStringLiteral("business")),
        QStringLiteral("firmen-gewerke"));
    companies.page = [](ShellContext& context, int) { return companiesPage(context); };
    companies.makeState = ShellModuleDescriptor::stateOf<CompaniesModuleState>();
    modules.add(companies);
}
