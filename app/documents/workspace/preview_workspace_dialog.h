#pragma once

#include "core/documents/preview_workspace_state.h"
#include "core/ui/app_export.h"
#include "documents/workspace/workspace_markup_views.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>

class DocumentPreviews;
class DocumentWorkspaceController;
class DocumentWorkspaceStore;
class PdfViewerController;
class ProjectDock;
class RevisionCompareDialog;
class WorkspaceToolBar;
class WorkspaceToolsDrawer;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class ZarnElidedLabel;
class ZarnSnackBar;

// What the page gives the workspace.
struct PreviewWorkspaceInputs {
    ManagedDocument document;
    QString projectLabel;
    // The documents that may be opened as tabs, in the sidebar's order.
    QList<ManagedDocument> documents;
    // The page's preview builder; the workspace makes its own when none is given.
    QPointer<DocumentPreviews> previews;
    // The PDF to show and mark up for a revision, or none; answered on the UI thread. Default: the
    // file itself for a PDF, the office conversion for a Word file.
    std::function<void(const DocumentRevision&, QObject* receiver, std::function<void(std::optional<QString>)> done)>
        resolveMarkupPdf;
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
    QWidget* dockSlot() const;
    ProjectDock* projectDock() const { return m_dock; }
    // The open revision compare, null when none is open.
    RevisionCompareDialog* compareDialog() const;
    WorkspaceToolBar* toolBar() const { return m_toolBar; }
    WorkspaceToolsDrawer* toolsDrawer() const { return m_drawer; }
    // The marked preview shown now: one of the two, or neither while the PDF is resolved.
    ImageMarkupView* imageMarkupView() const { return m_imageView; }
    PdfMarkupViewer* pdfMarkupViewer() const { return m_pdfView; }
    // Runs a button's or tile's action for the selected document.
    void runAction(const WorkspaceToolButton& button);
    // How often a revision's PDF was asked for.
    int markupPdfRequests() const { return m_markupPdfRequests; }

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
    void buildMarkedPreview(const DocumentRevision& revision);
    void requestMarkupText(const QString& type, const QPointF& point, int page);
    void repaintMarkups();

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
    WorkspaceToolBar* m_toolBar = nullptr;
    WorkspaceToolsDrawer* m_drawer = nullptr;
    QPointer<ImageMarkupView> m_imageView;
    QPointer<PdfMarkupViewer> m_pdfView;
    // Per revision: the resolved PDF (none: no PDF) once known, and the viewer's controller.
    QHash<QString, std::optional<std::optional<QString>>> m_markupPdfs;
    QHash<QString, PdfViewerController*> m_pdfControllers;
    int m_markupPdfRequests = 0;
    ProjectDock* m_dock = nullptr;
    QPointer<RevisionCompareDialog> m_compare;
    QList<QWidget*> m_dividers;
    ZarnSnackBar* m_snack = nullptr;
};
