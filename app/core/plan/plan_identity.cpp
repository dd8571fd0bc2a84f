/*
 * Links plans to their records by revision id and path, so that data can follow a file that has
 * moved. movedFrom finds the former path, rehome swaps old paths for new ones throughout a JSON
 * value, and missingObjects rebuilds project objects from issues and files them under their plan's
 * recorded path. All three work on their arguments alone and leave them unchanged.
 */
#include "core/plan/plan_identity.h"

#include "core/plan/plan_json.h"

#include <QHash>

std::optional<QString> PlanIdentity::movedFrom(const std::vector<PlanRecord>& records, const QString& path,
                                               const std::optional<QString>& projectId,
                                               const std::optional<QString>& revisionId)
{
    const QString revision = revisionId.value_or(QString()).trimmed();
    // A blank id identifies nothing, and without this exit it would match records that have no
    // revision id.
    if (revision.isEmpty())
        return std::nullopt;
    // This needs a full pass of its own: a record for the path anywhere in the list rules out a
    // move, even if a matching revision stands before it.
    for (const PlanRecord& r : records)
        if (r.path == path)
            return std::nullopt;
    const QString project = projectId.value_or(QString());
    for (const PlanRecord& r : records) {
        if (r.revisionId != revision || r.path == path)
            continue;
        // An unknown project on either side counts as a match; only two different, non-empty ids
        // rule a record out. The first match in list order wins.
        if (project.isEmpty() || r.projectId.isEmpty() || r.projectId == project)
            return r.path;
    }
    return std::nullopt;
}

ordered_json PlanIdentity::rehome(const ordered_json& value, const QMap<QString, QString>& paths)
{
    if (paths.isEmpty())
        return value;
    // Each text is looked up once and the result is not mapped again, so with A to B and B to C in
    // the map, A becomes B.
    const auto mapped = [&](const std::string& text) -> std::string {
        const auto it = paths.constFind(ZarnJson::toQString(text));
        return it == paths.constEnd() ? text : ZarnJson::toStd(*it);
    };
    if (value.is_string())
        return mapped(value.get_ref<const std::string&>());
    if (value.is_array()) {
        ordered_json out = ordered_json::array();
        for (const auto& item : value)
            out.push_back(rehome(item, paths));
        return out;
    }
    if (value.is_object()) {
        ordered_json out = ordered_json::object();
        // If a mapped key equals another key of the object, the two share one entry and the later
        // item replaces the earlier.
        for (const auto& [key, item] : value.items())
            out[mapped(key)] = rehome(item, paths);
        return out;
    }
    return value;
}

QMap<QString, QList<PlanProjectObject>> PlanIdentity::missingObjects(const QList<ProjectIssue>& issues,
                                                                     const QSet<QString>& knownIds,
                                                                     const std::vector<PlanRecord>& records)
{
    QHash<QString, QString> pathByRevision;
    QSet<QString> recordPaths;
    for (const PlanRecord& r : records) {
        // Empty ids stay out, so that a location without a revision id finds nothing. If records
        // share a revision, the last one's path is kept.
        if (!r.revisionId.isEmpty())
            pathByRevision.insert(r.revisionId, r.path);
        recordPaths.insert(r.path);
    }

    QMap<QString, QList<PlanProjectObject>> result;
    for (const ProjectIssue& issue : issues) {
        if (issue.legacySource != QLatin1String("planviewer") || issue.legacyId.isEmpty() ||
            knownIds.contains(issue.legacyId))
            continue;
        const ProjectIssueLocation* location = nullptr;
        for (const ProjectIssueLocation& l : issue.locations) {
            if (l.sourceType == QLatin1String("plan")) {
                location = &l;
                break;
            }
        }
        // Only the first plan location counts; if it lacks a coordinate, the issue is passed over.
        if (!location || !location->x || !location->y)
            continue;

        QString path;
        // The revision id is tried before the path because it still holds after the file has
        // moved.
        if (const auto it = pathByRevision.constFind(location->planRevisionId.value_or(QString()));
            it != pathByRevision.constEnd())
            path = *it;
        else if (recordPaths.contains(location->planPath))
            path = location->planPath;
        else
            continue;

        if (!issue.payload.is_object() ||
            ZarnJson::textForm(issue.payload.value("id", ordered_json())) != issue.legacyId)
            continue;
        // Works on a copy, in which the resolved path and the issue's location replace whatever
        // the payload had stored.
        ordered_json payload = issue.payload;
        payload["planPath"] = ZarnJson::str(path);
        payload["position"] = offsetToJson(QPointF(*location->x, *location->y));
        try {
            PlanProjectObject object = PlanProjectObject::fromJson(payload);
            if (object.id == issue.legacyId)
                result[path].append(std::move(object));
        } catch (const std::exception&) {
            // A payload that is no readable project object is left to the central list.
        }
    }
    return result;
}
