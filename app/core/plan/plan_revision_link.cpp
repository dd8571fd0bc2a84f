/*
 * Writes the link between two revisions of a plan as a JSON object and reads it back, refusing a
 * link that lacks its id, either path or its time.
 */
#include "core/plan/plan_revision_link.h"

#include "core/plan/plan_json.h"

ordered_json PlanRevisionLink::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["oldPlanPath"] = ZarnJson::str(oldPlanPath);
    j["newPlanPath"] = ZarnJson::str(newPlanPath);
    j["oldRevision"] = ZarnJson::str(oldRevision);
    j["newRevision"] = ZarnJson::str(newRevision);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

PlanRevisionLink PlanRevisionLink::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    PlanRevisionLink l;
    l.id = PlanJson::requireString(v, "id");
    l.oldPlanPath = PlanJson::requireString(v, "oldPlanPath");
    l.newPlanPath = PlanJson::requireString(v, "newPlanPath");
    // The paths carry the link; the revision texts may be missing, so they go through the reader
    // that takes a default.
    l.oldRevision = ZarnJson::readString(v, "oldRevision", {}, ZarnJson::Mode::record);
    l.newRevision = ZarnJson::readString(v, "newRevision", {}, ZarnJson::Mode::record);
    l.createdAt = PlanJson::requireTime(v, "createdAt");
    return l;
}
