#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QObject;

// The test page's work on the reference models, without widgets: reading them into a project's
// model register and building their 3D meshes, each file timed. One file after another; the
// reading and the meshes run on task workers, the storing on the database worker. `lines` gets
// the result lines so far after each file, on the receiver's thread.
class ReferenceWork {
public:
    using Lines = std::function<void(const QStringList& lines)>;
    using Failed = std::function<void(std::exception_ptr error)>;

    // Reads and stores each model file (relative to root) for the project. With `report`, a
    // missing file gives "<name>: Datei fehlt" and a stored one its storeys, elements and times,
    // each line also a TEMPO entry; without it missing files are skipped silently. A failure
    // of a read or a save ends the import with `failed`.
    static void importModels(QObject* receiver, const QString& root, const QStringList& models,
                             const QString& projectId, bool report, Lines lines, std::function<void()> done,
                             Failed failed);

    // The six test models and then the IFC cases of the suite; files that do not exist are
    // skipped, a failing file gives its error line and the next one goes on.
    static QStringList meshFiles(const QString& root);
    // Makes sure each file's mesh is in the cache folder: "aus Cache", or the counts of a mesh
    // just built, then the time and the cache key.
    static void testMeshes(QObject* receiver, const QStringList& files, const QString& cacheFolder, Lines lines,
                           std::function<void()> done);
};
