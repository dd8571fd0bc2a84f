/*
 * Checks the administration area inside a complete shell window, from the rail on its side to the
 * pages, services and menus that lead into it. Tests start from a fresh state, wait until the
 * window has loaded and then open the module with index 16, which shows the area. From there they
 * tap rail rows, use the navigation service or press a page's button, and compare the page shown
 * with the row highlighted, two things that can differ. Recording services stand in for the real
 * ones where only the call matters. Page changes arrive through the event loop, so the tests wait
 * for them with settle().
 */
#include "cloud/user_admin_page.h"
#include "cloud/user_admin_projects_tab.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/workspace/zarn_workspace.h"
#include "planviewer/classification_page.h"
#include "settings/company_profile_page.h"
#include "shell/admin/admin_area.h"
#include "shell/admin/shell_admin.h"
#include "shell/services/admin_navigation.h"
#include "shell/services/demo_project.h"
#include "shell/services/project_dialogs.h"
#include "shell/services/training_project.h"
#include "shell/shell_main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using ShellTest::freshStart;
using ShellTest::settle;

// The shell window with shortcuts for the area. The area is looked up on each call and not stored,
// since changing the module can replace it.
struct AdminWindow : ShellMainWindow {
    AdminArea* area() { return find<AdminArea>(QStringLiteral("admin.area")); }
    // Reads the key from the page that really stands in the area, which can differ from the key
    // the area was asked for. It gives an empty string while there is no area or no page, so it
    // can be polled during a change.
    QString shownSection()
    {
        AdminArea* shown = area();
        QWidget* page = shown ? shown->sectionPage() : nullptr;
        return page ? page->property("adminSection").toString() : QString();
    }
    // Collects all checked rows instead of the first one, so a test notices two highlighted rows
    // as well as none. The area has to exist.
    QStringList highlighted()
    {
        QStringList keys;
        for (AdminRailRow* row : area()->findChildren<AdminRailRow*>())
            if (row->isChecked())
                keys << row->objectName();
        return keys;
    }
    // The assertion returns from this helper only. A missing row is recorded as a failure, but the
    // calling test goes on.
    void tap(const QString& name)
    {
        auto* row = area()->findChild<AdminRailRow*>(name);
        ASSERT_TRUE(row) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
    }
    // The area opened at the section as a tap on its rail row does; false when its page never shows.
    bool openSection(const QString& key)
    {
        // The rail exists only once the window has loaded and the module is open, so the tap comes
        // after both have succeeded.
        if (!loaded() || !openModule(16))
            return false;
        tap(QStringLiteral("admin.section.") + key);
        return settle([&] { return shownSection() == key; });
    }
};

// Counts the calls and opens nothing, so a tap on the rail's row can be checked without building
// the project.
class RecordedTraining : public TrainingProject {
public:
    void open(ShellContext&) override { ++opened; }
    int opened = 0;
};

class RecordedDemo : public DemoProject {
public:
    void create(ShellContext&) override { ++created; }
    int created = 0;
};

// Notes the calls in one list, so a single comparison checks their order, their arguments and that
// nothing else was called. A menu action is stored as "id:key", for example the project's id
// followed by ":edit". Calls to editProject leave no trace.
class RecordedDialogs : public ProjectDialogs {
public:
    void editProject(ShellContext&, const QString&, std::function<void()>) override {}
    void createProject(ShellContext&) override { calls << "create"; }
    void menuAction(ShellContext&, const QString& projectId, const QString& key) override
    {
        calls << projectId + ":" + key;
    }
    QStringList calls;
};

// The message is the first argument of each recorded signal. An empty list therefore means that no
// message was sent at all.
QStringList snacksOf(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& args : spy)
        texts << args.value(0).toString();
    return texts;
}

TEST(AdminArea, TheRailListsItsEntriesInOrderWithTheirSubtitles)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    QStringList rows;
    // Each row becomes "name|text|subtitle", so one list comparison covers order, wording and
    // completeness. A row without a subtitle ends in a bare "|".
    for (AdminRailRow* row : window.area()->findChildren<AdminRailRow*>())
        rows << row->objectName() + "|" + row->text() + "|" + row->subtitle();
    EXPECT_EQ(rows, (QStringList{"admin.section.verwaltung|Benutzer & Projekte|Nutzer, Rollen, Rechte",
                                 "admin.musterprojekt|Musterprojekt|Beispielprojekt anlegen",
                                 "admin.schulungsprojekt|Schulungsprojekt|Skiverleih als Übungsprojekt",
                                 "admin.section.leistungstest|Leistungstest|Großes Projekt messen",
                                 "admin.section.konto|Konto & Team|", "admin.section.firma|Firma|",
                                 "admin.section.vorlagen|Vorlagen|", "admin.section.darstellung|Darstellung|",
                                 "admin.section.sicherung|Sicherung|", "admin.section.klassifikation|Klassifikation|",
                                 "admin.firmen|Firmen & Gewerke|Adressbuch und Gewerke"}));
    EXPECT_EQ(window.area()->findChild<QWidget*>("admin.rail")->width(), AdminArea::railWidth);
}

// An unknown key must not leave the area empty: the company page stands in for it, but no rail row
// claims to be chosen.
TEST(AdminArea, OpensOnTheCompanyPageAndAnUnknownKeyShowsItWithNothingHighlighted)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    EXPECT_EQ(window.shownSection(), "firma");
    EXPECT_TRUE(qobject_cast<CompanyProfilePage*>(window.area()->sectionPage()));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.firma"});

    AdminNavigation* navigation = window.state().services().find<AdminNavigation>();
    ASSERT_TRUE(navigation);
    navigation->openSection(window.state(), "gibtsnicht");
    // Waits on the area's own key, not on the page's. The company page is shown before and after,
    // so the page's key would stay "firma" and tell nothing about the change.
    ASSERT_TRUE(settle([&] { return window.area()->shownSection() == "gibtsnicht"; }));
    EXPECT_TRUE(qobject_cast<CompanyProfilePage*>(window.area()->sectionPage()));
    EXPECT_EQ(window.shownSection(), "firma");
    EXPECT_TRUE(window.highlighted().isEmpty());

    // The cloud module's pages stand in their sections, highlighted.
    window.tap("admin.section.konto");
    ASSERT_TRUE(settle([&] { return window.shownSection() == "konto"; }));
    EXPECT_EQ(window.area()->sectionPage()->objectName(), "cloud.page");
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.konto"});
    window.tap("admin.section.verwaltung");
    ASSERT_TRUE(settle([&] { return window.shownSection() == "verwaltung"; }));
    EXPECT_EQ(window.area()->sectionPage()->objectName(), "admin.page");
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.verwaltung"});
}

// Unlike the sections, the companies row leads to another module. Coming back must show the
// classification section chosen earlier, not the company page the area starts with.
TEST(AdminArea, CompaniesLeavesTheAreaAndTheReturnShowsTheEntryChosenBefore)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.openSection("klassifikation"));
    QWidget* before = window.area()->sectionPage();
    EXPECT_TRUE(qobject_cast<ClassificationPage*>(before));
    // The page fills its list after it has appeared, so the count label is polled until it shows
    // the full number.
    ASSERT_TRUE(settle([&] {
        auto* count = before->findChild<QLabel*>("classification.count");
        return count && count->text() == "41 von 41 Gewerken";
    }));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.klassifikation"});

    window.tap("admin.firmen");
    ASSERT_TRUE(settle([&] { return window.shownModule() == 19; }));
    ASSERT_TRUE(window.openModule(16));
    // The area is tested first because it may be missing for a moment while the modules change.
    ASSERT_TRUE(settle([&] { return window.area() && window.shownSection() == "klassifikation"; }));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.klassifikation"});
}

TEST(AdminArea, TheActionsAreNeverHighlightedAndRunTheirServicesAndTheTestToolShowsItsPage)
{
    freshStart();
    AdminWindow window;
    auto training = std::make_shared<RecordedTraining>();
    auto demo = std::make_shared<RecordedDemo>();
    ASSERT_TRUE(window.loaded());
    // Registered before the area opens and the rows are tapped, so the taps reach the recorders
    // and not the real services.
    window.state().services().provide<TrainingProject>(training);
    window.state().services().provide<DemoProject>(demo);
    ASSERT_TRUE(window.openModule(16));
    QSignalSpy snacks(&window.state(), &ZarnovaShellState::snackMessage);
    window.tap("admin.schulungsprojekt");
    window.tap("admin.musterprojekt");
    QApplication::processEvents();
    EXPECT_EQ(training->opened, 1);
    EXPECT_EQ(demo->created, 1);
    // Two actions ran, yet the highlight is still on the section that was open before them.
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.firma"});
    window.tap("admin.section.leistungstest");
    ASSERT_TRUE(settle([&] { return window.shownSection() == "leistungstest"; }));
    EXPECT_TRUE(snacksOf(snacks).isEmpty());
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.leistungstest"});
    EXPECT_TRUE(window.area()->sectionPage()->findChild<QPushButton*>(QStringLiteral("perf.run")));
    EXPECT_EQ(window.state().moduleIndex, 16);
}

// Separates two things the inputs carry. The project lists are a copy from the moment they were
// built, while the actions look at the shell's state when they are called.
TEST(AdminArea, TheInputsCarryTheProjectsInOrderAndTheirActionsActOnTheShellAsItIsThen)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    auto dialogs = std::make_shared<RecordedDialogs>();
    // Provided before the inputs are built, so the actions called below end up in the recorder.
    window.state().services().provide<ProjectDialogs>(dialogs);
    AdminNavigation* navigation = window.state().services().find<AdminNavigation>();
    const QList<ProjectInfo> projects = window.state().workspace().projects();
    ASSERT_GE(projects.size(), 2);

    const CloudAccountPageInputs account = navigation->accountInputs(window.state());
    const UserAdminPageInputs admin = navigation->userAdminInputs(window.state());
    ASSERT_EQ(account.projects.size(), projects.size());
    ASSERT_EQ(admin.projects.size(), projects.size());
    for (int i = 0; i < projects.size(); ++i) {
        EXPECT_EQ(account.projects[i].id, projects[i].id);
        EXPECT_EQ(account.projects[i].name, projects[i].name);
        EXPECT_EQ(account.projects[i].json, projects[i].toJson());
        EXPECT_EQ(admin.projects[i].number, projects[i].number);
        EXPECT_EQ(admin.projects[i].status, projects[i].status);
        EXPECT_EQ(admin.projects[i].json, projects[i].toJson());
    }
    QStringList keys;
    // The keys are gathered in the order the object gives them, so the comparison checks the
    // sequence of fields as well as their names.
    for (auto it = account.projects[0].json.begin(); it != account.projects[0].json.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys,
              (QStringList{"id", "number", "name", "location", "client", "type", "phase", "status", "projectManager",
                           "startDate", "endDate", "description", "imagePath", "colorValue", "countryProfile",
                           "classificationSystem", "librarySystem", "exchangeFormat", "currency"}));

    admin.onCreateProject();
    admin.onProjectAction(projects[0].id, "edit");
    // The inputs were built before the project went: its action now does nothing.
    const QString removed = projects[1].id;
    // Removes the project from the workspace only. The inputs built above still list it, which is
    // the situation the next call needs.
    window.state().workspace().edit(WorkspaceChanges::of(WorkspaceChange::all, removed), [&](ShellWorkspace& w) {
        w.projects.removeIf([&](const ProjectInfo& p) { return p.id == removed; });
    });
    admin.onProjectAction(removed, "delete");
    // There is no entry for "delete": the action found no project with that id and stopped before
    // the dialogs. The local project list is a copy, so its first id can still be used here.
    EXPECT_EQ(dialogs->calls, (QStringList{"create", projects[0].id + ":edit"}));
    EXPECT_EQ(window.state().workspace().projects().size(), projects.size() - 1);

    // This action works through the navigation service's shell as well: it changes the section
    // within the area, without leaving the module.
    admin.onOpenAccount();
    ASSERT_TRUE(settle([&] { return window.area() && window.shownSection() == "konto"; }));
    EXPECT_EQ(window.state().moduleIndex, 16);
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.konto"});
}

// Without a cloud sign-in the page offers no refresh button, only a way to the account. That
// button must move both the page and the highlight to the account entry.
TEST(AdminArea, UserAdministrationWithoutCloudLeadsToTheAccountEntryInTheArea)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.openSection("verwaltung"));
    auto* page = qobject_cast<UserAdminPage*>(window.area()->sectionPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.verwaltung"});
    EXPECT_FALSE(page->findChild<QWidget*>("admin.refresh"));
    auto* open = page->findChild<QPushButton*>("admin.openAccount");
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return window.area() && window.shownSection() == "konto"; }));
    EXPECT_EQ(window.state().moduleIndex, 16);
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.konto"});
}

TEST(AdminArea, UserAdministrationStaysAndTakesTheProjectsAsTheShellChangesThem)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.openSection("verwaltung"));
    // A guarded pointer turns null when its page is deleted. If the shell rebuilt the page after
    // the change, the comparison further down would fail instead of touching freed memory.
    QPointer<UserAdminPage> page = qobject_cast<UserAdminPage*>(window.area()->sectionPage());
    ASSERT_TRUE(page);
    page->showTab(UserAdminPage::projects);
    const QList<ProjectInfo> projects = window.state().workspace().projects();
    // At least two are needed so that one can be archived without being active. If the last
    // project is the active one, the first is taken instead.
    ASSERT_GE(projects.size(), 2);
    // A project that is not the active one is archived, as the shell's menu action does it.
    const QString archived =
        projects.last().id == window.state().workspace().activeProject().id ? projects.first().id : projects.last().id;
    // The project must be listed beforehand; otherwise its absence after the change would prove
    // nothing.
    ASSERT_TRUE(page->projectsView()->table()->projectModel()->find(archived));
    window.state().workspace().edit(WorkspaceChanges::of(WorkspaceChange::all, archived), [&](ShellWorkspace& w) {
        for (ProjectInfo& p : w.projects)
            if (p.id == archived)
                p.status = QStringLiteral("Archiviert");
    });
    QApplication::processEvents();
    // Same page and same tab: the workspace change was taken over in place, without throwing away
    // where the user was.
    ASSERT_EQ(qobject_cast<UserAdminPage*>(window.area()->sectionPage()), page.data());
    EXPECT_EQ(page->tab(), UserAdminPage::projects);
    const ProjectLine* row = page->projectsView()->table()->projectModel()->find(archived);
    EXPECT_FALSE(row); // the filter "Laufend" leaves it out now
    page->projectsView()->setFilter(QStringLiteral("archiv"));
    // Looked up again after the filter changed, since the earlier result was null and lines belong
    // to what the model lists at that moment.
    row = page->projectsView()->table()->projectModel()->find(archived);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, "Archiviert");
}

TEST(AdminArea, TheUserMenuOpensTheAccountEntry)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    // Starts in another module, so the menu entry has to open the area as well as choose the
    // section in it.
    ASSERT_TRUE(window.openModule(2));
    QTest::mouseClick(window.find<QToolButton>("header.avatar"), Qt::LeftButton);
    // The open menu can be fetched here only because the click returns while the menu is still
    // showing.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    auto* signIn = menu->findChild<QAction*>("menu.signIn");
    ASSERT_TRUE(signIn);
    signIn->trigger();
    // Triggering the action from code doesn't close the popup the way a user's click would, so it
    // is closed by hand.
    menu->close();
    ASSERT_TRUE(settle([&] { return window.area() && window.shownSection() == "konto"; }));
    EXPECT_EQ(window.highlighted(), QStringList{"admin.section.konto"});
}

TEST(AdminArea, SavingTheCompanyPageShowsTheCompanyInTheTopBarAtOnce)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(16));
    auto* page = qobject_cast<CompanyProfilePage*>(window.area()->sectionPage());
    ASSERT_TRUE(page);
    // The name is entered only after loading has ended, so the loaded values can't overwrite it.
    ASSERT_TRUE(settle([&] { return !page->loading(); }));
    page->findChild<QLineEdit*>("company.name")->setText("Neubau Muster AG");
    QTest::mouseClick(page->findChild<QPushButton*>("company.save"), Qt::LeftButton);
    // The top bar is a different widget from the page, so it is waited for. The shell's own
    // company record must then hold the same name.
    EXPECT_TRUE(settle([&] { return window.find<QLabel>("header.userSubtitle")->text() == "Neubau Muster AG"; }));
    EXPECT_EQ(window.state().ownCompany().name, "Neubau Muster AG");
}

TEST(AdminArea, ThePlaceholderOfAnIndexHasItsTitleHintsAndButtons)
{
    // A button is given as its label and the module it leads to, so {"Zu den Mängeln", 5} must end
    // in module 5.
    struct Case {
        int index;
        QString title;
        int hints;
        QList<QPair<QString, int>> buttons;
    };
    const QList<Case> cases{
        {3, "ZARNOVA", 0, {}},
        {7, "Fotos", 2, {{"Zu den Mängeln", 5}, {"Zu den Berichten", 15}}},
        {9, "Mengen / Aufmaß", 2, {{"Zu den Plänen", 2}}},
    };
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    for (const Case& c : cases) {
        // Runs once more than there are buttons. Pressing a button leaves the page, so each round
        // opens it anew. Index 7 with two buttons takes three rounds: the first goes to module 5,
        // the second to 15, and the last only checks the page. Index 3 has no buttons and still
        // gets its one round of checks.
        for (int b = 0; b <= c.buttons.size(); ++b) {
            ASSERT_TRUE(window.openModule(c.index)) << c.index;
            QWidget* page = window.shell->modulePage();
            EXPECT_EQ(page->findChild<QLabel*>("empty.title")->text(), c.title) << c.index;
            EXPECT_EQ(page->findChild<QLabel*>("empty.tag")->text(), "In Vorbereitung") << c.index;
            int hints = 0;
            // Each hint has a check mark in a label of its own, so counting those labels counts
            // the hints. The comparison adds 0 or 1.
            for (QLabel* label : page->findChildren<QLabel*>())
                hints += label->text() == "✓";
            EXPECT_EQ(hints, c.hints) << c.index;
            const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), c.buttons.size()) << c.index;
            if (b == c.buttons.size())
                break;
            EXPECT_EQ(buttons[b]->text(), c.buttons[b].first);
            QTest::mouseClick(buttons[b], Qt::LeftButton);
            EXPECT_TRUE(settle([&] { return window.shownModule() == c.buttons[b].second; })) << c.index;
        }
    }
}

// The edit and the backup follow each other without a wait, so the step has to bring the latest
// change into the database before it copies it.
TEST(AdminArea, TheStepBeforeAnUpdateBacksUpTheWorkspaceAsJustSaved)
{
    freshStart();
    AdminWindow window;
    ASSERT_TRUE(window.loaded());
    const QString id = window.state().workspace().projects().first().id;
    window.state().workspace().edit(WorkspaceChanges::of(WorkspaceChange::all, id),
                                    [](ShellWorkspace& w) { w.projects.first().name = "Vor dem Update"; });
    bool ended = false;
    std::exception_ptr failure;
    // The callback gets an empty exception pointer on success. The flag is set last, so once the
    // wait ends the failure has already been stored.
    ShellAdmin::prepareUpdate(window.state(), [&](std::exception_ptr error) {
        failure = error;
        ended = true;
    });
    ASSERT_TRUE(settle([&] { return ended; }));
    EXPECT_FALSE(failure);
    const QDir folder(ZarnDatabase::instance().backupDirectory());
    const QStringList backups = folder.entryList({"*_before_update.sqlite.bak"}, QDir::Files);
    // Exactly one backup may exist, because the checks below read the first entry and rely on it
    // being this one.
    ASSERT_EQ(backups.size(), 1);
    // The time in the name uses hyphens where a clock has colons, which Windows doesn't allow in
    // file names. Fractions of a second may be there or not, and the "Z" marks UTC.
    EXPECT_TRUE(QRegularExpression(R"(^zarnova_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d(\.\d+)?Z_before_update\.sqlite\.bak$)")
                    .match(backups.first())
                    .hasMatch())
        << backups.first().toStdString();
    // Opened read-only so that looking into the backup can't change it. Reading the name back
    // shows that the file is a usable database and holds the new name, not the one from before the
    // edit.
    ZarnConnection backup(folder.filePath(backups.first()), ZarnConnection::Mode::readOnly);
    EXPECT_EQ(backup.scalar("SELECT name FROM projects WHERE id = ?", {id}).toString(), "Vor dem Update");
}

} // namespace
