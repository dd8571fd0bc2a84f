// "Pläne lesen" over a project whose plans were all read and traced before.
//
// Google Benchmark cases:
//   BM_SecondRunUnchanged  the steps of a second run over 150 unchanged floor plans: readAll,
//                          the list of plans to trace, the tracing and the merge into the plan
//                          viewer state; goal < 1 s with nothing read and nothing traced (the
//                          counters "read" and "traced" per run must stay 0)
#include "core/plans/plan_reading_run.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/floor_plan_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int planCount = 150;
const QString project = QStringLiteral("bench-lesen");

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Floor plans of the project, each a copy of the fixture's floor plan.
const QList<ProjectPlan>& plans()
{
    static const QList<ProjectPlan> list = [] {
        const QString source = ZarnFloorPlanFixture::write(folder().path(), QStringLiteral("grundriss_eg.pdf"));
        QDir().mkpath(folder().filePath(QStringLiteral("plans")));
        QList<ProjectPlan> result;
        for (int i = 0; i < planCount; ++i) {
            const QString number = QStringLiteral("A-%1").arg(i, 3, 10, QLatin1Char('0'));
            const QString path =
                folder().filePath(QStringLiteral("plans/") + number + QStringLiteral("_Grundriss.pdf"));
            if (!QFile::copy(source, path))
                throw ZarnError(QStringLiteral("Die Testpläne konnten nicht geschrieben werden."));
            ProjectPlan plan;
            plan.projectId = project;
            plan.planId = QStringLiteral("plan-") + number;
            plan.number = number;
            plan.title = QStringLiteral("Grundriss EG");
            PlanRevision revision;
            revision.id = plan.planId + QStringLiteral("-a");
            revision.revision = QStringLiteral("A");
            revision.isCurrent = true;
            revision.localPath = path;
            plan.revisions.append(revision);
            result.append(plan);
        }
        return result;
    }();
    return list;
}

struct RunCounts {
    int read = 0;
    int traced = 0;
};

RunCounts runOnce(bool force)
{
    const std::atomic<bool> stop{false};
    PlanReadingRun run;
    const QList<PlanFileRef> files = PlanReadingRun::planReadFiles(plans(), project);
    const PlanReadingSummary summary = run.readAll(files, force, stop, {}, project);
    const QList<PlanContourTodo> todo = run.roomContourTodo(plans(), project, files, force);
    const PlanContourTrace trace = run.traceRoomContours(todo, stop, {});
    run.mergeRoomContours(plans(), project, PlanReadingRun::nonFloorPlanPaths(plans(), files));
    return {summary.read, trace.traced};
}

void BM_SecondRunUnchanged(benchmark::State& state)
{
    int runs = 0;
    RunCounts total;
    for (auto _ : state) {
        const RunCounts counts = runOnce(false);
        total.read += counts.read;
        total.traced += counts.traced;
        ++runs;
    }
    state.counters["read"] = runs > 0 ? double(total.read) / runs : 0;
    state.counters["traced"] = runs > 0 ? double(total.traced) / runs : 0;
}
BENCHMARK(BM_SecondRunUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    try {
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {project, QStringLiteral("B-1"), QStringLiteral("Bench"), 0, now, now});
        runOnce(true); // every plan read and traced once
    } catch (const ZarnError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return ZarnBenchMain::runRegistered(argc, argv);
}
