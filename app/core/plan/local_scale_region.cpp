/*
 * Converts a scale region to JSON and back and words the label for a factor. A field must be
 * handled under the same key in toJson and fromJson, or it is lost between saving and loading.
 */
#include "core/plan/local_scale_region.h"

#include "core/plan/plan_json.h"

#include <cmath>

QString LocalScaleRegion::labelFor(double scaleFactor)
{
    // 50 gives "1:50" and 33.333 gives "1:33.33". Infinity equals its own floor, so it needs the
    // finite test to stay out of the whole-number branch.
    if (std::isfinite(scaleFactor) && scaleFactor == std::floor(scaleFactor))
        return QStringLiteral("1:") + QString::number(scaleFactor, 'f', 0);
    return QStringLiteral("1:") + QString::number(scaleFactor, 'f', 2);
}

ordered_json LocalScaleRegion::toJson() const
{
    // An ordered object keeps its keys as inserted, so the order of these lines is the order in
    // the output.
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["planPath"] = ZarnJson::str(planPath);
    j["left"] = left;
    j["top"] = top;
    j["right"] = right;
    j["bottom"] = bottom;
    j["scaleFactor"] = scaleFactor;
    j["label"] = ZarnJson::str(label);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

LocalScaleRegion LocalScaleRegion::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    LocalScaleRegion r;
    r.id = PlanJson::requireString(v, "id");
    r.planPath = PlanJson::requireString(v, "planPath");
    r.left = PlanJson::requireNumber(v, "left");
    r.top = PlanJson::requireNumber(v, "top");
    r.right = PlanJson::requireNumber(v, "right");
    r.bottom = PlanJson::requireNumber(v, "bottom");
    r.scaleFactor = PlanJson::requireNumber(v, "scaleFactor");
    r.label = ZarnJson::readString(v, "label", QStringLiteral("lokal"), ZarnJson::Mode::record);
    r.createdAt = PlanJson::requireTime(v, "createdAt");
    return r;
}
