// The LV model on an LV of 10,000 rows as the repository reads them (every column of
// ava_lv_nodes): 10 titles of 10 subtitles with 99 positions each (10,010 rows). Targets: `renumber` under
// 20 ms (the editor renumbers the whole LV in one go) and one `suggestOz` under 5 ms (the editor
// runs it after each insert). Reported alongside: `normalize` alone.
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "core/ava/lv_structure.h"
#include "core/ava/oz_mask.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int titleCount = 10;
constexpr int subtitleCount = 10;
constexpr int positionCount = 99;

const ZarnRows& lv()
{
    static const ZarnRows rows = [] {
        const OzMask mask;
        ZarnRows list;
        for (int t = 1; t <= titleCount; ++t) {
            list.append(benchLvNode(int(list.size()), QStringLiteral("title"), 0, mask.formatHeading({t})));
            for (int s = 1; s <= subtitleCount; ++s) {
                list.append(benchLvNode(int(list.size()), QStringLiteral("subtitle"), 1, mask.formatHeading({t, s})));
                for (int p = 1; p <= positionCount; ++p)
                    list.append(
                        benchLvNode(int(list.size()), QStringLiteral("position"), 2, mask.format({t, s}, 10 * p)));
            }
        }
        return list;
    }();
    return rows;
}

// A new position inserted between the first two positions of the middle subtitle.
const ZarnRows& lvWithNewRow()
{
    static const ZarnRows rows = [] {
        ZarnRows list = lv();
        const int at = int(list.size()) / 2 + 2;
        list.insert(at, benchLvNode(int(list.size()), QStringLiteral("position"), 2, QString()));
        return list;
    }();
    return rows;
}

void ava_lv_renumber(benchmark::State& state)
{
    const OzMask mask;
    for (auto _ : state)
        benchmark::DoNotOptimize(LvStructure::renumber(lv(), mask));
    state.counters["rows"] = double(lv().size());
}
BENCHMARK(ava_lv_renumber)->Unit(benchmark::kMillisecond);

void ava_lv_suggest_oz(benchmark::State& state)
{
    const OzMask mask;
    const ZarnRows& rows = lvWithNewRow();
    int index = 0;
    while (!rows[index].text(QStringLiteral("position_no")).isEmpty())
        ++index;
    QString suggested;
    for (auto _ : state)
        benchmark::DoNotOptimize(suggested = LvStructure::suggestOz(rows, index, mask));
    state.SetLabel(suggested.toStdString());
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(ava_lv_suggest_oz)->Unit(benchmark::kMillisecond);

void ava_lv_normalize(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LvStructure::normalize(lv()));
}
BENCHMARK(ava_lv_normalize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
