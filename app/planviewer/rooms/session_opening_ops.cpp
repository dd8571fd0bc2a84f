// Door and window openings of the active plan's rooms: the list and entry dialogs, the two-press
// placement on one wall, and the card's edits.
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/plan/plan_geometry.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/session_internal.h"

#include <QLineF>
#include <QPointer>

using PlanInput::findById;
using PlanInput::findOpening;

namespace {

// A placement press this close to the first one (in metres) is taken as a slip.
constexpr double minimumPlacedWidth = 0.01;

} // namespace

void PlanRoomController::showRoomOpeningsDialog(const ZarnRoom& room)
{
    if (m_parts.viewer.host() && !m_parts.viewer.closed())
        m_parts.viewer.host()->showRoomOpenings(room.id);
}

// Only asks and returns the entry; nothing is stored in a room. No value comes back when there is
// no host, when the dialog gives none, or when the viewer closed while it was open.
std::optional<RoomOpening> PlanRoomController::createRoomOpeningDialog(const QString& kind,
                                                                       const std::optional<double>& initialWidthMeters)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return std::nullopt;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    std::optional<RoomOpening> opening = m_parts.viewer.host()->askRoomOpening(kind, initialWidthMeters);
    if (!self || m_parts.viewer.closed())
        return std::nullopt;
    return opening;
}

// Searches the active plan only, so a room id from another plan gives false and changes nothing.
bool PlanRoomController::addRoomOpening(const QString& roomId, const RoomOpening& opening)
{
    ZarnRoom* room = findById(m_parts.document.activeRooms(), std::optional(roomId));
    if (!room)
        return false;
    room->openings.append(opening);
    m_parts.viewer.notify(PlanChange::rooms);
    m_parts.viewer.scheduleSave();
    return true;
}

bool PlanRoomController::removeRoomOpening(const QString& roomId, const QString& openingId)
{
    ZarnRoom* room = findById(m_parts.document.activeRooms(), std::optional(roomId));
    // removeIf returns the number of openings removed; zero means the id was unknown, and the
    // method leaves without a refresh or save.
    if (!room || !room->openings.removeIf([&openingId](const RoomOpening& o) { return o.id == openingId; }))
        return false;
    // The selection names an opening and its room, and it is cleared only if both match, so it
    // never points at the opening just removed.
    if (selection().selectedOpeningId == openingId && selection().selectedOpeningRoomId == roomId) {
        selection().selectedOpeningId.reset();
        selection().selectedOpeningRoomId.reset();
    }
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    return true;
}

// The change runs directly on the stored opening. Its reference is valid only during the call and
// must not be kept; an unknown room or opening returns false without calling it.
bool PlanRoomController::editOpening(const QString& roomId, const QString& openingId,
                                     const std::function<void(RoomOpening&)>& change)
{
    ZarnRoom* room = findById(m_parts.document.activeRooms(), std::optional(roomId));
    RoomOpening* opening = room ? findOpening(*room, openingId) : nullptr;
    if (!opening)
        return false;
    change(*opening);
    m_parts.viewer.notify(PlanChange::rooms);
    m_parts.viewer.scheduleSave();
    return true;
}

void PlanRoomController::startOpeningPlacement(const ZarnRoom& room, const QString& kind)
{
    // The room as it stands now: the dialog that asked may have been open a while.
    const ZarnRoom* current = findById(m_parts.document.activeRooms(), std::optional(room.id));
    // The current contour decides; the passed copy counts only if the room is not found on the
    // active plan. Fewer than three points enclose no area, so there are no walls to place on.
    if ((current ? current->boundary.size() : room.boundary.size()) < 3) {
        m_parts.viewer.showSnack(QStringLiteral("Zuerst die Raumkontur messen."));
        return;
    }
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    // The select tool alone, as choosing it in the toolbar gives; that ends any placement too.
    s.tool = PlanTool::select;
    sel.markupKind.reset();
    sel.pendingObjectType.reset();
    // Must come before the placement fields are set below, since it would clear them again.
    m_parts.state.endDrawingInProgress();
    sel.selectedRoomId = room.id;
    s.openingPlacementRoomId = room.id;
    s.openingPlacementKind = kind;
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
    m_parts.viewer.showSnack(kind + QStringLiteral(": ersten Punkt auf der Raumkontur anklicken."));
}

// Gives the stretch from the first point to where this point falls on the same wall. The point is
// projected onto the remembered segment alone, so one nearer to another wall cannot turn the
// opening round a corner. Without a first point or a room there is no span.
std::optional<PlanRoomController::OpeningPlacementSpan> PlanRoomController::openingPlacementSpan(const QPointF& point)
{
    const PlanViewerPageState& s = state();
    if (!s.openingPlacementStart || !s.openingPlacementSegmentIndex)
        return std::nullopt;
    const ZarnRoom* room = findById(m_parts.document.activeRooms(), s.openingPlacementRoomId);
    if (!room)
        return std::nullopt;
    const QPointF end = nearestPointOnRoomBoundary(*room, point, *s.openingPlacementSegmentIndex).second;
    const QPointF start = *s.openingPlacementStart;
    return OpeningPlacementSpan{
        start, end,
        PlanGeometry::documentLengthToMeters(QLineF(start, end).length(), m_parts.viewer.scale().scaleFactor())};
}

// Runs once per press. The first press stores a point and its wall; the second measures the width,
// asks for the opening and appends it to the room.
void PlanRoomController::handleOpeningPlacementTap(const QPointF& point)
{
    PlanViewerPageState& s = state();
    if (!s.openingPlacementRoomId || !s.openingPlacementKind)
        return;
    const RoomList rooms = m_parts.document.activeRooms();
    const ZarnRoom* room = findById(rooms, s.openingPlacementRoomId);
    if (!room)
        return;

    if (!s.openingPlacementStart || !s.openingPlacementSegmentIndex) {
        // Without a segment index the whole contour is searched, so this press chooses the wall
        // that the second one is bound to.
        const auto [edge, nearest] = nearestPointOnRoomBoundary(*room, point);
        s.openingPlacementStart = nearest;
        s.openingPlacementSegmentIndex = edge;
        m_parts.viewer.notify(PlanChange::drawing);
        m_parts.viewer.showSnack(QStringLiteral("Jetzt zweiten Punkt auf derselben Wand anklicken."));
        return;
    }

    const int edge = *s.openingPlacementSegmentIndex;
    const std::optional<PlanRoomController::OpeningPlacementSpan> span = openingPlacementSpan(point);
    // A second press giving 0.008 m is ignored and the first point stays, so the user can simply
    // press again; 0.9 m goes on to the dialog.
    if (!span || span->widthMeters <= minimumPlacedWidth)
        return;
    const QPointF start = span->start;
    const QPointF end = span->end;
    const double width = span->widthMeters;

    // Id and kind are copied before the dialog opens, because the room and the placement state may
    // change or vanish while it is open.
    const QString roomId = room->id;
    const QString kind = *s.openingPlacementKind;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    std::optional<RoomOpening> opening = createRoomOpeningDialog(kind, width);
    if (!self || m_parts.viewer.closed())
        return;
    // Ends the placement even if the dialog was cancelled, so the next press does not go on with
    // the old first point.
    state().endOpeningPlacement();
    if (opening) {
        opening->boundaryStart = start;
        opening->boundaryEnd = end;
        opening->wallSegmentIndex = edge;
        // The measured width, whatever was typed: the opening spans exactly its two points.
        opening->widthMeters = width;
        // The room is looked up again by id, as the earlier pointer may no longer be valid after
        // the dialog. If the room is gone, the opening is dropped and nothing is saved.
        if (ZarnRoom* target = findById(m_parts.document.activeRooms(), std::optional(roomId))) {
            target->openings.append(*opening);
            m_parts.viewer.scheduleSave();
        }
    }
    m_parts.viewer.refresh();
}
