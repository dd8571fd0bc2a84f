/*
 * Turns a plan object with its comments and history into JSON and back, and maps its priority to
 * that of the issue list and back. Writing sets the same keys for each object, also for fields
 * without a value. Reading is stricter about some keys than others: identity, plan path, position
 * and creation time must be there, while the rest falls back to the struct's defaults. A bad
 * comment or history entry fails the entire object, whereas a bad attachment path is merely left
 * out, so a caller gets either a complete object or an exception.
 */
#include "core/plan/plan_project_object.h"

#include "core/plan/plan_json.h"

using ZarnJson::Mode;

ordered_json PlanProjectObject::toJson() const
{
    // The argument equals the number of keys set below, just as the comment and history objects
    // pass 4 for their four keys; a key added here or there changes its count. The keys come out
    // in the order of these assignments, since ordered_json keeps insertion order.
    ordered_json j = PlanJson::objectOf(22);
    j["id"] = ZarnJson::str(id);
    j["type"] = PlanEnum::toJson(type);
    j["projectNumber"] = projectNumber;
    j["planPath"] = ZarnJson::str(planPath);
    j["planRevision"] = ZarnJson::str(planRevision);
    j["position"] = offsetToJson(position);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    j["title"] = ZarnJson::str(title);
    j["description"] = ZarnJson::str(description);
    j["status"] = PlanEnum::toJson(status);
    j["priority"] = PlanEnum::toJson(priority);
    j["responsible"] = ZarnJson::str(responsible);
    j["company"] = ZarnJson::str(company);
    j["trade"] = ZarnJson::str(trade);
    j["dueDate"] = PlanJson::timeToJson(dueDate);
    j["resolvedAt"] = PlanJson::timeToJson(resolvedAt);
    j["completedAt"] = PlanJson::timeToJson(completedAt);
    // Both links are set even when the object has none, so the key is there for a reader in either
    // case.
    j["lvPositionId"] = ZarnJson::orNull(lvPositionId);
    j["linkedMeasurementId"] = ZarnJson::orNull(linkedMeasurementId);
    ordered_json paths = ordered_json::array();
    for (const QString& p : attachmentPaths)
        paths.push_back(ZarnJson::str(p));
    j["attachmentPaths"] = std::move(paths);
    ordered_json cs = ordered_json::array();
    for (const ProjectObjectComment& c : comments) {
        ordered_json cj = PlanJson::objectOf(4);
        cj["id"] = ZarnJson::str(c.id);
        cj["text"] = ZarnJson::str(c.text);
        cj["createdAt"] = PlanJson::timeToJson(c.createdAt);
        cj["author"] = ZarnJson::str(c.author);
        cs.push_back(std::move(cj));
    }
    j["comments"] = std::move(cs);
    ordered_json hs = ordered_json::array();
    for (const ProjectObjectHistoryEntry& h : history) {
        ordered_json hj = PlanJson::objectOf(4);
        hj["id"] = ZarnJson::str(h.id);
        hj["createdAt"] = PlanJson::timeToJson(h.createdAt);
        hj["action"] = ZarnJson::str(h.action);
        hj["details"] = ZarnJson::str(h.details);
        hs.push_back(std::move(hj));
    }
    j["history"] = std::move(hs);
    return j;
}

PlanProjectObject PlanProjectObject::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    PlanProjectObject o;
    o.id = PlanJson::requireString(v, "id");
    o.type = PlanEnum::read(v, "type", ProjectObjectType::task);
    // The default 0 lies below 1 and so counts as not yet numbered; the integer read is narrowed
    // to int.
    o.projectNumber = static_cast<int>(ZarnJson::readInt(v, "projectNumber", 0, Mode::record));
    o.planPath = PlanJson::requireString(v, "planPath");
    o.planRevision = ZarnJson::readString(v, "planRevision", {}, Mode::record);
    o.position = PlanJson::requirePoint(v, "position");
    o.createdAt = PlanJson::requireTime(v, "createdAt");
    o.title = ZarnJson::readString(v, "title", {}, Mode::record);
    o.description = ZarnJson::readString(v, "description", {}, Mode::record);
    o.status = PlanEnum::read(v, "status", ProjectObjectStatus::open);
    o.priority = PlanEnum::read(v, "priority", ProjectObjectPriority::normal);
    o.responsible = ZarnJson::readString(v, "responsible", {}, Mode::record);
    o.company = ZarnJson::readString(v, "company", {}, Mode::record);
    o.trade = ZarnJson::readString(v, "trade", {}, Mode::record);
    o.dueDate = PlanJson::readOptTime(v, "dueDate");
    o.resolvedAt = PlanJson::readOptTime(v, "resolvedAt");
    o.completedAt = PlanJson::readOptTime(v, "completedAt");
    o.lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    o.linkedMeasurementId = ZarnJson::readOptString(v, "linkedMeasurementId", Mode::record);
    // Elements that are not texts are dropped.
    for (const auto& path : ZarnJson::readArray(v, "attachmentPaths", Mode::record))
        if (path.is_string())
            o.attachmentPaths << ZarnJson::toQString(path.get_ref<const std::string&>());
    for (const auto& c : ZarnJson::readArray(v, "comments", Mode::record)) {
        // An element follows the same rules as the object around it: a comment needs an id and a
        // creation time, while text and author may be missing.
        PlanJson::requireObject(c);
        ProjectObjectComment comment;
        comment.id = PlanJson::requireString(c, "id");
        comment.text = ZarnJson::readString(c, "text", {}, Mode::record);
        comment.createdAt = PlanJson::requireTime(c, "createdAt");
        comment.author = ZarnJson::readString(c, "author", {}, Mode::record);
        o.comments.push_back(std::move(comment));
    }
    for (const auto& h : ZarnJson::readArray(v, "history", Mode::record)) {
        PlanJson::requireObject(h);
        ProjectObjectHistoryEntry entry;
        entry.id = PlanJson::requireString(h, "id");
        entry.createdAt = PlanJson::requireTime(h, "createdAt");
        entry.action = ZarnJson::readString(h, "action", {}, Mode::record);
        entry.details = ZarnJson::readString(h, "details", {}, Mode::record);
        o.history.push_back(std::move(entry));
    }
    return o;
}

ProjectIssuePriority issuePriorityOf(ProjectObjectPriority priority)
{
    // There is no default case: normal leaves the switch and meets the final return, which also
    // takes a value outside the enumerators.
    switch (priority) {
    case ProjectObjectPriority::low:
        return ProjectIssuePriority::low;
    case ProjectObjectPriority::high:
        return ProjectIssuePriority::high;
    case ProjectObjectPriority::critical:
        return ProjectIssuePriority::critical;
    case ProjectObjectPriority::normal:
        break;
    }
    return ProjectIssuePriority::normal;
}

ProjectObjectPriority objectPriorityOf(ProjectIssuePriority priority)
{
    // Mirrors issuePriorityOf() case by case, so a priority survives the way there and back:
    // critical becomes the issue's critical and then critical again. A level added to the enums
    // needs a case in both switches, or it ends as normal.
    switch (priority) {
    case ProjectIssuePriority::low:
        return ProjectObjectPriority::low;
    case ProjectIssuePriority::high:
        return ProjectObjectPriority::high;
    case ProjectIssuePriority::critical:
        return ProjectObjectPriority::critical;
    case ProjectIssuePriority::normal:
        break;
    }
    return ProjectObjectPriority::normal;
}
