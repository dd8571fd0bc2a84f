#pragma once

#include "core/util/zarn_task.h"

#include <QObject>
#include <QString>
#include <functional>

// What IfcMeshCache::ensure reports: whether the pair was there already, and the counts of a
// pair just built (all 0 when it was cached).
struct IfcMeshCacheResult {
    bool cached = false;
    qint64 elements = 0;
    QString key;
    qint64 skipped = 0;
    qint64 triangles = 0;
};

// Makes sure the tessellated mesh of an IFC file lies in a cache folder as the pair "<key>.bin"
// (geometry file) and "<key>.json" (metadata), the key standing for the file's path, size and
// modification time. The folder is the cache: nothing is kept in memory and no pair is ever
// deleted; a changed file gets a new key and a new pair beside the old one.
class IfcMeshCache {
public:
    // 16 hexadecimal digits of FNV-1a 64 over "g7|<path in lower case>|<size>|<ms>|false".
    static QString key(const QString& path, qint64 size, qint64 modifiedMs);

    // Where the pair of a file lies, and whether both files are there (the hit test: one status
    // query and two existence tests). Throws ZarnError when the IFC file is missing.
    struct Target {
        QString key;
        QString bin;
        QString json;
        bool cached = false;
    };
    static Target locate(const QString& path, const QString& folder);
    // The worker's part: reads and tessellates the file and writes both files atomically, the
    // ".bin" first and the ".json" last, so that a pair under the key is always complete. A
    // failure or a cancelled token leaves neither file of a new pair.
    static IfcMeshCacheResult build(const QString& path, const Target& target, const ZarnTask::Token& token = {});

    // The hit test on the calling thread; on a miss the folder is made and the pair built on the
    // task runner with progress and cancel. The result, or the German message of a failure (a
    // missing or unreadable file, no IFC file, a failed write), comes back on the receiver's
    // thread. A hit and a failure before the worker come back at once through the receiver's
    // event loop, with a handle of no task: only destroying the receiver stops that call.
    static ZarnTask::Handle ensure(const QString& path, const QString& folder, QObject* receiver,
                                   std::function<void(IfcMeshCacheResult)> onResult,
                                   std::function<void(const QString& message)> onError);

    // The folder "ifc3d" inside the folder "cache" of the data folder.
    static QString defaultFolder();
};
