/*
 * Registers two sections of the administration area and supplies the function that builds the page
 * of each. Both functions look up AdminNavigation among the context's services for the page's
 * inputs and fall back to empty inputs when there is none.
 */
#include "cloud/cloud_module.h"

#include "cloud/cloud_account_page.h"
#include "cloud/user_admin_page.h"
#include "shell/services/admin_navigation.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

QWidget* accountPage(ShellContext& context)
{
    AdminNavigation* navigation = context.services().find<AdminNavigation>();
    return new CloudAccountPage(navigation ? navigation->accountInputs(context) : CloudAccountPageInputs{});
}

QWidget* userAdminPage(ShellContext& context)
{
    AdminNavigation* navigation = context.services().find<AdminNavigation>();
    auto* page = new UserAdminPage(navigation ? navigation->userAdminInputs(context) : UserAdminPageInputs{});
    // The shell's project actions change its list; the page stays and takes the new one.
    if (navigation)
        context.followRedraws(
            page, [page, &context, navigation] { page->setProjects(navigation->userAdminInputs(context).projects); });
    return page;
}

} // namespace

void registerCloudModule(ShellModuleRegistry& modules)
{
    modules.addAdminSection(
        {QStringLiteral("konto"), QStringLiteral("Konto & Team"), QString(), QStringLiteral("cloud"), accountPage});
    modules.addAdminSection({QStringLiteral("verwaltung"), QStringLiteral("Benutzer & Projekte"),
                             QStringLiteral("Nutzer, Rollen, Rechte"), QStringLiteral("admin_panel_settings"),
                             userAdminPage});
}
