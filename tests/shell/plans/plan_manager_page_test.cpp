/*
 * Drives the plan manager page in a real window over the sample workspace and checks what a user
 * reads, types and clicks there. Each test calls freshStart() and then builds a Page, which holds
 * the shell state, the window and the widget together. Changes enter through the page's own
 * widgets or through state.redraw(), and settleEvents() then lets the page catch up before it is
 * looked at. Widgets are found by object name, so these names and the German texts are part of
 * what is pinned. Several tests keep a card pointer across a change, because cards are expected to
 * be reused and not rebuilt.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/plans/plan_manager_page.h"
#include "shell/plans/shell_plans.h"
#include "shell/services/cad_viewer.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// The sample workspace on a shown plan manager.
struct Page {
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the page is built on this state.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    PlanManagerPage* page = nullptr;

    // The order matters: the active project is taken from the list just assigned, and open() comes
    // last because the page is built from what the state holds by then.
    Page()
    {
        state.setShown(false);
        state.projects = WorkspaceModels::sampleProjects();
        state.plans = WorkspaceModels::samplePlans();
        state.activeProjectId = state.projects.first().id;
        open();
    }
    // Runs before the members are destroyed. Deleting a child widget also takes it out of its
    // parent, so the window does not delete the page a second time.
    ~Page() { delete page; }
    // Builds the page anew on the same state, so whatever the state keeps survives and whatever
    // the widget kept is lost. On the first call the delete meets a null pointer and does nothing.
    // A second call leaves earlier card and field pointers dangling.
    void open()
    {
        delete page;
        page = new PlanManagerPage(state, &window);
        window.resize(1400, 900);
        // The window has no layout, so the page must be given its size by hand. The tests that
        // compare card positions depend on a real geometry.
        page->setGeometry(window.rect());
        window.show();
        settleEvents();
    }
    static void settleEvents()
    {
        // One pass may not be enough, since handling an event can post new ones, such as a layout
        // request after a rebuild.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Searches the whole subtree and returns null if no widget has both the name and the type T.
    template <class T = QWidget> T* find(const QString& name) { return page->findChild<T*>(name); }
    // Null means there is no card widget for the plan. A plan that a filter hides can still have
    // one, so visibility has to be asked separately.
    QWidget* card(const QString& planId) { return find(QStringLiteral("plans.card.") + planId); }
    QString count() { return find<QLabel>(QStringLiteral("plans.count"))->text(); }
    // isVisibleTo() asks whether the label would show if the page did, so the answer does not
    // depend on the window really being on screen.
    bool emptyShown() { return find<QLabel>(QStringLiteral("plans.empty"))->isVisibleTo(page); }
    // Sends real key events, which append to what the field already holds. Clear the field first
    // to replace its text: typing "a-b" after "Z-999" would otherwise search for "Z-999a-b".
    void type(const QString& text)
    {
        auto* search = find<QLineEdit>(QStringLiteral("plans.search"));
        search->setFocus();
        QTest::keyClicks(search, text);
        settleEvents();
    }
    // The texts a user sees inside `root`: labels, and pills by their text.
    static QStringList texts(QWidget* root)
    {
        QStringList list;
        // Walks all descendants but not `root` itself, so a text on the root widget is not in the
        // list.
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Visibility is taken relative to `root`: a collapsed part below it is left out, while
            // a hidden ancestor above it makes no difference.
            if (!w->isVisibleTo(root))
                continue;
            // Labels are asked directly, anything else through its "text" property. Qt declares
            // that property on buttons and line edits too, so their texts are collected as well.
            if (auto* l = qobject_cast<QLabel*>(w))
                list.append(l->text());
            else if (w->property("text").isValid())
                list.append(w->property("text").toString());
        }
        return list;
    }
    // Returns a reference into state.plans for the test to edit in place. It holds only until the
    // list is changed, so look the plan up again after adding or removing plans. An unknown id
    // throws, which ends the test instead of editing a wrong plan.
    ProjectPlan& plan(const QString& planId)
    {
        for (ProjectPlan& p : state.plans)
            if (p.projectId == state.activeProjectId && p.planId == planId)
                return p;
        throw std::logic_error("no such plan");
    }
};

} // namespace

TEST(PlanManagerPageTest, SampleWorkspaceShowsHeadCountAndCards)
{
    freshStart();
    Page p;
    const QStringList page = Page::texts(p.page);
    EXPECT_TRUE(page.contains("Planmanager"));
    EXPECT_TRUE(page.contains("Zentrale Planablage · Revisionen · Freigaben · Planviewer"));
    EXPECT_EQ(p.find<QPushButton>(QStringLiteral("plans.openCad"))->text(), "DWG/DXF öffnen");
    EXPECT_EQ(p.find<QLineEdit>(QStringLiteral("plans.search"))->placeholderText(),
              "Plan-Nr., Bezeichnung, Haus, Geschoss suchen…");
    // Three counts the plans of the active project; the sample's demo-001 belongs to another one.
    EXPECT_EQ(p.count(), "3 Pläne");
    EXPECT_FALSE(p.emptyShown());

    QWidget* card = p.card(QStringLiteral("plan-b-2og"));
    ASSERT_NE(card, nullptr);
    // Read while the card is still collapsed, so these texts come from its head and not from the
    // revision table.
    const QStringList texts = Page::texts(card);
    EXPECT_TRUE(texts.contains("A-B-201  ·  Grundriss 2. OG Haus B")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("REV A"));
    EXPECT_TRUE(texts.contains("AKTUELL"));
    EXPECT_TRUE(
        texts.contains("Architektur  ·  Grundriss  ·  Haus B  ·  2. OG  ·  In Bearbeitung  ·  Stand 14.08.2026"));
    // The note for a plan without revisions must not appear beside a revision pill.
    EXPECT_FALSE(texts.contains("Keine Revision"));
    auto* open = card->findChild<QPushButton*>(QStringLiteral("plan.open.A-B-201"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(card->findChild<QToolButton*>(QStringLiteral("plan.menu.A-B-201"))->toolTip(), "Planaktionen");
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("plan.dragHandle"))->toolTip(), "Plan verschieben");

    // Cards in plan order (equal sortOrder: by planId).
    EXPECT_LT(p.card(QStringLiteral("plan-b-2og"))->y(), p.card(QStringLiteral("plan-c-1og"))->y());
    // y() is relative to the parent the cards share, so comparing the values compares their places
    // in the list.
    EXPECT_LT(p.card(QStringLiteral("plan-c-1og"))->y(), p.card(QStringLiteral("plan-e-eg"))->y());
    // The other project's plan has no card.
    EXPECT_EQ(p.card(QStringLiteral("demo-001")), nullptr);
}

TEST(PlanManagerPageTest, TypingFiltersAndKeepsTheCards)
{
    freshStart();
    Page p;
    // Taken before any filtering and compared later, to show that filtering hides and shows this
    // widget and does not replace it.
    QWidget* kept = p.card(QStringLiteral("plan-b-2og"));
    auto* search = p.find<QLineEdit>(QStringLiteral("plans.search"));

    p.type(QStringLiteral("Z-999"));
    // The query lives in the shell state, and typing in the page's field writes it there.
    EXPECT_EQ(p.state.searchQuery, "Z-999");
    EXPECT_EQ(p.count(), "0 Pläne");
    EXPECT_TRUE(p.emptyShown());
    EXPECT_TRUE(Page::texts(p.page).contains("Keine Pläne für diese Auswahl."));
    // The card is hidden, not deleted; the checks through this pointer further down rely on that.
    EXPECT_FALSE(kept->isVisibleTo(p.page));

    search->clear();
    p.type(QStringLiteral("a-b"));
    // The lower-case "a-b" finds the number A-B-201, so letter case does not count. The label also
    // switches to the singular for one plan.
    EXPECT_EQ(p.count(), "1 Plan");
    EXPECT_FALSE(p.emptyShown());
    // The same widget, shown again; the field keeps its text and the focus.
    EXPECT_EQ(p.card(QStringLiteral("plan-b-2og")), kept);
    EXPECT_TRUE(kept->isVisibleTo(p.page));
    EXPECT_EQ(search->text(), "a-b");
    // Typing must go on after the first key, so the rebuild that a query change causes may not
    // take the focus from the field.
    EXPECT_EQ(p.window.focusWidget(), search);

    // A change of the plan updates the kept card in place.
    search->clear();
    // The field was cleared just before, so all three cards are back in the list for the order
    // check that follows.
    p.state.redraw([&] { p.plan(QStringLiteral("plan-b-2og")).title = QStringLiteral("Grundriss neu"); });
    Page::settleEvents();
    EXPECT_EQ(p.card(QStringLiteral("plan-b-2og")), kept);
    EXPECT_TRUE(Page::texts(kept).contains("A-B-201  ·  Grundriss neu"));

    // A new sortOrder moves the kept card; a removed plan's card goes.
    p.state.redraw([&] { p.plan(QStringLiteral("plan-e-eg")).sortOrder = -1; });
    Page::settleEvents();
    // The sample plans share one sortOrder, and -1 sorts below it. Thus plan-e-eg moves from the
    // last place to before plan-b-2og.
    EXPECT_LT(p.card(QStringLiteral("plan-e-eg"))->y(), kept->y());
    p.state.redraw([&] {
        p.state.plans.removeIf([](const ProjectPlan& plan) { return plan.planId == QLatin1String("plan-c-1og"); });
    });
    Page::settleEvents();
    // processEvents() does not carry out deleteLater() here, as no event loop is running. Without
    // this line the removed card could still be found by its name.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p.card(QStringLiteral("plan-c-1og")), nullptr);
    EXPECT_EQ(p.count(), "2 Pläne");
}

TEST(PlanManagerPageTest, TopBarSearchFiltersWhileTheFieldStaysEmpty)
{
    freshStart();
    Page p;
    // Sets the query in the state as a search outside the page would, without touching the page's
    // field. "haus c" matches the building, again in another letter case.
    p.state.redraw([&] { p.state.searchQuery = QStringLiteral("haus c"); });
    Page::settleEvents();
    EXPECT_EQ(p.count(), "1 Plan");
    EXPECT_TRUE(p.find<QLineEdit>(QStringLiteral("plans.search"))->text().isEmpty());
    EXPECT_TRUE(p.card(QStringLiteral("plan-c-1og"))->isVisibleTo(p.page));

    // A page built anew starts with an empty field too.
    p.open();
    EXPECT_TRUE(p.find<QLineEdit>(QStringLiteral("plans.search"))->text().isEmpty());
    // The filter survives the rebuild because the query is kept in the state and not in the field.
    EXPECT_EQ(p.count(), "1 Plan");
}

TEST(PlanManagerPageTest, FiltersOfferTheStructureAndFallBackWhenTheirValueIsGone)
{
    freshStart();
    Page p;
    // Both buildings have a level named "EG", while "2. OG" exists only in Haus B. The level list
    // and the later removal build on this.
    p.state.projectStructures = {ProjectStructure(
        p.state.activeProjectId,
        {BuildingInfo(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("Haus B"),
                      {LevelInfo(QStringLiteral("b0"), QStringLiteral("EG"), QStringLiteral("EG")),
                       LevelInfo(QStringLiteral("b2"), QStringLiteral("O2"), QStringLiteral("2. OG"))}),
         BuildingInfo(QStringLiteral("e"), QStringLiteral("E"), QStringLiteral("Haus E"),
                      {LevelInfo(QStringLiteral("e0"), QStringLiteral("EG"), QStringLiteral("EG"))})})};
    // A reference to the filters the page itself uses: the test writes through it to set a filter
    // and reads it to see what the page has stored.
    ShellPlansState& filters = p.state.moduleState<ShellPlansState>();
    p.state.redraw([&] { filters.planBuildingFilter = QStringLiteral("Haus B"); });
    Page::settleEvents();
    auto* building = p.find<QComboBox>(QStringLiteral("plans.filter.building"));
    auto* level = p.find<QComboBox>(QStringLiteral("plans.filter.level"));
    // The entry for all buildings, then Haus B and Haus E. The first entry takes index 0, so Haus
    // B is at index 1.
    ASSERT_EQ(building->count(), 3);
    EXPECT_EQ(building->itemText(1), "Haus B");
    EXPECT_EQ(building->currentText(), "Haus B");
    EXPECT_EQ(level->count(), 3); // "EG" once for both buildings
    // Of the three plans only plan-b-2og lies in Haus B.
    EXPECT_EQ(p.count(), "1 Plan");

    // Choosing from the drop-down sets the member.
    level->activated(level->findText(QStringLiteral("EG")));
    Page::settleEvents();
    EXPECT_EQ(filters.planLevelFilter, "EG");
    // Both filters must match at once: the one plan of Haus B is on "2. OG", so choosing "EG"
    // leaves none.
    EXPECT_EQ(p.count(), "0 Pläne");

    // Renamed building, removed level: both fall back on the next build, without a save.
    p.state.redraw([&] {
        // Haus B gets a new name and loses its "EG", and Haus E goes with the other one. Neither
        // chosen value is offered by any building afterwards.
        p.state.projectStructures.first().buildings.first().name = QStringLiteral("Haus B Nord");
        p.state.projectStructures.first().buildings.first().levels.removeFirst();
        p.state.projectStructures.first().buildings.removeLast();
    });
    Page::settleEvents();
    EXPECT_EQ(filters.planBuildingFilter, "Alle Häuser");
    EXPECT_EQ(filters.planLevelFilter, "Alle Geschosse");
    EXPECT_EQ(building->currentText(), "Alle Häuser");
    // The plans themselves still say "Haus B"; with both filters back on all, they count again
    // whether or not the structure knows their building.
    EXPECT_EQ(p.count(), "3 Pläne");
    // Waiting first makes the next check mean something: the file is missing because no save was
    // started, not because one is still running.
    ZarnAsync::waitForIdle();
    EXPECT_FALSE(QFile::exists(ZarnovaShellState::workspaceFile()));
}

TEST(PlanManagerPageTest, ChoosingAProjectResetsBuildingAndLevelOnly)
{
    freshStart();
    Page p;
    ShellPlansState& filters = p.state.moduleState<ShellPlansState>();
    // Set before the switch to show that the discipline, unlike building and level, is carried
    // over to the next project.
    filters.planDisciplineFilter = QStringLiteral("Architektur");
    // The other project has the building and level, so only the choice itself resets them.
    p.state.projectStructures = {ProjectStructure(
        QStringLiteral("project-demo"),
        {BuildingInfo(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("Haus A"),
                      {LevelInfo(QStringLiteral("a0"), QStringLiteral("EG"), QStringLiteral("EG"))})})};
    p.type(QStringLiteral("p-0"));

    auto* project = p.find<QComboBox>(QStringLiteral("plans.project"));
    ASSERT_EQ(project->count(), 2);
    EXPECT_EQ(project->currentText(), "P-2026-001 · Wohnanlage Rheinblick");
    EXPECT_EQ(project->itemText(1), "P-2026-002 · Projekt Muster");
    // Written without a redraw on purpose: the project still active has no structure here, so a
    // rebuild at this point could reset both filters before the choice is made.
    filters.planBuildingFilter = QStringLiteral("Haus A");
    filters.planLevelFilter = QStringLiteral("EG");
    // Emits the signal that a pick from the drop-down sends; index 1 is the second project.
    project->activated(1);
    Page::settleEvents();
    EXPECT_EQ(p.state.activeProjectId, "project-demo");
    EXPECT_EQ(filters.planBuildingFilter, "Alle Häuser");
    EXPECT_EQ(filters.planLevelFilter, "Alle Geschosse");
    EXPECT_EQ(filters.planDisciplineFilter, "Architektur");
    // The search text stays as well, so the count below is that of the new project's plans
    // matching "p-0".
    EXPECT_EQ(p.state.searchQuery, "p-0");
    EXPECT_EQ(project->currentText(), "P-2026-002 · Projekt Muster");
    EXPECT_EQ(p.count(), "1 Plan");
    // The switch saves in the background.
    EXPECT_TRUE(settle([] { return QFile::exists(ZarnovaShellState::workspaceFile()); }));
}

TEST(PlanManagerPageTest, TheRevisionTableOpensWithTheCard)
{
    freshStart();
    Page p;
    // Index 1 is the archived "Rev. 0". Only this revision gets a path, so the two rows differ in
    // whether they can be opened.
    p.plan(QStringLiteral("plan-b-2og")).revisions[1].localPath = QStringLiteral("/plaene/A-B-201_0.pdf");
    p.state.redraw();
    Page::settleEvents();
    QWidget* card = p.card(QStringLiteral("plan-b-2og"));
    // No table is found below the card until it is opened for the first time.
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("plan.revisions")), nullptr); // collapsed at first

    // A click on the card itself toggles the table. The position is just inside the corner, and
    // the same click at the end closes it again.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
    Page::settleEvents();
    auto* table = card->findChild<QWidget*>(QStringLiteral("plan.revisions"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisibleTo(card));
    const QStringList texts = Page::texts(table);
    for (const char* text : {"REVISION", "DATUM", "STATUS", "VERSION", "Rev. A", "14.08.2026", "Aktuell",
                             "Aktuelle Revision", "Rev. 0", "03.07.2026", "Archiv"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // "Öffnen" only with a PDF path.
    EXPECT_FALSE(table->findChild<QPushButton*>(QStringLiteral("plan.revision.open.plan-b-2og-a"))->isEnabled());
    // The button names end in the plan id and a revision suffix; "plan-b-2og-0" is the revision
    // given a path above.
    EXPECT_TRUE(table->findChild<QPushButton*>(QStringLiteral("plan.revision.open.plan-b-2og-0"))->isEnabled());

    // A blank path counts as none; the open table follows the change.
    p.state.redraw([&] { p.plan(QStringLiteral("plan-b-2og")).revisions[1].localPath = QStringLiteral("  "); });
    Page::settleEvents();
    // Looked up again after each redraw, because a changed plan may get a new table widget and the
    // old pointer could dangle.
    table = card->findChild<QWidget*>(QStringLiteral("plan.revisions"));
    ASSERT_NE(table, nullptr);
    // The rebuild must not collapse a card that the user has opened.
    EXPECT_TRUE(table->isVisibleTo(card));
    EXPECT_FALSE(table->findChild<QPushButton*>(QStringLiteral("plan.revision.open.plan-b-2og-0"))->isEnabled());

    // The rows show each revision's own mark: with none marked, none reads "Aktuelle Revision",
    // although the card still takes the first as its current one.
    p.state.redraw([&] { p.plan(QStringLiteral("plan-b-2og")).revisions[0].isCurrent = false; });
    Page::settleEvents();
    table = card->findChild<QWidget*>(QStringLiteral("plan.revisions"));
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(Page::texts(table).contains(QStringLiteral("Aktuelle Revision")));
    EXPECT_EQ(Page::texts(table).count(QStringLiteral("Archiv")), 3); // both version cells and the status of "0"
    EXPECT_TRUE(Page::texts(card).contains(QStringLiteral("REV A")));

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
    // Checked without settling events: the click hides the table at once, and the pointer is still
    // valid because nothing was rebuilt.
    EXPECT_FALSE(table->isVisibleTo(card));
}

TEST(PlanManagerPageTest, APlanWithoutRevisionsSaysSoAndKeepsItsMenu)
{
    freshStart();
    Page p;
    p.state.redraw([&] { p.plan(QStringLiteral("plan-c-1og")).revisions.clear(); });
    Page::settleEvents();
    QWidget* card = p.card(QStringLiteral("plan-c-1og"));
    const QStringList texts = Page::texts(card);
    EXPECT_TRUE(texts.contains("Keine Revision"));
    EXPECT_FALSE(texts.contains("AKTUELL"));
    // filter() is case-sensitive here, so "REV " finds a revision pill but not the text "Keine
    // Revision".
    EXPECT_FALSE(texts.filter(QStringLiteral("REV ")).size());
    EXPECT_TRUE(texts.contains("Architektur  ·  Grundriss  ·  Haus C  ·  1. OG  ·  In Bearbeitung  ·  Stand –"));
    // Without a revision there is no file to open, and the date in the line above falls back to a
    // dash.
    EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("plan.open.A-C-101"))->isEnabled());

    QMenu* menu = card->findChild<QToolButton*>(QStringLiteral("plan.menu.A-C-101"))->menu();
    QStringList entries;
    // Flattens each entry to "text=key" and a separator to a dash, so one comparison checks
    // wording, order and the key that tells the actions apart.
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("—") : action->text() + '=' + action->data().toString());
    EXPECT_EQ(entries, (QStringList{"DWG/DXF desselben Plans öffnen=cad", "Plan bearbeiten=edit",
                                    "Neue Revision hinzufügen=revision", "—", "Plan löschen=delete"}));
    EXPECT_NE(card->findChild<QAction*>(QStringLiteral("plan.menu.A-C-101.delete")), nullptr);
}

TEST(PlanManagerPageTest, TheCardsDrawingEntryFindsTheDrawingBesideThePdf)
{
    freshStart();
    const QString dir = ZarnTestEnv::freshDir();
    // The PDF says "A 101-1" and the drawing "A101.01". The two spellings must count as the same
    // plan number, despite the blank, the separator and the leading zero.
    const QString pdf = dir + "/A 101-1 Grundriss.pdf";
    writeFile(pdf, "%PDF-1.4");
    writeFile(dir + "/A101.01 Grundriss.dxf", "0\nEOF\n");
    Page p;
    p.state.redraw([&] {
        // All revisions get the path, so the result does not depend on which one the card takes as
        // current.
        for (PlanRevision& revision : p.plan(QStringLiteral("plan-b-2og")).revisions)
            revision.localPath = pdf;
    });
    Page::settleEvents();
    QToolButton* menu = nullptr;
    // Matches on the prefix of the object name, since a card may hold other tool buttons; the last
    // match is kept.
    for (QToolButton* button : p.card(QStringLiteral("plan-b-2og"))->findChildren<QToolButton*>())
        menu = button->objectName().startsWith("plan.menu.") ? button : menu;
    ASSERT_NE(menu, nullptr);
    QStringList snacks;
    QObject::connect(&p.state, &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    QAction* cad = nullptr;
    // The entry is found by its key and not by its wording, so a changed label does not break this
    // test.
    for (QAction* action : menu->menu()->actions())
        cad = action->data().toString() == "cad" ? action : cad;
    ASSERT_NE(cad, nullptr);
    struct Viewer : CadViewer {
        QStringList opened;
        void open(QWidget*, const QString&, const QString& drawing, const std::optional<QString>& pdfPath,
                  const QString&, std::function<void()>) override
        {
            // Flat list of drawing and PDF per call, with "-" where no PDF was passed.
            opened << drawing << pdfPath.value_or("-");
        }
    };
    const auto viewer = std::make_shared<Viewer>();
    // Must happen before the trigger below. The test keeps its own share of the viewer and can
    // therefore read what was recorded.
    p.state.services().provide<CadViewer>(viewer);
    cad->trigger();
    // The viewer gets the drawing found beside the plan's PDF, and the PDF with it.
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join('|').toStdString();
    EXPECT_EQ(viewer->opened, (QStringList{dir + "/A101.01 Grundriss.dxf", pdf}));
}

TEST(PlanManagerPageTest, ADropBetweenCardsMovesThePlan)
{
    freshStart();
    Page p;
    QWidget* first = p.card(QStringLiteral("plan-b-2og"));
    QWidget* last = p.card(QStringLiteral("plan-e-eg"));
    // The index names a gap between cards, from 0 to the number of cards. Near the top edge of a
    // card it is the gap before it, near the bottom edge the gap after it: the last of three cards
    // gives 2 or 3.
    EXPECT_EQ(p.page->dropIndexAt(first->geometry().top() + 2), 0);
    EXPECT_EQ(p.page->dropIndexAt(last->geometry().bottom() - 2), 3);
    EXPECT_EQ(p.page->dropIndexAt(last->geometry().top() + 2), 2);

    // The target gap is counted with the moved plan still in the list. Moving plan 0 to gap 3
    // therefore puts it at index 2 once it has been taken out.
    p.page->movePlan(0, p.page->dropIndexAt(last->geometry().bottom() - 2));
    Page::settleEvents();
    // The plans had equal sort orders before, so moving one alone could not express the new order;
    // the whole list is numbered 0, 1, 2.
    EXPECT_EQ(p.plan(QStringLiteral("plan-c-1og")).sortOrder, 0);
    EXPECT_EQ(p.plan(QStringLiteral("plan-e-eg")).sortOrder, 1);
    EXPECT_EQ(p.plan(QStringLiteral("plan-b-2og")).sortOrder, 2);
    EXPECT_GT(first->y(), last->y());
    EXPECT_EQ(p.page->shownPlans().last().planId, "plan-b-2og");
    EXPECT_TRUE(settle([] { return QFile::exists(ZarnovaShellState::workspaceFile()); }));
}

TEST(PlanManagerPageTest, ALongListShowsTheCardsTheViewReaches)
{
    freshStart();
    Page p;
    // A copy, not a reference: appending to state.plans below may move its elements.
    const ProjectPlan model = p.plan(QStringLiteral("plan-e-eg"));
    p.state.redraw([&] {
        for (int i = 0; i < 80; ++i) {
            ProjectPlan plan = model;
            // Padded to two digits, so that ids and numbers sort as text in the same order as by
            // value.
            plan.planId = QStringLiteral("many-%1").arg(i, 2, 10, QLatin1Char('0'));
            plan.number = QStringLiteral("M-%1").arg(i, 2, 10, QLatin1Char('0'));
            plan.sortOrder = 1 + i;
            p.state.plans.append(plan);
        }
    });
    Page::settleEvents();
    // The three sample plans and the 80 added ones.
    EXPECT_EQ(p.count(), "83 Pläne");
    auto* scroll = p.find<QScrollArea>(QStringLiteral("plans.scroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Page::settleEvents();
    // Looked up after scrolling to the end, as a card far down a long list need not be there
    // before the view reaches it.
    QWidget* last = p.card(QStringLiteral("many-79"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisibleTo(p.page));
    // The visible part in the coordinates of the list: it starts at the scroll value and is as
    // large as the viewport. The whole card must lie inside, not just an edge of it.
    const QRect shown(QPoint(0, scroll->verticalScrollBar()->value()), scroll->viewport()->size());
    EXPECT_TRUE(shown.contains(last->geometry())) << last->y() << " in " << shown.top() << "…" << shown.bottom();
    // A drop below the last card goes to the end of the list.
    EXPECT_EQ(p.page->dropIndexAt(last->geometry().bottom()), 83);

    // Narrowed by a search, the match is shown at the top.
    p.type(QStringLiteral("M-79"));
    EXPECT_EQ(p.count(), "1 Plan");
    EXPECT_TRUE(last->isVisibleTo(p.page));
    // Only matching cards take up room. The card that was at the far end moves to the very top,
    // and the view shows it without scrolling.
    EXPECT_EQ(last->y(), 0);
}
