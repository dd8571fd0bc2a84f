// Spreadsheets and pasted LVs at size: `LvExcel::forBidders` of 10,000 LV rows (target under
// 300 ms), the first-sheet reader on the filled-in workbook of 10,000 positions (under 500 ms),
// and `LvPasteParser::parseText` of 10,000 pasted lines (under 100 ms).
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "core/ava/lv_excel.h"
#include "core/ava/lv_paste_parser.h"
#include "core/ava/offer_files.h"
#include "core/ava/oz_mask.h"
#include "core/ava/xlsx_writer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int sheetRows = 10000;

// 100 titles of 99 positions each, with long texts, quantities and units.
const ZarnRows& sheetLv()
{
    static const ZarnRows rows = [] {
        ZarnRows list;
        for (int i = 0; list.size() < sheetRows; ++i) {
            const QString title = QString::number(i / 99 + 1).rightJustified(2, u'0');
            if (i % 99 == 0)
                list.append(benchLvNode(int(list.size()), QStringLiteral("title"), 0, title));
            list.append(benchLvNode(int(list.size()), QStringLiteral("position"), 1,
                                    title + u'.' + QString::number((i % 99 + 1) * 10).rightJustified(4, u'0')));
        }
        return list;
    }();
    return rows;
}

LvExportMeta sheetMeta()
{
    return {QStringLiteral("P-24-017"),
            QStringLiteral("Schulhaus"),
            QStringLiteral("LV-03"),
            QStringLiteral("Baumeisterarbeiten"),
            QStringLiteral("EUR"),
            QString(),
            ZarnDateTime(),
            QString()};
}

void ava_sheets_for_bidders_10k(benchmark::State& state)
{
    const ZarnRows& rows = sheetLv();
    qsizetype size = 0;
    for (auto _ : state) {
        size = LvExcel::forBidders(rows, sheetMeta()).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(ava_sheets_for_bidders_10k)->Unit(benchmark::kMillisecond);

// The bidders' workbook as it comes back: the EP column filled in.
QByteArray sheetOffer()
{
    XlsxWriter sheet(QStringLiteral("LV-03"));
    sheet.add({QStringLiteral("OZ"), QStringLiteral("Kurztext"), QStringLiteral("Langtext"), QStringLiteral("Menge"),
               QStringLiteral("EH"), QStringLiteral("EP"), QStringLiteral("GP")},
              QStringLiteral("head"));
    for (const ZarnRow& row : sheetLv())
        sheet.add({row.text(QStringLiteral("position_no")), row.text(QStringLiteral("short_text")),
                   row.text(QStringLiteral("long_text")), row.real(QStringLiteral("quantity")),
                   row.text(QStringLiteral("unit")), 40.5 + sheet.rows.size() % 17,
                   XlsxFormula{QStringLiteral("D%1*F%1").arg(sheet.rows.size() + 1)}});
    return sheet.encode();
}

void ava_sheets_read_offer_10k(benchmark::State& state)
{
    const QByteArray workbook = sheetOffer();
    qsizetype prices = 0;
    for (auto _ : state) {
        const Ava::XlsxSheet sheet = Ava::XlsxReader::read(workbook);
        prices = OfferPrices::fromRows(sheet.rows, QStringLiteral("angebot.xlsx")).unitPrices.size();
        benchmark::DoNotOptimize(prices);
    }
    state.counters["prices"] = double(prices);
}
BENCHMARK(ava_sheets_read_offer_10k)->Unit(benchmark::kMillisecond);

void ava_sheets_paste_10k_lines(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < sheetRows; ++i)
        text += i % 50 == 0 ? QStringLiteral("%1\tTitel %1\n").arg(i / 50 + 1, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1.%2\tBodenplatten verlegen\t%3\tm2\t8,50\n")
                                  .arg(i / 50 + 1, 2, 10, QLatin1Char('0'))
                                  .arg((i % 50) * 10, 4, 10, QLatin1Char('0'))
                                  .arg(12.5 + i % 7);
    const OzMask mask = OzMask::parse(QStringLiteral("12PPPP/10"));
    qsizetype drafts = 0;
    for (auto _ : state) {
        drafts = LvPasteParser::parseText(text, mask).size();
        benchmark::DoNotOptimize(drafts);
    }
    state.counters["drafts"] = double(drafts);
}
BENCHMARK(ava_sheets_paste_10k_lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
