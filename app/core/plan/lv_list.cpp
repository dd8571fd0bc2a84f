/*
 * Gathers the measurements and room quantities that belong to LV positions. The caller sets up one
 * empty bucket per wanted position id, collect walks the document once and fills those buckets,
 * and measurementsIn and roomsIn then pick the entries in a position's unit. The two
 * single-position methods do this with one bucket, cards with a bucket for every id.
 */
#include "core/plan/lv_list.h"

#include "core/plan/measurement_service.h"
#include "core/plan/room_metrics.h"

#include <QHash>

namespace {

// What points to one position id, each entry with its unit; a card keeps those of its own unit.
struct Bucket {
    // The unit is worked out once in collect and kept here, as positions sharing an id may each
    // ask for a different one.
    std::vector<std::pair<PlanMeasurementPtr, QString>> measurements;
    std::vector<LvRoomQuantity> rooms;
};

// Fills the buckets named by their ids, in list order.
void collect(const PlanStateDocument& document, QHash<QString, Bucket>& buckets)
{
    for (const auto& [path, list] : document.measurementsByPlan) {
        if (!list)
            continue;
        for (const PlanMeasurementPtr& m : *list) {
            if (!m || !m->lvPositionId)
                continue;
            // An id without a bucket is skipped, which is how the caller limits what is collected.
            const auto found = buckets.find(*m->lvPositionId);
            if (found != buckets.end())
                found->measurements.emplace_back(m, MeasurementService::valueParts(*m).second);
        }
    }

    // Points into the document's own room lists, so it holds only while these stay unchanged; the
    // entries made below copy the room and may outlive it.
    QHash<QString, const ZarnRoom*> rooms;
    for (const auto& [path, list] : document.roomsByPlan)
        if (list)
            for (const ZarnRoom& room : *list)
                if (!rooms.contains(room.id))
                    rooms.insert(room.id, &room);
    for (const RoomLvAssignment& assignment : document.roomLvAssignments) {
        const auto found = buckets.find(assignment.lvPositionId);
        if (found == buckets.end())
            continue;
        const ZarnRoom* room = rooms.value(assignment.roomId, nullptr);
        if (!room)
            continue;
        const RoomMetricDefinition definition = RoomMetrics::definition(*room, assignment.metric);
        // A metric that has no value for this room is dropped rather than listed as 0.
        if (!definition.value)
            continue;
        found->rooms.push_back({assignment.metric, *room, definition.unit, *definition.value});
    }
}

std::vector<PlanMeasurementPtr> measurementsIn(const Bucket& bucket, const QString& unit)
{
    std::vector<PlanMeasurementPtr> out;
    // Units are compared as exact text: an entry in "m2" does not appear under a position in "m²".
    for (const auto& [m, measuredUnit] : bucket.measurements)
        if (measuredUnit == unit)
            out.push_back(m);
    return out;
}

std::vector<LvRoomQuantity> roomsIn(const Bucket& bucket, const QString& unit)
{
    std::vector<LvRoomQuantity> out;
    for (const LvRoomQuantity& entry : bucket.rooms)
        if (entry.unit == unit)
            out.push_back(entry);
    return out;
}

} // namespace

std::vector<PlanMeasurementPtr> LvListLogic::measurementsFor(const PlanStateDocument& document,
                                                             const LvPosition& position)
{
    // The single bucket makes collect pass over everything assigned to other positions, though it
    // still walks the whole document; for many positions cards is the cheaper way.
    QHash<QString, Bucket> buckets{{position.id, {}}};
    collect(document, buckets);
    return measurementsIn(buckets[position.id], position.unit);
}

std::vector<LvRoomQuantity> LvListLogic::roomQuantitiesFor(const PlanStateDocument& document,
                                                           const LvPosition& position)
{
    QHash<QString, Bucket> buckets{{position.id, {}}};
    collect(document, buckets);
    return roomsIn(buckets[position.id], position.unit);
}

std::vector<LvCardContent> LvListLogic::cards(const PlanStateDocument& document)
{
    // All buckets must exist before collect runs. Positions with the same id share one, and
    // inserting it again loses nothing while it is still empty.
    QHash<QString, Bucket> buckets;
    buckets.reserve(qsizetype(document.lvPositions.size()));
    for (const LvPosition& position : document.lvPositions)
        buckets.insert(position.id, {});
    collect(document, buckets);
    // Computed once for the whole document; a position without an entry here gets zeros in its own
    // unit below.
    const QHash<QString, LvQuantityResult> results = LvQuantityResults::all(document);

    std::vector<LvCardContent> cards;
    cards.reserve(document.lvPositions.size());
    for (const LvPosition& position : document.lvPositions) {
        const Bucket& bucket = buckets[position.id];
        // A repeated id sums as its first position did; its own unit decides what it lists.
        LvQuantityResult result = results.value(position.id, LvQuantityResult{0, 0, position.unit});
        // Two positions with id "a" in "m" and "m²" read the same bucket, but each card lists only
        // the entries in its own unit.
        cards.push_back({position, result, measurementsIn(bucket, position.unit), roomsIn(bucket, position.unit)});
    }
    return cards;
}
