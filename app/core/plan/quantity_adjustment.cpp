#include "core/plan/quantity_adjustment.h"

#include "core/plan/plan_json.h"

using ZarnJson::Mode;

ordered_json QuantityAdjustment::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["planPath"] = ZarnJson::str(planPath);
    j["name"] = ZarnJson::str(name);
    j["value"] = value;
    j["unit"] = ZarnJson::str(unit);
    j["reason"] = ZarnJson::str(reason);
    j["lvPositionId"] = ZarnJson::orNull(lvPositionId);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

QuantityAdjustment QuantityAdjustment::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    QuantityAdjustment a;
    a.id = PlanJson::requireString(v, "id");
    a.planPath = PlanJson::requireString(v, "planPath");
    a.name = ZarnJson::readString(v, "name", QStringLiteral("Korrektur"), Mode::record);
    a.value = PlanJson::requireNumber(v, "value");
    a.unit = ZarnJson::readString(v, "unit", QStringLiteral("m²"), Mode::record);
    a.reason = ZarnJson::readString(v, "reason", {}, Mode::record);
    a.lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    a.createdAt = PlanJson::requireTime(v, "createdAt");
    return a;
}
