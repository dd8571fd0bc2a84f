/*
 * Turns mouse presses, moves and releases on the plan into selections, drags, measurements and
 * markups. A press is converted to a document point and offered to the active modes in a fixed
 * order; the first that applies takes it, and otherwise it selects or draws. A drag lives in the
 * page state between events: the press stores what is dragged and where it started, moves change
 * the record directly, and the release compares it with the start and adds one undo step if it
 * differs. Geometry is in document coordinates, while closeness to a handle or a first corner is
 * judged in view coordinates, so it feels the same at any zoom.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/format/zarn_format.h"
#include "core/plan/markup_service.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/plan_interaction_service.h"
#include "core/plan/project_object_service.h"

#include <QDateTime>
#include <QLineF>
#include <QMouseEvent>
#include <cmath>

namespace {

// View distances of the pointer rules, in logical pixels.
constexpr double traceCloseDistance = 22;
constexpr double traceDoubleTapDistance = 24;
// Longest time between two taps that still count as a double tap; exactly 450 ms is included.
constexpr qint64 traceDoubleTapMs = 450;
constexpr double polygonCloseDistance = 18;
// Document distance under which a double click's second point repeats the first.
constexpr double duplicatePointDistance = 12;

// Both points must be in the same coordinates. Callers pass either two view points or two document
// points, and the result has that unit.
double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

// Gives null for an empty id, and callers also test for a record that is no longer found. The
// pointer is for use within the current event; undo steps keep a PlanRecordRef and look the record
// up again.
template <class T> T* findById(const PlanList<T>& list, const std::optional<QString>& id)
{
    return id ? PlanRecordRef<T>{list, *id}.get() : nullptr;
}

// The result points into the room's own list of openings, so it must not be kept across a change
// to that list.
RoomOpening* findOpening(ZarnRoom& room, const QString& id)
{
    for (RoomOpening& opening : room.openings)
        if (opening.id == id)
            return &opening;
    return nullptr;
}

// The last point is dropped when it repeats the one before (the second press of a double click).
void dropDuplicateLast(QList<QPointF>& points)
{
    // At most one point goes. With (100,100) and (105,103) at the end the distance is about 5.8,
    // so the last is removed; at exactly 12 it stays.
    if (points.size() >= 2 &&
        distance(points.at(points.size() - 1), points.at(points.size() - 2)) < duplicatePointDistance)
        points.removeLast();
}

// Positions compared by their text form, as a drag's change test wants them exact.
QString pointText(const std::optional<QPointF>& p)
{
    // Seventeen significant digits tell any two different doubles apart, whereas QPointF's own
    // comparison is approximate. A missing point becomes "-", so setting or clearing one also
    // counts as a change.
    return p ? QStringLiteral("%1,%2").arg(p->x(), 0, 'g', 17).arg(p->y(), 0, 'g', 17) : QStringLiteral("-");
}

QString pointsText(const QList<QPointF>& points)
{
    QStringList parts;
    for (const QPointF& p : points)
        parts << pointText(p);
    return parts.join(QLatin1Char(';'));
}

// Polyline is left out, unlike in the key handling's helper of the same name, because a double
// click may end a polyline with two points but these two tools need three.
bool isPolygonTool(PlanTool tool)
{
    return tool == PlanTool::area || tool == PlanTool::perimeter;
}

// Adds a corner to the room outline or closes it. Closing takes three stored corners and either a
// press near the first one or a quick second tap at the same place; the closing press itself is
// not added.
void traceClick(PlanViewerSession& page, const QPointF& point, const QPointF& local)
{
    PlanViewerPageState& s = page.state();
    // The tap memory is cleared first, so the first tap of a later outline can't pair up with the
    // last tap of this one.
    const auto close = [&] {
        s.lastTraceTapTime.reset();
        s.lastTraceTapPosition.reset();
        page.finishRoomCapture();
    };
    if (s.tracePoints.size() >= 3) {
        // The first corner is converted to view coordinates for each press, since scrolling or
        // zooming may have moved it on screen since it was set.
        const std::optional<QPointF> first = page.pdfController().documentToLocal(s.tracePoints.first());
        if (first && distance(*first, local) <= traceCloseDistance) {
            close();
            return;
        }
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Example: the third corner is tapped at 1000 ms and stored. A tap 10 pixels away at 1400 ms
    // is 400 ms later, within both limits, and closes the outline with three corners. With only
    // two corners stored the same tap would be added as the third.
    if (s.lastTraceTapTime && now - *s.lastTraceTapTime <= traceDoubleTapMs && s.lastTraceTapPosition &&
        distance(*s.lastTraceTapPosition, local) <= traceDoubleTapDistance && s.tracePoints.size() >= 3) {
        close();
        return;
    }
    s.lastTraceTapTime = now;
    s.lastTraceTapPosition = local;
    s.tracePoints.append(point);
    page.refresh();
}

// Selects what lies under the press and, with the select tool, prepares a drag of it. All hit
// tests run before the old selection is cleared. An object wins over a room, a room over a markup,
// and a markup over a measurement.
void selectAt(PlanViewerSession& page, const QPointF& doc, const QPointF& point, const QPointF& local)
{
    PlanViewerPageState& s = page.state();
    const RoomList rooms = page.activeRooms();
    const std::optional<PlanProjectObject> object = page.hitTestProjectObject(point);
    // The opening is tested with the unsnapped point and the stamp with the view position, while
    // the other tests take the point that may have been snapped.
    const std::optional<PlanViewerSession::OpeningHit> opening = page.hitTestRoomOpening(doc);
    const std::optional<ZarnRoom> stampRoom = page.hitTestRoomStamp(local);
    const std::optional<PlanMarkup> markup = page.hitTestMarkup(point);
    const PlanMeasurementPtr measurement = !opening && !stampRoom && !markup ? page.hitTest(point) : nullptr;
    // An area measurement still lets the room under it be found.
    const bool measurementCoversRoom = measurement && measurement->kind() != MeasurementKind::area;
    // A room can be found through its opening, its stamp or its contour, in that order. The
    // contour counts only if no markup and no measurement other than an area was hit, since
    // otherwise small things drawn inside a room could not be selected.
    std::optional<QString> roomId;
    if (opening)
        roomId = opening->roomId;
    else if (stampRoom)
        roomId = stampRoom->id;
    else if (!markup && !measurementCoversRoom)
        if (const std::optional<ZarnRoom> contourRoom = page.hitTestRoom(point))
            roomId = contourRoom->id;

    // Edit modes and all earlier selections end here, so afterwards at most one kind of thing is
    // selected. The one pairing is an opening with its room.
    s.roomBoundaryEdit = false;
    s.vertexInsertMode = false;
    s.stampMoveMode = false;
    s.stampDragging = false;
    s.draggedVertexIndex.reset();
    s.selectedVertexIndex.reset();
    s.selectedObjectId.reset();
    s.selectedRoomId.reset();
    s.selectedOpeningId.reset();
    s.selectedOpeningRoomId.reset();
    s.selectedMarkupId.reset();
    s.selectedMeasurementId.reset();
    if (object) {
        s.selectedObjectId = object->id;
    } else if (roomId) {
        s.selectedRoomId = roomId;
        if (opening) {
            s.selectedOpeningId = opening->openingId;
            s.selectedOpeningRoomId = opening->roomId;
        }
    } else if (markup) {
        s.selectedMarkupId = markup->id;
    } else if (measurement) {
        s.selectedMeasurementId = measurement->id;
    }

    // The hand tool stops at selecting. Only the select tool goes on to store a drag start.
    if (s.tool == PlanTool::select) {
        ZarnRoom* openingRoom = opening ? findById(rooms, std::optional(opening->roomId)) : nullptr;
        const RoomOpening* hitOpening = openingRoom ? findOpening(*openingRoom, opening->openingId) : nullptr;
        ZarnRoom* stamped = stampRoom ? findById(rooms, std::optional(stampRoom->id)) : nullptr;
        if (object) {
            s.draggedObjectId = object->id;
            // The last position moves along with the pointer, while the origin stays as it was
            // until the release, which needs it for the undo step.
            s.objectDragLast = doc;
            s.objectDragOrigin = object->position;
        } else if (hitOpening && hitOpening->boundaryStart && hitOpening->boundaryEnd) {
            s.draggedOpeningId = hitOpening->id;
            s.openingDragLast = doc;
            s.openingDragStartOrigin = hitOpening->boundaryStart;
            s.openingDragEndOrigin = hitOpening->boundaryEnd;
            s.openingDragWidthOrigin = hitOpening->widthMeters;
        } else if (stamped) {
            // A stamp that was never placed starts at the mean of the room's corners. For (0,0),
            // (10,0), (10,10) and (0,10) the sum is (20,20), and divided by 4 this gives (5,5).
            if (!stamped->stampPosition && !stamped->boundary.isEmpty()) {
                QPointF sum;
                for (const QPointF& p : stamped->boundary)
                    sum += p;
                // Stored at once, so the drag has a position to move.
                stamped->stampPosition = sum / double(stamped->boundary.size());
            }
            if (stamped->stampPosition) {
                s.draggedStampRoomId = stamped->id;
                s.stampDragLast = doc;
                s.stampDragOrigin = stamped->stampPosition;
            }
        } else if (markup) {
            page.beginSelectedMarkupDrag(doc);
        }
    }
    page.refresh();
}

// Handles a press for the active measuring tool. Length takes two presses, count takes one, and
// the polygon tools collect points until something closes them.
void drawMeasurementAt(PlanViewerSession& page, const QPointF& point, const QPointF& local)
{
    PlanViewerPageState& s = page.state();
    switch (s.tool) {
    case PlanTool::length: {
        // A finished length keeps both its ends in the state, so a set end means this press begins
        // a new one.
        if (!s.lengthStart || s.lengthEnd) {
            s.lengthStart = point;
            s.lengthEnd.reset();
            s.lengthValue.reset();
            page.refresh();
            return;
        }
        const QPointF start = *s.lengthStart;
        s.lengthEnd = point;
        // The scale is taken at the middle of the line because it can depend on the place. From
        // (0,0) to (100,0) it is the scale at (50,0).
        s.lengthValue =
            PlanGeometry::documentLengthToMeters(distance(start, point), page.scaleFactorAt((start + point) / 2.0));
        auto line = std::make_shared<LengthMeasurement>();
        page.stampNewMeasurement(*line, QStringLiteral("Länge"));
        line->start = start;
        line->end = point;
        line->lengthMeters = *s.lengthValue;
        line->startSymbol = s.startSymbol;
        line->endSymbol = s.endSymbol;
        page.addMeasurementUndoable(line);
        page.refresh();
        page.scheduleSave();
        return;
    }
    case PlanTool::area:
    case PlanTool::perimeter:
        // From three points on, a press within 18 pixels of the first one finishes the shape. That
        // press is not stored, so the first corner isn't repeated at the end.
        if (s.polygonPoints.size() >= 3) {
            const std::optional<QPointF> first = page.pdfController().documentToLocal(s.polygonPoints.first());
            if (first && distance(*first, local) <= polygonCloseDistance) {
                page.finishPolygonMeasurement();
                return;
            }
        }
        s.polygonPoints.append(point);
        page.refresh();
        return;
    // A polyline is open, so a press near its start is an ordinary point. A double click ends it.
    case PlanTool::polyline:
        s.polygonPoints.append(point);
        page.refresh();
        return;
    case PlanTool::count: {
        auto count = std::make_shared<CountMeasurement>();
        page.stampNewMeasurement(*count, QStringLiteral("Anzahl"));
        count->position = point;
        count->symbol = s.countSymbol;
        page.addMeasurementUndoable(count);
        page.refresh();
        page.scheduleSave();
        return;
    }
    // onPointerDown sends these two tools to selectAt, so there is nothing to draw for them.
    case PlanTool::hand:
    case PlanTool::select:
        return;
    }
}

// Handles a press for the chosen markup kind. Kinds that need two presses keep the first in
// markupStart, and its being set is what tells the second press from the first.
void drawMarkupAt(PlanViewerSession& page, PlanMarkupKind kind, const QPointF& point)
{
    PlanViewerPageState& s = page.state();
    // Used by the kinds that are complete at their second press. Clearing the start makes the next
    // press begin a new markup.
    const auto addAndSave = [&page](const PlanMarkup& markup) {
        page.addMarkupUndoable(markup);
        page.state().markupStart.reset();
        page.state().markupEnd.reset();
        page.refresh();
        page.scheduleSave();
    };
    switch (kind) {
    case PlanMarkupKind::note:
    case PlanMarkupKind::text:
        page.finishTextMarkup(point, kind);
        return;
    // An angle takes three presses A, B and C. The markup starts at A, ends at C and stores all
    // three, and the collected points are then cleared for the next angle.
    case PlanMarkupKind::angle: {
        s.anglePoints.append(point);
        if (s.anglePoints.size() < 3) {
            page.refresh();
            return;
        }
        PlanMarkup angle = page.newMarkup(kind, s.anglePoints.first());
        angle.end = s.anglePoints.at(2);
        angle.points = s.anglePoints.mid(0, 3);
        s.anglePoints.clear();
        page.addMarkupUndoable(angle);
        page.refresh();
        page.scheduleSave();
        return;
    }
    case PlanMarkupKind::height: {
        if (!s.markupStart) {
            s.markupStart = point;
            page.refresh();
            return;
        }
        const QPointF start = *s.markupStart;
        // The value is the straight distance between the two presses, converted with the scale at
        // their midpoint and written into the markup's text. It is therefore fixed at this moment
        // and is not worked out again from the ends here.
        const double meters =
            PlanGeometry::documentLengthToMeters(distance(start, point), page.scaleFactorAt((start + point) / 2.0));
        PlanMarkup height = page.newMarkup(kind, start);
        height.end = point;
        height.text = QStringLiteral("ΔH ") + ZarnFormat::number(meters, 3) + QStringLiteral(" m");
        addAndSave(height);
        return;
    }
    case PlanMarkupKind::stamp:
        page.placeStampAt(point);
        return;
    case PlanMarkupKind::image: {
        if (!s.markupStart) {
            s.markupStart = point;
            page.refresh();
            return;
        }
        // Without a chosen image the first point waits.
        if (!s.pendingMarkupText)
            return;
        PlanMarkup image = page.newMarkup(kind, *s.markupStart);
        image.end = point;
        image.text = *s.pendingMarkupText;
        addAndSave(image);
        return;
    }
    case PlanMarkupKind::screenshotRect:
    case PlanMarkupKind::screenshotEllipse: {
        if (!s.markupStart) {
            s.markupStart = point;
            page.refresh();
            return;
        }
        // The start is copied and cleared before the capture, so whatever comes of it, the next
        // press begins a new selection.
        const QPointF start = *s.markupStart;
        s.markupStart.reset();
        page.refresh();
        page.capturePlanSelection(start, point, kind);
        return;
    }
    case PlanMarkupKind::pen:
    case PlanMarkupKind::marker: {
        PlanMarkup stroke = page.newMarkup(kind, point);
        // The stroke begins with the pressed point alone and is listed right away, so it is
        // visible while being drawn. Saving waits for the release.
        stroke.points = {point};
        stroke.fillColorValue = s.fillColorValue;
        stroke.fillOpacity = s.fillOpacity;
        // A marker is five times as wide as the set line and much fainter: width 2 becomes 10, and
        // opacity 1 becomes 0.35.
        if (kind == PlanMarkupKind::marker) {
            stroke.lineWidth = 5 * s.lineWidth;
            stroke.opacity = 0.35 * s.strokeOpacity;
        }
        // The entry removes or re-adds the whole stroke, which the moves keep extending.
        page.addMarkupUndoable(stroke);
        // The stroke is kept by list and id, not by pointer, so each move finds it again or
        // notices that it is gone. It has to be added first for the lookup to succeed.
        s.freehandMarkup = PlanRecordRef<PlanMarkup>{page.activeMarkups(), stroke.id};
        page.refresh();
        return;
    }
    case PlanMarkupKind::callout: {
        if (!s.markupStart) {
            s.markupStart = point;
            s.markupEnd.reset();
            page.refresh();
            return;
        }
        const QPointF start = *s.markupStart;
        s.markupStart.reset();
        s.markupEnd.reset();
        page.refresh();
        page.finishCallout(start, point);
        return;
    }
    // The remaining kinds are drawn between two presses and take the full set of fill, line and
    // end symbol settings as they are at the second press.
    default: {
        if (!s.markupStart) {
            s.markupStart = point;
            s.markupEnd.reset();
            page.refresh();
            return;
        }
        PlanMarkup shape = page.newMarkup(kind, *s.markupStart);
        shape.end = point;
        shape.fillColorValue = s.fillColorValue;
        shape.fillOpacity = s.fillOpacity;
        shape.lineStyle = s.lineStyle;
        shape.fillPattern = s.fillPattern;
        shape.startSymbol = s.startSymbol;
        shape.endSymbol = s.endSymbol;
        addAndSave(shape);
        return;
    }
    }
}

} // namespace

// Tells whether a press has started something that a move would continue. Stamp placing and vertex
// dragging count only while their mode is on, as in onPointerMove.
bool PlanViewerSession::pointerDragActive() const
{
    const PlanViewerPageState& s = m_state;
    return s.freehandMarkup || s.draggedObjectId || s.draggedMarkupId || s.draggedOpeningId || s.draggedStampRoomId ||
           (s.stampMoveMode && s.stampDragging) || (s.roomBoundaryEdit && s.draggedVertexIndex);
}

// ---- Hit tests and snapping ----

QPointF PlanViewerSession::snapPoint(const QPointF& point)
{
    // The point before this one is passed along as a reference for snapping. An open polygon's
    // last point comes first, then the start of a length, then the start of a markup.
    std::optional<QPointF> previous;
    if (!m_state.polygonPoints.isEmpty())
        previous = m_state.polygonPoints.last();
    else if (m_state.lengthStart)
        previous = m_state.lengthStart;
    else if (m_state.markupStart)
        previous = m_state.markupStart;
    return PlanInteractionService::snapPoint(point, *activeMarkups(), *activeMeasurements(), *activeRooms(), previous);
}

PlanMeasurementPtr PlanViewerSession::hitTest(const QPointF& point)
{
    return PlanInteractionService::hitTestMeasurement(*activeMeasurements(), point);
}

// The result is a copy, so changing it does not change the plan. Callers take the id and look up
// the stored record to edit it.
std::optional<PlanMarkup> PlanViewerSession::hitTestMarkup(const QPointF& point)
{
    const MarkupList markups = activeMarkups();
    const std::optional<size_t> index = MarkupService::hitTest(*markups, point);
    return index ? std::optional(markups->at(*index)) : std::nullopt;
}

std::optional<PlanProjectObject> PlanViewerSession::hitTestProjectObject(const QPointF& point)
{
    const ProjectObjectList objects = activeProjectObjects();
    const std::optional<size_t> index = ProjectObjectService::hitTest(*objects, point);
    return index ? std::optional(objects->at(*index)) : std::nullopt;
}

// ---- Press ----

void PlanViewerSession::onPointerDown(QMouseEvent* event)
{
    if (!activePlanPath())
        return;
    // While the space bar pans, a press must not select or draw.
    if (!m_pdfController.isReady() || m_state.spacePanning)
        return;
    const std::optional<QPointF> pressed = m_pdfController.globalToDocument(event->globalPosition());
    if (!pressed)
        return;
    PlanViewerPageState& s = m_state;
    const QPointF doc = *pressed;
    const QPointF local = event->position();
    // Room editing, tracing and automatic detection work with the exact pointer position, so
    // snapping is off in them.
    const bool snapping = s.snapEnabled && !s.roomBoundaryEdit && !s.roomTracing && !s.roomAutoDetect;
    // Both positions are kept. Drags start from the unsnapped one because moves are unsnapped too:
    // pressed at 100 and snapped to 108, a move to 101 would otherwise shift the item by -7
    // instead of 1.
    const QPointF point = snapping ? snapPoint(doc) : doc;

    // From here each active mode is asked in turn and returns once it has used the press, so the
    // order of these blocks decides which wins when several are set.
    if (s.openingPlacementRoomId) {
        handleOpeningPlacementTap(doc);
        return;
    }
    if (s.stampMoveMode) {
        // The stamp jumps to the press and then follows the pointer. Without a selected room the
        // press goes on to the checks below.
        if (ZarnRoom* room = findById(activeRooms(), s.selectedRoomId)) {
            room->stampPosition = point;
            s.stampDragging = true;
            refresh();
            return;
        }
    }
    if (s.roomBoundaryEdit) {
        if (s.vertexInsertMode) {
            insertRoomVertexAt(point);
            return;
        }
        // A press beside every vertex clears the vertex selection, yet it still ends here, so
        // nothing else gets selected while a contour is edited.
        const std::optional<int> index = hitTestSelectedRoomVertex(local);
        s.selectedVertexIndex = index;
        s.draggedVertexIndex = index;
        const ZarnRoom* room = findById(activeRooms(), s.selectedRoomId);
        // The whole contour is copied before the drag, as the moves overwrite the corner in place
        // and the undo step needs the old outline.
        s.vertexDragOriginal = index && room ? std::optional(room->boundary) : std::nullopt;
        refresh();
        return;
    }
    if (s.roomTracing) {
        traceClick(*this, point, local);
        return;
    }
    if (s.roomAutoDetect) {
        recognizeRoomAt(point);
        return;
    }
    if (s.pendingObjectType) {
        createProjectObjectAt(point, *s.pendingObjectType);
        return;
    }
    // The selected markup is asked before any drawing tool, so it can be moved or resized while
    // another tool is active. Its corner handles come before its body, since a press on a handle
    // could also count as one on the body.
    if (s.selectedMarkupId) {
        if (const std::optional<int> corner = hitSelectedMarkupResizeHandle(local)) {
            beginSelectedMarkupDrag(doc, corner);
            refresh();
            return;
        }
        if (hitSelectedMarkupSelection(local)) {
            beginSelectedMarkupDrag(doc);
            refresh();
            return;
        }
    }
    if (!s.markupKind) {
        if (s.localScaleRegionStart) {
            // A point whose x is NaN means the region was requested but has no corner yet. The
            // first press replaces it with a real point, and the second takes that point out and
            // finishes the region.
            if (std::isnan(s.localScaleRegionStart->x())) {
                s.localScaleRegionStart = point;
                refresh();
            } else {
                const QPointF first = *s.localScaleRegionStart;
                s.localScaleRegionStart.reset();
                refresh();
                finishLocalScaleRegion(first, point);
            }
            return;
        }
        // The same NaN mark is used here: the first press sets the start, the second the end, and
        // then the calibration is finished.
        if (s.calibrationStart && std::isnan(s.calibrationStart->x())) {
            s.calibrationStart = point;
            refresh();
            return;
        }
        if (s.calibrationStart && !s.calibrationEnd) {
            s.calibrationEnd = point;
            refresh();
            finishReferenceCalibration();
            return;
        }
        if (s.tool == PlanTool::hand || s.tool == PlanTool::select)
            selectAt(*this, doc, point, local);
        else
            drawMeasurementAt(*this, point, local);
        return;
    }
    drawMarkupAt(*this, *s.markupKind, point);
}

// ---- Move ----

void PlanViewerSession::onPointerMove(QMouseEvent* event)
{
    // Continues the drag that the press began. The blocks are exclusive and each returns, so a
    // move changes one thing at a time, and a move without a drag changes nothing.
    if (!m_pdfController.isReady())
        return;
    const std::optional<QPointF> moved = m_pdfController.globalToDocument(event->globalPosition());
    if (!moved)
        return;
    PlanViewerPageState& s = m_state;
    const QPointF doc = *moved;

    if (s.freehandMarkup) {
        if (PlanMarkup* stroke = s.freehandMarkup->get()) {
            // The area to repaint runs from the stroke's last point to the new one. From (10,10)
            // to (14,7) the height is negative until normalized() turns it into a 4 by 3 rectangle
            // at (10,7). The margin covers half the line width plus 2, so 5 for a width of 6.
            const QPointF previous = stroke->points.isEmpty() ? doc : stroke->points.last();
            stroke->points.append(doc);
            // Only the new piece of the stroke needs painting.
            notify(PlanChange::drawing, QRectF(previous, doc).normalized(), stroke->lineWidth / 2 + 2);
        }
        return;
    }
    if (s.draggedObjectId && s.objectDragLast) {
        // If the selection has changed during the drag, the object stays where it is until the
        // release clears the drag.
        if (s.selectedObjectId != s.draggedObjectId)
            return;
        PlanProjectObject* object = findById(activeProjectObjects(), s.draggedObjectId);
        // The shift is measured from the previous move, not from the press, so the last position
        // has to be updated whenever a shift is applied. Otherwise the same distance would be
        // added again.
        const QPointF delta = doc - *s.objectDragLast;
        if (object && !delta.isNull()) {
            object->position += delta;
            s.objectDragLast = doc;
            refresh();
        }
        return;
    }
    if (s.draggedMarkupId && s.markupDragLast) {
        if (s.selectedMarkupId != s.draggedMarkupId)
            return;
        PlanMarkup* markup = findById(activeMarkups(), s.draggedMarkupId);
        if (!markup)
            return;
        // Without a corner and its saved start values this is a move by the latest shift. A resize
        // is instead worked out from the bounds and snapshot taken at the start, so it doesn't
        // build on the results of earlier moves.
        if (!s.resizeCorner || !s.resizeStartBounds || !s.markupDragSnapshot) {
            const QPointF delta = doc - *s.markupDragLast;
            if (!delta.isNull())
                MarkupService::translate(*markup, delta);
        } else {
            MarkupService::resizeFromCorner(*markup, *s.resizeCorner, doc, *s.resizeStartBounds, *s.markupDragSnapshot);
        }
        s.markupDragLast = doc;
        refresh();
        return;
    }
    if (s.draggedOpeningId && s.openingDragLast) {
        const std::optional<OpeningHit> selected = selectedOpening();
        if (!selected || selected->openingId != *s.draggedOpeningId)
            return;
        ZarnRoom* room = findById(activeRooms(), selected->roomId);
        RoomOpening* opening = room ? findOpening(*room, selected->openingId) : nullptr;
        if (!opening || !opening->boundaryStart || !opening->boundaryEnd || !opening->wallSegmentIndex)
            return;
        // Both ends are shifted and then brought back to the nearest point of the opening's own
        // wall segment, so the opening slides along its wall. Their distance can change in the
        // process, which is why the width is measured again.
        const QPointF delta = doc - *s.openingDragLast;
        const QPointF start =
            nearestPointOnRoomBoundary(*room, *opening->boundaryStart + delta, opening->wallSegmentIndex).second;
        const QPointF end =
            nearestPointOnRoomBoundary(*room, *opening->boundaryEnd + delta, opening->wallSegmentIndex).second;
        opening->boundaryStart = start;
        opening->boundaryEnd = end;
        opening->widthMeters = PlanGeometry::documentLengthToMeters(distance(start, end), scaleFactor());
        s.openingDragLast = doc;
        refresh();
        return;
    }
    if (s.draggedStampRoomId && s.stampDragLast) {
        if (s.selectedRoomId != s.draggedStampRoomId)
            return;
        ZarnRoom* room = findById(activeRooms(), s.draggedStampRoomId);
        const QPointF delta = doc - *s.stampDragLast;
        if (room && !delta.isNull()) {
            // If the stamp lost its position in the meantime, the pointer's position is the base
            // for the shift.
            room->stampPosition = room->stampPosition.value_or(doc) + delta;
            s.stampDragLast = doc;
            refresh();
        }
        return;
    }
    if (s.stampMoveMode && s.stampDragging) {
        if (ZarnRoom* room = findById(activeRooms(), s.selectedRoomId)) {
            room->stampPosition = doc;
            refresh();
        }
        return;
    }
    if (s.roomBoundaryEdit && s.draggedVertexIndex) {
        ZarnRoom* room = findById(activeRooms(), s.selectedRoomId);
        const int index = *s.draggedVertexIndex;
        // The index was stored at the press, so it is checked against the contour as it is now
        // before it is used.
        if (room && index >= 0 && index < room->boundary.size()) {
            room->boundary[index] = doc;
            // The values that depend on the contour are renewed with every move, so they match the
            // corner's position during the drag.
            recalculateRoomGeometry(*room);
            refresh();
        }
    }
}

// ---- Release ----

void PlanViewerSession::onPointerUp()
{
    // Ends whichever drag is active. In the history-making branches the needed values are copied
    // out first and the drag fields are cleared, so no drag is left over even if the record has
    // vanished.
    if (!m_pdfController.isReady())
        return;
    PlanViewerPageState& s = m_state;

    if (s.draggedObjectId) {
        const ProjectObjectList objects = activeProjectObjects();
        const QString id = *s.draggedObjectId;
        const PlanProjectObject* object = s.selectedObjectId == id ? findById(objects, s.draggedObjectId) : nullptr;
        const std::optional<QPointF> origin = s.objectDragOrigin;
        s.draggedObjectId.reset();
        s.objectDragLast.reset();
        s.objectDragOrigin.reset();
        // A click without movement leaves the object at its origin and adds neither an undo step
        // nor a save.
        if (object && origin && object->position != *origin) {
            const QPointF final = object->position;
            // The undo step may run much later, when the object has been deleted or the list has
            // changed. It therefore keeps the list and the id, and does nothing if the object is
            // not found.
            const PlanRecordRef<PlanProjectObject> ref{objects, id};
            pushHistory(
                [this, ref, at = *origin] {
                    if (PlanProjectObject* o = ref.get()) {
                        o->position = at;
                        refresh();
                    }
                },
                [this, ref, final] {
                    if (PlanProjectObject* o = ref.get()) {
                        o->position = final;
                        refresh();
                    }
                });
            scheduleSave();
        }
        refresh();
        return;
    }

    // The opening drag is handled at the end of the method; all other drags are sorted out inside
    // this block.
    if (!s.draggedOpeningId) {
        if (s.draggedStampRoomId) {
            const RoomList rooms = activeRooms();
            const QString id = *s.draggedStampRoomId;
            const ZarnRoom* room = s.selectedRoomId == id ? findById(rooms, s.draggedStampRoomId) : nullptr;
            const std::optional<QPointF> origin = s.stampDragOrigin;
            s.draggedStampRoomId.reset();
            s.stampDragLast.reset();
            s.stampDragOrigin.reset();
            if (room && origin && room->stampPosition && *room->stampPosition != *origin) {
                const PlanRecordRef<ZarnRoom> ref{rooms, id};
                // Undo and redo share this setter and differ only in the position they pass. Both
                // positions are copied into the steps, so later drags don't alter them.
                const auto setStamp = [this, ref](const QPointF& at) {
                    if (ZarnRoom* r = ref.get()) {
                        r->stampPosition = at;
                        refresh();
                    }
                };
                pushHistory([setStamp, at = *origin] { setStamp(at); },
                            [setStamp, at = *room->stampPosition] { setStamp(at); });
                scheduleSave();
            }
            refresh();
            return;
        }
        if (!s.draggedMarkupId) {
            // The undo entry for a stroke was already made at the press, so the release only lets
            // go of the stroke and saves it.
            if (s.freehandMarkup) {
                s.freehandMarkup.reset();
                refresh();
                scheduleSave();
                return;
            }
            if (s.stampMoveMode && s.stampDragging) {
                s.stampDragging = false;
                refresh();
                scheduleSave();
                return;
            }
            if (!s.draggedVertexIndex)
                return;
            const RoomList rooms = activeRooms();
            const ZarnRoom* room = findById(rooms, s.selectedRoomId);
            const std::optional<QList<QPointF>> original = s.vertexDragOriginal;
            s.draggedVertexIndex.reset();
            s.vertexDragOriginal.reset();
            if (room && original && room->boundary != *original) {
                const PlanRecordRef<ZarnRoom> ref{rooms, room->id};
                // The contour is restored as a whole and the room's geometry is calculated again,
                // as its derived values would otherwise still belong to the other outline.
                const auto setContour = [this, ref](const QList<QPointF>& contour) {
                    if (ZarnRoom* r = ref.get()) {
                        r->boundary = contour;
                        recalculateRoomGeometry(*r);
                        refresh();
                    }
                };
                pushHistory([setContour, before = *original] { setContour(before); },
                            [setContour, after = room->boundary] { setContour(after); });
                scheduleSave();
            }
            refresh();
            return;
        }
        // A markup move or resize ends.
        const MarkupList markups = activeMarkups();
        const QString id = *s.draggedMarkupId;
        const PlanMarkup* markup = findById(markups, s.draggedMarkupId);
        const std::optional<PlanMarkup> snapshot = s.markupDragSnapshot;
        // Compares the start, end and points with the snapshot from the press. A click that moved
        // nothing gives equal texts and leaves the history alone.
        const bool changed = markup && snapshot &&
                             (pointText(markup->start) != pointText(snapshot->start) ||
                              pointText(markup->end) != pointText(snapshot->end) ||
                              pointsText(markup->points) != pointsText(snapshot->points));
        s.draggedMarkupId.reset();
        s.markupDragLast.reset();
        s.markupDragSnapshot.reset();
        s.resizeCorner.reset();
        s.resizeStartBounds.reset();
        if (changed) {
            // Redo needs the values as they are now, so a clone is stored and not the live markup,
            // which can go on changing.
            const PlanMarkup after = cloneMarkup(*markup);
            const PlanRecordRef<PlanMarkup> ref{markups, id};
            const auto apply = [this, ref](const PlanMarkup& values) {
                if (PlanMarkup* m = ref.get()) {
                    MarkupService::applySnapshot(*m, values);
                    refresh();
                }
            };
            pushHistory([apply, before = *snapshot] { apply(before); }, [apply, after] { apply(after); });
            scheduleSave();
        }
        refresh();
        return;
    }

    // An opening drag ends.
    const std::optional<OpeningHit> selected = selectedOpening();
    const RoomList rooms = activeRooms();
    const QString draggedId = *s.draggedOpeningId;
    // The room is looked up only if the dragged opening is still the selected one. Otherwise the
    // drag is cleared below without an undo step.
    ZarnRoom* room = selected && selected->openingId == draggedId ? findById(rooms, selected->roomId) : nullptr;
    const RoomOpening* opening = room ? findOpening(*room, draggedId) : nullptr;
    const std::optional<QPointF> startOrigin = s.openingDragStartOrigin;
    const std::optional<QPointF> endOrigin = s.openingDragEndOrigin;
    const std::optional<double> widthOrigin = s.openingDragWidthOrigin;
    s.draggedOpeningId.reset();
    s.openingDragLast.reset();
    s.openingDragStartOrigin.reset();
    s.openingDragEndOrigin.reset();
    s.openingDragWidthOrigin.reset();
    if (opening && startOrigin && endOrigin && opening->boundaryStart && opening->boundaryEnd &&
        (*opening->boundaryStart != *startOrigin || *opening->boundaryEnd != *endOrigin)) {
        // The width it had, which may have been typed in and differ from its ends' distance.
        const double widthBefore = widthOrigin.value_or(
            PlanGeometry::documentLengthToMeters(distance(*startOrigin, *endOrigin), scaleFactor()));
        const PlanRecordRef<ZarnRoom> ref{rooms, room->id};
        // Finds the room first and then the opening inside it, both by id, and does nothing if
        // either is gone. The width is passed on its own because it need not match the distance
        // between the ends.
        const auto apply = [this, ref, draggedId](const QPointF& start, const QPointF& end, double width) {
            ZarnRoom* r = ref.get();
            RoomOpening* o = r ? findOpening(*r, draggedId) : nullptr;
            if (!o)
                return;
            o->boundaryStart = start;
            o->boundaryEnd = end;
            o->widthMeters = width;
            // Undo and redo also select the opening again. Its room is set along with it, as
            // selectAt does for a selected opening.
            m_state.selectedRoomId = r->id;
            m_state.selectedOpeningRoomId = r->id;
            m_state.selectedOpeningId = draggedId;
            refresh();
        };
        pushHistory([apply, a = *startOrigin, b = *endOrigin, widthBefore] { apply(a, b, widthBefore); },
                    [apply, a = *opening->boundaryStart, b = *opening->boundaryEnd, w = opening->widthMeters] {
                        apply(a, b, w);
                    });
        scheduleSave();
    }
    refresh();
}

// ---- Double click ----

void PlanViewerSession::handlePlanDoubleTap()
{
    // A double click finishes what is being drawn, if it has enough points. The presses before it
    // may have stored the same place twice, so the repeated point is dropped before finishing.
    PlanViewerPageState& s = m_state;
    if (s.roomTracing && s.tracePoints.size() > 2) {
        dropDuplicateLast(s.tracePoints);
        finishRoomCapture();
        return;
    }
    // An area or perimeter needs three points and a polyline two, counted before the repeated
    // point is dropped.
    if ((isPolygonTool(s.tool) && s.polygonPoints.size() >= 3) ||
        (s.tool == PlanTool::polyline && s.polygonPoints.size() >= 2)) {
        dropDuplicateLast(s.polygonPoints);
        finishPolygonMeasurement();
        return;
    }
    // With nothing to finish, the double click switches the focus mode.
    togglePlanFocusMode();
}
