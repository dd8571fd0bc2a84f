// The quantity operations of the session: selections, sections, the bottom panel's height and the
// jumps from a row to its plan.
#include "core/plan/plan_state_document.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/support/loaded_session.h"
#include "planviewer/support/recording_host.h"

#include <gtest/gtest.h>

namespace {

const QString project = QStringLiteral("p-quantities");

using Host = RecordingHost;

struct Env {
    Host host;
    LoadedSession loaded{project, &host};
    std::unique_ptr<PlanViewerSession>& session = loaded.session;

    // Two open plans, the second active, each with one length.
    void twoPlans()
    {
        PlanStateDocument& doc = session->state().document;
        doc.openPdfPaths = {QStringLiteral("/p/one.pdf"), QStringLiteral("/p/two.pdf")};
        doc.openPdfNames = {QStringLiteral("one.pdf"), QStringLiteral("two.pdf")};
        doc.activePdfIndex = 1;
        for (const QString& path : doc.openPdfPaths) {
            auto m = std::make_shared<LengthMeasurement>();
            m->id = QFileInfo(path).baseName();
            m->planPath = path;
            doc.measurementsByPlan.insert(path, makePlanList<PlanMeasurementPtr>({m}));
        }
    }
    PlanMeasurementPtr measurementOn(int plan)
    {
        const PlanStateDocument& doc = session->state().document;
        return (**doc.measurementsByPlan.find(doc.openPdfPaths.at(plan)))[0];
    }
};

} // namespace

TEST(PlanViewerQuantitiesSession, BottomPanelHeightStaysWithinItsLimitsAndIsSavedAfterTheDrag)
{
    Env env;
    PlanViewerSession& s = *env.session;
    PlanStateDocument& doc = s.state().document;
    EXPECT_EQ(doc.bottomPanelHeight, 235);
    EXPECT_EQ(s.bottomPanelDrawnHeight(), 320);
    // The first step computes from the stored 235.
    s.dragBottomPanel(-10);
    EXPECT_EQ(doc.bottomPanelHeight, 320);
    EXPECT_FALSE(s.savePending());

    doc.bottomPanelHeight = 400;
    s.dragBottomPanel(-100);
    EXPECT_EQ(doc.bottomPanelHeight, 500);
    s.dragBottomPanel(-100);
    EXPECT_EQ(doc.bottomPanelHeight, 520);
    s.dragBottomPanel(1000);
    EXPECT_EQ(doc.bottomPanelHeight, 320);
    s.finishBottomPanelDrag();
    EXPECT_TRUE(s.savePending());
}

TEST(PlanViewerQuantitiesSession, SectionsSelectionsAndStandIns)
{
    Env env;
    env.twoPlans();
    PlanViewerSession& s = *env.session;
    PlanViewerPageState& state = s.state();
    state.quantityFilter.plan = QStringLiteral("/p/one.pdf");
    state.selectedQuantityIds.insert(QStringLiteral("elsewhere"));
    state.selectedRoomQuantityKeys.insert(QStringLiteral("r|floorArea"));

    // Only the filtered measurements are added or removed; room quantities stay.
    s.selectAllFilteredQuantities(true);
    EXPECT_EQ(state.selectedQuantityIds, (QSet<QString>{"elsewhere", "one"}));
    s.selectAllFilteredQuantities(false);
    EXPECT_EQ(state.selectedQuantityIds, (QSet<QString>{"elsewhere"}));
    EXPECT_EQ(state.selectedRoomQuantityKeys.size(), 1);

    s.toggleQuantitySelection(*env.measurementOn(1), true);
    s.resetQuantityFilters();
    EXPECT_EQ(state.quantityFilter, QuantityListFilter{});
    EXPECT_EQ(state.selectedQuantityIds.size(), 2);

    // Any tap on a section, the current one too, empties both selections.
    s.setQuantitySection(QStringLiteral("measurements"));
    EXPECT_TRUE(state.selectedQuantityIds.isEmpty());
    EXPECT_TRUE(state.selectedRoomQuantityKeys.isEmpty());

    s.exportFilteredQuantitiesCsv();
    s.assignSelectedQuantitiesToLv();
    s.markSelectedQuantitiesTransferred();
    EXPECT_EQ(env.host.snacks, QStringList(3, QStringLiteral("Dieser Bereich ist in Vorbereitung.")));
}

TEST(PlanViewerQuantitiesSession, JumpsToAMeasurementOrRoomSwitchTheTabAndKeepOtherSelections)
{
    Env env;
    env.twoPlans();
    PlanViewerSession& s = *env.session;
    PlanViewerPageState& state = s.state();
    state.selectedRoomId = QStringLiteral("room");
    state.selectedObjectId = QStringLiteral("object");

    s.focusQuantityMeasurement(*env.measurementOn(0));
    EXPECT_EQ(state.document.activePdfIndex, 0);
    EXPECT_EQ(state.selectedMeasurementId, QStringLiteral("one"));
    EXPECT_EQ(state.selectedRoomId, QStringLiteral("room"));
    EXPECT_EQ(state.selectedObjectId, std::nullopt);
    EXPECT_EQ(env.host.focusRequests, 1);

    // A plan that is not open keeps the active tab.
    auto closed = std::make_shared<AreaMeasurement>();
    closed->id = QStringLiteral("far");
    closed->planPath = QStringLiteral("/p/closed.pdf");
    s.focusQuantityMeasurement(*closed);
    EXPECT_EQ(state.document.activePdfIndex, 0);
    EXPECT_EQ(state.selectedMeasurementId, QStringLiteral("far"));

    ZarnRoom room;
    room.id = QStringLiteral("r2");
    room.planPath = QStringLiteral("/p/two.pdf");
    state.selectedOpeningId = QStringLiteral("door");
    s.focusRoomQuantity(room);
    EXPECT_EQ(state.document.activePdfIndex, 1);
    EXPECT_EQ(state.selectedRoomId, QStringLiteral("r2"));
    EXPECT_EQ(state.selectedMeasurementId, std::nullopt);
    EXPECT_EQ(state.selectedOpeningId, std::nullopt);
    EXPECT_EQ(env.host.focusRequests, 3);
}
