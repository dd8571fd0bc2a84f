// The layout switches of the session: side panels, focus mode, legend, and their state file keys.
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/session_state_access.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Shared by the seeding in LayoutEnv, the session parameters and the state file name, so all three
// refer to the same project.
const QString layoutProject = QStringLiteral("p-layout");

// Must be the first local of a test: locals die in reverse order, so the sessions are destroyed
// before this destructor waits for the remaining background work.
struct LayoutEnv {
    LayoutEnv()
    {
        ZarnTestDatabase::fresh();
        ZarnTestDatabase::insertProject(layoutProject);
    }
    ~LayoutEnv() { ZarnAsync::waitForIdle(); }

    // A loaded session without a host and without a plan.
    static std::unique_ptr<PlanViewerSession> loaded()
    {
        PlanViewerParams params;
        params.projectId = layoutProject;
        auto session = std::make_unique<PlanViewerSession>(std::move(params));
        session->start();
        // The wait runs the event loop while it polls, which lets the load finish. A function that
        // returns a value cannot use ASSERT, so a timeout is recorded as a failure and the
        // unloaded session is still returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->state().loaded; }, 5000));
        return session;
    }

    static ordered_json savedState()
    {
        QFile file(ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') +
                   PlanviewerStorage::stateFileName(layoutProject));
        // A file that cannot be opened gives a null json. Calling value() on null throws instead
        // of returning the fallback, so a missing file fails the test and does not pass for a set
        // of defaults.
        return file.open(QIODevice::ReadOnly) ? ZarnJson::parse(file.readAll()) : ordered_json();
    }
};

// The defaulted comparison and the stream operator below let EXPECT_EQ compare all three flags at
// once and print them readably on a mismatch.
struct Panels {
    bool left;
    bool right;
    bool focus;
    bool operator==(const Panels&) const = default;
};

Panels panelsOf(const PlanViewerSession& session)
{
    const PlanStateDocument& doc = session.document().data();
    return {doc.leftPanelVisible, doc.rightPanelVisible, doc.planFocusMode};
}

std::ostream& operator<<(std::ostream& out, const Panels& p)
{
    return out << "left " << p.left << " right " << p.right << " focus " << p.focus;
}

} // namespace

// Focus mode has to remember the two side panels separately. With left shown and right hidden,
// switching it on hides both, and switching it off brings back left only. Showing a panel by hand
// during focus mode ends it without restoring the other one.
TEST(PlanViewerLayoutSession, PanelTogglesAndFocusModeKeepWhatTheUserDidNotTouch)
{
    LayoutEnv env;
    auto session = LayoutEnv::loaded();
    using Op = void (PlanNavigationController::*)();
    struct Step {
        const char* what;
        Op op;
        Panels after;
    };
    // One walk through the switches; each step starts where the last one ended.
    const std::vector<Step> steps = {
        {"hide right", &PlanNavigationController::toggleRightPanel, {true, false, false}},
        {"focus on with right hidden", &PlanNavigationController::togglePlanFocusMode, {false, false, true}},
        {"focus off: left back, right still hidden",
         &PlanNavigationController::togglePlanFocusMode,
         {true, false, false}},
        {"focus on again", &PlanNavigationController::togglePlanFocusMode, {false, false, true}},
        {"showing left ends focus, right stays hidden",
         &PlanNavigationController::toggleLeftPanel,
         {true, false, false}},
        {"exit outside focus does nothing", &PlanNavigationController::exitPlanFocusMode, {true, false, false}},
        {"focus afresh remembers the current panels",
         &PlanNavigationController::togglePlanFocusMode,
         {false, false, true}},
        {"showing right ends focus, left stays hidden",
         &PlanNavigationController::toggleRightPanel,
         {false, true, false}},
        {"focus on", &PlanNavigationController::togglePlanFocusMode, {false, false, true}},
        {"exit gives back what focus mode hid", &PlanNavigationController::exitPlanFocusMode, {false, true, false}},
        {"show left", &PlanNavigationController::toggleLeftPanel, {true, true, false}},
    };
    // The order of the steps matters, since nothing is reset between them. After one failure the
    // walk goes on from the wrong state, so the first reported step is the one to look at.
    for (const Step& step : steps) {
        (session->navigation().*step.op)();
        EXPECT_EQ(panelsOf(*session), step.after) << step.what;
    }
    EXPECT_TRUE(session->savePending());
}

TEST(PlanViewerLayoutSession, LegendSwitchPersistsWithoutAPlan)
{
    LayoutEnv env;
    auto session = LayoutEnv::loaded();
    // Guards the premise of the test: no plan is open, so the switch cannot depend on an active
    // one.
    ASSERT_TRUE(session->document().data().openPdfPaths.isEmpty());
    session->navigation().toggleQuantityLegend();
    EXPECT_TRUE(session->document().data().showQuantityLegend);
    EXPECT_TRUE(session->savePending());
    // Writes the pending save; the state file is read only after this.
    session->closeDown();
    EXPECT_EQ(LayoutEnv::savedState().value("showQuantityLegend", false), true);
    session.reset();

    auto again = LayoutEnv::loaded();
    EXPECT_TRUE(again->document().data().showQuantityLegend);
    // Toggling from the loaded value must give false, which shows that the switch works on the
    // restored state and not on a default.
    again->navigation().toggleQuantityLegend();
    EXPECT_FALSE(again->document().data().showQuantityLegend);
}

TEST(PlanViewerLayoutSession, NineLayoutKeysRoundTripThroughTheStateFile)
{
    LayoutEnv env;
    auto session = LayoutEnv::loaded();
    // Focus mode on over a hidden right panel, so every flag differs from its default.
    session->navigation().toggleRightPanel();
    session->navigation().togglePlanFocusMode();
    session->navigation().toggleQuantityLegend();
    // Writing through this reference goes past the navigation controller, so the save has to be
    // scheduled by hand below.
    PlanStateDocument& doc = arrangeDocument(*session);
    doc.bottomPanelVisible = true;
    // 412.5 has an exact binary form, so the comparisons after the round trip need no tolerance.
    doc.bottomPanelHeight = 412.5;
    doc.showToolbarLabels = true;
    session->scheduleSave();
    session->closeDown();

    const ordered_json saved = LayoutEnv::savedState();
    const ordered_json expected = {
        {"leftPanelVisible", false},  {"rightPanelVisible", false},    {"bottomPanelVisible", true},
        {"bottomPanelHeight", 412.5}, {"showQuantityLegend", true},    {"showToolbarLabels", true},
        {"planFocusMode", true},      {"focusRestoreLeftPanel", true}, {"focusRestoreRightPanel", false},
    };
    // A key missing from the file falls back to null, which equals none of the expected values, so
    // absence is reported under the key's name.
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(saved.value(key, ordered_json()), value) << key;
    session.reset();

    auto again = LayoutEnv::loaded();
    const PlanStateDocument& loaded = again->document().data();
    EXPECT_FALSE(loaded.leftPanelVisible);
    EXPECT_FALSE(loaded.rightPanelVisible);
    EXPECT_TRUE(loaded.bottomPanelVisible);
    EXPECT_EQ(loaded.bottomPanelHeight, 412.5);
    EXPECT_TRUE(loaded.showQuantityLegend);
    EXPECT_TRUE(loaded.showToolbarLabels);
    EXPECT_TRUE(loaded.planFocusMode);
    EXPECT_TRUE(loaded.focusRestoreLeftPanel);
    EXPECT_FALSE(loaded.focusRestoreRightPanel);
    // The restored focus mode ends as it would have before closing.
    again->navigation().exitPlanFocusMode();
    // The stored restore flags are left true and right false, so leaving focus mode shows the left
    // panel only.
    EXPECT_EQ(panelsOf(*again), (Panels{true, false, false}));
}

TEST(PlanViewerLayoutSession, RevisionOverlayTakesPrecedenceOverTheSplitView)
{
    LayoutEnv env;
    auto session = LayoutEnv::loaded();
    // A live reference into the session: the flags set here are seen by the next splitViewShown()
    // call without any notification.
    PlanViewerPageState& state = arrangeState(*session);
    EXPECT_FALSE(session->navigation().splitViewShown());
    state.splitViewEnabled = true;
    EXPECT_TRUE(session->navigation().splitViewShown());
    state.revisionOverlayEnabled = true;
    EXPECT_FALSE(session->navigation().splitViewShown());
    // The split view flag itself is kept for when the overlay ends.
    EXPECT_TRUE(state.splitViewEnabled);
}
