#pragma once

#include "core/plan/zarn_room.h"

#include <QWidget>

class PlanCardHost;
class PlanRoomController;

// The inspector's body for a selected door or window opening: its component, type and number,
// its sizes, count and remark, each applied at every keystroke without an undo entry, its area,
// wall edge and link to the plan, and its deletion. Built for one opening; its fields write to
// the opening with that id only.
class PlanOpeningProperties : public QWidget {
    Q_OBJECT
public:
    PlanOpeningProperties(PlanCardHost& properties, PlanRoomController& rooms, const ZarnRoom& room,
                          const RoomOpening& opening, QWidget* parent = nullptr);
};
