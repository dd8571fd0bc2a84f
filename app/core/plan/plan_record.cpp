/*
 * Writes a plan record as a JSON object and reads it back, filling optional keys with the same
 * defaults the struct's members have, except for the title and the time.
 */
#include "core/plan/plan_record.h"

#include "core/plan/plan_json.h"
#include "core/util/zarn_clock.h"

using ZarnJson::Mode;

ordered_json PlanRecord::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["path"] = ZarnJson::str(path);
    j["projectId"] = ZarnJson::str(projectId);
    j["planId"] = ZarnJson::str(planId);
    j["revisionId"] = ZarnJson::str(revisionId);
    j["fileName"] = ZarnJson::str(fileName);
    j["title"] = ZarnJson::str(title);
    j["planNumber"] = ZarnJson::str(planNumber);
    j["revision"] = ZarnJson::str(revision);
    j["status"] = ZarnJson::str(status);
    j["favorite"] = favorite;
    j["updatedAt"] = PlanJson::timeToJson(updatedAt);
    return j;
}

PlanRecord PlanRecord::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    PlanRecord r;
    r.id = PlanJson::requireString(v, "id");
    r.path = PlanJson::requireString(v, "path");
    r.projectId = ZarnJson::readString(v, "projectId", {}, Mode::record);
    r.planId = ZarnJson::readString(v, "planId", {}, Mode::record);
    r.revisionId = ZarnJson::readString(v, "revisionId", {}, Mode::record);
    r.fileName = PlanJson::requireString(v, "fileName");
    // The file name has to be read before this line, because it is the default for the title.
    r.title = ZarnJson::readString(v, "title", r.fileName, Mode::record);
    r.planNumber = ZarnJson::readString(v, "planNumber", {}, Mode::record);
    r.revision = ZarnJson::readString(v, "revision", QStringLiteral("A"), Mode::record);
    r.status = ZarnJson::readString(v, "status", QStringLiteral("Aktuell"), Mode::record);
    r.favorite = ZarnJson::readBool(v, "favorite", false, Mode::record);
    // The fallback is the moment of reading, so a record stored without a time gets a new one on
    // each load until it is written back with toJson().
    r.updatedAt = PlanJson::readTime(v, "updatedAt", ZarnClock::nowLocal());
    return r;
}
