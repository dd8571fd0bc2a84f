// Saving edits into the 64 MB DXF drawing of the test generator (about a million entities): empty
// edits at most 0.6 s, 1,000 deletes, 1,000 moves and 1,000 new entities at most 1.2 s.
//   bench_core cad_write --once F.dxf    checks, reads and rewrites F both ways and prints
//                                        {"emptyMs": …, "editedMs": …, "mb": …, "peakRssMb": …}
#include "bench_main.h"
#include "bench_memory.h"
#include "core/cad/dxf_reader.h"
#include "core/cad/dxf_writer.h"
#include "support/cad_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Binary megabyte, 1,048,576 bytes: the target size, the MB counter and the JSON field "mb" all
// divide or multiply by it.
constexpr qint64 writeMegabyte = 1024 * 1024;

const QByteArray& writeGrossDxf()
{
    // Built on the first call and kept for the whole process. Both benchmarks fetch it before
    // their timed loops, so generating the drawing never counts as writing time.
    static const QByteArray bytes = CadFixture::gross(64 * writeMegabyte);
    return bytes;
}

// 1,000 deletes and 1,000 moves spread over the drawing, 1,000 new lines, texts and circles.
DxfEdits thousandsOfEdits(qint64 groups)
{
    DxfEdits edits;
    // Spacing of the touched entities: with 1,000,000 of them the step is 500 and the last index
    // is 999,500. The floor of 1 serves small drawings: with 300 entities the loop ends at k =
    // 300, after 150 deletes and 150 moves.
    const qint64 step = std::max<qint64>(groups / 2000, 1);
    for (qint64 k = 0; k < 2000 && k * step < groups; ++k) {
        // Even k deletes and odd k moves. As the step is at least 1, the indexes differ, so no
        // entity is both deleted and moved.
        if (k % 2 == 0)
            edits.deleted.insert(k * step);
        else
            edits.moved[k * step] = {250.0, -125.5};
    }
    for (int k = 0; k < 1000; ++k) {
        const double x = 100.0 * k;
        // Of 1,000 additions, 334 are polylines, 333 texts and 333 circles, since k = 999 is again
        // a multiple of three.
        switch (k % 3) {
        case 0:
            edits.added.emplace_back(DxfNewPolyline{QStringLiteral("ZARNOVA"), 256, {x, 0, x + 50, 50}, false});
            break;
        case 1:
            edits.added.emplace_back(DxfNewText{QStringLiteral("ZARNOVA"), 256, x, 10, 2.5, 0, QStringLiteral("Nr.")});
            break;
        default:
            edits.added.emplace_back(DxfNewCircle{QStringLiteral("ZARNOVA"), 256, x, 20, 5});
            break;
        }
    }
    // All the added entities name this layer, so it is handed to the writer as a new one together
    // with them.
    edits.newLayers[QStringLiteral("ZARNOVA")] = 1;
    return edits;
}

void BM_WriteGrossEmptyEdits(benchmark::State& state)
{
    const QByteArray& bytes = writeGrossDxf();
    qint64 size = 0;
    for (auto _ : state) {
        // The result dies at the end of each pass, so freeing the output is part of the measured
        // time.
        const DxfWriteResult r = DxfWriter::apply(bytes, {});
        size = r.bytes.size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["MB"] = double(bytes.size()) / writeMegabyte;
}
BENCHMARK(BM_WriteGrossEmptyEdits)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteGrossThousandsOfEdits(benchmark::State& state)
{
    const QByteArray& bytes = writeGrossDxf();
    // Reading the drawing only serves to count its entities and stays outside the timed loop. Each
    // pass applies the same constant edits to the same untouched bytes.
    const DxfEdits edits = thousandsOfEdits(qint64(DxfReader::read(bytes).entities.size()));
    qint64 changed = 0;
    for (auto _ : state) {
        const DxfWriteResult r = DxfWriter::apply(bytes, edits);
        changed = r.deleted + r.changed + r.added;
        benchmark::DoNotOptimize(changed);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["edits"] = double(changed);
}
BENCHMARK(BM_WriteGrossThousandsOfEdits)->Unit(benchmark::kMillisecond)->Iterations(5);

int writeOnce(const QString& path)
{
    DxfReader::checkFile(path);
    const QByteArray bytes = DxfReader::fileBytes(path);
    const DxfEdits edits = thousandsOfEdits(qint64(DxfReader::read(bytes).entities.size()));
    QElapsedTimer timer;
    timer.start();
    // The temporary result is freed at the end of this statement: emptyMs includes the release,
    // and its output no longer takes up memory when the second run starts. The edited result below
    // lives until the return, so editedMs leaves its release out.
    const qint64 emptySize = DxfWriter::apply(bytes, {}).bytes.size();
    const double emptyMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const DxfWriteResult edited = DxfWriter::apply(bytes, edits);
    const double editedMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("{\"emptyMs\":%.1f,\"editedMs\":%.1f,\"mb\":%.1f,\"emptyBytes\":%lld,\"deleted\":%lld,"
                "\"changed\":%lld,\"added\":%lld,\"peakRssMb\":%.1f}\n",
                emptyMs, editedMs, double(QFileInfo(path).size()) / writeMegabyte, static_cast<long long>(emptySize),
                static_cast<long long>(edited.deleted), static_cast<long long>(edited.changed),
                static_cast<long long>(edited.added), ZarnBenchMemory::peakRssMb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::runModesOrRegistered(argc, argv,
                                               {{"--once", 1, [](const QStringList& a) { return writeOnce(a[0]); }}});
}
