#pragma once

#include "core/documents/document_manager_state.h"
#include "core/ui/app_export.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class DocumentDetailsPanel;
class DocumentItemsView;
class DocumentPreviews;
class DocumentWorkspaceController;
class PreviewWorkspaceDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QHBoxLayout;
class QVBoxLayout;
class DocumentItemModel;
struct DocumentItemRow;

// What the page is given: where its records come from and what each change does. An action that
// changes records calls its `done` once the workspace is stored (false: it was not, and the
// operation stops there).
struct DocumentManagerInputs {
    using Done = std::function<void(bool stored)>;

    QString projectId;
    QString projectLabel;
    std::function<QList<DocumentFolder>()> folders;
    std::function<QList<ManagedDocument>()> documents;
    std::function<QList<DocumentPlanReference>()> plans;
    std::function<QString()> searchQuery;

    std::function<void(const DocumentFolder&, Done)> onFolderCreated;
    std::function<void(const DocumentFolder&, Done)> onFolderChanged;
    std::function<void(const QString& folderId, Done)> onFolderDeleted;

    // A new document, a changed one and one removed for good (no file is deleted).
    std::function<void(const ManagedDocument&, Done)> onDocumentAdded;
    std::function<void(const ManagedDocument&, Done)> onDocumentChanged;
    std::function<void(const ManagedDocument&, Done)> onDocumentDeleted;
    // The documents of one import, stored together; unset: each through onDocumentAdded.
    std::function<void(const QList<ManagedDocument>&, Done)> onDocumentsAdded;

    std::function<void(const QString& planId)> onOpenPlan;
    std::function<void(const QString& planId)> onDownloadPlan;
    std::function<void(const QString& planId)> onManagePlan;
    std::function<void(const QString& planId)> onDeletePlan;

    // Opens a file with the desktop's program.
    std::function<void(const QString& path)> onOpenPath;
    // The main window's: hands a preview to the detached document window; false when no window
    // could be opened (the shell has said so). Absent in the detached window.
    std::function<bool(const ManagedDocument&)> onRouteToDetachedWindow;
    // Opens a new detached window for the document and the workspace's list; absent there.
    std::function<void(const ManagedDocument&, const QList<ManagedDocument>&)> onOpenDetachedWorkspace;
    // Documents arriving from outside reach the open workspace through it; the page makes its own
    // when none is given.
    QPointer<DocumentWorkspaceController> workspaceController;

    std::function<void(const QString& text, int milliseconds)> showMessage;
};

// The module screen "Dokumente": sections and folder tree on the left, the project's plans and
// documents on the right. It stores nothing itself; every change goes through its inputs.
class ZARN_APP_EXPORT DocumentManagerPage : public QWidget {
    Q_OBJECT
public:
    explicit DocumentManagerPage(DocumentManagerInputs inputs, QWidget* parent = nullptr);
    ~DocumentManagerPage() override;

    const DocumentManagerState& state() const { return m_state; }
    DocumentManagerState& state() { return m_state; }

    // Reads the records again (after the workspace changed) and rebuilds.
    void reloadRecords();
    // Reads the plans and the shell's search text again and rebuilds.
    void reloadShellInputs();
    void rebuild();

    // The folder operations behind their dialogs.
    void createFolderNamed(const QString& name);
    void renameFolderTo(const QString& folderId, const QString& name);
    void moveFolderTo(const QString& folderId, const std::optional<QString>& targetId);
    void deleteFolder(const QString& folderId);
    // The dialogs.
    void askNewFolder();
    void askRename(const QString& folderId);
    void askMove(const QString& folderId);

    // The document dialogs, each answering as the user chose.
    void askEditDocument(const ManagedDocument& document,
                         std::function<void(const DocumentOperations::DocumentEdit&)> accepted);
    void askRemoveDocument(std::function<void()> accepted);
    void askEntry(const QString& title, const QStringList& entries, std::function<void(int)> chosen);

    // The ways out of the list: the preview (the detached window, else the workspace over the
    // whole window), the version history and the row menus by their entries' values.
    void previewDocument(const ManagedDocument& document);
    void showRevisionHistory(const ManagedDocument& document);
    void runDocumentMenu(const QString& documentId, const QString& value);
    void runPlanMenu(const QString& planId, const QString& value);
    // The PDF a revision's markups are drawn on, or none; handed to the workspace.
    void resolveMarkupPdf(const DocumentRevision& revision, QObject* receiver,
                          std::function<void(std::optional<QString>)> done);
    // A document from outside: pending for the open workspace, which is told.
    void openIncomingDocument(const ManagedDocument& document);
    DocumentWorkspaceController* workspaceController() const { return m_controller; }
    // The open preview workspace, null when none is open.
    PreviewWorkspaceDialog* workspace() const;
    DocumentItemsView* itemsView() const { return m_list; }
    DocumentDetailsPanel* detailsPanel() const { return m_details; }
    // What the details panel and the last version history show, for the probe.
    ordered_json describeDetails() const;
    ordered_json describeHistory() const;

    // How often the page rebuilt (tests, the probe).
    int rebuilds() const { return m_rebuilds; }
    // The file previews of this page's revisions; a fetched file rebuilds the page.
    DocumentPreviews* previews() const { return m_previews; }

private:
    QWidget* buildSidebar();
    QWidget* buildContent();
    void rebuildSidebar();
    void rebuildContent();
    void rebuildTree();
    void showFolderMenu(const QString& folderId, const QPoint& globalPos);
    void showPlanMenu(const QString& planId, const QPoint& globalPos);
    void showDocumentMenu(const QString& documentId, const QPoint& globalPos);
    void rebuildDetails();
    void openWorkspace(const ManagedDocument& document);
    QWidget* buildBatchBar(QWidget* parent);
    void rebuildBatchBar();
    DocumentOperationHooks operationHooks();
    void copyInBackground(const QString& source, const QString& target, std::function<void(QString)> done);
    void writeArchiveInBackground(const QString& target, const QList<DocumentArchive::Entry>& entries,
                                  std::function<void(QString)> done);
    void message(const QString& text, int milliseconds);

    DocumentManagerInputs m_inputs;
    DocumentManagerState m_state;
    DocumentPreviews* m_previews = nullptr;
    int m_rebuilds = 0;
    bool m_syncingTree = false;

    std::array<QPushButton*, 4> m_sections{};
    QTreeView* m_tree = nullptr;
    QStandardItemModel* m_treeModel = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_crumbs = nullptr;
    QPushButton* m_addFiles = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sort = nullptr;
    QComboBox* m_status = nullptr;
    std::array<QToolButton*, 3> m_views{};
    QStackedWidget* m_body = nullptr;
    DocumentItemsView* m_list = nullptr;
    DocumentItemModel* m_items = nullptr;
    DocumentDetailsPanel* m_details = nullptr;
    DocumentWorkspaceController* m_controller = nullptr;
    QPointer<PreviewWorkspaceDialog> m_workspace;
    std::optional<QString> m_historyDocumentId;
    // The list's rows of the documents, made when the records are read.
    std::shared_ptr<const QHash<QString, DocumentItemRow>> m_documentRows;
    // What the tree was last built from; an unchanged tree is not built again.
    struct TreeLook {
        QList<DocumentFolder> folders;
        QHash<QString, int> counts;
        QSet<QString> expanded;
        std::optional<QString> selected;
        bool operator==(const TreeLook&) const = default;
    };
    std::optional<TreeLook> m_treeLook;
    QWidget* m_batchBar = nullptr;
    QLabel* m_batchCount = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
};
