// The IFC model reader on the IFC2X3 test house (target: at most 60 ms) and on a 100 MB file made
// of the IFC4 house repeated (target: at most 3 s), with the process's peak resident memory.
#include "core/bim/ifc_model.h"
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using ZarnBenchMemory::peakRssMb;

void BM_ReadHouse2x3(benchmark::State& state)
{
    const QByteArray bytes = IfcFixture::house2x3();
    qsizetype elements = 0;
    for (auto _ : state) {
        const IfcModelSummary summary = IfcModelReader::read(bytes);
        elements = summary.elements.size();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = double(elements);
    state.counters["KB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_ReadHouse2x3)->Unit(benchmark::kMillisecond);

void BM_ReadGross100MB(benchmark::State& state)
{
    const QByteArray bytes = IfcFixture::gross(qint64(100) * 1024 * 1024);
    qsizetype elements = 0;
    for (auto _ : state) {
        const IfcModelSummary summary = IfcModelReader::read(bytes);
        elements = summary.elements.size();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = double(elements);
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
    state.counters["peakRssMB"] = peakRssMb();
}
BENCHMARK(BM_ReadGross100MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
