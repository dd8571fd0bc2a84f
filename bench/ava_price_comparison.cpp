// The price comparison of a tender with 30 offers on an LV of 5,000 positions (150,000 offer
// items). Targets: loading the comparison from the store and indexing it (on the database worker)
// under 1 s, with the store's load and the index also timed apart; building the table model and
// laying out and painting the table under 100 ms; one scrolled frame of the table (a page down
// and its paint) under 16 ms.
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "bench_main.h"
#include "core/ava/price_comparison.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_price_comparison_stage.h"
#include "support/ava_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int bidders = 30;
constexpr int positions = 5000;

// The tender's id, written once: the LV in one import, then the offers with the calculation prices.
const QString& tender()
{
    static const QString id = [] {
        ZarnDatabase& database = ZarnDatabase::instance();
        const AvaFixture::Seed seed = AvaFixture::seed(database, QStringLiteral("bench"), AvaFixture::Until::lv);
        CostControllingRepository costs(database);
        costs.replaceAvaLvNodesFromImport(seed.lv02, benchImportPositions(positions));
        for (int b = 0; b < bidders; ++b)
            costs.createAvaOfferFromLv(QStringLiteral("Bieter %1").arg(b, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("bench"), seed.lv02);
        return seed.lv02;
    }();
    return id;
}

const QList<AvaComparisonOffer>& loaded()
{
    static const QList<AvaComparisonOffer> offers =
        CostControllingRepository(ZarnDatabase::instance()).avaPriceComparisonOffers(tender());
    return offers;
}

void ava_price_comparison_load_index(benchmark::State& state)
{
    const QString id = tender();
    for (auto _ : state) {
        const AvaPriceComparison comparison(
            CostControllingRepository(ZarnDatabase::instance()).avaPriceComparisonOffers(id));
        benchmark::DoNotOptimize(comparison.rowCount());
    }
    state.counters["offers"] = bidders;
    state.counters["positions"] = positions;
}
BENCHMARK(ava_price_comparison_load_index)->Unit(benchmark::kMillisecond)->Iterations(3);

void ava_price_comparison_store_only(benchmark::State& state)
{
    const QString id = tender();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CostControllingRepository(ZarnDatabase::instance()).avaPriceComparisonOffers(id).size());
}
BENCHMARK(ava_price_comparison_store_only)->Unit(benchmark::kMillisecond)->Iterations(3);

void ava_price_comparison_index_only(benchmark::State& state)
{
    const QList<AvaComparisonOffer>& offers = loaded();
    for (auto _ : state)
        benchmark::DoNotOptimize(AvaPriceComparison(offers).rowCount());
}
BENCHMARK(ava_price_comparison_index_only)->Unit(benchmark::kMillisecond)->Iterations(5);

// On the UI thread, from the indexed comparison arriving to the first painted frame.
void ava_price_comparison_model(benchmark::State& state)
{
    const AvaPriceComparison comparison(loaded());
    for (auto _ : state) {
        ZarnTableView view;
        view.resize(1400, 700);
        auto* model = new AvaPriceComparisonModel(comparison, &view);
        view.setModel(model);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}
BENCHMARK(ava_price_comparison_model)->Unit(benchmark::kMillisecond)->Iterations(5);

void ava_price_comparison_scroll_frame(benchmark::State& state)
{
    ZarnTableView view;
    view.resize(1400, 700);
    view.setModel(new AvaPriceComparisonModel(AvaPriceComparison(loaded()), &view));
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        view.horizontalScrollBar()->setValue(bar->value() % 2 ? 0 : view.horizontalScrollBar()->maximum());
        view.viewport()->repaint();
    }
}
BENCHMARK(ava_price_comparison_scroll_frame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    return ZarnBenchMain::runRegistered(argc, argv);
}
