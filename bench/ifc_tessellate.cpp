// The tessellation of whole IFC models and the mesh cache: the IFC2X3 test house (target: at
// most 150 ms), a 100 MB file made of the IFC4 house repeated (target: at most 15 s, peak
// resident memory at most 1 GB), a cache hit (at most 2 ms) and cache misses of both files (at
// most the tessellation + 20 %: read, tessellate and write both files, each synced to the disk).
//
// Whole-process mode, to time this program and the peer's meshing side by side (run both in
// turn, e.g. under /usr/bin/time -v, and compare medians):
//   bench_ifc_tessellate --mesh F.ifc   reads and tessellates F as the engine does and prints
//                                       {"meshMs": …, "elements": …, "triangles": …}, like
//                                       `node bench/ifc_peer/peer.js build/ifc_peer/node_modules
//                                       F.ifc --mesh`
//   bench_ifc_tessellate --cache-peak F.ifc
//                                       builds F's mesh pair as the 3D workspace does (read,
//                                       tessellate, write both files) into a temporary folder and
//                                       prints {"fileMb", "peakRssMb", "times"}: the peak over the
//                                       file's size, target at most 4 at every size (models of
//                                       `zarn_probe ifc fixture DIR --mb N --dense-mb N` from 50 MB
//                                       up; below, the program's own few dozen MB weigh in).
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "bench_timing.h"
#include "core/bim/ifc_geometry.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/util/zarn_error.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

void count(benchmark::State& state, const IfcMesh& mesh)
{
    state.counters["elements"] = double(mesh.elements.size());
    state.counters["triangles"] = double(mesh.indices.size() / 3);
}

void BM_TessellateHouse2x3(benchmark::State& state)
{
    const QByteArray bytes = IfcFixture::house2x3();
    IfcMesh mesh;
    for (auto _ : state) {
        mesh = IfcGeometry::tessellate(bytes);
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    count(state, mesh);
}
BENCHMARK(BM_TessellateHouse2x3)->Unit(benchmark::kMillisecond);

void BM_TessellateGross100MB(benchmark::State& state)
{
    const QByteArray bytes = IfcFixture::gross(qint64(100) * 1024 * 1024);
    IfcMesh mesh;
    for (auto _ : state) {
        mesh = IfcGeometry::tessellate(bytes);
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    count(state, mesh);
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
    state.counters["peakRssMB"] = ZarnBenchMemory::peakRssMb();
}
BENCHMARK(BM_TessellateGross100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

QString writeFile(const QString& dir, const QByteArray& bytes)
{
    const QString path = QDir(dir).filePath(QStringLiteral("modell.ifc"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    return path;
}

// One ensure through the event loop, as the 3D workspace calls it; the message of a failure.
QString ensureNow(const QString& path, const QString& folder, IfcMeshCacheResult& result)
{
    QObject receiver;
    QString failure;
    bool done = false;
    IfcMeshCache::ensure(
        path, folder, &receiver,
        [&](IfcMeshCacheResult r) {
            result = std::move(r);
            done = true;
        },
        [&](const QString& message) {
            failure = message;
            done = true;
        });
    ZarnBenchTiming::waitUntil([&] { return done; });
    return failure;
}

void BM_CacheHit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString house = writeFile(dir.path(), IfcFixture::house2x3());
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("ifc3d"));
    IfcMeshCacheResult result;
    ensureNow(house, folder, result);
    for (auto _ : state)
        if (!ensureNow(house, folder, result).isEmpty() || !result.cached)
            state.SkipWithError("kein Treffer");
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMillisecond);

// A miss: read, tessellate and write both files (each synced to the disk) into a new folder.
void miss(benchmark::State& state, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.path(), bytes);
    int run = 0;
    IfcMeshCacheResult result;
    for (auto _ : state) {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("ifc3d-%1").arg(run++));
        if (!ensureNow(file, folder, result).isEmpty() || result.cached)
            state.SkipWithError("kein neues Paar");
    }
    state.counters["triangles"] = double(result.triangles);
}

void BM_CacheMissHouse2x3(benchmark::State& state)
{
    miss(state, IfcFixture::house2x3());
}
BENCHMARK(BM_CacheMissHouse2x3)->Unit(benchmark::kMillisecond);

void BM_CacheMissGross100MB(benchmark::State& state)
{
    miss(state, IfcFixture::gross(qint64(100) * 1024 * 1024));
    state.counters["peakRssMB"] = ZarnBenchMemory::peakRssMb();
}
BENCHMARK(BM_CacheMissGross100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

int meshFile(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    const IfcMesh mesh = IfcGeometry::tessellate(file.readAll());
    std::printf("{\"meshMs\":%.1f,\"elements\":%zu,\"triangles\":%zu}\n", double(timer.nsecsElapsed()) / 1e6,
                mesh.elements.size(), mesh.indices.size() / 3);
    return 0;
}

int cachePeak(const QString& path)
{
    QTemporaryDir dir;
    const IfcMeshCache::Target target = IfcMeshCache::locate(path, QDir(dir.path()).filePath(QStringLiteral("ifc3d")));
    QDir().mkpath(QFileInfo(target.bin).absolutePath());
    const IfcMeshCacheResult result = IfcMeshCache::build(path, target, {});
    const double fileMb = double(QFileInfo(path).size()) / (1024 * 1024);
    const double peak = ZarnBenchMemory::peakRssMb();
    std::printf("{\"fileMb\":%.1f,\"peakRssMb\":%.1f,\"times\":%.2f,\"triangles\":%lld}\n", fileMb, peak, peak / fileMb,
                static_cast<long long>(result.triangles));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::runModesOrRegistered(
        argc, argv,
        {{"--mesh", 1, [](const QStringList& a) { return meshFile(a[0]); }},
         {"--cache-peak", 1, [](const QStringList& a) { return cachePeak(a[0]); }}});
}
