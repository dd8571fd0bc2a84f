// Open sequence and VACUUM INTO on a generated database of about 200 MB.
#include "bench_env.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& appData()
{
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/zarnova-bench-XXXXXX"));
        qputenv("APPDATA", d->path().toUtf8());
        return d;
    }();
    return *dir;
}

void clearBackups()
{
    QDir(ZarnDatabase::instance().backupDirectory()).removeRecursively();
}

// A schema-complete database with about 200 MB of row data.
void ensureLargeDatabase()
{
    static bool done = false;
    if (done)
        return;
    appData();
    ZarnDatabase& db = ZarnDatabase::instance();
    ZarnConnection& c = db.database();
    c.transaction([](ZarnExecutor& tx) {
        tx.execute(QStringLiteral("CREATE TABLE bench_payload (id INTEGER PRIMARY KEY, body BLOB NOT NULL)"));
        tx.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                                  "INSERT INTO bench_payload (id, body) SELECT i, randomblob(1000) FROM n"));
    });
    c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.resetForTests();
    clearBackups();
    done = true;
}

void BM_OpenSequence(benchmark::State& state)
{
    ensureLargeDatabase();
    ZarnDatabase& db = ZarnDatabase::instance();
    for (auto _ : state) {
        ZarnConnection& c = db.database(); // includes the "before_open" backup
        benchmark::DoNotOptimize(&c);
        state.PauseTiming();
        db.resetForTests();
        clearBackups();
        state.ResumeTiming();
    }
    state.counters["MB"] = QFileInfo(db.databaseFile()).size() / 1e6;
}
BENCHMARK(BM_OpenSequence)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VacuumInto(benchmark::State& state)
{
    ensureLargeDatabase();
    ZarnDatabase& db = ZarnDatabase::instance();
    const QString target = QDir(appData().path()).filePath(QStringLiteral("copy.sqlite.bak"));
    for (auto _ : state) {
        ZarnConnection copy(db.databaseFile(), ZarnConnection::Mode::readWrite);
        copy.execute(QStringLiteral("VACUUM INTO ?"), {target});
        copy.close();
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VacuumInto)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
