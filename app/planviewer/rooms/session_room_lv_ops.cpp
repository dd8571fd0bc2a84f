// The room metrics' assignments to LV positions, their quantity states and the room-to-LV dialog.
#include "planviewer/rooms/plan_room_controller.h"

#include "core/domain/id_factory.h"
#include "core/plan/room_metrics.h"

namespace {

// The stored record of the room's id (it may have changed since the caller copied it); the room
// as given when no plan holds it.
ZarnRoom storedRoom(const PlanStateDocument& document, const ZarnRoom& room)
{
    // Searches the lists of all plans, not just the active one, so a room on a plan that is not
    // open is found too. Plans without a list are skipped.
    for (const auto& [path, list] : document.roomsByPlan)
        if (list)
            for (const ZarnRoom& stored : *list)
                if (stored.id == room.id)
                    return stored;
    return room;
}

} // namespace

const Norms::MeasurementRule* PlanRoomController::wallRuleFor(const QString& lvPositionId) const
{
    return RoomLvLinks::wallRuleFor(m_parts.document.data(), lvPositionId);
}

// Works on the stored record, so a copy the caller took before a re-trace does not bring the old
// contour's figures back.
std::optional<double> PlanRoomController::assignmentValue(const ZarnRoom& room, const QString& metric,
                                                          const QString& lvPositionId) const
{
    return RoomLvLinks::assignmentValue(m_parts.document.data(), storedRoom(m_parts.document.data(), room), metric,
                                        lvPositionId);
}

// Passes the room on as given, without fetching the stored record first, unlike assignmentValue.
std::vector<RoomLvAssignment> PlanRoomController::roomAssignments(const ZarnRoom& room) const
{
    return RoomLvLinks::roomAssignments(m_parts.document.data(), room);
}

QStringList PlanRoomController::assignedLvIds(const ZarnRoom& room, const QString& metric) const
{
    return RoomLvLinks::assignedLvIds(m_parts.document.data(), room, metric);
}

// The room is ignored: the choice depends on the metric alone and is the same for each room.
std::vector<LvPosition> PlanRoomController::compatibleLvPositionsForRoomMetric(const ZarnRoom&,
                                                                               const QString& metric) const
{
    return RoomLvLinks::compatiblePositions(m_parts.document.data().lvPositions, metric);
}

// Without a value for assignments, the ones saved for the room are used. An empty vector is
// something else: it is a given list with no entries and does not fall back to the saved ones.
int PlanRoomController::syncRoomAssignments(const ZarnRoom& room,
                                            const std::optional<std::vector<RoomLvAssignment>>& assignments)
{
    PlanDocument& document = m_parts.document;
    // Taken as a copy before the run, so the sync sees one fixed state of the room while it edits
    // the document.
    const ZarnRoom current = storedRoom(document.data(), room);
    RoomLvSync sync(document.edit());
    return sync.run(current, assignments ? *assignments : RoomLvLinks::roomAssignments(document.data(), current));
}

// Judged against the stored room, so that an old copy in the caller's hands cannot make an
// outdated assignment look current.
bool PlanRoomController::assignmentIsCurrent(const ZarnRoom& room, const RoomLvAssignment& assignment) const
{
    return RoomLvLinks::assignmentIsCurrent(m_parts.document.data(), storedRoom(m_parts.document.data(), room),
                                            assignment);
}

int PlanRoomController::staleRoomAssignmentCount(const ZarnRoom& room) const
{
    return RoomLvLinks::staleAssignmentCount(m_parts.document.data(), storedRoom(m_parts.document.data(), room));
}

void PlanRoomController::syncRoomLvQuantities(const ZarnRoom& room)
{
    if (m_parts.viewer.closed())
        return;
    // Ends before any write, so a room without assignments causes neither a refresh nor a save.
    if (roomAssignments(room).empty()) {
        m_parts.viewer.showSnack(QStringLiteral("Für diesen Raum sind noch keine LV-Zuordnungen gespeichert."));
        return;
    }
    const int added = syncRoomAssignments(room);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    // The count decides the message: 2 reports two updated quantities, 0 says that all were
    // current already. Refresh and save are requested in both cases.
    m_parts.viewer.showSnack(
        added > 0 ? QStringLiteral("%1 Raum-LV-Menge(n) wurden mit neuem Mengenstand aktualisiert.").arg(added)
                  : QStringLiteral("Alle gespeicherten Raum-LV-Mengen sind bereits aktuell."));
}

std::vector<QuantitySourceLink> PlanRoomController::roomQuantityLinks(const ZarnRoom& room) const
{
    return RoomLvLinks::roomStates(m_parts.document.data(), room);
}

// Takes the stored room for the comparison, while roomQuantityLinks and roomQuantityLinkLabel use
// the room as passed.
bool PlanRoomController::roomQuantityLinkIsCurrent(const QuantitySourceLink& link, const ZarnRoom& room) const
{
    return RoomLvLinks::stateIsCurrent(m_parts.document.data(), link, storedRoom(m_parts.document.data(), room));
}

QString PlanRoomController::roomQuantityLinkLabel(const QuantitySourceLink& link, const ZarnRoom& room) const
{
    return RoomLvLinks::stateLabel(link, room);
}

void PlanRoomController::removeRoomQuantityLink(const QuantitySourceLink& link)
{
    if (m_parts.viewer.closed())
        return;
    // Only the id is used, so an older copy of the link still names its record. No undo entry is
    // pushed for this.
    RoomLvLinks::removeState(m_parts.document.edit(), link.id);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

void PlanRoomController::showRoomToLvDialog(const ZarnRoom& room)
{
    if (m_parts.viewer.closed())
        return;
    PlanStateDocument& doc = m_parts.document.edit();
    if (doc.lvPositions.empty()) {
        m_parts.viewer.showSnack(QStringLiteral("Lege zuerst mindestens eine LV-Position an."));
        return;
    }
    if (!m_parts.viewer.host())
        return;
    // Content and preselection both come from this one record, so the dialog cannot mix two states
    // of the room.
    const ZarnRoom shown = storedRoom(doc, room);
    const std::optional<RoomLvSelection> chosen = m_parts.viewer.host()->askRoomLvSelection(
        RoomLvLinks::dialogContent(doc, shown), RoomLvLinks::selectionOf(doc, shown));
    // No value means the dialog was cancelled. The viewer can also have been closed while it was
    // open, so both are checked before anything is written.
    if (!chosen || m_parts.viewer.closed())
        return;
    RoomLvSync sync(doc);
    // The room is looked up a second time, because it may have changed while the dialog was open.
    // The selection is then saved against its present figures and not against the ones shown.
    const RoomLvSaveCounts counts =
        RoomLvLinks::saveSelection(doc, storedRoom(doc, shown), *chosen, ZarnIdFactory::uniqueMicros(), sync);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(RoomLvLinks::saveMessage(counts));
}
