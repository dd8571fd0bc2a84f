// The take-off by finish: the project's rooms grouped by surface and finish, and taking a group's
// quantities into one LV position.
#include "planviewer/page/plan_viewer_session.h"

#include "core/domain/id_factory.h"
#include "core/plan/room_metrics.h"
#include "core/quantities/finish_groups.h"

std::vector<ZarnRoom> PlanViewerSession::roomsForTakeoff() const
{
    return FinishGroups::roomsForTakeoff(m_state.document);
}

std::vector<FinishGroup> PlanViewerSession::finishGroups() const
{
    return FinishGroups::groups(roomsForTakeoff());
}

QString PlanViewerSession::finishOf(const ZarnRoom& room, RoomSurface surface)
{
    return FinishGroups::finishOf(room, surface);
}

QList<FinishLvCandidate> PlanViewerSession::finishCandidates() const
{
    return FinishGroups::candidates(m_state.document.lvPositions);
}

std::optional<QString> PlanViewerSession::groupAssignedLv(const FinishGroup& group) const
{
    return FinishGroups::assignedLvs(m_state.document, {group}).front();
}

FinishApplyCounts PlanViewerSession::applyFinishGroup(const FinishGroup& group,
                                                      const std::optional<QString>& lvPositionId)
{
    RoomLvSync sync(m_state.document);
    return FinishGroups::apply(m_state.document, group, lvPositionId, ZarnIdFactory::uniqueMicros(), sync);
}

void PlanViewerSession::applyFinishChoices(const std::vector<std::pair<QString, std::optional<QString>>>& choices)
{
    if (m_closed || choices.empty())
        return;
    const std::vector<FinishGroup> groups = finishGroups();
    // The groups only change assignments, so one synchronisation object serves them all.
    RoomLvSync sync(m_state.document);
    FinishApplyCounts sum;
    int applied = 0;
    for (const auto& [key, choice] : choices) {
        const auto group =
            std::find_if(groups.begin(), groups.end(), [&key](const FinishGroup& g) { return g.key() == key; });
        if (group == groups.end())
            continue;
        const FinishApplyCounts counts =
            FinishGroups::apply(m_state.document, *group, choice, ZarnIdFactory::uniqueMicros(), sync);
        sum.assignments += counts.assignments;
        sum.states += counts.states;
        ++applied;
    }
    if (applied == 0)
        return;
    refresh();
    scheduleSave();
    showSnack(FinishGroups::applyMessage(applied, sum));
}

void PlanViewerSession::showRoomFinishQuantities()
{
    if (m_closed)
        return;
    if (finishGroups().empty()) {
        showSnack(QStringLiteral("Noch keine umfahrenen Räume mit Ausbau. Zuerst „Alle Räume erkennen“ oder im "
                                 "Planmanager „Pläne lesen“."));
        return;
    }
    if (m_host)
        m_host->showRoomFinishDialog();
}
