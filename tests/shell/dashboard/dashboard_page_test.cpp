/*
 * Builds the dashboard and weather pages from the module registry in a shown window and checks
 * them through object names, dynamic properties and label texts. DashboardShell holds the shell
 * state, the window and a weather repository over a fake service; a test changes the state or the
 * fake and then looks at the page again. Loads are asynchronous, so a card first reports that it
 * is loading, and the tests settle on that property before they read its result. freshStart() has
 * to run before a DashboardShell is constructed; the icon font test needs neither.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/dashboard/dashboard_page.h"
#include "shell/issues/issue_dialog.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/site_records/project_schedule_repository.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "core/weather/fake_weather_service.h"
#include "core/weather/project_weather_repository.h"
#include "core/weather/weather_presentation.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A shell state with the standard modules over a window, its weather from a fake service.
struct DashboardShell {
    // Members are destroyed in reverse order: the weather repository goes first, then the window,
    // and the state last.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    // Borrowed: the repository owns the service, so this pointer is good as long as `weather`
    // lives.
    FakeWeatherService* service = nullptr;
    std::unique_ptr<ProjectWeatherRepository> weather;

    DashboardShell()
    {
        state.projects = WorkspaceModels::sampleProjects();
        state.activeProjectId = state.projects.first().id;
        state.projects.first().location = QStringLiteral("Graz");
        state.setShellWidget(&window);
        auto fake = std::make_unique<FakeWeatherService>();
        // The raw pointer is taken before the move below, which leaves `fake` null.
        service = fake.get();
        service->addPlace(QStringLiteral("Graz"), QStringLiteral("AT"), QStringLiteral("Steiermark"),
                          QStringLiteral("Österreich"));
        // Built from today's date, so the forecast follows the clock and does not go stale.
        service->forecast = weatherForecastJson(ZarnClock::today());
        weather = std::make_unique<ProjectWeatherRepository>(std::move(fake));
        // Set before the first page is built, so that its load already goes to the fake service.
        dashboard().weatherRepository = weather.get();
        window.resize(1300, 900);
        window.show();
    }
    // The body of the destructor runs before the members are destroyed, so a load still under way
    // finishes while the repository exists.
    ~DashboardShell() { ZarnTask::waitForIdle(); }

    ShellDashboardState& dashboard() { return state.moduleState<ShellDashboardState>(); }

    // The page of the module, in the window at that width.
    QWidget* page(int module, int width)
    {
        QWidget* page = state.modules().page(state, module);
        // The window becomes the parent although callers keep the page in a unique_ptr. They
        // declare that pointer after the shell, so the page is deleted first and Qt takes it out
        // of the window's children; the window does not delete it a second time.
        page->setParent(&window);
        page->resize(width, 900);
        page->show();
        return page;
    }
};

// On a null widget the ASSERT ends this helper, not the test. The click lands at (5, 5), close to
// the corner, so the widget has to be larger than that.
void tap(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5));
}

// Searches the whole tree below `root`. A widget with the right name but of another type than T
// gives null as well.
template <class T = QWidget> T* child(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

QWidget* weatherCardIn(QWidget* page)
{
    return child(page, QStringLiteral("dashboard.weather"));
}

// A card that does not exist counts as not settled, while "failed" counts as settled; a caller
// that needs a particular outcome has to check the state itself.
bool weatherSettled(QWidget* page)
{
    QWidget* card = weatherCardIn(page);
    return card && card->property("state").toString() != QLatin1String("loading");
}

// The placeholder keeps an absent label apart from an empty one and is readable in a failure
// message.
QString labelText(QWidget* root, const QString& name)
{
    auto* label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(DashboardPage, LayoutSwitchesAtElevenTwentyPixels)
{
    ShellTest::freshStart();
    DashboardShell shell;
    // One pixel below the limit, so the compact form is expected; the resize to 1120 below then
    // hits the first wide width exactly.
    std::unique_ptr<QWidget> page(shell.page(0, 1119));
    EXPECT_NE(child(page.get(), QStringLiteral("dashboard.compact")), nullptr);
    for (const char* name : {"dashboard.activity", "dashboard.decisions"})
        EXPECT_EQ(child(page.get(), QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"dashboard.priorities", "dashboard.appointments", "dashboard.overview", "dashboard.quick"})
        EXPECT_NE(child(page.get(), QString::fromLatin1(name)), nullptr) << name;

    page->resize(1120, 900);
    // Lets a rebuild queued by the resize run before the children are looked up.
    QCoreApplication::processEvents();
    EXPECT_NE(child(page.get(), QStringLiteral("dashboard.wide")), nullptr);
    for (const char* name : {"dashboard.activity", "dashboard.decisions"})
        EXPECT_NE(child(page.get(), QString::fromLatin1(name)), nullptr) << name;
}

TEST(DashboardPage, ZeroFigureShowsItsTextAndStillSwitches)
{
    ShellTest::freshStart();
    DashboardShell shell;
    ProjectIssue task;
    task.id = QStringLiteral("i-1");
    task.number = 1;
    task.title = QStringLiteral("Fenster prüfen");
    // One open task and no RFI: tile 1 has a figure to show, tile 3 stands at zero.
    shell.state.allIssues = {task};
    std::unique_ptr<QWidget> page(shell.page(0, 1200));
    QWidget* tasks = child(page.get(), QStringLiteral("dashboard.kpi.1"));
    QWidget* rfis = child(page.get(), QStringLiteral("dashboard.kpi.3"));
    ASSERT_NE(tasks, nullptr);
    ASSERT_NE(rfis, nullptr);
    EXPECT_FALSE(tasks->property("zero").toBool());
    EXPECT_TRUE(rfis->property("zero").toBool());
    QStringList texts;
    // Empty labels are left out, so the comparison is about visible text: a "0" or a caption
    // beside the sentence would make the list longer.
    for (QLabel* label : rfis->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_EQ(texts, QStringList{"Keine offenen Rückfragen"}) << "no value, no label";
    bool check = false;
    for (QWidget* part : rfis->findChildren<QWidget*>())
        check = check || part->property("symbol").toString() == QLatin1String("check");
    EXPECT_TRUE(check);
    // A tile at zero has to stay clickable and lead to its module.
    tap(rfis);
    EXPECT_EQ(shell.state.activeModule(), 6);

    // The issue refresh replaces the list: the page builds again with the new figures.
    shell.state.moduleIndex = 0;
    // The first page is still alive beside this one. Lookups start at the page and not at the
    // window, so equal object names do not mix.
    std::unique_ptr<QWidget> again(shell.page(0, 1200));
    auto* dashboard = qobject_cast<DashboardPage*>(again.get());
    ASSERT_NE(dashboard, nullptr);
    // Baseline for the steps below: a redraw without a change adds 0, the new RFI brings the count
    // to +1, its new title to +2.
    const int builds = dashboard->builds();
    shell.state.redraw();
    EXPECT_EQ(dashboard->builds(), builds) << "nothing it shows changed";
    // The copy keeps number 1 of the task; with the kind changed to RFI its row reads "RFI-0001 ·
    // ..." further down.
    ProjectIssue rfi = task;
    rfi.id = QStringLiteral("i-2");
    rfi.kind = ProjectIssueKind::rfi;
    // The list is replaced inside redraw(), so the page compares its content after the change and
    // finds one RFI.
    shell.state.redraw([&] { shell.state.allIssues = {task, rfi}; });
    EXPECT_EQ(dashboard->builds(), builds + 1);
    EXPECT_FALSE(child(again.get(), QStringLiteral("dashboard.kpi.3"))->property("zero").toBool());

    // A new title changes the rows of the priorities, not the figures: only that card is new.
    const QWidget* figures = child(again.get(), QStringLiteral("dashboard.kpis"));
    const QWidget* priorities = child(again.get(), QStringLiteral("dashboard.priorities"));
    rfi.title = QStringLiteral("Fensteranschluss klären");
    shell.state.redraw([&] { shell.state.allIssues = {task, rfi}; });
    EXPECT_EQ(dashboard->builds(), builds + 2);
    EXPECT_EQ(child(again.get(), QStringLiteral("dashboard.kpis")), figures);
    QWidget* fresh = child(again.get(), QStringLiteral("dashboard.priorities"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, priorities);
    QStringList titles;
    for (QLabel* label : fresh->findChildren<QLabel*>(QStringLiteral("dashboard.rowTitle")))
        titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("RFI-0001 · Fensteranschluss klären")))
        << titles.join(" | ").toStdString();
}

TEST(DashboardPage, AppointmentsShowFourRowsAndCountAll)
{
    ShellTest::freshStart();
    DashboardShell shell;
    const QString projectId = shell.state.activeProjectId;
    // The sample project lives in the state's memory; its database row is added before tasks are
    // stored under its id.
    ZarnTestDatabase::insertProject(projectId);
    ProjectScheduleRepository schedule(ZarnDatabase::instance());
    const QDate today = ZarnClock::today();
    // Six tasks, two more than the card shows. Task i starts i days from today and ends a day
    // later, so t-0 runs from today to tomorrow and t-5 starts in five days.
    for (int i = 0; i < 6; ++i) {
        ScheduleTask task;
        task.id = QStringLiteral("t-%1").arg(i);
        task.projectId = projectId;
        task.code = QStringLiteral("T%1").arg(i);
        task.title = QStringLiteral("Arbeit");
        task.startDate = today.addDays(i);
        task.endDate = today.addDays(i + 1);
        task.createdAt = ZarnClock::nowUtc();
        task.updatedAt = task.createdAt;
        schedule.saveTask(task);
    }
    std::unique_ptr<QWidget> page(shell.page(0, 1200));
    QWidget* card = child(page.get(), QStringLiteral("dashboard.appointments"));
    ASSERT_NE(card, nullptr);
    // Read straight after the page was built, before events run, so the load cannot have reported
    // back yet.
    EXPECT_TRUE(card->property("loading").toBool());
    ASSERT_TRUE(ShellTest::settle([&] { return !card->property("loading").toBool(); }));
    // Four rows against "6 Vorgänge": the rows are cut off, while the label counts the tasks that
    // were loaded.
    EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("dashboard.compactRow")).size(), 4);
    EXPECT_EQ(labelText(card, QStringLiteral("dashboard.cardAction")), "6 Vorgänge");
    tap(child<QPushButton>(card, QStringLiteral("dashboard.appointments.open")));
    EXPECT_EQ(shell.state.activeModule(), 13);
}

TEST(DashboardPage, StoredWeatherWhenTheServiceIsUnreachable)
{
    ShellTest::freshStart();
    DashboardShell shell;
    std::unique_ptr<QWidget> page(shell.page(0, 1200));
    EXPECT_EQ(labelText(page.get(), QStringLiteral("dashboard.weather.loading")), "Projektwetter wird geladen …");
    ASSERT_TRUE(ShellTest::settle([&] { return weatherSettled(page.get()); }));
    EXPECT_EQ(labelText(page.get(), QStringLiteral("dashboard.weather.title")), "PROJEKTWETTER");
    EXPECT_EQ(labelText(page.get(), QStringLiteral("dashboard.weather.subtitle")),
              "Graz, Steiermark, Österreich · GeoSphere Seamless (AROME)");

    // The refresh forces a load; the service is gone, the stored snapshot stands in.
    shell.service->unreachable = true;
    // Kept to show later that the refresh did ask the service; otherwise the stored snapshot could
    // have appeared without an attempt.
    const qsizetype before = shell.service->requests.size();
    tap(child<QToolButton>(page.get(), QStringLiteral("dashboard.weather.refresh")));
    EXPECT_EQ(shell.dashboard().weatherRefreshCount, 1);
    // Settled alone is not enough here, since the card from the first load already meets it. The
    // ending "gespeicherter Stand" tells the new result from the old one.
    ASSERT_TRUE(ShellTest::settle([&] {
        return weatherSettled(page.get()) &&
               labelText(page.get(), QStringLiteral("dashboard.weather.subtitle")).endsWith("gespeicherter Stand");
    }));
    EXPECT_GT(shell.service->requests.size(), before);
    EXPECT_EQ(labelText(page.get(), QStringLiteral("dashboard.weather.subtitle")),
              "Graz, Steiermark, Österreich · GeoSphere Seamless (AROME) · gespeicherter Stand");

    // A project without a place: the failure form with its retry.
    shell.state.redraw([&] { shell.state.projects.first().location = QStringLiteral("  "); });
    // The location is two blanks, not an empty text, and still has to count as no place.
    ASSERT_TRUE(ShellTest::settle([&] { return weatherSettled(page.get()); }));
    EXPECT_EQ(weatherCardIn(page.get())->property("state").toString(), "failed");
    EXPECT_EQ(labelText(page.get(), QStringLiteral("dashboard.weather.error")),
              "Im Projekt ist noch kein Ort hinterlegt.");
    auto* retry = child<QPushButton>(page.get(), QStringLiteral("dashboard.weather.retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), "Erneut laden");
    // The retry raises the same counter as the refresh button, from 1 to 2, although the project
    // still has no place.
    retry->click();
    EXPECT_EQ(shell.dashboard().weatherRefreshCount, 2);
}

TEST(DashboardPage, DetailsOpenAfterThePauseAndLeadBack)
{
    ShellTest::freshStart();
    DashboardShell shell;
    std::unique_ptr<QWidget> page(shell.page(0, 1200));
    ASSERT_TRUE(ShellTest::settle([&] { return weatherSettled(page.get()); }));
    // Started before the click, so the measured time is at least as long as the pause has been
    // running. Below 140 ms the 150 ms pause cannot be over, and the check inside the condition
    // holds even on a slow machine.
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(page.get(), QStringLiteral("dashboard.weather.details"))->click();
    QTest::qWait(100);
    // A loaded machine may come back from the wait after the pause has run.
    if (clock.elapsed() < 140) {
        EXPECT_EQ(shell.state.activeModule(), 0) << "not before 150 ms";
    }
    ASSERT_TRUE(ShellTest::settle([&] { return shell.state.activeModule() == 18; }));
    // The details are built from this snapshot, so it has to exist before module 18's page is
    // requested below.
    ASSERT_TRUE(shell.dashboard().weatherDetailsSnapshot.has_value());

    std::unique_ptr<QWidget> details(shell.page(18, 1200));
    EXPECT_EQ(details->objectName(), "weather.page");
    // The expected text is worked out from the snapshot's weather code, so the check does not
    // depend on which weather the fake delivers.
    EXPECT_EQ(labelText(details.get(), QStringLiteral("weather.heroLabel")),
              WeatherPresentation::codeStyle(shell.dashboard().weatherDetailsSnapshot->currentWeatherCode).label);
    // Anchored at both ends: a child whose name goes on after the digit is not counted as a
    // period.
    EXPECT_EQ(details->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^weather\\.period\\.\\d$"))).size(),
              5);
    EXPECT_TRUE(labelText(details.get(), QStringLiteral("weather.source")).startsWith("Quelle: Open-Meteo · "));

    // "Heute" leads back without a load.
    const qsizetype requests = shell.service->requests.size();
    child<QPushButton>(details.get(), QStringLiteral("weather.back"))->click();
    EXPECT_EQ(shell.state.activeModule(), 0);
    std::unique_ptr<QWidget> home(shell.page(0, 1200));
    // No event has run since the page was built, so the card can be settled here just because the
    // earlier load is reused.
    EXPECT_TRUE(weatherSettled(home.get())) << "the cached load";
    // Gives a load started by mistake the time to reach the service before the requests are
    // compared.
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.service->requests.size(), requests);

    // The refresh leads back and loads with force.
    shell.state.redraw([&] { shell.state.moduleIndex = 18; });
    std::unique_ptr<QWidget> again(shell.page(18, 1200));
    child<QPushButton>(again.get(), QStringLiteral("weather.refresh"))->click();
    EXPECT_EQ(shell.state.activeModule(), 0);
    // The counter stands at 1, not 2: the "back" button before did not raise it.
    EXPECT_EQ(shell.dashboard().weatherRefreshCount, 1);
    std::unique_ptr<QWidget> reloaded(shell.page(0, 1200));
    // In contrast to the cached return above, the forced load puts the new page back into its
    // loading state.
    EXPECT_EQ(weatherCardIn(reloaded.get())->property("state").toString(), "loading");
    ASSERT_TRUE(ShellTest::settle([&] { return weatherSettled(reloaded.get()); }));
    EXPECT_GT(shell.service->requests.size(), requests);
}

TEST(DashboardPage, QuickActionsSwitchModuleAndOpenTheDialog)
{
    ShellTest::freshStart();
    DashboardShell shell;
    std::unique_ptr<QWidget> page(shell.page(0, 1200));
    tap(child(page.get(), QStringLiteral("dashboard.quick.2")));
    EXPECT_EQ(shell.state.activeModule(), 8) << "Dokument hochladen";

    shell.state.moduleIndex = 0;
    std::unique_ptr<QWidget> again(shell.page(0, 1200));
    // This action does two things: it switches to module 5 and opens a dialog, which is why the
    // test goes on to wait for one.
    tap(child(again.get(), QStringLiteral("dashboard.quick.4")));
    EXPECT_EQ(shell.state.activeModule(), 5);
    IssueDialog* dialog = nullptr;
    ASSERT_TRUE(ShellTest::settle([&] {
        // Searched below the window, not below the page, and hidden dialogs are passed over.
        for (IssueDialog* shown : shell.window.findChildren<IssueDialog*>())
            if (shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle(), "Mangel erstellen");
    // Closes the dialog while the shell it works on still exists.
    dialog->reject();
}

} // namespace

namespace {

// A name the icon font does not know is drawn as its letters: each symbol must be one glyph.
TEST(DashboardPage, EverySymbolIsInTheIconFont)
{
    // Without the icon font the widths would be those of some other font and prove nothing.
    if (!ZarnIcons::available())
        GTEST_SKIP() << "no icon font";
    // At size 24 one glyph advances by about 24, while a name spelled out takes the width of
    // several letters; the limit of 30 lies between the two.
    const QFontMetrics metrics(ZarnIcons::font(24));
    // Kept by hand: a symbol newly used on these pages is covered once its name is added here.
    for (const char* name : {"ac_unit",
                             "add",
                             "air",
                             "arrow_back",
                             "arrow_forward",
                             "calendar_month",
                             "check",
                             "check_circle",
                             "checklist",
                             "chevron_right",
                             "cloud",
                             "date_range",
                             "dehaze",
                             "description",
                             "filter_drama",
                             "flag",
                             "flash_on",
                             "forum",
                             "help",
                             "history",
                             "location_off",
                             "map",
                             "opacity",
                             "open_in_new",
                             "question_answer",
                             "refresh",
                             "report_problem",
                             "schedule",
                             "task_alt",
                             "thermostat",
                             "today",
                             "umbrella",
                             "upload_file",
                             "warning",
                             "water",
                             "wb_sunny"})
        EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(name)), 30) << name;
}

} // namespace
