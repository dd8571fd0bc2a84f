/*
 * Checks how the shell's navigation state and its widgets follow each other: which section a
 * module belongs to, what the top bar and sidebar show, and what a click changes. Many tests build
 * a state with a single bar or sidebar and no main window. Such a widget is told of direct state
 * changes through refresh() or cloudStatusChanged(). The tests ending in Ui run the whole shell
 * and wait with settle(), since pages, folding and saved files follow later. The expected texts
 * are the German ones on screen.
 */
#include "assistant/project_ask_panel.h"
#include "core/ui/my_avatar.h"
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/service_stubs.h"
#include "shell/services/admin_navigation.h"
#include "shell/shell_main_window.h"
#include "shell/shell_navigation.h"
#include "shell/zarnova_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Keeps the order of the registry, so a comparison checks display order as well as membership.
QList<int> sidebarIndexes(const ShellModuleRegistry& modules, ShellSidebarArea area, const QString& section = {})
{
    QList<int> indexes;
    for (const ShellModuleDescriptor* module : modules.sidebarEntries(area, section))
        indexes << module->index;
    return indexes;
}

TEST(ShellNavigation, SectionOfEveryModuleIndex)
{
    const ShellModuleRegistry modules = ShellModules::standard();
    const QMap<int, QString> expected{
        {2, "plans"},        {14, "plans"},       {4, "construction"}, {5, "construction"},
        {6, "construction"}, {7, "construction"}, {9, "costs"},        {10, "costs"},
        {11, "costs"},       {12, "costs"},       {21, "costs"},       {13, "schedule"},
        {8, "documents"},    {15, "documents"},   {17, "documents"},   {20, "documents"}};
    // Runs from -1, below the first index, up to 23. Indexes without an entry in the map, such as
    // 16 or 19, must give no section instead of a wrong one.
    for (int index = -1; index <= 23; ++index) {
        const auto key = modules.sectionOf(index);
        if (expected.contains(index)) {
            ASSERT_TRUE(key) << index;
            EXPECT_EQ(*key, expected.value(index)) << index;
        } else {
            EXPECT_FALSE(key) << index;
        }
    }
    // The entries of each place in display order.
    EXPECT_EQ(sidebarIndexes(modules, ShellSidebarArea::top), (QList<int>{0, 1, 19}));
    // Display order is not numeric order: documents shows 20 before 15 and 17.
    const QMap<QString, QList<int>> sections{{"plans", {2, 14}},
                                             {"construction", {4, 5, 6, 7}},
                                             {"costs", {9, 10, 11, 12, 21}},
                                             {"schedule", {13}},
                                             {"documents", {8, 20, 15, 17}}};
    QStringList keys;
    for (const ShellNavigationSection& section : ShellNavigation::sections()) {
        keys << section.key;
        EXPECT_EQ(sidebarIndexes(modules, ShellSidebarArea::section, section.key), sections.value(section.key))
            << section.key.toStdString();
    }
    // The order of the sections is checked separately, because the loop above looks each one up by
    // key and would pass in any order.
    EXPECT_EQ(keys, (QStringList{"plans", "construction", "costs", "schedule", "documents"}));
    EXPECT_EQ(sidebarIndexes(modules, ShellSidebarArea::pinned), QList<int>{16});
}

TEST(ShellNavigation, ModuleSwitchUnfoldsItsSectionAndLeavesOthersAsTheyWere)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    int redraws = 0;
    QObject::connect(&state, &ZarnovaShellState::changed, [&] { ++redraws; });
    EXPECT_EQ(state.openNavigationSection, "plans");

    ShellNavigation::goToModule(state, 5);
    EXPECT_EQ(state.moduleIndex, 5);
    EXPECT_EQ(state.openNavigationSection, "construction");
    // Changing the module and unfolding its section together give one redraw, not two.
    EXPECT_EQ(redraws, 1);

    // Top-level entries, weather details and the unused index keep the unfolded section.
    for (int index : {0, 1, 19, 16, 18, 3}) {
        ShellNavigation::goToModule(state, index);
        EXPECT_EQ(state.moduleIndex, index);
        EXPECT_EQ(state.openNavigationSection, "construction") << index;
    }

    ShellNavigation::toggleNavigationSection(state, "construction");
    // Toggling the open section leaves an empty key, which means that no section is unfolded.
    // Going to module 0 must not unfold one again.
    EXPECT_EQ(state.openNavigationSection, "");
    ShellNavigation::goToModule(state, 0);
    EXPECT_EQ(state.openNavigationSection, "");
    ShellNavigation::toggleNavigationSection(state, "costs");
    EXPECT_EQ(state.openNavigationSection, "costs");
    ShellNavigation::toggleNavigationSection(state, "schedule");
    // The state holds a single section key, so unfolding "schedule" folds "costs".
    EXPECT_EQ(state.openNavigationSection, "schedule");

    // Choosing the plan overview returns from the plan viewer to the plan manager, also when it is shown.
    ShellPlansState& plans = state.moduleState<ShellPlansState>();
    // Set directly, so that the call below goes to the module that is already active. It must
    // still close the viewer and forget its plan.
    state.moduleIndex = 2;
    plans.planViewerOpen = true;
    plans.viewerPlan = state.plans.first();
    ShellNavigation::goToModule(state, 2);
    EXPECT_FALSE(plans.planViewerOpen);
    EXPECT_FALSE(plans.viewerPlan);
    EXPECT_EQ(state.openNavigationSection, "plans");
}

TEST(ShellNavigation, BuildingValuesAreTrimmedUniqueAndStartWithAllBuildings)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    // Without buildings the list still has its first entry, the one for all buildings.
    EXPECT_EQ(ShellNavigation::headerBuildingValues(state), QStringList{"Alle Häuser"});
    ProjectStructure& structure = state.structureFor(state.activeProjectId);
    // The five names cover the cases: one with spaces around it, its duplicate after trimming, an
    // empty one, one equal to the entry for all buildings, and a plain one.
    structure.buildings = {BuildingInfo("b1", "A", "  Haus A "), BuildingInfo("b2", "A2", "Haus A"),
                           BuildingInfo("b3", "X", ""), BuildingInfo("b4", "Y", "Alle Häuser"),
                           BuildingInfo("b5", "B", "Haus B")};
    // b1 becomes "Haus A", b2 repeats it, b3 is empty and b4 equals the first entry, so just "Haus
    // A" and "Haus B" are added.
    EXPECT_EQ(ShellNavigation::headerBuildingValues(state), (QStringList{"Alle Häuser", "Haus A", "Haus B"}));
}

TEST(ShellNavigation, UserSubtitleAndRefreshTooltip)
{
    // The first text that is not blank wins and is returned as it is, with its spaces.
    EXPECT_EQ(ZarnovaTopBar::userSubtitle("  Bau AG ", "Bauleiter", "Cloud AG"), "  Bau AG ");
    // Spaces alone count as empty, so the second text is used.
    EXPECT_EQ(ZarnovaTopBar::userSubtitle("   ", "Bauleiter", "Cloud AG"), "Bauleiter");
    EXPECT_EQ(ZarnovaTopBar::userSubtitle("", "", "Cloud AG"), "Cloud AG");
    EXPECT_EQ(ZarnovaTopBar::userSubtitle("", "", ""), "Firma in der Administration eintragen");

    EXPECT_EQ(ZarnovaTopBar::refreshTooltip({}), "Aktualisieren");
    EXPECT_EQ(ZarnovaTopBar::refreshTooltip({false, QDateTime(QDate(2026, 3, 4), QTime(7, 5))}),
              "Aktualisieren (zuletzt 07:05)");
    // A running refresh takes precedence over the time of the last one.
    EXPECT_EQ(ZarnovaTopBar::refreshTooltip({true, QDateTime(QDate(2026, 3, 4), QTime(7, 5))}), "Wird aktualisiert …");
}

TEST(ShellTopBar, CompactBelowItsOwnWidthOf1180)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QWidget host;
    ZarnovaTopBar bar(state, &host);
    // Qt reports a child as visible only when its parents are shown too, so the host has to be
    // shown before the checks.
    host.show();
    // The parts that give way in the compact layout.
    const QStringList fullOnly{"shell.building", "shell.moduleLabel", "shell.search.chip", "header.userName",
                               "header.userSubtitle"};
    // 1180 is the smallest width with the full layout; 1179 below is the first compact one.
    bar.resize(1180, 68);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.compact());
    for (const QString& name : fullOnly)
        EXPECT_TRUE(bar.findChild<QWidget*>(name)->isVisible()) << name.toStdString();
    EXPECT_EQ(bar.findChild<QLineEdit*>("shell.search")->width(), 320);

    bar.resize(1179, 68);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.compact());
    for (const QString& name : fullOnly)
        EXPECT_FALSE(bar.findChild<QWidget*>(name)->isVisible()) << name.toStdString();
    EXPECT_EQ(bar.findChild<QLineEdit*>("shell.search")->width(), 220);
    // What stays: project, search, help, notifications and the avatar; no refresh while signed out.
    for (const char* name : {"shell.project", "shell.search", "shell.help", "shell.notifications", "header.avatar"})
        EXPECT_TRUE(bar.findChild<QWidget*>(name)->isVisible()) << name;
    EXPECT_FALSE(bar.findChild<QWidget*>("shell.refresh")->isVisible());
    EXPECT_EQ(bar.findChild<QToolButton*>("header.avatar")->toolTip(), "Benutzer & Darstellung");
    // The subtitle is hidden at this width but its text is still kept up to date.
    EXPECT_EQ(bar.findChild<QLabel*>("header.userSubtitle")->text(), "Firma in der Administration eintragen");
}

TEST(ShellTopBar, TheUserButtonShowsTheOwnAvatar)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    ZarnovaTopBar bar(state);
    const MyAvatar* avatar = bar.findChild<QToolButton*>("header.avatar")->findChild<MyAvatar*>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->size(), QSize(38, 38));
    // On a fresh start no other look has been chosen, so the avatar shows initials.
    EXPECT_EQ(avatar->lookKey(), "myAvatar.initials");
}

TEST(ShellTopBar, BuildingFilterLeftFromAnotherProjectShowsAllBuildingsWithoutChangingIt)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    // Set before the bar is created, because the bar fills its list in the constructor: one
    // building and the entry for all of them make 2.
    state.structureFor(state.activeProjectId).buildings = {BuildingInfo("b1", "A", "Haus A")};
    ZarnovaTopBar bar(state);
    auto* building = bar.findChild<QComboBox*>("shell.building");
    EXPECT_EQ(building->count(), 2);
    building->setCurrentIndex(1);
    // Qt emits activated() when the user picks an entry, not for setCurrentIndex(), so the test
    // emits it to act as the user.
    emit building->activated(1);
    EXPECT_EQ(state.buildingFilter, "Haus A");

    state.activeProjectId = state.projects.at(1).id;
    // The project was changed directly in the state, so the bar has to be told to read it again.
    bar.refresh();
    EXPECT_EQ(building->count(), 1);
    EXPECT_EQ(building->currentText(), "Alle Häuser");
    // The second project has no buildings, so the box falls back to its first entry, but the
    // filter chosen earlier stays in the state.
    EXPECT_EQ(state.buildingFilter, "Haus A");
}

TEST(ShellTopBar, SearchTextFollowsTheFieldAndEnterOpensTheQuestionPanel)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QWidget shell;
    state.setShellWidget(&shell);
    ZarnovaTopBar bar(state, &shell);
    shell.show();
    auto* search = bar.findChild<QLineEdit*>("shell.search");
    EXPECT_EQ(search->placeholderText(), "Suchen oder Projekt fragen (Enter) …");
    QTest::keyClicks(search, "  Offene Punkte ");
    // The state gets the text exactly as typed; the spaces are removed later, when it becomes a
    // question.
    EXPECT_EQ(state.searchQuery, "  Offene Punkte ");
    QTest::keyClick(search, Qt::Key_Return);
    ProjectAskPanel* panel = nullptr;
    // The panel opens as a modal widget some time after Enter. The condition also stores it, so
    // panel is set once settle() succeeds.
    ASSERT_TRUE(settle([&] { return (panel = qobject_cast<ProjectAskPanel*>(QApplication::activeModalWidget())); }));
    EXPECT_EQ(panel->question(), "Offene Punkte");
    const ProjectInfo& project = state.activeProject();
    EXPECT_EQ(panel->findChild<QLabel*>("ask.project")->text(), project.number + " · " + project.name);
    // Deleted here while the shell widget and the state still exist.
    delete panel;
}

// Looks for one pixel with exactly this colour, alpha included, which is why the values start with
// FF. Blended pixels at rounded edges do not match, but a filled area has enough pure ones. An
// image without pixels gives false.
bool hasColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

TEST(ShellSidebar, BadgesShowCountsAlsoZeroAndAFoldedActiveSectionIsHighlighted)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    state.openNavigationSection = "construction";
    state.issueCounts = {{ProjectIssueKind::task, 0}, {ProjectIssueKind::defect, 3}}; // no rfi value: 0
    state.moduleIndex = 4;
    ZarnovaSidebar sidebar(state);
    sidebar.resize(224, 900);
    sidebar.show();
    QCoreApplication::processEvents();
    // Draws one entry by name into an image, so the colour of a neighbouring entry cannot cause a
    // match.
    auto grab = [&](const QString& name) { return sidebar.findChild<QWidget*>(name)->grab().toImage(); };
    // Selected with 0: subdued pill; unselected with 3: grey-blue pill; no count value: subdued 0.
    EXPECT_TRUE(hasColour(grab("sidebar.module.4"), 0xFF243542));
    EXPECT_TRUE(hasColour(grab("sidebar.module.5"), 0xFF637482));
    EXPECT_TRUE(hasColour(grab("sidebar.module.6"), 0xFF243542));
    // Module 7 has no badge at all, which is different from a badge that shows 0.
    EXPECT_FALSE(hasColour(grab("sidebar.module.7"), 0xFF243542));
    // The selected entry carries the green marker; a selected entry with a count gets the white pill.
    EXPECT_TRUE(hasColour(grab("sidebar.module.4"), 0xFF55A96A));
    state.moduleIndex = 5;
    // moduleIndex was assigned directly, so the sidebar is redrawn by hand.
    sidebar.refresh();
    EXPECT_TRUE(hasColour(grab("sidebar.module.5"), 0xFFFFFFFF));
    EXPECT_FALSE(hasColour(grab("sidebar.module.5"), 0xFF637482));
    // Module 4 loses the green marker when module 5 becomes the selected one.
    EXPECT_FALSE(hasColour(grab("sidebar.module.4"), 0xFF55A96A));

    // While the section is unfolded its selected entry can be seen, so the header is not
    // highlighted.
    EXPECT_FALSE(hasColour(grab("sidebar.section.construction"), 0xFF20384A));
    ShellNavigation::toggleNavigationSection(state, "construction");
    sidebar.refresh();
    // Module 5 is still active but now hidden in the folded section, so the header takes over the
    // highlight.
    EXPECT_TRUE(hasColour(grab("sidebar.section.construction"), 0xFF20384A));
    ShellNavigation::goToModule(state, 0);
    sidebar.refresh();
    // Module 0 lies outside the section. It is still folded, but no longer holds the active
    // module.
    EXPECT_FALSE(hasColour(grab("sidebar.section.construction"), 0xFF20384A));
}

TEST(ShellTopBar, SignedInShowsTheRefreshButtonAndTheAccountEntries)
{
    freshStart();
    // Declared outside the block because the stub's functions refer to both variables; they have
    // to outlive the state and the bar.
    ShellCloudStatus status;
    int syncs = 0;
    {
        ZarnovaShellState state{ShellModules::standard()};
        CloudAccountStub& cloud = cloudStub(state.services());
        cloud.onSignedIn = [] { return true; };
        cloud.onEmail = [] { return QString("bauleitung@example.org"); };
        cloud.onCompanyName = [] { return QString("Cloud Bau AG"); };
        cloud.onStatus = [&] { return status; };
        cloud.onSync = [&] { ++syncs; };
        QWidget host;
        ZarnovaTopBar bar(state, &host);
        host.show();
        bar.resize(1400, 68);
        auto* refresh = bar.findChild<QToolButton*>("shell.refresh");
        ASSERT_TRUE(refresh->isVisible());
        EXPECT_EQ(refresh->toolTip(), "Aktualisieren");
        QTest::mouseClick(refresh, Qt::LeftButton);
        EXPECT_EQ(syncs, 1);
        status.running = true;
        // The stub returns the changed status from now on, but the bar asks for it again only when
        // told.
        bar.cloudStatusChanged();
        EXPECT_EQ(refresh->toolTip(), "Wird aktualisiert …");
        QTest::mouseClick(refresh, Qt::LeftButton);
        // Still 1: a click while a refresh is running starts no second one.
        EXPECT_EQ(syncs, 1);
        // Neither of the first two subtitle texts is set after a fresh start, so the company name
        // of the account is shown.
        EXPECT_EQ(bar.findChild<QLabel*>("header.userSubtitle")->text(), "Cloud Bau AG");

        QTest::mouseClick(bar.findChild<QToolButton*>("header.avatar"), Qt::LeftButton);
        // The click returns with the menu still open, so it can be inspected here and has to be
        // closed at the end.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        EXPECT_FALSE(menu->findChild<QAction*>("menu.signIn"));
        EXPECT_TRUE(menu->findChild<QAction*>("menu.signOut"));
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        EXPECT_TRUE(texts.contains("bauleitung@example.org"));
        menu->close();
    }
}

TEST(ShellSidebarUi, EveryEntryShowsItsPageAndFoldingFollowsTheModule)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    auto* sidebar = window.find<ZarnovaSidebar>("shell.sidebar");
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->width(), 224);
    for (const ShellNavigationSection& section : ShellNavigation::sections())
        EXPECT_EQ(window.find<QAbstractButton>("sidebar.section." + section.key)->text(), section.title);

    int shownEntries = 0;
    for (const ShellModuleDescriptor& module : window.state().modules().modules()) {
        // Modules without a place in the sidebar have no button to look for.
        if (module.sidebar.area == ShellSidebarArea::none)
            continue;
        ++shownEntries;
        auto* item = window.find<QAbstractButton>(QString("sidebar.module.%1").arg(module.index));
        ASSERT_TRUE(item) << module.index;
        EXPECT_EQ(item->text(), module.sidebar.label);
        // A folded section's entries are not reachable until it is unfolded.
        if (const auto key = window.state().modules().sectionOf(module.index);
            key && window.state().openNavigationSection != *key) {
            QTest::mouseClick(window.find<QAbstractButton>("sidebar.section." + *key), Qt::LeftButton);
            // Waits until the entry has its full height, so that the click below lands on it.
            ASSERT_TRUE(settle([&] { return item->isVisible() && item->height() == 40; })) << module.index;
        }
        QTest::mouseClick(item, Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return window.shownModule() == module.index; })) << module.index;
        EXPECT_EQ(window.state().moduleIndex, module.index);
    }
    // Three entries at the top, sixteen in the sections (2 + 4 + 5 + 1 + 4) and one pinned. The
    // fixed number keeps the loop from passing when entries are missing.
    EXPECT_EQ(shownEntries, 20);

    // The unfolded section's header folds it; its entries then take no space.
    window.state().openNavigationSection = "documents";
    ShellNavigation::goToModule(window.state(), 8);
    QTest::mouseClick(window.find<QAbstractButton>("sidebar.section.documents"), Qt::LeftButton);
    EXPECT_EQ(window.state().openNavigationSection, "");
    auto* entries = window.find<QWidget>("sidebar.entries.documents");
    // The section key is empty right after the click, but the widget is hidden later, when the
    // folding has ended.
    EXPECT_TRUE(settle([&] { return entries->isHidden(); }));
    // A module of another section unfolds that one.
    ShellNavigation::goToModule(window.state(), 13);
    EXPECT_TRUE(settle([&] { return window.find<QWidget>("sidebar.entries.schedule")->isVisible(); }));
}

TEST(ShellTopBarUi, ProjectPickSavesTheActiveProjectAndDarkWritesTheAppearance)
{
    const QString appData = freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    auto* projects = window.find<QComboBox>("shell.project");
    ASSERT_EQ(projects->count(), window.state().projects.size());
    // A copy, so it keeps its values whatever the state does with its project list during the
    // switch.
    const ProjectInfo second = window.state().projects.at(1);
    EXPECT_EQ(projects->itemText(1), second.number + " · " + second.name);
    // Opened first, so that the check below can show that choosing another project closes the plan
    // viewer.
    window.state().moduleState<ShellPlansState>().planViewerOpen = true;
    projects->setCurrentIndex(1);
    emit projects->activated(1);
    EXPECT_EQ(window.state().activeProjectId, second.id);
    EXPECT_FALSE(window.state().moduleState<ShellPlansState>().planViewerOpen);
    // The workspace file is written some time after the choice. It is checked for content first,
    // because parsing an empty text would throw.
    ASSERT_TRUE(settle([&] {
        const QByteArray text = readFile(ZarnovaShellState::workspaceFile());
        return !text.isEmpty() && ordered_json::parse(text.toStdString())["activeProjectId"] == second.id.toStdString();
    }));

    QTest::mouseClick(window.find<QToolButton>("header.avatar"), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList texts;
    // Separators have no text, so a dash stands for them and the comparison covers the grouping
    // too.
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QString("—") : action->text());
    EXPECT_EQ(texts, (QStringList{"KONTO", "Mein Profil …", "Anmelden …", "—", "DARSTELLUNG", "Hell", "Dunkel",
                                  "Glas (Windows)", "Wie Windows", "—", "Farbe, Schrift, Grösse …"}));
    EXPECT_TRUE(menu->findChild<QAction*>("menu.profile"));
    EXPECT_TRUE(menu->findChild<QAction*>("menu.signIn"));
    EXPECT_FALSE(menu->findChild<QAction*>("menu.signOut"));
    // Finds the entry by its visible text and triggers it without a mouse click, so the menu stays
    // open until it is closed below.
    for (QAction* action : menu->actions())
        if (action->text() == "Dunkel")
            action->trigger();
    menu->close();
    const QString appearance = appData + "/ZARNOVA/appearance.json";
    ASSERT_TRUE(settle([&] { return QFile::exists(appearance); }));
    const ordered_json stored = ordered_json::parse(readFile(appearance).toStdString());
    // Choosing a style writes the whole appearance, four values, and not just the changed one.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored["stil"], "dark");

    // "Farbe, Schrift, Grösse …" opens the appearance page and leaves the sidebar's section alone.
    ShellNavigation::goToModule(window.state(), 2);
    QTest::mouseClick(window.find<QToolButton>("header.avatar"), Qt::LeftButton);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    // The entry for colour, font and size is the last one, as the list above shows.
    menu->actions().last()->trigger();
    menu->close();
    EXPECT_EQ(window.state().moduleIndex, 16);
    EXPECT_EQ(window.state().services().find<AdminNavigation>()->section(window.state()), "darstellung");
    // Module 16 is pinned and belongs to no section, so "plans" stays unfolded.
    EXPECT_EQ(window.state().openNavigationSection, "plans");
    // The state changes at once, but the label in the top bar follows with the next redraw.
    EXPECT_TRUE(settle([&] { return window.find<QLabel>("shell.moduleLabel")->text() == "Administration"; }));
}

} // namespace
