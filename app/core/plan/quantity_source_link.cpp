/*
 * Converts a quantity source link to JSON and back. Both directions use the same nine keys, so a
 * renamed or added field has to be changed in both methods or it is lost on the next load.
 */
#include "core/plan/quantity_source_link.h"

#include "core/plan/plan_json.h"
#include "core/util/zarn_clock.h"

using ZarnJson::Mode;

ordered_json QuantitySourceLink::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["lvPositionId"] = ZarnJson::str(lvPositionId);
    j["sourceKind"] = PlanEnum::toJson(sourceKind);
    j["sourceId"] = ZarnJson::str(sourceId);
    j["planPath"] = ZarnJson::str(planPath);
    j["planRevision"] = ZarnJson::str(planRevision);
    j["value"] = value;
    j["unit"] = ZarnJson::str(unit);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

QuantitySourceLink QuantitySourceLink::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    QuantitySourceLink l;
    // The id is the one field read without a fallback value.
    l.id = PlanJson::requireString(v, "id");
    l.lvPositionId = ZarnJson::readString(v, "lvPositionId", {}, Mode::record);
    l.sourceKind = PlanEnum::read(v, "sourceKind", QuantitySourceKind::measurement);
    l.sourceId = ZarnJson::readString(v, "sourceId", {}, Mode::record);
    l.planPath = ZarnJson::readString(v, "planPath", {}, Mode::record);
    l.planRevision = ZarnJson::readString(v, "planRevision", {}, Mode::record);
    l.value = ZarnJson::readNumber(v, "value", 0, Mode::record);
    l.unit = ZarnJson::readString(v, "unit", {}, Mode::record);
    // The fallback is the moment of reading, so a link that needs it gets a different time on each
    // load, and two such reads do not compare equal.
    l.createdAt = PlanJson::readTime(v, "createdAt", ZarnClock::nowLocal());
    return l;
}
