/*
 * Registers the fee room with the shell, whose page factory copies the active project and the
 * company's country into a setup and takes the chosen tab from module state that the page writes
 * back through a callback.
 */
#include "fees/fees_module.h"

#include "core/domain/company_profile.h"
#include "core/domain/project_standard_profile.h"
#include "core/workspace/zarn_workspace.h"
#include "fees/fee_page.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// The room's state: the tab stays while the shell shows other projects and modules.
struct FeeModuleState : ShellModuleState {
    static constexpr int moduleIndex = 21;
    QString tab = FeePageState::agreementsTab;
};

QWidget* feePage(ShellContext& context)
{
    // Checked before activeProject() is asked for anything; a null return tells the caller there
    // is no page to show.
    if (context.workspace().projects().isEmpty())
        return nullptr;
    const ProjectInfo& active = context.workspace().activeProject();
    FeeModuleState& state = context.moduleState<FeeModuleState>();
    FeePageSetup setup;
    setup.project = {active.id, active.number, active.name,
                     UnifiedCore::ProjectStandardProfile::currencyOf(active.currency, active.countryProfile),
                     active.countryProfile};
    setup.tab = state.tab;
    // Captures the module state by reference, so that state must outlive the page. With a copy, a
    // tab change would be lost and the next page would start on the old tab.
    setup.tabChanged = [&state](const QString& tab) { state.tab = tab; };
    setup.companyCountry = context.ownCompany().country;
    auto* page = new FeePage(std::move(setup));
    page->setProperty("moduleIndex", FeeModuleState::moduleIndex);
    return page;
}

} // namespace

void registerFeesModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor fees = ShellModuleDescriptor::named(
        FeeModuleState::moduleIndex, QStringLiteral("Honorar"), QStringLiteral("request_quote"),
        ShellSidebarEntry::in(QStringLiteral("costs"), QStringLiteral("Honorar"), QStringLiteral("request_quote")),
        QStringLiteral("honorar"));
    fees.page = [](ShellContext& context, int) { return feePage(context); };
    fees.makeState = ShellModuleDescriptor::stateOf<FeeModuleState>();
    modules.add(fees);
}
