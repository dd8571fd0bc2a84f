// The cost estimate: the calculator the estimate panel runs on every change, the benchmark query
// of the benchmarks panel, and the import of a benchmark library.
//
//   bench_cost_estimate                 all of them
//
// Goals: calculate 2,000 lines under 2 ms; benchmarks over 50,000 stored values under 50 ms;
// importLibrary of 5,000 values under 300 ms; the panel state's result after a line save with
// 2,000 lines under 5 ms on the UI thread; budgetMapping of 2,000 lines under 100 ms; the lines model of 2,000 lines
// under 10 ms (panelResultAfterSave, its reload answer taken over and the result computed; panelReloadCycle adds the
// worker's read); the PDF of 500 lines under 2 s.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/reports/cost_estimate_pdf.h"
#include "costs/estimate/cost_estimate_lines.h"
#include "costs/estimate/cost_estimate_panel_state.h"

#include <QElapsedTimer>

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Measures the cost estimate in layers: the bare calculation, the stored benchmark values, the
// panel state over the database worker, the table model and the PDF. Test data takes its codes and
// titles from the DIN 276 catalogue through this function, which wraps at the end of the
// catalogue, so a count may exceed the number of groups; the index must not be negative.
// Calculator, model and PDF work on lines in memory. The two panel benchmarks share one project
// row and delete their estimate at the end, so that the next run does not find it there.
const CostGroup& groupAt(int i)
{
    const std::span<const CostGroup> groups = CostCatalog::groups(CostSystem::din276);
    return groups[static_cast<size_t>(i) % groups.size()];
}

// Values are built from the index alone, so each run imports the same data.
QList<CostBenchmark> benchmarkValues(int count)
{
    QList<CostBenchmark> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        CostBenchmark value;
        // The suffix runs from 0 to 96 and then repeats: i = 100 ends in ".3".
        value.code = groupAt(i).code.toString() + QStringLiteral(".%1").arg(i % 97);
        value.title = QStringLiteral("Kennwert %1 ").arg(i) + groupAt(i).title.toString();
        value.unit = QStringLiteral("m² BGF");
        // The three prices share the same offset and so keep their order: i = 53 gives 103, 153.25
        // and 213.5.
        value.low = 100.0 + i % 50;
        value.mid = 150.25 + i % 50;
        // Every third value has no upper price, so the optional field is stored and read in both
        // forms.
        value.high = i % 3 == 0 ? std::optional<double>() : 210.5 + i % 50;
        values.append(value);
    }
    return values;
}

BenchmarkLibraryInfo libraryInfo()
{
    // Designated initialisers must follow the order in which the struct declares its members.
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
        // The step of 7 scatters neighbouring lines over the catalogue instead of following its
        // order. Quantity and price vary with different periods: i = 15 gives 1202 units at
        // 100.35.
        lines.append({QStringLiteral("kz_%1").arg(i), groupAt(i * 7).code.toString(), groupAt(i * 7).title.toString(),
                      1200.0 + i % 13, QStringLiteral("m² BGF"), 85.35 + i % 31, QStringLiteral("manuell")});
    }
    for (auto _ : state) {
        const CostResult result = CostCalculator::calculate(estimate, lines);
        // Both figures are read inside the loop, so any work they do on access counts towards the
        // time.
        benchmark::DoNotOptimize(result.gross());
        benchmark::DoNotOptimize(result.buildingPerBgf());
    }
}
BENCHMARK(calculateLines)->Unit(benchmark::kMillisecond);

void benchmarkQuery(benchmark::State& state)
{
    // Libraries of earlier benchmarks, or of an earlier call of this function during calibration,
    // would otherwise pile up and enlarge the searched table.
    ZarnDatabase::instance().database().execute(QStringLiteral("DELETE FROM cost_benchmark_libraries"));
    CostEstimateRepository store(ZarnDatabase::instance());
    store.importLibrary(libraryInfo(), benchmarkValues(50000));
    for (auto _ : state) {
        // The search word stands in every generated title, so it adds a text match without
        // narrowing what the code filter leaves.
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
        // The library is removed while the clock stands still, so each import starts from the same
        // stock and the delete is not counted.
        state.PauseTiming();
        store.deleteLibrary(id);
        state.ResumeTiming();
    }
}
// The count is fixed because the library sizes a run by measured time, and the paused deletes
// would stretch it unseen.
BENCHMARK(importLibrary)->Unit(benchmark::kMillisecond)->Iterations(20);

// A project with one estimate of `count` priced lines; the estimate's id.
QString estimateWithLines(int count)
{
    // The project row outlives the estimates, so a second call finds it in place and the insert is
    // skipped.
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) VALUES "
                       "('bench', '24-001', 'Bench', 0, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')"));
    CostEstimateRepository store(ZarnDatabase::instance());
    CostBasis basis;
    basis.bgf = 1200;
    const CostEstimate estimate =
        store.createEstimate(QStringLiteral("EUR"), QStringLiteral("bench"), CostSystem::din276,
                             QStringLiteral("Bench"), {.basis = basis, .withStarter = false});
    // Lines are added one call at a time, which is slow for 2,000; callers do this before their
    // timed loop.
    for (int i = 0; i < count; ++i)
        store.addLine(estimate.id, groupAt(i * 7).code.toString(), 1200.0 + i % 13, groupAt(i * 7).title.toString(),
                      QStringLiteral("m² BGF"), {.unitPrice = 85.35 + i % 31});
    return estimate.id;
}

// Until every answer of the database worker is taken over.
void settle()
{
    // waitForIdle lets the worker finish, processEvents then delivers its answers to this thread.
    // Taking over an answer can start a further read, so one pass may not be enough. Three passes
    // are a fixed bound: a longer chain of reads would need more.
    for (int i = 0; i < 3; ++i) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

void panelReloadCycle(benchmark::State& state)
{
    const QString id = estimateWithLines(2000);
    CostEstimatePanelState panel({.projectId = QStringLiteral("bench")});
    settle();
    CostEstimateRepository store(ZarnDatabase::instance());
    // first() needs a filled list, so the panel must have taken over its lines in settle() before
    // this.
    const QString lineId = panel.lines().first().id;
    int round = 0;
    for (auto _ : state) {
        // The price differs from the one before in each round (101, 102, up to 106, then 100), so
        // a save never repeats the stored value. The write goes past the panel, which learns of it
        // through reload().
        store.updateLine(lineId, {{QStringLiteral("unit_price"), 100.0 + ++round % 7}});
        panel.reload();
        settle();
        benchmark::DoNotOptimize(panel.result()->gross());
    }
    ZarnDatabase::instance().database().execute(QStringLiteral("DELETE FROM cost_estimates WHERE id = ?"), {id});
}
BENCHMARK(panelReloadCycle)->Unit(benchmark::kMillisecond);

// Only the UI thread's share: the answer taken over (change signal included) and the result.
void panelResultAfterSave(benchmark::State& state)
{
    const QString id = estimateWithLines(2000);
    CostEstimatePanelState panel({.projectId = QStringLiteral("bench")});
    settle();
    QElapsedTimer clock;
    qint64 uiNanos = 0;
    // Connected after the first load has settled, so that load does not trigger it. It reads the
    // result during the signal, as a listening view would, and so puts the calculation inside the
    // timed stretch.
    QObject::connect(&panel, &CostEstimatePanelState::changed, &panel, [&](CostEstimatePanelChanges changes) {
        if (changes.testFlag(CostEstimatePanelChange::lines))
            benchmark::DoNotOptimize(panel.result()->gross());
    });
    for (auto _ : state) {
        panel.reload();
        // The worker finishes its read before the clock starts. What remains is the queued answer,
        // which processEvents takes over on this thread.
        ZarnAsync::waitForIdle();
        clock.start();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.perBgfText());
        uiNanos = clock.nsecsElapsed();
        // The library expects seconds: 5,000,000 ns are reported as 0.005.
        state.SetIterationTime(double(uiNanos) / 1e9);
    }
    ZarnDatabase::instance().database().execute(QStringLiteral("DELETE FROM cost_estimates WHERE id = ?"), {id});
}
// Without manual time the library would measure the whole loop body, including the wait for the
// worker.
BENCHMARK(panelResultAfterSave)->Unit(benchmark::kMillisecond)->UseManualTime();

// Priced lines over the groups, without a store.
QList<CostLine> manualLines(int count)
{
    QList<CostLine> lines;
    for (int i = 0; i < count; ++i)
        lines.append({QStringLiteral("kz_%1").arg(i), groupAt(i * 7).code.toString(), groupAt(i * 7).title.toString(),
                      1.0 + i % 13, QStringLiteral("Stk"), 85.35 + i % 31, QStringLiteral("manuell")});
    return lines;
}

void budgetMapping(benchmark::State& state)
{
    CostEstimate estimate;
    estimate.riskPct = 10;
    QList<CostLine> lines = manualLines(2000);
    // Calculated once before the loop, so the figure holds the mapping alone.
    const CostResult result = CostCalculator::calculate(estimate, lines);
    CostEstimateRepository store(ZarnDatabase::instance());
    for (auto _ : state) {
        const QList<BudgetMapItem> mapping = store.budgetMapping(result, true);
        benchmark::DoNotOptimize(mapping.size());
    }
}
BENCHMARK(budgetMapping)->Unit(benchmark::kMillisecond);

// The lines table's model filled from a result of 2,000 lines, and refreshed after one price changed.
void linesModel(benchmark::State& state)
{
    CostEstimate estimate;
    estimate.currency = QStringLiteral("EUR");
    QList<CostLine> lines = manualLines(2000);
    const CostResult result = CostCalculator::calculate(estimate, lines);
    lines[1000].unitPrice = 99.0;
    const CostResult changed = CostCalculator::calculate(estimate, lines);
    for (auto _ : state) {
        // A new model in each iteration makes the first show a fill from empty and the second a
        // refresh; a kept model would refresh both times.
        CostLinesModel model;
        model.show(result, {});
        model.show(changed, {});
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(linesModel)->Unit(benchmark::kMillisecond);

void pdfOf500Lines(benchmark::State& state)
{
    CostEstimate estimate;
    estimate.title = QStringLiteral("Bench");
    estimate.basis.bgf = 1200;
    QList<CostLine> lines;
    for (int i = 0; i < 500; ++i)
        lines.append({QStringLiteral("kz_%1").arg(i), groupAt(i * 7).code.toString(), groupAt(i * 7).title.toString(),
                      1200.0 + i % 13, QStringLiteral("m² BGF"), 85.35 + i % 31, QStringLiteral("manuell")});
    const CostResult result = CostCalculator::calculate(estimate, lines);
    for (auto _ : state) {
        // The kit is loaded inside the loop, so its loading counts towards the goal as well as the
        // layout.
        const ReportPdfKit kit = ReportPdfKit::load(CostEstimatePdf::reportKey);
        const QByteArray pdf = CostEstimatePdf::build(kit, QStringLiteral("Bench"), QStringLiteral("24-001"), result);
        benchmark::DoNotOptimize(pdf.size());
    }
}
// Three iterations keep the run short, as one may take up to two seconds within its goal.
BENCHMARK(pdfOf500Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The PDF's fonts need the GUI application.
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
