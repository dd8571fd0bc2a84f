// The export of a print order with 40 plans of 5 MB each: the order sheet and every file read into
// one ZIP. Goals: under 2 s, and the UI thread stays free while a worker builds it (the longest
// pause between two 10 ms timer ticks stays short).
#include "bench_env.h"
#include "core/print/print_order_export.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int planCount = 40;
constexpr qsizetype planBytes = 5 * 1024 * 1024;

struct Files {
    QTemporaryDir folder;
    PrintOrder order;
};

// Random bytes stand for PDF plans: their streams are compressed already.
const Files& files()
{
    static Files* made = [] {
        auto* f = new Files;
        f->order.sequenceNumber = 7;
        f->order.provider = QStringLiteral("Plotservice Vaduz");
        QByteArray bytes(planBytes, Qt::Uninitialized);
        for (int i = 0; i < planCount; ++i) {
            QRandomGenerator(quint32(i + 1))
                .fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
            const QString path = f->folder.filePath(QStringLiteral("A-%1.pdf").arg(100 + i));
            QFile out(path);
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
            PrintOrderItem item;
            item.id = QStringLiteral("printitem-1-%1").arg(i);
            item.sourceType = QStringLiteral("plan");
            item.title = QStringLiteral("A-%1 · Grundriss Ebene %2").arg(100 + i).arg(i % 10);
            item.revisionLabel = QStringLiteral("Revision C");
            item.fileName = QStringLiteral("A-%1.pdf").arg(100 + i);
            item.localPath = path;
            item.copies = 2;
            f->order.items.append(item);
        }
        return f;
    }();
    return *made;
}

void BM_PrintOrderExport(benchmark::State& state)
{
    const PrintOrder& order = files().order;
    qint64 size = 0;
    for (auto _ : state) {
        const PrintOrderArchive archive =
            PrintOrderExport::build(order, QStringLiteral("P-24-01"), QStringLiteral("Au"));
        size = archive.bytes.size();
        benchmark::DoNotOptimize(archive.bytes.constData());
    }
    state.counters["zip_mb"] = double(size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PrintOrderExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The export as the page runs it: on a task worker, while the UI thread's timer keeps ticking.
void BM_PrintOrderExportUiThread(benchmark::State& state)
{
    const PrintOrder order = files().order;
    double longestPause = 0;
    for (auto _ : state) {
        QObject receiver;
        QEventLoop loop;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longestPause = std::max(longestPause, double(sinceTick.restart())); });
        sinceTick.start();
        tick.start();
        ZarnTask::run(
            &receiver, [order] { return PrintOrderExport::build(order, QStringLiteral("P-24-01"), QString()); },
            [&](const PrintOrderArchive& archive) {
                benchmark::DoNotOptimize(archive.bytes.constData());
                loop.quit();
            },
            [&](std::exception_ptr) {
                state.SkipWithError("export failed");
                loop.quit();
            });
        loop.exec();
    }
    state.counters["ui_longest_pause_ms"] = longestPause;
}
BENCHMARK(BM_PrintOrderExportUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
