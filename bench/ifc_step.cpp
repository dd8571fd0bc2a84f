// The STEP file index on a 100 MB file made of the IFC4 test house (target: at least 100 MB/s),
// and every argument list of that file parsed once (information).
//
// Whole-process modes, to time this program and the peer reader side by side (run both in turn,
// e.g. under /usr/bin/time -v, and compare medians):
//   bench_ifc_step --write-gross F.ifc [MB]   writes the large file (default 100 MB)
//   bench_ifc_step --open F.ifc               reads and indexes F as the engine does and prints
//                                             {"openMs": …}, like `node bench/ifc_peer/peer.js
//                                             build/ifc_peer/node_modules F.ifc --open-only`
#include "core/bim/ifc_step.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/util/zarn_error.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr qint64 megabyte = 1024 * 1024;

const QByteArray& grossBytes()
{
    static const QByteArray bytes = IfcFixture::gross(100 * megabyte);
    return bytes;
}

void BM_IndexGross100MB(benchmark::State& state)
{
    const QByteArray& bytes = grossBytes();
    qint64 entities = 0;
    for (auto _ : state) {
        const IfcStepFile file = IfcStepFile::parse(bytes);
        entities = file.entityCount();
        benchmark::DoNotOptimize(entities);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["entities"] = double(entities);
    state.counters["MB"] = double(bytes.size()) / megabyte;
}
BENCHMARK(BM_IndexGross100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AllArgumentsGross100MB(benchmark::State& state)
{
    const QByteArray& bytes = grossBytes();
    for (auto _ : state) {
        IfcStepFile file = IfcStepFile::parse(bytes);
        qint64 values = 0;
        for (qint64 id = 1; id <= file.highestId(); ++id) {
            values += qint64(file.args(id)->size());
            // As the tessellation does it: the cache emptied from time to time.
            if (id % 2000 == 0)
                file.clearCache();
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_AllArgumentsGross100MB)->Unit(benchmark::kMillisecond)->Iterations(2);

int writeGross(const QString& path, qint64 mb)
{
    QSaveFile file(path);
    const QByteArray bytes = IfcFixture::gross(mb * megabyte);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Die Datei %s konnte nicht geschrieben werden.\n", qPrintable(path));
        return 1;
    }
    return 0;
}

int open(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const IfcStepFile file = IfcStepFile::parseFile(path);
    std::printf("{\"openMs\":%.1f,\"entities\":%lld}\n", double(timer.nsecsElapsed()) / 1e6,
                static_cast<long long>(file.entityCount()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::runModesOrRegistered(
        argc, argv,
        {{"--write-gross", 1,
          [](const QStringList& a) { return writeGross(a[0], a.size() >= 2 ? a[1].toLongLong() : 100); }},
         {"--open", 1, [](const QStringList& a) { return open(a[0]); }}});
}
