// The revision comparison's choice, alignment start and guards without a window.
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

#include <gtest/gtest.h>

namespace {

const QString revisionProject = QStringLiteral("p-revision-compare");

// Answers the link dialog with `answer` and keeps what it was shown.
class CompareHost : public RecordingHost {
public:
    struct Question {
        QStringList labels;
        int newIndex = 0;
        int oldIndex = 0;
    };
    QList<Question> questions;
    std::optional<std::pair<int, int>> answer;
    std::optional<std::pair<int, int>> askRevisionLink(const QStringList& labels, int newIndex, int oldIndex) override
    {
        questions.append({labels, newIndex, oldIndex});
        return answer;
    }
};

struct RevisionEnv {
    CompareHost host;
    LoadedSession loaded{revisionProject, &host};
    PlanViewerSession& session = *loaded.session;
    PlanViewerPageState& state = arrangeState(session);

    PlanStateDocument& doc() { return arrangeDocument(session); }

    void openPlans(int count, int active)
    {
        PlanStateDocument& doc = arrangeDocument(session);
        doc.openPdfPaths.clear();
        doc.openPdfNames.clear();
        for (int i = 0; i < count; ++i) {
            doc.openPdfPaths << QStringLiteral("/plaene/A-10%1.pdf").arg(i);
            doc.openPdfNames << QStringLiteral("A-10%1").arg(i);
        }
        doc.activePdfIndex = active;
    }
};

TEST(RevisionComparisonSession, ChooserPreselectsTheActivePlanAsNewAndAnotherAsOld)
{
    RevisionEnv env;
    env.openPlans(1, 0);
    env.session.revisions().chooseOverlayComparison();
    EXPECT_EQ(env.host.snacks.last(), "Öffne zuerst mindestens zwei Planrevisionen.");
    EXPECT_TRUE(env.host.questions.isEmpty());

    struct Case {
        int count;
        int active;
        int comparison;
        int expectedNew;
        int expectedOld;
    };
    const Case cases[] = {
        {2, 0, 0, 0, 1},  // the comparison plan is the active one: the other plan
        {3, 1, 1, 1, 0},  // from a later plan the first one
        {3, 0, 2, 0, 2},  // a different comparison plan is kept
        {3, 2, 7, 2, 0},  // clamped onto the active plan, then the first
        {2, -1, 1, 0, 1}, // no active plan counts as the first
    };
    for (const Case& c : cases) {
        env.openPlans(c.count, c.active);
        env.state.splitViewIndex = c.comparison;
        env.session.revisions().chooseOverlayComparison();
        ASSERT_FALSE(env.host.questions.isEmpty());
        EXPECT_EQ(env.host.questions.last().newIndex, c.expectedNew) << c.count << c.active << c.comparison;
        EXPECT_EQ(env.host.questions.last().oldIndex, c.expectedOld) << c.count << c.active << c.comparison;
    }
    // Cancelled: nothing changes.
    EXPECT_FALSE(env.state.revisionOverlayEnabled);

    PlanRecord record;
    record.title = QStringLiteral("Grundriss EG");
    record.revision = QStringLiteral("C");
    env.doc().planRecords.insert(env.doc().openPdfPaths.at(1), record);
    env.openPlans(2, 0);
    env.session.revisions().chooseOverlayComparison();
    EXPECT_EQ(env.host.questions.last().labels, (QStringList{"A-100 · REV A", "A-101 · REV C"}));
    EXPECT_EQ(env.session.revisions().revisionComparisonLabel(1), "Grundriss EG · REV C");
    EXPECT_EQ(env.session.revisions().revisionComparisonLabel(0), "A-100 · REV A");
}

// The later of the two revisions is offered as the new one, whichever tab is active: the current
// revision is often open first and the older one opened beside it to compare.
TEST(RevisionComparisonSession, ChooserOffersTheOlderRevisionAsOld)
{
    RevisionEnv env;
    struct Case {
        QString first;
        QString second;
        int active;
        int expectedNew;
        int expectedOld;
    };
    const Case cases[] = {
        {"B", "A", 1, 0, 1},  // the older revision opened later and active
        {"B", "A", 0, 0, 1},  // the current one active: as before
        {"A", "B", 1, 1, 0},  // in order already
        {"10", "9", 1, 0, 1}, // numbers by value
        {"Z", "AA", 1, 1, 0}, // letters by length first
        {"C", "C", 1, 1, 0},  // equal: the active one stays new
    };
    for (const Case& c : cases) {
        env.openPlans(2, c.active);
        env.state.splitViewIndex = 0;
        PlanRecord first;
        first.revision = c.first;
        PlanRecord second;
        second.revision = c.second;
        env.doc().planRecords.insert(env.doc().openPdfPaths.at(0), first);
        env.doc().planRecords.insert(env.doc().openPdfPaths.at(1), second);
        env.session.revisions().chooseOverlayComparison();
        ASSERT_FALSE(env.host.questions.isEmpty());
        EXPECT_EQ(env.host.questions.last().newIndex, c.expectedNew) << c.first.toStdString() << c.second.toStdString();
        EXPECT_EQ(env.host.questions.last().oldIndex, c.expectedOld) << c.first.toStdString() << c.second.toStdString();
    }
}

TEST(RevisionComparisonSession, AChoiceStartsAFreshOverlayAndEqualOrCancelledChoicesChangeNothing)
{
    RevisionEnv env;
    env.openPlans(3, 0);
    env.state.splitViewEnabled = true;
    env.state.revisionCompareMode = QStringLiteral("new");
    env.state.revisionAlignNewPoints = {{1, 1}, {50, 50}};
    env.state.revisionAlignOldPoints = {{2, 2}};
    env.state.revisionAlignmentCapture = true;
    env.state.revisionChangeRegions = {{QRectF(1, 1, 5, 5), true}};

    for (const std::optional<std::pair<int, int>>& answer :
         {std::optional<std::pair<int, int>>(), std::optional(std::pair(1, 1))}) {
        env.host.answer = answer;
        env.session.revisions().chooseOverlayComparison();
        EXPECT_FALSE(env.state.revisionOverlayEnabled);
        EXPECT_TRUE(env.state.splitViewEnabled);
        EXPECT_EQ(env.state.revisionChangeRegions.size(), 1);
    }

    env.host.answer = std::pair(2, 1);
    env.session.revisions().chooseOverlayComparison();
    EXPECT_TRUE(env.state.revisionOverlayEnabled);
    EXPECT_FALSE(env.state.splitViewEnabled);
    EXPECT_EQ(env.state.splitViewIndex, 2);
    EXPECT_EQ(env.doc().activePdfIndex, 1);
    EXPECT_EQ(env.state.revisionCompareMode, "overlay");
    EXPECT_TRUE(env.state.revisionAlignNewPoints.isEmpty());
    EXPECT_TRUE(env.state.revisionAlignOldPoints.isEmpty());
    EXPECT_TRUE(env.state.revisionChangeRegions.isEmpty());
    EXPECT_FALSE(env.state.revisionAlignmentCapture);
    EXPECT_EQ(env.session.revisions().revisionComparisonIndexes(), std::optional(std::pair(2, 1)));

    // The close button keeps mode, points and regions for the overflow menu's toggle.
    env.state.revisionAlignNewPoints = {{1, 1}, {50, 50}};
    env.state.revisionChangeRegions = {{QRectF(1, 1, 5, 5), false}};
    env.session.revisions().closeRevisionComparison();
    EXPECT_FALSE(env.state.revisionOverlayEnabled);
    EXPECT_EQ(env.state.revisionAlignNewPoints.size(), 2);
    EXPECT_EQ(env.state.revisionChangeRegions.size(), 1);
}

TEST(RevisionComparisonSession, AlignmentAndDetectionNeedBothViewers)
{
    RevisionEnv env;
    env.openPlans(2, 0);
    env.state.revisionOverlayEnabled = true;
    env.state.revisionChangeRegions = {{QRectF(1, 1, 5, 5), true}};
    env.session.revisions().startRevisionAlignment();
    EXPECT_EQ(env.host.snacks.last(), "Wähle zuerst zwei weit auseinanderliegende Punkte auf der neuen Revision.");
    EXPECT_TRUE(env.state.revisionAlignmentCapture);
    EXPECT_EQ(env.state.revisionCompareMode, "new");
    EXPECT_TRUE(env.state.revisionChangeRegions.isEmpty());

    // No viewer is ready here: the press is refused and the lists stay.
    env.session.revisions().captureRevisionAlignmentPoint(QPointF(100, 100));
    EXPECT_EQ(env.host.snacks.last(), "Referenzpunkt konnte nicht übernommen werden. Bitte erneut versuchen.");
    EXPECT_TRUE(env.state.revisionAlignNewPoints.isEmpty());
    EXPECT_FALSE(env.session.revisions().alignedOldRevisionTransform().has_value());

    env.session.revisions().detectRevisionChanges();
    EXPECT_EQ(env.host.snacks.last(), "Beide Revisionen müssen vollständig geladen sein.");
    EXPECT_FALSE(env.state.revisionChangeDetectionRunning);

    // The slider's range.
    for (const auto& [given, kept] : {std::pair(0.0, 0.05), std::pair(0.3, 0.3), std::pair(1.0, 0.95)}) {
        env.session.revisions().setRevisionOverlayOpacity(given);
        EXPECT_DOUBLE_EQ(env.state.overlayOpacity, kept);
    }
}

} // namespace
