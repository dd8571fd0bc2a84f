// Start-up cost of the database on a small and an 800 MB file, each in a data folder of its own:
//   BM_StartEmpty            a first start: no file yet, the schema is created
//   BM_StartUnchanged/MB     a start whose file has not changed since the copy of an earlier start
//   BM_StartWithCopy/MB      a start that takes its "before_open" copy
//   BM_ViewerStateRead/MB    the detached viewer's process: its open and the read of a project's
//                            plan viewer state, the file unchanged since the main program's copy
//   BM_VacuumInto/MB         the copy alone
// Goals: StartUnchanged/800 within twice StartEmpty, ViewerStateRead/800 about ViewerStateRead/1.
#include "bench_env.h"
#include "bench_large_database.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Removed at exit: the large file must not stay behind.
QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zarnova-bench-XXXXXX"));
    return dir;
}

ZarnDatabase& service()
{
    return ZarnDatabase::instance();
}

void useDataFolder(const QString& name)
{
    service().resetForTests();
    qputenv("APPDATA", root().filePath(name).toUtf8());
}

// A schema-complete database with `megabytes` MB of blobs, in the data folder "dbMB"; each
// size is built once per run.
void useDatabaseOf(int megabytes)
{
    static QMap<int, bool> built;
    useDataFolder(QStringLiteral("db%1").arg(megabytes));
    if (built.value(megabytes))
        return;
    service().database();
    service().resetForTests();
    ZarnBenchLargeDatabase::fill(service().databaseFile(), megabytes);
    QDir(service().backupDirectory()).removeRecursively();
    built[megabytes] = true;
}

void report(benchmark::State& state)
{
    state.counters["MB"] = double(QFileInfo(service().databaseFile()).size()) / 1e6;
}

void BM_StartEmpty(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        useDataFolder(QStringLiteral("empty%1").arg(round++));
        state.ResumeTiming();
        benchmark::DoNotOptimize(&service().database());
    }
    report(state);
    service().resetForTests();
}
BENCHMARK(BM_StartEmpty)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartUnchanged(benchmark::State& state)
{
    useDatabaseOf(int(state.range(0)));
    service().database(); // the earlier start and its copy
    service().resetForTests();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&service().database());
        state.PauseTiming();
        service().resetForTests();
        state.ResumeTiming();
    }
    report(state);
    state.counters["copies"] = double(QDir(service().backupDirectory()).entryList({"*.sqlite.bak"}).size());
}
BENCHMARK(BM_StartUnchanged)->Arg(1)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartWithCopy(benchmark::State& state)
{
    useDatabaseOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        service().resetForTests();
        QDir(service().backupDirectory()).removeRecursively();
        state.ResumeTiming();
        benchmark::DoNotOptimize(&service().database());
    }
    report(state);
    service().resetForTests();
}
BENCHMARK(BM_StartWithCopy)->Arg(1)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewerStateRead(benchmark::State& state)
{
    useDatabaseOf(int(state.range(0)));
    service().database(); // the main program's start
    service().resetForTests();
    ZarnDatabase::setProcessKind(ZarnProcessKind::planViewer);
    for (auto _ : state) {
        PlanviewerStorage storage(QStringLiteral("bench"));
        benchmark::DoNotOptimize(storage.load());
        state.PauseTiming();
        service().resetForTests();
        state.ResumeTiming();
    }
    ZarnDatabase::setProcessKind(ZarnProcessKind::main);
    report(state);
}
BENCHMARK(BM_ViewerStateRead)->Arg(1)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_VacuumInto(benchmark::State& state)
{
    useDatabaseOf(int(state.range(0)));
    const QString target = root().filePath(QStringLiteral("copy.sqlite.bak"));
    for (auto _ : state) {
        ZarnConnection copy(service().databaseFile(), ZarnConnection::Mode::readWrite);
        copy.execute(QStringLiteral("VACUUM INTO ?"), {target});
        copy.close();
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_VacuumInto)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
