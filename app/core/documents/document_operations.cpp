/*
 * Builds changed copies of a document and the file names and ZIP archive that go with it. The
 * change functions take the document by value, set their fields, stamp `modifiedAt` and return the
 * copy, so a caller has to keep the result for the change to count. A new version is made in
 * steps: nextVersion() gives the number, revisionOf() collects the file's facts, and imported() or
 * withRevision() puts the revision into a document. The times set here come from stamp(), whose
 * last value is shared by the process behind a mutex.
 */
#include "core/documents/document_operations.h"

#include "core/domain/id_factory.h"
#include "core/files/zip_writer.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <mutex>

namespace DocumentOperations {

const QStringList& statuses()
{
    // A document stores its status as this very text, so rewording an entry leaves saved documents
    // with a value that is no longer in the list.
    static const QStringList list{QStringLiteral("Entwurf"), QStringLiteral("Zur Prüfung"),
                                  QStringLiteral("Freigegeben"), QStringLiteral("Aktuell"), QStringLiteral("Archiv")};
    return list;
}

const QStringList& accessLevels()
{
    static const QStringList list{QStringLiteral("Nur ansehen"), QStringLiteral("Ansehen und herunterladen"),
                                  QStringLiteral("Bearbeiten"), QStringLiteral("Freigeben"),
                                  QStringLiteral("Vollzugriff")};
    return list;
}

QString extension(const QString& fileName)
{
    // Only the last dot counts: "plan.tar.GZ" gives "gz", and ".env" gives "env" although
    // titleOf() keeps that name whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

QString titleOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not cut, since that would leave an empty title; "Plan.v2.pdf"
    // becomes "Plan.v2".
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString stamp()
{
    static std::mutex guard;
    static qint64 last = 0;
    std::lock_guard lock(guard);
    // Two calls in the same microsecond, or a clock that was set back, still move forward: with
    // `last` at 5000 and the clock at 4990 the result is 5001.
    last = std::max(last + 1, ZarnClock::nowLocal().microsSinceEpoch());
    return DocumentStamp::of(ZarnDateTime::fromMicrosSinceEpoch(last, false));
}

std::optional<DocumentRevision> revisionOf(const QString& path, qint64 version)
{
    const QFileInfo info(path);
    // A folder is refused as well as a missing file, so the result has to be tested before use.
    if (path.isEmpty() || !info.isFile() || !info.isReadable())
        return std::nullopt;
    DocumentRevision revision;
    revision.id = QStringLiteral("docrev_") + QString::number(ZarnIdFactory::uniqueMicros());
    revision.version = version;
    revision.fileName = info.fileName();
    // The path is kept as given and nothing is copied here, so the revision relies on the file
    // staying where it is.
    revision.localPath = path;
    revision.sizeBytes = info.size();
    revision.createdAt = stamp();
    return revision;
}

ManagedDocument imported(const QString& projectId, const QString& folderId, const DocumentRevision& revision)
{
    ManagedDocument document(QStringLiteral("document_") + QString::number(ZarnIdFactory::uniqueMicros()), projectId,
                             folderId, titleOf(revision.fileName), {revision});
    // Replaces the plain clock time the constructor set, so a new document joins the rising order
    // of stamp().
    document.createdAt = stamp();
    document.modifiedAt = document.createdAt;
    return document;
}

qint64 nextVersion(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    // Counts on from the last revision, not from the number of revisions: a list with versions 1,
    // 2 and 5 gives 6.
    return current ? current->version + 1 : 1;
}

ManagedDocument withRevision(ManagedDocument document, const DocumentRevision& revision)
{
    // The end of the list is what makes it current, because currentRevision() returns the last
    // entry.
    document.revisions.append(revision);
    document.modifiedAt = stamp();
    return document;
}

ManagedDocument edited(ManagedDocument document, const DocumentEdit& edit)
{
    document.title = edit.title.trimmed();
    document.status = edit.status;
    document.accessLevel = edit.accessLevel;
    document.description = edit.description.trimmed();
    document.modifiedAt = stamp();
    return document;
}

ManagedDocument favoriteToggled(ManagedDocument document)
{
    document.isFavorite = !document.isFavorite;
    document.modifiedAt = stamp();
    return document;
}

ManagedDocument trashed(ManagedDocument document)
{
    document.modifiedAt = stamp();
    // Copied, because a second stamp() call would give a later time.
    document.deletedAt = document.modifiedAt;
    return document;
}

ManagedDocument restored(ManagedDocument document)
{
    // inTrash() tests only this field. The folder id was never touched, so the document is back in
    // the folder it had.
    document.deletedAt.reset();
    document.modifiedAt = stamp();
    return document;
}

ManagedDocument moved(ManagedDocument document, const QString& folderId)
{
    document.folderId = folderId;
    document.modifiedAt = stamp();
    return document;
}

ManagedDocument withStatus(ManagedDocument document, const QString& status)
{
    document.status = status;
    document.modifiedAt = stamp();
    return document;
}

QString downloadName(const ManagedDocument& document, const DocumentRevision& revision)
{
    // Title "Grundriss", version 3 and file "eg.PDF" give "Grundriss-V3.pdf"; the stored file name
    // adds only its ending.
    QString name = ZarnPath::withoutReserved(document.title) + QStringLiteral("-V") + QString::number(revision.version);
    const QString ending = extension(revision.fileName);
    if (!ending.isEmpty())
        name += QLatin1Char('.') + ending;
    return name;
}

QString archiveEntryName(const ManagedDocument& document, const DocumentRevision& revision)
{
    return ZarnPath::withoutReserved(document.title + QStringLiteral("_V") + QString::number(revision.version) +
                                     QLatin1Char('_') + revision.fileName);
}

QString importStopped(const QString& fileName)
{
    return QStringLiteral("Import abgebrochen: „%1“ ist nicht mehr lesbar. Die Dateien davor wurden übernommen.")
        .arg(fileName);
}

} // namespace DocumentOperations

namespace DocumentArchive {

QList<Entry> merged(const QList<Entry>& entries)
{
    QList<Entry> out;
    QHash<QString, qsizetype> at;
    for (const Entry& entry : entries) {
        const auto found = at.constFind(entry.name);
        if (found != at.constEnd()) {
            // Names a, b, a give two entries, a with the path of the third and then b. Nothing is
            // removed from `out`, so the indexes in `at` stay right.
            out[*found] = entry;
            continue;
        }
        at.insert(entry.name, out.size());
        out.append(entry);
    }
    return out;
}

qint64 totalBytes(const QList<Entry>& entries)
{
    qint64 total = 0;
    // A file that does not exist has size 0 in Qt and adds nothing here instead of failing.
    for (const Entry& entry : entries)
        total += std::max<qint64>(0, QFileInfo(entry.path).size());
    return total;
}

void write(const QString& target, const QList<Entry>& entries,
           const std::function<bool(qint64 done, qint64 total)>& progress)
{
    if (entries.isEmpty())
        throw ZarnError(QStringLiteral("Das ZIP-Archiv enthält keine Dateien."));
    const QString temporary = ZarnPlatform::temporaryPathFor(target);
    const auto removeTemporary = [&temporary] { QFile::remove(temporary); };
    try {
        const qint64 total = totalBytes(entries);
        ZipWriter zip(temporary);
        for (const Entry& entry : merged(entries))
            zip.addFileFrom(entry.name, entry.path);
        ZipWriter::Progress watch;
        // The writer's value is scaled to bytes: 0.5 of 2000 is passed on as 1000. Without a
        // callback `watch` stays empty.
        if (progress)
            watch = [&progress, total](double done) { return progress(qint64(done * double(total)), total); };
        zip.finishFile(watch);
        QFile written(temporary);
        // The content has to reach the disk before the rename, or a power loss could leave the
        // target name on an incomplete archive.
        if (!written.open(QIODevice::ReadWrite) || !ZarnPlatform::syncToDisk(written))
            throw ZarnError(QStringLiteral("Das ZIP-Archiv konnte nicht auf den Datenträger geschrieben werden."));
        // Closed before the swap, since Windows normally refuses to rename a file that is held
        // open.
        written.close();
        QString error;
        if (!ZarnPlatform::replaceFile(temporary, target, &error))
            throw ZarnError(QStringLiteral("Das ZIP-Archiv konnte nicht gespeichert werden: ") + error);
        // Comes after the rename because it is the changed folder entry that is to be made
        // durable; its result does not decide the outcome.
        ZarnPlatform::syncFolder(QFileInfo(target).absolutePath());
    } catch (...) {
        // Unwinding has already destroyed `written` and `zip` when this runs, so the delete does
        // not meet this function's own open QFile. The error then goes on to the caller.
        removeTemporary();
        throw;
    }
}

} // namespace DocumentArchive
