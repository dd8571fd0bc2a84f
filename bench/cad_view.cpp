// The CAD viewer page on the 64 MB test drawing (about a million entities): from `open` to the
// ready page with its first picture (target at most 2 s).
//   bench_core cad_view --open [F.dxf]   opens F (default the 64 MB drawing) once as the viewer
//                                        does and prints {"ms": …, "segments": …, "peakRssMb": …}
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "cad/cad_viewer_page.h"
#include "core/data/zarn_async.h"
#include "core/util/zarn_task.h"
#include "support/cad_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

const QString& cadViewGross()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("gross.dxf"));
        QSaveFile file(p);
        const QByteArray bytes = CadFixture::gross(64 * 1024 * 1024);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            std::fprintf(stderr, "Die Datei %s konnte nicht geschrieben werden.\n", qPrintable(p));
        return p;
    }();
    return path;
}

// Opens the page over a window and waits for its drawing and first picture; the milliseconds.
qint64 cadViewOpenOnce(QWidget& window, const QString& path, qint64* segments = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QPointer<CadViewerPage> page =
        CadViewerPage::open(&window, CadViewerArgs{QDir::tempPath(), path, std::nullopt, QString()}, [] {});
    const auto ready = [&] { return page && page->state()->scene() && page->state()->fitted(); };
    const auto failed = [&] { return !page || page->state()->error() || page->state()->converterMissing(); };
    while (!ready() && !failed() && timer.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!ready() && !failed())
            QThread::msleep(1);
    }
    const qint64 ms = timer.elapsed();
    if (!ready())
        throw ZarnError(QStringLiteral("Die Zeichnung wurde nicht geöffnet: %1")
                            .arg(page ? page->state()->error().value_or(QStringLiteral("?")) : QStringLiteral("?")));
    if (segments)
        *segments = page->state()->scene()->segmentCount();
    delete page;
    ZarnAsync::waitForIdle();
    return ms;
}

void BM_CadViewOpenGross64MB(benchmark::State& state)
{
    const QString& path = cadViewGross();
    QWidget window;
    window.resize(1024, 700);
    window.show();
    for (auto _ : state) {
        const qint64 ms = cadViewOpenOnce(window, path);
        state.SetIterationTime(double(ms) / 1000.0);
    }
    state.counters["peakRssMb"] = ZarnBenchMemory::peakRssMb();
}
BENCHMARK(BM_CadViewOpenGross64MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) != QLatin1String("--open"))
        return ZarnBenchMain::runRegistered(argc, argv);
    try {
        QWidget window;
        window.resize(1024, 700);
        window.show();
        qint64 segments = 0;
        const qint64 ms = cadViewOpenOnce(window, args.size() > 1 ? args[1] : cadViewGross(), &segments);
        std::printf("{\"ms\": %lld, \"segments\": %lld, \"peakRssMb\": %.1f}\n", static_cast<long long>(ms),
                    static_cast<long long>(segments), ZarnBenchMemory::peakRssMb());
        return 0;
    } catch (const ZarnError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
