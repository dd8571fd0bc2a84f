#pragma once

#include "core/domain/project_issue.h"
#include "core/format/zarn_json.h"
#include "core/plan/ava_lv_sync.h"
#include "core/plan/lv_list.h"
#include "core/plan/lv_position_form.h"
#include "core/plan/lv_quantity_results.h"
#include "core/plan/lv_quantity_tools.h"
#include "core/plan/markup_preset.h"
#include "core/plan/plan_export_options.h"
#include "core/plan/plan_metadata.h"
#include "core/plan/plan_open_request.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "core/plan/project_object_form.h"
#include "core/plan/project_object_list.h"
#include "core/plan/quantity_list.h"
#include "core/plan/revision_change_detector.h"
#include "core/plan/room_metrics.h"
#include "core/quantities/finish_groups.h"
#include "core/util/zarn_time.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/page/plan_history.h"

#include <QFlags>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PdfTextSearcher;
class PlanInputRouter;
class PlanRevisionController;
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

enum class PdfAvailability { available, missing, encrypted, unreadable };

// Stored room contours of bulk plan reading, merged into a stored document before it is applied.
class PlanRoomContourSource {
public:
    struct Contours {
        QString planPath;
        QString json;
        double scale = 0;
    };
    struct MergeCounts {
        int roomsAdded = 0;
        int roomsContoured = 0;
        int openingsAdded = 0;
        int sum() const { return roomsAdded + roomsContoured + openingsAdded; }
    };
    virtual ~PlanRoomContourSource() = default;
    // Runs on the database worker.
    virtual QList<Contours> contoursOf(const QString& projectId) = 0;
    // Merges one plan's decoded contours into the raw document in place.
    virtual MergeCounts merge(ordered_json& document, const ordered_json& contours, double scale) = 0;
};

// The session's outcome of its last save, for the status bar.
struct PlanViewerSaveOutcome {
    bool ok = true;
    QString error;
    std::optional<ZarnDateTime> at;
};

// Everything the plan viewer holds for one project besides what the state document keeps.
struct PlanViewerPageState {
    PlanStateDocument document;

    QHash<QString, PdfAvailability> availabilityByPath;
    QSet<QString> cloudFetchStarted;
    int pdfViewerGeneration = 0;
    int viewRestoreGeneration = 0;
    bool restoringView = false;
    bool splitViewEnabled = false;
    // The right pane's plan, and the old revision of the revision comparison.
    int splitViewIndex = 0;
    // The revision comparison takes the plan area. Nothing of it is saved.
    bool revisionOverlayEnabled = false;
    // "old", "overlay" or "new".
    QString revisionCompareMode = QStringLiteral("overlay");
    // Presses on the comparison are taken as reference points, up to two on the new revision,
    // then as many on the old one, in page points of each plan's first page. Replaced, never
    // changed in place.
    bool revisionAlignmentCapture = false;
    QList<QPointF> revisionAlignNewPoints;
    QList<QPointF> revisionAlignOldPoints;
    QList<RevisionChangeRegion> revisionChangeRegions;
    bool revisionChangeDetectionRunning = false;

    // Selections.
    std::optional<QString> selectedMeasurementId;
    std::optional<QString> selectedMarkupId;
    std::optional<QString> selectedObjectId;
    std::optional<QString> selectedRoomId;
    std::optional<QString> selectedOpeningId;
    // The LV position whose row the LV list draws expanded.
    std::optional<QString> highlightedLvId;
    // The inspector's palette edits the fill colour of a shape markup or an area ("Füllung")
    // rather than the line colour; kept across selections, not saved.
    bool propertiesEditsFill = false;

    // Drawing style and work in progress read by the painter layers.
    std::optional<PlanMarkupKind> markupKind;
    // The user's markup presets ("Vorlagen"), the same in every project; loaded when the session
    // starts and stored after each change.
    QList<MarkupPreset> markupPresets;
    // The preset last activated or saved for the armed kind; not saved.
    std::optional<QString> selectedMarkupPresetId;
    qint64 colorValue = 0xFF1565C0;
    qint64 fillColorValue = 0xFF90CAF9;
    MeasurementLineStyle lineStyle = MeasurementLineStyle::solid;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    double lineWidth = 1.5;
    double strokeOpacity = 1.0;
    double fillOpacity = 0.22;
    // The size factor of a re-inserted plan capture ("Größe").
    double imageScale = 1.0;
    std::optional<QPointF> lengthStart;
    std::optional<QPointF> lengthEnd;
    std::optional<double> lengthValue;
    QList<QPointF> polygonPoints;
    // The area that receives the next finished area polygon as a cut-out.
    std::optional<QString> cutoutTargetId;
    std::optional<QPointF> markupStart;
    // The point a drag from the first point has reached; the release ends the markup there.
    std::optional<QPointF> markupEnd;
    // The view point of the press that placed markupStart, while its button is held.
    std::optional<QPointF> markupPressLocal;
    QList<QPointF> tracePoints;
    bool roomTracing = false;
    bool roomAutoDetect = false;
    // A single-room and an all-rooms recognition under way; not saved.
    bool recognizingRoom = false;
    bool recognizingAllRooms = false;
    // Plans whose title block was examined automatically while the session is open; not saved.
    QSet<QString> titleBlockCheckedPaths;
    bool roomBoundaryEdit = false;
    std::optional<int> selectedVertexIndex;
    std::optional<int> draggedVertexIndex;
    bool showMeasurementLabels = false;
    bool textSearchOpen = false;
    // The search field's text as typed; it stays when the bar closes.
    QString textSearchQuery;
    // The tools drawer over the right edge; not saved.
    bool toolsDrawerOpen = false;
    // The page thumbnails under the page indicator; not saved.
    bool pageStripOpen = false;
    // None until the pointer has been over the plan.
    std::optional<QPointF> lastPointerPosition;

    // Tools and modes.
    PlanTool tool = PlanTool::hand;
    std::optional<PlanTool> toolBeforePan;
    bool spacePanning = false;
    bool snapEnabled = true;
    std::optional<QuantityTool> activeQuantityTool;
    double labelFontSize = 13;
    EndpointSymbol startSymbol = EndpointSymbol::none;
    EndpointSymbol endSymbol = EndpointSymbol::none;
    CountSymbol countSymbol = CountSymbol::circle;
    // Stamp label of the stamp tool, or the path of the image to insert.
    std::optional<QString> pendingMarkupText;
    std::optional<ProjectObjectType> pendingObjectType;
    // Placing an opening on a wall of the room: armed while the room is set; the first press
    // stores its point on the contour and the contour edge it lies on.
    std::optional<QString> openingPlacementRoomId;
    std::optional<QString> openingPlacementKind;
    std::optional<QPointF> openingPlacementStart;
    std::optional<int> openingPlacementSegmentIndex;
    bool stampMoveMode = false;
    bool stampDragging = false;
    bool vertexInsertMode = false;
    std::optional<qint64> lastTraceTapTime;      // milliseconds since the epoch
    std::optional<QPointF> lastTraceTapPosition; // view point
    std::optional<QString> retraceRoomId;
    // A NaN x means the first point is still awaited.
    std::optional<QPointF> localScaleRegionStart;
    std::optional<QPointF> calibrationStart;
    std::optional<QPointF> calibrationEnd;
    QList<QPointF> anglePoints;
    // The pen or marker stroke in progress.
    std::optional<PlanRecordRef<PlanMarkup>> freehandMarkup;
    std::optional<QString> selectedOpeningRoomId;

    // Drags, one kind at a time; all points in document units.
    std::optional<QString> draggedObjectId;
    std::optional<QPointF> objectDragLast;
    std::optional<QPointF> objectDragOrigin;
    std::optional<QString> draggedMarkupId;
    std::optional<QPointF> markupDragLast;
    std::optional<PlanMarkup> markupDragSnapshot;
    std::optional<int> resizeCorner;
    std::optional<QRectF> resizeStartBounds;
    std::optional<QString> draggedOpeningId;
    std::optional<QPointF> openingDragLast;
    std::optional<QPointF> openingDragStartOrigin;
    std::optional<QPointF> openingDragEndOrigin;
    // The media layer's own drag of a turned picture: its id, the last view point, and whether it
    // began on the resize handle.
    std::optional<QString> mediaDragId;
    std::optional<QPointF> mediaDragLast;
    bool mediaDragResize = false;
    // The opening's width when its drag began, which its undo gives back.
    std::optional<double> openingDragWidthOrigin;
    std::optional<QString> draggedStampRoomId;
    std::optional<QPointF> stampDragLast;
    std::optional<QPointF> stampDragOrigin;
    std::optional<QList<QPointF>> vertexDragOriginal;

    // F8 precision zoom.
    bool precisionZoomActive = false;
    std::optional<double> zoomBeforePrecision;
    std::optional<QPointF> centerBeforePrecision;

    double overlayOpacity = 0.45;

    // Tab dragging.
    std::optional<QString> draggedTabPath;
    double tabDragDistance = 0;

    // Undo history; not saved with the state.
    PlanHistory history;

    // The quantity panel's view state; not saved.
    QString quantitySection = QStringLiteral("measurements");
    QuantityListFilter quantityFilter;
    QSet<QString> selectedQuantityIds;
    QSet<QString> selectedRoomQuantityKeys;
    QSet<QString> expandedQuantityRoomIds;

    // The left sidebar's tab: 0 "Pläne", 1 "Werkzeugkasten", 2 "Ebenen", 3 "LV", 4 "Vorgänge", 5 "Räume".
    static constexpr int lvSidebarTab = 3;
    static constexpr int roomsSidebarTab = 5;
    int leftSidebarTab = 0;
    // The plans tab's search; not saved.
    QString planSearchText;
    // The tool chest's search over preset and tool names; not saved.
    QString toolSearchText;
    // The project objects tab's search and filters; not saved.
    ProjectObjectFilter objectFilter;

    QString currentUserName;
    ZarnDateTime pageOpenedAt;
    bool loaded = false;
    PlanViewerSaveOutcome lastSave;

    // Disarms placing an opening; only the fields.
    void endOpeningPlacement()
    {
        openingPlacementRoomId.reset();
        openingPlacementKind.reset();
        openingPlacementStart.reset();
        openingPlacementSegmentIndex.reset();
    }
};

// What a change touched, so each view repaints only what it shows.
enum class PlanChange : quint32 {
    view = 1u << 0, // zoom, scroll, active plan, availability, split view
    selection = 1u << 1,
    measurements = 1u << 2,
    markups = 1u << 3,
    rooms = 1u << 4,
    projectObjects = 1u << 5,
    calibration = 1u << 6, // calibration, scale and scale regions
    tabs = 1u << 7,
    tool = 1u << 8, // tool, mode and drawing style
    saveState = 1u << 9,
    drawing = 1u << 10, // work in progress: points placed, the pointer's live position
    loaded = 1u << 11,
    panels = 1u << 12, // the side panels' own state: sidebar tab, searches, presets
    // The change detection's run and its regions: only the revision comparison shows them.
    revisions = 1u << 13,
    all = 0xFFFFFFFFu,
};
Q_DECLARE_FLAGS(PlanChanges, PlanChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(PlanChanges)

// The questions and dialogs the session's operations need; the page answers them with widgets,
// tests without a window. A session without a host takes every question as declined.
class PlanViewerSessionHost {
public:
    virtual ~PlanViewerSessionHost() = default;
    virtual void showSnack(const QString& text, int milliseconds) = 0;
    virtual void hideSnack() = 0;
    // A message with an action button for the given time, unless the action is pressed or the
    // message closed first; later messages do not wait for it. onAction runs on the press. A host
    // without such messages shows the text alone.
    virtual void showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                                 std::function<void()> onAction)
    {
        (void)actionLabel, (void)onAction;
        showSnack(text, milliseconds);
    }
    // The name dialog of the tool chest under the title, starting from initialText: the text as
    // typed, none when cancelled.
    virtual std::optional<QString> askToolName(const QString& title, const QString& initialText)
    {
        (void)title, (void)initialText;
        return std::nullopt;
    }
    // The plan area takes the keyboard focus.
    virtual void focusPlanArea() = 0;
    virtual std::optional<QString> pickFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
    // A single line of text; none when cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& label, const QString& text) = 0;
    // The text of a text, note or callout markup, starting from startText; trimmed, none when cancelled.
    virtual std::optional<QString> askMarkupText(const QString& startText)
    {
        (void)startText;
        return std::nullopt;
    }
    // The inspector's text dialog under the title: the text as typed, an empty one too; none
    // when cancelled.
    virtual std::optional<QString> askMarkupTextEdit(const QString& title, const QString& startText)
    {
        (void)title, (void)startText;
        return std::nullopt;
    }
    // The real length of a calibration reference in metres; none when cancelled.
    virtual std::optional<double> askReferenceLengthMeters() = 0;
    // The denominator N of a local scale 1:N; none when cancelled.
    virtual std::optional<double> askLocalScaleDenominator() = 0;
    // A destructive action confirmed with "Löschen"; key names the dialog and its buttons.
    virtual bool confirmDelete(const QString& key, const QString& title, const QString& text) = 0;
    // A question confirmed by confirmLabel (a destructive button) or declined with "Abbrechen".
    virtual bool confirmAction(const QString& key, const QString& title, const QString& text,
                               const QString& confirmLabel)
    {
        (void)key, (void)title, (void)text, (void)confirmLabel;
        return false;
    }
    // The new name of a measurement, trimmed and not blank; none when cancelled.
    virtual std::optional<QString> askMeasurementName(const QString& currentName)
    {
        (void)currentName;
        return std::nullopt;
    }
    // The plan information dialog over the record's fields; none when cancelled.
    virtual std::optional<PlanMetadataInput> askPlanMetadata(const PlanMetadataInput& current)
    {
        (void)current;
        return std::nullopt;
    }
    // "PDF mit Markups exportieren", starting on start; none unless "Exportieren" was chosen.
    virtual std::optional<PlanExportOptions> askPlanExportOptions(const PlanExportOptions& start)
    {
        (void)start;
        return std::nullopt;
    }
    // The split view dialog over the open plans' names, starting on startIndex; "Split View
    // schließen" is offered only while shown. The chosen index, -1 to close the pane, none when
    // cancelled.
    virtual std::optional<int> askSplitView(const QStringList& planNames, int startIndex, bool shown)
    {
        (void)planNames, (void)startIndex, (void)shown;
        return std::nullopt;
    }
    // The LV position dialog, create or edit after the form's mode; the confirmed form, none when
    // cancelled.
    virtual std::optional<LvPositionForm> askLvPosition(const LvPositionForm& start)
    {
        (void)start;
        return std::nullopt;
    }
    // "Mengenwerkzeug bearbeiten" over the plan's LV positions; none when cancelled.
    virtual std::optional<QuantityToolEdit> askQuantityTool(const QuantityToolEdit& start,
                                                            const std::vector<LvPosition>& positions)
    {
        (void)start, (void)positions;
        return std::nullopt;
    }
    // The correction or deduction form over the plan's LV positions; none when cancelled.
    virtual std::optional<QuantityAdjustmentInput> askQuantityAdjustment(bool subtract,
                                                                         const std::vector<LvPosition>& positions)
    {
        (void)subtract, (void)positions;
        return std::nullopt;
    }
    // The performance book manager over the session's books; returns when it is closed.
    virtual void showPerformanceBookManager() {}
    // "Projektstandard", starting on the current country; none when cancelled.
    virtual std::optional<ProjectCountry> askProjectStandard(ProjectCountry current)
    {
        (void)current;
        return std::nullopt;
    }
    // "Projektbezeichnung": the trimmed, not blank name; none when cancelled.
    virtual std::optional<QString> askProjectName(const QString& current)
    {
        (void)current;
        return std::nullopt;
    }
    // "Revisionen verknüpfen" over the open plans' labels: the old and the new index, which
    // differ; none when cancelled.
    virtual std::optional<std::pair<int, int>> askRevisionLink(const QStringList& labels, int newIndex, int oldIndex)
    {
        (void)labels, (void)newIndex, (void)oldIndex;
        return std::nullopt;
    }
    // "Screenshot einer LV-Position zuordnen" over the positions: the chosen one's id, none when
    // cancelled.
    virtual std::optional<QString> askLvPositionForMarkup(const std::vector<LvPosition>& positions)
    {
        (void)positions;
        return std::nullopt;
    }
    // "Ausgewählte Mengen einer LV-Position zuordnen" over the positions: the chosen one's id,
    // QuantityTakeover::createChoice for "Neue LV-Position anlegen", none when cancelled.
    virtual std::optional<QString> askQuantityLvPosition(const std::vector<LvPosition>& positions)
    {
        (void)positions;
        return std::nullopt;
    }
    // The PDF area with all its layers as shown, one image pixel per logical pixel; none without
    // a shown plan.
    virtual std::optional<QImage> renderPlanArea() { return std::nullopt; }
    // The room dialog over room, "Raum anlegen" when isNew, else "Raum bearbeiten": true when
    // "Speichern" took the input, which is then written into room; false when it was closed
    // otherwise, room unchanged.
    virtual bool editRoom(ZarnRoom& room, bool isNew)
    {
        (void)room, (void)isNew;
        return false;
    }
    // "Raum mit mehreren LV-Positionen verknüpfen" over the room's metric cards, starting from
    // selection: the ticks when "Zuordnungen speichern" closed it; none for "Abbrechen" and Esc.
    virtual std::optional<RoomLvSelection> askRoomLvSelection(const RoomLvDialogContent& content,
                                                              const RoomLvSelection& selection)
    {
        (void)content, (void)selection;
        return std::nullopt;
    }
    // "Aufmaß nach Ausbau → LV" over the session; returns when it is closed.
    virtual void showRoomFinishDialog() {}
    // The review of the room stamps recognised on all pages: the ids of the candidates to take
    // (a copy of the selection); none when closed otherwise.
    virtual std::optional<QStringList> askRoomStampReview(const RoomStampReview& review)
    {
        (void)review;
        return std::nullopt;
    }
    // "Maßstab für diesen Plan" with one option per candidate denominator, in order: the one
    // chosen, none when closed otherwise.
    virtual std::optional<int> askTitleBlockScale(const QList<int>& candidates)
    {
        (void)candidates;
        return std::nullopt;
    }
    // "Türliste einlesen" over the door lists found in the project folder: the chosen path, ""
    // for "Andere Datei …", none when dismissed.
    virtual std::optional<QString> askDoorScheduleFile(const QStringList& files)
    {
        (void)files;
        return std::nullopt;
    }
    // The create or edit dialog of a defect, task or RFI over the plan's LV positions: the fields
    // when "Erstellen" or "Speichern" closed it, none otherwise.
    virtual std::optional<ProjectObjectForm> askProjectObject(const ProjectObjectForm& start,
                                                              const std::vector<LvPosition>& positions)
    {
        (void)start, (void)positions;
        return std::nullopt;
    }
    // "Kommentar hinzufügen": the trimmed text when "Hinzufügen" closed it, none otherwise.
    virtual std::optional<QString> askProjectObjectComment() { return std::nullopt; }
    // The entry dialog of one opening, starting on kind and, when given, the width: the new
    // opening (not placed, not yet added) when "Übernehmen" took valid input, none otherwise.
    virtual std::optional<RoomOpening> askRoomOpening(const QString& kind, const std::optional<double>& initialWidth)
    {
        (void)kind, (void)initialWidth;
        return std::nullopt;
    }
    // "Öffnungen · …" over the room with the id; returns when it is closed.
    virtual void showRoomOpenings(const QString& roomId) { (void)roomId; }
};

// The page's parameters, fixed for its lifetime.
struct PlanViewerParams {
    std::function<void()> onOpenInOwnWindow;
    std::optional<QString> initialPdfPath;
    std::optional<QString> initialPdfName;
    std::optional<QString> planProjectId;
    std::optional<QString> planId;
    std::optional<QString> revisionId;
    std::optional<QString> revisionLabel;
    QString projectId;
    // Asks the shell for a plan; calls back with the answer or none.
    std::function<void(std::function<void(std::optional<ProjectPlanOpenRequest>)>)> choosePlan;
    std::function<void(const QList<ProjectIssue>&)> onLivePlanIssues;
    // Neighbours that fill the stored document at load; without them nothing is merged.
    std::shared_ptr<PlanRoomContourSource> roomContours;
    std::shared_ptr<AvaLvSource> avaSource;
    // The panel of the acceptance protocols that recorded a plan object's mirrored issue, made by
    // the module that keeps them; without it the object's card shows none.
    std::function<QWidget*(const QString& projectId, const QString& planObjectId, QWidget* parent)> acceptanceSection;
};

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
    PlanMeasurementPtr cloneTranslatedMeasurement(const PlanMeasurement& measurement) const;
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
    void selectProjectObject(const PlanProjectObject& object);
    int nextProjectObjectNumber(ProjectObjectType type) const;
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

    void goToPlanPage(int pageNumber);
    // Page Up and Down, the indicator's arrows and the menu's page entries.
    void stepPlanPage(int delta);
    void togglePlanFocusMode();
    void exitPlanFocusMode();
    // Showing a side panel ends focus mode; the other panel keeps its visibility.
    void toggleLeftPanel();
    void toggleRightPanel();
    void toggleQuantityLegend();
    // The second pane is shown: the split view is on and no revision overlay takes the main area.
    bool splitViewShown() const;
    void openTextSearch();
    void closeTextSearch();
    // The main view's text searcher: made on first use while the view is ready and replaced when
    // its document changes; null before. Its changes are relayed by textSearchChanged().
    PdfTextSearcher* textSearcher() const { return m_textSearcher; }
    PdfTextSearcher* ensureTextSearcher();
    // The search field's text changed.
    void onTextSearchChanged(const QString& text);
    // The main view shows another document (or the same one loaded again).
    void resetTextSearcherForNewDocument();
    // The page previews of the open documents, rendered off the UI thread and kept per document.
    PlanThumbnailCache& thumbnailCache();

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
    void fitPlanToView();
    void zoomPlanIn();
    void zoomPlanOut();
    void togglePageStrip();
    void exportPlanPdfWithMarkups();
    void chooseImageForPlan();
    void assignSelectedScreenshotToLv();
    void armStamp(const QString& text);
    void armScreenshot(PlanMarkupKind kind);
    bool overflowToolActive(const QString& word) const;
    void activateToolFromOverflow(const QString& word);
    // Shows or hides the labels of the toolbar's cells and saves the choice.
    void toggleToolbarLabels();
    void activateProjectObjectTool(ProjectObjectType type);
    void activateRoomCapture();
    void activateRoomAutoDetection();
    void recognizeAllRoomStamps();
    void showRoomFinishQuantities();
    // The door and window list of an Excel file written into the rooms of all plans
    // (rooms/session_door_schedule_ops.cpp): the file chosen among those found in the project
    // folder or in the file dialog, read on a worker, applied, saved and summed up.
    void importDoorSchedule();
    // The door lists below the project folder of the plans, given to done once a worker has listed
    // them; at once with none when the plans share no folder deep enough to search.
    void findDoorScheduleFiles(std::function<void(const QStringList&)> done);
    // Writes the list into the rooms of all plans in one change and synchronises the touched
    // rooms' LV assignments; the caller schedules the save.
    DoorScheduleCounts applyDoorSchedule(const DoorSchedule& schedule, const QString& fileName);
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
    // Each dialog's result goes to the object with the same id as it stands when the dialog has
    // closed, on whichever plan; nothing happens when it is gone by then. No undo entries.
    void editProjectObject(const PlanProjectObject& object);
    // Asks, removes the object's issue from the store, then the object from every plan.
    void deleteProjectObject(const PlanProjectObject& object);
    void addProjectObjectComment(const PlanProjectObject& object);
    // Records the path of a picked local file; the file is neither copied nor read.
    void addProjectObjectAttachment(const PlanProjectObject& object);
    // Placed on another revision than the plan record of its plan names now.
    bool isProjectObjectRevisionStale(const PlanProjectObject& object) const;
    // The project objects tab's search and filters; nothing is saved.
    void setProjectObjectSearchText(const QString& text);
    void setProjectObjectTypeFilter(std::optional<ProjectObjectType> type);
    void setProjectObjectStatusFilter(std::optional<ProjectObjectStatus> status);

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
    std::vector<PlanMeasurementPtr> filteredQuantityMeasurements() const;
    std::vector<RoomQuantityRow> allRoomQuantityRows() const;
    static QString roomQuantityKey(const ZarnRoom& room, const QString& metric);
    std::optional<QString> roomMetricLvId(const ZarnRoom& room, const QString& metric) const;
    static RoomMetricDefinition roomMetricDefinition(const ZarnRoom& room, const QString& metric);
    QString planTitleForMeasurement(const PlanMeasurement& measurement) const;
    std::optional<PlanRecord> planRecordForMeasurement(const PlanMeasurement& measurement) const;
    std::optional<QuantityTransferRecord> transferForMeasurement(const QString& measurementId) const;
    void toggleQuantitySelection(const PlanMeasurement& measurement, bool selected);
    void selectAllFilteredQuantities(bool selected);
    // Adds the room quantity keys to the selection or removes them.
    void setRoomQuantitiesSelected(const QStringList& keys, bool selected);
    // Switches to the measurement's plan tab keeping its view, selects it and focuses the plan.
    void focusQuantityMeasurement(const PlanMeasurement& measurement);
    // Opens the room's plan, selects the room and centres on it once the view is ready.
    void focusRoomQuantity(const ZarnRoom& room);
    // Asks where to save the CSV of the filtered list and writes it there.
    void exportFilteredQuantitiesCsv();
    // "LV zuordnen": the dialog over the positions (a position made first when there is none);
    // the selected quantities of the chosen position's unit take it. The selections stay.
    void assignSelectedQuantitiesToLv();
    // Records the selected measurements as taken over with their plan and revision; refused while
    // one of them has no LV position.
    void markSelectedQuantitiesTransferred();
    // A section of the panel becomes current; both selections are emptied.
    void setQuantitySection(const QString& section);
    void setQuantityFilter(const QuantityListFilter& filter);
    // Empties the search and sets the four filters to "ALL"; the selections stay.
    void resetQuantityFilters();
    void toggleQuantityRoomExpanded(const QString& roomId);
    // Flips the bottom panel and schedules a save.
    void toggleBottomPanel();
    void collapseBottomPanel();
    static constexpr double bottomPanelMinHeight = 320;
    static constexpr double bottomPanelMaxHeight = 520;
    // The stored height within the panel's limits.
    double bottomPanelDrawnHeight() const;
    // One step of the resize handle; dragging up (a negative distance) makes the panel taller.
    void dragBottomPanel(double verticalDistance);
    // The end of a resize drag stores the height.
    void finishBottomPanelDrag();

    // ---- Room metrics and room-to-LV assignments (rooms/session_room_lv_ops.cpp) ----
    // Room records given are looked up again by id; one not stored is taken as given.
    // The rule for wall openings of the LV position in the project's country; null for none.
    const Norms::MeasurementRule* wallRuleFor(const QString& lvPositionId) const;
    std::optional<double> assignmentValue(const ZarnRoom& room, const QString& metric,
                                          const QString& lvPositionId) const;
    std::vector<RoomLvAssignment> roomAssignments(const ZarnRoom& room) const;
    QStringList assignedLvIds(const ZarnRoom& room, const QString& metric) const;
    std::vector<LvPosition> compatibleLvPositionsForRoomMetric(const ZarnRoom& room, const QString& metric) const;
    // One synchronisation run over the room's assignments (all of them when none are given): the
    // number of quantity states added. The caller schedules the save.
    int syncRoomAssignments(const ZarnRoom& room,
                            const std::optional<std::vector<RoomLvAssignment>>& assignments = std::nullopt);
    bool assignmentIsCurrent(const ZarnRoom& room, const RoomLvAssignment& assignment) const;
    int staleRoomAssignmentCount(const ZarnRoom& room) const;
    // The inspector's synchronise action, told in a snack bar.
    void syncRoomLvQuantities(const ZarnRoom& room);
    // Oldest first.
    std::vector<QuantitySourceLink> roomQuantityLinks(const ZarnRoom& room) const;
    bool roomQuantityLinkIsCurrent(const QuantitySourceLink& link, const ZarnRoom& room) const;
    QString roomQuantityLinkLabel(const QuantitySourceLink& link, const ZarnRoom& room) const;
    // Removes the state with the link's id; no undo entry.
    void removeRoomQuantityLink(const QuantitySourceLink& link);
    // "Raum mit mehreren LV-Positionen verknüpfen": saves the ticks and synchronises the room.
    void showRoomToLvDialog(const ZarnRoom& room);

    // ---- Door and window openings of rooms (rooms/session_opening_ops.cpp) ----
    // The room's list dialog; the room is looked up again by id whenever it acts.
    void showRoomOpeningsDialog(const ZarnRoom& room);
    // The entry dialog: the new opening, none when cancelled or closed with the viewer.
    std::optional<RoomOpening> createRoomOpeningDialog(const QString& kind,
                                                       const std::optional<double>& initialWidthMeters = std::nullopt);
    // The list dialog's edits of the active plan's room with the id; no undo entries. False when
    // the room (or the opening) is gone.
    bool addRoomOpening(const QString& roomId, const RoomOpening& opening);
    bool removeRoomOpening(const QString& roomId, const QString& openingId);
    // The card's edits of the opening in place: no undo entry, a save is scheduled.
    bool editOpening(const QString& roomId, const QString& openingId, const std::function<void(RoomOpening&)>& change);
    // Arms the two presses that place a door or window on one wall of the room.
    void startOpeningPlacement(const ZarnRoom& room, const QString& kind);
    // One press on the plan while a placement is armed, in document units, unsnapped.
    void handleOpeningPlacementTap(const QPointF& point);
    // After the first press: the opening from its first point to the point's projection onto the
    // same wall, with its width; none while no first point is taken or its room is gone.
    struct OpeningPlacementSpan {
        QPointF start;
        QPointF end;
        double widthMeters = 0;
    };
    std::optional<OpeningPlacementSpan> openingPlacementSpan(const QPointF& point);

    // ---- Finish groups and the take-off by finish (rooms/session_finish_ops.cpp) ----
    std::vector<ZarnRoom> roomsForTakeoff() const;
    std::vector<FinishGroup> finishGroups() const;
    static QString finishOf(const ZarnRoom& room, RoomSurface surface);
    QList<FinishLvCandidate> finishCandidates() const;
    std::optional<QString> groupAssignedLv(const FinishGroup& group) const;
    // Assigns the group's surface metric to the position alone (none releases it) and synchronises
    // its rooms; the caller schedules the save.
    FinishApplyCounts applyFinishGroup(const FinishGroup& group, const std::optional<QString>& lvPositionId);
    // The finish dialog's "Übernehmen", "Lösen" and "Alle übernehmen": each group named by its key
    // with its choice, in one change, saved and told in a snack bar.
    void applyFinishChoices(const std::vector<std::pair<QString, std::optional<QString>>>& choices);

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
    void editLvPosition(const LvPosition& position);
    // Removes the position and its links in one change; markups, corrections and transfers keep the id.
    void deleteLvPosition(const LvPosition& position);
    LvQuantityResult lvQuantityResult(const LvPosition& position) const;
    // Every position's result, keyed by id, as the LV list shows them.
    QHash<QString, LvQuantityResult> lvQuantityResults() const;
    // The plan's LV position with the id; null for none or an empty id. Changes go to the record.
    LvPosition* lvById(const std::optional<QString>& id);
    // Toggles the highlight and selects the position's first measurement of the active plan.
    void highlightLv(const LvPosition& position);
    // What the LV list shows under a position: its measurements and room quantities in its unit.
    std::vector<PlanMeasurementPtr> measurementsForLv(const LvPosition& position) const;
    std::vector<LvRoomQuantity> roomQuantitiesForLv(const LvPosition& position) const;
    // Aligns the LV positions with the project's AVA (the list's "Aus AVA", and silently after every
    // load). done runs once it is over, also when it stopped or failed.
    void syncLvFromAva(bool silent = false, std::function<void()> done = {});
    // "Korrektur hinzufügen", or "Öffnung abziehen" with subtract.
    void addQuantityAdjustment(bool subtract = false);

    // ---- Performance books (lv/session_book_ops.cpp) ----
    void showPerformanceBookManager();
    // Picks a book file and imports it on a worker; while the session is open a new book is
    // appended, then rebuildManager runs, and the outcome is told in a snack bar. A file picked
    // while another import runs waits for it.
    void importPerformanceBook(const std::function<void()>& rebuildManager = {});
    // An import runs or waits.
    bool importingPerformanceBook() const { return m_bookImportRunning || !m_bookImports.empty(); }
    // Appends the position as a new LV position with its generated tool and shows the LV tab.
    void takePerformancePositionIntoLv(const PerformanceBook& book, const PerformanceBookPosition& position);
    static std::optional<QString> measurementRuleForImportedUnit(const QString& unit);

    // ---- Quantity tools (lv/session_quantity_tool_ops.cpp) ----
    void createQuantityTool();
    // A generated tool opens its LV position's editor.
    void editQuantityTool(const QuantityTool& tool);
    void duplicateQuantityTool(const QuantityTool& tool);
    // Generated tools are refused with a snack bar.
    void deleteQuantityTool(const QuantityTool& tool);
    // The position's generated tool in step with it; the caller schedules the save.
    void syncLvQuantityTool(const LvPosition& position);
    static std::optional<PlanTool> planToolForMeasurementRule(const std::optional<QString>& ruleId);
    static std::optional<QString> tradeIdFromName(const QString& text);

    // ---- Revision links and the revision comparison ----
    PlanRevisionController& revisions() { return *m_revisions; }
    const PlanRevisionController& revisions() const { return *m_revisions; }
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
    // Puts replacement in the place of the active plan's record with its id; undoable.
    void replaceMeasurement(const PlanMeasurementPtr& old, const PlanMeasurementPtr& replacement);
    void startCutout(const AreaMeasurement& area);
    // Back to the gross area, without cut-outs.
    void removeCutouts(const AreaMeasurement& area);
    // The depth field's text: blank removes the depth, a number >= 0 sets it, anything else is ignored.
    void submitAreaDepth(const AreaMeasurement& area, const QString& text);
    void undoLastPolygonPointFromMenu();
    void renameMeasurement(const PlanMeasurementPtr& measurement);
    // Asks, backs the database up, then empties the active plan's measurements; undoable.
    void clearAllMeasurementsForCurrentPlan();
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
    // A contour's area against its stamp's NGF as "+4 %", "-3 %" or "0 %".
    static QString contourDeviation(double ratio);
    // ---- Room capture, contour editing and the rooms tab (rooms/session_room_capture_ops.cpp) ----
    // The room dialog. A new room (isNew) is edited in place and left to the caller; an existing
    // one is looked up again by id once the dialog has closed and takes what was saved, then the
    // views follow and a save is scheduled (no undo entry). True when "Speichern" took the input.
    bool editRoomDialog(ZarnRoom& room, bool isNew = false);
    // Arms re-tracing the selected room's contour; the selection stays.
    void startSelectedRoomManualTrace();
    void toggleSelectedRoomBoundaryEdit();
    // The inspector's stamp placement for the selected room: on or off, ending contour edit and its
    // vertex state, with the select tool.
    void toggleSelectedRoomStampPlacement();
    // "Punkt +" / "Abbrechen" in contour edit: arms or disarms inserting a vertex; no vertex stays
    // selected.
    void toggleRoomVertexInsert();
    // A tap on a row of the rooms tab: selects the room and focuses the plan area.
    void selectRoomFromList(const QString& roomId);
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
    // scaleFactor: the one in force for the cut-out's own points.
    void finishCutout(const QList<QPointF>& points, double scaleFactor);
    std::shared_ptr<AreaMeasurement> currentArea(const QString& id);
    void clearMeasurements(const MeasurementList& list);
    // The id, time, plan, scale, quantity tool and style fields of a new measurement.
    void stampNewMeasurement(PlanMeasurement& measurement, const QString& defaultName) const;
    // The fill colour and pattern of a new area: the active quantity tool's, else the style's.
    std::pair<qint64, AreaFillPattern> newAreaFill() const;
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
    void chooseDoorScheduleFile(const QStringList& files);
    void readDoorSchedule(const QString& path);
    void runNextBookImport();
    void applyBookImport(const PerformanceBookImportResult& result, const std::function<void()>& rebuildManager);

    // The pointer controllers of the session's input router work on its state.
    friend class PlanToolController;
    friend class PlanRevisionController;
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
    // Book files picked and not yet imported, in order; one import runs at a time.
    struct PendingBookImport {
        QString path;
        ProjectCountry country;
        std::function<void()> rebuildManager;
    };
    std::vector<PendingBookImport> m_bookImports;
    bool m_bookImportRunning = false;
    std::unique_ptr<PlanRevisionController> m_revisions;
    PlanViewerSessionHost* m_host = nullptr;
    std::optional<ChangedArea> m_changedArea;
    std::unique_ptr<PlanInputRouter> m_input;
    // Children of the session.
    PdfTextSearcher* m_textSearcher = nullptr;
    PlanThumbnailCache* m_thumbnailCache = nullptr;
};
