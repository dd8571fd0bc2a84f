/*
 * Turns a measuring preset into a JSON object and back. Writing puts down every member and passes
 * the optional links through orNull; reading demands an object with id and name and hands a
 * fallback or an optional read to the rest. The two functions share nothing but the key texts, so
 * a key renamed in one must be renamed in the other.
 */
#include "core/plan/quantity_tool.h"

#include "core/plan/plan_json.h"

using ZarnJson::Mode;
using ZarnJson::orNull;

ordered_json QuantityTool::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["name"] = ZarnJson::str(name);
    j["tool"] = PlanEnum::toJson(tool);
    j["colorValue"] = colorValue;
    j["fillColorValue"] = fillColorValue;
    j["fillPattern"] = PlanEnum::toJson(fillPattern);
    j["unit"] = ZarnJson::str(unit);
    j["group"] = ZarnJson::str(group);
    j["lvPositionId"] = orNull(lvPositionId);
    j["tradeId"] = orNull(tradeId);
    j["serviceDefinitionId"] = orNull(serviceDefinitionId);
    j["measurementRuleId"] = orNull(measurementRuleId);
    j["generatedFromLv"] = generatedFromLv;
    return j;
}

QuantityTool QuantityTool::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    QuantityTool t;
    t.id = PlanJson::requireString(v, "id");
    t.name = PlanJson::requireString(v, "name");
    t.tool = PlanEnum::read(v, "tool", PlanTool::area);
    t.colorValue = ZarnJson::readInt(v, "colorValue", defaultColor, Mode::record);
    // The fallback is the line colour just read, so colorValue has to be read first. A record with
    // colorValue 5 and no fillColorValue gets the fill 5, not defaultColor.
    t.fillColorValue = ZarnJson::readInt(v, "fillColorValue", t.colorValue, Mode::record);
    t.fillPattern = PlanEnum::read(v, "fillPattern", AreaFillPattern::transparent);
    t.unit = ZarnJson::readString(v, "unit", QStringLiteral("m²"), Mode::record);
    t.group = ZarnJson::readString(v, "group", QStringLiteral("Eigene Werkzeuge"), Mode::record);
    t.lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    t.tradeId = ZarnJson::readOptString(v, "tradeId", Mode::record);
    t.serviceDefinitionId = ZarnJson::readOptString(v, "serviceDefinitionId", Mode::record);
    t.measurementRuleId = ZarnJson::readOptString(v, "measurementRuleId", Mode::record);
    t.generatedFromLv = ZarnJson::readBool(v, "generatedFromLv", false, Mode::record);
    return t;
}
