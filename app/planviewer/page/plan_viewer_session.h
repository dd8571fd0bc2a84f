#pragma once

#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/plan_viewer_controllers.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PlanExportController;
class PlanInputRouter;
class PlanLvController;
class PlanMarkupController;
class PlanMenuController;
class PlanNavigationController;
class PlanPersistenceController;
class PlanProjectObjectController;
class PlanQuantityController;
class PlanRevisionController;
class PlanRoomController;
class PlanScaleController;
class PlanToolChestController;

// The plan viewer of one project without its widgets: it owns the plan document, the page state,
// the selection, the undo history and one controller per feature, wires them and tells the views
// what changed (changed()); questions go to the host. Widgets get their feature's controller and
// the model (model()) they read and follow, and callbacks for what another feature or the session
// does; what several features share (opening plans, the history, the drawing style, the pointer's
// queries) stays here.
class PlanViewerSession : public PlanViewerEvents, public PlanViewerServices {
    Q_OBJECT
public:
    explicit PlanViewerSession(PlanViewerParams params, QObject* parent = nullptr);
    ~PlanViewerSession() override;

    // Loads the state and starts the central pull; once, after the host is set.
    void start();

    const PlanViewerParams& params() const override { return m_params; }
    // The plan records; views read them, the operations change them, tell the views and save.
    PlanDocument& document() { return m_document; }
    const PlanDocument& document() const { return m_document; }
    // Read only: every change goes through an operation, which tells the views and saves.
    const PlanViewerPageState& state() const { return m_state; }
    const PlanSelection& selection() const { return m_selection; }
    const PlanHistory& history() const { return m_history; }
    // What the widgets read and follow; they change it through their feature's controller.
    PlanViewerModel model() { return parts().model(); }
    PdfViewerController& pdfController() override { return m_pdfController; }
    PdfViewerController& comparisonPdfController() override { return m_comparisonPdfController; }
    void setHost(PlanViewerSessionHost* host) { m_host = host; }
    PlanViewerSessionHost* host() const override { return m_host; }
    bool closed() const override { return m_closed; }
    QObject* lifetime() override { return this; }
    PlanViewerEvents& events() override { return *this; }
    std::optional<QPointF> pointerDocument() const override;

    // ---- The controllers ----
    PlanRevisionController& revisions() { return *m_revisions; }
    const PlanRevisionController& revisions() const { return *m_revisions; }
    PlanRoomController& rooms() { return *m_rooms; }
    const PlanRoomController& rooms() const { return *m_rooms; }
    PlanMarkupController& markups() { return *m_markups; }
    const PlanMarkupController& markups() const { return *m_markups; }
    PlanLvController& lv() { return *m_lv; }
    const PlanLvController& lv() const { return *m_lv; }
    PlanProjectObjectController& projectObjects() { return *m_projectObjects; }
    const PlanProjectObjectController& projectObjects() const { return *m_projectObjects; }
    PlanQuantityController& quantities() { return *m_quantities; }
    const PlanQuantityController& quantities() const { return *m_quantities; }
    PlanNavigationController& navigation() { return *m_navigation; }
    const PlanNavigationController& navigation() const { return *m_navigation; }
    PlanToolChestController& toolChest() { return *m_toolChest; }
    const PlanToolChestController& toolChest() const { return *m_toolChest; }
    PlanScaleController& scale() override { return *m_scale; }
    const PlanScaleController& scale() const { return *m_scale; }
    PlanPersistenceController& persistence() { return *m_persistence; }
    PlanExportController& exports() { return *m_exports; }
    PlanMenuController& menu() { return *m_menu; }
    // The pointer and the keys.
    PlanInputRouter& input() { return *m_input; }

    // ---- The selected records of the active plan ----
    PlanMeasurementPtr selectedMeasurement();
    std::optional<ZarnRoom> selectedRoom();
    std::optional<PlanProjectObject> selectedProjectObject();

    // ---- The view of the active plan ----
    void captureActiveViewState() override;
    void restoreActiveViewState() override;
    void syncOverlayView() override;
    void holdViewForRestore() override;

    // ---- Opening and closing plans ----
    void openPdf();
    void openPdfFromPath(const QString& path, const std::optional<QString>& name = std::nullopt,
                         const std::optional<QString>& planId = std::nullopt,
                         const std::optional<QString>& projectId = std::nullopt,
                         const std::optional<QString>& revision = std::nullopt,
                         const std::optional<QString>& revisionId = std::nullopt);
    void openProjectPlan();
    void openInitialPdf();
    void activatePdfIndex(int index) override;
    void closePlan(int index);
    void applyStablePlanIdentity(const QString& path, const std::optional<QString>& planId,
                                 const std::optional<QString>& projectId, const std::optional<QString>& revision,
                                 const std::optional<QString>& revisionId);
    void rehomePlan(const QString& oldPath, const QString& newPath);
    // The cached availability of a PDF path, tested on first use.
    PdfAvailability pdfAvailability(const QString& path);
    // Forgets the cached value so the next build tests the file again ("Erneut prüfen").
    void recheckPdf(const QString& path) override;
    // A file whose page the viewer gave up drawing: shown as unreadable until tested again.
    void markPdfDamaged(const QString& path);
    // A new viewer for the same file ("Plan neu laden").
    void reloadPdfViewer();
    // Reads the tail of the file for the encryption marker.
    static PdfAvailability testPdfFile(const QString& path);

    // ---- Saving; the rest is persistence()'s ----
    void scheduleSave() override;
    bool savePending() const;
    // Another writer is about to change the stored document: a pending save is written first.
    // done runs once it is stored (or failed), at once when nothing is pending.
    void flushSave(std::function<void()> done);
    // Reads the stored document again after such a writer, keeping the open plans and their view.
    // A save that became pending meanwhile is written before the read.
    void reloadState();
    // The dispose sequence: final save written before it returns. Runs once.
    void closeDown();

    // ---- Telling the views (PlanViewerServices) ----
    void notify(PlanChanges changes) override;
    void notify(PlanChanges changes, const QRectF& documentArea, double viewMargin) override;
    struct ChangedArea {
        QRectF document;
        double viewMargin = 0;
    };
    // The area of the change being told; none when it may lie anywhere.
    std::optional<ChangedArea> changedArea() const { return m_changedArea; }
    void showSnack(const QString& text, int milliseconds = 4000) override;
    void hideSnack() override;
    // Nothing once the viewer is closed.
    void showActionSnack(const QString& text, const QString& actionLabel, std::function<void()> onAction,
                         int milliseconds = 4000) override;
    void showInfo(const QString& text) override;

    // ---- History, tools and the drawing style (page/session_history.cpp) ----
    void undo() override;
    void redo() override;
    // Drops every undo and redo entry, as after a load; callers refresh.
    void clearHistory();
    // Adds the record to the active plan as a command (which tells the views); callers save.
    void addMarkupUndoable(const PlanMarkup& markup);
    void addMeasurementUndoable(const PlanMeasurementPtr& measurement);
    void setTool(PlanTool tool) override;
    void activateQuantityTool(const QuantityTool& tool);
    // One change of the current drawing style, which the next markup or measurement takes
    // (page/session_style_ops.cpp); the views follow. No undo entry and no save: the style is not
    // part of the stored state.
    void changeDrawingStyle(const std::function<void(PlanViewerPageState&)>& change);
    // The inspector palette's "Linie" or "Füllung"; nothing is saved (page/session_properties_ops.cpp).
    void setPropertiesEditsFill(bool fill);

    // ---- Operations one feature folder asks of another, which only the session joins ----
    // The media deletion of the keys (the markups' own).
    void deleteSelectedMedia();
    // Arms the preset's kind with its style (page/session_sidebar_ops.cpp).
    void activateMarkupPreset(const MarkupPreset& preset);
    // The armed markup style as a preset, or the armed measuring tool as a quantity tool, under a
    // name asked for.
    void saveCurrentAsTool();
    void loadCurrentUser();
    void editCurrentUserName();
    // The scale menu's calibration commands (the quantities controller's).
    void startReferenceCalibration();
    void removeCalibrationForCurrentPlan();
    void startLocalScaleRegion();

private:
    void handlePdfViewChanged();
    PlanViewerParts parts() { return {m_document, m_state, m_selection, m_history, *this}; }
    // The feature controllers the menu and the input router dispatch to; made before them.
    PlanViewerControllers controllers();

    // The controllers get the state and the selection handed in (parts()). Tests and benchmarks arrange states directly
    // (tests/planviewer/support/session_state_access.h).
    friend struct PlanViewerSessionTestAccess;

    PlanViewerParams m_params;
    PlanDocument m_document;
    PlanViewerPageState m_state;
    PlanSelection m_selection;
    // Not saved with the state.
    PlanHistory m_history;
    PdfViewerController m_pdfController;
    PdfViewerController m_comparisonPdfController;
    bool m_closed = false;
    bool m_started = false;
    std::unique_ptr<PlanRevisionController> m_revisions;
    std::unique_ptr<PlanRoomController> m_rooms;
    std::unique_ptr<PlanLvController> m_lv;
    std::unique_ptr<PlanMarkupController> m_markups;
    std::unique_ptr<PlanProjectObjectController> m_projectObjects;
    std::unique_ptr<PlanQuantityController> m_quantities;
    std::unique_ptr<PlanNavigationController> m_navigation;
    std::unique_ptr<PlanToolChestController> m_toolChest;
    std::unique_ptr<PlanPersistenceController> m_persistence;
    std::unique_ptr<PlanExportController> m_exports;
    std::unique_ptr<PlanMenuController> m_menu;
    std::unique_ptr<PlanScaleController> m_scale;
    PlanViewerSessionHost* m_host = nullptr;
    std::optional<ChangedArea> m_changedArea;
    std::unique_ptr<PlanInputRouter> m_input;
};
