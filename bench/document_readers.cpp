// The document previews' readers and table view: an XLSX of 100,000 × 10 cells (target at most
// 2 s), a CSV of 50 MB (at most 1 s) and the table view's first frame over 100,000 rows (at most
// 50 ms).
#include "../tests/support/zip_builder.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/documents/document_csv.h"
#include "core/files/xlsx_reader.h"
#include "documents/previews/document_preview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A cost list: numbers, shared strings and inline texts in ten columns.
QByteArray documentBenchWorkbook(int rows)
{
    // A shared string is addressed by its position in this table, so the order here is what column
    // B refers to: row 501 holds index 1, "Gewerk 1 & Nebenleistung". The escaped ampersand makes
    // the reader decode an entity too.
    QByteArray shared = "<sst>";
    for (int i = 0; i < 500; ++i)
        shared += "<si><t>Gewerk " + QByteArray::number(i) + " &amp; Nebenleistung</t></si>";
    shared += "</sst>";
    QByteArray sheet = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    // Reserves one large block, 42 MB for 100,000 rows, instead of growing the buffer again and
    // again.
    sheet.reserve(qsizetype(rows) * 420);
    for (int row = 1; row <= rows; ++row) {
        const QByteArray r = QByteArray::number(row);
        sheet += "<row r=\"" + r + "\">";
        // Column B points into the shared strings, C carries its text inline and the other eight
        // hold numbers. Cell D3 gets 3 * 4 * 0.25 = 3.
        for (char column = 'A'; column <= 'J'; ++column) {
            const QByteArray ref = QByteArray(1, column) + r;
            if (column == 'B')
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(row % 500) + "</v></c>";
            else if (column == 'C')
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>Pos " + r + "</t></is></c>";
            else
                sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(row * (column - 'A' + 1) * 0.25) + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    // The sheet is found in two steps: the workbook names it with rId1, and the relationship of
    // that id gives its path relative to xl/. The id and the path must agree across these parts.
    ZipBuilder zip;
    zip.add(QStringLiteral("xl/workbook.xml"),
            "<workbook><sheets><sheet name=\"Kosten\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/sharedStrings.xml"), shared);
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    return zip.finish();
}

// Repeats one line until the size is reached. A megabyte is 1 << 20 bytes here, so 50 means
// 52,428,800, and the text can run past that by less than one line.
QByteArray documentBenchCsv(qsizetype megabytes)
{
    QByteArray csv;
    csv.reserve(megabytes << 20);
    // The quoted second field contains the separator, so a plain split at semicolons would give
    // seven fields instead of six.
    const QByteArray line = "01.02.0030;\"Mauerwerk; KS 24 cm\";m²;125,50;48,20;6049,10\r\n";
    while (csv.size() < (megabytes << 20))
        csv += line;
    return csv;
}

void BM_DocumentXlsxSheets(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kosten.xlsx"));
    QFile file(path);
    // write() returns -1 on an error, so the comparison catches a failed write as well as an empty
    // one.
    if (!file.open(QIODevice::WriteOnly) || file.write(documentBenchWorkbook(int(state.range(0)))) <= 0) {
        state.SkipWithError("workbook not written");
        return;
    }
    // QFile buffers what it writes; closing flushes it before the reader opens the same path.
    file.close();
    qsizetype cells = 0;
    for (auto _ : state) {
        // Freeing the result belongs to the view that gives it up, not to the read.
        QElapsedTimer timer;
        timer.start();
        const QList<XlsxNamedSheet> sheets = XlsxReader::readXlsxSheetsOfFile(path);
        // Manual time is given in seconds, hence the division of the nanoseconds.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Rows times the width of the first row, 1,000,000 for the registered size. Both first()
        // calls need a sheet with at least one row.
        cells = sheets.first().rows.size() * sheets.first().rows.first().size();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_DocumentXlsxSheets)
    ->ArgName("rows")
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Loading the text and splitting it into rows are timed together; writing the file happens before
// the loop.
void BM_DocumentCsvRows(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mengen.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(documentBenchCsv(state.range(0))) <= 0) {
        state.SkipWithError("csv not written");
        return;
    }
    file.close();
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<QStringList> read = DocumentCsv::readCsvRows(DocumentCsv::readPreviewText(path));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(rows = read.size());
    }
    state.counters["rows"] = double(rows);
    // Sets the throughput from the nominal size, which leaves out the part of a line by which the
    // file may be longer.
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_DocumentCsvRows)->ArgName("MB")->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From building the view over the read rows to its first painted frame.
void BM_DocumentTableFirstFrame(benchmark::State& state)
{
    // The rows are made once, before the loop, so the time holds the work of the view and not that
    // of the data.
    QList<QStringList> rows;
    rows.reserve(state.range(0));
    for (qsizetype row = 0; row < state.range(0); ++row)
        rows.append({QString::number(row + 1), QStringLiteral("Mauerwerk KS 24 cm"), QStringLiteral("m²"),
                     QStringLiteral("125,50"), QStringLiteral("48,20"), QStringLiteral("6049,10")});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ScrollableTablePreview* table = DocumentPreviews::tablePreview(rows);
        table->resize(1024, 640);
        table->show();
        table->repaint();
        // An item view draws its rows on the viewport, so that widget is repainted directly and at
        // once.
        table->view()->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Comes after the time is set, so tearing the view down is not counted, and no earlier
        // view is left when the next round starts.
        delete table;
    }
}
BENCHMARK(BM_DocumentTableFirstFrame)->ArgName("rows")->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
