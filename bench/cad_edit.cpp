// The edit session on the test drawing of about a million entities (71 MB): moving 10,000 entities
// (target at most 50 ms), its undo and its redo (at most 50 ms each), copying 10,000 (at most
// 80 ms), toEdits of 100,000 changes (at most 100 ms); 100 moves of 100,000 entities keep the
// history within its bound (historyMb at most 512).
#include "bench_main.h"
#include "core/cad/cad_edit_session.h"
#include "support/cad_fixture.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

CadScene& editGrossScene()
{
    // dir is declared before scene so that it is destroyed after it, and the folder outlasts the
    // scene read from it.
    static QTemporaryDir dir;
    static CadScene scene = [] {
        const QString path = dir.filePath(QStringLiteral("gross.dxf"));
        QSaveFile file(path);
        const QByteArray bytes = CadFixture::gross(qint64(71) * 1024 * 1024);
        // QSaveFile puts the data under its final name only at commit, so this has to come before
        // CadScene::open looks for the file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            std::fprintf(stderr, "Die Datei %s konnte nicht geschrieben werden.\n", qPrintable(path));
        return CadScene::open(path);
    }();
    return scene;
}

// n different ids of the drawing spread over all of it, the same on every run.
std::vector<qint32> editRandomIds(const CadScene& scene, size_t n, unsigned seed)
{
    std::vector<qint32> all(scene.entities().size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = qint32(i);
    // Shuffling the full list and cutting it keeps the ids distinct, which n random draws would
    // not. The fixed seed repeats the choice, though the order std::shuffle gives can differ
    // between standard libraries.
    std::mt19937 random(seed);
    std::shuffle(all.begin(), all.end(), random);
    all.resize(std::min(n, all.size()));
    return all;
}

double editMs(const QElapsedTimer& timer)
{
    // Nanoseconds keep the fraction that elapsed() would cut off: 2,500,000 ns is 2.5 ms.
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_Move10000UndoRedo(benchmark::State& state)
{
    CadScene& scene = editGrossScene();
    const std::vector<qint32> ids = editRandomIds(scene, 10000, 187);
    CadEditSession session(scene);
    double moveMs = 0;
    double undoMs = 0;
    double redoMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        // The three steps are timed by hand because the library reports just one time for the
        // whole iteration.
        timer.start();
        session.move(ids, 1, 0);
        moveMs += editMs(timer);
        timer.restart();
        session.undo();
        undoMs += editMs(timer);
        timer.restart();
        // The redo leaves the move in place, so each iteration starts one unit further on and the
        // shared scene ends ten moves away from where it began.
        session.redo();
        redoMs += editMs(timer);
    }
    const double n = double(state.iterations());
    state.counters["entities"] = double(scene.entities().size());
    state.counters["moveMs"] = moveMs / n;
    state.counters["undoMs"] = undoMs / n;
    state.counters["redoMs"] = redoMs / n;
}
BENCHMARK(BM_Move10000UndoRedo)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Copy10000(benchmark::State& state)
{
    CadScene& scene = editGrossScene();
    const std::vector<qint32> ids = editRandomIds(scene, 10000, 1187);
    CadEditSession session(scene);
    double copyMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<qint32> copies = session.copy(ids, 0, 5);
        copyMs += editMs(timer);
        benchmark::DoNotOptimize(copies.data());
        // The scene stays the size it was.
        state.PauseTiming();
        // copyMs was already read, so the pause only keeps the undo out of the library's own time.
        // Without the undo, ten iterations would leave 100,000 copies behind.
        session.undo();
        state.ResumeTiming();
    }
    state.counters["copyMs"] = copyMs / double(state.iterations());
}
BENCHMARK(BM_Copy10000)->Unit(benchmark::kMillisecond)->Iterations(10);

// 25,000 each deleted, moved, re-layered and copied.
void BM_ToEdits100000(benchmark::State& state)
{
    CadScene& scene = editGrossScene();
    const std::vector<qint32> ids = editRandomIds(scene, 100000, 2187);
    CadEditSession session(scene);
    // The slices are half-open: k = 1 covers indexes 25,000 to 49,999. All four together need
    // 100,000 ids, so the drawing must have at least that many entities.
    auto quarter = [&ids](int k) {
        return std::vector<qint32>(ids.begin() + k * 25000, ids.begin() + (k + 1) * 25000);
    };
    // The ids are distinct, so no entity gets two kinds of change. The edits are made once, before
    // the loop, and only toEdits is timed.
    session.remove(quarter(0));
    session.move(quarter(1), 2, 2);
    session.setLayer(quarter(2), QStringLiteral("Umbau"));
    session.copy(quarter(3), 10, 0);
    for (auto _ : state) {
        const DxfEdits edits = session.toEdits();
        benchmark::DoNotOptimize(edits.added.data());
    }
    // Read before the undo loop, which takes the changes back and leaves the shared scene for the
    // next benchmark.
    state.counters["changes"] = double(session.changeCount());
    while (session.canUndo())
        session.undo();
}
BENCHMARK(BM_ToEdits100000)->Unit(benchmark::kMillisecond);

// Back and forth by one unit, 100 times: the history holds at most its bound.
void BM_HundredMoves100000(benchmark::State& state)
{
    CadScene& scene = editGrossScene();
    const std::vector<qint32> ids = editRandomIds(scene, 100000, 3187);
    double peakMb = 0;
    size_t kept = 0;
    bool noticed = false;
    double moveMs = 0;
    for (auto _ : state) {
        CadEditSession session(scene);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100; ++i) {
            // Even i adds one unit and odd i takes it back, so the 100 moves cancel out and the
            // scene needs no undo at the end.
            session.move(ids, i % 2 == 0 ? 1 : -1, 0);
            peakMb = std::max(peakMb, double(session.historyBytes()) / (1024.0 * 1024.0));
        }
        moveMs = editMs(timer) / 100;
        kept = session.undoStack().size();
        noticed = session.takeHistoryNotice().has_value();
    }
    state.counters["historyPeakMb"] = peakMb;
    state.counters["limitMb"] = double(CadEditSession::defaultHistoryLimit) / (1024.0 * 1024.0);
    state.counters["stepsKept"] = double(kept);
    state.counters["noticed"] = noticed ? 1 : 0;
    state.counters["msPerMove"] = moveMs;
}
BENCHMARK(BM_HundredMoves100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::runRegistered(argc, argv);
}
