#pragma once

#include "core/documents/document_records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The rules of the changes the document manager makes to one document: new documents and
// versions from files, the edit fields, favourite, trash, moves and status, and the names a
// download and the ZIP of a selection give the files. Widget-free; nothing here stores anything.
namespace DocumentOperations {

// The status values and access levels in the order every picker shows them.
const QStringList& statuses();
const QStringList& accessLevels();

// The text after the last "." lower-cased; empty without a dot or with one at the end.
QString extension(const QString& fileName);
// The file name cut before its last ".", unless that dot is the first character or there is none.
QString titleOf(const QString& fileName);

// A local time stamp that is later than every one this process gave before, so two changes one
// after the other never share a `modifiedAt`.
QString stamp();

// The revision of the file at `path` with that version; nothing when the file cannot be read now
// (it went after it was chosen).
std::optional<DocumentRevision> revisionOf(const QString& path, qint64 version);
// A new document of one imported revision, its title from the file name.
ManagedDocument imported(const QString& projectId, const QString& folderId, const DocumentRevision& revision);
// The current version + 1, or 1 without revisions.
qint64 nextVersion(const ManagedDocument& document);
// The revision appended as the current one.
ManagedDocument withRevision(ManagedDocument document, const DocumentRevision& revision);

// The four fields of the edit dialog.
struct DocumentEdit {
    QString title;
    QString status;
    QString accessLevel;
    QString description;
};
// Title and description trimmed (an empty title stays empty), status and level as given.
ManagedDocument edited(ManagedDocument document, const DocumentEdit& edit);
ManagedDocument favoriteToggled(ManagedDocument document);
// Trashed: `deletedAt` and `modifiedAt` one and the same stamp.
ManagedDocument trashed(ManagedDocument document);
ManagedDocument restored(ManagedDocument document);
ManagedDocument moved(ManagedDocument document, const QString& folderId);
ManagedDocument withStatus(ManagedDocument document, const QString& status);

// "<title>-V<version>.<extension>", the title's forbidden characters as "_", no ".…" without an
// extension.
QString downloadName(const ManagedDocument& document, const DocumentRevision& revision);
// "<title>_V<version>_<file name>" with every forbidden character as "_".
QString archiveEntryName(const ManagedDocument& document, const DocumentRevision& revision);

inline const QString archiveName = QStringLiteral("ZARNOVA_Dokumente.zip");
inline const QString missingFile = QStringLiteral("Die Originaldatei wurde nicht gefunden.");
// The import met a file that is gone.
QString importStopped(const QString& fileName);

} // namespace DocumentOperations

// The ZIP of a selection: one entry per name at the top level, written from the files.
namespace DocumentArchive {

struct Entry {
    QString name;
    QString path;
    bool operator==(const Entry&) const = default;
};

// The entries in the given order; a later entry with an earlier one's name takes its place.
QList<Entry> merged(const QList<Entry>& entries);
// The sum of the files' sizes.
qint64 totalBytes(const QList<Entry>& entries);
// Writes the archive to a temporary file beside `target`, each entry deflated from its file in
// pieces, and renames it over `target` when complete. `progress` gets the bytes done and may
// answer false to stop, which leaves `target` as it was. Throws ZarnError (also when stopped).
void write(const QString& target, const QList<Entry>& entries,
           const std::function<bool(qint64 done, qint64 total)>& progress = {});

} // namespace DocumentArchive
