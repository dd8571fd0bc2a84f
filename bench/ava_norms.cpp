// The norm and offer checks on an LV of 10,000 positions as the repository reads them (every
// column of ava_lv_nodes): 10 titles of 10 subtitles with 100 positions each. Targets:
// `LvNorm::problems` under 20 ms and `OnormExport::check` under 200 ms (the editor runs both
// before every bidder export), `OfferCheck::run` for 20 offers under 500 ms (the tendering
// workspace checks all offers of an LV at once).
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "core/ava/lv_norm.h"
#include "core/ava/offer_check.h"
#include "core/ava/onorm_export.h"

#include <benchmark/benchmark.h>

namespace {

// 10 titles, 100 subtitles and 10,000 positions make 10,110 rows, the "rows" counter below. The 20
// offers hold 200,000 items between them.
constexpr int normTitles = 10;
constexpr int normSubtitles = 10;
constexpr int normPositions = 100;
constexpr int offerCount = 20;

// The width is a minimum: 7 gives "07", while a number of three digits would keep all three.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// ÖNORM numbers LG.ULG.Pos; every ULG has one position too many, so each is split.
const ZarnRows& normLv()
{
    // Built on the first call and shared from then on, so the offers carry the ids of the very
    // rows the norm checks read.
    static const ZarnRows rows = [] {
        const QStringList units{QStringLiteral("m2"), QStringLiteral("Stk"), QStringLiteral("lfm"),
                                QStringLiteral("Satz")};
        ZarnRows list;
        for (int t = 1; t <= normTitles; ++t) {
            list.append(benchLvNode(int(list.size()), QStringLiteral("title"), 0, twoDigits(t)));
            for (int s = 1; s <= normSubtitles; ++s) {
                list.append(
                    benchLvNode(int(list.size()), QStringLiteral("subtitle"), 1, twoDigits(t) + u'.' + twoDigits(s)));
                // Positions 1 to 99 are numbered 01 to 99 and the hundredth wraps to 00, because
                // two digits have no room for 100.
                for (int p = 1; p <= normPositions; ++p) {
                    ZarnRow row = benchLvNode(int(list.size()), QStringLiteral("position"), 2,
                                              twoDigits(t) + u'.' + twoDigits(s) + u'.' + twoDigits(p % 100));
                    row.insert(QStringLiteral("unit"), units[p % units.size()]);
                    // Quantities run from 12.125 to 51.125 and repeat after 40 positions. An
                    // eighth is exact in binary, so the third decimal is not a rounding artefact.
                    row.insert(QStringLiteral("quantity"), 12.125 + p % 40);
                    list.append(row);
                }
            }
        }
        return list;
    }();
    return rows;
}

// The offers' item rows: every position priced around the calculation, one in seven far off.
const QList<std::pair<QString, ZarnRows>>& normOffers()
{
    static const QList<std::pair<QString, ZarnRows>> offers = [] {
        QList<std::pair<QString, ZarnRows>> list;
        for (int o = 0; o < offerCount; ++o) {
            ZarnRows items;
            int index = 0;
            for (const ZarnRow& node : normLv()) {
                if (node.text(QStringLiteral("node_type")) != u"position")
                    continue;
                // Counts positions only, starting at 1. The patterns below test o + index, so each
                // offer shows them one position earlier than the offer before it.
                ++index;
                const double quantity = node.real(QStringLiteral("quantity"));
                // The factor climbs from 1.00 to 1.10 in steps of 0.01, and every seventh position
                // costs 1.6 times that. For o = 0 and index = 7 the price is 48.2 * 1.07 * 1.6 =
                // 82.5184; the highest factor is 1.76, first met at o + index = 21.
                const double price = 48.2 * (1 + 0.01 * ((o + index) % 11)) * ((o + index) % 7 == 0 ? 1.6 : 1);
                ZarnRow item;
                item.insert(QStringLiteral("lv_node_id"), node.value(QStringLiteral("id")));
                item.insert(QStringLiteral("position_no"), node.value(QStringLiteral("position_no")));
                item.insert(QStringLiteral("short_text"), node.value(QStringLiteral("short_text")));
                item.insert(QStringLiteral("quantity"), quantity);
                item.insert(QStringLiteral("unit"), node.value(QStringLiteral("unit")));
                // Every fiftieth position has a null unit price but keeps its total. In offer 0
                // that is position 50: quantity 22.125 at 51.092 still gives a total of 1130.4105.
                item.insert(QStringLiteral("unit_price"), (o + index) % 50 == 0 ? QVariant() : QVariant(price));
                // Every thirteenth total is 1 more than quantity times price, so the sum no longer
                // fits its factors.
                item.insert(QStringLiteral("total_price"), quantity * price + ((o + index) % 13 == 0 ? 1 : 0));
                // The calculation stays at 48.2 throughout, so the factor above is directly the
                // offer's ratio to it.
                item.insert(QStringLiteral("calculation_unit_price"), 48.2);
                item.insert(QStringLiteral("calculation_total"), quantity * 48.2);
                item.insert(QStringLiteral("position_kind"), node.value(QStringLiteral("position_kind")));
                items.append(item);
            }
            list.append({QStringLiteral("offer-%1").arg(o), items});
        }
        return list;
    }();
    return offers;
}

void ava_norm_problems(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LvNorm::AT_OENORM.problems(normLv()));
    state.counters["rows"] = double(normLv().size());
}
BENCHMARK(ava_norm_problems)->Unit(benchmark::kMillisecond);

void ava_onorm_check(benchmark::State& state)
{
    qsizetype issues = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(issues = OnormExport::check(normLv(), QStringLiteral("Rohbau")).size());
    state.counters["rows"] = double(normLv().size());
    state.counters["issues"] = double(issues);
}
BENCHMARK(ava_onorm_check)->Unit(benchmark::kMillisecond);

void ava_offer_check(benchmark::State& state)
{
    // Fetched ahead of the loop, so building the items is not timed. One iteration checks all 20
    // offers in a single call.
    const QList<std::pair<QString, ZarnRows>>& offers = normOffers();
    qsizetype findings = 0;
    for (auto _ : state) {
        const QList<std::pair<QString, OfferCheckResult>> results = OfferCheck::run(offers);
        // The results live for one iteration only, so the count is copied out for the counter. It
        // describes the first offer alone, not the sum over all offers.
        findings = results.first().second.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["offers"] = double(offers.size());
    state.counters["findings_first"] = double(findings);
}
BENCHMARK(ava_offer_check)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
