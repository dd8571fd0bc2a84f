// The schedule engine on a generated project of 1,000 tasks and 2,000 dependencies: the forward
// recalculation the page runs on "Neu berechnen", and the findings with the lookahead it runs on
// every rebuild.
//
// Goals: the recalculation within 50 ms, findings and lookahead together within 5 ms.
#include "core/schedule/schedule_calculation.h"
#include "bench_env.h"
#include "bench_main.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <random>

namespace {

struct BenchSchedule {
    QList<ScheduleTask> tasks;
    QList<ScheduleDependency> dependencies;
};

// Tasks of 1 to 40 workdays over two years, some on weekends, milestones, finished and started
// work; every dependency runs from an earlier task to a later one, so the graph has no cycle.
BenchSchedule generatedSchedule(int taskCount, int dependencyCount)
{
    std::mt19937 random(4711);
    BenchSchedule schedule;
    const QDate first(2025, 3, 3);
    for (int i = 0; i < taskCount; ++i) {
        ScheduleTask task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.projectId = QStringLiteral("bench");
        task.code = QStringLiteral("V-%1").arg(i, 4, 10, QLatin1Char('0'));
        task.title = QStringLiteral("Vorgang %1").arg(i);
        task.responsible = i % 7 == 0 ? QString() : QStringLiteral("Bauleitung");
        task.startDate = first.addDays(std::uniform_int_distribution<int>(0, 700)(random));
        task.isMilestone = i % 25 == 0;
        task.endDate =
            task.isMilestone
                ? task.startDate
                : ScheduleCalculation::addWorkdays(task.startDate, std::uniform_int_distribution<int>(0, 39)(random));
        task.progress = i % 5 == 0 ? 100.0 : (i % 3 == 0 ? 40.0 : 0.0);
        if (i % 6 == 0)
            task.actualStart = task.startDate;
        task.sortOrder = 10 * i;
        schedule.tasks.append(task);
    }
    const ScheduleRelation relations[] = {ScheduleRelation::finishStart, ScheduleRelation::finishStart,
                                          ScheduleRelation::startStart, ScheduleRelation::finishFinish,
                                          ScheduleRelation::startFinish};
    for (int d = 0; d < dependencyCount; ++d) {
        const int successor = 1 + d % (taskCount - 1);
        const int predecessor = std::uniform_int_distribution<int>(0, successor - 1)(random);
        ScheduleDependency dependency;
        dependency.id = QStringLiteral("dependency-%1").arg(d);
        dependency.projectId = QStringLiteral("bench");
        dependency.predecessorId = schedule.tasks.at(predecessor).id;
        dependency.successorId = schedule.tasks.at(successor).id;
        dependency.relation = relations[std::uniform_int_distribution<int>(0, 4)(random)];
        dependency.lagWorkdays = std::uniform_int_distribution<int>(-2, 5)(random);
        schedule.dependencies.append(dependency);
    }
    return schedule;
}

const BenchSchedule& benchSchedule()
{
    static const BenchSchedule schedule = generatedSchedule(1000, 2000);
    return schedule;
}

void BM_ScheduleRecalculate(benchmark::State& state)
{
    const BenchSchedule& schedule = benchSchedule();
    qsizetype moved = 0;
    for (auto _ : state) {
        const QList<ScheduleTask> result = ScheduleCalculation::recalculate(schedule.tasks, schedule.dependencies);
        benchmark::DoNotOptimize(result.constData());
        moved = 0;
        for (qsizetype i = 0; i < result.size(); ++i)
            moved += result.at(i).startDate != schedule.tasks.at(i).startDate ? 1 : 0;
    }
    state.counters["moved"] = double(moved);
}
BENCHMARK(BM_ScheduleRecalculate)->Unit(benchmark::kMillisecond);

void BM_ScheduleFindingsAndLookahead(benchmark::State& state)
{
    const BenchSchedule& schedule = benchSchedule();
    const QDate statusDate(2026, 1, 12);
    qsizetype findings = 0;
    qsizetype window = 0;
    for (auto _ : state) {
        const QList<ScheduleConflict> conflicts =
            ScheduleCalculation::conflicts(schedule.tasks, schedule.dependencies, statusDate);
        const QList<ScheduleTask> lookahead = ScheduleCalculation::lookahead(schedule.tasks, statusDate);
        benchmark::DoNotOptimize(conflicts.constData());
        benchmark::DoNotOptimize(lookahead.constData());
        findings = conflicts.size();
        window = lookahead.size();
    }
    state.counters["findings"] = double(findings);
    state.counters["lookahead"] = double(window);
}
BENCHMARK(BM_ScheduleFindingsAndLookahead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
