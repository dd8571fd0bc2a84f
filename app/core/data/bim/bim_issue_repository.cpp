/*
 * Stores issues at elements of a building model and finds them again. A new issue goes through the
 * project issue store and, in the same transaction, gets a row in zarn_entity_links whose target
 * is "<model>:<GUID>". The listing finds issues by the model part of that target and cuts the GUID
 * out of it, so writer and reader must build the key alike. The look-up of a storey's place only
 * reads; its result fits the `where` of a new issue, and one of its plans fits `plan`.
 */
#include "core/data/bim/bim_issue_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/plans/plan_file_name.h"
#include "core/util/zarn_clock.h"

namespace {

// Trimming serves the test only, a kept part keeps its outer blanks. {"", "Wand 12", " ", "EG"}
// gives "Wand 12 · EG", and blank parts alone give an empty string.
QString joinNonBlank(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part);
    }
    return kept.join(QStringLiteral(" · "));
}

// Goes both into the issue's payload under "bim" and into the location's payload, so the two agree
// on the element. All six keys are written, with empty text where the input has none.
ordered_json bimObject(const NewBimIssue& input)
{
    ordered_json bim = ordered_json::object();
    bim["modelId"] = ZarnJson::toStd(input.modelId);
    bim["modelName"] = ZarnJson::toStd(input.modelName);
    bim["guid"] = ZarnJson::toStd(input.guid);
    bim["element"] = ZarnJson::toStd(input.element);
    bim["type"] = ZarnJson::toStd(input.type);
    bim["storey"] = ZarnJson::toStd(input.storey);
    return bim;
}

// The comparison is exact. Any other text, an empty one included, counts as a defect, so a row
// with an unknown kind still gets a display id.
ProjectIssueKind kindOfText(const QString& kind)
{
    if (kind == u"task")
        return ProjectIssueKind::task;
    if (kind == u"rfi")
        return ProjectIssueKind::rfi;
    return ProjectIssueKind::defect;
}

// Looks for the status whose name() equals the stored text exactly; a text that no status has is
// shown as open.
ProjectIssueStatus statusOfText(const QString& status)
{
    for (ProjectIssueStatus candidate : allProjectIssueStatuses()) {
        if (name(candidate) == status)
            return candidate;
    }
    return ProjectIssueStatus::open;
}

} // namespace

QString BimIssuePlan::label() const
{
    return joinNonBlank({number, title});
}

BimIssueRepository::BimIssueRepository() : BimIssueRepository(ZarnDatabase::instance()) {}

// Both members must work on the same database: `create` calls m_issues inside a transaction opened
// on m_database, and an issue stored elsewhere would not be covered by it.
BimIssueRepository::BimIssueRepository(ZarnDatabase& database) : m_database(&database), m_issues(database) {}

// Optional keys are left out rather than written empty, so a missing "levelId" means that no level
// was given; "bim" is set before the caller's extra keys are merged.
ordered_json BimIssueRepository::payloadOf(const NewBimIssue& input)
{
    ordered_json payload = ordered_json::object();
    if (!input.company.isEmpty())
        payload["company"] = ZarnJson::toStd(input.company);
    payload["bim"] = bimObject(input);
    if (input.where && input.where->buildingId)
        payload["buildingId"] = ZarnJson::toStd(*input.where->buildingId);
    if (input.where && input.where->levelId)
        payload["levelId"] = ZarnJson::toStd(*input.where->levelId);
    if (input.roomId)
        payload["structureRoomId"] = ZarnJson::toStd(*input.roomId);
    if (!input.roomLabel.isEmpty())
        payload["room"] = ZarnJson::toStd(input.roomLabel);
    // The merge replaces whole values key by key: an extra "bim" would take the place of the
    // complete element object, not add to it. Anything but a JSON object is ignored.
    if (input.extraPayload.is_object()) {
        for (auto it = input.extraPayload.begin(); it != input.extraPayload.end(); ++it)
            payload[it.key()] = it.value();
    }
    return payload;
}

// The name of the project level replaces the model's storey name when there is one. Model "M",
// element "Wand 12", building "Haus A", level "EG" and room "0.03" give the label "M · Wand 12 ·
// Haus A · EG · 0.03".
ProjectIssueLocation BimIssueRepository::locationOf(const NewBimIssue& input)
{
    QString place = input.storey;
    QString building;
    if (input.where) {
        building = input.where->buildingName;
        if (!input.where->levelName.isEmpty())
            place = input.where->levelName;
    }
    QString label = input.modelName + QStringLiteral(" · ") + joinNonBlank({input.element, building, place});
    if (!input.roomLabel.isEmpty())
        label += QStringLiteral(" · ") + input.roomLabel;

    ProjectIssueLocation location;
    location.id = QStringLiteral("loc-") + QString::number(ZarnIdFactory::uniqueMicros());
    location.sourceType = QStringLiteral("bim");
    location.label = label;
    location.payload = bimObject(input);
    // Number and title are copied into the payload beside the ids, so they stay as they were when
    // the issue was created.
    if (input.plan) {
        location.planId = input.plan->planId;
        location.planRevisionId = input.plan->revisionId;
        location.planPath = input.plan->localPath;
        location.payload["planNumber"] = ZarnJson::toStd(input.plan->number);
        location.payload["planTitle"] = ZarnJson::toStd(input.plan->title);
    }
    return location;
}

ProjectIssue BimIssueRepository::create(const NewBimIssue& input)
{
    NewProjectIssue draft;
    draft.projectId = input.projectId;
    draft.kind = input.kind;
    draft.title = input.title;
    draft.description = input.description;
    draft.dueAt = input.dueAt;
    draft.priority = input.priority;
    draft.payload = payloadOf(input);
    draft.actor = input.actor;
    draft.locations = {locationOf(input)};
    draft.responsible = input.responsible;
    draft.status = input.status;
    draft.trade = input.trade;

    // The issue and its link in one transaction: an issue without its link is found by neither
    // the element tab nor the model's topic export.
    return m_database->database().transaction([&](ZarnExecutor& tx) {
        // Must come before the link, which needs the new issue's id as its source_id.
        ProjectIssue issue = m_issues.create(draft);
        const QString now = ZarnClock::nowUtc().toIso8601();
        // Model "m1" and GUID "abc" give the target "m1:abc". `issuesOfModel` filters on the
        // project, both types and the relation, so a text changed here alone would hide the issue
        // there.
        tx.insert(QStringLiteral("zarn_entity_links"),
                  {{QStringLiteral("id"), ZarnIdFactory::create(QStringLiteral("link"))},
                   {QStringLiteral("project_id"), input.projectId},
                   {QStringLiteral("source_type"), QStringLiteral("project_issue")},
                   {QStringLiteral("source_id"), issue.id},
                   {QStringLiteral("target_type"), QStringLiteral("bim_element")},
                   {QStringLiteral("target_id"), input.modelId + QLatin1Char(':') + input.guid},
                   {QStringLiteral("relation_type"), QStringLiteral("located_at")},
                   {QStringLiteral("metadata_json"), QStringLiteral("{}")},
                   {QStringLiteral("created_at"), now},
                   {QStringLiteral("updated_at"), now}});
        return issue;
    });
}

// One entry comes from each link row, so an issue linked to two elements of the model appears
// twice, once with each GUID.
QList<BimElementIssue> BimIssueRepository::issuesOfModel(const QString& projectId, const QString& modelId)
{
    // The colon ends the model id: "m1:" does not match "m10:abc". Comparing with substr instead
    // of LIKE needs no escaping of "%" or "_" in the id.
    const QString prefix = modelId + QLatin1Char(':');
    QList<BimElementIssue> issues;
    m_database->database().forEach(
        QStringLiteral("SELECT i.id, i.kind, i.sequence_number, i.title, i.status, l.target_id "
                       "FROM zarn_entity_links l JOIN project_issues i ON i.id = l.source_id "
                       "WHERE l.project_id = ? AND l.source_type = 'project_issue' AND l.target_type = 'bim_element' "
                       "AND l.relation_type = 'located_at' AND l.deleted_at IS NULL AND i.deleted_at IS NULL "
                       "AND substr(l.target_id, 1, ?) = ? ORDER BY i.sequence_number, i.kind, i.id"),
        {projectId, prefix.size(), prefix}, [&](const ZarnRowView& row) {
            BimElementIssue issue;
            issue.issueId = row.text(0);
            issue.displayId = issueDisplayId(kindOfText(row.text(1)), row.int64(2));
            issue.title = row.text(3);
            issue.status = statusOfText(row.text(4));
            issue.guid = row.text(5).mid(prefix.size());
            issues.append(issue);
        });
    return issues;
}

BimIssueContext BimIssueRepository::context(const QString& modelId, const QString& projectId, const QString& storeyGuid,
                                            const QString& storeyName)
{
    ZarnConnection& db = m_database->database();
    BimIssueContext found;

    // The direct way: the level assigned to the storey itself. It takes precedence over the guess
    // by letter and name below.
    const QString storeyLevel =
        db.scalar(QStringLiteral("SELECT level_id FROM bim_storeys WHERE model_id = ? AND guid = ? LIMIT 1"),
                  {modelId, storeyGuid})
            .toString();
    if (!storeyLevel.isEmpty()) {
        // The LEFT JOIN keeps a level whose building row is missing; the level is then found
        // without a building.
        db.forEach(QStringLiteral("SELECT l.id, l.name, b.id, b.name FROM levels l "
                                  "LEFT JOIN buildings b ON b.id = l.building_id WHERE l.id = ?"),
                   {storeyLevel}, [&](const ZarnRowView& row) {
                       found.levelId = row.text(0);
                       found.levelName = row.text(1);
                       found.buildingId = row.optText(2);
                       found.buildingName = row.text(3);
                   });
    }

    // Also reached when the storey names a level that has no row, not only when it names none.
    if (!found.levelId) {
        const QString letter =
            db.scalar(QStringLiteral("SELECT building FROM bim_models WHERE id = ?"), {modelId}).toString().toUpper();
        // Without this test an empty letter would match the first building with an empty code.
        if (!letter.isEmpty()) {
            db.forEach(QStringLiteral("SELECT id, code, name FROM buildings WHERE project_id = ? "
                                      "ORDER BY sort_order, name, id"),
                       {projectId}, [&](const ZarnRowView& row) {
                           // The loop visits each row, so the first match in sort order has to be
                           // protected from later ones. Letter "B" matches the code "b" or the
                           // names "Haus B" and "B", but not "Haus B2".
                           if (found.buildingId)
                               return;
                           const QString name = row.text(2).toUpper();
                           if (row.text(1).toUpper() == letter || name == QStringLiteral("HAUS ") + letter ||
                               name == letter) {
                               found.buildingId = row.text(0);
                               found.buildingName = row.text(2);
                           }
                       });
        }
        if (found.buildingId) {
            // The storey name itself is the key when it yields no level code. If no level matches,
            // the building found is still returned, without plans.
            const QString key = PlanFileName::levelForCode(storeyName).value_or(storeyName).toUpper();
            db.forEach(QStringLiteral("SELECT id, code, name FROM levels WHERE building_id = ? "
                                      "ORDER BY sort_order, name, id"),
                       {*found.buildingId}, [&](const ZarnRowView& row) {
                           if (found.levelId)
                               return;
                           if (row.text(1).toUpper() == key || row.text(2).toUpper() == key) {
                               found.levelId = row.text(0);
                               found.levelName = row.text(2);
                           }
                       });
        }
    }

    if (found.levelId) {
        // The inner SELECT picks the newest revision marked current, so a plan with two of them is
        // listed once, and a plan with none is still listed, without a revision id. "grundriss" in
        // type or title, in any case, sorts a plan to the front.
        db.forEach(
            QStringLiteral("SELECT p.id, r.id, p.number, p.title, r.local_path FROM plans p "
                           "LEFT JOIN plan_revisions r ON r.id = (SELECT c.id FROM plan_revisions c "
                           "WHERE c.plan_id = p.id AND c.is_current = 1 ORDER BY c.created_at DESC LIMIT 1) "
                           "WHERE p.project_id = ? AND p.level_id = ? ORDER BY CASE WHEN lower(p.plan_type) LIKE "
                           "'%grundriss%' OR lower(p.title) LIKE '%grundriss%' THEN 0 ELSE 1 END, p.sort_order, "
                           "p.number"),
            {projectId, *found.levelId}, [&](const ZarnRowView& row) {
                found.plans.append({row.text(0), row.optText(1), row.text(2), row.text(3), row.text(4)});
            });
    }
    return found;
}
