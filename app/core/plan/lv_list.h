#pragma once

#include "core/plan/lv_quantity_results.h"
#include "core/plan/plan_state_document.h"

#include <QString>
#include <vector>

// A room metric assigned to an LV position, valued from the room as it is now.
struct LvRoomQuantity {
    QString metric;
    ZarnRoom room;
    QString unit;
    double value = 0;
};

// What the card of one LV position holds.
struct LvCardContent {
    LvPosition position;
    LvQuantityResult result;
    std::vector<PlanMeasurementPtr> measurements;
    std::vector<LvRoomQuantity> rooms;

    // The quantities listed under the card.
    int count() const { return int(measurements.size() + rooms.size()); }
};

// The LV positions with the quantities assigned to them, as the LV list shows them.
class LvListLogic {
public:
    // The measurements of all plans (in the quantity list's order) assigned to the position whose
    // unit is the position's; one in another unit is neither listed nor counted.
    static std::vector<PlanMeasurementPtr> measurementsFor(const PlanStateDocument& document,
                                                           const LvPosition& position);
    // The position's room assignments in list order whose room still exists (the first room of
    // its id over all plans) and whose metric has a value in the position's unit.
    static std::vector<LvRoomQuantity> roomQuantitiesFor(const PlanStateDocument& document, const LvPosition& position);
    // Every position's card in list order: one pass over the measurements, the rooms and the
    // assignments, and the quantities of all positions at once.
    static std::vector<LvCardContent> cards(const PlanStateDocument& document);
};
