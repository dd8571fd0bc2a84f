// The export of the accounting panel as one run over a year of the office's invoices: the 10,000
// booking lines of 5,000 fee and 5,000 contractor invoices (all of them, exported or not) built
// and written into "Buchhaltung" of the data folder, then recorded as 10,000 log rows with the
// 5,000 fee invoices' export marks in one transaction (target under 1 s: the user waits for the
// snack after pressing "Exportieren"; the writing runs on a task and the recording on the
// database worker, so the window stays responsive meanwhile).
#include "core/accounting/accounting_export_run.h"
#include "bench_accounting_year.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/accounting/accounting_repository.h"
#include "core/fees/fee_repository.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

void accounting_export_run_year(benchmark::State& state)
{
    static const bool seeded = (BenchAccountingYear::seed(), true);
    benchmark::DoNotOptimize(seeded);
    ZarnDatabase& database = ZarnDatabase::instance();
    AccountingRepository accounting(database, WorkspaceRepository(database));
    FeeRepository fees(database);
    const AccountingSettings settings = accounting.loadSettings();
    const QList<CollectedBooking> lines = accounting.collect(
        ZarnDateTime::local(2026, 1, 1), ZarnDateTime::local(2026, 12, 31), {.onlyNew = false}, settings);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QList<AccountingExportRun::Written> written = AccountingExportRun::write(lines, settings);
        AccountingExportRun::record(accounting, fees, lines, written);
        state.PauseTiming();
        bytes = 0;
        // Each round writes under the same names, so no "_2" … piles up in the folder.
        for (const AccountingExportRun::Written& file : written) {
            bytes += QFile(file.path).size();
            QFile::remove(file.path);
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(accounting_export_run_year)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
