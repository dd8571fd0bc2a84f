/*
 * Turns BCF topics into project issues and project issues back into BCF topics. On import, each
 * topic gets its own transaction, in which its words are mapped to enum values, the first selected
 * element found in the model decides where the issue is created, and comments and snapshot follow.
 * On export, the issues of a model are walked and given the matching BCF words, comments, details
 * and optional view. The two directions meet in the payload key bcfGuid: export stores a GUID
 * there if none fits, and import skips a topic whose GUID a live issue of the project already has.
 */
#include "core/data/bim/bim_bcf_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Searches for parts of words and minds letter case, so callers pass text from bcfNormalized and
// lower-case words.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QString bcfNormalized(const QString& text)
{
    return text.trimmed().toLower();
}

// Parts blank after trimming dropped, the rest joined by `separator`.
QString joinFilled(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        // Trimming serves the test alone; a kept part retains its own spaces. The parts "A", ""
        // and "B" joined by ", " give "A, B" without a doubled separator.
        if (!part.trimmed().isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

ordered_json textList(const QStringList& texts)
{
    // Starting from array() makes an empty list come out as [] and not as null.
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(ZarnJson::str(text));
    return list;
}

// Keeps the topic's own type and status words, because the mapping to enum values loses them:
// "Done" and "Erledigt" both become done. The full selection is kept too, although the issue is
// placed at one element.
ordered_json bcfPayload(const BcfTopic& topic)
{
    ordered_json payload = ordered_json::object();
    // Has to stay at the top level under this name, where hasTopic and topicsOfModel look for it.
    payload["bcfGuid"] = ZarnJson::str(topic.guid);
    payload["bcf"] = {{"type", ZarnJson::str(topic.topicType)},
                      {"status", ZarnJson::str(topic.topicStatus)},
                      {"author", ZarnJson::str(topic.creationAuthor)},
                      {"labels", textList(topic.labels)},
                      {"selection", textList(topic.selection)}};
    return payload;
}

} // namespace

BimBcfRepository::BimBcfRepository() : BimBcfRepository(ZarnDatabase::instance()) {}

// Keeps a pointer to the database, which must therefore outlive the repository. Both issue stores
// get the same database, so that their writes fall into the transaction opened by importTopics.
BimBcfRepository::BimBcfRepository(ZarnDatabase& database)
    : m_database(&database), m_issues(database), m_bimIssues(database)
{
}

// Compares whole words, unlike the priority and kind mappings, which search within the text. " In
// Progress " is trimmed and lowered to "in progress" and gives inProgress; empty or unknown text
// gives open.
ProjectIssueStatus BimBcfRepository::statusFromBcf(const QString& text)
{
    const QString t = bcfNormalized(text);
    if (t == u"active" || t == u"in progress" || t == u"inprogress" || t == u"in bearbeitung")
        return ProjectIssueStatus::inProgress;
    if (t == u"resolved" || t == u"done" || t == u"erledigt")
        return ProjectIssueStatus::done;
    if (t == u"closed" || t == u"geschlossen")
        return ProjectIssueStatus::closed;
    return ProjectIssueStatus::open;
}

ProjectIssuePriority BimBcfRepository::priorityFromBcf(const QString& text)
{
    const QString t = bcfNormalized(text);
    // Must be tested before the high group: "sehr hoch" contains "hoch" and would otherwise end as
    // high.
    if (containsAny(t, {"crit", "krit", "sehr hoch"}))
        return ProjectIssuePriority::critical;
    if (containsAny(t, {"high", "hoch", "major"}))
        return ProjectIssuePriority::high;
    if (containsAny(t, {"low", "niedrig", "minor"}))
        return ProjectIssuePriority::low;
    return ProjectIssuePriority::normal;
}

ProjectIssueKind BimBcfRepository::kindFromBcf(const QString& text)
{
    const QString t = bcfNormalized(text);
    // Questions are tested before tasks, so a type such as "Task request" becomes rfi.
    if (containsAny(t, {"request", "question", "rfi", "frage", "anfrage"}))
        return ProjectIssueKind::rfi;
    if (containsAny(t, {"task", "aufgabe", "todo", "to do"}))
        return ProjectIssueKind::task;
    // Covers empty and unknown types as well as "Issue", the word kindToBcf writes for a defect.
    return ProjectIssueKind::defect;
}

// The way back is not exact: review is written as "Resolved" and would be read as done, and
// waiting is written as "Open" and would be read as open.
QString BimBcfRepository::statusToBcf(ProjectIssueStatus status)
{
    // Without a default branch, a compiler can warn when a new status is added but not handled
    // here.
    switch (status) {
    case ProjectIssueStatus::inProgress:
        return QStringLiteral("Active");
    case ProjectIssueStatus::review:
    case ProjectIssueStatus::done:
        return QStringLiteral("Resolved");
    case ProjectIssueStatus::closed:
        return QStringLiteral("Closed");
    case ProjectIssueStatus::open:
    case ProjectIssueStatus::waiting:
        break;
    }
    return QStringLiteral("Open");
}

QString BimBcfRepository::kindToBcf(ProjectIssueKind kind)
{
    switch (kind) {
    case ProjectIssueKind::task:
        return QStringLiteral("Task");
    case ProjectIssueKind::rfi:
        return QStringLiteral("Request");
    case ProjectIssueKind::defect:
        break;
    }
    return QStringLiteral("Issue");
}

// These four words are read back by priorityFromBcf as the same four values, so a change here has
// to keep the two in step.
QString BimBcfRepository::priorityToBcf(ProjectIssuePriority priority)
{
    switch (priority) {
    case ProjectIssuePriority::low:
        return QStringLiteral("Low");
    case ProjectIssuePriority::high:
        return QStringLiteral("High");
    case ProjectIssuePriority::critical:
        return QStringLiteral("Critical");
    case ProjectIssuePriority::normal:
        break;
    }
    return QStringLiteral("Normal");
}

// A version 5 UUID is computed from the namespace and the id, so a comment keeps its GUID from one
// export to the next without storing it. Changing the namespace would make known comments look new
// to a receiving program.
QString BimBcfRepository::commentGuid(const QString& commentId)
{
    // A fixed namespace of this program's comment rows.
    static const QUuid rows(QStringLiteral("{3f0c2a57-8d1e-4b6a-9c2f-5e7d1b0a4c93}"));
    return QUuid::createUuidV5(rows, commentId).toString(QUuid::WithoutBraces);
}

// Looks at issues of this project that are not deleted, so a topic can be imported again once its
// issue has been deleted. The json_valid test comes first because json_extract raises an error on
// malformed text; such a row yields NULL and does not match.
bool BimBcfRepository::hasTopic(const QString& projectId, const QString& guid)
{
    // Matched on the JSON value, not its text: a GUID written with escapes is the same GUID.
    return !m_database->database()
                .rawQuery(QStringLiteral("SELECT id FROM project_issues WHERE project_id = ? AND deleted_at IS NULL "
                                         "AND CASE WHEN json_valid(payload_json) THEN "
                                         "json_extract(payload_json, '$.bcfGuid') END = ? LIMIT 1"),
                          {projectId, guid})
                .isEmpty();
}

// Topics are committed one by one, so those before a failing topic stay. Two topics with the same
// GUID in one list give one issue: the second finds the first and is counted as skipped.
BcfImportResult BimBcfRepository::importTopics(const QString& projectId, const QString& modelId,
                                               const QString& modelName, const QList<BcfTopic>& topics,
                                               const QHash<QString, BcfModelElement>& elements, const QString& actor)
{
    BcfImportResult result;
    for (const BcfTopic& topic : topics) {
        // The counters are raised in a copy and taken over after the transaction has returned, so
        // they cover committed topics.
        BcfImportResult counted = result;
        // The issue, its comments and its snapshot together: an issue left with its GUID but
        // without the rest would be skipped by every later import.
        m_database->database().transaction(
            [&](ZarnExecutor&) { importTopic(projectId, modelId, modelName, topic, elements, actor, counted); });
        result = counted;
    }
    return result;
}

// Expects to run inside the caller's transaction, as a throw halfway would otherwise leave a
// partial issue. A topic that is not skipped raises either atElement or withoutElement, and
// created once the remaining steps have succeeded.
void BimBcfRepository::importTopic(const QString& projectId, const QString& modelId, const QString& modelName,
                                   const BcfTopic& topic, const QHash<QString, BcfModelElement>& elements,
                                   const QString& actor, BcfImportResult& result)
{
    if (hasTopic(projectId, topic.guid)) {
        ++result.skipped;
        return;
    }
    QString title = topic.title.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("BCF-Thema");
    // The new issue is given no responsible person, so the assignee survives as a line of text.
    // Empty values become empty parts, which joinFilled drops along with their blank lines.
    const QString description =
        joinFilled({topic.description,
                    topic.assignedTo.isEmpty() ? QString() : QStringLiteral("Zugewiesen in BCF: ") + topic.assignedTo,
                    topic.creationAuthor.isEmpty() ? QString() : QStringLiteral("Von: ") + topic.creationAuthor},
                   QStringLiteral("\n\n"));
    const ProjectIssueKind kind = kindFromBcf(topic.topicType);
    const ProjectIssueStatus status = statusFromBcf(topic.topicStatus);
    const ProjectIssuePriority priority = priorityFromBcf(topic.priority);
    const ordered_json payload = bcfPayload(topic);

    // Points into the caller's hash, which stays unchanged during the call. The search follows the
    // order of the topic's selection: if its first GUID is not in the model but the second is, the
    // second is used.
    const BcfModelElement* element = nullptr;
    for (const QString& guid : topic.selection) {
        const auto it = elements.constFind(guid);
        if (it != elements.cend()) {
            element = &*it;
            break;
        }
    }

    ProjectIssue issue;
    // Also covers a topic without a selection: it becomes a plain project issue instead of being
    // lost.
    if (!element) {
        NewProjectIssue draft;
        draft.projectId = projectId;
        draft.kind = kind;
        draft.title = title;
        draft.description = description;
        draft.dueAt = topic.dueDate;
        draft.priority = priority;
        draft.payload = payload;
        draft.actor = actor;
        draft.status = status;
        issue = m_issues.create(draft);
        ++result.withoutElement;
    } else {
        // The storey of the element found determines the context, which is handed on to the new
        // issue below.
        const BimIssueContext where = m_bimIssues.context(modelId, projectId, element->storeyGuid, element->storeyName);
        NewBimIssue input;
        input.projectId = projectId;
        input.modelId = modelId;
        input.modelName = modelName;
        input.guid = element->guid;
        input.element = element->name;
        input.type = element->typeName;
        input.storey = element->storeyName;
        input.title = title;
        input.description = description;
        input.dueAt = topic.dueDate;
        input.priority = priority;
        input.kind = kind;
        input.status = status;
        // first() must not be called on an empty list, and a storey may have no plan.
        if (!where.plans.isEmpty())
            input.plan = where.plans.first();
        input.where = where;
        input.actor = actor;
        // Carries bcfGuid into the stored issue; without it the next import would not recognise
        // the topic.
        input.extraPayload = payload;
        issue = m_bimIssues.create(input);
        ++result.atElement;
    }

    for (const BcfComment& comment : topic.comments)
        m_issues.addComment(issue.id, comment.text, comment.author.isEmpty() ? QStringLiteral("BCF") : comment.author);

    // Both a missing image and one of zero bytes count as no snapshot.
    if (topic.snapshot && !topic.snapshot->isEmpty()) {
        // A folder of our own: a fixed name in the shared temporary folder could be planted.
        QTemporaryDir folder;
        if (!folder.isValid())
            throw ZarnError(QStringLiteral("Der temporäre Ordner für das BCF-Bild konnte nicht angelegt werden."));
        const QString path = folder.filePath(QStringLiteral("BCF_") + issue.displayId() + QStringLiteral(".png"));
        QFile file(path);
        // The order matters: open, then write, then flush. write returns the number of bytes
        // taken, or -1, so a short write is noticed, and flush brings out errors that buffering
        // had held back, such as a full disk.
        if (!file.open(QIODevice::WriteOnly) || file.write(*topic.snapshot) != topic.snapshot->size() || !file.flush())
            throw ZarnError(QStringLiteral("Das BCF-Bild konnte nicht zwischengespeichert werden."));
        // Closed first, so that the attachment step finds a complete file that is no longer open
        // here.
        file.close();
        // The temporary folder is deleted at the end of this block, so the path holds just for
        // this call.
        m_issues.addAttachment(issue, path, actor);
    }
    ++result.created;
}

QList<BcfComment> BimBcfRepository::commentsOf(const QString& issueId)
{
    // Read once, so that comments without a usable date share the same time.
    const ZarnDateTime now = ZarnClock::nowLocal();
    QList<BcfComment> comments;
    // rowid keeps comments with the same created_at in a steady order.
    m_database->database().forEach(
        QStringLiteral("SELECT id, author, body, created_at FROM project_issue_comments WHERE issue_id = ? "
                       "ORDER BY created_at, rowid"),
        {issueId}, [&](const ZarnRowView& row) {
            BcfComment comment;
            comment.guid = commentGuid(row.text(0));
            comment.author = row.text(1);
            const std::optional<ZarnDateTime> created = ZarnDateTime::parse(row.text(3));
            // Text that cannot be parsed, or gives an invalid date, falls back to the time of the
            // export.
            comment.date = created && created->isValid() ? created->toLocal() : now;
            comment.text = row.text(2);
            comments.append(comment);
        });
    return comments;
}

// Not a pure read: an issue without a proper BCF GUID gets one and is saved. The result has one
// topic per listed issue, except finished ones when openOnly is set and those that m_issues no
// longer returns.
QList<BcfTopic> BimBcfRepository::topicsOfModel(const QString& projectId, const QString& modelId, bool openOnly,
                                                const BcfViewSource& view)
{
    QList<BcfTopic> topics;
    for (const BimElementIssue& entry : m_bimIssues.issuesOfModel(projectId, modelId)) {
        if (openOnly && isFinished(entry.status))
            continue;
        std::optional<ProjectIssue> issue = m_issues.get(projectId, entry.issueId);
        if (!issue)
            continue;

        // The GUID names the topic's folder in the archive: anything but the GUID form is replaced.
        QString guid = ZarnJson::readText(issue->payload, "bcfGuid");
        if (!Bcf::isGuid(guid)) {
            guid = Bcf::newGuid();
            // Keeps the other payload keys. Anything that is not an object is replaced by an empty
            // one, because setting a key on an array or a text would throw.
            ordered_json payload = issue->payload.is_object() ? issue->payload : ordered_json::object();
            payload["bcfGuid"] = ZarnJson::str(guid);
            ProjectIssueChanges changes;
            changes.payload = payload;
            *issue = issue->copyWith(changes);
            // Saved so that the next export uses the same GUID and hasTopic recognises the topic
            // if it comes back.
            m_issues.save(*issue, QStringLiteral("BCF exportiert"));
        }

        const QString company = ZarnJson::readText(issue->payload, "company");
        const QString room = ZarnJson::readText(issue->payload, "room");
        // Company "X", trade "Rohbau" and no room give "Firma: X · Gewerk: Rohbau". With none of
        // them the text is empty and the description below gets no trailing paragraph.
        const QString details =
            joinFilled({company.isEmpty() ? QString() : QStringLiteral("Firma: ") + company,
                        issue->trade.isEmpty() ? QString() : QStringLiteral("Gewerk: ") + issue->trade,
                        room.isEmpty() ? QString() : QStringLiteral("Raum: ") + room},
                       QStringLiteral(" · "));

        BcfTopic topic;
        topic.guid = guid;
        topic.title = issue->title;
        topic.description = joinFilled({issue->description, details}, QStringLiteral("\n\n"));
        topic.topicType = kindToBcf(issue->kind);
        topic.topicStatus = statusToBcf(issue->status);
        topic.priority = priorityToBcf(issue->priority);
        topic.creationAuthor = issue->createdBy;
        topic.creationDate = issue->createdAt.toLocal();
        topic.modifiedDate = issue->updatedAt.toLocal();
        if (issue->dueAt)
            topic.dueDate = issue->dueAt->toLocal();
        // A company named in the payload takes precedence over the responsible person.
        topic.assignedTo = company.isEmpty() ? issue->responsible : company;
        if (!issue->trade.isEmpty())
            topic.labels = {issue->trade};
        topic.comments = commentsOf(issue->id);
        // Holds the one element the issue is attached to, not the longer selection an imported
        // topic may have had.
        topic.selection = {entry.guid};
        // The view source is optional; without it the topic keeps no camera or snapshot from here.
        if (view)
            applyView(topic, view(entry.guid));
        topic.referenceLink = issue->displayId();
        topics.append(topic);
    }
    return topics;
}

// An empty image is treated as none, which matches the test on import, so a zero-byte snapshot is
// not passed on.
void BimBcfRepository::applyView(BcfTopic& topic, const BcfView& view)
{
    topic.camera = view.camera;
    if (view.png && !view.png->isEmpty())
        topic.snapshot = view.png;
    else
        topic.snapshot.reset();
}

// Returns an empty string if the project does not exist, because the row callback is then not run.
QString BimBcfRepository::projectNumber(const QString& projectId)
{
    QString number;
    m_database->database().forEach(QStringLiteral("SELECT number FROM projects WHERE id = ? LIMIT 1"), {projectId},
                                   [&](const ZarnRowView& row) { number = row.text(0); });
    return number;
}
