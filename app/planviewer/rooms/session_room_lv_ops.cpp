// The room metrics' assignments to LV positions, their quantity states and the room-to-LV dialog.
#include "planviewer/page/plan_viewer_session.h"

#include "core/domain/id_factory.h"
#include "core/plan/room_metrics.h"

namespace {

// The stored record of the room's id (it may have changed since the caller copied it); the room
// as given when no plan holds it.
ZarnRoom storedRoom(const PlanStateDocument& document, const ZarnRoom& room)
{
    for (const auto& [path, list] : document.roomsByPlan)
        if (list)
            for (const ZarnRoom& stored : *list)
                if (stored.id == room.id)
                    return stored;
    return room;
}

} // namespace

const Norms::MeasurementRule* PlanViewerSession::wallRuleFor(const QString& lvPositionId) const
{
    return RoomLvLinks::wallRuleFor(m_state.document, lvPositionId);
}

std::optional<double> PlanViewerSession::assignmentValue(const ZarnRoom& room, const QString& metric,
                                                         const QString& lvPositionId) const
{
    return RoomLvLinks::assignmentValue(m_state.document, storedRoom(m_state.document, room), metric, lvPositionId);
}

std::vector<RoomLvAssignment> PlanViewerSession::roomAssignments(const ZarnRoom& room) const
{
    return RoomLvLinks::roomAssignments(m_state.document, room);
}

QStringList PlanViewerSession::assignedLvIds(const ZarnRoom& room, const QString& metric) const
{
    return RoomLvLinks::assignedLvIds(m_state.document, room, metric);
}

std::vector<LvPosition> PlanViewerSession::compatibleLvPositionsForRoomMetric(const ZarnRoom&,
                                                                              const QString& metric) const
{
    return RoomLvLinks::compatiblePositions(m_state.document.lvPositions, metric);
}

int PlanViewerSession::syncRoomAssignments(const ZarnRoom& room,
                                           const std::optional<std::vector<RoomLvAssignment>>& assignments)
{
    const ZarnRoom current = storedRoom(m_state.document, room);
    RoomLvSync sync(m_state.document);
    return sync.run(current, assignments ? *assignments : RoomLvLinks::roomAssignments(m_state.document, current));
}

bool PlanViewerSession::assignmentIsCurrent(const ZarnRoom& room, const RoomLvAssignment& assignment) const
{
    return RoomLvLinks::assignmentIsCurrent(m_state.document, storedRoom(m_state.document, room), assignment);
}

int PlanViewerSession::staleRoomAssignmentCount(const ZarnRoom& room) const
{
    return RoomLvLinks::staleAssignmentCount(m_state.document, storedRoom(m_state.document, room));
}

void PlanViewerSession::syncRoomLvQuantities(const ZarnRoom& room)
{
    if (m_closed)
        return;
    if (roomAssignments(room).empty()) {
        showSnack(QStringLiteral("Für diesen Raum sind noch keine LV-Zuordnungen gespeichert."));
        return;
    }
    const int added = syncRoomAssignments(room);
    refresh();
    scheduleSave();
    showSnack(added > 0 ? QStringLiteral("%1 Raum-LV-Menge(n) wurden mit neuem Mengenstand aktualisiert.").arg(added)
                        : QStringLiteral("Alle gespeicherten Raum-LV-Mengen sind bereits aktuell."));
}

std::vector<QuantitySourceLink> PlanViewerSession::roomQuantityLinks(const ZarnRoom& room) const
{
    return RoomLvLinks::roomStates(m_state.document, room);
}

bool PlanViewerSession::roomQuantityLinkIsCurrent(const QuantitySourceLink& link, const ZarnRoom& room) const
{
    return RoomLvLinks::stateIsCurrent(m_state.document, link, storedRoom(m_state.document, room));
}

QString PlanViewerSession::roomQuantityLinkLabel(const QuantitySourceLink& link, const ZarnRoom& room) const
{
    return RoomLvLinks::stateLabel(link, room);
}

void PlanViewerSession::removeRoomQuantityLink(const QuantitySourceLink& link)
{
    if (m_closed)
        return;
    RoomLvLinks::removeState(m_state.document, link.id);
    refresh();
    scheduleSave();
}

void PlanViewerSession::showRoomToLvDialog(const ZarnRoom& room)
{
    if (m_closed)
        return;
    PlanStateDocument& doc = m_state.document;
    if (doc.lvPositions.empty()) {
        showSnack(QStringLiteral("Lege zuerst mindestens eine LV-Position an."));
        return;
    }
    if (!m_host)
        return;
    const ZarnRoom shown = storedRoom(doc, room);
    const std::optional<RoomLvSelection> chosen =
        m_host->askRoomLvSelection(RoomLvLinks::dialogContent(doc, shown), RoomLvLinks::selectionOf(doc, shown));
    if (!chosen || m_closed)
        return;
    RoomLvSync sync(doc);
    const RoomLvSaveCounts counts =
        RoomLvLinks::saveSelection(doc, storedRoom(doc, shown), *chosen, ZarnIdFactory::uniqueMicros(), sync);
    refresh();
    scheduleSave();
    showSnack(RoomLvLinks::saveMessage(counts));
}
