#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct PlanSelection;
struct DoorSchedule;
struct DoorScheduleCounts;

// The rooms of the open plans and their openings: capture and contour editing commands, the rooms
// tab, recognition of all stamps, the door list, finish groups and the room-to-LV assignments.
class PlanRoomController {
public:
    explicit PlanRoomController(PlanViewerParts parts);

    void activateRoomCapture();
    void activateRoomAutoDetection();
    void recognizeAllRoomStamps();
    void showRoomFinishQuantities();
    // The door and window list of an Excel file written into the rooms of all plans
    //: the file chosen among those found in the project
    // folder or in the file dialog, read on a worker, applied, saved and summed up.
    void importDoorSchedule();
    // The door lists below the project folder of the plans, given to done once a worker has listed
    // them; at once with none when the plans share no folder deep enough to search.
    void findDoorScheduleFiles(std::function<void(const QStringList&)> done);
    // Writes the list into the rooms of all plans in one change and synchronises the touched
    // rooms' LV assignments; the caller schedules the save.
    DoorScheduleCounts applyDoorSchedule(const DoorSchedule& schedule, const QString& fileName);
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
    // After the first press: the opening from its first point to the point's projection onto the
    // same wall, with its width; none while no first point is taken or its room is gone.
    struct OpeningPlacementSpan {
        QPointF start;
        QPointF end;
        double widthMeters = 0;
    };
    std::optional<OpeningPlacementSpan> openingPlacementSpan(const QPointF& point);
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
    // A contour's area against its stamp's NGF as "+4 %", "-3 %" or "0 %".
    static QString contourDeviation(double ratio);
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

    // ---- Pointer and keys ----
    // One press on the plan while a placement is armed, in document units, unsnapped.
    void handleOpeningPlacementTap(const QPointF& point);
    void insertRoomVertexAt(const QPointF& point);
    std::optional<int> hitTestSelectedRoomVertex(const QPointF& viewPoint);
    void finishRoomCapture();
    // The stamp at the pressed document point, checked in the room dialog and then traced.
    void recognizeRoomAt(const QPointF& point);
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
    void deleteSelectedOpening();
    void deleteSelectedRoomVertex();
    void deleteSelectedRoom();

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    void chooseDoorScheduleFile(const QStringList& files);
    void readDoorSchedule(const QString& path);

    PlanViewerParts m_parts;
    // The dialog of a closed trace is on its way or open; closing the trace again meanwhile does nothing.
    bool m_roomDialogOpen = false;
};
