// The schedule engine on a generated project of 1,000 tasks and 2,000 dependencies: the forward
// recalculation the page runs on "Neu berechnen", and the findings with the lookahead it runs on
// every rebuild.
//
// Goals: the recalculation within 50 ms, findings and lookahead together within 5 ms.
#include "core/schedule/schedule_calculation.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bench_schedule.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const BenchSchedule& benchSchedule()
{
    static const BenchSchedule schedule = BenchSchedules::generated(1000, 2000);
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
