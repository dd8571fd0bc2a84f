#pragma once

#include "core/plan/zarn_room.h"

#include <QWidget>

class PlanCardHost;
class PlanRoomController;

// The inspector's card of a selected room: the head bar "RAUM", its links in the project core,
// number and name, level and revision, the measured figures as tiles (with the deviation from the
// stamp's area), the automatic room quantities, the stamp's values, the buttons for stamp,
// contour, room data, openings and LV, the state of its LV assignments and quantity states, the
// deletion and its origin. Built for one state of the room and the page's room modes; every
// button acts on the room selected when it is pressed.
class PlanRoomProperties : public QWidget {
    Q_OBJECT
public:
    static constexpr int headHeight = 30;

    PlanRoomProperties(PlanCardHost& properties, PlanRoomController& rooms, const ZarnRoom& room,
                       QWidget* parent = nullptr);
};
