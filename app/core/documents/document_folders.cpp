/*
 * Works out what a project's folder tree shows and which edits to it are allowed. counts turns
 * documents and plans into one number per folder, and treeRows takes that map and walks the index
 * depth first into flat rows with a depth. The editing functions check their rule and hand back a
 * changed copy or nullopt, so nothing here alters the index and the caller has to store the
 * result. Plan folders are recognised only by the prefix of their id.
 */
#include "core/documents/document_folders.h"

#include "core/domain/id_factory.h"

namespace {

const QString buildingPrefix = QStringLiteral("plan-building:");
const QString levelPrefix = QStringLiteral("plan-level:");

} // namespace

DocumentFolderIcon DocumentFolders::iconOf(const QString& folderId)
{
    if (folderId.startsWith(levelPrefix))
        return DocumentFolderIcon::level;
    if (folderId.startsWith(buildingPrefix))
        return DocumentFolderIcon::building;
    return DocumentFolderIcon::folder;
}

QHash<QString, int> DocumentFolders::counts(const DocumentFolderIndex& folders, const QList<ManagedDocument>& documents,
                                            const QString& projectId, const QList<DocumentPlanReference>& plans)
{
    // Documents per folder id without those below, so each folder's total can be summed from its
    // subtree afterwards. The plans further down are taken as given, without a project check.
    QHash<QString, int> direct;
    for (const ManagedDocument& document : documents)
        if (document.projectId == projectId && !document.inTrash())
            ++direct[document.folderId];
    QHash<QString, int> byBuilding;
    QHash<QString, int> byLevel;
    for (const DocumentPlanReference& plan : plans) {
        ++byBuilding[plan.buildingId];
        ++byLevel[plan.levelId];
    }
    const QString plansFolder = DocumentListing::plansFolderId(projectId);
    QHash<QString, int> counts;
    for (const DocumentFolder& folder : folders.folders()) {
        // An id listed twice keeps its first count; the subtree would be the same anyway.
        if (counts.contains(folder.id))
            continue;
        int count = 0;
        for (const QString& id : folders.subtree(folder.id))
            count += direct.value(id);
        // Plans are added to the folder's own number only, not through the subtree sum, so none is
        // counted twice. With five plans, two of them in building b1, the plans folder gets 5 and
        // "plan-building:b1" gets 2, each on top of its documents.
        if (folder.id == plansFolder)
            count += static_cast<int>(plans.size());
        else if (folder.id.startsWith(buildingPrefix))
            count += byBuilding.value(folder.id.mid(buildingPrefix.size()));
        else if (folder.id.startsWith(levelPrefix))
            count += byLevel.value(folder.id.mid(levelPrefix.size()));
        counts.insert(folder.id, count);
    }
    return counts;
}

namespace {

void appendRows(const DocumentFolderIndex& folders, const QSet<QString>& expanded, const QHash<QString, int>& counts,
                const std::optional<QString>& parent, int depth, QSet<QString>& shown, QList<DocumentTreeRow>& rows)
{
    for (const QString& id : folders.childrenOf(parent)) {
        // A folder met again (stored data with a parent cycle) is not walked twice.
        if (shown.contains(id))
            continue;
        shown.insert(id);
        // No null check is needed, as childrenOf only returns ids that the index can find.
        const DocumentFolder* folder = folders.find(id);
        DocumentTreeRow row;
        row.id = id;
        row.name = folder->name;
        row.depth = depth;
        row.count = counts.value(id);
        row.hasChildren = folders.hasChildren(id);
        // An id left in the expanded set after its last child has gone does not make the row look
        // open.
        row.expanded = row.hasChildren && expanded.contains(id);
        row.isSystem = folder->isSystem;
        row.icon = DocumentFolders::iconOf(id);
        rows.append(row);
        // Children follow their parent's row directly, so the flat list reads as a tree through
        // depth alone. Folders below a closed one get no row.
        if (row.expanded)
            appendRows(folders, expanded, counts, id, depth + 1, shown, rows);
    }
}

} // namespace

QList<DocumentTreeRow> DocumentFolders::treeRows(const DocumentFolderIndex& folders, const QSet<QString>& expanded,
                                                 const QHash<QString, int>& counts)
{
    QList<DocumentTreeRow> rows;
    QSet<QString> shown;
    appendRows(folders, expanded, counts, std::nullopt, 0, shown, rows);
    return rows;
}

std::optional<DocumentFolder> DocumentFolders::create(const QString& projectId, const QString& name,
                                                      const std::optional<QString>& parentId, int projectFolderCount)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    DocumentFolder folder;
    folder.id = QStringLiteral("folder_") + QString::number(ZarnIdFactory::uniqueMicros());
    folder.projectId = projectId;
    folder.parentId = parentId;
    folder.name = trimmed;
    folder.isSystem = false;
    // With 12 folders in the project the new one gets 112. The parent id is taken over unchecked.
    folder.sortOrder = projectFolderCount + 100;
    return folder;
}

std::optional<DocumentFolder> DocumentFolders::rename(const DocumentFolder& folder, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || folder.isSystem)
        return std::nullopt;
    DocumentFolder renamed = folder;
    renamed.name = trimmed;
    return renamed;
}

QList<DocumentFolder> DocumentFolders::moveTargets(const DocumentFolderIndex& folders, const QString& folderId)
{
    QList<DocumentFolder> targets;
    // Leaving out the folder and its descendants keeps a move from closing a parent cycle. The
    // present parent stays in the list.
    for (const DocumentFolder& candidate : folders.folders())
        if (candidate.id != folderId && !folders.isDescendant(candidate.id, folderId))
            targets.append(candidate);
    return targets;
}

std::optional<DocumentFolder> DocumentFolders::move(const DocumentFolderIndex& folders, const DocumentFolder& folder,
                                                    const std::optional<QString>& targetId)
{
    if (folder.isSystem)
        return std::nullopt;
    // Applies the rule of moveTargets again, and also refuses a target the index does not know.
    // Without a target these checks are skipped, since the top level cannot lie below the folder.
    if (targetId && (*targetId == folder.id || !folders.find(*targetId) || folders.isDescendant(*targetId, folder.id)))
        return std::nullopt;
    DocumentFolder moved = folder;
    moved.parentId = targetId;
    return moved;
}

QString DocumentFolders::deleteRefusal(const DocumentFolderIndex& folders, const QList<ManagedDocument>& documents,
                                       const QString& projectId, const QString& folderId)
{
    bool hasChild = false;
    for (const DocumentFolder& folder : folders.folders())
        if (folder.parentId == folderId)
            hasChild = true;
    // Trashed documents are not skipped here, unlike in counts, so a folder displayed with 0 can
    // still be refused.
    for (const ManagedDocument& document : documents)
        if (document.projectId == projectId && document.folderId == folderId)
            return notEmpty;
    return hasChild ? notEmpty : QString();
}
