/*
 * Tests the schedule page as a user meets it: opened on a stored project, driven by clicks on
 * named buttons and read back through labels, the stacked view and the reported snacks. The
 * fixture supplies a database with two projects and the light theme. Tasks, locks and table
 * changes have to be in place before open() builds the page, because open() also waits for the
 * first load. Later steps that start work call settle() before they check the result. Dialogs and
 * editors are observed through callbacks set on the page beforehand.
 */
#include "core/data/site_records/project_schedule_repository.h"
#include "core/theme/zarn_theme_context.h"
#include "schedule/project_schedule_page.h"
#include "schedule/rough_plan_dialog.h"
#include "schedule/schedule_review_list.h"
#include "schedule/schedule_task_editor.h"
#include "support/database_fixture.h"
#include "support/fake_cloud.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Each round first waits for background work and then runs the event loop, so work started by an
// event in one round is waited for in the next. Six rounds cover short chains of this kind.
void settle()
{
    for (int i = 0; i < 6; ++i) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

class ProjectSchedulePageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
    }
    void TearDown() override
    {
        // The page goes first, while the theme and the database it was built on still exist.
        page.reset();
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }

    void addTask(const QString& projectId, const QString& code, bool milestone = false)
    {
        ScheduleTask t;
        // The id joins project and code, as in "p1-A", so the same code can be used in both
        // projects without a clash.
        t.id = projectId + "-" + code;
        t.projectId = projectId;
        t.code = code;
        t.title = "Vorgang " + code;
        t.trade = "Rohbau";
        t.startDate = QDate(2025, 3, 3);
        // A milestone ends on its start day, 3 March; an ordinary task runs from 3 to 7 March.
        t.endDate = milestone ? t.startDate : QDate(2025, 3, 7);
        t.isMilestone = milestone;
        t.createdAt = ZarnClock::nowUtc();
        t.updatedAt = t.createdAt;
        ProjectScheduleRepository(service()).saveTask(t);
    }

    void open(const QString& projectId = "p1")
    {
        ScheduleHost host;
        // Snacks are collected as plain text in the order they arrive; the callback's second
        // argument is ignored.
        host.showSnack = [this](const QString& text, int) { snacks << text; };
        page = std::make_unique<ProjectSchedulePage>(ScheduleProject{projectId, "24-001", "Testbau"},
                                                     ScheduleViewSettings{}, host);
        page->resize(1280, 800);
        // isVisible() is true only for widgets whose parents are shown too, so the banner and
        // failure checks need the page on screen.
        page->show();
        settle();
    }

    // Gives null when no child has that name and type. The helpers below use the result unchecked,
    // so a name passed to them has to exist.
    template <class T = QWidget> T* find(const QString& name) const { return page->findChild<T*>(name); }
    QString text(const QString& name) const { return find<QLabel>(name)->text(); }
    QWidget* shownView() const { return find<QStackedWidget>({})->currentWidget(); }
    QString emptyTitle() const { return find<QWidget>("schedule.empty")->findChild<QLabel*>("empty.title")->text(); }
    void press(const QString& name) { find<QAbstractButton>(name)->click(); }

    // Declared before snacks and so destroyed after it by default. The reset in TearDown ends the
    // page while the list its callback appends to is still alive.
    std::unique_ptr<ProjectSchedulePage> page;
    QStringList snacks;
};

TEST_F(ProjectSchedulePageTest, AnEmptyProject)
{
    open();
    EXPECT_EQ(text("schedule.title"), "Terminplanung");
    EXPECT_EQ(text("schedule.subtitle"), QStringLiteral("24-001 · Testbau · Soll, Ist und Vorschau"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(text(QStringLiteral("schedule.tile.%1.number").arg(i)), "0");
    EXPECT_TRUE(find("schedule.rough")->isEnabled());
    EXPECT_TRUE(find("schedule.new")->isEnabled());
    EXPECT_FALSE(find("schedule.baseline")->isEnabled());
    EXPECT_FALSE(find("schedule.recalc")->isEnabled());
    EXPECT_FALSE(find("schedule.pdf")->isEnabled());
    EXPECT_FALSE(find("schedule.lock")->isVisible());
    EXPECT_EQ(shownView()->objectName(), "schedule.empty");
    EXPECT_EQ(emptyTitle(), "Noch kein Terminplan");
    // The empty view's action opens the rough plan dialog, which finds no trade here.
    QString summary;
    // Starts as true, and the summary starts empty, so the checks below fail if the callback never
    // runs.
    bool createEnabled = true;
    page->roughPlanShown = [&](RoughPlanDialog& dialog) {
        summary = dialog.summaryText();
        createEnabled = dialog.findChild<QPushButton*>("schedule.rough.create")->isEnabled();
        dialog.reject();
    };
    press("schedule.empty.action");
    settle();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Keine Gewerke gefunden")));
    EXPECT_FALSE(createEnabled);
    // click() on a disabled button does nothing, so no snack may appear.
    press("schedule.pdf");
    EXPECT_EQ(snacks, QStringList());

    // Each view's empty text; "Soll / Ist" offers no baseline without tasks.
    const QStringList titles = {"Noch kein Basisplan", "Keine Vorgänge in den nächsten 14 Tagen",
                                "Noch keine Meilensteine", "Terminplan ohne Prüfhinweise"};
    // View 1 is compared with titles[0] and view 4 with titles[3].
    for (int view = 1; view <= 4; ++view) {
        press(QStringLiteral("schedule.view.%1").arg(view));
        EXPECT_EQ(emptyTitle(), titles[view - 1]);
    }
    // The loop ends on view 4, so view 1 has to be chosen again before its missing action can be
    // checked.
    press("schedule.view.1");
    EXPECT_EQ(find("schedule.empty.action"), nullptr);
}

TEST_F(ProjectSchedulePageTest, TheLockShowsABannerAndStopsChanges)
{
    // Without a task the recalculation button is disabled, as the empty project shows, and its
    // click below would report nothing.
    addTask("p1", "A");
    FakeCloud cloud;
    const QString readOnly = QStringLiteral("Du hast in diesem Projekt nur Leserechte.");
    cloud.editLocks.insert("p1", readOnly);
    open();
    EXPECT_TRUE(find("schedule.lock")->isVisible());
    EXPECT_TRUE(find("schedule.lock")->findChildren<QLabel*>().last()->text() == readOnly);
    press("schedule.recalc");
    press("schedule.new");
    settle();
    // One snack for each press: both buttons stay clickable under the lock and answer with its
    // reason.
    EXPECT_EQ(snacks, QStringList({readOnly, readOnly}));
    EXPECT_EQ(page->findChild<ScheduleTaskEditor*>(), nullptr);
}

TEST_F(ProjectSchedulePageTest, AnotherProjectKeepsTheViewAndFilters)
{
    addTask("p1", "A");
    addTask("p1", "M", true);
    addTask("p2", "B");
    addTask("p2", "N", true);
    addTask("p2", "O", true);
    open();
    press("schedule.view.3");
    // Of the texts addTask stores, only the title holds an "n", in "Vorgang", so the search
    // matches every task here. The milestone view then leaves M in p1, and N and O in p2.
    page->session()->setSearch("n");
    ASSERT_EQ(shownView(), page->reviewList());
    EXPECT_EQ(page->reviewList()->rows()->rowCount(), 1);

    page->setProject({"p2", "24-002", "Zweitbau"});
    settle();
    EXPECT_EQ(text("schedule.subtitle"), QStringLiteral("24-002 · Zweitbau · Soll, Ist und Vorschau"));
    EXPECT_EQ(page->session()->settings().view, 3);
    EXPECT_EQ(page->session()->settings().search, "n");
    EXPECT_EQ(page->reviewList()->rows()->rowCount(), 2);
    // B, N and O: this tile counts ordinary tasks as well as milestones, unlike the two rows in
    // the list.
    EXPECT_EQ(text("schedule.tile.0.number"), "3");

    // A tap on a milestone opens the editor for it.
    QString opened;
    page->editorShown = [&opened](ScheduleTaskEditor& editor) { opened = editor.form().code; };
    EXPECT_TRUE(page->reviewList()->activate(0));
    settle();
    EXPECT_EQ(opened, "N");
}

TEST_F(ProjectSchedulePageTest, AFailedLoadOffersAnotherTry)
{
    addTask("p1", "A");
    // Renaming the table makes the load fail without losing data; renaming it back lets the reload
    // succeed with task A still stored.
    db().execute("ALTER TABLE schedule_dependencies RENAME TO schedule_dependencies_away");
    open();
    EXPECT_TRUE(find("schedule.failure")->isVisible());
    EXPECT_EQ(text("schedule.failure.title"), "Terminplan konnte nicht geladen werden");
    EXPECT_FALSE(text("schedule.failure.text").isEmpty());
    db().execute("ALTER TABLE schedule_dependencies_away RENAME TO schedule_dependencies");
    press("schedule.reload");
    settle();
    EXPECT_FALSE(find("schedule.failure")->isVisible());
    EXPECT_EQ(text("schedule.tile.0.number"), "1");
}

} // namespace
