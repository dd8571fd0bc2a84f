// The accounting collection over a year of the office's invoices: 5,000 fee invoices and 5,000
// approved contractor invoices, half of each already exported, collected with only the new ones
// wanted (target under 150 ms: the accounting panel recollects after every change).
#include "bench_accounting_year.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/accounting/accounting_repository.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void accounting_collect_year(benchmark::State& state)
{
    static const bool seeded = (BenchAccountingYear::seed(), true);
    benchmark::DoNotOptimize(seeded);
    ZarnDatabase& database = ZarnDatabase::instance();
    AccountingRepository accounting(database, WorkspaceRepository(database));
    const AccountingSettings settings = accounting.loadSettings();
    qsizetype lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            lines = accounting.collect(ZarnDateTime::local(2026, 1, 1), ZarnDateTime::local(2026, 12, 31), {}, settings)
                        .size());
    state.counters["lines"] = double(lines);
}
BENCHMARK(accounting_collect_year)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
