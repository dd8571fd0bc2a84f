#pragma once

#include "core/documents/document_folders.h"
#include "core/documents/document_listing.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

enum class DocumentSection { all, favorites, recent, trash };

// One step of the breadcrumb: the root ("Dokumente", no id) or a folder.
struct DocumentCrumb {
    std::optional<QString> folderId;
    QString label;
    bool operator==(const DocumentCrumb&) const = default;
};

// The state of one document manager page: what it was given and what the user chose. Widget-free;
// the page keeps one and reads everything it shows from it.
class DocumentManagerState {
public:
    DocumentManagerState(QString projectId, QString projectLabel);

    // --- inputs (read afresh on every rebuild)
    // `folders` and `documents` may hold other projects' records.
    void setRecords(const QList<DocumentFolder>& folders, QList<ManagedDocument> documents);
    void setPlans(QList<DocumentPlanReference> plans) { m_plans = std::move(plans); }
    void setShellQuery(const QString& query) { m_shellQuery = query; }

    const QString& projectId() const { return m_projectId; }
    const QString& projectLabel() const { return m_projectLabel; }
    const DocumentFolderIndex& folders() const { return m_folders; }
    const QList<ManagedDocument>& documents() const { return m_documents; }
    const QList<DocumentPlanReference>& plans() const { return m_plans; }
    const QString& shellQuery() const { return m_shellQuery; }

    // --- the page's own state
    QSet<QString> requestedPaths;
    std::optional<QString> selectedFolderId;
    QString searchText;
    QSet<QString> expandedFolderIds;
    QSet<QString> batchSelection;
    std::optional<ManagedDocument> selectedDocument;
    QString sortOrder = QStringLiteral("Name");
    QString statusFilter = QStringLiteral("Alle Status");
    QString viewMode = QStringLiteral("Liste");
    bool showTrash = false;
    bool showFavorites = false;
    bool showRecent = false;

    // --- choices
    // "Alle Dokumente" clears the folder and the three flags; the others set their flag alone.
    void chooseSection(DocumentSection section);
    // The section shown: "all" while no flag is set.
    DocumentSection section() const;
    // A tap on a tree row: the folder is chosen, the flags cleared, a folder with children expanded.
    void tapFolder(const QString& folderId);
    // A breadcrumb button: the folder (null: none), flags unchanged.
    void chooseCrumb(const std::optional<QString>& folderId) { selectedFolderId = folderId; }
    // The chevron: expanded ↔ collapsed.
    void toggleExpanded(const QString& folderId);
    // Values outside the offered ones are kept out (the old choice stays).
    void chooseSort(const QString& order);
    void chooseStatus(const QString& status);
    void chooseView(const QString& mode);

    // --- what the page shows
    QString title() const;
    QList<DocumentCrumb> breadcrumb() const;
    // "Dateien hinzufügen": only while a folder is chosen.
    bool canAddFiles() const { return selectedFolderId.has_value(); }
    QString query() const { return DocumentListing::effectiveQuery(searchText, m_shellQuery); }
    QList<const ManagedDocument*> visibleDocuments() const;
    QList<const DocumentPlanReference*> visiblePlans() const;
    int allCount() const;
    int trashCount() const;
    QHash<QString, int> folderCounts() const;
    QList<DocumentTreeRow> treeRows() const;
    // The two lines of the empty state.
    QString emptyTitle() const;
    QString emptyHint() const;

    // --- folder operations: each gives the record the workspace stores, or nothing
    std::optional<DocumentFolder> newFolder(const QString& name) const;
    // After the new folder is stored: it is chosen, the flags stay.
    void folderCreated(const DocumentFolder& folder) { selectedFolderId = folder.id; }
    std::optional<DocumentFolder> renamedFolder(const QString& folderId, const QString& name) const;
    QList<DocumentFolder> moveTargets(const QString& folderId) const;
    std::optional<DocumentFolder> movedFolder(const QString& folderId, const std::optional<QString>& targetId) const;
    // Empty when the folder may go, else the refusal.
    QString deleteRefusal(const QString& folderId) const;
    // After the folder is gone: no folder is chosen when it was the chosen one.
    void folderDeleted(const QString& folderId);

    // Everything the page shows, for the probe and the tests.
    ordered_json describe() const;

private:
    DocumentListingInput listingInput() const;

    QString m_projectId;
    QString m_projectLabel;
    DocumentFolderIndex m_folders;
    QList<ManagedDocument> m_documents;
    QList<DocumentPlanReference> m_plans;
    QString m_shellQuery;
};
