// The LV positions list: its two forms by its own width, the cards' texts and counts, and the taps
// on a card's head and rows.
#include "planviewer/lv/plan_lv_sidebar.h"

#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/page/plan_side_panels.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/page/quantity_panel_widget.h"
#include "planviewer/support/recording_host.h"
#include "planviewer/support/session_state_access.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The paths double as keys of measurementsByPlan. A card's row names the plan by its file,
// "B.pdf", not by the open name "B".
const QString sidebarPlanA = QStringLiteral("/p/A.pdf");
const QString sidebarPlanB = QStringLiteral("/p/B.pdf");

// Builds a measurement of kind T linked to the LV position lv. The id doubles as quantityName, so
// a card's row can be recognised by it. No size is set here; the caller fills in the area where
// one is wanted.
template <class T> std::shared_ptr<T> assigned(const QString& id, const QString& plan, const QString& lv)
{
    auto m = std::make_shared<T>();
    m->id = id;
    m->planPath = plan;
    m->quantityName = id;
    m->lvPositionId = lv;
    return m;
}

// A session that was never started, with two open plans (A active): "Parkett" without number or
// trade linked to the AVA (m²) and "02 Sockel" (m, trade "Maler"); on A two areas and a count
// assigned to Parkett, on B one more area; a room assignment to a room that is gone.
struct LvList {
    // The order of these three matters: the session is given the host's address and the sidebar is
    // built on the session's controllers, so they must be destroyed in reverse, the sidebar first
    // and the host last.
    RecordingHost host;
    PlanViewerSession session{PlanViewerParams{}};
    std::unique_ptr<PlanLvSidebar> sidebar;

    LvList()
    {
        session.setHost(&host);
        PlanStateDocument& doc = arrangeDocument(session);
        doc.openPdfPaths = {sidebarPlanA, sidebarPlanB};
        doc.openPdfNames = {QStringLiteral("A"), QStringLiteral("B")};
        doc.activePdfIndex = 0;
        // The empty number and the empty trade are what the card has to turn into dashes.
        LvPosition parkett(QStringLiteral("lv1"), QString(), QStringLiteral("Parkett"), QString(),
                           QStringLiteral("m²"));
        parkett.avaNodeId = QStringLiteral("node-7");
        doc.lvPositions.push_back(parkett);
        doc.lvPositions.emplace_back(QStringLiteral("lv2"), QStringLiteral("02"), QStringLiteral("Sockel"),
                                     QStringLiteral("Maler"), QStringLiteral("m"));
        auto count = assigned<CountMeasurement>(QStringLiteral("count"), sidebarPlanA, QStringLiteral("lv1"));
        auto first = assigned<AreaMeasurement>(QStringLiteral("first"), sidebarPlanA, QStringLiteral("lv1"));
        first->areaSquareMeters = 10;
        auto second = assigned<AreaMeasurement>(QStringLiteral("second"), sidebarPlanA, QStringLiteral("lv1"));
        second->areaSquareMeters = 2.25;
        auto far = assigned<AreaMeasurement>(QStringLiteral("far"), sidebarPlanB, QStringLiteral("lv1"));
        far->areaSquareMeters = 1;
        // The count sits between the two areas on purpose: a card that skips it must still list
        // "second" directly after "first".
        doc.measurementsByPlan.insert(sidebarPlanA, makePlanList<PlanMeasurementPtr>({first, count, second}));
        doc.measurementsByPlan.insert(sidebarPlanB, makePlanList<PlanMeasurementPtr>({far}));
        // No room "gone" exists in the document, so this assignment must add nothing; if it
        // counted, Parkett would show 4 quantities instead of 3.
        doc.roomLvAssignments.push_back(
            {QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("floorArea"), QStringLiteral("lv1"), {}});
        sidebar = std::make_unique<PlanLvSidebar>(session.lv(), session.model(), lvJumps(session.quantities()));
        // 300 lies below the 560 limit, so each test starts in the compact form. The sidebar has
        // to be shown because isVisible() is false for children of a hidden widget, and the event
        // turn lets the layout settle.
        sidebar->resize(300, 600);
        sidebar->show();
        QCoreApplication::processEvents();
    }
    // Hands out a reference into the model, so fetch the row again after a change has been
    // processed rather than keeping an old one.
    const PlanLvCardRow& card(int row) const { return sidebar->list()->lvModel()->at(row); }
    // Finds hidden widgets too, which the checks on the form not in use rely on. A wrong name or
    // type gives null, and most callers use the result unchecked.
    template <class T> T* child(const QString& name) const { return sidebar->findChild<T*>(name); }
};

} // namespace

TEST(PlanLvSidebar, ItsOwnWidthChoosesTheFormFrom560On)
{
    LvList l;
    EXPECT_TRUE(l.sidebar->compact());
    // Coming from 300, the widths cross the limit upwards, downwards and upwards again, so
    // switching is tested in both directions and on both sides of the edge.
    for (const auto& [width, compact] : {std::pair{560, false}, std::pair{559, true}, std::pair{900, false}}) {
        l.sidebar->resize(width, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(l.sidebar->compact(), compact) << width;
        EXPECT_EQ(l.sidebar->list()->compact(), compact) << width;
        // The widgets of both forms exist at the same time; changing the form swaps which of them
        // are visible.
        EXPECT_EQ(l.child<QToolButton>(QStringLiteral("pv.lv.ava"))->isVisible(), compact) << width;
        EXPECT_EQ(l.child<QPushButton>(QStringLiteral("pv.lv.wide.ava"))->isVisible(), !compact) << width;
        EXPECT_EQ(l.child<QLabel>(QStringLiteral("pv.lv.count"))->isVisible(), !compact) << width;
    }
    EXPECT_EQ(l.child<QLabel>(QStringLiteral("pv.lv.count"))->text(), "2 Positionen");
    EXPECT_EQ(l.child<QToolButton>(QStringLiteral("pv.lv.ava"))->toolTip(),
              "LV-Positionen aus der AVA übernehmen und aktualisieren");
    EXPECT_EQ(l.child<QPushButton>(QStringLiteral("pv.lv.wide.create"))->text(), "Neue LV-Position");
    EXPECT_EQ(l.child<QWidget>(QStringLiteral("pv.lv.header"))->height(), PlanLvSidebar::headerHeight);
}

TEST(PlanLvSidebar, CardsShowDashesTheAvaBadgeAndCountOnlyQuantitiesOfTheirUnit)
{
    LvList l;
    ASSERT_EQ(l.sidebar->list()->lvModel()->rowCount(), 2);
    const PlanLvCardRow& parkett = l.card(0);
    EXPECT_EQ(parkett.number, "—");
    EXPECT_TRUE(parkett.ava);
    EXPECT_FALSE(l.card(1).ava);
    // The count is neither listed nor counted; the assignment of the deleted room is not listed.
    EXPECT_EQ(parkett.count, 3);
    // 10 + 2.25 + 1 = 13.25: the area on plan B is included although A is the active plan.
    EXPECT_EQ(parkett.total, "13,25 m²");
    // With false the text is the trade alone and a missing one becomes a dash. With true the
    // number of quantities is appended, and a missing trade is dropped together with its
    // separator.
    EXPECT_EQ(PlanLvView::tradeText(parkett, false), "—");
    EXPECT_EQ(PlanLvView::tradeText(parkett, true), "3 Mengen");
    EXPECT_EQ(PlanLvView::tradeText(l.card(1), true), "Maler · 0 Mengen");
    EXPECT_EQ(l.card(1).total, "0,00 m");
    // A closed card has its count and total but no rows; they appear once it is expanded.
    EXPECT_TRUE(parkett.lines.isEmpty());
}

TEST(PlanLvSidebar, TappingTheHeadOpensAndClosesTheCardAndSelectsItsFirstMeasurementHere)
{
    LvList l;
    PlanLvView* view = l.sidebar->list();
    PlanStateDocument& doc = arrangeDocument(l.session);
    PlanSelection& sel = arrangeSelection(l.session);
    ASSERT_TRUE(view->press(QStringLiteral("pv.lv.lv1")));
    // The selection is already changed when press returns, while the card is read after an event
    // turn.
    EXPECT_EQ(sel.highlightedLvId, QStringLiteral("lv1"));
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("first"));
    QCoreApplication::processEvents();
    const PlanLvCardRow& open = l.card(0);
    EXPECT_TRUE(open.expanded);
    // The rows are "first" and "second" from the active plan, then "far" from B, so the suffix
    // "line.2" below addresses "far".
    ASSERT_EQ(open.lines.size(), 3);
    EXPECT_EQ(open.lines[1].name, "second");
    EXPECT_EQ(open.lines[1].value, "2,25 m²");
    EXPECT_EQ(open.lines[2].plan, "B.pdf");
    ASSERT_TRUE(view->hitRect(QStringLiteral("pv.lv.lv1.line.2")).has_value());
    EXPECT_EQ(view->hitRect(QStringLiteral("pv.lv.lv1.line.2"))->height(), PlanLvView::lineHeight);

    // A row jumps to its measurement, on its plan.
    ASSERT_TRUE(view->press(QStringLiteral("pv.lv.lv1.line.2")));
    EXPECT_EQ(doc.activePdfIndex, 1);
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("far"));

    // The open card closes on a tap and still selects the first measurement of the active plan.
    doc.activePdfIndex = 0;
    // Another measurement is selected beforehand, so finding "first" afterwards proves that the
    // closing tap selected it.
    sel.selectedMeasurementId = QStringLiteral("second");
    ASSERT_TRUE(view->press(QStringLiteral("pv.lv.lv1")));
    EXPECT_EQ(sel.highlightedLvId, std::nullopt);
    EXPECT_EQ(sel.selectedMeasurementId, QStringLiteral("first"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(l.card(0).expanded);
    EXPECT_FALSE(view->hitRect(QStringLiteral("pv.lv.lv1.line.0")).has_value());
}

TEST(PlanLvSidebar, WithoutPositionsAHintAndTheQuantityPanelShowsTheSameList)
{
    LvList l;
    PlanStateDocument& doc = arrangeDocument(l.session);
    // Deleting from the back keeps index 0 valid for the second call; in the opposite order, index
    // 1 would no longer exist.
    l.session.lv().deleteLvPosition(doc.lvPositions[1]);
    l.session.lv().deleteLvPosition(doc.lvPositions[0]);
    QCoreApplication::processEvents();
    auto* empty = l.child<QLabel>(QStringLiteral("pv.lv.empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(l.sidebar->list()->isVisible());
    EXPECT_EQ(empty->text(),
              "Noch keine LV-Positionen.\nMit „Neue LV-Position“ kannst du direkt eine Position anlegen.");

    QuantityPanelWidget panel(l.session);
    EXPECT_NE(panel.findChild<PlanLvSidebar*>(), nullptr);
}
