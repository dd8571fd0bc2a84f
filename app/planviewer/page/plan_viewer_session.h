#pragma once

#include "core/plan/planviewer_storage.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/plan_viewer_session_host.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PdfTextSearcher;
class PlanInputRouter;
class PlanLvController;
class PlanNavigationController;
class PlanProjectObjectController;
class PlanQuantityController;
class PlanRevisionController;
class PlanRoomController;
class PlanThumbnailCache;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWidget;
struct RoomStampReview;
struct DoorSchedule;
struct DoorScheduleCounts;
struct FileDialogRequest;
struct MarkupListEntry;
struct PlanMenu;

// The plan viewer of one project without its widgets: the state, the operations on it, the undo
// history, saving and loading, the issue mirror. Views observe changed(); questions go to the
// host. The operations carry the names of the page's operations.
class PlanViewerSession : public QObject {
    Q_OBJECT
public:
    explicit PlanViewerSession(PlanViewerParams params, QObject* parent = nullptr);
    ~PlanViewerSession() override;

    // Loads the state and starts the central pull; once, after the host is set.
    void start();

    static constexpr int saveDelayMs = 350;
    static constexpr int centralPullIntervalMs = 3000;

    const PlanViewerParams& params() const { return m_params; }
    // Read only: every change goes through an operation, which tells the views and saves.
    const PlanViewerPageState& state() const { return m_state; }
    PdfViewerController& pdfController() { return m_pdfController; }
    PdfViewerController& comparisonPdfController() { return m_comparisonPdfController; }

    // Accessors of the active plan.
    std::optional<QString> activePlanPath() const;
    MarkupList activeMarkups();
    MeasurementList activeMeasurements();
    RoomList activeRooms();
    ProjectObjectList activeProjectObjects();
    AdjustmentList activeAdjustments();
    std::optional<PlanCalibration> activeCalibration() const;
    std::optional<PlanRecord> activePlanRecord() const;
    QString activeSelectedScale() const;
    double scaleFactor() const;
    PlanMeasurementPtr selectedMeasurement();
    std::optional<ZarnRoom> selectedRoom();
    std::optional<PlanProjectObject> selectedProjectObject();
    std::vector<PlanProjectObject> allProjectObjects() const;
    QString objectDisplayId(const PlanProjectObject& object) const;
    static QString formatDate(const std::optional<ZarnDateTime>& date);

    // View of the active plan.
    void captureActiveViewState();
    void restoreActiveViewState();

    // Opening and closing plans.
    void openPdf();
    void openPdfFromPath(const QString& path, const std::optional<QString>& name = std::nullopt,
                         const std::optional<QString>& planId = std::nullopt,
                         const std::optional<QString>& projectId = std::nullopt,
                         const std::optional<QString>& revision = std::nullopt,
                         const std::optional<QString>& revisionId = std::nullopt);
    void openProjectPlan();
    void openInitialPdf();
    void activatePdfIndex(int index);
    void closePlan(int index);
    void applyStablePlanIdentity(const QString& path, const std::optional<QString>& planId,
                                 const std::optional<QString>& projectId, const std::optional<QString>& revision,
                                 const std::optional<QString>& revisionId);
    void rehomePlan(const QString& oldPath, const QString& newPath);

    // The cached availability of a PDF path, tested on first use.
    PdfAvailability pdfAvailability(const QString& path);
    // Forgets the cached value so the next build tests the file again ("Erneut prüfen").
    void recheckPdf(const QString& path);
    // A file whose page the viewer gave up drawing: shown as unreadable until tested again.
    void markPdfDamaged(const QString& path);
    // A new viewer for the same file ("Plan neu laden").
    void reloadPdfViewer();
    // Reads the tail of the file for the encryption marker.
    static PdfAvailability testPdfFile(const QString& path);

    // The state document.
    ordered_json currentProjectStateData();
    int applyStateData(const ordered_json& document, const PerformanceBookShelf* books = nullptr);

    // Saving and loading.
    void scheduleSave();
    bool savePending() const;
    // Another writer is about to change the stored document: a pending save is written first.
    // done runs once it is stored (or failed), at once when nothing is pending.
    void flushSave(std::function<void()> done);
    // Reads the stored document again after such a writer, keeping the open plans and their view.
    // A save that became pending meanwhile is written before the read.
    void reloadState();
    // The dispose sequence: final save written before it returns. Runs once.
    void closeDown();

    // The issue exchange with the store.
    void mirrorProjectIssues(std::function<void(bool)> done = {});
    void pullCentralIssueUpdates(std::function<void()> done = {});
    void restoreProjectObjectsFromCentral(std::function<void()> done = {});

    // Tells the views what changed; refresh() names everything.
    void notify(PlanChanges changes);
    // A change confined to a document area, which views may repaint alone; what is drawn there
    // reaches up to viewMargin view pixels beyond it (half a stroke's width).
    void notify(PlanChanges changes, const QRectF& documentArea, double viewMargin);
    struct ChangedArea {
        QRectF document;
        double viewMargin = 0;
    };
    // The area of the change being told; none when it may lie anywhere.
    std::optional<ChangedArea> changedArea() const { return m_changedArea; }
    void refresh() { notify(PlanChange::all); }
    bool closed() const { return m_closed; }
    void setHost(PlanViewerSessionHost* host) { m_host = host; }
    PlanViewerSessionHost* host() const { return m_host; }

    // ---- Tabs (page/session_files.cpp) ----
    void startTabDrag(const QString& path);
    void updateTabDrag(double delta, double tabWidth);
    void endTabDrag();

    // ---- Plan file actions and the cloud fetch (page/session_files.cpp) ----
    void fetchFromCloud(const QString& path);
    // The active plan's file when it exists; a missing file is reported with a snack bar.
    std::optional<QString> activePlanFile();
    void openActivePlanOriginal();
    void printActivePlan();
    void downloadActivePlan();
    // The suggested file name of a copy of the active plan.
    static QString downloadFileName(const QString& name);

    // ---- Snack bar, status bar and scale menu ----
    void showSnack(const QString& text, int milliseconds = 4000);
    void hideSnack();
    // A message with an action for the given time; the action runs only while the viewer is open.
    // Nothing once it is closed.
    void showActionSnack(const QString& text, const QString& actionLabel, std::function<void()> onAction,
                         int milliseconds = 4000);
    QString scaleLabel() const;
    std::optional<QString> activeScaleSource() const;
    QString scaleTooltip() const;
    // A scale value "1:N" chosen by hand in the scale menu.
    void setScaleByHand(const QString& value);
    // ---- The title block scale (page/session_title_block_ops.cpp) ----
    // Called whenever the active plan's view is restored: reads the title block once per plan
    // and session, silently, unless the plan's scale has a source, is fixed by the user or
    // something was measured on it.
    void checkTitleBlockScale(const QString& path);
    // Reads the plan's scale off the UI thread; interactive reads the file again and tells the
    // user what it found.
    void readTitleBlockScale(const QString& path, bool interactive);
    // 6 s; with an action label and an action the message stays until acted on or dismissed.
    void titleBlockSnack(const QString& message, const QString& actionLabel = {}, std::function<void()> action = {});
    void chooseTitleBlockScale(const QString& path, const QList<int>& candidates);
    // The scale 1:denominator chosen by the user; the calibration goes.
    void applyChosenScale(const QString& path, int denominator);
    bool planHasMeasuredContent(const QString& path) const;
    bool scaleFixedByUser(const QString& path) const;
    static QString measurementValue(const PlanMeasurement& measurement);

    // ---- History and undoable edits (page/session_history.cpp) ----
    // Deleting and duplicating measurements are in measurements/session_measurement_ops.cpp, the
    // project object operations in project_objects/session_object_ops.cpp.
    void pushHistory(std::function<void()> undo, std::function<void()> redo);
    void undo();
    void redo();
    // Drops every undo and redo entry, as after a load; callers refresh.
    void clearHistory();
    void addMarkupUndoable(const PlanMarkup& markup);
    void addMeasurementUndoable(const PlanMeasurementPtr& measurement);
    void deleteSelectedMeasurement();
    void duplicateSelectedMeasurement();
    void setTool(PlanTool tool);
    void activateQuantityTool(const QuantityTool& tool);
    // One change of the current drawing style, which the next markup or measurement takes
    // (page/session_style_ops.cpp); the views follow. No undo entry and no save: the style is not
    // part of the stored state.
    void changeDrawingStyle(const std::function<void(PlanViewerPageState&)>& change);
    // Only the fields of work in progress; callers refresh.
    void clearInProgressMeasurement();
    // The room trace, the pending markup points and the measurement in progress; only the fields.
    void endDrawingInProgress();
    QStringList quantityToolGroups() const;
    double scaleFactorAt(const QPointF& point) const;
    double scaleFactorForPoints(const QList<QPointF>& points) const;
    QString lvLabel(const std::optional<QString>& lvPositionId) const;

    // ---- Keyboard input (interaction/session_keys.cpp) ----
    bool handleKeyEvent(QKeyEvent* event);
    // The key presses the session acts on; mirrors handleKeyEvent without changing anything.
    bool claimsKey(const QKeyEvent* event) const;
    void togglePrecisionZoom();

    // ---- Operations of markups, measurements and rooms the keys call ----
    // In markups/session_markup_ops.cpp, interaction/session_view_ops.cpp (page, focus mode, text
    // search, points in progress), measurements/session_measurement_ops.cpp (calibration and scale
    // regions) and rooms/session_room_ops.cpp.
    std::optional<PlanMarkup> selectedMediaMarkup();
    PlanMarkup cloneMarkup(const PlanMarkup& markup, const std::optional<ZarnDateTime>& createdAt = std::nullopt,
                           const std::optional<QString>& id = std::nullopt) const;
    void duplicateSelectedMarkup();
    void deleteSelectedMedia();
    // ---- The media layer's pointer (markups/session_media_ops.cpp) ----
    // A press on a shown picture (view point): true when one lies there, so the viewer does not
    // pan. With the select tool, on a turned selected picture where it reaches beyond its gesture
    // shield, the layer's own drag begins.
    bool pressMediaLayer(const QPointF& viewPoint);
    // A step of the layer's own drag; false when none goes on.
    bool moveMediaLayer(const QPointF& viewPoint);
    bool releaseMediaLayer();
    // Review of the active plan's markups, each change one undo step. True when an entry was made.
    bool setMarkupStatus(const QString& markupId, MarkupReviewStatus status);
    // The undo step, redraw and save after the review section changed the markup (`before` is how
    // it was).
    void markupReviewChanged(const QString& markupId, const PlanMarkup& before);

    // ---- The inspector's edits (page/session_properties_ops.cpp) ----
    // Each changes the active plan's record with the id in place, pushes no undo entry and
    // schedules a save; false when the plan holds no such record.
    bool editMarkup(const QString& markupId, const std::function<void(PlanMarkup&)>& change);
    bool editMeasurement(const QString& measurementId, const std::function<void(PlanMeasurement&)>& change);
    // "Text bearbeiten": the dialog over the markup's text; what it returns replaces the text.
    void editMarkupText(const QString& markupId);
    // The palette's "Linie" or "Füllung"; nothing is saved.
    void setPropertiesEditsFill(bool fill);

    // ---- The markup list of the active plan (markups/session_markup_list_ops.cpp) ----
    // One row per markup, then one per measurement, in stored order; empty without a plan.
    QList<MarkupListEntry> markupListEntries();
    // The LV position's number and title joined with " · "; empty for none.
    QString lvLabelFor(const std::optional<QString>& lvPositionId) const;
    // Asks where to save the CSV of the rows and writes it there.
    void exportMarkupList(const QList<MarkupListEntry>& entries);
    // A status chosen in a row: the review of the row's markup on the active plan, when it differs.
    void setMarkupStatusFromList(const MarkupListEntry& entry, MarkupReviewStatus status);
    // Selects the row's record and, after the next frame, centres the view on it at zoom 2 or more.
    void selectFromMarkupList(const MarkupListEntry& entry);
    // The row's point in document units; none once its record is gone.
    std::optional<QPointF> markupListCenter(const MarkupListEntry& entry);

    // The main view's text searcher: made on first use while the view is ready and replaced when
    // its document changes; null before. Its changes are relayed by textSearchChanged().
    PdfTextSearcher* textSearcher() const { return m_textSearcher; }

    // Commands the menu row, the toolbar and the tools drawer start.
    // Runs the command of an action word; any other word does nothing.
    void handleTopMenuAction(const QString& action);
    // Ends placing, tracing and the selection of measurements and objects; the tool stays armed.
    void cancelCurrentAction();
    void toggleMeasurementLabels();
    // Ends a running revision overlay, or chooses the revisions to compare.
    void toggleRevisionOverlay();
    void setToolsDrawerOpen(bool open);
    // The eight menus of the menu row as the state shows them now (page/session_menu_ops.cpp).
    std::vector<PlanMenu> buildMenuRow();
    void exportPlanPdfWithMarkups();
    void chooseImageForPlan();
    void assignSelectedScreenshotToLv();
    void armStamp(const QString& text);
    void armScreenshot(PlanMarkupKind kind);
    bool overflowToolActive(const QString& word) const;
    void activateToolFromOverflow(const QString& word);
    // Shows or hides the labels of the toolbar's cells and saves the choice.
    void toggleToolbarLabels();
    // The armed markup style as a preset, or the armed measuring tool as a quantity tool, under a
    // name asked for (page/session_sidebar_ops.cpp).
    void saveCurrentAsTool();
    // Appends the built-in presets whose ids are missing.
    void restoreDefaultMarkupPresets();
    void editCurrentUserName();

    // ---- The left sidebar (page/session_sidebar_ops.cpp) ----
    void setLeftSidebarTab(int tab);
    // The rooms tab, shown before a room command starts; every view follows.
    void showRoomsSidebarTab();
    void setPlanSearchText(const QString& text);
    // The open plans the plans tab lists for its search, as indexes in tab order.
    QList<int> listedPlanIndexes() const;
    // Flips the favourite flag of the path's plan record and schedules a save.
    void togglePlanFavorite(const QString& path);
    // A short information message of 1.8 s; nothing once the viewer is closed.
    void showInfo(const QString& text);

    // ---- Defects, tasks and RFIs (project_objects/session_object_*ops.cpp) ----

    // ---- The tool chest: markup presets, quantity tools, the markup author ----
    // (page/session_sidebar_ops.cpp)
    struct ToolChestEntry {
        enum class Kind { presetHeader, preset, toolHeader, tool };
        Kind kind = Kind::presetHeader;
        // A header's title as given ("Vorlagen · Baustelle"); shown in capitals.
        QString title;
        // The row's position in markupPresets or quantityTools; -1 for a header.
        int index = -1;
    };
    // The presets whose name holds the search, under a header per group in order of first
    // appearance; empty when none matches.
    QList<ToolChestEntry> markupPresetSection() const;
    // The preset section, then every tool group with its tools that match the search; a group's
    // header stays when none of its tools does.
    QList<ToolChestEntry> toolChestEntries() const;
    void setToolSearchText(const QString& text);
    // Arms the preset's kind with its style.
    void activateMarkupPreset(const MarkupPreset& preset);
    void renameMarkupPreset(const MarkupPreset& preset);
    // Removes it and offers "Rückgängig", which puts it back where it stood.
    void deleteMarkupPreset(const MarkupPreset& preset);
    // Hands a copy of the list to the database worker; failures only reach the log.
    void saveMarkupPresets();
    // Once when the session starts; failures only reach the log.
    void loadMarkupPresets();
    void loadCurrentUser();
    // The name dialog: the trimmed name, none when cancelled or blank.
    std::optional<QString> askToolName(const QString& title, const QString& initialText);
    bool undoLastPolygonPoint();
    void startReferenceCalibration();
    void finishReferenceCalibration();
    void removeCalibrationForCurrentPlan();
    void startLocalScaleRegion();
    void finishLocalScaleRegion(const QPointF& first, const QPointF& second);
    void deleteSelectedOpening();
    void deleteSelectedRoomVertex();
    void deleteSelectedRoom();

    // ---- Quantities of all plans and the quantity panel (plan_viewer_quantities.cpp) ----
    std::vector<PlanMeasurementPtr> allMeasurements() const;
    // Switches to the measurement's plan tab keeping its view, selects it and focuses the plan.
    void focusQuantityMeasurement(const PlanMeasurement& measurement);
    // Opens the room's plan, selects the room and centres on it once the view is ready.
    void focusRoomQuantity(const ZarnRoom& room);
    static constexpr double bottomPanelMinHeight = 320;
    static constexpr double bottomPanelMaxHeight = 520;

    // ---- Room metrics and room-to-LV assignments (rooms/session_room_lv_ops.cpp) ----
    // One synchronisation run over the room's assignments (all of them when none are given): the
    // number of quantity states added. The caller schedules the save.
    int syncRoomAssignments(const ZarnRoom& room,
                            const std::optional<std::vector<RoomLvAssignment>>& assignments = std::nullopt);

    // ---- Door and window openings of rooms (rooms/session_opening_ops.cpp) ----
    // One press on the plan while a placement is armed, in document units, unsnapped.
    void handleOpeningPlacementTap(const QPointF& point);

    // ---- Finish groups and the take-off by finish (rooms/session_finish_ops.cpp) ----

    // ---- Plan information and split view (page/session_plan_info_ops.cpp) ----
    // Asks for the record's descriptive fields and writes them into the stored record of its path.
    void editPlanMetadata(const PlanRecord& record);
    // Asks which open plan the second pane shows, or closes the pane.
    void chooseSplitView();
    // The second pane's close button.
    void closeSplitView();

    // ---- LV positions, their quantities and corrections (lv/session_lv_ops.cpp) ----
    // The dialogs; callers compare the length of the LV list to learn whether one was added.
    void createLvPosition();
    // The plan's LV position with the id; null for none or an empty id. Changes go to the record.
    LvPosition* lvById(const std::optional<QString>& id);

    // ---- Performance books (lv/session_book_ops.cpp) ----

    // ---- Quantity tools (lv/session_quantity_tool_ops.cpp) ----
    void createQuantityTool();
    // A generated tool opens its LV position's editor.
    void editQuantityTool(const QuantityTool& tool);
    void duplicateQuantityTool(const QuantityTool& tool);
    // Generated tools are refused with a snack bar.
    void deleteQuantityTool(const QuantityTool& tool);

    // ---- Revision links and the revision comparison ----
    PlanRevisionController& revisions() { return *m_revisions; }
    const PlanRevisionController& revisions() const { return *m_revisions; }
    // The controllers of the rooms, the LV side and the project objects.
    PlanRoomController& rooms() { return *m_rooms; }
    const PlanRoomController& rooms() const { return *m_rooms; }
    PlanLvController& lv() { return *m_lv; }
    const PlanLvController& lv() const { return *m_lv; }
    PlanProjectObjectController& projectObjects() { return *m_projectObjects; }
    const PlanProjectObjectController& projectObjects() const { return *m_projectObjects; }
    PlanQuantityController& quantities() { return *m_quantities; }
    const PlanQuantityController& quantities() const { return *m_quantities; }
    PlanNavigationController& navigation() { return *m_navigation; }
    const PlanNavigationController& navigation() const { return *m_navigation; }
    // While the comparison is on and both viewers are ready, the old revision's viewer takes the
    // centre and zoom of the main one.
    void syncOverlayView();

    // ---- Project standard and name (page/session_project_ops.cpp) ----
    void editProjectStandard();
    // The country code and the first two preferred national systems, as the LV dialog shows it.
    QString projectStandardSummary() const;
    void editProjectName();

    // ---- Pointer input (plan_viewer_input.cpp) ----
    void onPointerDown(QMouseEvent* event);
    void onPointerMove(QMouseEvent* event);
    void onPointerUp();
    void handlePlanDoubleTap();
    QPointF snapPoint(const QPointF& point);
    PlanMeasurementPtr hitTest(const QPointF& point);
    std::optional<PlanMarkup> hitTestMarkup(const QPointF& point);
    std::optional<PlanProjectObject> hitTestProjectObject(const QPointF& point);
    // A press started a drag that moves a record (or a pen stroke): the viewer must not pan.
    bool pointerDragActive() const;
    // The pointer's global position, which the previews in progress run to; gives the one before.
    // Nothing is told: the caller knows what the move touched.
    std::optional<QPointF> trackPointer(const QPointF& globalPosition);
    // The pointer's document point; none until it has been over the plan or while no plan is shown.
    std::optional<QPointF> pointerDocument() const;
    // Whether presses snap in the present mode.
    bool snapsPresses() const;
    // The two-point markup being drawn as its last point would add it, running from its first
    // point to the drag's point or else the pointer; none while no first point waits.
    std::optional<PlanMarkup> markupInProgress() const;
    // Repaints where the markup in progress drew (before) and where it draws now.
    void notifyMarkupInProgress(const std::optional<PlanMarkup>& before);

    // ---- Operations of drawing, rooms and objects the pointer calls ----
    // In measurements/session_measurement_ops.cpp, markups/session_markup_ops.cpp,
    // project_objects/session_object_ops.cpp and rooms/session_room_ops.cpp; the room geometry
    // itself is PlanGeometry's.
    void finishPolygonMeasurement();
    // ---- Cut-outs, renaming and clearing (measurements/session_measurement_ops.cpp) ----
    void renameMeasurement(const PlanMeasurementPtr& measurement);
    // Arms a markup kind with the select tool; every other armed mode and the drawing in progress end.
    void activateMarkup(PlanMarkupKind kind);
    // The selected preset while its kind is the armed one.
    std::optional<MarkupPreset> activeMarkupPreset() const;
    // The text dialog, starting from the active preset's text: the trimmed text, none when cancelled.
    std::optional<QString> askMarkupText();
    void finishTextMarkup(const QPointF& point, PlanMarkupKind kind);
    void finishCallout(const QPointF& start, const QPointF& end);
    void placeStampAt(const QPointF& point);
    void capturePlanSelection(const QPointF& start, const QPointF& end, PlanMarkupKind kind);
    void createProjectObjectAt(const QPointF& point, ProjectObjectType type);
    std::optional<QRectF> selectedMarkupLocalSelectionRect();
    std::optional<int> hitSelectedMarkupResizeHandle(const QPointF& viewPoint);
    bool hitSelectedMarkupSelection(const QPointF& viewPoint);
    void beginSelectedMarkupDrag(const QPointF& point, const std::optional<int>& resizeCorner = std::nullopt);
    void insertRoomVertexAt(const QPointF& point);
    std::optional<int> hitTestSelectedRoomVertex(const QPointF& viewPoint);
    void finishRoomCapture();
    // ---- Rooms from their stamps (rooms/session_room_recognition_ops.cpp) ----
    // The stamp at the pressed document point, checked in the room dialog and then traced.
    void recognizeRoomAt(const QPointF& point);
    // ---- Room capture, contour editing and the rooms tab (rooms/session_room_capture_ops.cpp) ----
    struct OpeningHit {
        QString openingId;
        QString roomId;
    };
    std::optional<OpeningHit> hitTestRoomOpening(const QPointF& point);
    std::optional<ZarnRoom> hitTestRoomStamp(const QPointF& viewPoint);
    std::optional<ZarnRoom> hitTestRoom(const QPointF& point);
    std::optional<OpeningHit> selectedOpening();
    std::pair<int, QPointF> nearestPointOnRoomBoundary(const ZarnRoom& room, const QPointF& point,
                                                       const std::optional<int>& segmentIndex = std::nullopt) const;
    void recalculateRoomGeometry(ZarnRoom& room) const;
    // The id, time, plan, scale, quantity tool and style fields of a new measurement.
    void stampNewMeasurement(PlanMeasurement& measurement, const QString& defaultName) const;
    // A new markup of the active plan with the colour, line width and opacity of the style fields.
    PlanMarkup newMarkup(PlanMarkupKind kind, const QPointF& start) const;
    // A two-point shape (arrow, line, the figures, cloud) from start to end with every style field.
    PlanMarkup newShapeMarkup(PlanMarkupKind kind, const QPointF& start, const QPointF& end) const;

signals:
    // After every change, with what it touched.
    void changed(PlanChanges changes);
    // After every completed storage save, with its outcome in state().lastSave.
    void stateSaved();
    // The load finished (also after a failure or without a stored document).
    void loadFinished();
    // The text searcher found, moved to or dropped matches.
    void textSearchChanged();

private:
    void handlePdfViewChanged();
    void holdViewForRestore();
    void saveState(std::function<void()> done = {});
    void enqueueSave(std::function<void()> done = {});
    // The state with the active plan's view, sharing nothing the UI thread changes.
    std::shared_ptr<const PlanStateDocument> stateSnapshot();
    void loadState();
    void continueLoad(ordered_json document, int contours, bool loadFailedBefore, qint64 started,
                      std::optional<PerformanceBookShelf> books = std::nullopt);
    void failLoad(const QString& error, const ordered_json& raw);
    void finishLoad(qint64 started, bool clearLoadFailed, int migrated, int contours);
    void stampNewMarkupAuthors();
    void addPlanEntries(const QString& path, const QString& name, const PlanRecord& record);
    // Makes the path's plan the active tab keeping each plan's view, lets select change the
    // selection, and focuses the plan area.
    void focusPlanOf(const QString& planPath, const std::function<void(PlanViewerPageState&)>& select);
    ProjectIssue transientIssue(const QString& path, const PlanProjectObject& object) const;

    // The pointer controllers of the session's input router work on its state.
    friend class PlanToolController;
    // The feature controllers are parts of the session and work on its state.
    friend class PlanLvController;
    friend class PlanNavigationController;
    friend class PlanProjectObjectController;
    friend class PlanQuantityController;
    friend class PlanRevisionController;
    friend class PlanRoomController;
    // Tests and benchmarks arrange states directly (tests/planviewer/support/session_state_access.h).
    friend struct PlanViewerSessionTestAccess;

    PlanViewerParams m_params;
    PlanViewerPageState m_state;
    PdfViewerController m_pdfController;
    PdfViewerController m_comparisonPdfController;
    PlanviewerStorage m_storage;
    QTimer* m_saveTimer = nullptr;
    QTimer* m_centralPullTimer = nullptr;
    bool m_closed = false;
    bool m_started = false;
    bool m_reloading = false;
    // The dialog of a closed trace is on its way or open; closing the trace again meanwhile does nothing.
    bool m_roomDialogOpen = false;
    // The dialog of a new project object is on its way or open; another placement click waits.
    bool m_objectDialogOpen = false;
    std::unique_ptr<PlanRevisionController> m_revisions;
    std::unique_ptr<PlanRoomController> m_rooms;
    std::unique_ptr<PlanLvController> m_lv;
    std::unique_ptr<PlanProjectObjectController> m_projectObjects;
    std::unique_ptr<PlanQuantityController> m_quantities;
    std::unique_ptr<PlanNavigationController> m_navigation;
    PlanViewerSessionHost* m_host = nullptr;
    std::optional<ChangedArea> m_changedArea;
    std::unique_ptr<PlanInputRouter> m_input;
    // Children of the session.
    PdfTextSearcher* m_textSearcher = nullptr;
    PlanThumbnailCache* m_thumbnailCache = nullptr;
};
