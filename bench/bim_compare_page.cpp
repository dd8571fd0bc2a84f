// The comparison page over the 100 MB spread model and its next version, both already in the mesh
// cache: from the page's opening to its shown result (both metadata read and compared on the
// worker, the take-offs read, the result built; target at most 1.5 s), and the first paint of that
// result at 1024 × 700 (target at most 100 ms).
#include "bim/bim_compare_page.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/data/zarn_async.h"
#include "support/ifc_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <benchmark/benchmark.h>

namespace {

BimModelRecord cachedVersion(const QString& id, const QString& name, const QByteArray& bytes)
{
    const QString dir = ZarnBenchEnv::isolatedRoot;
    BimModelRecord model;
    model.id = id;
    model.name = name;
    model.filePath = dir + QLatin1Char('/') + name + QStringLiteral(".ifc");
    QFile file(model.filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(model.filePath));
    file.close();
    const QString cache = IfcMeshCache::defaultFolder();
    QDir().mkpath(cache);
    IfcMeshCache::build(model.filePath, IfcMeshCache::locate(model.filePath, cache));
    return model;
}

const std::pair<BimModelRecord, BimModelRecord>& versions()
{
    static const auto both = [] {
        const qint64 bytes = qint64(100) * 1024 * 1024;
        return std::pair{
            cachedVersion(QStringLiteral("m-alt"), QStringLiteral("gross"), IfcFixture::gross(bytes, true)),
            cachedVersion(QStringLiteral("m-neu"), QStringLiteral("gross_v2"), IfcFixture::grossVariant(bytes))};
    }();
    return both;
}

struct OpenedComparePage {
    std::shared_ptr<BimComparePageState> state;
    std::unique_ptr<BimComparePage> page;

    OpenedComparePage()
    {
        const auto& [older, newer] = versions();
        state = std::make_shared<BimComparePageState>(
            BimCompareArgs{QStringLiteral("bench"), older, newer, IfcMeshCache::defaultFolder()}, BimComparePageHost{});
        page = std::make_unique<BimComparePage>(state, BimComparePageScreen{});
        page->resize(1024, 700);
        page->show();
        while (!state->diff() && !state->error()) {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (state->error())
            throw ZarnError(*state->error());
        QCoreApplication::processEvents();
    }
};

// Closing the page and freeing both versions' data is not part of either figure.
void bim_compare_page_open(benchmark::State& state)
{
    versions();
    qint64 changed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto opened = std::make_unique<OpenedComparePage>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        changed = opened->state->diff()->changed.size();
        opened.reset();
    }
    state.counters["changed"] = double(changed);
}
BENCHMARK(bim_compare_page_open)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void bim_compare_page_first_paint(benchmark::State& state)
{
    versions();
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = std::make_unique<OpenedComparePage>();
        state.ResumeTiming();
        opened->page->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(bim_compare_page_first_paint)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
