// The offer check of a tender with 30 offers on an LV of 5,000 positions (150,000 offer items).
// Targets: loading the offers and their items from the store and checking them (the view's one
// database job) under 1 s, with the store's load and the check also timed apart; one scrolled
// frame of the findings list (a page down and its paint) under 16 ms. The first bidder's offer
// has a finding on every position, so its list is 5,000 rows long.
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "bench_main.h"
#include "core/ava/offer_check_summary.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_offer_check_view.h"
#include "costs/ava_page_state.h"
#include "support/ava_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int bidders = 30;
constexpr int positions = 5000;

// The tender's id, written once: the LV in one import, the offers with the calculation prices,
// every bidder a little dearer than the one before, some prices far off and some missing.
const QString& tender()
{
    static const QString id = [] {
        ZarnDatabase& database = ZarnDatabase::instance();
        const AvaFixture::Seed seed = AvaFixture::seed(database, QStringLiteral("bench"), AvaFixture::Until::lv);
        CostControllingRepository costs(database);
        costs.replaceAvaLvNodesFromImport(seed.lv02, benchImportPositions(positions));
        for (int b = 0; b < bidders; ++b) {
            const QString offer = costs.createAvaOfferFromLv(
                QStringLiteral("Bieter %1").arg(b, 2, 10, QLatin1Char('0')), QStringLiteral("bench"), seed.lv02);
            ZarnConnection& db = database.database();
            db.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = unit_price * ?, total_price = "
                                      "total_price * ? WHERE offer_id = ?"),
                       {1.0 + b / 100.0, 1.0 + b / 100.0, offer});
            if (b == 0)
                db.execute(
                    QStringLiteral("UPDATE ava_offer_items SET total_price = total_price + 1 WHERE offer_id = ?"),
                    {offer});
            else if (b % 3 == 0)
                db.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = unit_price * 2, total_price = "
                                          "total_price * 2 WHERE offer_id = ? AND rowid % 37 = 0"),
                           {offer});
            else if (b % 5 == 0)
                db.execute(QStringLiteral("UPDATE ava_offer_items SET unit_price = NULL, total_price = 0 WHERE "
                                          "offer_id = ? AND rowid % 101 = 0"),
                           {offer});
        }
        return seed.lv02;
    }();
    return id;
}

void ava_offer_check_load_and_check(benchmark::State& state)
{
    const QString id = tender();
    for (auto _ : state) {
        CostControllingRepository costs(ZarnDatabase::instance());
        const AvaOfferCheckView::Loaded loaded = AvaOfferCheckView::loadAndCheck(costs, id);
        benchmark::DoNotOptimize(OfferCheckSummary::rows(loaded.offers, loaded.results).size());
    }
    state.counters["offers"] = bidders;
    state.counters["positions"] = positions;
}
BENCHMARK(ava_offer_check_load_and_check)->Unit(benchmark::kMillisecond)->Iterations(3);

void ava_offer_check_store_only(benchmark::State& state)
{
    const QString id = tender();
    for (auto _ : state) {
        CostControllingRepository costs(ZarnDatabase::instance());
        qsizetype items = 0;
        for (const ZarnRow& offer : costs.avaOffersForTender(id))
            items += costs.avaOfferCheckItems(offer.text(QStringLiteral("id"))).size();
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(ava_offer_check_store_only)->Unit(benchmark::kMillisecond)->Iterations(3);

void ava_offer_check_check_only(benchmark::State& state)
{
    CostControllingRepository costs(ZarnDatabase::instance());
    QList<std::pair<QString, QList<OfferCheckItem>>> items;
    for (const ZarnRow& offer : costs.avaOffersForTender(tender()))
        items.append({offer.text(QStringLiteral("id")), costs.avaOfferCheckItems(offer.text(QStringLiteral("id")))});
    for (auto _ : state)
        benchmark::DoNotOptimize(OfferCheck::run(items).size());
}
BENCHMARK(ava_offer_check_check_only)->Unit(benchmark::kMillisecond)->Iterations(5);

// The stage's view on the first bidder's 5,000 findings: one page down and its paint.
void ava_offer_check_findings_scroll_frame(benchmark::State& state)
{
    AvaPageState page({QStringLiteral("bench"), {}, {}});
    AvaOfferCheckView view(page, tender());
    view.resize(1400, 800);
    view.show();
    while (view.loading()) {
        ZarnAsync::waitForIdle();
        QApplication::processEvents();
    }
    for (const OfferCheckSummary::Row& row : view.summary())
        if (row.bidder == u"Bieter 00")
            view.select(row.offerId);
    QApplication::processEvents();
    ZarnTableView* list = view.findingsTable();
    if (!list) {
        state.SkipWithError("no findings list");
        return;
    }
    QScrollBar* bar = list->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        list->viewport()->repaint();
    }
    state.counters["findings"] = list->model()->rowCount();
}
BENCHMARK(ava_offer_check_findings_scroll_frame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    return ZarnBenchMain::runRegistered(argc, argv);
}
