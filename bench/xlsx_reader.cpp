// XlsxReader on a generated sheet of about 5 MB.
#include "core/files/xlsx_reader.h"
#include "../tests/support/zip_builder.h"
#include "bench_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QByteArray& workbook()
{
    static const QByteArray bytes = [] {
        QByteArray shared = "<?xml version=\"1.0\"?><sst xmlns=\"x\">";
        for (int i = 0; i < 1000; ++i)
            shared += "<si><t>Raum " + QByteArray::number(i) + " &amp; Flur</t></si>";
        shared += "</sst>";
        QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"x\"><sheetData>";
        int row = 1;
        while (sheet.size() < (5 << 20)) {
            const QByteArray r = QByteArray::number(row);
            sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + QByteArray::number(row % 1000) +
                     "</v></c><c r=\"B" + r + "\"><v>" + QByteArray::number(row * 1.25) + "</v></c><c r=\"C" + r +
                     "\" t=\"inlineStr\"><is><t>Tür T" + r + "</t></is></c><c r=\"F" + r + "\"><v>1</v></c></row>";
            ++row;
        }
        sheet += "</sheetData></worksheet>";
        ZipBuilder zip;
        zip.add(QStringLiteral("xl/workbook.xml"), "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Türliste\" "
                                                   "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
                "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
        zip.add(QStringLiteral("xl/sharedStrings.xml"), shared);
        zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
        return zip.finish();
    }();
    return bytes;
}

void BM_XlsxRows(benchmark::State& state)
{
    const QByteArray& bytes = workbook();
    for (auto _ : state)
        benchmark::DoNotOptimize(XlsxReader::rows(bytes).size());
    state.SetBytesProcessed(state.iterations() * (5LL << 20));
}
BENCHMARK(BM_XlsxRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
