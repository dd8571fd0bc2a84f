/*
 * Builds the main window's module registry by passing one local registry through a register
 * function per module and returning it by value, so each caller gets its own. The calls run in a
 * fixed sequence that, from the dashboard on, is the sidebar's, so the place of a line here
 * matters. Fotos and Mengen / Aufmaß are added directly as descriptors, and the classification
 * page joins last as an admin section.
 */
#include "modules.h"

#include "assistant/assistant_module.h"
#include "bim/bim_module.h"
#include "cad/cad_module.h"
#include "cloud/cloud_module.h"
#include "companies/companies_module.h"
#include "costs/costs_module.h"
#include "documents/documents_module.h"
#include "fees/fees_module.h"
#include "help/help_module.h"
#include "mail/mail_module.h"
#include "onboarding/onboarding_module.h"
#include "planviewer/classification_page.h"
#include "reports/reports_module.h"
#include "schedule/schedule_module.h"
#include "settings/settings_module.h"
#include "shell/admin/admin_module.h"
#include "shell/admin/print_orders_module.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/issues/issues_module.h"
#include "shell/plans/plans_module.h"
#include "shell/projects/projects_module.h"

namespace {

ShellSidebarEntry in(const QString& section, const QString& label, const QString& icon)
{
    return ShellSidebarEntry::in(section, label, icon);
}

// The sidebar entry comes by value and is moved on, so the temporary from in() is not copied here.
ShellModuleDescriptor makeModule(int index, const QString& label, const QString& icon, ShellSidebarEntry sidebar,
                                 const QString& helpArticle)
{
    return ShellModuleDescriptor::named(index, label, icon, std::move(sidebar), helpArticle);
}

} // namespace

namespace ShellModules {

ShellModuleRegistry standard()
{
    ShellModuleRegistry modules;
    registerHelpModule(modules);
    registerAssistantModule(modules);

    const QString construction = QStringLiteral("construction");
    const QString costs = QStringLiteral("costs");

    // In the order of the sidebar.
    registerDashboardModule(modules);
    registerOnboardingModule(modules);
    registerProjectsModule(modules);
    registerCompaniesModule(modules);

    registerPlansModule(modules);
    registerBimModule(modules);
    registerCadModule(modules);

    registerIssuesModule(modules);
    // Label and icon appear twice, for the module and for its sidebar entry, and have to be
    // changed together.
    modules.add(makeModule(7, QStringLiteral("Fotos"), QStringLiteral("photo_camera"),
                           in(construction, QStringLiteral("Fotos"), QStringLiteral("photo_camera")),
                           QStringLiteral("aufgaben-rfi")));

    // Stands ahead of registerCostsModule because the calls follow the sidebar's order.
    modules.add(makeModule(9, QStringLiteral("Mengen / Aufmaß"), QStringLiteral("straighten"),
                           in(costs, QStringLiteral("Mengen / Aufmaß"), QStringLiteral("straighten")),
                           QStringLiteral("aufmassregeln")));
    registerCostsModule(modules);
    registerFeesModule(modules);

    registerScheduleModule(modules);

    registerDocumentsModule(modules);
    registerMailModule(modules);
    registerReportsModule(modules);
    registerPrintOrdersModule(modules);

    registerAdminModule(modules);
    registerSettingsModule(modules);
    registerCloudModule(modules);
    // The lambda ignores the context and makes a new page without a parent on each call, so the
    // caller has to place it in a widget tree or delete it.
    modules.addAdminSection({QStringLiteral("klassifikation"), QStringLiteral("Klassifikation"), QString(),
                             QStringLiteral("account_tree"),
                             [](ShellContext&) -> QWidget* { return new ClassificationPage; }});
    return modules;
}

} // namespace ShellModules
