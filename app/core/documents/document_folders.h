#pragma once

#include "core/documents/document_listing.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

enum class DocumentFolderIcon { folder, building, level };

// One row of the folder tree.
struct DocumentTreeRow {
    QString id;
    QString name;
    int depth = 0;
    int count = 0;
    bool hasChildren = false;
    bool expanded = false;
    bool isSystem = false;
    DocumentFolderIcon icon = DocumentFolderIcon::folder;

    bool operator==(const DocumentTreeRow&) const = default;
};

namespace DocumentFolders {

inline const QString notEmpty = QStringLiteral("Der Ordner ist nicht leer und kann deshalb nicht gelöscht werden.");

DocumentFolderIcon iconOf(const QString& folderId);

// Counts of every project folder: its documents outside the trash and those of the folders below
// it, and for the plans, building and level folders their plans.
QHash<QString, int> counts(const DocumentFolderIndex& folders, const QList<ManagedDocument>& documents,
                           const QString& projectId, const QList<DocumentPlanReference>& plans);

// The rows of the tree from the top level down, children of the expanded folders below them.
QList<DocumentTreeRow> treeRows(const DocumentFolderIndex& folders, const QSet<QString>& expanded,
                                const QHash<QString, int>& counts);

// A new own folder below `parentId` (nullopt: top level); nullopt for a blank name. Its sort
// order is the number of the project's folders plus 100.
std::optional<DocumentFolder> create(const QString& projectId, const QString& name,
                                     const std::optional<QString>& parentId, int projectFolderCount);
// The folder with the new name; nullopt for a blank name or a system folder.
std::optional<DocumentFolder> rename(const DocumentFolder& folder, const QString& name);
// Where a folder may go: every project folder but itself and those below it, in folder order.
QList<DocumentFolder> moveTargets(const DocumentFolderIndex& folders, const QString& folderId);
// The folder below `targetId` (nullopt: the top level); nullopt when that target is not allowed.
std::optional<DocumentFolder> move(const DocumentFolderIndex& folders, const DocumentFolder& folder,
                                   const std::optional<QString>& targetId);
// Empty when the folder may be deleted, else the German refusal. Trashed documents count.
QString deleteRefusal(const DocumentFolderIndex& folders, const QList<ManagedDocument>& documents,
                      const QString& projectId, const QString& folderId);

} // namespace DocumentFolders
