/*
 * Turns one plan's calibration into a JSON object and back; both directions use the same six keys,
 * so a key changed in one must change in the other.
 */
#include "core/plan/plan_calibration.h"

#include "core/plan/plan_json.h"

ordered_json PlanCalibration::toJson() const
{
    ordered_json j = ordered_json::object();
    j["planPath"] = ZarnJson::str(planPath);
    j["start"] = offsetToJson(start);
    j["end"] = offsetToJson(end);
    j["referenceMeters"] = referenceMeters;
    j["scaleFactor"] = scaleFactor;
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

PlanCalibration PlanCalibration::fromJson(const ordered_json& v)
{
    // Checked first, since each read below looks its key up in this object.
    PlanJson::requireObject(v);
    PlanCalibration c;
    c.planPath = PlanJson::requireString(v, "planPath");
    c.start = PlanJson::requirePoint(v, "start");
    c.end = PlanJson::requirePoint(v, "end");
    c.referenceMeters = PlanJson::requireNumber(v, "referenceMeters");
    c.scaleFactor = PlanJson::requireNumber(v, "scaleFactor");
    c.createdAt = PlanJson::requireTime(v, "createdAt");
    return c;
}
