// XlsxReader on generated sheets: well-formed ones of about 5 MB and 20 MB, and damaged ones
// of 20,000 and 80,000 rows without end tags. Time should grow with the rows, not their square.
#include "core/files/xlsx_reader.h"
#include "../tests/support/zip_builder.h"
#include "bench_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Packs the four parts of a minimal workbook. The sheet's "rId1" leads through the relationships
// to worksheets/sheet1.xml, so the id and the path must agree with the names given to the ZIP
// entries.
QByteArray workbookOf(const QByteArray& sheet, const QByteArray& shared)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("xl/workbook.xml"), "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Türliste\" "
                                               "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/sharedStrings.xml"), shared);
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    return zip.finish();
}

// A door list of `megabytes` MB: shared, numeric and inline cells with a gap before F.
QByteArray wellFormed(int megabytes)
{
    // 1,000 shared strings, indexes 0 to 999, so that `row % 1000` below always hits one. The
    // "&amp;" gives the reader an entity to decode in each.
    QByteArray shared = "<?xml version=\"1.0\"?><sst xmlns=\"x\">";
    for (int i = 0; i < 1000; ++i)
        shared += "<si><t>Raum " + QByteArray::number(i) + " &amp; Flur</t></si>";
    shared += "</sst>";
    QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"x\"><sheetData>";
    int row = 1;
    // Measures the unpacked sheet, not the ZIP: 5 MB means 5,242,880 bytes, and the row that
    // reaches the limit is still written whole.
    while (sheet.size() < (qsizetype(megabytes) << 20)) {
        const QByteArray r = QByteArray::number(row);
        // Row 7 holds shared string 7 in A7, 8.75 in B7, the inline text "Tür T7" in C7 and 1 in
        // F7; D and E have no cell at all.
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + QByteArray::number(row % 1000) +
                 "</v></c><c r=\"B" + r + "\"><v>" + QByteArray::number(row * 1.25) + "</v></c><c r=\"C" + r +
                 "\" t=\"inlineStr\"><is><t>Tür T" + r + "</t></is></c><c r=\"F" + r + "\"><v>1</v></c></row>";
        ++row;
    }
    sheet += "</sheetData></worksheet>";
    return workbookOf(sheet, shared);
}

// `rows` rows whose end tags are missing, as a damaged export writes them.
QByteArray withoutEndTags(int rows)
{
    // The cells are closed, but no row is. A reader that looked for each missing end tag up to the
    // end of the sheet would need quadratic time.
    QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"x\"><sheetData>";
    for (int row = 1; row <= rows; ++row) {
        const QByteArray r = QByteArray::number(row);
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>Tür T" + r + "</t></is></c>";
    }
    sheet += "</sheetData></worksheet>";
    return workbookOf(sheet, "<sst/>");
}

void BM_XlsxRows(benchmark::State& state)
{
    // Built outside the loop, so that generating and zipping the sheet is not timed.
    const QByteArray bytes = wellFormed(int(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = XlsxReader::rows(bytes).size());
    state.counters["rows"] = double(rows);
    // The throughput refers to the nominal size of the unpacked sheet, not to the smaller ZIP that
    // is passed in.
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_XlsxRows)->ArgName("MB")->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_XlsxRowsWithoutEndTags(benchmark::State& state)
{
    const QByteArray bytes = withoutEndTags(int(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = XlsxReader::rows(bytes).size());
    state.counters["rows"] = double(rows);
}
// Four times the rows should take about four times as long; about sixteen times would show
// quadratic growth.
BENCHMARK(BM_XlsxRowsWithoutEndTags)->ArgName("rows")->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The temporary folder takes the place of the user's directories before the application object
    // exists, and it is removed when main returns.
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
