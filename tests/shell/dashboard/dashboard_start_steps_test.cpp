/*
 * Runs the start steps of the dashboard against a shell with the standard modules and checks where
 * they lead: the active module, the plan viewer, the user's messages and whether a bulk reading
 * was started. StartStepShell replaces the plan reading service with a counting wrapper, so the
 * start of a run can be seen without one taking place. The first tests call
 * `DashboardStartSteps::run()` directly; the last clicks tiles on the built page, fills in the
 * dialogs and follows the result back to the tiles through asynchronous loads.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/admin/admin_area.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/dashboard/dashboard_start_steps.h"
#include "shell/issues/issue_dialog.h"
#include "shell/plans/shell_plans.h"
#include "shell/projects/project_dialogs.h"
#include "shell/services/plan_bulk_reading.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_profile_repository.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The plans module's own reading, with its bulk run only counted.
class CountingBulkReading : public PlanBulkReading {
public:
    // `real` is borrowed and has to outlive the calls made through this object.
    explicit CountingBulkReading(PlanBulkReading* real) : m_real(real) {}
    QList<PlanFileRef> planReadFiles(const ShellContext& context, const QString& projectId) const override
    {
        // Passed on, so the real service still decides which plans have a file to read; that
        // decision steers the steps under test.
        return m_real->planReadFiles(context, projectId);
    }
    // Replaces the run itself: the counter shows that it was asked for, and no plan is opened.
    void readAllPlans(ShellContext&) override { ++runs; }
    void showPlanManager(ShellContext& context) override { m_real->showPlanManager(context); }
    int runs = 0;

private:
    PlanBulkReading* m_real;
};

// A shell with the standard modules over a window, on a fresh database.
struct StartStepShell {
    // First member on purpose of order: its initializer sets up the fresh database before the
    // state below is constructed.
    QString appData = ShellTest::freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    // Connected from construction on, so messages sent before a test calls run() would be recorded
    // too.
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};
    // The plans module's reading holds no state: one of another registry serves this shell too.
    ShellModuleRegistry spare = ShellModules::standard();
    // Shared with the state's services, which leaves the tests a way to read `runs`.
    std::shared_ptr<CountingBulkReading> reading;

    StartStepShell()
    {
        state.projects = WorkspaceModels::sampleProjects();
        state.activeProjectId = state.projects.first().id;
        state.setShellWidget(&window);
        window.resize(1300, 900);
        window.show();
        // find() gives a plain pointer to a service of `spare`. That is why `spare` is a member: a
        // temporary registry would be gone after this line.
        reading = std::make_shared<CountingBulkReading>(spare.services.find<PlanBulkReading>());
        // Comes after the standard modules have registered their services, so the steps find the
        // counting one in place of theirs.
        state.services().provide<PlanBulkReading>(reading);
    }
    ~StartStepShell()
    {
        // findChildren() also returns dialogs nested in other dialogs. Deleting the outer one
        // deletes the inner one with it; its QPointer then turns null and the later delete does
        // nothing, where a plain pointer would be deleted twice.
        QList<QPointer<QDialog>> dialogs;
        for (QDialog* dialog : window.findChildren<QDialog*>())
            dialogs << dialog;
        for (const QPointer<QDialog>& dialog : dialogs)
            delete dialog.data();
        ZarnAsync::waitForIdle();
    }

    QString project() const { return state.activeProjectId; }
    ShellPlansState& plans() { return state.moduleState<ShellPlansState>(); }
    ShellDashboardState& dashboard() { return state.moduleState<ShellDashboardState>(); }
    // Reduces a recorded signal to its first two arguments, the text and the display time in
    // milliseconds, so that whole lists can be compared.
    QList<std::pair<QString, int>> snackList() const
    {
        QList<std::pair<QString, int>> out;
        for (const QList<QVariant>& args : snacks)
            out.append({args.at(0).toString(), args.at(1).toInt()});
        return out;
    }
    template <class T> T* shownDialog()
    {
        // Stays null when no visible dialog of type T turns up in time, so callers have to check
        // the result. With several visible ones the last found wins.
        T* found = nullptr;
        ShellTest::settle([&] {
            for (T* dialog : window.findChildren<T*>())
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }
};

TEST(DashboardStartSteps, PlanStepsWithoutAnyPlanFileLeadToThePlanManager)
{
    // The shell is built inside the loop, so the second step does not see the messages, the module
    // or the viewer left by the first.
    for (ProjectStartStep step : {ProjectStartStep::scale, ProjectStartStep::rooms}) {
        StartStepShell shell;
        // A plan without a file and the viewer left open before.
        shell.state.plans = {ShellTest::planWithPdf(shell.project(), QStringLiteral("A-101"),
                                                    QStringLiteral("Grundriss EG"), std::nullopt)};
        shell.plans().planViewerOpen = true;
        DashboardStartSteps::run(shell.state, step);
        EXPECT_EQ(shell.state.activeModule(), 2);
        EXPECT_FALSE(shell.plans().planViewerOpen);
        EXPECT_EQ(shell.reading->runs, 0);
        const QString text = step == ProjectStartStep::scale
                                 ? QStringLiteral("Zuerst einen Plan mit PDF-Datei hinzufügen – danach den Maßstab "
                                                  "festlegen.")
                                 : QStringLiteral("Zuerst einen Plan mit PDF-Datei hinzufügen – danach die Räume "
                                                  "erfassen.");
        // Compares the whole list: a second message would fail just like a wrong text.
        EXPECT_EQ(shell.snackList(), (QList<std::pair<QString, int>>{{text, 8000}})) << name(step).toStdString();
    }
}

TEST(DashboardStartSteps, RoomsStepWithPdfsStartsTheReadingWithoutASnack)
{
    StartStepShell shell;
    // The active project's plan ends in ".PDF" in capitals and has to count as a PDF; the other
    // plan belongs to the project "anderes".
    shell.state.plans = {
        ShellTest::planWithPdf(shell.project(), QStringLiteral("A-101"), QStringLiteral("Grundriss EG"),
                               QStringLiteral("/daten/A-101.PDF")),
        ShellTest::planWithPdf(QStringLiteral("anderes"), QStringLiteral("B-1"), QStringLiteral("Fremd"),
                               QStringLiteral("/daten/B-1.pdf")),
    };
    DashboardStartSteps::run(shell.state, ProjectStartStep::rooms);
    EXPECT_EQ(shell.state.activeModule(), 2);
    EXPECT_FALSE(shell.plans().planViewerOpen);
    EXPECT_EQ(shell.reading->runs, 1);
    EXPECT_TRUE(shell.snackList().isEmpty());
}

TEST(DashboardStartSteps, PlanWithoutPdfOpensInTheViewerWithTheHint)
{
    StartStepShell shell;
    // A path of three blanks has to be treated like no file at all, so this revision is not one to
    // open.
    ProjectPlan plan = ShellTest::planWithPdf(shell.project(), QStringLiteral("A-102"), QStringLiteral("Schnitt"),
                                              QStringLiteral("   "));
    // An older revision with a file and the current one with a file: the current one opens.
    PlanRevision old = plan.revisions.first();
    old.id = QStringLiteral("rev-old");
    old.isCurrent = false;
    old.localPath = QStringLiteral("/daten/A-102-alt.png");
    PlanRevision current = old;
    current.id = QStringLiteral("rev-current");
    current.isCurrent = true;
    current.localPath = QStringLiteral("/daten/A-102.tif");
    // The revision to open stands last, behind the blank one and the older one with a file; taking
    // the first entry or the first one with a file would be noticed.
    plan.revisions = {plan.revisions.first(), old, current};
    shell.state.plans = {plan};
    DashboardStartSteps::run(shell.state, ProjectStartStep::scale);
    EXPECT_EQ(shell.reading->runs, 0);
    EXPECT_EQ(shell.state.activeModule(), 2);
    ASSERT_TRUE(shell.plans().planViewerOpen);
    EXPECT_EQ(shell.plans().viewerPlan->planId, plan.planId);
    EXPECT_EQ(shell.plans().viewerRevision->id, QStringLiteral("rev-current"));
    // A .png and a .tif but no PDF: the step shows its own hint here, not the request to add a
    // plan with a PDF first.
    EXPECT_EQ(shell.snackList(),
              (QList<std::pair<QString, int>>{{hint(ProjectStartStep::scale), DashboardStartSteps::hintMilliseconds}}));
}

TEST(DashboardStartSteps, SimpleStepsSwitchTheModule)
{
    struct Case {
        ProjectStartStep step;
        int module;
        QString snack;
    };
    // An empty text stands for no message: the company step opens module 16 silently, the other
    // two show their hint for 8000 ms.
    const Case cases[] = {
        {ProjectStartStep::company, 16, {}},
        {ProjectStartStep::plans, 2, hint(ProjectStartStep::plans)},
        {ProjectStartStep::lv, 11, hint(ProjectStartStep::lv)},
    };
    for (const Case& c : cases) {
        StartStepShell shell;
        shell.plans().planViewerOpen = true;
        DashboardStartSteps::run(shell.state, c.step);
        EXPECT_EQ(shell.state.activeModule(), c.module) << name(c.step).toStdString();
        const QList<std::pair<QString, int>> snacks =
            c.snack.isEmpty() ? QList<std::pair<QString, int>>{} : QList<std::pair<QString, int>>{{c.snack, 8000}};
        EXPECT_EQ(shell.snackList(), snacks) << name(c.step).toStdString();
        // Module 16 has several sections, so the module number alone would not show that the
        // company section was opened.
        if (c.step == ProjectStartStep::company) {
            EXPECT_EQ(shell.state.moduleState<ShellAdminState>().adminSection, QStringLiteral("firma"));
        }
        if (c.step == ProjectStartStep::plans) {
            EXPECT_FALSE(shell.plans().planViewerOpen);
        }
    }
}

// Null as long as the page has no tile for the step. Tiles may be replaced when the page builds
// again, so callers look them up anew instead of keeping the pointer.
QWidget* stepTile(QWidget* page, ProjectStartStep step)
{
    return page->findChild<QWidget*>(QStringLiteral("projectStart.step.") + name(step));
}

// Lets every load the page started come back.
void settleLoads()
{
    // One round is not enough: a finished job may hand its result to the event loop, and handling
    // that may start the next job. Three rounds cover a chain of up to three such links.
    for (int i = 0; i < 3; ++i) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

TEST(DashboardStartSteps, ProjectDialogCompletesTheStepAndIssueTaskDoesNot)
{
    StartStepShell shell;
    // A reference into the state's list, used just for the two changes below, before anything can
    // replace the list.
    ProjectInfo& project = shell.state.projects.first();
    project.location.clear();
    project.projectManager.clear();
    bool saved = false;
    // Stored before the page is built, so the database also holds the project without place and
    // manager and the step starts out open.
    shell.state.saveWorkspace([&] { saved = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return saved; }));

    std::unique_ptr<QWidget> page(shell.state.modules().page(shell.state, 0));
    page->setParent(&shell.window);
    page->resize(1300, 900);
    page->show();
    // The tiles appear after a load, so the first lookup has to wait for them.
    ASSERT_TRUE(ShellTest::settle([&] { return stepTile(page.get(), ProjectStartStep::project) != nullptr; }));
    EXPECT_FALSE(stepTile(page.get(), ProjectStartStep::project)->property("done").toBool());

    QTest::mouseClick(stepTile(page.get(), ProjectStartStep::project), Qt::LeftButton, {}, QPoint(20, 20));
    auto* dialog = shell.shownDialog<ProjectDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("project.location"))->setText(QStringLiteral("Graz"));
    dialog->findChild<QLineEdit*>(QStringLiteral("project.manager"))->setText(QStringLiteral("Eva Gruber"));
    // Baseline for both dialogs: closing the project dialog adds one, closing the issue dialog a
    // second.
    const int refresh = shell.dashboard().startChecklistRefresh;
    // The dialog may be deleted when it closes, which would leave `dialog` dangling. The guarded
    // pointer turns null in that case, so gone and hidden both count as closed.
    QPointer<QDialog> open(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("project.save"))->click();
    ASSERT_TRUE(ShellTest::settle([&] { return !open || !open->isVisible(); }));
    EXPECT_EQ(shell.dashboard().startChecklistRefresh, refresh + 1);
    ASSERT_TRUE(ShellTest::settle([&] {
        // The tile is fetched on each pass and checked for null, because the refresh may be
        // rebuilding the page meanwhile.
        QWidget* tile = stepTile(page.get(), ProjectStartStep::project);
        return tile && tile->property("done").toBool();
    }));

    // A task is no defect: the issue step stays open.
    QTest::mouseClick(stepTile(page.get(), ProjectStartStep::issue), Qt::LeftButton, {}, QPoint(20, 20));
    auto* issue = shell.shownDialog<IssueDialog>();
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->windowTitle(), QStringLiteral("Aufgabe erstellen"));
    issue->findChild<QLineEdit*>(QStringLiteral("issue.dialog.title"))->setText(QStringLiteral("Zufahrt klären"));
    QPointer<QDialog> issueOpen(issue);
    issue->findChild<QPushButton*>(QStringLiteral("issue.dialog.save"))->click();
    ASSERT_TRUE(ShellTest::settle([&] { return !issueOpen || !issueOpen->isVisible(); }));
    // The dialog's end comes after its save.
    EXPECT_TRUE(ShellTest::settle([&] { return shell.dashboard().startChecklistRefresh == refresh + 2; }));
    ASSERT_EQ(ProjectIssueRepository().list(shell.project()).size(), 1);
    // The next check expects no change, so there is nothing to settle on. Without this wait it
    // could pass merely because the reload had not come back yet.
    settleLoads();
    EXPECT_FALSE(stepTile(page.get(), ProjectStartStep::issue)->property("done").toBool());
    EXPECT_TRUE(stepTile(page.get(), ProjectStartStep::project)->property("done").toBool());
}

} // namespace
