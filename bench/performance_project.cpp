// The two measured steps of the performance test project on 500 generated plans of 2384 × 1684
// pt: storing the plan viewer state with the generated pins, and mirroring the pins into the
// issue store after the reset, with 2,000 and with 10,000 pins.
//
//   bench_core performance_project [--rounds=N]   the median of N runs of each (default 3)
//
// Targets at 2,000 pins: the state save under 1 s, the issue sync under 5 s.
#include "bench_env.h"
#include "bench_timing.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/demo/performance_project_seeder.h"
#include "core/plan/planviewer_state_store.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Times two database steps on one generated project: saving a viewer state, then syncing its pins
// into issues. For each pin count a single JSON state is built before timing starts and serves
// both steps, so generating pins costs neither of them anything. The sync is given a second
// callback that resets the data and saves that state again, because it has to be measured from a
// store without the issues of the previous round. The exit code depends on the 2,000-pin targets;
// the 10,000-pin figures are only printed.
constexpr int planCount = 500;

QList<PerfPlan> plans()
{
    QList<PerfPlan> list;
    for (int k = 1; k <= planCount; ++k) {
        PerfPlan plan;
        plan.planId = QStringLiteral("bench-plan-%1").arg(k);
        plan.revisionId = plan.planId + QStringLiteral("-a");
        // The number is padded to three digits, so k = 7 gives QLT_A-007_Grundriss_RevA.pdf and
        // plan number A-007, while the ids stay unpadded: bench-plan-7 and bench-plan-7-a.
        plan.fileName = QStringLiteral("QLT_A-%1_Grundriss_RevA.pdf").arg(k, 3, 10, QLatin1Char('0'));
        plan.pdfPath = QStringLiteral("/srv/plaene/") + plan.fileName;
        plan.planNumber = QStringLiteral("A-%1").arg(k, 3, 10, QLatin1Char('0'));
        plan.title = QStringLiteral("Grundriss %1").arg(k);
        plan.revision = QStringLiteral("A");
        plan.status = QStringLiteral("Freigegeben");
        list.append(plan);
    }
    return list;
}

int roundsFrom(int argc, char** argv)
{
    // The first matching argument wins and others are ignored. The 9 is the length of "--rounds=",
    // so atoi starts right behind it; text that is not a number yields 0, which max lifts to one
    // round.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            return std::max(1, std::atoi(argv[i] + 9));
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = roundsFrom(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    const QString now = ZarnClock::nowUtc().toIso8601();
    // The id must stay the same as the one passed to the save and the sync below.
    database.database().insert(QStringLiteral("projects"), {{"id", "perf-qlt"},
                                                            {"number", "TEST-QLT"},
                                                            {"name", "Leistungstest"},
                                                            {"color_value", 0},
                                                            {"created_at", now},
                                                            {"updated_at", now}});
    const QList<PerfPlan> all = plans();
    PerformanceProjectSeeder seeder(database);
    bool met = true;
    for (const int pins : {2000, 10000}) {
        const ordered_json state = PerformanceProjectSeeder::planviewerState(
            PerformanceProjectSeeder::pins(all, pins, all, ZarnClock::nowLocal()), all, all, ZarnClock::nowLocal());
        // No reset here: from the second round on, the save meets the state that the round before
        // stored under the same id.
        const double saveMs = ZarnBenchTiming::timedMs(
            rounds, [&] { PlanviewerStateStore(database).save(QStringLiteral("perf-qlt"), state); });
        int written = 0;
        const double syncMs = ZarnBenchTiming::timedMs(
            rounds,
            [&] { written = ProjectIssueRepository(database).syncFromPlanviewer(QStringLiteral("perf-qlt"), &state); },
            [&] {
                seeder.resetData();
                PlanviewerStateStore(database).save(QStringLiteral("perf-qlt"), state);
            });
        std::printf("%5d pins on %d plans: state save %8.1f ms, issue sync %8.1f ms (%d issues)\n", pins, planCount,
                    saveMs, syncMs, written);
        // written holds the count from the last sync run; with one issue expected per pin, a fast
        // sync that skipped pins also misses the target.
        if (written != pins)
            std::printf("  the sync wrote %d issues instead of %d\n", written, pins);
        if (pins == 2000) {
            const bool ok = saveMs < 1000 && syncMs < 5000 && written == pins;
            met = met && ok;
            std::printf("  targets at 2000 pins (save under 1 s, sync under 5 s): %s\n", ok ? "met" : "MISSED");
        }
    }
    return met ? 0 : 1;
}
