/*
 * Finds or builds the two cache files that hold the tessellated mesh of an IFC file. ensure runs
 * locate on the calling thread and answers a hit or an early failure through a zero timer; a miss
 * sends build to the task runner. build parses, tessellates and writes, and reports failure or
 * cancellation by exception, which ensure turns into a message for the caller.
 */
#include "core/bim/ifc_mesh_cache.h"

#include "core/bim/ifc_geometry.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/util/fnv64.h"
#include "core/util/zarn_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

QString IfcMeshCache::key(const QString& path, qint64 size, qint64 modifiedMs)
{
    // The fixed parts of the text are hashed too, so changing them gives other keys and the pairs
    // already in the folder are no longer found.
    return fnv1a64Hex(QStringLiteral("g7|%1|%2|%3|false").arg(path.toLower()).arg(size).arg(modifiedMs));
}

IfcMeshCache::Target IfcMeshCache::locate(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ZarnError(QStringLiteral("Die IFC-Datei „%1“ fehlt.").arg(path));
    Target target;
    target.key = key(path, info.size(), info.lastModified().toMSecsSinceEpoch());
    const QDir dir(folder);
    target.bin = dir.filePath(target.key + QStringLiteral(".bin"));
    target.json = dir.filePath(target.key + QStringLiteral(".json"));
    // Only existence is tested, the contents are not opened; a ".bin" without its ".json" counts
    // as a miss and is built again.
    target.cached = QFileInfo::exists(target.bin) && QFileInfo::exists(target.json);
    return target;
}

IfcMeshCacheResult IfcMeshCache::build(const QString& path, const Target& target, const ZarnTask::Token& token)
{
    IfcMeshCacheResult result;
    result.key = target.key;
    // A cancellation is raised as an exception, so it leaves through the same clean-up as a failed
    // write.
    const auto cancelled = [&] {
        if (token.cancelled())
            throw ZarnError(IfcStepFile::cancelledMessage());
    };
    const auto failed = [](const QString& file, const QString& error) {
        return ZarnError(QStringLiteral("Die Modelldatei „%1“ kann nicht geschrieben werden: %2").arg(file, error));
    };
    QByteArray meta;
    {
        IfcMesh mesh;
        {
            // This inner block ends the geometry run before the metadata and files are made, and
            // the outer one frees the mesh before the ".json" is written.
            IfcGeometry run(IfcStepFile::parseFile(path, token));
            run.useFileUnits();
            mesh = run.run(token);
        }
        result.elements = qint64(mesh.elements.size());
        result.skipped = mesh.skipped;
        result.triangles = qint64(mesh.indices.size() / 3);
        // Made before a file is touched: a number that cannot be stored throws here, and nothing
        // has to be removed.
        meta = mesh.metaJson();
        cancelled();
        // Written from the mesh in pieces: the geometry is never held twice.
        mesh.byteSize();
        QString error;
        if (!ZarnPlatform::writeFileAtomicallyWith(
                target.bin, [&](QIODevice& out) { return mesh.writeTo(out); }, &error))
            throw failed(target.bin, error);
    }
    // The metadata last: only a complete pair carries the key's ".json".
    try {
        cancelled();
        QString error;
        if (!ZarnPlatform::writeFileAtomically(target.json, meta, &error))
            throw failed(target.json, error);
    } catch (...) {
        // By now the ".bin" is in place, so a failure or cancellation has to take it away again
        // before the same exception travels on.
        QFile::remove(target.bin);
        throw;
    }
    return result;
}

ZarnTask::Handle IfcMeshCache::ensure(const QString& path, const QString& folder, QObject* receiver,
                                      std::function<void(IfcMeshCacheResult)> onResult,
                                      std::function<void(const QString& message)> onError)
{
    Target target;
    QString failure;
    try {
        target = locate(path, folder);
        if (!target.cached && !QDir().mkpath(folder))
            failure = QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(folder);
    } catch (const ZarnError& e) {
        failure = e.message();
    }
    // A hit and a failure before the worker come back as a result would: later, on the
    // receiver's thread, and only while the receiver lives.
    if (!failure.isEmpty()) {
        QTimer::singleShot(0, receiver, [onError = std::move(onError), failure] { onError(failure); });
        return {};
    }
    if (target.cached) {
        QTimer::singleShot(0, receiver, [onResult = std::move(onResult), key = target.key] {
            IfcMeshCacheResult hit;
            hit.cached = true;
            hit.key = key;
            onResult(hit);
        });
        return {};
    }
    // The worker gets its own copies of the path and the target, because ensure has returned by
    // the time they are used.
    return ZarnTask::run(
        receiver, [path, target](const ZarnTask::Token& token) { return build(path, target, token); },
        [onResult = std::move(onResult)](IfcMeshCacheResult result) { onResult(std::move(result)); },
        [onError = std::move(onError)](std::exception_ptr error) { onError(ErrorLog::describe(error)); });
}

QString IfcMeshCache::defaultFolder()
{
    return QDir(ZarnPlatform::dataDirectory()).filePath(QStringLiteral("cache/ifc3d"));
}
