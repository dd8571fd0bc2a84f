// The primary toolbar and the tools drawer on a shown page: the cells' highlights, menus and
// enabled states follow the session, the labels switch the row's height.
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/page/plan_toolbar.h"

#include "planviewer/page/plan_tools_drawer.h"
#include "planviewer/support/session_state_access.h"
#include "planviewer/support/viewer_page_env.h"

#include <QMenu>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace ViewerPageEnv;

namespace {

// Clicks the cells of the toolbar and the drawer on a loaded page and compares the session's state
// with what the cells show: highlight, tooltip, icon, size and enabled state. Cells are found by
// object name; entriesOf opens a cell's menu, and choose builds on it to trigger one entry by its
// label. Some tests write state directly, and a refresh then brings the page up to date, except
// where a menu is expected to read the state as it opens.
PlanToolCell* cell(PlanViewerPage& page, const QString& name)
{
    auto* found = page.findChild<PlanToolCell*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Opens the drop-down cell's menu and returns its entries; the menu is closed again.
QList<QAction*> entriesOf(PlanViewerPage& page, const QString& key)
{
    QTest::mouseClick(cell(page, key), Qt::LeftButton);
    auto* menu = page.findChild<QMenu*>(QStringLiteral("pv.tools.menu"));
    // A menu that is absent or not visible is recorded as a failure; when absent, the caller gets
    // an empty list instead of a crash here.
    EXPECT_TRUE(menu && menu->isVisible());
    const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
    // Hidden rather than deleted, since callers go on to read and trigger the returned actions.
    if (menu)
        menu->hide();
    return actions;
}

// Keeps the order of the menu, so comparing with a list checks the sequence as well as the words.
QStringList labelsOf(const QList<QAction*>& actions)
{
    QStringList labels;
    for (const QAction* action : actions)
        labels << action->text();
    return labels;
}

// Triggers the first entry whose text equals the label exactly, after the menu has been closed
// again. Without a match nothing is triggered and the test fails with the label in its message.
void choose(PlanViewerPage& page, const QString& key, const QString& label)
{
    for (QAction* action : entriesOf(page, key))
        if (action->text() == label) {
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no entry " << label.toStdString();
}

// Makes the document look as if plans were open, without going through the session's open call.
// Paths and names are parallel lists, so both grow in the same pass: a count of 2 adds P0 and P1.
// It appends to what is there, and the first plan becomes the active one.
void openFakePlans(PlanViewerPage& page, int count)
{
    PlanStateDocument& document = arrangeDocument(page.session());
    for (int i = 0; i < count; ++i) {
        document.openPdfPaths << QStringLiteral("/plans/P%1.pdf").arg(i);
        document.openPdfNames << QStringLiteral("P%1").arg(i);
    }
    document.activePdfIndex = 0;
    // The lists were written past the session, so the page has to be told to read them again.
    page.session().refresh();
}

} // namespace

TEST(PlanToolbarTest, TooltipIsTheHintWhenItStartsWithTheLabel)
{
    EXPECT_EQ(PlanToolbar::tapToolTip("Wolke", "Wolke in den Plan zeichnen"), "Wolke in den Plan zeichnen");
    EXPECT_EQ(PlanToolbar::tapToolTip("Länge", "Länge"), "Länge");
    // The hint contains the word only inside "Mengenlegende" and does not start with "Legende", so
    // label and hint are joined by a dash. An empty hint, as for "Hand" below, leaves the label
    // alone without a dash.
    EXPECT_EQ(PlanToolbar::tapToolTip("Legende", "Mengenlegende im Plan ein- oder ausblenden"),
              "Legende – Mengenlegende im Plan ein- oder ausblenden");
    EXPECT_EQ(PlanToolbar::tapToolTip("Hand", ""), "Hand");
}

TEST(PlanToolbarTest, LabelsSwitchTheRowBetween42And54AndKeepTheDefectWord)
{
    Env env;
    auto page = loadedPage();
    auto* toolbar = page->findChild<PlanToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    PlanToolCell* labels = cell(*page, QStringLiteral("pv.tools.labels"));
    PlanToolCell* defect = cell(*page, QStringLiteral("pv.tools.defect"));
    PlanToolCell* hand = cell(*page, QStringLiteral("pv.tools.hand"));
    // The page starts without labels: a compact row, and a hand cell that is a 32 by 32 square.
    EXPECT_EQ(toolbar->height(), PlanToolbar::compactHeight);
    EXPECT_EQ(hand->size(), QSize(32, 32));
    EXPECT_FALSE(labels->active());
    EXPECT_EQ(labels->toolTip(), "Beschriftung der Werkzeuge anzeigen");
    // The defect cell keeps its word beside the icon.
    EXPECT_GT(defect->width(), 60);
    EXPECT_EQ(defect->toolTip(), "Mangel im Plan erfassen");

    QTest::mouseClick(labels, Qt::LeftButton);
    // The cells take their new size once the row's layout has run.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return hand->height() == PlanToolCell::labelledHeight && hand->width() >= 46; }, 10000));
    // The switch is kept in the document's data, not just in the widgets, and therefore leaves a
    // save pending.
    EXPECT_TRUE(page->session().document().data().showToolbarLabels);
    EXPECT_TRUE(page->session().savePending());
    EXPECT_EQ(toolbar->height(), PlanToolbar::labelledHeight);
    EXPECT_EQ(hand->height(), PlanToolCell::labelledHeight);
    // Only a lower bound, because the width of a labelled cell depends on its text and the font.
    EXPECT_GE(hand->width(), 46);
    EXPECT_TRUE(hand->labelShown());
    EXPECT_TRUE(labels->active());
    EXPECT_EQ(labels->toolTip(), "Beschriftung der Werkzeuge ausblenden");

    QTest::mouseClick(labels, Qt::LeftButton);
    const QList<PlanToolCell*> cells = toolbar->findChildren<PlanToolCell*>();
    // The way back is also finished by the layout, so the wait covers all cells and not just one;
    // a cell that has not shrunk yet would fail the loop below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(cells.begin(), cells.end(),
                               [](PlanToolCell* any) { return any->height() == PlanToolCell::compactHeight; });
        },
        10000));
    EXPECT_EQ(toolbar->height(), PlanToolbar::compactHeight);
    // Repeats the condition cell by cell so that a failure names the cell.
    for (PlanToolCell* any : toolbar->findChildren<PlanToolCell*>())
        EXPECT_EQ(any->height(), PlanToolCell::compactHeight) << any->objectName().toStdString();
}

TEST(PlanToolbarTest, MarkupCellsLightWithTheSelectToolAndDropDownsShowTheActiveEntry)
{
    Env env;
    auto page = loadedPage();
    // State and selection are held by reference, so the checks after later clicks read current
    // values.
    const PlanViewerPageState& state = page->session().state();
    const PlanSelection& sel = page->session().selection();
    // Arms a measuring tool first, so that the text cell has something to replace: afterwards the
    // length cell is dark and the select cell is lit together with the text cell.
    QTest::mouseClick(cell(*page, QStringLiteral("pv.tools.length")), Qt::LeftButton);
    QTest::mouseClick(cell(*page, QStringLiteral("pv.tools.text")), Qt::LeftButton);
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::text);
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.text"))->active());
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.select"))->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.tools.length"))->active());
    // "Wolke" arms through the menu row's action word, with the same outcome.
    PlanToolCell* cloud = cell(*page, QStringLiteral("pv.tools.cloud"));
    EXPECT_EQ(cloud->toolTip(), "Wolke in den Plan zeichnen");
    QTest::mouseClick(cloud, Qt::LeftButton);
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::cloud);
    EXPECT_TRUE(cloud->active());
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.select"))->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.tools.text"))->active());

    PlanToolCell* more = cell(*page, QStringLiteral("pv.tools.measure"));
    EXPECT_EQ(more->toolTip(), "Polylinie, Umfang, Winkel, Höhe");
    EXPECT_EQ(labelsOf(entriesOf(*page, QStringLiteral("pv.tools.measure"))),
              (QStringList{"Polylinie", "Umfang", "Winkel (drei Punkte)", "Höhenunterschied"}));
    // Remembered before a choice is made, because the cell takes over the icon of the active entry
    // and must return to this one.
    const QString ownIcon = more->iconName();
    choose(*page, QStringLiteral("pv.tools.measure"), QStringLiteral("Umfang"));
    EXPECT_EQ(state.tool, PlanTool::perimeter);
    // Choosing a measuring tool also disarms the cloud from above: the markup kind is empty again.
    EXPECT_FALSE(sel.markupKind);
    EXPECT_TRUE(more->active());
    EXPECT_EQ(more->iconName(), PlanToolbar::wordIcon(QStringLiteral("perimeter")));
    EXPECT_NE(more->iconName(), ownIcon);
    const QList<QAction*> entries = entriesOf(*page, QStringLiteral("pv.tools.measure"));
    // Bold marks the active entry. Index 1 is "Umfang" in the order checked above, index 0
    // "Polylinie".
    EXPECT_TRUE(entries.at(1)->font().bold());
    EXPECT_FALSE(entries.at(0)->font().bold());

    // A second click on the active tool arms it again: no toggling back.
    QTest::mouseClick(cell(*page, QStringLiteral("pv.tools.area")), Qt::LeftButton);
    QTest::mouseClick(cell(*page, QStringLiteral("pv.tools.area")), Qt::LeftButton);
    EXPECT_EQ(state.tool, PlanTool::area);
    // With a tool outside its menu active, the drop-down loses both the highlight and the borrowed
    // icon.
    EXPECT_FALSE(more->active());
    EXPECT_EQ(more->iconName(), ownIcon);
}

TEST(PlanToolbarTest, WithoutAPlanTheFileEntriesAndSearchAreDisabledAndToolsStayEnabled)
{
    Env env;
    auto page = loadedPage();
    const QList<QAction*> files = entriesOf(*page, QStringLiteral("pv.tools.file"));
    // The page has no open-in-own-window operation, as in the detached window.
    EXPECT_EQ(labelsOf(files),
              (QStringList{"Download", "Drucken", "PDF mit Markups exportieren", "Im Standardprogramm öffnen"}));
    // The entries stay in the menu without a plan and are only disabled, so the list of labels is
    // the same in both cases.
    for (const QAction* action : files)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.tools.search"))->isEnabled());
    for (PlanToolCell* any : page->findChild<PlanToolbar*>()->findChildren<PlanToolCell*>()) {
        // Search is the one toolbar cell that needs a plan; the others must stay usable without
        // one.
        if (any->objectName() != QLatin1String("pv.tools.search")) {
            EXPECT_TRUE(any->isEnabled()) << any->objectName().toStdString();
        }
    }

    // A single plan is enough to enable search and the file entries. The menu is opened again
    // below to get its present state.
    openFakePlans(*page, 1);
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.search"))->isEnabled());
    for (const QAction* action : entriesOf(*page, QStringLiteral("pv.tools.file")))
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
}

TEST(PlanToolbarTest, StampShapeAndScreenshotMenusArmTheirKinds)
{
    Env env;
    auto page = loadedPage();
    const PlanSelection& sel = page->session().selection();
    const QList<QAction*> stamps = entriesOf(*page, QStringLiteral("pv.tools.stamp"));
    EXPECT_EQ(labelsOf(stamps), PlanToolbar::stampTexts());
    // Asserted before first() and last() are read, which need a list that is not empty. The size
    // and the two ends also pin the list that stampTexts() supplies.
    ASSERT_EQ(stamps.size(), 30);
    EXPECT_EQ(stamps.first()->text(), "GEPRÜFT");
    EXPECT_EQ(stamps.last()->text(), "MONTAGEFREIGABE");
    choose(*page, QStringLiteral("pv.tools.stamp"), QStringLiteral("FREIGEGEBEN"));
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::stamp);
    // The kind says only that a stamp is armed; which one is carried by the pending text.
    EXPECT_EQ(sel.pendingMarkupText, QStringLiteral("FREIGEGEBEN"));
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.stamp"))->active());
    EXPECT_EQ(cell(*page, QStringLiteral("pv.tools.stamp"))->toolTip(), "Stempel auswählen");

    EXPECT_EQ(labelsOf(entriesOf(*page, QStringLiteral("pv.tools.shape"))),
              (QStringList{"Rechteck", "Ellipse / Kreis", "Dreieck", "Raute", "Fünfeck", "Sechseck", "Stern"}));
    choose(*page, QStringLiteral("pv.tools.shape"), QStringLiteral("Raute"));
    // Only one kind is armed at a time, so picking the diamond also takes the highlight from the
    // stamp cell.
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::diamond);
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.shape"))->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.tools.stamp"))->active());

    const QList<QAction*> shots = entriesOf(*page, QStringLiteral("pv.tools.screenshot"));
    ASSERT_EQ(shots.size(), 2);
    // The screenshot entries carry a widget of their own with at least two labels. The action's
    // text is set all the same, and choose relies on it to find the entry.
    auto* round = qobject_cast<QWidgetAction*>(shots.at(1));
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->text(), "Runder / ovaler Ausschnitt");
    EXPECT_TRUE(round->defaultWidget()->findChildren<QLabel*>().size() >= 2);
    choose(*page, QStringLiteral("pv.tools.screenshot"), QStringLiteral("Runder / ovaler Ausschnitt"));
    EXPECT_EQ(sel.markupKind, PlanMarkupKind::screenshotEllipse);
    // Arming this kind also tells the user what to do next, in the page's snack message.
    EXPECT_EQ(snackText(*page), "Runder Screenshot: zwei Eckpunkte wählen.");
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.tools.screenshot"))->active());
}

TEST(PlanToolbarTest, RoomEntriesSwitchTheSidebarToRoomsAndLightTheCell)
{
    Env env;
    auto page = loadedPage();
    PlanToolCell* room = cell(*page, QStringLiteral("pv.tools.room"));
    EXPECT_EQ(room->toolTip(), "Raum – Räume erfassen und öffnen");
    EXPECT_FALSE(room->active());
    EXPECT_EQ(labelsOf(entriesOf(*page, QStringLiteral("pv.tools.room"))),
              (QStringList{"Raumliste öffnen", "Raum manuell umfahren", "Raum aus Plan übernehmen",
                           "Alle Räume erkennen (Stempel + Kontur)", "Aufmaß nach Ausbau → LV …",
                           "Türliste einlesen (Excel) …"}));
    // A running recognition leaves no second one to start.
    arrangeState(page->session()).recognizingAllRooms = true;
    EXPECT_FALSE(entriesOf(*page, QStringLiteral("pv.tools.room")).at(3)->isEnabled());
    arrangeState(page->session()).recognizingAllRooms = false;
    EXPECT_TRUE(entriesOf(*page, QStringLiteral("pv.tools.room")).at(3)->isEnabled());
    // Gives the tool a value other than the one at the start, so the check below shows that
    // opening the room list leaves the armed tool alone.
    page->session().setTool(PlanTool::length);
    choose(*page, QStringLiteral("pv.tools.room"), QStringLiteral("Raumliste öffnen"));
    // Tab 5 is the sidebar's room list, and with it in front the room cell is lit.
    EXPECT_EQ(page->session().state().leftSidebarTab, 5);
    EXPECT_EQ(page->session().state().tool, PlanTool::length);
    EXPECT_TRUE(room->active());
}

TEST(PlanToolbarTest, LayersTurnARunningOverlayOffAndSwitchesFlipWithoutToggleBackOfTools)
{
    Env env;
    auto page = loadedPage();
    openFakePlans(*page, 2);
    PlanViewerPageState& state = arrangeState(page->session());
    // Sets up a running overlay by hand; the refresh then lights the cell. The click below must
    // switch the overlay off.
    state.revisionOverlayEnabled = true;
    page->session().refresh();
    PlanToolCell* layers = cell(*page, QStringLiteral("pv.tools.layers"));
    EXPECT_TRUE(layers->active());
    QTest::mouseClick(layers, Qt::LeftButton);
    EXPECT_FALSE(state.revisionOverlayEnabled);
    EXPECT_FALSE(layers->active());

    PlanToolCell* quantities = cell(*page, QStringLiteral("pv.tools.quantities"));
    QTest::mouseClick(quantities, Qt::LeftButton);
    // The quantities and legend cells switch flags of the document, whereas the overlay flag above
    // is part of the page state.
    EXPECT_TRUE(arrangeDocument(page->session()).bottomPanelVisible);
    EXPECT_TRUE(quantities->active());
    PlanToolCell* legend = cell(*page, QStringLiteral("pv.tools.legend"));
    EXPECT_EQ(legend->toolTip(), "Legende – Mengenlegende im Plan ein- oder ausblenden");
    QTest::mouseClick(legend, Qt::LeftButton);
    EXPECT_TRUE(arrangeDocument(page->session()).showQuantityLegend);
    EXPECT_TRUE(legend->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.tools.compare"))->active());
}

TEST(PlanToolbarTest, DrawerLiesOverTheRightEdgeAndStaysOpenAfterItsTools)
{
    Env env;
    // The size is fixed because the drawer's expected place is worked out from it.
    auto page = loadedPage({}, QSize(1200, 800));
    auto* drawer = page->findChild<PlanToolsDrawer*>();
    ASSERT_NE(drawer, nullptr);
    EXPECT_FALSE(drawer->isVisible());
    PlanToolCell* button = cell(*page, QStringLiteral("pv.tools.drawer"));
    EXPECT_EQ(button->toolTip(), "Werkzeugkasten (alle Werkzeuge)");
    EXPECT_EQ(button->width(), 32);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(drawer->isVisible());
    // The drawer sits flush with the right edge over the full height: its left side is at 1200
    // minus its own width, its top at 0 and its height 800.
    EXPECT_EQ(drawer->geometry(), QRect(1200 - PlanToolsDrawer::drawerWidth, 0, PlanToolsDrawer::drawerWidth, 800));
    EXPECT_EQ(button->toolTip(), "Werkzeugkasten schließen");
    // While the drawer is open its button changes both icon and tooltip to offer closing it.
    EXPECT_EQ(button->iconName(), "chevron_right");
    page->resize(1000, 700);
    const QRect narrower(1000 - PlanToolsDrawer::drawerWidth, 0, PlanToolsDrawer::drawerWidth, 700);
    // The drawer must move and shrink with the page; the wait gives the resize time to take
    // effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->geometry() == narrower; }, 10000));
    EXPECT_EQ(drawer->geometry(), QRect(1000 - PlanToolsDrawer::drawerWidth, 0, PlanToolsDrawer::drawerWidth, 700));

    // The drawer's "Hand" keeps the armed cloud: both are lit.
    PlanViewerSession& session = page->session();
    session.markups().activateMarkup(PlanMarkupKind::cloud);
    QTest::mouseClick(cell(*page, QStringLiteral("pv.drawer.hand")), Qt::LeftButton);
    // The tool and the armed kind are separate values. The click changes only the tool, so the
    // select cell stays dark although a markup kind is armed.
    EXPECT_EQ(session.state().tool, PlanTool::hand);
    EXPECT_EQ(session.selection().markupKind, PlanMarkupKind::cloud);
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.drawer.hand"))->active());
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.drawer.cloud"))->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.drawer.select"))->active());
    EXPECT_TRUE(drawer->isVisible());

    // With two plans "Ebenen" switches the overlay directly; no dialog blocks the click.
    openFakePlans(*page, 2);
    QTest::mouseClick(cell(*page, QStringLiteral("pv.drawer.layers")), Qt::LeftButton);
    EXPECT_TRUE(session.state().revisionOverlayEnabled);
    EXPECT_TRUE(cell(*page, QStringLiteral("pv.drawer.layers"))->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.drawer.compare"))->active());
    EXPECT_FALSE(cell(*page, QStringLiteral("pv.drawer.download"))->active());
    // Using a tool in the drawer does not close it; only the close button below does so in this
    // test.
    EXPECT_TRUE(drawer->isVisible());

    auto* close = page->findChild<QToolButton*>(QStringLiteral("pv.drawer.close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Werkzeuge einklappen");
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing goes through the page state, and the toolbar button returns to its first tooltip.
    EXPECT_FALSE(session.state().toolsDrawerOpen);
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_EQ(button->toolTip(), "Werkzeugkasten (alle Werkzeuge)");
}
