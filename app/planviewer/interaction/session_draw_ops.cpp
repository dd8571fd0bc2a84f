/*
 * Turns finished pointer input into measurements, markups and room contours, and finds what lies
 * under a point. Finishing methods read the collected points and the current style from the page
 * state, build the record, add it undoably or write it into the room, then refresh the views and
 * schedule a save. Texts are asked for in a deferred dialog. Hit tests for handles, vertices and
 * room stamps take view points and compare pixels, so their reach is the same at every zoom; those
 * for openings and rooms take document points.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/domain/id_factory.h"
#include "core/format/zarn_format.h"
#include "core/plan/markup_service.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_geometry.h"

#include <QLineF>
#include <QPointer>
#include <QTimer>
#include <limits>

namespace {

// View distances of the selected markup's frame and handles, and of contour vertices.
constexpr double selectionMargin = 8;
// Side of the square framed around a markup that has a start point but neither an end nor a point
// list.
constexpr double loneStartSize = 28;
constexpr double selectionBodyMargin = 4;
constexpr double handleRadius = 14;
constexpr double vertexRadius = 14;
// Document distance within which an opening's wall segment is hit.
constexpr double openingHitDistance = 14;
// Half the room stamp's box in view pixels.
constexpr double stampHalfWidth = 102.5;
// Together with the half width this gives a box of 205 x 82 pixels.
constexpr double stampHalfHeight = 41;

QString newId()
{
    return QString::number(ZarnIdFactory::uniqueMicros());
}

// The average of the corners, not the centre of the area: many corners on one side pull it there.
// The corners (0,0), (4,0), (4,2), (0,2) give (2,1).
std::optional<QPointF> meanOf(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return std::nullopt;
    QPointF sum;
    for (const QPointF& p : points)
        sum += p;
    return sum / double(points.size());
}

// Nearest point to p on the segment a–b.
QPointF nearestOnSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    // Two equal end points would make the division below one by zero; the segment is then just the
    // point a.
    if (length2 <= 0)
        return a;
    // The share of the way from a to b, held to the segment. For a = (0,0), b = (10,0) and p =
    // (3,4) it is 30/100 = 0.3 and the result (3,0); for p = (15,4) it is limited to 1 and gives
    // b.
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0);
    return a + d * t;
}

// Asks for a markup's text after the press has been handled, so that no dialog runs inside the
// viewer's mouse event. Calls back with a non-empty text only, and only while the same plan is shown.
void askMarkupText(PlanViewerSession& page, const QString& title, std::function<void(const QString&)> done)
{
    const std::optional<QString> plan = page.activePlanPath();
    // The session is the timer's context and is also held by a QPointer, as it can go before the
    // timer fires or while the dialog is open. The callbacks passed as done use the session
    // directly, so they may run only after these checks.
    QTimer::singleShot(0, &page, [page = QPointer<PlanViewerSession>(&page), plan, title, done = std::move(done)] {
        if (!page || !page->host())
            return;
        const std::optional<QString> text = page->host()->askText(title, QStringLiteral("Text"), QString());
        // Closing the page while the dialog runs ends the session too.
        if (!page || page->closed() || !text)
            return;
        // Points belong to the plan they were set on; after a change of plan the text is dropped
        // instead of landing on the new one.
        if (page->activePlanPath() == plan && !text->trimmed().isEmpty())
            done(text->trimmed());
    });
}

} // namespace

// Fills everything but the geometry, which the caller adds. An active quantity tool decides
// position, name and colour; without one the default name and the current colour apply. The
// remaining style comes from the page state in both cases.
void PlanViewerSession::stampNewMeasurement(PlanMeasurement& measurement, const QString& defaultName) const
{
    const PlanViewerPageState& s = m_state;
    measurement.id = newId();
    measurement.createdAt = ZarnDateTime::nowLocal();
    measurement.planPath = activePlanPath().value_or(QString());
    measurement.scale = activeSelectedScale();
    const std::optional<QuantityTool>& tool = s.activeQuantityTool;
    measurement.lvPositionId = tool ? tool->lvPositionId : std::nullopt;
    measurement.quantityName = tool ? tool->name : defaultName;
    measurement.colorValue = tool ? tool->colorValue : s.colorValue;
    measurement.fillColorValue = s.fillColorValue;
    measurement.lineStyle = s.lineStyle;
    measurement.lineWidth = s.lineWidth;
    measurement.labelFontSize = s.labelFontSize;
    measurement.strokeOpacity = s.strokeOpacity;
    measurement.fillOpacity = s.fillOpacity;
}

// Sets only what text markups and callouts share: id, plan, time, start, stroke opacity, colour
// and line width. Callers add text, fill and line style. Without an active plan the path would be
// empty, so they check for one first.
PlanMarkup PlanViewerSession::newMarkup(PlanMarkupKind kind, const QPointF& start) const
{
    PlanMarkup markup(newId(), activePlanPath().value_or(QString()), kind, ZarnDateTime::nowLocal(), start,
                      m_state.strokeOpacity);
    markup.colorValue = m_state.colorValue;
    markup.lineWidth = m_state.lineWidth;
    return markup;
}

// ---- Measurements and markups ----

void PlanViewerSession::finishPolygonMeasurement()
{
    PlanViewerPageState& s = m_state;
    const bool polyline = s.tool == PlanTool::polyline;
    // An open line needs two points, an area or outline three. With fewer, the points stay and
    // drawing can go on.
    if (!activePlanPath() || s.polygonPoints.size() < (polyline ? 2 : 3))
        return;
    const QList<QPointF> points = s.polygonPoints;
    // One factor for the whole shape, so that the area and perimeter of one measurement rest on
    // the same scale.
    const double factor = scaleFactorForPoints(points);
    PlanMeasurementPtr measurement;
    if (s.tool == PlanTool::area) {
        auto area = std::make_shared<AreaMeasurement>();
        stampNewMeasurement(*area, QStringLiteral("Fläche"));
        area->points = points;
        area->areaSquareMeters = documentAreaToSquareMeters(polygonDocumentArea(points), factor);
        area->perimeterMeters = MeasurementService::polygonPerimeterMeters(points, factor);
        measurement = area;
    } else if (s.tool == PlanTool::perimeter || polyline) {
        auto outline = std::make_shared<PerimeterMeasurement>();
        stampNewMeasurement(*outline, polyline ? QStringLiteral("Polylinie") : QStringLiteral("Umfang"));
        outline->points = points;
        // The same condition sets this flag and goes into the length below, so record and value
        // agree on whether the last point joins the first.
        outline->closed = !polyline;
        outline->perimeterMeters =
            PlanGeometry::documentLengthToMeters(polygonPerimeterDocument(points, !polyline), factor);
        measurement = outline;
    } else {
        // Another tool makes no polygon; its points are left untouched.
        return;
    }
    // The points are cleared only after the measurement is added, so the refresh shows the
    // finished shape and no longer the one being drawn.
    addMeasurementUndoable(measurement);
    s.polygonPoints.clear();
    refresh();
    scheduleSave();
}

void PlanViewerSession::finishTextMarkup(const QPointF& point, PlanMarkupKind kind)
{
    if (!activePlanPath())
        return;
    // The style is read when the text has been entered, not at the press. newMarkup() then still
    // finds the plan that was pressed on, since askMarkupText() calls back for that plan only.
    askMarkupText(*this, kind == PlanMarkupKind::note ? QStringLiteral("Notiz") : QStringLiteral("Text"),
                  [this, point, kind](const QString& text) {
                      PlanMarkup markup = newMarkup(kind, point);
                      markup.text = text;
                      markup.fillColorValue = m_state.fillColorValue;
                      markup.fillOpacity = m_state.fillOpacity;
                      markup.lineStyle = m_state.lineStyle;
                      markup.fillPattern = m_state.fillPattern;
                      addMarkupUndoable(markup);
                      refresh();
                      scheduleSave();
                  });
}

void PlanViewerSession::finishCallout(const QPointF& start, const QPointF& end)
{
    if (!activePlanPath())
        return;
    // Both points are captured by value, because the drag that set them is over when the dialog
    // opens.
    askMarkupText(*this, QStringLiteral("Hinweis"), [this, start, end](const QString& text) {
        PlanMarkup markup = newMarkup(PlanMarkupKind::callout, start);
        markup.end = end;
        markup.text = text;
        markup.fillColorValue = m_state.fillColorValue;
        markup.fillOpacity = m_state.fillOpacity;
        markup.lineStyle = m_state.lineStyle;
        addMarkupUndoable(markup);
        refresh();
        scheduleSave();
    });
}

// Needs no dialog: the text is the one chosen beforehand or the default, so the stamp is placed
// within the press itself.
void PlanViewerSession::placeStampAt(const QPointF& point)
{
    if (!activePlanPath())
        return;
    PlanMarkup stamp(newId(), *activePlanPath(), PlanMarkupKind::stamp, ZarnDateTime::nowLocal(), point,
                     m_state.strokeOpacity);
    stamp.text = m_state.pendingMarkupText.value_or(QStringLiteral("GEPRÜFT"));
    stamp.colorValue = m_state.colorValue;
    addMarkupUndoable(stamp);
    refresh();
    scheduleSave();
}

// Stand-in: rendering the plan area into a picture markup is not built yet.
void PlanViewerSession::capturePlanSelection(const QPointF&, const QPointF&, PlanMarkupKind) {}

// Stand-in: the dialog for a new defect, task or RFI is not built yet.
void PlanViewerSession::createProjectObjectAt(const QPointF&, ProjectObjectType) {}

// ---- The selected markup's frame ----

std::optional<QRectF> PlanViewerSession::selectedMarkupLocalSelectionRect()
{
    const std::optional<PlanMarkup> markup = selectedMediaMarkup();
    if (!markup)
        return std::nullopt;
    const auto toView = [this](const QPointF& p) { return m_pdfController.documentToLocal(p); };
    QRectF rect;
    if (!markup->points.isEmpty()) {
        // Starting from infinities lets the first point set all four sides. View points (10,40)
        // and (30,20) give left 10, top 20, right 30, bottom 40.
        double left = std::numeric_limits<double>::infinity(), top = left;
        double right = -left, bottom = -left;
        for (const QPointF& p : markup->points) {
            const std::optional<QPointF> v = toView(p);
            // A frame around only some of the points would be wrong, so one point without a view
            // position means no frame at all.
            if (!v)
                return std::nullopt;
            left = std::min(left, v->x());
            top = std::min(top, v->y());
            right = std::max(right, v->x());
            bottom = std::max(bottom, v->y());
        }
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    } else {
        const std::optional<QPointF> start = toView(markup->start);
        if (!start)
            return std::nullopt;
        if (markup->end) {
            const std::optional<QPointF> end = toView(*markup->end);
            if (!end)
                return std::nullopt;
            // The end may lie left of or above the start. From (50,80) to (20,30) the plain
            // rectangle has negative sides; normalized, it starts at (20,30) and is 30 x 50.
            rect = QRectF(*start, *end).normalized();
        } else {
            rect = QRectF(start->x() - loneStartSize / 2, start->y() - loneStartSize / 2, loneStartSize, loneStartSize);
        }
    }
    // The margin is added in view pixels, so the frame keeps its distance at every zoom. A lone
    // start point ends up with a frame of 28 + 2 * 8 = 44 pixels.
    return rect.adjusted(-selectionMargin, -selectionMargin, selectionMargin, selectionMargin);
}

std::optional<int> PlanViewerSession::hitSelectedMarkupResizeHandle(const QPointF& viewPoint)
{
    const std::optional<QRectF> rect = selectedMarkupLocalSelectionRect();
    if (!rect)
        return std::nullopt;
    // The position in this array is the result: 0 top left, 1 top right, 2 bottom left, 3 bottom
    // right. On a small frame the handles' circles overlap, and the lower number wins.
    const QPointF corners[] = {rect->topLeft(), rect->topRight(), rect->bottomLeft(), rect->bottomRight()};
    for (int i = 0; i < 4; ++i)
        if (QLineF(corners[i], viewPoint).length() <= handleRadius)
            return i;
    return std::nullopt;
}

bool PlanViewerSession::hitSelectedMarkupSelection(const QPointF& viewPoint)
{
    const std::optional<QRectF> rect = selectedMarkupLocalSelectionRect();
    // With the frame's own margin of 8 the markup can be gripped up to 12 pixels outside its
    // bounds.
    return rect && rect->adjusted(-selectionBodyMargin, -selectionBodyMargin, selectionBodyMargin, selectionBodyMargin)
                       .contains(viewPoint);
}

// Stores what the following moves need: the markup's id, the last point to measure steps from, and
// the markup as it was before the drag. A corner makes it a resize; without one the markup is
// moved.
void PlanViewerSession::beginSelectedMarkupDrag(const QPointF& point, const std::optional<int>& resizeCorner)
{
    const std::optional<PlanMarkup> markup = selectedMediaMarkup();
    if (!markup)
        return;
    m_state.draggedMarkupId = markup->id;
    m_state.markupDragLast = point;
    m_state.markupDragSnapshot = cloneMarkup(*markup);
    m_state.resizeCorner = resizeCorner;
    // Start bounds belong to a resize only; clearing them for a move keeps those of an earlier
    // resize from lingering.
    m_state.resizeStartBounds = resizeCorner ? std::optional(MarkupService::bounds(*markup)) : std::nullopt;
}

// ---- Rooms and openings ----

// Stand-in: placing an opening needs the opening dialog, which is not built yet.
void PlanViewerSession::handleOpeningPlacementTap(const QPointF&) {}

// Stand-in: the insertion rule of the room editing service is not built yet.
void PlanViewerSession::insertRoomVertexAt(const QPointF&) {}

std::optional<int> PlanViewerSession::hitTestSelectedRoomVertex(const QPointF& viewPoint)
{
    const std::optional<ZarnRoom> room = selectedRoom();
    // Fewer than three vertices enclose no room, so there is nothing to edit.
    if (!room || room->boundary.size() < 3)
        return std::nullopt;
    for (int i = 0; i < room->boundary.size(); ++i) {
        const std::optional<QPointF> vertex = m_pdfController.documentToLocal(room->boundary.at(i));
        // Takes the first vertex within 14 pixels in contour order, not the nearest one. A vertex
        // without a view position is skipped.
        if (vertex && QLineF(*vertex, viewPoint).length() <= vertexRadius)
            return i;
    }
    return std::nullopt;
}

// Ends the tracing of an existing room: the traced points replace its contour, area and perimeter
// follow, and the room becomes selected. Returning early leaves the trace as it is.
void PlanViewerSession::finishRoomCapture()
{
    PlanViewerPageState& s = m_state;
    if (!activePlanPath())
        return;
    if (s.tracePoints.size() < 3) {
        showSnack(QStringLiteral("Für einen Raum sind mindestens 3 Punkte erforderlich."));
        return;
    }
    // A new room needs the room dialog, which is not built yet; only a retrace is finished here.
    if (!s.retraceRoomId)
        return;
    // The list is held in a local for as long as room points into it.
    const RoomList rooms = activeRooms();
    ZarnRoom* room = PlanRecordRef<ZarnRoom>{rooms, *s.retraceRoomId}.get();
    if (!room)
        return;
    room->boundary = s.tracePoints;
    // Comes after the contour is replaced and before the message, which shows the new area and
    // perimeter.
    recalculateRoomGeometry(*room);
    s.selectedRoomId = room->id;
    // The whole tracing state is reset, including the last tap, so the next trace does not start
    // with leftovers of this one.
    s.roomTracing = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    s.lastTraceTapTime.reset();
    s.lastTraceTapPosition.reset();
    const QString text = QStringLiteral("Raumgeometrie gespeichert · ") + ZarnFormat::number(room->areaSquareMeters) +
                         QStringLiteral(" m² · Umfang ") + ZarnFormat::number(room->perimeterMeters) +
                         QStringLiteral(" m");
    refresh();
    scheduleSave();
    showSnack(text);
}

// Stand-in: reading a room stamp needs the stamp recogniser, which is not built yet.
void PlanViewerSession::recognizeRoomAt(const QPointF&) {}

std::optional<PlanViewerSession::OpeningHit> PlanViewerSession::hitTestRoomOpening(const QPointF& point)
{
    std::optional<OpeningHit> best;
    // Starts at the reach, so the first hit may lie at exactly 14; later ones must be strictly
    // nearer. Of the distances 14, 9 and 9 the second opening wins.
    double bestDistance = openingHitDistance;
    for (const ZarnRoom& room : *activeRooms())
        for (const RoomOpening& opening : room.openings) {
            // An opening without both ends on the contour has no segment to measure against.
            if (!opening.boundaryStart || !opening.boundaryEnd)
                continue;
            const double d = distanceToLine(point, *opening.boundaryStart, *opening.boundaryEnd);
            if (d <= bestDistance && (!best || d < bestDistance)) {
                best = OpeningHit{opening.id, room.id};
                bestDistance = d;
            }
        }
    return best;
}

std::optional<ZarnRoom> PlanViewerSession::hitTestRoomStamp(const QPointF& viewPoint)
{
    const RoomList rooms = activeRooms();
    // From the back, so where stamps overlap the room later in the list is found first;
    // hitTestRoom() uses the same order.
    for (auto it = rooms->rbegin(); it != rooms->rend(); ++it) {
        std::optional<QPointF> stamp = it->stampPosition;
        // A room without a stamp position of its own is hit around the mean of its corners. With
        // neither that nor three corners it cannot be hit here.
        if (!stamp && it->boundary.size() >= 3)
            stamp = meanOf(it->boundary);
        const std::optional<QPointF> shown = stamp ? m_pdfController.documentToLocal(*stamp) : std::nullopt;
        if (shown &&
            PlanGeometry::containsHalfOpen(shown->x() - stampHalfWidth, shown->y() - stampHalfHeight,
                                           shown->x() + stampHalfWidth, shown->y() + stampHalfHeight, viewPoint))
            return *it;
    }
    return std::nullopt;
}

// Unlike the stamp test this takes a document point, as the contour is stored in document
// coordinates and needs no view mapping.
std::optional<ZarnRoom> PlanViewerSession::hitTestRoom(const QPointF& point)
{
    const RoomList rooms = activeRooms();
    for (auto it = rooms->rbegin(); it != rooms->rend(); ++it)
        if (it->boundary.size() >= 3 && pointInPolygon(point, it->boundary))
            return *it;
    return std::nullopt;
}

// Looks the stored ids up in the current rooms instead of trusting them: if the room or the
// opening has since gone, the result is none.
std::optional<PlanViewerSession::OpeningHit> PlanViewerSession::selectedOpening()
{
    if (!m_state.selectedOpeningId || !m_state.selectedOpeningRoomId)
        return std::nullopt;
    const RoomList rooms = activeRooms();
    const ZarnRoom* room = PlanRecordRef<ZarnRoom>{rooms, *m_state.selectedOpeningRoomId}.get();
    if (!room)
        return std::nullopt;
    for (const RoomOpening& opening : room->openings)
        if (opening.id == *m_state.selectedOpeningId)
            return OpeningHit{opening.id, room->id};
    return std::nullopt;
}

// Returns the segment's index and the nearest point on it. Segment i runs from vertex i to the
// next, and the last one closes the contour: with 4 vertices, segment 3 leads from vertex 3 back
// to vertex 0.
std::pair<int, QPointF> PlanViewerSession::nearestPointOnRoomBoundary(const ZarnRoom& room, const QPointF& point,
                                                                      const std::optional<int>& segmentIndex) const
{
    const QList<QPointF>& contour = room.boundary;
    const int n = int(contour.size());
    // An empty contour has no segment; returning early also keeps the modulo below from dividing
    // by zero.
    if (n == 0)
        return {0, point};
    const auto onSegment = [&](int i) { return nearestOnSegment(point, contour.at(i), contour.at((i + 1) % n)); };
    if (segmentIndex) {
        // An index outside the contour is handed back unchanged with the point itself, so nothing
        // is read past the list.
        if (*segmentIndex < 0 || *segmentIndex >= n)
            return {*segmentIndex, point};
        return {*segmentIndex, onSegment(*segmentIndex)};
    }
    std::pair<int, QPointF> best{0, onSegment(0)};
    double bestDistance = QLineF(best.second, point).length();
    for (int i = 1; i < n; ++i) {
        const QPointF candidate = onSegment(i);
        const double d = QLineF(candidate, point).length();
        // Strictly nearer, so at a shared corner the segment with the lower index stays. A point
        // beyond the corner between segments 0 and 1 is equally far from both and gives 0.
        if (d < bestDistance) {
            best = {i, candidate};
            bestDistance = d;
        }
    }
    return best;
}

// Overwrites both stored values from the present contour and scale factor. They do not follow on
// their own, so it has to run after a change of the contour.
void PlanViewerSession::recalculateRoomGeometry(ZarnRoom& room) const
{
    const double factor = scaleFactor();
    room.areaSquareMeters = MeasurementService::polygonAreaSquareMeters(room.boundary, factor);
    room.perimeterMeters = MeasurementService::polygonPerimeterMeters(room.boundary, factor);
}
