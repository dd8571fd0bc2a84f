/*
 * Plugs the issue center into the shell: descriptors for tasks, defects and RFIs go into the
 * module registry, and two services let other code open or create an issue through an interface.
 * The descriptors share their room, page builder and state type and differ in index, texts, icons
 * and article. The service classes hold no data and forward to ShellIssues. A project switch
 * empties the ticked issues.
 */
#include "shell/issues/issues_module.h"

#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "shell/services/issue_editing.h"
#include "shell/services/issue_navigation.h"
#include "shell/shell_module_registry.h"

namespace {

// Shows one issue in the module of its kind, in its edit dialog.
class IssueCenterNavigation : public IssueNavigation {
public:
    void openIssue(ShellContext& context, const QString& projectId, const QString& issueId) override
    {
        ShellIssues::openIssue(context, projectId, issueId);
    }
};

class IssueDialogEditing : public IssueEditing {
public:
    void createIssue(ShellContext& context, std::function<void()> closed) override
    {
        // std::nullopt in place of an issue makes the shared dialog start a new one.
        ShellIssues::createOrEditIssue(context, std::nullopt, std::move(closed));
    }
};

} // namespace

void ShellIssueCenterState::shellEvent(ShellContext&, ShellEvent event, int)
{
    if (event == ShellEvent::projectSwitched)
        selectedIssueKeys.clear();
}

void registerIssuesModule(ShellModuleRegistry& modules)
{
    // The issue center serves tasks, defects and RFIs with one state.
    auto issueModule = [](int index, const QString& label, const QString& icon, const QString& sidebarLabel,
                          const QString& sidebarIcon, const QString& article) {
        ShellModuleDescriptor descriptor = ShellModuleDescriptor::named(
            index, label, icon, ShellSidebarEntry::in(QStringLiteral("construction"), sidebarLabel, sidebarIcon),
            article);
        descriptor.room = QStringLiteral("issues");
        // The builder ignores its index argument; the bulk actions read the kind from the
        // context's active module instead.
        descriptor.page = [](ShellContext& context, int) { return ShellIssues::buildIssueCenter(context); };
        descriptor.makeState = ShellModuleDescriptor::stateOf<ShellIssueCenterState>();
        return descriptor;
    };
    // The indices matter beyond this list: pluralOfModule tests for 5 and 6, so renumbering a
    // module has to reach there too.
    modules.add(issueModule(4, QStringLiteral("Aufgaben"), QStringLiteral("task_alt"), QStringLiteral("Aufgaben"),
                            QStringLiteral("task_alt"), QStringLiteral("aufgaben-rfi")));
    modules.add(issueModule(5, QStringLiteral("Mängel"), QStringLiteral("report_problem"), QStringLiteral("Mängel"),
                            QStringLiteral("report_problem"), QStringLiteral("maengel")));
    modules.add(issueModule(6, QStringLiteral("RFI"), QStringLiteral("support"), QStringLiteral("RFI & Entscheidungen"),
                            QStringLiteral("contact_support"), QStringLiteral("aufgaben-rfi")));
    modules.services.provide<IssueNavigation>(std::make_shared<IssueCenterNavigation>());
    modules.services.provide<IssueEditing>(std::make_shared<IssueDialogEditing>());
}
