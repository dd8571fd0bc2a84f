#pragma once

#include "core/plan/zarn_room.h"

#include <QString>
#include <functional>
#include <optional>

class PlanRoomController;
struct PlanViewerModel;
class QWidget;

// The two dialogs of a room's door and window openings. Both are modal over their context and
// may be closed with it.
class RoomOpeningDialogs {
public:
    static constexpr int listWidth = 520;
    static constexpr int entryWidth = 460;

    // Told a German sentence when "Übernehmen" finds invalid input; the dialog stays open.
    using Complain = std::function<void(const QString& message)>;

    // "Öffnungen · <Raum>": the room's openings with their delete buttons, adding a door or a
    // window through the entry dialog, and placing one on the plan, which closes the list first.
    // Every action looks the room up again by id; the list ends when the room is gone.
    static void showList(QWidget* context, PlanRoomController& rooms, const PlanViewerModel& model,
                         const QString& roomId);

    // "<Art> hinzufügen": the new opening when "Übernehmen" took valid input; none otherwise.
    static std::optional<RoomOpening> create(QWidget* context, const QString& kind,
                                             const std::optional<double>& initialWidthMeters, const Complain& complain);
};
