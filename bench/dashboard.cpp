// The Today page of a workspace of 500 projects whose active one holds 2,000 issues and 300
// schedule tasks, in a 1300 × 900 window. Targets: module 0 to its first frame (page built, laid
// out and rendered into an image) under 50 ms; a rebuild after an issue refresh (the shell's new
// list with one issue changed, the page built again and rendered) under 30 ms. The schedule query
// runs on the database worker and is not part of either figure. Each figure is the median of its
// repetitions. A refresh builds again only the cards whose rows changed: the first rebuild changes
// an issue no card shows; the second one finishes and reopens the issue at the top of the
// priorities, so every issue card changes (its figures, priorities, decisions and activity).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_clock.h"
#include "core/weather/project_weather_repository.h"
#include "modules.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/dashboard/dashboard_page.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int projectCount = 500;
constexpr int issueCount = 2000;
constexpr int taskCount = 300;

// A weather service that never answers: the card stays in its loading form.
class SilentWeather : public WeatherTransport {
public:
    void getJson(const QUrl&, Answer, Failed) override {}
};

// Which issue a refresh changes: the title of one no card shows, or the issue at the top of the
// priorities (waiting, critical, due first) finished or reopened, as last changed.
enum class Change { hidden, shown };

QList<ProjectIssue> benchIssues(int round, Change change = Change::hidden)
{
    const QDate today = ZarnClock::today();
    QList<ProjectIssue> issues;
    issues.reserve(issueCount);
    for (int i = 0; i < issueCount; ++i) {
        ProjectIssue issue;
        issue.id = QStringLiteral("issue-%1").arg(i);
        issue.kind = static_cast<ProjectIssueKind>(i % 3);
        issue.number = i + 1;
        issue.status = static_cast<ProjectIssueStatus>(i % 6);
        issue.priority = static_cast<ProjectIssuePriority>(i % 4);
        issue.title = QStringLiteral("Putzriss an der Nordwand, Achse %1").arg(i % 40);
        if (i % 5 != 0) {
            const QDate due = today.addDays(i % 60 - 20);
            issue.dueAt = ZarnDateTime::local(due.year(), due.month(), due.day(), 17);
        }
        issue.updatedAt = ZarnDateTime::utc(2026, 1, 1 + i % 28, 9);
        issues.append(issue);
    }
    if (change == Change::hidden) {
        issues[7].title = QStringLiteral("Geändert %1").arg(round);
        return issues;
    }
    ProjectIssue& top = issues[3];
    top.title = QStringLiteral("Geändert %1").arg(round);
    top.status = round % 2 ? ProjectIssueStatus::done : ProjectIssueStatus::waiting;
    top.updatedAt = ZarnDateTime::utc(2026, 2, 1).addMicros(qint64(round) * 1'000'000);
    return issues;
}

struct Workspace {
    ZarnovaShellState state{ShellModules::standard()};
    ProjectWeatherRepository weather{std::make_unique<SilentWeather>()};
    QWidget window;
    QImage frame{QSize(1300, 900), QImage::Format_ARGB32_Premultiplied};

    Workspace()
    {
        QList<ProjectInfo> projects;
        for (int i = 0; i < projectCount; ++i) {
            ProjectInfo project;
            project.id = QStringLiteral("p-%1").arg(i);
            project.number = QStringLiteral("2026-%1").arg(i, 3, 10, QLatin1Char('0'));
            project.name = QStringLiteral("Wohnanlage %1").arg(i);
            project.location = QStringLiteral("Graz");
            projects.append(project);
        }
        state.projects = projects;
        state.activeProjectId = projects[7].id;
        state.allIssues = benchIssues(0);
        for (int i = 0; i < issueCount; i += 3)
            state.issueInteractionCounts[QStringLiteral("issue-%1").arg(i)] = {{"comments", 2}, {"attachments", 1}};
        state.moduleState<ShellDashboardState>().weatherRepository = &weather;
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {state.activeProjectId, QStringLiteral("2026-007"), QStringLiteral("Wohnanlage 7"), 0, now, now});
        ProjectScheduleRepository schedule(ZarnDatabase::instance());
        const QDate today = ZarnClock::today();
        for (int i = 0; i < taskCount; ++i) {
            ScheduleTask task;
            task.id = QStringLiteral("task-%1").arg(i);
            task.projectId = state.activeProjectId;
            task.code = QStringLiteral("T%1").arg(i);
            task.title = QStringLiteral("Rohbau Abschnitt %1").arg(i);
            task.startDate = today.addDays(i % 40 - 10);
            task.endDate = task.startDate.addDays(5);
            task.createdAt = ZarnClock::nowUtc();
            task.updatedAt = task.createdAt;
            schedule.saveTask(task);
        }
        state.setShellWidget(&window);
        window.resize(1300, 900);
        window.show();
        QApplication::processEvents();
    }

    QWidget* open()
    {
        QWidget* page = state.modules().page(state, 0);
        page->setParent(&window);
        page->setGeometry(window.rect());
        page->show();
        QApplication::processEvents();
        page->render(&frame);
        return page;
    }
};

void dashboard_first_frame(benchmark::State& bench)
{
    Workspace workspace;
    for (auto _ : bench) {
        QElapsedTimer timer;
        timer.start();
        QWidget* page = workspace.open();
        bench.SetIterationTime(timer.nsecsElapsed() / 1e9);
        delete page;
        ZarnAsync::waitForIdle();
        QApplication::processEvents();
    }
}
BENCHMARK(dashboard_first_frame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void rebuildAfterRefresh(benchmark::State& bench, Change change)
{
    Workspace workspace;
    std::unique_ptr<QWidget> page(workspace.open());
    auto* dashboard = qobject_cast<DashboardPage*>(page.get());
    int round = 0;
    qint64 buildNs = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        QList<ProjectIssue> next = benchIssues(++round, change);
        ZarnAsync::waitForIdle();
        QApplication::processEvents();
        bench.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        workspace.state.redraw([&] { workspace.state.allIssues = next; });
        QApplication::processEvents();
        buildNs += timer.nsecsElapsed();
        page->render(&workspace.frame);
    }
    // The share of the build and layout, the rest is painting.
    bench.counters["build_ms"] = round ? buildNs / 1e6 / round : 0;
    bench.counters["builds"] = dashboard ? dashboard->builds() : 0;
    if (!dashboard || dashboard->builds() < round + 1)
        bench.SkipWithError("the refresh did not build the page again");
}

void dashboard_rebuild_after_issue_refresh(benchmark::State& bench)
{
    rebuildAfterRefresh(bench, Change::hidden);
}
BENCHMARK(dashboard_rebuild_after_issue_refresh)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void dashboard_rebuild_after_shown_issue_change(benchmark::State& bench)
{
    rebuildAfterRefresh(bench, Change::shown);
}
BENCHMARK(dashboard_rebuild_after_shown_issue_change)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(
        argc, argv, [](QApplication&) { ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0); });
}
