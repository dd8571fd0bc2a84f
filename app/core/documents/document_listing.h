#pragma once

#include "core/documents/document_records.h"
#include "core/util/zarn_time.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The project's folders by id, for every walk along parent ids. The first folder with an id
// counts. Every walk stops at a folder met again, so stored data with a parent cycle ends.
class DocumentFolderIndex {
public:
    DocumentFolderIndex() = default;
    // `projectFolders` in project-folder order (DocumentListing::projectFolders).
    explicit DocumentFolderIndex(QList<DocumentFolder> projectFolders);

    const QList<DocumentFolder>& folders() const { return m_folders; }
    const DocumentFolder* find(const QString& id) const;
    // The parent id of the folder with that id; nullopt at the top and for an unknown id.
    std::optional<QString> parentOf(const QString& id) const;
    // Ids of the folders whose parent is `parentId` (nullopt: the top level), in folder order.
    const QList<QString>& childrenOf(const std::optional<QString>& parentId) const;
    bool hasChildren(const QString& id) const { return !childrenOf(id).isEmpty(); }
    // The folder and every folder below it.
    QSet<QString> subtree(const QString& id) const;
    // Whether `folderId` is `targetId` or lies below it.
    bool isWithin(const QString& folderId, const QString& targetId) const;
    // Whether `candidateId` lies below `folderId` (a folder is not its own descendant).
    bool isDescendant(const QString& candidateId, const QString& folderId) const;
    // The folders from the top down to `id`, that one included; empty for an unknown id.
    QList<const DocumentFolder*> path(const QString& id) const;

private:
    QList<DocumentFolder> m_folders;
    QHash<QString, int> m_byId;
    QHash<QString, QList<QString>> m_children;
    QList<QString> m_topLevel;
};

// What the list of a document manager page shows.
struct DocumentListingInput {
    QString projectId;
    const QList<ManagedDocument>* documents = nullptr; // may hold other projects' documents
    const QList<DocumentPlanReference>* plans = nullptr;
    const DocumentFolderIndex* folders = nullptr;
    std::optional<QString> selectedFolderId;
    QString query; // the effective query
    QString sortOrder = QStringLiteral("Name");
    QString statusFilter = QStringLiteral("Alle Status");
    bool showTrash = false;
    bool showFavorites = false;
    bool showRecent = false;
    ZarnDateTime now; // local
};

namespace DocumentListing {

inline const QString allStatus = QStringLiteral("Alle Status");
inline const QString plansSectionLabel = QStringLiteral("PLÄNE AUS DEM PLANMANAGER");
inline const QString documentsSectionLabel = QStringLiteral("DOKUMENTE");
// A document counts as recent for this long after its last change.
inline constexpr qint64 recentSeconds = 1209600;

QStringList sortOrders();
QStringList statusFilters();
QStringList viewModes();

// The folders of the project by sortOrder, equal ones by name (UTF-16 code units).
QList<DocumentFolder> projectFolders(const QList<DocumentFolder>& folders, const QString& projectId);
// The page's own search text when it is not blank, else the shell's; trimmed and lower-cased.
QString effectiveQuery(const QString& searchText, const QString& shellQuery);
// The plans folder of a project: "system:<project>:03".
QString plansFolderId(const QString& projectId);

// Lower-cased text after the last "." of the current file name; empty without one.
QString extensionOf(const ManagedDocument& document);
bool isRecent(const ManagedDocument& document, const ZarnDateTime& now);

// The documents the list shows, filtered and sorted.
QList<const ManagedDocument*> visibleDocuments(const DocumentListingInput& input);
// The plans the list shows, in the order given.
QList<const DocumentPlanReference*> visiblePlans(const DocumentListingInput& input);

// "Alle Dokumente": the project's documents outside the trash plus every plan.
int allCount(const QList<ManagedDocument>& documents, const QString& projectId, int planCount);
int trashCount(const QList<ManagedDocument>& documents, const QString& projectId);

} // namespace DocumentListing
