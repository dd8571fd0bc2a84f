// The LV export files on an LV of 10,000 positions as the repository reads them (every column of
// ava_lv_nodes): 10 titles of 10 subtitles with 100 positions each, numbered under the default
// mask, with every position kind and a text position in each subtitle. Targets: the GAEB check
// and writer together under 500 ms, the ÖNORM plan check and document together under 300 ms (the
// editor runs the check and then the writer on every export).
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "core/ava/gaeb_export.h"
#include "core/ava/onorm_export.h"
#include "core/ava/oz_mask.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int exportTitles = 10;
constexpr int exportSubtitles = 10;
constexpr int exportPositions = 100;

QString exportNumber(int n, int width)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

const ZarnRows& exportLv()
{
    static const ZarnRows rows = [] {
        const QStringList kinds{QStringLiteral("normal"), QStringLiteral("eventual"), QStringLiteral("lump"),
                                QStringLiteral("daywork"), QStringLiteral("alternative")};
        ZarnRows list;
        for (int t = 1; t <= exportTitles; ++t) {
            ZarnRow title = benchLvNode(int(list.size()), QStringLiteral("title"), 0, exportNumber(t, 2));
            title.insert(QStringLiteral("long_text"), QStringLiteral("Vorbemerkung & Hinweise <allgemein>\nZeile 2"));
            list.append(title);
            for (int s = 1; s <= exportSubtitles; ++s) {
                const QString subtitle = exportNumber(t, 2) + u'.' + exportNumber(s, 2);
                list.append(benchLvNode(int(list.size()), QStringLiteral("subtitle"), 1, subtitle));
                for (int p = 1; p <= exportPositions; ++p) {
                    ZarnRow row = benchLvNode(int(list.size()), QStringLiteral("position"), 2,
                                              subtitle + u'.' + exportNumber(10 * p, 4));
                    row.insert(QStringLiteral("position_kind"), kinds[p % kinds.size()]);
                    if (p == 1) {
                        row.insert(QStringLiteral("quantity"), QVariant());
                        row.insert(QStringLiteral("unit"), QString());
                    }
                    list.append(row);
                }
            }
        }
        return list;
    }();
    return rows;
}

LvExportMeta exportMeta()
{
    return {QStringLiteral("P-24-017"),
            QStringLiteral("Wohnanlage Seestraße"),
            QStringLiteral("LV-03"),
            QStringLiteral("Baumeisterarbeiten"),
            QStringLiteral("EUR"),
            QString(),
            ZarnDateTime::local(2024, 3, 5, 9, 7, 2),
            QString()};
}

void ava_gaeb_check_build(benchmark::State& state)
{
    const ZarnRows& rows = exportLv();
    const LvExportMeta meta = exportMeta();
    const OzMask mask;
    qsizetype issues = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        issues = GaebExport::check(rows, mask).size();
        size = GaebExport::build(rows, mask, meta).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["rows"] = double(rows.size());
    state.counters["issues"] = double(issues);
    state.counters["chars"] = double(size);
}
BENCHMARK(ava_gaeb_check_build)->Unit(benchmark::kMillisecond);

void ava_onorm_check_build(benchmark::State& state)
{
    const ZarnRows& rows = exportLv();
    const LvExportMeta meta = exportMeta();
    qsizetype issues = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        issues = OnormExport::check(rows, meta.tenderTitle).size();
        size = OnormExport::build(rows, meta, QStringLiteral("LV-03.onlv"), QStringLiteral("ZARNOVA")).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["rows"] = double(rows.size());
    state.counters["issues"] = double(issues);
    state.counters["chars"] = double(size);
}
BENCHMARK(ava_onorm_check_build)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
