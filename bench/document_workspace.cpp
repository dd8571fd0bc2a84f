// The document workspace's shared files: a reload of 10,000 markups and 2,000 records (the UI
// thread's part, taking the read lists over; target at most 20 ms), a tick with both files
// unchanged (at most 1 ms) and a save of 10,000 markups (at most 50 ms).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/issues/document_workspace_files.h"
#include "core/documents/document_workspace_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

QList<DocumentMarkup> workspaceBenchMarkups(int count)
{
    QList<DocumentMarkup> markups;
    markups.reserve(count);
    for (int i = 0; i < count; ++i) {
        DocumentMarkup markup;
        markup.id = QStringLiteral("markup-%1").arg(1700000000000000LL + i);
        markup.projectId = QStringLiteral("project-%1").arg(i % 20);
        markup.documentId = QStringLiteral("document_%1").arg(i % 400);
        markup.revisionId = QStringLiteral("docrev_%1").arg(i % 400);
        markup.type = i % 5 == 0 ? QStringLiteral("defect") : QStringLiteral("pen");
        markup.points = {QPointF(0.125, 0.25), QPointF(0.375, 0.5), QPointF(0.625, 0.75)};
        if (i % 5 == 0) {
            markup.recordId = QStringLiteral("workspace-%1").arg(i / 5);
            markup.label = QString::number(i / 5 + 1);
        }
        markups.append(markup);
    }
    return markups;
}

QList<ordered_json> workspaceBenchRecords(int count)
{
    QList<ordered_json> records;
    for (int i = 0; i < count; ++i)
        records.append(ordered_json{{"id", QStringLiteral("workspace-%1").arg(i).toStdString()},
                                    {"projectId", "project-1"},
                                    {"type", "Mangel"},
                                    {"title", "Putzriss im Treppenhaus"},
                                    {"status", i % 3 ? "Offen" : "Geschlossen"},
                                    {"note", "Prüfen und nachbessern"}});
    return records;
}

struct WorkspaceBenchFiles {
    QTemporaryDir dir;
    DocumentWorkspaceStore store{dir.path()};
    WorkspaceBenchFiles()
    {
        DocumentWorkspaceFiles::write(store.markupsFile(), DocumentMarkups::toJsonList(workspaceBenchMarkups(10000)));
        DocumentWorkspaceFiles::write(store.recordsFile(), workspaceBenchRecords(2000));
    }
};

void BM_DocumentWorkspaceReloadOnTheUiThread(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    // What the worker reads; only taking it over runs on the UI thread.
    const DocumentWorkspaceStore::Snapshot read =
        DocumentWorkspaceStore::readChanged(files.store.markupsFile(), files.store.recordsFile(), {}, {});
    if (!read.markups || read.markups->size() != 10000 || !read.records) {
        state.SkipWithError("files not read");
        return;
    }
    for (auto _ : state) {
        DocumentWorkspaceStore store(files.dir.path());
        QElapsedTimer timer;
        timer.start();
        store.apply(read);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_DocumentWorkspaceReloadOnTheUiThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DocumentWorkspaceReadOnTheWorker(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DocumentWorkspaceStore::readChanged(files.store.markupsFile(), files.store.recordsFile(), {}, {}));
}
BENCHMARK(BM_DocumentWorkspaceReadOnTheWorker)->Unit(benchmark::kMillisecond);

void BM_DocumentWorkspaceUnchangedTick(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    files.store.reloadNow();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool answered = false;
        files.store.reload(nullptr, [&answered](bool) { answered = true; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!answered) {
            state.SkipWithError("an unchanged tick started a read");
            return;
        }
    }
}
BENCHMARK(BM_DocumentWorkspaceUnchangedTick)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_DocumentWorkspaceSave(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    files.store.reloadNow();
    int round = 0;
    for (auto _ : state) {
        DocumentMarkup added = files.store.markups().first();
        added.id = QStringLiteral("markup-neu-%1").arg(++round);
        files.store.addMarkup(added);
        QElapsedTimer timer;
        timer.start();
        files.store.save();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        files.store.removeMarkups({added.id});
        files.store.save();
    }
}
BENCHMARK(BM_DocumentWorkspaceSave)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
