// The cost estimate: the calculator the estimate panel runs on every change, the benchmark query
// of the benchmarks panel, and the import of a benchmark library.
//
//   bench_cost_estimate                 all three
//
// Goals: calculate 2,000 lines under 2 ms; benchmarks over 50,000 stored values under 50 ms;
// importLibrary of 5,000 values under 300 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/estimate/cost_estimate_repository.h"

#include <QCoreApplication>

namespace {

const CostGroup& groupAt(int i)
{
    const std::span<const CostGroup> groups = CostCatalog::groups(CostSystem::din276);
    return groups[static_cast<size_t>(i) % groups.size()];
}

QList<CostBenchmark> benchmarkValues(int count)
{
    QList<CostBenchmark> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        CostBenchmark value;
        value.code = groupAt(i).code.toString() + QStringLiteral(".%1").arg(i % 97);
        value.title = QStringLiteral("Kennwert %1 ").arg(i) + groupAt(i).title.toString();
        value.unit = QStringLiteral("m² BGF");
        value.low = 100.0 + i % 50;
        value.mid = 150.25 + i % 50;
        value.high = i % 3 == 0 ? std::optional<double>() : 210.5 + i % 50;
        values.append(value);
    }
    return values;
}

BenchmarkLibraryInfo libraryInfo()
{
    return {.title = QStringLiteral("Kennwerte"),
            .source = QStringLiteral("Bench"),
            .system = CostSystem::din276,
            .buildingType = QStringLiteral("Bürogebäude"),
            .vatIncludedPct = 19};
}

void calculateLines(benchmark::State& state)
{
    CostEstimate estimate;
    estimate.regionFactor = 1.1;
    estimate.indexFactor = 1.05;
    estimate.riskPct = 10;
    estimate.basis.bgf = 1200;
    QList<CostLine> lines;
    for (int i = 0; i < 2000; ++i) {
        lines.append({QStringLiteral("kz_%1").arg(i), groupAt(i * 7).code.toString(), groupAt(i * 7).title.toString(),
                      1200.0 + i % 13, QStringLiteral("m² BGF"), 85.35 + i % 31, QStringLiteral("manuell")});
    }
    for (auto _ : state) {
        const CostResult result = CostCalculator::calculate(estimate, lines);
        benchmark::DoNotOptimize(result.gross());
        benchmark::DoNotOptimize(result.buildingPerBgf());
    }
}
BENCHMARK(calculateLines)->Unit(benchmark::kMillisecond);

void benchmarkQuery(benchmark::State& state)
{
    ZarnDatabase::instance().database().execute(QStringLiteral("DELETE FROM cost_benchmark_libraries"));
    CostEstimateRepository store(ZarnDatabase::instance());
    store.importLibrary(libraryInfo(), benchmarkValues(50000));
    for (auto _ : state) {
        const QList<CostBenchmark> found =
            store.benchmarks(CostSystem::din276, {.code = QStringLiteral("330"), .search = QStringLiteral("Kennwert")});
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(benchmarkQuery)->Unit(benchmark::kMillisecond);

void importLibrary(benchmark::State& state)
{
    CostEstimateRepository store(ZarnDatabase::instance());
    const QList<CostBenchmark> values = benchmarkValues(5000);
    for (auto _ : state) {
        const QString id = store.importLibrary(libraryInfo(), values);
        state.PauseTiming();
        store.deleteLibrary(id);
        state.ResumeTiming();
    }
}
BENCHMARK(importLibrary)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
