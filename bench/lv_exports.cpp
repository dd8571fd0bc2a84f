// The LV editor's exports for bidders on an LV of 10,000 positions as the repository reads them
// (every column of ava_lv_nodes): the bidder check, the writer and the file in the report folder,
// as one export runs them. Excel, GAEB and ÖNORM on 10 titles of 10 subtitles with 100 positions
// each under the default mask, CRBX on 100 NPK chapters of 100 positions. Targets: each export
// under 1 s; the cost estimate PDF of the 10,000 positions under 20 s, with the process's peak
// resident set reported (counter `peak_mb`).
#include "bench_env.h"
#include "bench_lv_rows.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/ava/oz_mask.h"
#include "core/reports/lv_bidder_export.h"
#include "core/reports/lv_pdf.h"
#include "core/reports/report_pdf_kit.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// Fills with zeros on the left up to width and never cuts: padded(7, 2) gives "07", padded(1000,
// 4) gives "1000".
QString padded(int n, int width)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

// Built on the first call and then shared by the Excel, GAEB, ÖNORM and PDF runs. Callers take the
// reference before their timed loop, so building the list is not measured. It holds 10 + 100 +
// 10,000 = 10,110 rows.
const ZarnRows& defaultLv()
{
    static const ZarnRows rows = [] {
        ZarnRows list;
        for (int t = 1; t <= 10; ++t) {
            // The list's size before the append serves as the running index, so it starts at 0 and
            // has no gaps across the levels.
            list.append(benchLvNode(int(list.size()), QStringLiteral("title"), 0, padded(t, 2)));
            for (int s = 1; s <= 10; ++s) {
                const QString subtitle = padded(t, 2) + u'.' + padded(s, 2);
                list.append(benchLvNode(int(list.size()), QStringLiteral("subtitle"), 1, subtitle));
                for (int p = 1; p <= 100; ++p) {
                    // Positions count in steps of ten, so title 3, subtitle 7, p = 45 becomes
                    // "03.07.0450" and the last one of a subtitle ends in "1000", still four
                    // digits.
                    ZarnRow row = benchLvNode(int(list.size()), QStringLiteral("position"), 2,
                                              subtitle + u'.' + padded(10 * p, 4));
                    row.insert(QStringLiteral("calculation_total"), row.real(QStringLiteral("quantity")) * 48.2);
                    list.append(row);
                }
            }
        }
        return list;
    }();
    return rows;
}

// The list for CRBX, with 100 + 10,000 = 10,100 rows. Positions sit at level 1 directly below
// their chapter, as there are no subtitles; chapter 137 with p = 42 gives "137.100.042".
const ZarnRows& npkLv()
{
    static const ZarnRows rows = [] {
        ZarnRows list;
        for (int c = 100; c < 200; ++c) {
            list.append(benchLvNode(int(list.size()), QStringLiteral("title"), 0, QString::number(c)));
            for (int p = 1; p <= 100; ++p)
                list.append(benchLvNode(int(list.size()), QStringLiteral("position"), 1,
                                        QString::number(c) + QStringLiteral(".100.") + padded(p, 3)));
        }
        return list;
    }();
    return rows;
}

// The values are matched to the fields of LvExportMeta by position, so their order matters. The
// date is fixed, which keeps the input the same from run to run.
LvExportMeta meta()
{
    return {QStringLiteral("24-001"),
            QStringLiteral("Haus A"),
            QStringLiteral("LV01"),
            QStringLiteral("Rohbau"),
            QStringLiteral("EUR"),
            QString(),
            ZarnDateTime::local(2026, 3, 5, 9),
            QString()};
}

// Shared body of the four export benchmarks. Check or chapter conversion, build and write all lie
// inside the loop and count towards the time.
void exportOf(benchmark::State& state, LvBidderExport::Format format)
{
    const bool npk = format == LvBidderExport::Format::crbx;
    const ZarnRows& rows = npk ? npkLv() : defaultLv();
    const OzMask mask;
    qsizetype bytes = 0;
    qsizetype issues = 0;
    for (auto _ : state) {
        // Made anew in each iteration so that the conversion is timed every time. It stays empty
        // for the formats other than CRBX.
        QList<Sia451Chapter> chapters;
        // CRBX takes this branch without setting issues, so its "issues" counter stays 0. ÖNORM
        // has its own check, while Excel and GAEB share the standard one.
        if (npk)
            chapters = Sia451::chaptersFromRows(rows, {}).first;
        else if (format == LvBidderExport::Format::onorm)
            issues = LvBidderExport::onormIssues(rows, QStringLiteral("AT_OENORM"), QStringLiteral("Rohbau")).size();
        else
            issues = LvBidderExport::standardIssues(rows, mask, QStringLiteral("DE_DIN")).size();
        const LvBidderExport::File file = LvBidderExport::build(
            format, rows, mask, meta(), QStringLiteral("LV01_Bench"), QStringLiteral("Bau AG"), 19, chapters);
        LvBidderExport::write(QStringLiteral("24-001"), QStringLiteral("p1"), file.name, file.bytes);
        bytes = file.bytes.size();
    }
    // The counters are set once after the loop. "rows" includes the headings, and "issues" and
    // "bytes" come from the last iteration.
    state.counters["rows"] = double(rows.size());
    state.counters["issues"] = double(issues);
    state.counters["bytes"] = double(bytes);
}

void lv_export_excel(benchmark::State& state)
{
    exportOf(state, LvBidderExport::Format::excel);
}
BENCHMARK(lv_export_excel)->Unit(benchmark::kMillisecond);

void lv_export_gaeb(benchmark::State& state)
{
    exportOf(state, LvBidderExport::Format::gaeb);
}
BENCHMARK(lv_export_gaeb)->Unit(benchmark::kMillisecond);

void lv_export_onorm(benchmark::State& state)
{
    exportOf(state, LvBidderExport::Format::onorm);
}
BENCHMARK(lv_export_onorm)->Unit(benchmark::kMillisecond);

void lv_export_crbx(benchmark::State& state)
{
    exportOf(state, LvBidderExport::Format::crbx);
}
BENCHMARK(lv_export_crbx)->Unit(benchmark::kMillisecond);

void lv_pdf_priced(benchmark::State& state)
{
    const ZarnRows& rows = defaultLv();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Loading the kit is part of the measured time. The PDF stays in memory here and is not
        // written to a file.
        const ReportPdfKit kit = ReportPdfKit::load(LvPdf::reportKey(true), {.profile = CompanyProfile()});
        const QByteArray pdf = LvPdf::build(LvNormFamily::din, kit, meta(), rows, true, 19);
        bytes = pdf.size();
    }
    state.counters["rows"] = double(rows.size());
    state.counters["bytes"] = double(bytes);
    // The peak belongs to the whole process, so exports run earlier in the same process can raise
    // it. Run this benchmark alone for a figure of its own.
    state.counters["peak_mb"] = ZarnBenchMemory::peakRssMb();
}
// One fixed iteration keeps the library from repeating this long run to gather more time.
BENCHMARK(lv_pdf_priced)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The PDF's fonts need the GUI application.
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
