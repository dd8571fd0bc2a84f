/*
 * Runs two chains of asynchronous file work, one that reads models and stores them, one that makes
 * sure their meshes are cached. Each entry point packs its arguments into a shared state object
 * and calls a step function; the step takes one file, starts its work and returns, and the
 * completion callback calls the step again, so two files of a chain do not overlap. The callbacks
 * hold the shared pointer, which keeps the state alive between steps. When the receiver is gone
 * the chain stops at the next step without calling `done`.
 */
#include "core/testing/reference_work.h"

#include "core/bim/ifc_mesh_cache.h"
#include "core/bim/ifc_model.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/testing/reference_suite.h"
#include "core/util/zarn_error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace {

// Goes through a temporary case with an empty kind so that names are cut by the suite's own rule:
// "A\B.ifc" and "A/B.ifc" both give "B.ifc".
QString nameOf(const QString& path)
{
    return ReferenceCase{QString(), path}.displayName();
}

struct ModelImport {
    // Turns null by itself when the receiver is destroyed; the step functions test it before they
    // touch anything else.
    QPointer<QObject> receiver;
    QString root;
    QStringList models;
    QString projectId;
    bool report = false;
    ReferenceWork::Lines lines;
    std::function<void()> done;
    ReferenceWork::Failed failed;
    QStringList out;
    int next = 0;

    // Passes the whole list gathered so far, not just the newest line, so the receiver can replace
    // its text instead of appending.
    void show()
    {
        if (lines)
            lines(out);
    }
};

void importNext(const std::shared_ptr<ModelImport>& run)
{
    if (!run->receiver)
        return;
    // Also reached at once for an empty list, so `done` can run before importModels() has
    // returned.
    if (run->next >= run->models.size()) {
        if (run->done)
            run->done();
        return;
    }
    // The index moves on before the work starts; the callback's call of importNext() then finds
    // the following file.
    const QString relative = run->models[run->next++];
    const QString path = ReferenceSuite::join(run->root, relative);
    const QString name = nameOf(relative);
    if (!QFileInfo(path).isFile()) {
        if (run->report) {
            run->out << name + QStringLiteral(": Datei fehlt");
            run->show();
        }
        // A missing file is no failure: the next one is tried directly on this call stack, without
        // a turn through a worker.
        return importNext(run);
    }
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Ends the chain by not calling importNext(): the remaining files are left alone and `done` is
    // not called. Nothing here takes back models that were stored earlier in the run.
    const auto fail = [run](std::exception_ptr error) {
        if (run->failed)
            run->failed(error);
    };
    IfcModelReader::readFile(
        path, run->receiver.data(),
        [run, path, name, timer, fail](IfcModelSummary summary) {
            const qint64 readMs = timer->elapsed();
            // Both counts are taken before `summary` is moved into the save task below; afterwards
            // its lists could no longer be relied on.
            const int storeys = int(summary.storeys.size());
            const int elements = int(summary.elements.size());
            // Started before the task is queued, so the reported saving time includes any wait for
            // the worker.
            auto saving = std::make_shared<QElapsedTimer>();
            saving->start();
            ZarnAsync::run(
                run->receiver,
                [projectId = run->projectId, path, summary = std::move(summary)] {
                    // The task works on its own copies of the project id, path and summary and
                    // does not touch `run`, which the receiver's callbacks change.
                    BimRepository(ZarnDatabase::instance()).saveModel(projectId, path, summary);
                },
                [run, name, readMs, saving, storeys, elements] {
                    if (run->report) {
                        const QString line =
                            QStringLiteral("%1: %2 Geschosse, %3 Bauteile – lesen %4 ms, speichern %5 ms")
                                .arg(name)
                                .arg(storeys)
                                .arg(elements)
                                .arg(readMs)
                                .arg(saving->elapsed());
                        ErrorLog::tempo(QStringLiteral("BIM ") + line);
                        run->out << line;
                        run->show();
                    }
                    importNext(run);
                },
                fail);
        },
        [fail](const QString& message) { fail(std::make_exception_ptr(ZarnError(message))); });
}

// There is no failure callback here, unlike in ModelImport, because a failed mesh becomes a line
// in `out` and the chain goes on.
struct MeshTest {
    QPointer<QObject> receiver;
    QStringList files;
    QString folder;
    ReferenceWork::Lines lines;
    std::function<void()> done;
    QStringList out;
    int next = 0;
};

void meshNext(const std::shared_ptr<MeshTest>& run)
{
    if (!run->receiver)
        return;
    if (run->next >= run->files.size()) {
        if (run->done)
            run->done();
        return;
    }
    const QString path = run->files[run->next++];
    const QString name = nameOf(path);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Success and failure both end in this function, and it starts the next file; that is why one
    // bad file cannot stop the run.
    const auto add = [run](const QString& line) {
        ErrorLog::tempo(QStringLiteral("3D ") + line);
        run->out << line;
        if (run->lines)
            run->lines(run->out);
        meshNext(run);
    };
    IfcMeshCache::ensure(
        path, run->folder, run->receiver.data(),
        [name, timer, add](const IfcMeshCacheResult& result) {
            // A mesh taken from the cache has no counts in its line, just the remark; counts
            // appear when it was built now.
            const QString what = result.cached ? QStringLiteral("aus Cache")
                                               : QStringLiteral("%1 Elemente, %2 Dreiecke, %3 ohne Geometrie")
                                                     .arg(result.elements)
                                                     .arg(result.triangles)
                                                     .arg(result.skipped);
            add(QStringLiteral("%1: %2 – %3 ms · %4").arg(name, what).arg(timer->elapsed()).arg(result.key));
        },
        [name, add](const QString& message) { add(name + QStringLiteral(": FEHLER ") + message); });
}

} // namespace

void ReferenceWork::importModels(QObject* receiver, const QString& root, const QStringList& models,
                                 const QString& projectId, bool report, Lines lines, std::function<void()> done,
                                 Failed failed)
{
    auto run = std::make_shared<ModelImport>();
    run->receiver = receiver;
    run->root = root;
    run->models = models;
    run->projectId = projectId;
    run->report = report;
    run->lines = std::move(lines);
    run->done = std::move(done);
    run->failed = std::move(failed);
    importNext(run);
}

QStringList ReferenceWork::meshFiles(const QString& root)
{
    // The two lists are joined as they are, so a path named in both is handled twice.
    QStringList relative = ReferenceSuite::testModels();
    for (const ReferenceCase& c : ReferenceSuite::cases())
        if (c.kind == u"ifc")
            relative << c.path;
    QStringList files;
    for (const QString& path : relative) {
        // The result holds full paths, as testMeshes() expects; importModels() takes relative ones
        // and joins them itself.
        const QString full = ReferenceSuite::join(root, path);
        if (QFileInfo(full).isFile())
            files << full;
    }
    return files;
}

void ReferenceWork::testMeshes(QObject* receiver, const QStringList& files, const QString& cacheFolder, Lines lines,
                               std::function<void()> done)
{
    auto run = std::make_shared<MeshTest>();
    run->receiver = receiver;
    run->files = files;
    run->folder = cacheFolder;
    run->lines = std::move(lines);
    run->done = std::move(done);
    meshNext(run);
}
