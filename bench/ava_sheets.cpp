// Spreadsheets and pasted LVs at size: `LvExcel::forBidders` of 10,000 LV rows (target under
// 300 ms), the first-sheet reader on the filled-in workbook of 10,000 positions (under 500 ms),
// and `LvPasteParser::parseText` of 10,000 pasted lines (under 100 ms). Refusals stay small: a
// workbook of 156 KB whose 20,000 rows each hold a cell at XFD, and an LV file of 2 GB, each end in
// a German message with the process's peak under 300 MB (counter `peak_mb`).
#include "../tests/support/zip_builder.h"
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "bench_memory.h"
#include "core/ava/lv_excel.h"
#include "core/ava/lv_paste_parser.h"
#include "core/ava/offer_files.h"
#include "core/ava/oz_mask.h"
#include "core/ava/xlsx_writer.h"
#include "core/files/exchange_file.h"
#include "core/files/xlsx_reader.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int sheetRows = 10000;

// 100 titles of 99 positions each, with long texts, quantities and units.
const ZarnRows& sheetLv()
{
    static const ZarnRows rows = [] {
        ZarnRows list;
        // The list's size ends the loop, not i. Each block of 99 steps adds a title and 99
        // positions, 100 rows in all, so the loop stops at i = 9900 with exactly 10,000 rows.
        for (int i = 0; list.size() < sheetRows; ++i) {
            const QString title = QString::number(i / 99 + 1).rightJustified(2, u'0');
            if (i % 99 == 0)
                list.append(benchLvNode(int(list.size()), QStringLiteral("title"), 0, title));
            // i = 0 gives 01.0010, i = 98 gives 01.0990 and i = 99 opens the next title with
            // 02.0010. The last title is 100, which the padding leaves at three digits.
            list.append(benchLvNode(int(list.size()), QStringLiteral("position"), 1,
                                    title + u'.' + QString::number((i % 99 + 1) * 10).rightJustified(4, u'0')));
        }
        return list;
    }();
    return rows;
}

LvExportMeta sheetMeta()
{
    // The values are matched to the fields by position. Most are strings, so swapping two of them
    // would still compile and put the text in the wrong field.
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
    // Bound before the loop, so building the rows stays out of the measured time.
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
    // The arguments are evaluated before the row is added. With only the heading row in the sheet,
    // the size is 1: the price is 41.5 and the formula D2*F2, quantity times EP in the second
    // sheet row. One arg() call fills both places of %1.
    for (const ZarnRow& row : sheetLv())
        sheet.add({row.text(QStringLiteral("position_no")), row.text(QStringLiteral("short_text")),
                   row.text(QStringLiteral("long_text")), row.real(QStringLiteral("quantity")),
                   row.text(QStringLiteral("unit")), 40.5 + sheet.rows.size() % 17,
                   XlsxFormula{QStringLiteral("D%1*F%1").arg(sheet.rows.size() + 1)}});
    return sheet.encode();
}

void ava_sheets_read_offer_10k(benchmark::State& state)
{
    // The workbook is encoded once up front; the loop times reading it and picking out the prices.
    const QByteArray workbook = sheetOffer();
    qsizetype prices = 0;
    for (auto _ : state) {
        const XlsxSheet sheet = XlsxReader::read(workbook);
        prices = OfferPrices::fromRows(sheet.rows, QStringLiteral("angebot.xlsx")).unitPrices.size();
        benchmark::DoNotOptimize(prices);
    }
    state.counters["prices"] = double(prices);
}
BENCHMARK(ava_sheets_read_offer_10k)->Unit(benchmark::kMillisecond);

void ava_sheets_paste_10k_lines(benchmark::State& state)
{
    QString text;
    // Every fiftieth line is a title, so the text has 200 titles and 9,800 positions. Line i = 51
    // reads 02.0010, quantity 14.5, unit m2 and price 8,50: the quantity has a decimal point, the
    // price a comma.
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

// Both refusals must come with a message, and neither may cost the memory the file would.
template <typename Read> void sheetsRefusal(benchmark::State& state, Read read)
{
    // Keeps the text of the latest refusal. It stays empty if read() returns normally each time,
    // and the benchmark then reports an error instead of a time. Exceptions other than ZarnError
    // are not caught here.
    QString message;
    for (auto _ : state) {
        try {
            read();
        } catch (const ZarnError& e) {
            message = e.message();
        }
    }
    if (message.isEmpty())
        state.SkipWithError("no refusal");
    // The peak belongs to the whole process, so memory used by benchmarks that ran earlier counts
    // as well. Run a refusal on its own to see its own share.
    state.counters["peak_mb"] = ZarnBenchMemory::peakRssMb();
}

void ava_sheets_refuse_hostile_workbook(benchmark::State& state)
{
    // XFD is the last column of an xlsx sheet, number 16,384. The 20,000 rows hold 40,000 cells,
    // but a reader that filled the gaps between A and XFD would create 327,680,000.
    QByteArray sheet = "<worksheet><sheetData>";
    for (int row = 1; row <= 20000; ++row)
        sheet += "<row><c r=\"A" + QByteArray::number(row) + "\" t=\"inlineStr\"><is><t>OZ</t></is></c><c r=\"XFD" +
                 QByteArray::number(row) + "\"><v>1</v></c></row>";
    ZipBuilder zip;
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet + "</sheetData></worksheet>");
    // The rows differ only in their numbers, so they compress to a small file although the XML is
    // large.
    const QByteArray workbook = zip.finish();
    state.counters["file_kb"] = double(workbook.size()) / 1024.0;
    sheetsRefusal(state, [&] { OfferFiles::read(QStringLiteral("Angebot.xlsx"), workbook); });
}
BENCHMARK(ava_sheets_refuse_hostile_workbook)->Unit(benchmark::kMillisecond)->Iterations(3);

void ava_sheets_refuse_2gb_lv_file(benchmark::State& state)
{
    // Sparse: it costs no disk.
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("zarn_bench_2gb.x83"));
    // The shift is done in qint64 because 2 << 30 is 2,147,483,648, one more than a 32-bit int can
    // hold.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(2) << 30)) {
        state.SkipWithError("no sparse file");
        return;
    }
    // Closed before the measurement, so read() opens the path by itself and finds the full size.
    file.close();
    sheetsRefusal(state, [&] { ExchangeFile::read(path); });
    // Reached after a refusal too, since sheetsRefusal catches the ZarnError.
    QFile::remove(path);
}
BENCHMARK(ava_sheets_refuse_2gb_lv_file)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
