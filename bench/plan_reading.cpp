// Plan reading: one dense plan page, and a reading run over many plans.
//
// Google Benchmark cases:
//   BM_ReadPage          scale and room stamps of dicht_a0.pdf (~50,000 characters); goal < 1 s
//   BM_ReadAllUnchanged  readAll over 200 plans that were read before; goal < 0.3 s with no
//                        file opened (the counter "opened" per run must stay 0)
//   BM_ReadAllCold       the same 200 plans read anew (forced), for information
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/plans/plan_reading_repository.h"
#include "core/util/zarn_error.h"
#include "support/floor_plan_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int planCount = 200;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& densePlan()
{
    static const QString path = ZarnFloorPlanFixture::write(folder().path(), QStringLiteral("dicht_a0.pdf"));
    return path;
}

// Copies of the fixture's floor plan under plan-like names.
const QList<PlanFileRef>& plans()
{
    static const QList<PlanFileRef> list = [] {
        const QString source = ZarnFloorPlanFixture::write(folder().path(), QStringLiteral("grundriss_eg.pdf"));
        QDir().mkpath(folder().filePath(QStringLiteral("plans")));
        QList<PlanFileRef> refs;
        for (int i = 0; i < planCount; ++i) {
            const QString name = QStringLiteral("A-%1_Grundriss.pdf").arg(i, 3, 10, QLatin1Char('0'));
            const QString path = folder().filePath(QStringLiteral("plans/") + name);
            if (!QFile::copy(source, path))
                throw ZarnError(QStringLiteral("Die Testpläne konnten nicht geschrieben werden."));
            refs.append({QString::number(i), path, name});
        }
        return refs;
    }();
    return list;
}

void BM_ReadPage(benchmark::State& state)
{
    const QString& path = densePlan();
    for (auto _ : state) {
        const PlanPageReading reading = PlanTitleBlockReader::readPage(path);
        benchmark::DoNotOptimize(reading.rooms.size());
    }
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void runAll(benchmark::State& state, bool force)
{
    int opened = 0;
    PlanReadingRepository repository(ZarnDatabase::instance(), [&opened](const QString& path) {
        ++opened;
        return PlanTitleBlockReader::readPage(path);
    });
    const QList<PlanFileRef>& files = plans();
    repository.readAll(files, false, {}, {}, QStringLiteral("bench")); // every plan stored once
    opened = 0;
    int runs = 0;
    for (auto _ : state) {
        const PlanReadingSummary summary = repository.readAll(files, force, {}, {}, QStringLiteral("bench"));
        benchmark::DoNotOptimize(summary.reused);
        ++runs;
    }
    state.counters["opened"] = runs > 0 ? double(opened) / runs : 0;
}

void BM_ReadAllUnchanged(benchmark::State& state)
{
    runAll(state, false);
}
BENCHMARK(BM_ReadAllUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadAllCold(benchmark::State& state)
{
    runAll(state, true);
}
BENCHMARK(BM_ReadAllCold)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    try {
        densePlan();
        plans();
    } catch (const ZarnError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return ZarnBenchMain::runRegistered(argc, argv);
}
