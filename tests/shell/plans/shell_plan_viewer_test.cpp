/*
 * Follows a plan's PDF from the call that opens it to the page that displays it. openPlanViewer
 * puts the plan and revision into ShellPlansState and triggers a redraw, upon which the module
 * page shows an embedded viewer whose session holds the PDFs as tabs. Control also runs the other
 * way: switching tabs, going back or asking for an own window changes the shell's state. Pages
 * load and disappear with a delay, so the tests wait with showsPdf or gone before they rely on the
 * result. freshStart comes before the state or window in each test, and its folder takes the PDFs
 * written for it.
 */
#include "core/plan/planviewer_storage.h"
#include "modules.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_viewer_page.h"
#include "shell/plans/plans_module_page.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/pdf_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// The common tail of the message. Each case puts the plan number and revision in front of it, so
// the full text is compared.
const QString noPdfEnd =
    QStringLiteral(" ist keine PDF hinterlegt. Über ⋮ › „Neue Revision hinzufügen“ eine PDF zuordnen.");

// Writes a PDF with one page. A failed write is reported as an empty path, which a caller can
// assert on before using it.
QString writePdf(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    const bool written = ZarnPdfFixture::write(
        path, {{QSizeF(420, 297), [](QPainter& p) { ZarnPdfFixture::text(p, 40, 60, QStringLiteral("Grundriss")); }}});
    return written ? path : QString();
}

// Returns a reference into state.plans: writing through it changes the stored plan, while
// assigning it to a ProjectPlan makes an independent copy. The tests use both. An unknown number
// throws, as there is no plan to refer to.
ProjectPlan& planOf(ZarnovaShellState& state, const QString& number)
{
    for (ProjectPlan& plan : state.plans)
        if (plan.number == number)
            return plan;
    throw std::logic_error("no such plan");
}

// The text of a pill, whether it is a label or holds one.
QString textOf(const QWidget* widget)
{
    // A missing widget reads as empty text, so an empty result alone does not tell a missing pill
    // from one without text.
    if (!widget)
        return {};
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    const auto* inner = widget->findChild<QLabel*>();
    return inner ? inner->text() : QString();
}

// Deleted widgets go at the loop's next turn, which the tests have no loop for.
bool gone(const QPointer<PlanViewerPage>& page)
{
    return settle([&] {
        // A null receiver covers the objects of this thread. The event type has to be named,
        // because ordinary event processing outside a running loop leaves deferred deletions
        // waiting. The QPointer turns null once the page is really destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    });
}

// The shown module page of module 2 and its parts.
struct PlansWindow : ShellMainWindow {
    // The cast gives null while another module's page is shown. The accessors below pass that null
    // on, and they look the page up on each call because a redraw may have replaced it.
    PlansModulePage* module() { return qobject_cast<PlansModulePage*>(shell->modulePage()); }
    EmbeddedPlanViewer* viewer()
    {
        PlansModulePage* page = module();
        return page ? page->viewer() : nullptr;
    }
    PlanViewerPage* page()
    {
        EmbeddedPlanViewer* shown = viewer();
        return shown ? shown->page() : nullptr;
    }
    QString pill()
    {
        EmbeddedPlanViewer* shown = viewer();
        return shown ? textOf(shown->findChild<QWidget*>(QStringLiteral("plans.viewer.revision"))) : QString();
    }
    // Waits until the viewer's page shows that PDF as its active tab.
    bool showsPdf(const QString& path)
    {
        // The page is fetched anew on every poll, since opening a plan can create the viewer
        // during the wait.
        return settle([&] {
            PlanViewerPage* shown = page();
            if (!shown)
                return false;
            const PlanStateDocument& document = shown->session().document().data();
            // A negative index means that no tab is active. value() yields an empty string for an
            // index past the end, where at() would be out of bounds.
            return document.activePdfIndex >= 0 && document.openPdfPaths.value(document.activePdfIndex) == path;
        });
    }
};

} // namespace

TEST(ShellPlanViewer, RevisionWithoutPdfIsNamedAndTheManagerStays)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    state.moduleIndex = ShellPlansState::moduleIndex;
    // The page is built directly on the state and is never shown, which is why visibility is asked
    // with isVisibleTo at the end.
    PlansModulePage module(state);
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    QSignalSpy redraws(&state, &ZarnovaShellState::changed);
    const ProjectPlan plan = planOf(state, QStringLiteral("A-B-201"));
    PlanRevision blank = plan.revisions.at(1);
    blank.localPath = QStringLiteral("   ");

    // The first case passes no revision, so the current one is chosen and named in the message.
    // The second passes revision 0 explicitly, and three spaces must count as no path.
    const struct {
        std::optional<PlanRevision> revision;
        QString named;
    } cases[] = {
        {std::nullopt, QStringLiteral("Zu A-B-201 · Revision A")}, // the current revision has no path
        {blank, QStringLiteral("Zu A-B-201 · Revision 0")},        // a blank path counts as none
    };
    for (const auto& c : cases) {
        // Emptied for each case so that exactly one message per call can be required. The redraw
        // spy is not cleared and covers both calls together.
        snacks.clear();
        ShellPlans::openPlanViewer(state, plan, c.revision);
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_EQ(snacks.at(0).at(0).toString(), c.named + noPdfEnd);
        EXPECT_EQ(snacks.at(0).at(1).toInt(), 6000);
    }
    // The refusal comes before any change to the state: no redraw, no open viewer, and the manager
    // stays in place.
    EXPECT_EQ(redraws.size(), 0);
    EXPECT_FALSE(state.moduleState<ShellPlansState>().planViewerOpen);
    EXPECT_FALSE(module.viewer());
    ASSERT_TRUE(module.manager());
    EXPECT_TRUE(module.manager()->isVisibleTo(&module));
}

TEST(ShellPlanViewer, PlanOpensUnderTheBarAndAnotherRevisionGoesToTheSamePage)
{
    const QString appData = freshStart();
    PlansWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    const QString current = writePdf(appData, QStringLiteral("A-B-201_A.pdf"));
    const QString archived = writePdf(appData, QStringLiteral("A-B-201_0.pdf"));
    ASSERT_FALSE(current.isEmpty());
    // A reference, so the paths and file names go into the state itself. The copy taken further
    // down already contains them.
    ProjectPlan& stored = planOf(state, QStringLiteral("A-B-201"));
    stored.revisions[0].localPath = current;
    stored.revisions[0].fileName = QStringLiteral("A-B-201_A.pdf");
    stored.revisions[1].localPath = archived;
    stored.revisions[1].fileName = QStringLiteral("A-B-201_0.pdf");
    const ProjectPlan plan = stored;

    QSignalSpy redraws(&state, &ZarnovaShellState::changed);
    ShellPlans::openPlanViewer(state, plan);
    // Module index, plan, revision and open flag all change within a single redraw, so listeners
    // get one signal for the whole step.
    EXPECT_EQ(redraws.size(), 1);
    // A reference to the live state. The checks after the click on the back button read the new
    // values through it.
    const ShellPlansState& plans = state.moduleState<ShellPlansState>();
    EXPECT_EQ(state.moduleIndex, 2);
    EXPECT_TRUE(plans.planViewerOpen);
    EXPECT_EQ(plans.viewerRevision->id, "plan-b-2og-a");
    // The page and its session are dereferenced from here on, so the test stops if the PDF does
    // not appear.
    ASSERT_TRUE(window.showsPdf(current));
    EXPECT_EQ(window.pill(), "REV A");
    EmbeddedPlanViewer* viewer = window.viewer();
    const ProjectInfo& project = state.activeProject();
    EXPECT_EQ(viewer->findChild<QLabel*>("plans.viewer.project")->text(), project.number + " · " + project.name);
    // The bar joins plan number, title, building and floor with " · ".
    EXPECT_EQ(viewer->findChild<QLabel*>("plans.viewer.plan")->text(),
              "A-B-201 · Grundriss 2. OG Haus B · Haus B · 2. OG");
    EXPECT_FALSE(viewer->findChild<QLabel*>("plans.viewer.placeholder")->isVisibleTo(viewer));
    const PlanViewerParams& params = window.page()->session().params();
    EXPECT_EQ(params.projectId, project.id);
    EXPECT_EQ(params.planId, std::optional<QString>("plan-b-2og"));
    EXPECT_EQ(params.revisionLabel, std::optional<QString>("A"));
    EXPECT_EQ(params.initialPdfName, std::optional<QString>("A-B-201_A.pdf"));
    // Only the presence of these callbacks is checked here: an empty std::function would convert
    // to false.
    EXPECT_TRUE(params.onOpenInOwnWindow);
    EXPECT_TRUE(params.choosePlan);
    EXPECT_TRUE(params.onLivePlanIssues);
    EXPECT_TRUE(params.roomContours);

    // "Öffnen" of the archived revision: the same page, a second tab, the bar names revision 0.
    const QPointer<PlanViewerPage> first = window.page();
    ShellPlans::openPlanViewer(state, plan, plan.revisions.at(1));
    ASSERT_TRUE(window.showsPdf(archived));
    EXPECT_EQ(window.page(), first.data());
    EXPECT_EQ(first->session().document().data().openPdfPaths, (QStringList{current, archived}));
    EXPECT_EQ(window.pill(), "REV 0");

    // Back to the plan manager: the viewer goes and its state is on disk.
    QTest::mouseClick(viewer->findChild<QAbstractButton*>("plans.viewer.back"), Qt::LeftButton);
    EXPECT_FALSE(plans.planViewerOpen);
    EXPECT_FALSE(plans.viewerPlan);
    EXPECT_FALSE(plans.viewerRevision);
    ASSERT_TRUE(gone(first));
    ASSERT_TRUE(window.module());
    EXPECT_TRUE(window.module()->manager()->isVisible());
    // Read after the page is gone, since closing the viewer is what leaves its state on disk. The
    // file belongs to the project and lists both tabs in the order they were opened.
    const std::optional<ordered_json> saved = PlanviewerStorage(project.id).load();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["openPdfPaths"], (ordered_json{current.toStdString(), archived.toStdString()}));
}

TEST(ShellPlanViewer, TheBarFollowsTheActiveTab)
{
    const QString appData = freshStart();
    PlansWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    const QString current = writePdf(appData, QStringLiteral("A-B-201_A.pdf"));
    const QString archived = writePdf(appData, QStringLiteral("A-B-201_0.pdf"));
    // Its path is not entered in any revision, so the bar has to manage without one.
    const QString loose = writePdf(appData, QStringLiteral("Skizze.pdf"));
    ProjectPlan& stored = planOf(state, QStringLiteral("A-B-201"));
    stored.revisions[0].localPath = current;
    stored.revisions[1].localPath = archived;
    const ProjectPlan plan = stored;
    ShellPlans::openPlanViewer(state, plan);
    ASSERT_TRUE(window.showsPdf(current));
    ShellPlans::openPlanViewer(state, plan, plan.revisions.at(1));
    ASSERT_TRUE(window.showsPdf(archived));
    EXPECT_EQ(window.pill(), "REV 0");

    // The user goes back to the first tab: bar and the shell's wish name revision A, and a later
    // redraw leaves the tab where it is.
    PlanViewerSession& session = window.page()->session();
    // The tab changes inside the viewer, without openPlanViewer. The viewer has to report revision
    // A back to the shell's state. If revision 0 stayed there, the next redraw would bring its tab
    // to the front again.
    session.activatePdfIndex(0);
    ASSERT_TRUE(window.showsPdf(current));
    EXPECT_TRUE(settle([&] { return window.pill() == "REV A"; }));
    const ShellPlansState& plans = state.moduleState<ShellPlansState>();
    EXPECT_EQ(plans.viewerRevision->id, "plan-b-2og-a");
    EXPECT_EQ(window.viewer()->shownRevision()->id, "plan-b-2og-a");
    // An empty change still triggers a redraw, and that is all this line is for.
    state.redraw([] {});
    EXPECT_TRUE(window.showsPdf(current));
    EXPECT_EQ(window.pill(), "REV A");

    // A PDF of no plan: the bar names its tab without a revision.
    session.openPdfFromPath(loose, QStringLiteral("Skizze.pdf"));
    ASSERT_TRUE(window.showsPdf(loose));
    // The bar catches up after the tab change, so its text is polled.
    EXPECT_TRUE(settle([&] { return window.pill().isEmpty(); }));
    const QString label = window.viewer()->findChild<QLabel*>("plans.viewer.plan")->text();
    EXPECT_TRUE(label.contains(QStringLiteral("Skizze"))) << label.toStdString();
    state.redraw([] {});
    EXPECT_TRUE(window.showsPdf(loose));
}

TEST(ShellPlanViewer, WithoutAMarkedRevisionTheFirstIsShown)
{
    const QString appData = freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    // A copy: the plans in the state keep their marks, and what is tested is the plan handed to
    // openPlanViewer.
    ProjectPlan plan = planOf(state, QStringLiteral("A-B-201"));
    for (PlanRevision& revision : plan.revisions) {
        revision.isCurrent = false;
        // Each revision gets its own PDF, named after its id, so the path in the viewer's
        // parameters shows which revision was chosen.
        revision.localPath = writePdf(appData, revision.id + QStringLiteral(".pdf"));
    }
    ShellPlans::openPlanViewer(state, plan);
    EXPECT_EQ(state.moduleState<ShellPlansState>().viewerRevision->revision, "A");

    // A viewer state without revision shows the current one of the plan by the same rule.
    state.moduleState<ShellPlansState>().viewerRevision.reset();
    EmbeddedPlanViewer viewer(state);
    ASSERT_TRUE(viewer.shownRevision());
    EXPECT_EQ(viewer.shownRevision()->id, "plan-b-2og-a");
    EXPECT_EQ(textOf(viewer.findChild<QWidget*>("plans.viewer.revision")), "REV A");
    EXPECT_EQ(viewer.page()->session().params().initialPdfPath, plan.revisions.at(0).localPath);
}

TEST(ShellPlanViewer, AnotherProjectGetsANewViewerPage)
{
    const QString appData = freshStart();
    PlansWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    ASSERT_GE(state.projects.size(), 2);
    const QString pdf = writePdf(appData, QStringLiteral("plan.pdf"));
    ProjectPlan first = planOf(state, QStringLiteral("A-B-201"));
    first.revisions[0].localPath = pdf;
    ShellPlans::openPlanViewer(state, first);
    ASSERT_TRUE(window.showsPdf(pdf));
    const QPointer<PlanViewerPage> before = window.page();

    const ProjectInfo other = state.projects.at(1);
    // Switching the project closes the viewer by itself, before the second plan is opened.
    state.setActiveProject(other.id);
    EXPECT_FALSE(state.moduleState<ShellPlansState>().planViewerOpen);
    // Both plans use the same PDF, so the path cannot tell the two pages apart. The guarded
    // pointer to the old page and the project id of the new one do that. The id "other-plan" is
    // made up: the viewer works from the plan passed in.
    ProjectPlan second = first;
    second.projectId = other.id;
    second.planId = QStringLiteral("other-plan");
    ShellPlans::openPlanViewer(state, second);
    ASSERT_TRUE(window.showsPdf(pdf));
    EXPECT_TRUE(gone(before));
    EXPECT_EQ(window.page()->session().params().projectId, other.id);
    EXPECT_EQ(window.viewer()->findChild<QLabel*>("plans.viewer.project")->text(), other.number + " · " + other.name);
}

TEST(ShellPlanViewer, FailedOwnWindowShowsThePlanEmbeddedAgain)
{
    const QString appData = freshStart();
    PlansWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    ProjectPlan plan = planOf(state, QStringLiteral("A-B-201"));
    // Again a copy, so the PDF path exists just in the plan passed in. The way back to the
    // embedded viewer must use that plan and not look it up in the state.
    plan.revisions[1].localPath = writePdf(appData, QStringLiteral("rev0.pdf"));
    // What the stored viewer state holds when the start is tried: the embedded viewer's final save
    // must come first, or the own window opens without it.
    std::optional<ordered_json> savedAtStart;
    const QString projectId = state.activeProject().id;
    // The callback supplies the program path when the start is tried, which makes it the right
    // moment to read the saved state. Its path does not exist, so the start has to fail.
    useViewerProgram(state.services(), [&savedAtStart, projectId] {
        savedAtStart = PlanviewerStorage(projectId).load();
        return QStringLiteral("/nonexistent/zarnova_app");
    });
    ShellPlans::openPlanViewer(state, plan, plan.revisions.at(1));
    ASSERT_TRUE(window.showsPdf(*plan.revisions.at(1).localPath));
    const QPointer<PlanViewerPage> embedded = window.page();
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);

    // The viewer's own file menu entry.
    QElapsedTimer timer;
    timer.start();
    // Calls the callback directly instead of going through the menu. It closes the embedded viewer
    // at once and leaves the module index alone, and the start is tried afterwards.
    embedded->session().params().onOpenInOwnWindow();
    const ShellPlansState& plans = state.moduleState<ShellPlansState>();
    EXPECT_FALSE(plans.planViewerOpen);
    EXPECT_EQ(state.moduleIndex, 2);
    // The flag turns true again once the failed start has been noticed. The reference reads the
    // live state on each poll.
    ASSERT_TRUE(settle([&] { return plans.planViewerOpen; }));
    // The clock started before the callback, so closing, waiting and the failed start together
    // must take at least 300 ms.
    EXPECT_GE(timer.elapsed(), 300);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks.at(0).at(0).toString().startsWith(
        QStringLiteral("Separates Planviewer-Fenster konnte nicht geöffnet werden: ")));
    EXPECT_EQ(plans.viewerPlan->planId, "plan-b-2og");
    // The requested revision survives the detour: it is revision 0 again, not the current revision
    // A.
    EXPECT_EQ(plans.viewerRevision->id, "plan-b-2og-0");
    ASSERT_TRUE(window.showsPdf(*plan.revisions.at(1).localPath));
    EXPECT_TRUE(gone(embedded)); // the embedded viewer was closed in between
    EXPECT_EQ(window.pill(), "REV 0");
    // Empty if the callback did not run or found nothing stored. Checking it first keeps the
    // dereference below valid.
    ASSERT_TRUE(savedAtStart.has_value());
    EXPECT_EQ((*savedAtStart)["openPdfPaths"], (ordered_json{plan.revisions.at(1).localPath->toStdString()}));
}

TEST(ShellPlanViewer, TheWindowFitsASmallScreenWithThePlanManagerAndTheViewer)
{
    const QString appData = freshStart();
    PlansWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    ASSERT_TRUE(window.openModule(ShellPlansState::moduleIndex));
    QWidget* top = window.app.window();
    const QSize small(1024, 700);
    // Every named control of the page lies inside the window and is not cut by its parent.
    const auto fits = [&](const QStringList& names) {
        // Done on every call, because the content has changed since the last one. Layouts settle
        // when events are processed, and positions read before that could be old.
        top->resize(small);
        QCoreApplication::processEvents();
        QStringList outside;
        // A window does not shrink below its minimum size, so the hint and the size actually
        // reached are both compared with 1024 x 700.
        if (top->minimumSizeHint().width() > small.width() || top->minimumSizeHint().height() > small.height() ||
            top->size() != small)
            outside << QStringLiteral("window %1x%2").arg(top->width()).arg(top->height());
        for (const QString& name : names) {
            auto* widget = top->findChild<QWidget*>(name);
            if (!widget || !widget->isVisible()) {
                outside << name + QStringLiteral(" (nicht sichtbar)");
                continue;
            }
            const QRect inTop(widget->mapTo(top, QPoint(0, 0)), widget->size());
            bool shown = true;
            // Every ancestor must contain the whole control, as each one clips its children: in a
            // scroll area a control can lie within the window and still be cut off. The top window
            // is let through here and tested on the next line. There a control 30 wide at x 1000
            // ends at 1029, past the last column 1023, and is reported.
            for (QWidget* parent = widget->parentWidget(); parent && shown; parent = parent->parentWidget())
                shown = QRect(parent->mapTo(top, QPoint(0, 0)), parent->size()).contains(inTop) || parent == top;
            if (!shown || !top->rect().contains(inTop))
                outside << name;
        }
        return outside;
    };
    EXPECT_EQ(fits({"plans.openCad", "plans.new", "plans.search", "plans.count"}), QStringList());

    const QString pdf = writePdf(appData, QStringLiteral("A-B-201_A.pdf"));
    ProjectPlan& stored = planOf(state, QStringLiteral("A-B-201"));
    stored.revisions[0].localPath = pdf;
    ShellPlans::openPlanViewer(state, stored);
    ASSERT_TRUE(window.showsPdf(pdf));
    EXPECT_EQ(fits({"pv.status", "pv.inspector", "plans.viewer.back"}), QStringList());
    // The quantity panel takes less than its height where the window has no room, and wraps its filters.
    window.page()->session().quantities().toggleBottomPanel();
    EXPECT_EQ(fits({"pv.status", "pv.inspector", "pv.quantity.filter.reset", "pv.quantity.search"}), QStringList());

    // The issue center's filters wrap as well.
    ASSERT_TRUE(window.openModule(5));
    EXPECT_EQ(fits({"issues.create", "issues.count", "issues.filter.basis"}), QStringList());
}
