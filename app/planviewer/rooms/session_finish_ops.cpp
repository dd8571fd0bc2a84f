// The take-off by finish: the project's rooms grouped by surface and finish, and taking a group's
// quantities into one LV position.
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/domain/id_factory.h"
#include "core/plan/room_metrics.h"
#include "core/quantities/finish_groups.h"

std::vector<ZarnRoom> PlanRoomController::roomsForTakeoff() const
{
    return FinishGroups::roomsForTakeoff(m_parts.document.data());
}

std::vector<FinishGroup> PlanRoomController::finishGroups() const
{
    // Computed afresh from the document on every call, so a group is a snapshot and later edits to
    // rooms do not reach it.
    return FinishGroups::groups(roomsForTakeoff());
}

QString PlanRoomController::finishOf(const ZarnRoom& room, RoomSurface surface)
{
    return FinishGroups::finishOf(room, surface);
}

QList<FinishLvCandidate> PlanRoomController::finishCandidates() const
{
    return FinishGroups::candidates(m_parts.document.data().lvPositions);
}

std::optional<QString> PlanRoomController::groupAssignedLv(const FinishGroup& group) const
{
    // The lookup works on a list of groups, so the single group is wrapped in one and the first
    // result is taken; that relies on one result per group passed in.
    return FinishGroups::assignedLvs(m_parts.document.data(), {group}).front();
}

// Changes the document only. Unlike applyFinishChoices() it neither refreshes the view nor
// schedules a save, which is left to the caller.
FinishApplyCounts PlanRoomController::applyFinishGroup(const FinishGroup& group,
                                                       const std::optional<QString>& lvPositionId)
{
    RoomLvSync sync(m_parts.document.edit());
    return FinishGroups::apply(m_parts.document.edit(), group, lvPositionId, ZarnIdFactory::uniqueMicros(), sync);
}

// Applies several choices as one operation, with a single refresh, save and message at the end.
// Choices are matched to groups by key.
void PlanRoomController::applyFinishChoices(const std::vector<std::pair<QString, std::optional<QString>>>& choices)
{
    if (m_parts.viewer.closed() || choices.empty())
        return;
    const std::vector<FinishGroup> groups = finishGroups();
    // The groups only change assignments, so one synchronisation object serves them all.
    RoomLvSync sync(m_parts.document.edit());
    FinishApplyCounts sum;
    int applied = 0;
    for (const auto& [key, choice] : choices) {
        const auto group =
            std::find_if(groups.begin(), groups.end(), [&key](const FinishGroup& g) { return g.key() == key; });
        // A key may no longer exist if the rooms changed after the choices were offered; that
        // choice is skipped and the others still apply.
        if (group == groups.end())
            continue;
        const FinishApplyCounts counts =
            FinishGroups::apply(m_parts.document.edit(), *group, choice, ZarnIdFactory::uniqueMicros(), sync);
        sum.assignments += counts.assignments;
        sum.states += counts.states;
        // Counts groups, not assignments: three choices with one unknown key give 2, whatever the
        // sums say.
        ++applied;
    }
    // When no key matched, the document is unchanged, so there is nothing to save or report.
    if (applied == 0)
        return;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(FinishGroups::applyMessage(applied, sum));
}

// Builds the groups once just to see whether there are any, so the user gets a hint on what to do
// first instead of an empty dialog.
void PlanRoomController::showRoomFinishQuantities()
{
    if (m_parts.viewer.closed())
        return;
    if (finishGroups().empty()) {
        m_parts.viewer.showSnack(
            QStringLiteral("Noch keine umfahrenen Räume mit Ausbau. Zuerst „Alle Räume erkennen“ oder im "
                           "Planmanager „Pläne lesen“."));
        return;
    }
    if (m_parts.viewer.host())
        m_parts.viewer.host()->showRoomFinishDialog();
}
