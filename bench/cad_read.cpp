// Reading a 64 MB DXF drawing (about a million entities) made by the test generator: target at
// least 120 MB/s; the peak memory of a whole read, at most five times the file, is printed by the
// process mode:
//   bench_core cad_read --write-gross F.dxf [MB]   writes the large file (default 64 MB)
//   bench_core cad_read --read F.dxf               checks and reads F as the viewer does and prints
//                                                  {"ms": …, "mb": …, "peakRssMb": …}
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/cad/dxf_reader.h"
#include "support/cad_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr qint64 megabyte = 1024 * 1024;

const QByteArray& grossDxf()
{
    static const QByteArray bytes = CadFixture::gross(64 * megabyte);
    return bytes;
}

void BM_ReadGross64MB(benchmark::State& state)
{
    const QByteArray& bytes = grossDxf();
    qint64 groups = 0;
    qint64 points = 0;
    for (auto _ : state) {
        const DxfDrawing d = DxfReader::read(bytes);
        groups = qint64(d.entities.size());
        points = d.pointCount();
        benchmark::DoNotOptimize(groups);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["groups"] = double(groups);
    state.counters["points"] = double(points);
    state.counters["MB"] = double(bytes.size()) / megabyte;
}
// Wall time: the rate is what a user waits for, not the calling thread's CPU time.
BENCHMARK(BM_ReadGross64MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int writeGross(const QString& path, qint64 mb)
{
    QSaveFile file(path);
    const QByteArray bytes = CadFixture::gross(mb * megabyte);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Die Datei %s konnte nicht geschrieben werden.\n", qPrintable(path));
        return 1;
    }
    return 0;
}

int readOnce(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    DxfReader::checkFile(path);
    const DxfDrawing d = DxfReader::readFile(path);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double mb = double(QFileInfo(path).size()) / megabyte;
    std::printf("{\"ms\":%.1f,\"mb\":%.1f,\"mbPerS\":%.1f,\"groups\":%lld,\"peakRssMb\":%.1f}\n", ms, mb,
                mb / (ms / 1000), static_cast<long long>(d.entities.size()), ZarnBenchMemory::peakRssMb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::runModesOrRegistered(
        argc, argv,
        {{"--write-gross", 1,
          [](const QStringList& a) { return writeGross(a[0], a.size() >= 2 ? a[1].toLongLong() : 64); }},
         {"--read", 1, [](const QStringList& a) { return readOnce(a[0]); }}});
}
