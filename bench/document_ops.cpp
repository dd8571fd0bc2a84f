// The document manager's file work: importing 200 chosen files through the page into the shell's
// workspace (copies into the store, then the workspace stored, target at most 2 s), and the
// ZIP of a selection written from the files, 2,000 files of 1 GB together and a 2 GB selection of
// 2,000 files (time and peak memory; the archive must stay under 300 MB of memory).
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/documents/document_operations.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/document_manager_page.h"
#include "modules.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Files of `bytes` each: a random 16 KB block repeated, so deflate has real work but the archive
// stays smaller than its files.
QStringList benchFiles(const QString& folder, int count, qint64 bytes)
{
    QDir().mkpath(folder);
    QByteArray block(16 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same content, and so the same work for deflate, on each run.
    QRandomGenerator random(196);
    for (char& c : block)
        c = char(random.bounded(256));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/Datei %1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        paths << path;
        // A file of the right size is kept, which spares the later repetitions the writing. A
        // missing file has size 0 and is written.
        if (QFileInfo(path).size() == bytes)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path));
        // The last piece is cut to what is left: 50 KB becomes three blocks of 16 KB and one of 2
        // KB.
        for (qint64 left = bytes; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    // A user's files lie on the disk already: the timed work must not flush the set-up's writes.
    ZarnPlatform::syncWrittenTree(paths, {folder});
    return paths;
}

// Answers the page's file choice at once with a prepared list, so no dialog waits for a user. The
// other requests return nothing chosen.
class BenchPicks : public FileDialogService {
public:
    QStringList files;
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest&) override { return files; }
};

void document_ops_import(benchmark::State& state)
{
    const QStringList files = benchFiles(ZarnBenchEnv::isolatedRoot + QStringLiteral("/chosen"), 200, 50 * 1024);
    auto picks = std::make_shared<BenchPicks>();
    picks->files = files;
    // Must be in place before importDocuments asks for the files.
    FileDialogService::setInstance(picks);
    ZarnovaShellState shell(ShellModules::standard());
    shell.setShown(false);
    // Loading reports its end through the callback, so events are processed until the flag is set;
    // the import needs the loaded workspace and its active project.
    bool loaded = false;
    shell.loadWorkspace([&] { loaded = true; });
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Declared after the shell and therefore destroyed before it, as the page was made for that
    // shell.
    std::unique_ptr<QWidget> widget(shell.modules().page(shell, 8));
    auto* page = qobject_cast<DocumentManagerPage*>(widget.get());
    if (!page)
        throw ZarnError(QStringLiteral("Das Modul 8 zeigt keine Dokumentenseite."));
    const QString projectId = shell.workspace().activeProjectId();
    qsizetype count = 0;
    for (auto _ : state) {
        // Opening the target folder comes before the timer starts and is not part of the import
        // time.
        page->state().tapFolder(QStringLiteral("system:") + projectId + QStringLiteral(":01"));
        QElapsedTimer timer;
        timer.start();
        // The import goes on after this call returns. The loop keeps the events flowing until
        // nothing is running; stopping the timer earlier would measure only the start.
        page->state().importDocuments();
        while (page->state().running() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Manual time is given in seconds, hence nanoseconds divided by 1e9.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        count = shell.workspace().documentsOf(projectId).size();
    }
    state.counters["documents"] = double(count);
    state.counters["peakMB"] = ZarnBenchMemory::peakRssMb();
}
// Each repetition calls the whole function again with a new shell and times a single import.
BENCHMARK(document_ops_import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void archiveCase(benchmark::State& state, const QString& name, int count, qint64 bytes)
{
    const QString folder = ZarnBenchEnv::isolatedRoot + QLatin1Char('/') + name;
    const QStringList files = benchFiles(folder, count, bytes);
    QList<DocumentArchive::Entry> entries;
    for (const QString& path : files)
        entries.append({QFileInfo(path).fileName(), path});
    // Taken after the set-up and before the archive is written, to tell a peak that was already
    // reached from one the archive causes.
    const double before = ZarnBenchMemory::peakRssMb();
    // Lies in the folder of the input files but is not among the entries, which were collected
    // beforehand.
    const QString target = folder + QStringLiteral("/ZARNOVA_Dokumente.zip");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        DocumentArchive::write(target, entries);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["files"] = count;
    // 2,000 files of 512 KB give 1000 here, in units of 1024 × 1024 bytes.
    state.counters["inputMB"] = double(count) * double(bytes) / (1024.0 * 1024.0);
    state.counters["archiveMB"] = double(QFileInfo(target).size()) / (1024.0 * 1024.0);
    state.counters["peakMBbefore"] = before;
    state.counters["peakMB"] = ZarnBenchMemory::peakRssMb();
    // Removed only after its size has been read above; otherwise a large archive would stay on the
    // disk.
    QFile::remove(target);
}

void document_ops_zip_1gb(benchmark::State& state)
{
    archiveCase(state, QStringLiteral("zip1"), 2000, 512 * 1024);
}
BENCHMARK(document_ops_zip_1gb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void document_ops_zip_2gb(benchmark::State& state)
{
    // Uses a folder of its own: in "zip1" the files have another size, and benchFiles would write
    // them all again.
    archiveCase(state, QStringLiteral("zip2"), 2000, 1024 * 1024);
}
BENCHMARK(document_ops_zip_2gb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The import case creates widgets, which need a QApplication rather than a plain core application.
int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv, [](QApplication&) {
        std::printf("import 200 files: target at most 2 s; ZIP of 1 GB and 2 GB in 2,000 files: peak memory "
                    "under 300 MB\n");
    });
}
