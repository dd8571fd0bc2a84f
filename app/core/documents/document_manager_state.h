#pragma once

#include "core/documents/document_folders.h"
#include "core/documents/document_listing.h"
#include "core/documents/document_operations.h"
#include "core/format/zarn_json.h"
#include "core/platform/file_dialog_service.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

enum class DocumentSection { all, favorites, recent, trash };

// One step of the breadcrumb: the root ("Dokumente", no id) or a folder.
struct DocumentCrumb {
    std::optional<QString> folderId;
    QString label;
    bool operator==(const DocumentCrumb&) const = default;
};

// What the document operations ask of the page around them: the callbacks that store a change
// (each calls its `done` once the workspace is stored; false ends the operation there), the
// dialogs, the messages and the long work. Unset dialogs answer as cancelled.
struct DocumentOperationHooks {
    using Done = std::function<void(bool stored)>;
    using Change = std::function<void(const ManagedDocument&, Done)>;
    using Changes = std::function<void(const QList<ManagedDocument>&, Done)>;

    Change documentAdded;
    // The documents of one import, in order, stored together; unset: each through documentAdded.
    Changes documentsAdded;
    Change documentChanged;
    Change documentDeleted;

    std::function<std::optional<QStringList>(const FileDialogRequest&)> pickFiles;
    std::function<std::optional<QString>(const FileDialogRequest&)> saveFile;
    // Answers true when the file is (now) at the path; never before it returns. Unset: whether a
    // file lies there.
    std::function<void(const QString& path, std::function<void(bool)>)> ensureLocal;
    // "Dokument bearbeiten"; the answer only on "Speichern".
    std::function<void(const ManagedDocument&, std::function<void(const DocumentOperations::DocumentEdit&)>)> askEdit;
    // "Dokument entfernen?"; the answer only on "Entfernen".
    std::function<void(std::function<void()>)> confirmRemove;
    // A list dialog with its title; the answer only when an entry is chosen.
    std::function<void(const QString& title, const QStringList& entries, std::function<void(int index)>)> pickEntry;
    // Copies a file to the chosen path on a worker; `done` gets the error text, empty on success.
    std::function<void(const QString& source, const QString& target, std::function<void(QString)>)> copyFile;
    // Writes the archive on a worker with progress and a way to stop; `done` gets the error text,
    // empty on success, and is not called when the user stopped it.
    std::function<void(const QString& target, const QList<DocumentArchive::Entry>&, std::function<void(QString)>)>
        writeArchive;
    std::function<void(const QString& text, int milliseconds)> message;
    std::function<void()> rebuild;
    QWidget* dialogParent = nullptr;
};

// The state of one document manager page: what it was given and what the user chose. Widget-free;
// the page keeps one and reads everything it shows from it.
class DocumentManagerState {
public:
    DocumentManagerState(QString projectId, QString projectLabel);
    ~DocumentManagerState();
    // The operations' callbacks hold on to the state; it stays where it was made.
    DocumentManagerState(const DocumentManagerState&) = delete;
    DocumentManagerState& operator=(const DocumentManagerState&) = delete;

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

    // --- document operations; each hands its changes to the hooks one after the other and
    // rebuilds at its end while the state lives
    void setHooks(DocumentOperationHooks hooks) { m_hooks = std::move(hooks); }
    const DocumentOperationHooks& hooks() const { return m_hooks; }
    const ManagedDocument* findDocument(const QString& documentId) const;
    void importDocuments();
    void addRevision(const ManagedDocument& document);
    void editDocument(const ManagedDocument& document);
    void toggleFavorite(const ManagedDocument& document);
    void downloadRevision(const ManagedDocument& document, const DocumentRevision& revision);
    void moveToTrash(const ManagedDocument& document);
    void restoreDocument(const ManagedDocument& document);
    void deleteDocument(const ManagedDocument& document);
    void moveDocument(const ManagedDocument& document);
    // The project's folders as the move dialogs list them.
    QList<DocumentFolder> folderChoices() const;
    // The page's documents whose ids are selected, in list order.
    QList<ManagedDocument> selectedDocuments() const;
    void toggleSelected(const QString& documentId);
    void clearSelection();
    void batchStatus();
    void batchMove();
    void batchTrash();
    void batchDownload();
    // Operations started and not yet ended (waiting on a dialog does not count).
    int running() const { return *m_running; }

    // Everything the page shows, for the probe and the tests.
    ordered_json describe() const;

private:
    DocumentListingInput listingInput() const;
    // Hands the documents to `change` one after the other, each changed by `step` when its
    // turn comes; `finished` runs after the last one was stored, while the state lives.
    void changeInTurn(QList<ManagedDocument> documents, const std::function<ManagedDocument(ManagedDocument)>& step,
                      const DocumentOperationHooks::Change& change,
                      std::function<void(DocumentManagerState&)> finished);
    void changeOne(const ManagedDocument& document, const std::function<ManagedDocument(ManagedDocument)>& step);
    void collectArchive(std::shared_ptr<QList<ManagedDocument>> documents, qsizetype at,
                        std::shared_ptr<QList<DocumentArchive::Entry>> entries);
    // Counts the operation as running until the last copy of the guard goes.
    std::shared_ptr<void> runningGuard() const;

    DocumentOperationHooks m_hooks;
    std::shared_ptr<DocumentManagerState*> m_self;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);

    QString m_projectId;
    QString m_projectLabel;
    DocumentFolderIndex m_folders;
    QList<ManagedDocument> m_documents;
    QList<DocumentPlanReference> m_plans;
    QString m_shellQuery;
};
