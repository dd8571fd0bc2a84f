// The tools drawer's words, the stamp and capture arming and the toolbar's switches on a session
// without widgets.
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const QString toolOpsProject = QStringLiteral("p-tool-ops");

// Counts the split view questions, which it declines.
class ToolOpsHost : public RecordingHost {
public:
    // Raised only by askSplitView, so a test can tell from it whether an action opened the
    // question at all.
    int splitQuestions = 0;

    std::optional<int> askSplitView(const QStringList&, int, bool) override
    {
        ++splitQuestions;
        // An empty answer means no plan was chosen, so the split view stays off. That is why
        // "compare" is still unlit after its question in the drawer test.
        return std::nullopt;
    }
};

// The member order matters. The host comes first because the session is handed its address, and
// the references below are taken from the loaded session. Members are destroyed in reverse, so the
// host outlives the session that reports to it.
struct ToolOpsFixture {
    ToolOpsHost host;
    LoadedSession loaded{toolOpsProject, &host};
    PlanViewerSession& session = *loaded.session;
    // Tests write through this and the two references below directly, which sets a field without
    // running the controller steps that would normally go with it.
    PlanStateDocument& doc = arrangeDocument(session);
    PlanViewerPageState& state = arrangeState(session);
    PlanSelection& sel = arrangeSelection(session);

    // Appends to the open plans and makes the first one active. The numbering starts at 0 on each
    // call, so calling it twice with 1 leaves two entries, both "/plans/0.pdf"; the layers test
    // relies on that second entry.
    void openPlans(int count)
    {
        for (int i = 0; i < count; ++i) {
            doc.openPdfPaths << QStringLiteral("/plans/%1.pdf").arg(i);
            doc.openPdfNames << QStringLiteral("Plan %1").arg(i);
        }
        doc.activePdfIndex = 0;
    }
};

// Asks the menu about each word in the order of the list below, so an expected result has to
// follow that order too, whatever order the state was set in.
QStringList activeWords(PlanViewerSession& session)
{
    static const QStringList words{
        "hand",   "select", "pen",    "marker",     "text",      "note",    "arrow",    "rectangle",
        "cloud",  "line",   "length", "area",       "perimeter", "angle",   "height",   "count",
        "defect", "task",   "rfi",    "quantities", "layers",    "compare", "polyline", "download",
    };
    QStringList active;
    for (const QString& word : words)
        if (session.menu().overflowToolActive(word))
            active << word;
    return active;
}

} // namespace

TEST(PlanToolOpsTest, OverflowWordsLightAfterToolKindObjectAndSwitches)
{
    ToolOpsFixture f;
    EXPECT_EQ(activeWords(f.session), QStringList{"hand"});

    struct Case {
        // A std::function rather than a plain function pointer, because the last case captures the
        // fixture to reach the document.
        std::function<void(PlanViewerPageState&, PlanSelection&)> set;
        QStringList active;
    };
    const Case cases[] = {
        {[](PlanViewerPageState& s, PlanSelection&) { s.tool = PlanTool::perimeter; }, {"perimeter"}},
        // A tool without a drawer word lights nothing.
        {[](PlanViewerPageState& s, PlanSelection&) { s.tool = PlanTool::polyline; }, {}},
        {[](PlanViewerPageState& s, PlanSelection& sel) {
             // The tool and the armed kind are lit independently, so one state gives two words
             // here.
             s.tool = PlanTool::select;
             sel.markupKind = PlanMarkupKind::height;
         },
         {"select", "height"}},
        {[](PlanViewerPageState& s, PlanSelection& sel) {
             s.tool = PlanTool::select;
             // The callout kind adds no word of its own, so the second lit word can come only from
             // the pending object type.
             sel.markupKind = PlanMarkupKind::callout;
             sel.pendingObjectType = ProjectObjectType::rfi;
         },
         {"select", "rfi"}},
        {[&f](PlanViewerPageState& s, PlanSelection&) {
             s.tool = PlanTool::count;
             f.doc.bottomPanelVisible = true;
             s.revisionOverlayEnabled = true;
             // The split view is on together with the overlay, yet "compare" is not among the
             // expected words; "layers" is.
             s.splitViewEnabled = true;
         },
         {"count", "quantities", "layers"}},
    };
    for (const Case& c : cases) {
        PlanViewerPageState& s = f.state;
        PlanSelection& sel = f.sel;
        // The cases share one fixture, so what an earlier case switched on has to be cleared
        // first. The tool needs no reset because each case sets it.
        sel.markupKind.reset();
        sel.pendingObjectType.reset();
        f.doc.bottomPanelVisible = false;
        s.revisionOverlayEnabled = false;
        s.splitViewEnabled = false;
        c.set(s, sel);
        EXPECT_EQ(activeWords(f.session), c.active);
    }
}

TEST(PlanToolOpsTest, DrawerToolWordSetsOnlyTheToolWhileKindsArmThroughTheirActivation)
{
    ToolOpsFixture f;
    f.openPlans(1);
    f.session.markups().activateMarkup(PlanMarkupKind::cloud);
    // A half-finished room trace, set by hand so that the steps below can show which words end it
    // and which leave it alone.
    f.state.tracePoints = {QPointF(1, 1)};
    f.state.roomTracing = true;
    f.session.menu().activateToolFromOverflow(QStringLiteral("hand"));
    EXPECT_EQ(f.state.tool, PlanTool::hand);
    // The tool word replaced the tool but left the armed kind, which is why "hand" and "cloud" are
    // lit together further down.
    EXPECT_EQ(f.sel.markupKind, PlanMarkupKind::cloud);
    EXPECT_TRUE(f.state.roomTracing);
    EXPECT_EQ(f.state.tracePoints.size(), 1);
    EXPECT_EQ(activeWords(f.session), (QStringList{"hand", "cloud"}));

    // "line" arms directly: the select tool, the kind, the trace ended.
    f.session.menu().activateToolFromOverflow(QStringLiteral("line"));
    EXPECT_EQ(f.state.tool, PlanTool::select);
    EXPECT_EQ(f.sel.markupKind, PlanMarkupKind::line);
    EXPECT_FALSE(f.state.roomTracing);

    // Unknown words and "compare" leave everything as it is (compare asks for the split view).
    f.session.menu().activateToolFromOverflow(QStringLiteral("Hand"));
    // The capital in "Hand" shows that words are matched by exact case, and "polyline" names a
    // tool but is no drawer word. Neither may change the tool or raise a question.
    f.session.menu().activateToolFromOverflow(QStringLiteral("polyline"));
    EXPECT_EQ(f.state.tool, PlanTool::select);
    EXPECT_EQ(f.host.splitQuestions, 0);
    f.session.menu().activateToolFromOverflow(QStringLiteral("compare"));
    EXPECT_EQ(f.host.splitQuestions, 1);
    // The host declined, so asking alone must not light the word.
    EXPECT_FALSE(f.session.menu().overflowToolActive(QStringLiteral("compare")));
}

TEST(PlanToolOpsTest, LayersSwitchTheOverlayWithTwoPlansAndAskForTheSplitViewWithOne)
{
    ToolOpsFixture f;
    f.openPlans(1);
    f.session.menu().activateToolFromOverflow(QStringLiteral("layers"));
    EXPECT_FALSE(f.state.revisionOverlayEnabled);
    // One plan gives nothing to lay over it, so the word falls back to the split view question.
    EXPECT_EQ(f.host.splitQuestions, 1);

    // The second call appends, so two plans are open now. That is the condition for switching the
    // overlay directly.
    f.openPlans(1);
    f.state.splitViewEnabled = true;
    f.session.menu().activateToolFromOverflow(QStringLiteral("layers"));
    EXPECT_TRUE(f.state.revisionOverlayEnabled);
    // Overlay and split view exclude each other on this path: switching the overlay on ends the
    // split view, and the question count stays at 1.
    EXPECT_FALSE(f.state.splitViewEnabled);
    EXPECT_EQ(f.host.splitQuestions, 1);
    f.session.menu().activateToolFromOverflow(QStringLiteral("layers"));
    EXPECT_FALSE(f.state.revisionOverlayEnabled);
}

TEST(PlanToolOpsTest, QuantitiesFlipTheBottomPanelWithoutASaveOfTheirOwn)
{
    ToolOpsFixture f;
    f.session.menu().activateToolFromOverflow(QStringLiteral("quantities"));
    EXPECT_TRUE(f.doc.bottomPanelVisible);
    // Has to be checked before the labels are switched below, because that switch leaves a save
    // pending.
    EXPECT_FALSE(f.session.savePending());
    f.session.menu().activateToolFromOverflow(QStringLiteral("quantities"));
    EXPECT_FALSE(f.doc.bottomPanelVisible);

    // The labels switch saves at once.
    f.session.menu().toggleToolbarLabels();
    EXPECT_TRUE(f.doc.showToolbarLabels);
    EXPECT_TRUE(f.session.savePending());
}

TEST(PlanToolOpsTest, StampAndScreenshotArmWithTheSelectToolAndEndAPlacement)
{
    ToolOpsFixture f;
    // A defect placement and the length tool are set first, so that each expectation below shows a
    // real change and not a default.
    f.sel.pendingObjectType = ProjectObjectType::defect;
    f.state.tool = PlanTool::length;
    f.session.menu().armStamp(QStringLiteral("FREIGEGEBEN"));
    EXPECT_EQ(f.state.tool, PlanTool::select);
    EXPECT_EQ(f.sel.markupKind, PlanMarkupKind::stamp);
    EXPECT_EQ(f.sel.pendingMarkupText, QStringLiteral("FREIGEGEBEN"));
    EXPECT_FALSE(f.sel.pendingObjectType);
    // Arming a stamp says nothing. The empty list is also the starting point for the count of 2 at
    // the end.
    EXPECT_TRUE(f.host.snacks.isEmpty());

    struct Case {
        PlanMarkupKind kind;
        QString snack;
    };
    // The rectangle comes last on purpose: the refused kind after the loop is expected to leave it
    // armed.
    const Case cases[] = {
        {PlanMarkupKind::screenshotEllipse, QStringLiteral("Runder Screenshot: zwei Eckpunkte wählen.")},
        {PlanMarkupKind::screenshotRect, QStringLiteral("Screenshot: zwei Eckpunkte wählen.")},
    };
    for (const Case& c : cases) {
        f.sel.pendingObjectType = ProjectObjectType::task;
        // A first corner left over from another markup. If it survived, the next click would be
        // taken as the second corner of the capture.
        f.state.markupStart = QPointF(5, 5);
        f.session.menu().armScreenshot(c.kind);
        EXPECT_EQ(f.sel.markupKind, c.kind);
        EXPECT_EQ(f.state.tool, PlanTool::select);
        EXPECT_FALSE(f.state.markupStart);
        EXPECT_FALSE(f.sel.pendingObjectType);
        // QList::value returns an empty string for an index out of range, so a missing message
        // fails the comparison instead of reading outside the list.
        EXPECT_EQ(f.host.snacks.value(f.host.snacks.size() - 1), c.snack);
    }

    // Only the two capture kinds arm a capture.
    f.session.menu().armScreenshot(PlanMarkupKind::cloud);
    EXPECT_EQ(f.sel.markupKind, PlanMarkupKind::screenshotRect);
    // One message from each pass of the loop; the refused kind added none.
    EXPECT_EQ(f.host.snacks.size(), 2);
}
