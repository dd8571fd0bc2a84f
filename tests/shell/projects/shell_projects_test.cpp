/*
 * Tests the projects page of the shell from the inside out: first the plain functions for
 * filtering, layout widths, colours and date badges, then the page widget alone, then the page
 * inside a whole main window with its workspace file. Widgets are looked up by object names such
 * as project.card.run.status, so those names are part of what the tests fix. PageFixture gives a
 * page a state and project list of its own, while the window tests work on the sample workspace.
 * Work that finishes later is awaited by polling a condition, and results are read back from
 * widgets, state, file, log or snack messages.
 */
#include "modules.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/theme/zarn_theme_context.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Sets five fields and leaves the others at their defaults, so a test adds manager, place, dates
// or image to the copy it gets. Without status and phase the project is unarchived and still in
// planning.
ProjectInfo project(const QString& id, const QString& number, const QString& name, const QString& status = "Aktiv",
                    const QString& phase = "Planung")
{
    ProjectInfo p;
    p.id = id;
    p.number = number;
    p.name = name;
    p.status = status;
    p.phase = phase;
    return p;
}

// Reads the active project back from the saved workspace, which shows that a change was written
// and not merely held in memory. Empty text and a file without the key both give an empty string,
// while text that is not JSON makes parse throw.
QString activeInFile()
{
    const QByteArray text = readFile(ZarnovaShellState::workspaceFile());
    if (text.isEmpty())
        return {};
    return QString::fromStdString(ordered_json::parse(text.toStdString()).value("activeProjectId", std::string()));
}

// The message text is the first argument of the signal. With nothing recorded yet the result is
// empty instead of an out-of-range access, so the function can be polled while a message is
// awaited.
QString lastSnack(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

// Visible cards of a page, by object name.
QStringList visibleCards(QWidget* page)
{
    QStringList names;
    // Parts of a card extend its name, as in project.card.a.status with three dots, so exactly two
    // dots pick the card itself. This holds only for project ids without a dot.
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->objectName().startsWith("project.card.") && w->objectName().count('.') == 2 && w->isVisible())
            names << w->objectName();
    // Sorted by name so that comparisons do not depend on the order of the widget tree; the
    // position of the cards on screen is therefore not tested by this list.
    names.sort();
    return names;
}

// The page alone on a state of its own, shown so that geometry and visibility are real.
struct PageFixture {
    // Declared before the page, so it is destroyed after it: members go in reverse order, and the
    // page is built on this state.
    ZarnovaShellState state{ShellModules::standard()};
    std::unique_ptr<QWidget> page;

    explicit PageFixture(QList<ProjectInfo> projects)
    {
        // The projects and the active id must be in place before the page is built, because the
        // page is not told about them afterwards. The first project becomes the active one, and an
        // empty list leaves the id empty.
        state.projects = std::move(projects);
        state.activeProjectId = state.projects.isEmpty() ? QString() : state.projects.first().id;
        page.reset(ShellProjects::page(state));
        page->resize(1600, 1000);
        page->show();
        QCoreApplication::processEvents();
    }
    // Resizes the page so that its body is `body` wide.
    void setBodyWidth(int body)
    {
        // What the page does not give to its body is taken as a fixed margin. With a page of 1600
        // and a body of 1552, for example, the margin is 48, and a body of 1220 needs a page of
        // 1268.
        const int margin = page->width() - page->property("bodyWidth").toInt();
        page->resize(body + margin, 1000);
        // Layout requests are posted: let every level of the page lay out.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Confirms that the margin really stayed the same over the resize. ASSERT_EQ returns from
        // the function it stands in, so this helper has to return void.
        ASSERT_EQ(page->property("bodyWidth").toInt(), body);
    }
    // Searches the whole tree below the page and gives null when neither name nor type fits.
    // Without a type argument a widget of whatever class is found.
    template <class T = QWidget> T* find(const QString& name) { return page->findChild<T*>(name); }
    QString text(const QString& name)
    {
        // A label that is absent yields a marker text, so the comparison in the test fails with a
        // readable value instead of a null access.
        auto* l = find<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString tile(const QString& key)
    {
        // The number's label is called just "value", a name the tiles share, so the tile is found
        // first and only its own children are searched.
        QWidget* t = find(QStringLiteral("projects.tile.") + key);
        auto* value = t ? t->findChild<QLabel*>("value") : nullptr;
        return value ? value->text() : QStringLiteral("<none>");
    }
    QStringList panelTexts()
    {
        QStringList texts;
        // The texts come in the order of the widget tree, which lets tests compare positions in
        // the list, such as a caption and the number after it.
        for (QLabel* l : find("projects.portfolio")->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    }
};

TEST(ShellProjectsFilter, SearchStatusPhaseManagerAndArchivedFlag)
{
    QList<ProjectInfo> projects = {
        project("a", "P-2026-003", "Wohnanlage Rheinblick"),
        project("b", "P-2025-010", "Schulhaus Nord", "Pausiert", "Ausführung / Bau"),
        project("c", "P-2024-001", "Altbau Süd", "Archiviert"),
    };
    // Place, client and manager are spread over different projects, so that each filter case below
    // can be traced to one field. The spaces around the manager's name are there to be trimmed.
    projects[0].location = "Schaan";
    projects[1].client = "Gemeinde Vaduz";
    projects[1].projectManager = "  Anna Muster ";
    projects[2].projectManager = "Berta";

    // Compares whole id lists, so both a wrong match and a changed order fail; the text in what
    // names the case in the failure message.
    struct Case {
        const char* what;
        ShellProjectsState filters;
        QStringList ids;
    };
    // Starts from default filters and applies one change, so a case states only what differs from
    // a page just opened.
    auto with = [](const std::function<void(ShellProjectsState&)>& change) {
        ShellProjectsState s;
        change(s);
        return s;
    };
    // The third project is archived and stays out unless showArchived is set. Choosing the status
    // "Archiviert" alone therefore finds nothing, as the flag is a separate condition that must
    // hold too. The query is trimmed and compared without regard to case, so " p-2026 " finds
    // P-2026-003, and "rheinblick schaan" matches although one word is in the name and the other
    // in the location.
    const QList<Case> cases = {
        {"nothing set hides archived", {}, {"a", "b"}},
        {"number prefix, case-folded", with([](auto& s) { s.query = " p-2026 "; }), {"a"}},
        {"across name and place", with([](auto& s) { s.query = "rheinblick schaan"; }), {"a"}},
        {"client", with([](auto& s) { s.query = "vaduz"; }), {"b"}},
        {"archived shown", with([](auto& s) { s.showArchived = true; }), {"a", "b", "c"}},
        {"archived status while hidden", with([](auto& s) { s.statusFilter = "Archiviert"; }), {}},
        {"phase", with([](auto& s) { s.phaseFilter = "Ausführung / Bau"; }), {"b"}},
        {"trimmed manager", with([](auto& s) { s.managerFilter = "Anna Muster"; }), {"b"}},
        {"all tests together",
         with([](auto& s) {
             s.statusFilter = "Pausiert";
             s.query = "schul";
         }),
         {"b"}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const ProjectInfo& p : ShellProjects::listedProjects(projects, c.filters))
            ids << p.id;
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    // "Alle" comes first, names are trimmed, and the project without a manager adds no entry.
    // Berta is listed although her only project is archived.
    EXPECT_EQ(ShellProjects::managerEntries(projects), QStringList({"Alle", "Anna Muster", "Berta"}));
}

TEST(ShellProjectsFilter, WidthsColumnsAndTiles)
{
    struct Case {
        int body;
        bool beside;
        int cards;
        int columns;
        int card;
        int tile;
    };
    // The numbers follow from gaps of 12 px between cards. At 1220 the panel takes 312 and a gap
    // of 14, leaving 894 for the cards: two columns of (894 - 12) / 2 = 441. At 1219 the panel is
    // not beside them, so three columns get (1219 - 24) / 3 = 398, rounded down. Tiles share the
    // cards' width by four, (1274 - 36) / 4 = 309 at 1600, but do not go below 220. The pairs
    // 1219/1220 and 699/700 sit on both sides of a switch.
    const QList<Case> cases = {
        {1219, false, 1219, 3, 398, 295}, {1220, true, 894, 2, 441, 220}, {1600, true, 1274, 3, 416, 309},
        {700, false, 700, 2, 344, 220},   {699, false, 699, 1, 699, 220},
    };
    for (const Case& c : cases) {
        const ProjectsPageLayout l = ProjectsPageLayout::forBodyWidth(c.body);
        EXPECT_EQ(l.panelBeside, c.beside) << c.body;
        EXPECT_EQ(l.cardsWidth, c.cards) << c.body;
        EXPECT_EQ(l.columns, c.columns) << c.body;
        EXPECT_EQ(l.cardWidth, c.card) << c.body;
        EXPECT_EQ(l.tileWidth, c.tile) << c.body;
    }
}

TEST(ShellProjectsFilter, StatusColourAndBadge)
{
    const ZarnThemeTokens& t = zarn();
    struct Case {
        QString status;
        QString phase;
        QColor colour;
    };
    // The status is decided before the phase: a paused or archived project in the building phase
    // gets the colour of its status, and only the active one shows the success colour there.
    const QList<Case> cases = {
        {"Aktiv", "Ausführung / Bau", t.success.toQColor()}, {"Pausiert", "Ausführung / Bau", t.danger.toQColor()},
        {"Zurückgestellt", "Planung", t.danger.toQColor()},  {"Archiviert", "Ausführung / Bau", t.textMuted.toQColor()},
        {"In Vorbereitung", "Planung", t.accent.toQColor()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellProjects::statusColor(project("x", "1", "X", c.status, c.phase)), c.colour)
            << c.status.toStdString();

    // Day and month are padded to two digits and the year goes on a second line. The German and
    // the ISO form are both read; text that is no date comes back unchanged.
    EXPECT_EQ(ShellProjects::milestoneBadge("7.3.2027"), "07.03.\n2027");
    EXPECT_EQ(ShellProjects::milestoneBadge("2027-11-30"), "30.11.\n2027");
    EXPECT_EQ(ShellProjects::milestoneBadge("Sommer 2027"), "Sommer 2027");
}

TEST(ShellProjectsFilter, RingFillsTheShareClockwiseFromTheTop)
{
    // Paints on a white square, so a pixel the ring does not touch stays white and can be told
    // from both the track and the filled part.
    auto paint = [](double share) {
        QImage image(106, 106, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        PortfolioRingPainter::paint(p, QRectF(0, 0, 106, 106), share, Qt::gray, Qt::green);
        return image;
    };
    // The ring's middle line runs 6 px inside the edge.
    const QPoint right(100, 53), bottom(53, 100), left(6, 53);
    // A share of 0.3 covers 108 degrees from the top. Clockwise, the right point lies at 90
    // degrees and is filled, while bottom at 180 and left at 270 still show the track. Painted the
    // other way round, left would be green instead of right.
    const QImage quarter = paint(0.3);
    EXPECT_EQ(quarter.pixelColor(right), QColor(Qt::green));
    EXPECT_EQ(quarter.pixelColor(bottom), QColor(Qt::gray));
    EXPECT_EQ(quarter.pixelColor(left), QColor(Qt::gray));
    const QImage none = paint(0.0);
    EXPECT_EQ(none.pixelColor(right), QColor(Qt::gray));
    const QImage full = paint(1.0);
    EXPECT_EQ(full.pixelColor(left), QColor(Qt::green));
    // The centre stays white even at a full share, so the shape is a ring and not a filled disc.
    EXPECT_EQ(full.pixelColor(QPoint(53, 53)), QColor(Qt::white));
}

TEST(ShellProjectsPage, BodyWidthMovesThePanelAndChangesTheColumns)
{
    freshStart();
    PageFixture f({project("a", "1", "A"), project("b", "2", "B"), project("c", "3", "C")});
    QWidget* panel = f.find("projects.portfolio");
    QWidget* first = f.find("project.card.a");
    QWidget* third = f.find("project.card.c");
    ASSERT_TRUE(panel && first && third);
    // Positions are mapped to the page because the panel and the cards need not share a parent,
    // and their own coordinates could not be compared.
    auto at = [&](QWidget* w) { return w->mapTo(f.page.get(), QPoint(0, 0)); };

    // One pixel decides the arrangement: at 1219 the panel lies under the cards at full width, at
    // 1220 it moves to their right.
    f.setBodyWidth(1219);
    EXPECT_EQ(first->width(), 398);
    EXPECT_EQ(at(third).y(), at(first).y()) << "three cards in one row";
    EXPECT_GT(at(panel).y(), at(first).y() + first->height());
    EXPECT_EQ(panel->width(), 1219);

    f.setBodyWidth(1220);
    EXPECT_EQ(first->width(), 441);
    EXPECT_GT(at(third).y(), at(first).y()) << "the third card wraps";
    EXPECT_EQ(at(panel).y(), at(first).y());
    // The cards' area of 894 and the gap of 14 come before the panel, which leaves 1220 - 894 - 14
    // = 312 for its width.
    EXPECT_GE(at(panel).x(), at(first).x() + 894 + 14);
    EXPECT_EQ(panel->width(), 312);
}

TEST(ShellProjectsPage, PillsTilesAndPanelFollowTheProjects)
{
    freshStart();
    // The three share the building phase and differ in status, so the tiles and pills show which
    // of the two fields they go by.
    QList<ProjectInfo> projects = {
        project("run", "P-1", "Baustelle", "Aktiv", "Ausführung / Bau"),
        project("pause", "P-2", "Pause", "Pausiert", "Ausführung / Bau"),
        project("old", "P-3", "Alt", "Archiviert", "Ausführung / Bau"),
    };
    // One end date can be read as a date and one cannot, which takes both ways through the
    // milestone badge.
    projects[1].endDate = "7.3.2027";
    projects[2].endDate = "Sommer 2027";
    PageFixture f(projects);
    // An active project's pill names its phase, while another status replaces the phase in the
    // pill.
    EXPECT_EQ(f.text("project.card.run.status"), "Ausführung / Bau");
    EXPECT_EQ(f.text("project.card.pause.status"), "Pausiert");
    // The total includes the archived project, but the count above the cards covers only those
    // listed, hence 3 here and "2 Projekte" below.
    EXPECT_EQ(f.tile("total"), "3");
    EXPECT_EQ(f.tile("active"), "1");
    EXPECT_EQ(f.tile("execution"), "2") << "the archived one does not count";
    EXPECT_EQ(f.tile("archived"), "1");
    EXPECT_EQ(f.text("projects.count"), "2 Projekte");
    // Milestones list archived projects too, in list order and unsorted.
    const QStringList panel = f.panelTexts();
    EXPECT_TRUE(panel.contains("07.03.\n2027"));
    EXPECT_TRUE(panel.contains("Sommer 2027"));
    EXPECT_LT(panel.indexOf("Pause"), panel.indexOf("Alt"));

    auto* chip = f.find<QPushButton>("projects.showArchived");
    EXPECT_EQ(chip->text(), "Archivierte anzeigen");
    // The click turns the flag on and the same button then offers the opposite action. The pointer
    // is used again afterwards, so the button has to survive the update.
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(chip->text(), "Archivierte ausblenden");
    EXPECT_EQ(f.text("projects.count"), "3 Projekte");
    EXPECT_EQ(f.text("project.card.old.status"), "Archiviert");
}

TEST(ShellProjectsPage, NoProjectsShowsZeroesAndTheEmptyTexts)
{
    freshStart();
    // An empty list also leaves no active project, so the page has to build with both missing.
    PageFixture f({});
    for (const char* key : {"total", "active", "execution", "archived"})
        EXPECT_EQ(f.tile(key), "0") << key;
    EXPECT_TRUE(f.find("projects.empty")->isVisible());
    EXPECT_EQ(f.text("projects.count"), "0 Projekte");
    const QStringList panel = f.panelTexts();
    // The number follows its caption in the list of texts. QStringList::value gives an empty
    // string past the end, so a missing number fails the comparison without an invalid access.
    EXPECT_EQ(panel.value(panel.indexOf("Weitere Status") + 1), "0");
    EXPECT_TRUE(panel.contains("Noch keine Endtermine hinterlegt."));
}

TEST(ShellProjectsPage, ManagerDropDownListsTrimmedNamesOnceAndFilters)
{
    freshStart();
    QList<ProjectInfo> projects = {project("a", "1", "A"), project("b", "2", "B"), project("c", "3", "C")};
    // The two spellings differ only in outer spaces and must become one entry that finds both
    // projects. The third project has no manager and drops out once the filter is set.
    projects[0].projectManager = " Anna Muster  ";
    projects[1].projectManager = "Anna Muster";
    PageFixture f(projects);
    auto* box = f.find<QComboBox>("projects.filter.manager");
    ASSERT_TRUE(box);
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    EXPECT_EQ(entries, QStringList({"Alle", "Anna Muster"}));
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the signal is emitted by hand.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(visibleCards(f.page.get()), QStringList({"project.card.a", "project.card.b"}));

    // The reset has to bring the drop-down itself back to "Alle" as well as show the cards again.
    QTest::mouseClick(f.find<QPushButton>("projects.filter.reset"), Qt::LeftButton);
    EXPECT_EQ(box->currentText(), "Alle");
    EXPECT_EQ(visibleCards(f.page.get()).size(), 3);
}

TEST(ShellProjectsUi, SampleWorkspaceTilesAndSearchKeepsFocusAndCaret)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(1));
    QWidget* page = window.shell->modulePage();
    auto tile = [&](const char* key) {
        return page->findChild<QWidget*>(QStringLiteral("projects.tile.") + key)->findChild<QLabel*>("value")->text();
    };
    // The sample workspace holds two active projects, one of them in the building phase and none
    // archived.
    EXPECT_EQ(QStringList({tile("total"), tile("active"), tile("execution"), tile("archived")}),
              QStringList({"2", "2", "1", "0"}));

    auto* search = window.find<QLineEdit>("projects.search");
    ASSERT_TRUE(search);
    window.app.window()->activateWindow();
    search->setFocus();
    QTest::keyClicks(search, "p-2026-002");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.find<QLineEdit>("projects.search"), search) << "the field is not rebuilt";
    // Asks the window for its focus widget instead of calling hasFocus, which would also need the
    // window to be the active one on the desktop.
    EXPECT_EQ(search->window()->focusWidget(), search);
    // The ten typed characters leave the caret at 10; a field that was rebuilt or had its text set
    // again could lose that place.
    EXPECT_EQ(search->cursorPosition(), 10);
    EXPECT_EQ(window.find<QLabel>("projects.count")->text(), "1 Projekte");
    EXPECT_EQ(visibleCards(page), QStringList({"project.card.project-demo"}));

    // A key typed in the middle keeps the caret behind it.
    search->setCursorPosition(2);
    // With the caret at 2, Backspace removes the hyphen at index 1, so "p-2026-002" becomes
    // "p2026-002" and the caret moves to 1. No project matches that text any more.
    QTest::keyClick(search, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(search->text(), "p2026-002");
    EXPECT_EQ(search->cursorPosition(), 1);
    EXPECT_EQ(search->window()->focusWidget(), search);
    EXPECT_EQ(window.find<QLabel>("projects.count")->text(), "0 Projekte");
    EXPECT_TRUE(window.find<QWidget>("projects.empty")->isVisible());
}

TEST(ShellProjectsUi, ArchiveAndReactivateThroughTheCardMenuAndTheFile)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    ASSERT_TRUE(window.openModule(1));
    // The steps below depend on this start: the project to be archived is the active one, so
    // another has to take its place.
    ASSERT_EQ(state.activeProjectId, "project-rheinblick");

    // The menu of the active project's card offers "Archivieren".
    auto* menuButton = window.find<QToolButton>("project.card.project-rheinblick.menu");
    ASSERT_TRUE(menuButton);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    QMenu* menu = nullptr;
    // The popup is looked for repeatedly until it exists, and the condition stores the pointer it
    // finds for the lines below.
    ASSERT_TRUE(settle([&] { return (menu = window.find<QMenu>("project.card.project-rheinblick.menu.popup")); }));
    QStringList entries;
    QAction* archive = nullptr;
    for (QAction* a : menu->actions()) {
        entries << a->text();
        // The action is recognised by its data and not by its caption, the same key that
        // handleProjectMenu takes further down.
        if (a->data().toString() == "archive")
            archive = a;
    }
    // The empty text is the separator, which Qt lists among a menu's actions.
    EXPECT_EQ(entries, QStringList({"Projekt bearbeiten", "Duplizieren", "Projekt exportieren", "Archivieren", "",
                                    "Projekt löschen …"}));
    ASSERT_TRUE(archive);
    // Triggering an action from code does not close its menu, hence the explicit close after it.
    archive->trigger();
    menu->close();

    // The message is awaited before state and file are read, since archiving need not be finished
    // when trigger returns.
    ASSERT_TRUE(settle([&] { return lastSnack(snacks) == "Wohnanlage Rheinblick wurde archiviert."; }));
    EXPECT_EQ(state.projects.first().status, "Archiviert");
    EXPECT_EQ(state.activeProjectId, "project-demo");
    EXPECT_EQ(activeInFile(), "project-demo");

    // Reactivating also makes the project the active one again, as the file shows.
    ShellProjects::handleProjectMenu(state, "project-rheinblick", "reactivate");
    ASSERT_TRUE(settle([&] { return lastSnack(snacks) == "Wohnanlage Rheinblick wurde reaktiviert."; }));
    EXPECT_EQ(state.projects.first().status, "Aktiv");
    EXPECT_EQ(activeInFile(), "project-rheinblick");

    // With every other project archived, the archived active project stays active.
    ShellProjects::handleProjectMenu(state, "project-demo", "archive");
    ShellProjects::handleProjectMenu(state, "project-rheinblick", "archive");
    // Counts the messages since the spy was set up: archived, reactivated, then one for each of
    // the two calls above.
    ASSERT_TRUE(settle([&] { return snacks.size() >= 4; }));
    EXPECT_EQ(state.activeProjectId, "project-rheinblick");
    EXPECT_EQ(activeInFile(), "project-rheinblick");

    // Unknown ids and actions change nothing.
    ShellProjects::handleProjectMenu(state, "nope", "archive");
    ShellProjects::handleProjectMenu(state, "project-demo", "fly");
    // Index 1 is project-demo, archived above; the unknown action must leave it that way.
    EXPECT_EQ(state.projects.at(1).status, "Archiviert");
}

TEST(ShellProjectsUi, CardTapAndOpenMakeTheProjectActive)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    ASSERT_TRUE(window.openModule(1));

    QWidget* card = window.find<QWidget>("project.card.project-demo");
    ASSERT_TRUE(card);
    // A tap on the card changes the active project but stays on the projects module, index 1. The
    // button "open" below also switches to module 2.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
    ASSERT_TRUE(settle([&] { return activeInFile() == "project-demo"; }));
    EXPECT_EQ(state.moduleIndex, 1);

    auto* open = window.find<QPushButton>("project.card.project-rheinblick.open");
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return window.shownModule() == 2; }));
    EXPECT_EQ(state.activeProjectId, "project-rheinblick");
}

TEST(ShellProjectsCover, OnlyCoversOfTheImagesFolderAreDeleted)
{
    freshStart();
    const QString folder = ZarnovaShellState::projectImagesDirectory();
    QDir().mkpath(folder);
    const QString inside = folder + "/p_cover.png";
    // Lies beside the workspace file and thus outside the images folder; it stands for a picture
    // the user keeps elsewhere.
    const QString outside = QFileInfo(ZarnovaShellState::workspaceFile()).absolutePath() + "/mine.png";
    writeFile(inside, "x");
    writeFile(outside, "x");

    // Old and new path are the same here, as when a cover is stored again under its name; deleting
    // the old one would remove the new one.
    ShellProjects::removeReplacedCover(inside, inside);
    EXPECT_TRUE(QFileInfo::exists(inside)) << "the new cover itself stays";
    ShellProjects::removeReplacedCover(inside);
    EXPECT_FALSE(QFileInfo::exists(inside));
    ShellProjects::removeReplacedCover(outside);
    EXPECT_TRUE(QFileInfo::exists(outside));
    // A refused deletion leaves a line with the path in the log.
    EXPECT_TRUE(logText().contains("Projektbild nicht gelöscht: " + outside));
}

} // namespace

namespace {

// The card's image area as painted: a WebP cover, a file that is no picture, and no cover.
TEST(ShellProjectsCover, CardShowsTheCoverTheBrokenFileMarkOrTheColour)
{
    freshStart();
    const QString folder = QFileInfo(ZarnovaShellState::workspaceFile()).absolutePath();
    QImage red(320, 180, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + "/cover.webp", "WEBP")) << "WebP needs the image formats plugins";
    writeFile(folder + "/broken.png", "no picture");

    QList<ProjectInfo> projects = {project("webp", "1", "A"), project("broken", "2", "B"), project("none", "3", "C")};
    // Each project takes one branch of the painting: a readable cover, a path whose file cannot be
    // decoded, and no path, where the project colour is used.
    projects[0].imagePath = folder + "/cover.webp";
    projects[1].imagePath = folder + "/broken.png";
    projects[2].colorValue = 0xFF00AA00;
    PageFixture f(projects);
    auto pixel = [&](const QString& id) {
        QWidget* card = f.find("project.card." + id);
        // Renders the card with its children and reads one point inside the image area.
        return card->grab().toImage().pixelColor(40, 60);
    };
    const QColor cover = pixel("webp");
    // WebP may change colours slightly when it compresses, so the red is checked within limits and
    // not for equality.
    EXPECT_TRUE(cover.red() > 240 && cover.green() < 16 && cover.blue() < 16) << cover.name().toStdString();
    EXPECT_EQ(pixel("broken"), zarn().accentSoft.toQColor());
    const QColor plain = pixel("none");
    EXPECT_NE(plain, zarn().accentSoft.toQColor());
    // The project colour has no red and a strong green, so green must outweigh red even where the
    // gradient has already moved on.
    EXPECT_GT(plain.green(), plain.red()) << "the gradient starts in the project colour";
    // The tooltip depends on whether a project has an image path: with one the button offers to
    // change the picture, without one to choose it.
    EXPECT_EQ(f.find<QToolButton>("project.card.webp.image")->toolTip(), "Projektbild ändern");
    EXPECT_EQ(f.find<QToolButton>("project.card.none.image")->toolTip(), "Projektbild auswählen");
}

} // namespace

namespace {

TEST(ShellProjectsPage, ThemeChangeRestylesThePageInPlace)
{
    freshStart();
    PageFixture f({project("a", "1", "A")});
    auto* search = f.find<QLineEdit>("projects.search");
    auto* count = f.find<QLabel>("projects.count");
    // Reads the colour the label would draw its text with at the moment of the call, so it can be
    // asked before and after the change.
    const auto ink = [&] { return count->palette().color(count->foregroundRole()); };
    EXPECT_EQ(ink(), ZarnThemeTokens::builtInLight().text.toQColor());

    ZarnThemeContext::instance().setTokens(ZarnThemeTokens::builtInDark());
    // The result of waiting is not used; the check after it repeats the comparison and reports the
    // actual colour when the time runs out.
    settle([&] { return ink() == ZarnThemeTokens::builtInDark().text.toQColor(); });
    EXPECT_EQ(ink(), ZarnThemeTokens::builtInDark().text.toQColor());
    EXPECT_EQ(f.find<QLineEdit>("projects.search"), search) << "restyled, not rebuilt";
    // The theme context is shared by the whole process, so the tokens are removed again for later
    // tests. The checks above are EXPECT and do not leave the test early, so this line is reached.
    ZarnThemeContext::instance().clear();
}

} // namespace

TEST(ShellProjectsUi, AKeyShowsTheFirstScreenfulAtOnceAndTheRestFollowOnceTypingPauses)
{
    QList<ProjectInfo> projects;
    // Ids and numbers are padded with zeros, p00 to p39 and P-2026-000 to P-2026-039, so that
    // sorting by name gives the same order as counting.
    for (int i = 0; i < 40; ++i)
        projects.append(project(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("P-2026-%1").arg(i, 3, 10, QLatin1Char('0')),
                                QStringLiteral("Haus %1").arg(i)));
    PageFixture f(projects);
    // Counts the cards that exist, shown or hidden, unlike visibleCards. The difference between
    // the two shows that cards are kept when a search leaves them out.
    const auto built = [&] {
        int count = 0;
        for (QWidget* w : f.page->findChildren<QWidget*>())
            count += w->objectName().startsWith("project.card.p") && w->objectName().count('.') == 2;
        return count;
    };
    auto* search = f.find<QLineEdit>("projects.search");
    ASSERT_TRUE(search);
    // Typed at once after opening, while the cards further down are still to come: the first
    // screenful is there at once, and every listed card follows once the typing pauses.
    search->setText("P-2026");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.text("projects.count"), "40 Projekte");
    // Only a lower limit is checked, because more cards may already have been built by this point.
    EXPECT_GE(built(), 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return built() == 40; }, 10000));

    // A narrower search lists its matches in their order; the cards of all stay for the next key.
    search->setText("P-2026-03");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return visibleCards(f.page.get()) ==
                   QStringList({"project.card.p30", "project.card.p31", "project.card.p32", "project.card.p33",
                                "project.card.p34", "project.card.p35", "project.card.p36", "project.card.p37",
                                "project.card.p38", "project.card.p39"});
        },
        10000));
    // Ten cards match, P-2026-030 to P-2026-039, yet all 40 still exist: the other 30 are hidden
    // and not deleted.
    EXPECT_EQ(built(), 40);
}
