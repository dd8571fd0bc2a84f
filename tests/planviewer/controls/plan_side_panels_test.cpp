/*
 * Drives the viewer's left sidebar through a real page: switching tabs, listing and searching the
 * open plans, flipping a favourite through to the store, and the brief information message.
 * Widgets are found by object name, and the results are read from them or from the session. The
 * plan rows are replaced late, so a test calls turn() after a change before it looks a row up
 * again. Data written straight into the document needs a refresh of the session first. Every test
 * creates the environment before the page, so it outlives the page.
 */
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/page/plan_side_panels.h"

#include "core/plan/planviewer_state_store.h"
#include "core/ui/zarn_snack_bar.h"
#include "planviewer/page/plan_viewer_workspace_widget.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace ViewerPageEnv;

namespace {

PlanPlansSidebar* plansTab(PlanViewerPage& page)
{
    return page.findChild<PlanPlansSidebar*>(QStringLiteral("pv.plans"));
}

// The index is the plan's place among the open plans, not its place in the filtered list. A plan
// hidden by the search has no row and gives null.
QWidget* rowOf(PlanViewerPage& page, int index)
{
    return page.findChild<QWidget*>(QStringLiteral("pv.plans.row.%1").arg(index));
}

// Rows are replaced later, as the loop turns.
void turn()
{
    // Deferred deletions are sent explicitly, because a row waiting for its deletion may still be
    // found by name. The remaining events are handled after that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST(PlanSidePanels, TabsSwitchTheContentAndAnyOtherValueShowsTheRooms)
{
    Env env;
    auto page = loadedPage(twoPagePlan(), QSize(1400, 800));
    PlanViewerSession& session = page->session();
    ASSERT_NE(plansTab(*page), nullptr) << "a new viewer starts on the plans tab";
    // Waits for the save left over from loading; otherwise the last expectation could not tell
    // whether a tab switch had caused one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.savePending(); }, 3000));
    // 5, 9 and -1 stand for no tab of their own and fall back to the rooms. 0 comes last, so the
    // way back to the plans is covered too.
    const QList<std::pair<int, const char*>> cases{{1, "pv.toolChest"}, {2, "pv.layers"}, {5, "pv.rooms"},
                                                   {9, "pv.rooms"},     {-1, "pv.rooms"}, {0, "pv.plans"}};
    for (const auto& [tab, content] : cases) {
        // Values within the tab count go through the button as a user would; the others can only
        // be set through the navigation.
        if (tab >= 0 && tab < PlanLeftSidebar::tabCount)
            page->findChild<QToolButton*>(QStringLiteral("pv.sidebar.tab.%1").arg(tab))->click();
        else
            session.navigation().setLeftSidebarTab(tab);
        turn();
        auto* sidebar = page->findChild<PlanLeftSidebar*>(QStringLiteral("pv.sidebar"));
        ASSERT_NE(sidebar, nullptr);
        EXPECT_EQ(sidebar->content()->objectName(), QString::fromLatin1(content)) << tab;
    }
    EXPECT_EQ(page->findChild<QToolButton*>(QStringLiteral("pv.sidebar.tab.4"))->toolTip(), QStringLiteral("Vorgänge"));
    auto* layers = new PlanLayersSidebar;
    // The sidebar is created without a parent, so this pointer has to delete it.
    std::unique_ptr<QWidget> owner(layers);
    QStringList titles;
    for (auto* item : layers->findChildren<PlanViewerSimplePanelItem*>())
        titles << item->title() + QStringLiteral(" / ") + item->subtitle();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("PDF-Inhalt / Originalplan"),
                                   QStringLiteral("Messungen / Mengenermittlung & Markups"),
                                   QStringLiteral("Kalibrierung / Referenzmaßstab")}));
    EXPECT_FALSE(session.savePending()) << "the tab is not saved";
}

TEST(PlanSidePanels, PlansTabListsSearchesAndActivatesTheOpenPlans)
{
    Env env;
    const QString first = twoPagePlan();
    auto page = loadedPage(first, QSize(1400, 800));
    PlanViewerSession& session = page->session();
    const QString second = twoPagePlan();
    session.openPdfFromPath(second, QStringLiteral("Grundriss OG.pdf"), QStringLiteral("plan-og"), project,
                            QStringLiteral("C"), QStringLiteral("rev-og-c"));
    // The plan is not open as soon as the call returns, so its record may be looked up only after
    // this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.document().data().openPdfPaths.size() == 2; }, 5000));
    PlanRecord* record = arrangeDocument(session).planRecords.find(second);
    ASSERT_NE(record, nullptr);
    record->planNumber = QStringLiteral("A-102");
    record->title = QStringLiteral("Grundriss Obergeschoss");
    // A plan opened without its record, as from an older stored state.
    arrangeDocument(session).planRecords.remove(first);
    // The record was edited and the other one removed behind the session's back; this brings the
    // rows up to date.
    session.refresh();
    turn();

    // The plan without a record: its display name, "REV A", "Aktuell", no menu, a double click does nothing.
    QWidget* plain = rowOf(*page, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->toolTip(), session.document().data().openPdfNames.at(0));
    EXPECT_EQ(plain->findChild<QToolButton*>(), nullptr);
    QTest::mouseDClick(plain, Qt::LeftButton);
    turn();
    // No dialog has opened, which is how a double click without effect shows itself.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_NE(rowOf(*page, 1)->findChild<QToolButton*>(QStringLiteral("pv.plans.menu.1")), nullptr);

    // The parts are joined by single blanks, so number and revision find the plan together.
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("pv.plans.search"));
    ASSERT_NE(search, nullptr);
    // "a-102 c" matches number "A-102" and revision "C" of the second plan whatever the case. An
    // empty search lists both plans again.
    const QList<std::pair<QString, QList<int>>> searches{{QStringLiteral("a-102 c"), {1}},
                                                         {QStringLiteral("OBERGESCHOSS"), {1}},
                                                         {QStringLiteral("plan.pdf"), {0}},
                                                         {QStringLiteral("nichts"), {}},
                                                         {QString(), {0, 1}}};
    for (const auto& [text, listed] : searches) {
        search->setText(text);
        turn();
        EXPECT_EQ(session.navigation().listedPlanIndexes(), listed) << text.toStdString();
        // The navigation's list and the rows on screen have to agree: row 1 exists exactly when
        // plan 1 is listed.
        EXPECT_EQ(rowOf(*page, 1) != nullptr, listed.contains(1)) << text.toStdString();
    }

    // A tap activates; pointer moves do not rebuild the rows.
    QTest::mouseClick(rowOf(*page, 1), Qt::LeftButton);
    EXPECT_EQ(session.document().data().activePdfIndex, 1);
    turn();
    const QPointer<QWidget> kept = rowOf(*page, 1);
    // These are the changes a pointer move brings. If they rebuilt the list, the guarded pointer
    // would be null or differ from the new row.
    session.notify(PlanChange::drawing | PlanChange::view);
    turn();
    EXPECT_EQ(rowOf(*page, 1), kept.data());
}

TEST(PlanSidePanels, FavouriteFlipsInTheSavedState)
{
    Env env;
    auto page = loadedPage({}, QSize(1400, 800));
    PlanViewerSession& session = page->session();
    const QString pdf = twoPagePlan();
    session.openPdfFromPath(pdf, QStringLiteral("Plan.pdf"), QStringLiteral("plan-a"), project, QStringLiteral("B"),
                            QStringLiteral("rev-a-b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.document().data().planRecords.find(pdf) != nullptr; }, 5000));
    // The test does not assume a starting value; it expects the opposite of what it finds.
    const bool before = session.document().data().planRecords.find(pdf)->favorite;
    session.navigation().togglePlanFavorite(pdf);
    EXPECT_TRUE(session.savePending());
    // Created after the flip but before events are processed again, so the signal of the delayed
    // save is still caught.
    QSignalSpy saved(&session, &PlanViewerSession::stateSaved);
    ASSERT_TRUE(saved.wait(3000));
    // Read through a new store object, so the check covers what was written and not what the
    // session holds in memory.
    const ordered_json stored = PlanviewerStateStore(ZarnDatabase::instance()).load(project);
    // Without this flag the test would pass if no stored record had the key at all.
    bool found = false;
    for (const auto& [path, value] : stored["planRecords"].items()) {
        if (value.contains("favorite")) {
            EXPECT_EQ(value["favorite"].get<bool>(), !before);
            found = true;
        }
    }
    EXPECT_TRUE(found) << stored["planRecords"].dump();
}

TEST(PlanSidePanels, InformationShowsBrieflyAndNothingOnceTheViewerClosed)
{
    Env env;
    auto page = loadedPage({}, QSize(1400, 800));
    PlanViewerSession& session = page->session();
    auto* snack = page->findChild<ZarnSnackBar*>();
    ASSERT_NE(snack, nullptr);
    session.showInfo(QStringLiteral("Gespeichert."));
    EXPECT_TRUE(snack->isVisible());
    EXPECT_EQ(snack->text(), QStringLiteral("Gespeichert."));
    // The limit of 2,5 s lies between the two durations, so a message kept for 4 s fails here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !snack->isVisible(); }, 2500)) << "1.8 s, not the usual 4 s";
    page->close();
    session.showInfo(QStringLiteral("Zu spät."));
    EXPECT_FALSE(snack->isVisible());
    // Hidden is not enough: the late text must not even have reached the snack bar.
    EXPECT_NE(snack->text(), QStringLiteral("Zu spät."));
}
