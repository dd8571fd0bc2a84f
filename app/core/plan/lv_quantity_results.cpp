/*
 * Adds up what measurements, room links and manual adjustments contribute to LV positions. Both
 * public entry points only build a map from position id to unit and pass it to compute, which
 * creates a zero result for each id and then makes one pass per kind of source. A contribution
 * counts only when its unit text equals the position's unit; nothing is converted. The document is
 * only read, and no state is kept between calls.
 */
#include "core/plan/lv_quantity_results.h"

#include "core/format/zarn_format.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_state_document.h"

#include <QSet>

namespace {

struct RoomKey {
    QString roomId;
    QString metric;
    QString lvPositionId;
    bool operator==(const RoomKey&) const = default;
};

// May only use fields that operator== compares; otherwise equal keys could hash differently and
// the set would miss them.
size_t qHash(const RoomKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.roomId, key.metric, key.lvPositionId);
}

} // namespace

LvQuantityResult LvQuantityResults::of(const PlanStateDocument& document, const LvPosition& position)
{
    // The unit is taken from the position passed in, not looked up in the document, so a changed
    // unit on that object decides what is summed.
    return compute(document, {{position.id, position.unit}}).value(position.id, LvQuantityResult{0, 0, position.unit});
}

QHash<QString, LvQuantityResult> LvQuantityResults::all(const PlanStateDocument& document)
{
    QHash<QString, QString> unitById;
    unitById.reserve(qsizetype(document.lvPositions.size()));
    // Ids are unique; should one repeat, its first position's unit is the one summed.
    for (const LvPosition& position : document.lvPositions)
        if (!unitById.contains(position.id))
            unitById.insert(position.id, position.unit);
    return compute(document, unitById);
}

QHash<QString, LvQuantityResult> LvQuantityResults::compute(const PlanStateDocument& document,
                                                            const QHash<QString, QString>& unitById)
{
    // Seeding every wanted id first does two jobs: a position without contributions still gets a
    // zero result, and the later passes can skip foreign ids with a failed lookup.
    QHash<QString, LvQuantityResult> results;
    results.reserve(unitById.size());
    for (auto it = unitById.cbegin(); it != unitById.cend(); ++it)
        results.insert(it.key(), LvQuantityResult{0, 0, it.value()});

    for (const auto& [path, list] : document.measurementsByPlan) {
        if (!list)
            continue;
        for (const PlanMeasurementPtr& m : *list) {
            if (!m || !m->lvPositionId)
                continue;
            const auto found = results.find(*m->lvPositionId);
            if (found == results.end())
                continue;
            // Summing the value text keeps the total equal to the figures shown: two measurements
            // displayed as 1,00 give 2, even if each is really 1.004. Text that does not parse
            // adds 0.
            const auto [value, unit] = MeasurementService::valueParts(*m);
            if (unit == found->unit)
                found->measured += ZarnFormat::parseNumber(value).value_or(0);
        }
    }

    QSet<RoomKey> assigned;
    for (const RoomLvAssignment& a : document.roomLvAssignments)
        if (results.contains(a.lvPositionId))
            assigned.insert({a.roomId, a.metric, a.lvPositionId});
    // Of the links with the same source and position the latest counts; on equal times the first.
    QHash<std::pair<QString, QString>, const QuantitySourceLink*> latest;
    std::vector<std::pair<QString, QString>> order;
    for (const QuantitySourceLink& link : document.quantitySourceLinks) {
        if (link.sourceKind != QuantitySourceKind::room)
            continue;
        const auto found = results.constFind(link.lvPositionId);
        if (found == results.cend() || link.unit != found->unit)
            continue;
        // A room source id is the room id and the metric around the first bar: "r1|area" splits
        // into "r1" and "area". No bar, or an empty part on either side, skips the link.
        const qsizetype bar = link.sourceId.indexOf(QLatin1Char('|'));
        if (bar <= 0 || bar == link.sourceId.size() - 1)
            continue;
        if (!assigned.contains({link.sourceId.left(bar), link.sourceId.mid(bar + 1), link.lvPositionId}))
            continue;
        const std::pair<QString, QString> key{link.sourceId, link.lvPositionId};
        // A new key is inserted with a null pointer, which marks its first appearance. The
        // reference stays usable because nothing else is inserted into the hash before kept is
        // set.
        const QuantitySourceLink*& kept = latest[key];
        if (!kept)
            order.push_back(key);
        if (!kept || link.createdAt > kept->createdAt)
            kept = &link;
    }
    // Runs in order of first appearance, because QHash iteration order is not fixed and a
    // floating-point sum can depend on the order of its terms.
    for (const auto& key : order) {
        const QuantitySourceLink* link = latest.value(key);
        results[link->lvPositionId].measured += link->value;
    }

    for (const auto& [path, list] : document.adjustmentsByPlan) {
        if (!list)
            continue;
        for (const QuantityAdjustment& a : *list) {
            if (!a.lvPositionId)
                continue;
            const auto found = results.find(*a.lvPositionId);
            if (found != results.end() && a.unit == found->unit)
                found->adjustments += a.value;
        }
    }
    return results;
}
