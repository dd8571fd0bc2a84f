#pragma once

#include "core/documents/preview_workspace_state.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class DocumentPreviews;
class DocumentWorkspaceController;
class DocumentWorkspaceStore;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class ZarnElidedLabel;

// What the page gives the workspace.
struct PreviewWorkspaceInputs {
    ManagedDocument document;
    QString projectLabel;
    // The documents that may be opened as tabs, in the sidebar's order.
    QList<ManagedDocument> documents;
    // The page's preview builder; the workspace makes its own when none is given.
    QPointer<DocumentPreviews> previews;
    std::function<void(const QString& path)> onOpenPath;
    std::function<void(const ManagedDocument&)> onDownload;
    // Absent in the detached window.
    std::function<void(const ManagedDocument&, const QList<ManagedDocument>&)> onDetach;
    // Required: documents that arrive while the workspace is open.
    QPointer<DocumentWorkspaceController> controller;
    // Default: the process's store.
    DocumentWorkspaceStore* store = nullptr;
};

// The document preview workspace: a dialog over the whole window with header, breadcrumb, the
// tool bar's place, the tabs and the work area laid out by its width.
class ZARN_APP_EXPORT PreviewWorkspaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWorkspaceDialog(PreviewWorkspaceInputs inputs, QWidget* parent = nullptr);
    ~PreviewWorkspaceDialog() override;

    PreviewWorkspaceState& state() { return *m_state; }
    const PreviewWorkspaceState& state() const { return *m_state; }
    // The work area's width as laid out now.
    int workAreaWidth() const;
    // The place of the tool bar and of the project dock.
    QWidget* toolBarSlot() const { return m_toolBarSlot; }
    QWidget* dockSlot() const { return m_dock; }

    static constexpr const char* tabMimeType = "application/x-zarnova-document-tab";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    void rebuild();
    void rebuildTabs();
    void rebuildSidebar();
    void rebuildPreview();
    void restyle();
    void layoutWorkArea();
    void coverWindow();

    PreviewWorkspaceInputs m_inputs;
    PreviewWorkspaceState* m_state = nullptr;
    DocumentPreviews* m_previews = nullptr;
    ZarnElidedLabel* m_subtitle = nullptr;
    ZarnElidedLabel* m_crumbProject = nullptr;
    ZarnElidedLabel* m_crumbDocument = nullptr;
    QList<QLabel*> m_muted;
    QLabel* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_crumbIcon = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_toolBarSlot = nullptr;
    QWidget* m_tabStrip = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QToolButton* m_addTab = nullptr;
    QWidget* m_workArea = nullptr;
    QWidget* m_sidebar = nullptr;
    QLabel* m_sidebarCount = nullptr;
    QLineEdit* m_sidebarSearch = nullptr;
    QVBoxLayout* m_sidebarRows = nullptr;
    QWidget* m_preview = nullptr;
    QString m_previewKey;
    QPointer<QWidget> m_markupLayer;
    QWidget* m_dock = nullptr;
    QLabel* m_dockTitle = nullptr;
    QLabel* m_dockBody = nullptr;
    QList<QWidget*> m_dividers;
};
