// The plan manager with 500 plans of one project: one key typed into its search field until the
// page is painted again (target under 16 ms, so typing stays fluid). The page is shown in a
// window of 1600 × 1000 as the shell shows it; the figure is the median of the repetitions.
// Building the page with all its cards is printed for information.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/theme/zarn_theme_context.h"
#include "modules.h"
#include "shell/plans/plan_manager_page.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int planCount = 500;

QList<ProjectPlan> manyPlans()
{
    const QStringList disciplines{QStringLiteral("Architektur"), QStringLiteral("Tragwerk"), QStringLiteral("Elektro"),
                                  QStringLiteral("Sanitär")};
    const QStringList levels{QStringLiteral("UG"), QStringLiteral("EG"), QStringLiteral("1. OG"),
                             QStringLiteral("2. OG"), QStringLiteral("DG")};
    QList<ProjectPlan> plans;
    for (int i = 0; i < planCount; ++i) {
        ProjectPlan plan;
        plan.projectId = QStringLiteral("p1");
        plan.planId = QStringLiteral("plan-%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString house = QString(QChar(u'A' + i % 6));
        plan.number = QStringLiteral("A-%1-%2").arg(house).arg(i, 3, 10, QLatin1Char('0'));
        plan.discipline = disciplines.at(i % disciplines.size());
        plan.building = QStringLiteral("Haus ") + house;
        plan.floor = levels.at(i % levels.size());
        plan.title = QStringLiteral("Grundriss %1 %2").arg(plan.floor, plan.building);
        plan.sortOrder = i;
        for (const QString& label : {QStringLiteral("A"), QStringLiteral("0")}) {
            PlanRevision revision;
            revision.id = plan.planId + QLatin1Char('-') + label;
            revision.revision = label;
            revision.date = QStringLiteral("2026-08-14");
            revision.isCurrent = label == QLatin1String("A");
            revision.status = revision.isCurrent ? QStringLiteral("Aktuell") : QStringLiteral("Archiv");
            plan.revisions.append(revision);
        }
        plans.append(plan);
    }
    return plans;
}

struct Bed {
    ZarnovaShellState shell{ShellModules::standard()};
    QWidget window;
    Bed()
    {
        shell.setShown(false);
        ProjectInfo project;
        project.id = QStringLiteral("p1");
        project.number = QStringLiteral("P-2026-001");
        project.name = QStringLiteral("Wohnanlage");
        shell.projects = {project};
        shell.activeProjectId = project.id;
        shell.plans = manyPlans();
        window.resize(1600, 1000);
        window.show();
        QApplication::processEvents();
    }
    PlanManagerPage* openPage()
    {
        auto* page = new PlanManagerPage(shell, &window);
        page->setGeometry(window.rect());
        page->show();
        QApplication::processEvents();
        page->repaint();
        return page;
    }
};

void shell_plan_manager_build(benchmark::State& state)
{
    Bed bed;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        PlanManagerPage* page = bed.openPage();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(shell_plan_manager_build)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// "1" narrows the list to the plans with a 1 in their texts, Backspace lists all again.
void shell_plan_manager_search_key(benchmark::State& state)
{
    Bed bed;
    PlanManagerPage* page = bed.openPage();
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("plans.search"));
    bool narrow = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (narrow)
            search->insert(QStringLiteral("1"));
        else
            search->backspace();
        QApplication::processEvents();
        page->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        narrow = !narrow;
    }
    delete page;
}
BENCHMARK(shell_plan_manager_search_key)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv, [](QApplication& app) {
        ZarnDatabase::instance();
        // The program's style sheet: it decides much of what building widgets costs.
        app.setStyleSheet(ZarnThemeContext::instance().theme().styleSheet(1.0));
        std::printf("search key with %d plans: target under 16 ms (median below)\n", planCount);
    });
}
