#include "shell/issues/issues_module.h"

#include "shell/issues/shell_issue_centre.h"
#include "shell/issues/shell_issues.h"
#include "shell/shell_module_registry.h"
#include "shell/zarnova_shell.h"

void registerIssuesModule(ShellModuleRegistry& modules)
{
    // The issue centre serves tasks, defects and RFIs with one state.
    auto issueModule = [](int index, const QString& label, const QString& icon, const QString& sidebarLabel,
                          const QString& sidebarIcon, const QString& article) {
        ShellModuleDescriptor descriptor = ShellModuleDescriptor::named(
            index, label, icon, ShellSidebarEntry::in(QStringLiteral("construction"), sidebarLabel, sidebarIcon),
            article);
        descriptor.room = QStringLiteral("issues");
        descriptor.page = [](ShellContext& context, int) {
            return ShellIssues::buildIssueCenter(shellStateOf(context));
        };
        descriptor.makeState = ShellModuleDescriptor::stateOf<ShellIssueCentreState>();
        return descriptor;
    };
    modules.add(issueModule(4, QStringLiteral("Aufgaben"), QStringLiteral("task_alt"), QStringLiteral("Aufgaben"),
                            QStringLiteral("task_alt"), QStringLiteral("aufgaben-rfi")));
    modules.add(issueModule(5, QStringLiteral("Mängel"), QStringLiteral("report_problem"), QStringLiteral("Mängel"),
                            QStringLiteral("report_problem"), QStringLiteral("maengel")));
    modules.add(issueModule(6, QStringLiteral("RFI"), QStringLiteral("support"), QStringLiteral("RFI & Entscheidungen"),
                            QStringLiteral("contact_support"), QStringLiteral("aufgaben-rfi")));
}
