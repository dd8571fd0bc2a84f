/*
 * Stores the proof of a taken-over quantity as JSON and restores it. Only the record's own id and
 * the measurement id are demanded on reading; the descriptive texts have fallbacks, so a record
 * with gaps in them can still be loaded.
 */
#include "core/plan/quantity_transfer_record.h"

#include "core/plan/plan_json.h"

using ZarnJson::Mode;

ordered_json QuantityTransferRecord::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["measurementId"] = ZarnJson::str(measurementId);
    j["planPath"] = ZarnJson::str(planPath);
    j["planId"] = ZarnJson::str(planId);
    j["planTitle"] = ZarnJson::str(planTitle);
    j["planNumber"] = ZarnJson::str(planNumber);
    j["planRevision"] = ZarnJson::str(planRevision);
    j["quantityName"] = ZarnJson::str(quantityName);
    j["valueText"] = ZarnJson::str(valueText);
    j["unit"] = ZarnJson::str(unit);
    j["lvPositionId"] = ZarnJson::orNull(lvPositionId);
    j["transferredAt"] = PlanJson::timeToJson(transferredAt);
    return j;
}

QuantityTransferRecord QuantityTransferRecord::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    // Gives the plan texts, value and unit one common fallback, the empty string; quantityName is
    // read apart because its fallback is a word.
    auto text = [&](std::string_view key) { return ZarnJson::readString(v, key, {}, Mode::record); };
    QuantityTransferRecord t;
    t.id = PlanJson::requireString(v, "id");
    t.measurementId = PlanJson::requireString(v, "measurementId");
    t.planPath = text("planPath");
    t.planId = text("planId");
    t.planTitle = text("planTitle");
    t.planNumber = text("planNumber");
    t.planRevision = text("planRevision");
    t.quantityName = ZarnJson::readString(v, "quantityName", QStringLiteral("Menge"), Mode::record);
    t.valueText = text("valueText");
    t.unit = text("unit");
    t.lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    const auto stamp = v.find("transferredAt");
    // An absent or null stamp leaves the member default, the epoch instant, while any other value
    // must pass requireTime and is not replaced by that default.
    if (stamp != v.end() && !stamp->is_null())
        t.transferredAt = PlanJson::requireTime(v, "transferredAt");
    return t;
}
