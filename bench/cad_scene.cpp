// The render scene of the 64 MB test drawing (about a million entities): opening to a scene
// (target at most 1.5 s, peak memory at most six times the file), a pick at most 1 ms, the box of
// the whole extent at most 150 ms, a snap at most 20 µs, take and put of 1,000 ids at most 20 ms.
//   bench_core cad_scene --open F.dxf    checks, reads and builds F as the viewer does and prints
//                                        {"ms": …, "mb": …, "segments": …, "peakRssMb": …}
//   bench_core cad_scene --check F.dxf   1,000 random picks and boxes against a plain scan of
//                                        every segment; prints the number that differ
#include "core/cad/cad_scene.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "support/cad_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

constexpr qint64 sceneMegabyte = 1024 * 1024;

const QString& grossPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("gross.dxf"));
        QSaveFile file(p);
        const QByteArray bytes = CadFixture::gross(64 * sceneMegabyte);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            std::fprintf(stderr, "Die Datei %s konnte nicht geschrieben werden.\n", qPrintable(p));
        return p;
    }();
    return path;
}

CadScene& grossScene()
{
    static CadScene scene = CadScene::open(grossPath());
    return scene;
}

// Points spread over the extent, the same on every run.
std::vector<std::pair<double, double>> scenePoints(const CadScene& s, int n)
{
    std::mt19937_64 random(185);
    std::uniform_real_distribution<double> ux(s.minX(), s.maxX());
    std::uniform_real_distribution<double> uy(s.minY(), s.maxY());
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(ux(random), uy(random));
    return out;
}

void BM_OpenGross64MB(benchmark::State& state)
{
    const QString& path = grossPath();
    qint64 segments = 0;
    for (auto _ : state) {
        const CadScene s = CadScene::open(path);
        segments = s.segmentCount();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = double(segments);
    state.counters["MB"] = double(QFileInfo(path).size()) / sceneMegabyte;
}
BENCHMARK(BM_OpenGross64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Tolerance: 8 pixels with a view of 20 m (zoomed in) or of the whole plan across 1,000 pixels.
void BM_Pick(benchmark::State& state)
{
    const CadScene& s = grossScene();
    const double tolerance = state.range(0) == 0 ? 8 * 20000.0 / 1000 : 8 * (s.maxX() - s.minX()) / 1000;
    const auto points = scenePoints(s, 1000);
    size_t i = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ % points.size()];
        hits += s.pickEntity(x, y, tolerance) ? 1 : 0;
    }
    state.counters["hitShare"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_Pick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RectWholeExtent(benchmark::State& state)
{
    const CadScene& s = grossScene();
    size_t found = 0;
    for (auto _ : state) {
        found = s.entitiesInRect(s.minX(), s.minY(), s.maxX(), s.maxY()).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["ids"] = double(found);
}
BENCHMARK(BM_RectWholeExtent)->Unit(benchmark::kMillisecond);

// Radius: 12 pixels with a view of 20 m.
void BM_NearestVertex(benchmark::State& state)
{
    const CadScene& s = grossScene();
    const auto points = scenePoints(s, 1000);
    size_t i = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ % points.size()];
        hits += s.nearestVertex(x, y, 12 * 20000.0 / 1000) ? 1 : 0;
    }
    state.counters["hitShare"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_NearestVertex)->Unit(benchmark::kMicrosecond);

void BM_TakePut1000(benchmark::State& state)
{
    CadScene& s = grossScene();
    std::mt19937_64 random(185);
    std::uniform_int_distribution<qint32> anyId(0, qint32(s.entities().size()) - 1);
    std::vector<qint32> ids;
    for (int i = 0; i < 1000; ++i)
        ids.push_back(anyId(random));
    double takeNs = 0;
    double putNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const CadChunk chunk = s.take(ids);
        takeNs += double(timer.nsecsElapsed());
        timer.restart();
        s.put(chunk);
        putNs += double(timer.nsecsElapsed());
    }
    state.counters["takeMs"] = takeNs / 1e6 / double(state.iterations());
    state.counters["putMs"] = putNs / 1e6 / double(state.iterations());
}
BENCHMARK(BM_TakePut1000)->Unit(benchmark::kMillisecond);

int openOnce(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const CadScene s = CadScene::open(path);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double mb = double(QFileInfo(path).size()) / sceneMegabyte;
    const double peak = ZarnBenchMemory::peakRssMb();
    std::printf(
        "{\"ms\":%.1f,\"mb\":%.1f,\"segments\":%lld,\"skipped\":%lld,\"peakRssMb\":%.1f,\"peakPerFile\":%.2f}\n", ms,
        mb, static_cast<long long>(s.segmentCount()), static_cast<long long>(s.skipped()), peak,
        mb > 0 ? peak / mb : 0.0);
    return 0;
}

int checkOnce(const QString& path)
{
    const CadScene s = CadScene::open(path);
    std::mt19937_64 random(1185);
    const double w = s.maxX() - s.minX();
    const double h = s.maxY() - s.minY();
    std::uniform_real_distribution<double> ux(s.minX(), s.maxX());
    std::uniform_real_distribution<double> uy(s.minY(), s.maxY());
    std::uniform_real_distribution<double> size(0.0001, 0.05);
    int differ = 0;
    qint64 picked = 0;
    qint64 boxed = 0;
    for (int i = 0; i < 1000; ++i) {
        const double x = ux(random);
        const double y = uy(random);
        const double tolerance = size(random) * w / 10;
        const auto pick = s.pickEntity(x, y, tolerance);
        differ += pick == CadFixture::scanPick(s, x, y, tolerance) ? 0 : 1;
        picked += pick ? 1 : 0;
        const double x2 = x + size(random) * w;
        const double y2 = y - size(random) * h;
        const std::vector<qint32> ids = s.entitiesInRect(x, y, x2, y2);
        differ += ids == CadFixture::scanRect(s, x, y, x2, y2) ? 0 : 1;
        boxed += qint64(ids.size());
    }
    std::printf("{\"queries\":2000,\"differ\":%d,\"picksWithHit\":%lld,\"idsInBoxes\":%lld}\n", differ,
                static_cast<long long>(picked), static_cast<long long>(boxed));
    return differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::runModesOrRegistered(argc, argv,
                                               {{"--open", 1, [](const QStringList& a) { return openOnce(a[0]); }},
                                                {"--check", 1, [](const QStringList& a) { return checkOnce(a[0]); }}});
}
