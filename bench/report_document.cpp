// The PDF document writer on a long report: a table of 2,000 rows (about 50 A4 pages) with a
// repeated header row, alternate row fill and a "Seite n von m" footer, laid out and written to
// bytes. Goal: under 2 s for the whole document.
//
// Google Benchmark cases: the 2,000-row document with Inter (embedded TrueType) and with the
// Helvetica stand-in (texts through the Latin-1 fallback).
//
//   bench_report_document --write F.pdf    writes the 2,000-row document once, to look at it or
//                                          to time the whole process (e.g. /usr/bin/time -v)
#include "core/reports/report_document.h"
#include "bench_env.h"
#include "bench_main.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

ReportBlock table(int rows)
{
    ReportTable table;
    table.columns = {ReportTableColumn::fixed(50), ReportTableColumn::flex(), ReportTableColumn::fixed(60),
                     ReportTableColumn::fixed(50), ReportTableColumn::fixed(70)};
    const ReportTextStyle head{.size = 8, .color = Qt::white, .bold = true};
    const ReportTextOptions right{.align = ReportAlign::right};
    table.header = {
        ReportBlock::text(QStringLiteral("Pos."), head), ReportBlock::text(QStringLiteral("Leistung"), head),
        ReportBlock::text(QStringLiteral("Menge"), head, right), ReportBlock::text(QStringLiteral("Einheit"), head),
        ReportBlock::text(QStringLiteral("Betrag"), head, right)};
    table.headerFill = QColor(0x10, 0x2A, 0x43);
    table.alternateFill = QColor(0xF2, 0xF5, 0xF8);
    table.lines = ReportTable::Lines::rows;
    const ReportTextStyle cell{.size = 8};
    for (int i = 1; i <= rows; ++i) {
        table.rows.append(
            {ReportBlock::text(QStringLiteral("%1.%2").arg(i / 100 + 1).arg(i % 100, 2, 10, QLatin1Char('0')), cell),
             ReportBlock::text(
                 QStringLiteral("Mauerwerk Innenwand KS 17,5 cm, Achse %1 – Geschoss %2").arg(i).arg(i % 7), cell),
             ReportBlock::text(QStringLiteral("%1,25").arg(i * 3), cell, right),
             ReportBlock::text(QStringLiteral("m²"), cell),
             ReportBlock::text(QStringLiteral("%1,50 €").arg(i * 17), cell, right)});
    }
    return ReportBlock::table(table);
}

ReportDocument document(const PdfFontSet& fonts, int rows)
{
    ReportDocument doc(QStringLiteral("Leistungsverzeichnis"), QStringLiteral("Bench"), ReportTheme::of(fonts));
    ReportSection section;
    section.header = [](int, int) {
        return ReportBlock::text(QStringLiteral("Leistungsverzeichnis · Neubau Haus A"), {.size = 7.5})
            .padded(0, 0, 0, 10);
    };
    section.footer = [](int page, int count) {
        return ReportBlock::text(QStringLiteral("Seite %1 von %2").arg(page).arg(count), {.size = 7},
                                 {.align = ReportAlign::right});
    };
    section.content = {ReportBlock::text(QStringLiteral("Leistungsverzeichnis"), {.size = 20, .bold = true}),
                       ReportBlock::gap(10), table(rows)};
    doc.addSection(section);
    return doc;
}

void report_2000_rows_inter(benchmark::State& state)
{
    const ReportDocument doc = document(PdfFonts::family(QStringLiteral("Inter")), 2000);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = doc.save().size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(report_2000_rows_inter)->Unit(benchmark::kMillisecond)->Iterations(3);

void report_2000_rows_helvetica(benchmark::State& state)
{
    const ReportDocument doc = document(PdfFonts::builtIn(QStringLiteral("Helvetica")), 2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.save());
}
BENCHMARK(report_2000_rows_helvetica)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--write") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(document(PdfFonts::family(QStringLiteral("Inter")), 2000).save());
        return 0;
    }
    return ZarnBenchMain::runRegistered(argc, argv);
}
