/*
 * Plugs the report screens into the shell: it registers a module page and provides two services,
 * one for defect reports and one for acceptance sections. The hub page does not open the defect
 * dialog itself; it looks up the DefectReports service, which builds the dialog's project and
 * setup from a plain request. Callbacks that run after a page is made hold a ShellGuard and test
 * it first, so a late click or message finds out whether the shell is still there.
 */
#include "reports/reports_module.h"

#include "core/workspace/zarn_workspace.h"
#include "reports/defect_report_dialog.h"
#include "reports/issue_acceptance_section.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"
#include "reports/reports_hub_page.h"
#include "shell/services/acceptance_sections.h"
#include "shell/services/defect_reports.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// The active project as the report screens take it; empty without a project.
ReportProject reportsActiveProject(const ShellContext& context)
{
    // The project list is tested first, so activeProject() is not asked for when there is none.
    if (context.workspace().projects().isEmpty())
        return {};
    return ReportProject::of(context.workspace().activeProject());
}

// The shell's snack bar, reached through the door while the shell lives.
ReportMessages reportsMessages(ShellContext& context)
{
    // Both functions below keep their own copy of the guard, so they can outlive this call.
    const ShellGuard guard(context);
    return {[guard](const QString& text, int milliseconds) {
                // The guard is tested before shown() is called through it. Without a visible shell
                // the message is dropped, not kept for later.
                if (guard && guard->shown())
                    guard->showSnack(text, milliseconds);
            },
            [guard](const QString& text, int milliseconds, const QString& actionLabel, std::function<void()> onAction) {
                if (guard && guard->shown())
                    guard->showActionSnack(text, milliseconds, actionLabel, std::move(onAction));
            }};
}

// The acceptance section of an issue's dialog.
class IssueAcceptanceSections : public AcceptanceSections {
public:
    QWidget* make(const QString& projectId, const QString& issueId, QWidget* parent) override
    {
        // One of the two ids is left empty in each factory method: here the plan object, in
        // makeForPlanObject() the issue.
        return new IssueAcceptanceSection(projectId, issueId, {}, parent);
    }
    QWidget* makeForPlanObject(const QString& projectId, const QString& planObjectId, QWidget* parent) override
    {
        return new IssueAcceptanceSection(projectId, {}, planObjectId, parent);
    }
};

// The defect report dialog over the shell; its result shows in the shell's snack bar.
class DefectReportDialogs : public DefectReports {
public:
    void open(ShellContext& context, const ShellDefectReportRequest& request, std::function<void()> done) override
    {
        DefectReportDialogSetup setup;
        setup.includeTasks = request.includeTasks;
        // The set drops repeated ids: a, b, a becomes a and b.
        setup.selectedIssueIds = QSet<QString>(request.selectedIssueIds.begin(), request.selectedIssueIds.end());
        // The values are filled by position, so their order must follow the fields of
        // ReportProject; the last two stay empty.
        const ReportProject project{
            request.projectId, request.projectName, request.projectLocation, request.projectNumber, {}, {}};
        showDefectReportDialog(context.dialogParent(), project, reportsMessages(context), std::move(setup),
                               std::move(done));
    }
};

// The hub for the active project; the defect report through the service that provides it.
QWidget* reportsHubPage(ShellContext& context)
{
    ReportsHubPage::Host host;
    const ShellGuard guard(context);
    host.openDefectReport = [guard](const ReportProject& project) {
        if (!guard || !guard->shown())
            return;
        // The service is looked up on each click, not when the page is made, so a missing provider
        // ends in a message.
        DefectReports* reports = guard->services().find<DefectReports>();
        if (!reports) {
            guard->showSnack(QStringLiteral("Dieser Bereich ist in Vorbereitung."));
            return;
        }
        ShellDefectReportRequest request;
        request.projectId = project.id;
        request.projectLocation = project.location;
        request.projectName = project.name;
        request.projectNumber = project.number;
        // The dialog's own defaults: no tasks, nothing preselected; the hub waits for nothing.
        reports->open(*guard, request, [] {});
    };
    // The active project is read once here; this page is not told of a later change of project.
    auto* page = new ReportsHubPage(reportsActiveProject(context), reportsMessages(context), std::move(host));
    // The same number as in the descriptor in registerReportsModule(); change both together.
    page->setProperty("moduleIndex", 15);
    return page;
}

} // namespace

void registerReportsModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor reports = ShellModuleDescriptor::named(
        15, QStringLiteral("Berichte"), QStringLiteral("bar_chart"),
        ShellSidebarEntry::in(QStringLiteral("documents"), QStringLiteral("Berichte"), QStringLiteral("insert_chart")),
        QStringLiteral("bautagesbericht"));
    reports.page = [](ShellContext& context, int) { return reportsHubPage(context); };
    modules.add(reports);
    // Registered under the interface type, because that is the type the hub passes to find().
    modules.services.provide<DefectReports>(std::make_shared<DefectReportDialogs>());
    modules.services.provide<AcceptanceSections>(std::make_shared<IssueAcceptanceSections>());
}
