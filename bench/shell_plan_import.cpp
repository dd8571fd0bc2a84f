// The folder import's grouping and storing step: 1,000 chosen PDFs of 100 plan numbers (ten
// revisions each, over five houses and five levels) into a project that already holds a third of
// those plans, with missing houses and levels created (target under 100 ms; median below).
#include "bench_env.h"
#include "bench_main.h"
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Times ShellPlans::applyPlanImport on generated data, with no PDF read from disk. The candidates
// are built once per benchmark run and reused, while the shell's plans and project structure are
// set afresh before each timed call, because the import changes them. Candidates, known plans and
// structure have to agree on projectId and on the number scheme, or the mix of new and known plans
// shifts.
constexpr int numberCount = 100;
constexpr int revisionsEach = 10;
const QString projectId = QStringLiteral("p1");

std::vector<PlanImportCandidate> candidates()
{
    const QStringList levels{QStringLiteral("UG"), QStringLiteral("EG"), QStringLiteral("1.OG"), QStringLiteral("2.OG"),
                             QStringLiteral("DG")};
    const QDateTime modified(QDate(2026, 8, 14), QTime(9, 30));
    std::vector<PlanImportCandidate> list;
    // Revision-major, so each plan's files are spread over the whole list as a scan's sort leaves them.
    for (int r = 0; r < revisionsEach; ++r)
        for (int n = 0; n < numberCount; ++n) {
            PlanImportCandidate c;
            c.info.number = QStringLiteral("PRJ-A-%1").arg(100 + n);
            c.info.title = QStringLiteral("Grundriss %1").arg(levels.at(n % levels.size()));
            c.info.revision = QString(QChar(u'A' + r));
            c.info.discipline = QStringLiteral("Architektur");
            c.info.planType = QStringLiteral("Grundriss");
            // House and level both follow n % 5, so they move in step: n = 0 gives Haus A with UG,
            // n = 1 Haus B with EG. That makes five house and level pairs, not twenty-five.
            c.info.house = QStringLiteral("Haus ") + QChar(u'A' + n % 5);
            c.info.level = levels.at(n % levels.size());
            // r = 0, 3, 6 and 9 are released, which are revisions A, D, G and J.
            c.info.status = r % 3 ? QStringLiteral("In Bearbeitung") : QStringLiteral("Freigegeben");
            c.fileName = c.info.number + QStringLiteral("_Rev_") + c.info.revision + QStringLiteral(".pdf");
            c.path = QStringLiteral("/plaene/") + c.fileName;
            c.modified = modified;
            c.size = 200000;
            list.push_back(c);
        }
    return list;
}

// A third of the numbers are plans already, with an older revision "0".
QList<ProjectPlan> knownPlans()
{
    QList<ProjectPlan> plans;
    // n runs 0, 3, ... 99, which gives 34 known plans and leaves 66 numbers new.
    for (int n = 0; n < numberCount; n += 3) {
        ProjectPlan plan;
        plan.projectId = projectId;
        plan.planId = QStringLiteral("plan-%1").arg(n);
        // Lower case and a trailing space set "prj-a-100 " apart from the candidate's "PRJ-A-100",
        // so an exact string comparison would not pair them.
        plan.number = QStringLiteral("prj-a-%1 ").arg(100 + n);
        plan.sortOrder = n;
        PlanRevision revision;
        revision.id = plan.planId + QStringLiteral("-0");
        revision.revision = QStringLiteral("0");
        revision.status = QStringLiteral("Aktuell");
        revision.isCurrent = true;
        plan.revisions = {revision};
        plans.append(plan);
    }
    return plans;
}

void shell_plan_import_apply(benchmark::State& state)
{
    const std::vector<PlanImportCandidate> chosen = candidates();
    ZarnovaShellState shell{ShellModules::standard()};
    shell.setShown(false);
    PlanImportCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        shell.plans = knownPlans();
        // Haus A starts with EG only, yet its candidates all lie on UG, so even the existing house
        // lacks the level they need.
        shell.projectStructures = {ProjectStructure(
            projectId,
            {BuildingInfo(QStringLiteral("b-a"), QStringLiteral("A"), QStringLiteral("Haus A"),
                          {LevelInfo(QStringLiteral("l-eg"), QStringLiteral("EG"), QStringLiteral("EG"))})})};
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        counts = ShellPlans::applyPlanImport(shell, projectId, chosen, true);
        // Manual time is given in seconds, hence the division of nanoseconds by 1e9; only this
        // span is reported, not the resetting above.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    // The counters show the last iteration's counts.
    state.counters["newPlans"] = counts.newPlans;
    state.counters["newRevisions"] = counts.newRevisions;
}
BENCHMARK(shell_plan_import_apply)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv, [](QApplication&) {
        std::printf("apply %d candidates of %d plan numbers: target under 100 ms (median below)\n",
                    numberCount * revisionsEach, numberCount);
    });
}
