#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/markup_preset.h"
#include "core/plan/project_object_list.h"
#include "core/plan/quantity_list.h"
#include "core/plan/revision_change_detector.h"
#include "core/util/zarn_time.h"
#include "planviewer/document/plan_changes.h"
#include "planviewer/document/plan_document.h"
#include "planviewer/document/plan_selection.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <optional>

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

// Everything the plan viewer holds for one project besides the plan records (PlanDocument), the
// selection and the undo history.
struct PlanViewerPageState {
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

    // The inspector's palette edits the fill colour of a shape markup or an area ("Füllung")
    // rather than the line colour; kept across selections, not saved.
    bool propertiesEditsFill = false;

    // Drawing style and work in progress read by the painter layers.
    // The user's markup presets ("Vorlagen"), the same in every project; loaded when the session
    // starts and stored after each change.
    QList<MarkupPreset> markupPresets;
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
    double labelFontSize = 13;
    EndpointSymbol startSymbol = EndpointSymbol::none;
    EndpointSymbol endSymbol = EndpointSymbol::none;
    CountSymbol countSymbol = CountSymbol::circle;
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

    // The quantity panel's view state; not saved.
    QString quantitySection = QStringLiteral("measurements");
    QuantityListFilter quantityFilter;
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
    // Only the fields of work in progress; callers tell the views.
    void clearInProgressMeasurement()
    {
        lengthStart.reset();
        lengthEnd.reset();
        lengthValue.reset();
        polygonPoints.clear();
        // A pending cut-out ends with the polygon it was waiting for.
        cutoutTargetId.reset();
        calibrationStart.reset();
        calibrationEnd.reset();
    }
    // The room trace, the pending markup points and the measurement in progress; only the fields.
    void endDrawingInProgress()
    {
        roomTracing = false;
        roomAutoDetect = false;
        tracePoints.clear();
        retraceRoomId.reset();
        markupStart.reset();
        markupEnd.reset();
        endOpeningPlacement();
        clearInProgressMeasurement();
    }
};
