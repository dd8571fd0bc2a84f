// Keeping the store in step with the plan viewer's pins and the document manager's records.
#include "core/data/issues/document_workspace_files.h"
#include "core/data/issues/issue_linker.h"
#include "core/data/issues/issue_vocabulary.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/plan/plan_room_sync.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"

#include <QFileInfo>
#include <QHash>

namespace {

// A missing or unreadable file counts as no entries.
QList<ordered_json> readList(const QString& file)
{
    return DocumentWorkspaceFiles::read(file).entries;
}

const QString planActor = QStringLiteral("Planviewer");

// A missing or empty text gives no date without reaching the parser.
std::optional<ZarnDateTime> isoDateOf(const ordered_json& object, const char* key)
{
    const QString text = ZarnJson::readText(object, key);
    return text.isEmpty() ? std::nullopt : ZarnDateTime::parse(text);
}

// 2024-3-5: plain integers, no leading zeros.
QString dateKey(const std::optional<ZarnDateTime>& time)
{
    // Only the calendar day goes into the comparison, so a due date that differs merely in its
    // time of day does not count as a change.
    if (!time)
        return {};
    const QDate date = time->date(); // one zone conversion, not three
    return QString::number(date.year()) + QLatin1Char('-') + QString::number(date.month()) + QLatin1Char('-') +
           QString::number(date.day());
}

// Rounding keeps tiny differences in position from counting as a change: 0.121 and 0.1249 both
// become "0.12". An unset value stays empty and so differs from a real 0, which is "0.00".
QString twoDecimals(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 2) : QString();
}

ordered_json isoOrNull(const std::optional<ZarnDateTime>& time)
{
    return time ? ZarnJson::str(time->toIso8601()) : ordered_json(nullptr);
}

// Keys the older store carries win; keys only the store knows (follow-up dates and the like) stay.
ordered_json mergedPayload(const ordered_json& stored, const ordered_json& incoming)
{
    // A stored payload that is no object has nothing to keep, so the incoming one replaces it.
    if (!stored.is_object())
        return incoming;
    // The merge works on the top level only: stored {a:1, b:2} and incoming {b:3} give {a:1, b:3},
    // but a nested object is replaced as a whole. A key that has vanished from the older store
    // stays in the result.
    ordered_json merged = stored;
    if (incoming.is_object()) {
        for (const auto& [key, value] : incoming.items())
            merged[key] = value;
    }
    return merged;
}

// Numbers belong to a project and a kind, so defect 3 and RFI 3 can stand side by side. The query
// does not look at deleted_at, which means that an issue marked as deleted still holds its number
// and can be restored with it.
bool numberTaken(ZarnExecutor& db, const QString& projectId, ProjectIssueKind kind, qint64 number,
                 const QString& exceptIssueId = {})
{
    return !db.rawQuery(QStringLiteral("SELECT 1 FROM project_issues WHERE project_id = ? AND kind = ? AND "
                                       "sequence_number = ? AND id <> ? LIMIT 1"),
                        {projectId, name(kind), number, exceptIssueId})
                .isEmpty();
}

// One above both the counter and the highest number in use.
qint64 freeNumber(ZarnExecutor& db, const QString& projectId, ProjectIssueKind kind)
{
    // Counter 7 and highest number 9 give 10, counter 12 and highest 9 give 13, and a project with
    // neither starts at 1. The counter keeps numbers of removed rows from being handed out again.
    // Nothing is reserved here, so the issue has to be saved before the next number is asked for.
    const ZarnRows rows = db.rawQuery(
        QStringLiteral("SELECT (SELECT COALESCE(MAX(last_number), 0) FROM project_issue_counters WHERE project_id = ?1 "
                       "AND kind = ?2) AS counter, (SELECT COALESCE(MAX(sequence_number), 0) FROM project_issues "
                       "WHERE project_id = ?1 AND kind = ?2) AS highest"),
        {projectId, name(kind)});
    const ZarnRow row = rows.value(0);
    return std::max(row.value(QStringLiteral("counter")).toLongLong(),
                    row.value(QStringLiteral("highest")).toLongLong()) +
           1;
}

} // namespace

// ---- reading the older stores ---------------------------------------------------------------

QList<ProjectIssueLocation> ProjectIssueRepository::bindLocations(const QList<ProjectIssueLocation>& locations)
{
    QList<ProjectIssueLocation> copies;
    copies.reserve(locations.size());
    for (const ProjectIssueLocation& location : locations)
        copies.append(location);
    return copies;
}

// The result has two kinds of nothing. An empty list means that the state is well formed and holds
// no pins; nullopt means that its structure is broken. syncFromPlanviewer relies on the
// difference, because it must not treat unreadable pins as deleted ones. A single entry of the
// wrong type therefore rejects the whole state.
std::optional<QList<ProjectIssue>> ProjectIssueRepository::readPlanPins(const QString& projectId,
                                                                        const ordered_json& state)
{
    if (!state.is_object())
        return std::nullopt;
    // The plan records are indexed by path to give each pin the ids, number and title of its plan.
    // If two records share a path, the later one wins.
    QHash<QString, ordered_json> planRecords;
    const auto records = state.find("planRecords");
    if (records != state.end() && !records->is_null()) {
        if (!records->is_array())
            return std::nullopt;
        for (const ordered_json& record : *records) {
            if (!record.is_object())
                return std::nullopt;
            planRecords.insert(ZarnJson::readText(record, "path"), record);
        }
    }
    const auto byPlan = state.find("projectObjectsByPlan");
    // A state without pins is valid. syncFromPlanviewer checks for the key once more before it
    // deletes anything.
    if (byPlan == state.end() || byPlan->is_null())
        return QList<ProjectIssue>{};
    if (!byPlan->is_object())
        return std::nullopt;

    QList<ProjectIssue> issues;
    for (const auto& [pathKey, pins] : byPlan->items()) {
        if (pins.is_null())
            continue;
        if (!pins.is_array())
            return std::nullopt;
        const QString planPath = ZarnJson::toQString(pathKey);
        const auto recordIt = planRecords.constFind(planPath);
        // The pointer refers to an entry of planRecords, which is not changed after it has been
        // filled. It is null for a plan without a record; its pins are read all the same, only
        // without plan ids and with an empty plan number and title.
        const ordered_json* record = recordIt == planRecords.cend() ? nullptr : &recordIt.value();
        for (const ordered_json& pin : pins) {
            if (!pin.is_object())
                return std::nullopt;
            const QString pinId = ZarnJson::readText(pin, "id");
            // A pin without an id is left out without rejecting the state, since it could not be
            // matched with a row later.
            if (pinId.isEmpty())
                continue;
            const ZarnDateTime now = ZarnClock::nowUtc();

            ProjectIssue issue;
            // This id and the two timestamps serve only for listing. syncFromPlanviewer and
            // upsertLegacy give the stored issue its own id and times.
            issue.id = QStringLiteral("legacy-plan-") + pinId;
            issue.projectId = projectId;
            issue.kind = IssueVocabulary::kindFromPin(ZarnJson::readText(pin, "type"));
            issue.status = IssueVocabulary::statusFromPin(ZarnJson::readText(pin, "status"));
            issue.priority = IssueVocabulary::priorityFromPin(ZarnJson::readText(pin, "priority"));
            issue.number = ZarnJson::readInt(pin, "projectNumber");
            issue.title = ZarnJson::readText(pin, "title");
            issue.description = ZarnJson::readText(pin, "description");
            issue.responsible = ZarnJson::readText(pin, "responsible");
            issue.trade = ZarnJson::readText(pin, "trade");
            issue.dueAt = isoDateOf(pin, "dueDate");
            issue.createdAt = now;
            issue.updatedAt = now;
            issue.legacySource = ProjectIssueSources::plan;
            issue.legacyId = pinId;
            // The whole pin is kept as payload, so fields without a member of their own survive in
            // the store.
            issue.payload = pin;

            ProjectIssueLocation location;
            // Derived from the pin's id, so the same pin has the same location id at each reading.
            location.id = QStringLiteral("location-plan-") + pinId;
            location.sourceType = QStringLiteral("plan");
            if (record) {
                location.planId = ZarnJson::readOptText(*record, "planId");
                location.planRevisionId = ZarnJson::readOptText(*record, "revisionId");
            }
            location.planPath = planPath;
            const ordered_json position = ZarnJson::readObject(pin, "position");
            // The viewer calls the coordinates dx and dy, while document markups call them x and
            // y.
            location.x = ZarnJson::readOptNumber(position, "dx");
            location.y = ZarnJson::readOptNumber(position, "dy");
            location.label = ZarnJson::readText(pin, "planRevision");
            location.payload = ordered_json::object();
            // The plan's number and title are copied into the location as they are at the time of
            // reading.
            location.payload["planNumber"] =
                ZarnJson::str(record ? ZarnJson::readText(*record, "planNumber") : QString());
            location.payload["planTitle"] = ZarnJson::str(record ? ZarnJson::readText(*record, "title") : QString());
            issue.locations.append(std::move(location));
            issues.append(std::move(issue));
        }
    }
    return issues;
}

// Broken and missing states both come back as an empty list here. Code that deletes by absence
// must call readPlanPins itself, as syncFromPlanviewer does.
QList<ProjectIssue> ProjectIssueRepository::listLegacyPlanIssues(const QString& projectId)
{
    const std::optional<ordered_json> state = PlanviewerStorage(projectId).storedState();
    if (!state)
        return {};
    return readPlanPins(projectId, *state).value_or(QList<ProjectIssue>{});
}

QString ProjectIssueRepository::documentFile(const char* name) const
{
    return ZarnPath::join(dataDirectory(), QLatin1String(name));
}

// Turns one markup into a location. Both the migration and the reconciliation go through it, so
// the same markup gives the same location on both ways.
ProjectIssueLocation ProjectIssueRepository::documentLocation(const ordered_json& markup)
{
    ProjectIssueLocation location;
    location.id = QStringLiteral("location-document-") + ZarnJson::readText(markup, "id");
    location.sourceType = QStringLiteral("document");
    location.documentId = ZarnJson::readOptText(markup, "documentId");
    location.documentRevisionId = ZarnJson::readOptText(markup, "revisionId");
    location.pageNumber = ZarnJson::readOptInt(markup, "pageNumber");
    const ordered_json points = ZarnJson::readArray(markup, "points");
    // Only the first point gives the position: points (0.2, 0.3) and (0.6, 0.7) give x 0.2 and y
    // 0.3. A markup without points has a page but no position.
    if (!points.empty()) {
        location.x = ZarnJson::readOptNumber(points.front(), "x");
        location.y = ZarnJson::readOptNumber(points.front(), "y");
    }
    location.label = ZarnJson::readText(markup, "label");
    location.payload = ordered_json::object();
    location.payload["markupId"] = ZarnJson::str(ZarnJson::readText(markup, "id"));
    return location;
}

// Reads the project's records from the files on each call and changes nothing. The issues come in
// file order, each with the locations of its markups.
QList<ProjectIssue> ProjectIssueRepository::listLegacyDocumentIssues(const QString& projectId)
{
    const QList<ordered_json> records = readList(documentFile(DocumentWorkspaceFiles::recordsName));
    const QList<ordered_json> markups = readList(documentFile(DocumentWorkspaceFiles::markupsName));
    // The pointers lead into markups, which is const and lives until the method returns; the
    // issues built below hold copies.
    QHash<QString, QList<const ordered_json*>> markupsByRecord;
    for (const ordered_json& markup : markups)
        markupsByRecord[ZarnJson::readText(markup, "recordId")].append(&markup);

    QHash<ProjectIssueKind, qint64> running;
    QList<ProjectIssue> issues;
    for (const ordered_json& record : records) {
        if (ZarnJson::readText(record, "projectId") != projectId)
            continue;
        const std::optional<ProjectIssueKind> kind =
            IssueVocabulary::kindFromRecord(ZarnJson::readText(record, "type"));
        const QString recordId = ZarnJson::readText(record, "id");
        if (!kind || recordId.isEmpty())
            continue;
        const QList<const ordered_json*> own = markupsByRecord.value(recordId);

        ProjectIssue issue;
        issue.id = QStringLiteral("legacy-document-") + recordId;
        issue.projectId = projectId;
        issue.kind = *kind;
        issue.status = IssueVocabulary::statusFromRecord(ZarnJson::readText(record, "status"));
        issue.number = ZarnJson::readInt(record, "projectNumber");
        // The record's own number comes first, then the label of the first markup, then a running
        // number. A label that is no number converts to 0 and falls through to the last step.
        if (issue.number < 1 && !own.isEmpty())
            issue.number = ZarnJson::readText(*own.first(), "label").trimmed().toLongLong();
        if (issue.number < 1)
            issue.number = ++running[*kind];
        issue.title = ZarnJson::readText(record, "title");
        issue.description = ZarnJson::readText(record, "note");
        issue.responsible = ZarnJson::readText(record, "responsible");
        issue.trade = ZarnJson::readText(record, "trade");
        issue.dueAt = IssueVocabulary::dueDateFromRecord(ZarnJson::readText(record, "dueDate"));
        // A missing or unreadable creation date becomes 1 January 1970 and not the current time,
        // so that repeated readings give the same value. The change date falls back to the
        // creation date.
        issue.createdAt = isoDateOf(record, "createdAt").value_or(ZarnDateTime::utc(1970, 1, 1));
        issue.updatedAt = isoDateOf(record, "updatedAt").value_or(issue.createdAt);
        issue.legacySource = ProjectIssueSources::document;
        issue.legacyId = recordId;
        issue.payload = record;

        for (const ordered_json* markup : own)
            issue.locations.append(documentLocation(*markup));
        issues.append(std::move(issue));
    }
    return issues;
}

// ---- comparing ---------------------------------------------------------------------------------

QString ProjectIssueRepository::contentSignature(const ProjectIssue& issue, bool includePriority)
{
    // Two issues with equal text here count as unchanged and are not written. Number, timestamps,
    // location labels and payload keys other than lvPositionId are left out, so a difference in
    // these alone does not start a save. A new field that the older stores can change has to be
    // added here, or its changes will not be taken over.
    QStringList fields{name(issue.kind), issue.title, issue.description, name(issue.status)};
    // Pins carry a priority and are compared with it; document records carry none and are compared
    // without it.
    if (includePriority)
        fields << name(issue.priority);
    fields << issue.responsible << issue.trade << issue.company() << dateKey(issue.dueAt) << dateKey(issue.resolvedAt())
           << dateKey(issue.completedAt()) << ZarnJson::readText(issue.payload, "lvPositionId");
    // The locations are compared in order, and adding, removing or reordering them changes the
    // signature. The plan path goes in as the key PlanRoomSync makes of it and not as raw text.
    for (const ProjectIssueLocation& l : issue.locations) {
        fields << QStringList{l.sourceType,
                              PlanRoomSync::pathKey(l.planPath),
                              l.documentId.value_or(QString()),
                              l.pageNumber ? QString::number(*l.pageNumber) : QString(),
                              twoDecimals(l.x),
                              twoDecimals(l.y)}
                      .join(QLatin1Char('~'));
    }
    return fields.join(QLatin1Char('|'));
}

// Saves a status the older store cannot express. With review stored and "open" in the pin, both
// sides give "open" as the pin's word, so review stays. If the pin says "done", the words differ
// and done is taken over. For records the same happens with waiting and "Offen".
ProjectIssueStatus ProjectIssueRepository::keepStoredStatus(ProjectIssueStatus stored, ProjectIssueStatus incoming,
                                                            const QString& source)
{
    if (source == ProjectIssueSources::plan)
        return IssueVocabulary::statusToPin(stored) == IssueVocabulary::statusToPin(incoming) ? stored : incoming;
    if (source == ProjectIssueSources::document)
        return IssueVocabulary::statusToRecord(stored) == IssueVocabulary::statusToRecord(incoming) ? stored : incoming;
    // For other sources no word list is known, so the incoming status counts.
    return incoming;
}

// Returns the ids of issues deleted for good in one project and source. For project p1 and source
// s, the key "deleted_issue_p1_s_7" gives "7".
QSet<QString> ProjectIssueRepository::deletedLegacyIds(const QString& projectId, const QString& legacySource)
{
    // An exact prefix match: ids may hold "_" or "%", which a LIKE pattern would read as wildcards.
    const QString prefix =
        QStringLiteral("deleted_issue_") + projectId + QLatin1Char('_') + legacySource + QLatin1Char('_');
    const ZarnRows rows =
        db().rawQuery(QStringLiteral("SELECT key FROM app_metadata WHERE substr(key, 1, length(?1)) = ?1"), {prefix});
    QSet<QString> ids;
    for (const ZarnRow& row : rows) {
        const QString key = row.value(QStringLiteral("key")).toString();
        if (key.startsWith(prefix))
            ids.insert(key.mid(prefix.size()));
    }
    return ids;
}

// ---- plan pins into the store ---------------------------------------------------------------------

int ProjectIssueRepository::syncFromPlanviewer(const QString& projectId, const ordered_json* stored)
{
    // Takes the pins into the store in two steps: new, changed and returned pins are written in
    // one transaction, then issues whose pin is gone are marked as deleted. The result counts
    // both. A caller that already holds the state passes it in; otherwise it is read from the
    // storage.
    ZarnExecutor& database = db();
    const std::optional<ordered_json> read = stored ? std::nullopt : PlanviewerStorage(projectId).storedState();
    // The pointer leads either to the caller's object or into read, so read has to live as long as
    // state is used.
    const ordered_json* state = stored ? stored : read ? &*read : nullptr;
    if (!state)
        return 0;
    const std::optional<QList<ProjectIssue>> pins = readPlanPins(projectId, *state);
    // A pin list that could not be read, here or by the viewer, must not delete every plan issue.
    bool mayDelete = pins && state->is_object() && state->contains("projectObjectsByPlan") &&
                     (*state)["projectObjectsByPlan"].is_object();
    // A text left in this setting means that the viewer failed to load its state. Its pin list may
    // then be short, so absence proves nothing and no issue is marked as deleted.
    if (mayDelete) {
        mayDelete = WorkspaceRepository(*m_database)
                        .read(PlanviewerStorage::loadFailedSetting.of(projectId))
                        .trimmed()
                        .isEmpty();
    }
    // Pins that could not be read become an empty list. As mayDelete is false in that case, the
    // rest of the method then writes nothing.
    const QList<ProjectIssue> legacy = pins.value_or(QList<ProjectIssue>{});

    const QSet<QString> tombstoned = deletedLegacyIds(projectId, ProjectIssueSources::plan);
    const ZarnRows rows =
        database.rawQuery(QStringLiteral("SELECT * FROM project_issues WHERE project_id = ? AND legacy_source = ?"),
                          {projectId, ProjectIssueSources::plan});
    // Rows marked as deleted are included on purpose, so that a pin that comes back finds its old
    // issue.
    QHash<QString, const ZarnRow*> rowByLegacyId;
    for (const ZarnRow& row : rows)
        rowByLegacyId.insert(row.value(QStringLiteral("legacy_id")).toString(), &row);
    const QMap<QString, ZarnRows> locations = locationsByIssue(database, projectId);

    struct Candidate {
        ProjectIssue pin;
        std::optional<ProjectIssue> stored;
        // Set when the pin is present again but its row carries deleted_at.
        bool restore = false;
    };
    // All comparisons are made before the transaction starts, so a save that changed no pin opens
    // none for writing.
    QList<Candidate> candidates;
    QSet<QString> seen;
    for (const ProjectIssue& pin : legacy) {
        // The same pin listed under a second plan is mirrored once: a second row would break the legacy index.
        if (seen.contains(pin.legacyId))
            continue;
        // Noted before the tombstone is checked: such a pin is still present in the viewer and
        // must not be handled as missing in the deletion step below.
        seen.insert(pin.legacyId);
        if (tombstoned.contains(pin.legacyId))
            continue;
        const ZarnRow* row = rowByLegacyId.value(pin.legacyId);
        Candidate candidate{pin, std::nullopt, false};
        if (row) {
            candidate.stored = build(*row, locations.value(row->value(QStringLiteral("id")).toString()));
            // Done before the signatures are compared, or a stored review would look like a change
            // each time the pin says "open".
            candidate.pin.status = keepStoredStatus(candidate.stored->status, pin.status, ProjectIssueSources::plan);
            candidate.restore = !row->value(QStringLiteral("deleted_at")).isNull();
            // A returned pin is written even with the same content, because its deletion mark has
            // to be removed.
            if (!candidate.restore && contentSignature(*candidate.stored) == contentSignature(candidate.pin))
                continue;
        }
        candidates.append(std::move(candidate));
    }

    int written = 0;
    if (!candidates.isEmpty()) {
        ensureProjectExists(projectId);
        // All candidates share one transaction, so an exception while saving one of them leaves
        // none of them written.
        database.transaction([&](ZarnExecutor& tx) {
            QStringList savedIds;
            for (const Candidate& c : candidates) {
                const ZarnDateTime now = ZarnClock::nowUtc();
                ProjectIssue issue = c.pin;
                QString action;
                if (!c.stored) {
                    // The issue of a pin the viewer created is "live-plan-" and the pin's id, as the
                    // shell's stand-in was; a row of that id left by another source keeps the stamp.
                    const QString liveId = QStringLiteral("live-plan-") + c.pin.legacyId;
                    issue.id = c.pin.legacyId.isEmpty() ||
                                       !tx.rawQuery(QStringLiteral("SELECT 1 FROM project_issues WHERE id = ? LIMIT 1"),
                                                    {liveId})
                                            .isEmpty()
                                   ? ZarnIdFactory::stamped(QLatin1String("issue-"))
                                   : liveId;
                    // The pin's own number is taken when it is at least 1 and numberTaken does not
                    // report it. freeNumber runs on the same transaction and so sees the issues
                    // saved earlier in this loop.
                    issue.number = c.pin.number >= 1 && !numberTaken(tx, projectId, c.pin.kind, c.pin.number)
                                       ? c.pin.number
                                       : freeNumber(tx, projectId, c.pin.kind);
                    issue.createdBy = planActor;
                    issue.createdAt = now;
                    action = QStringLiteral("Im Plan erstellt");
                } else {
                    issue.id = c.stored->id;
                    // The stored number stands, even if the pin carries another one. The other
                    // contents, such as title, priority and due date, come from the pin.
                    issue.number = c.stored->number;
                    // A pin that changed its type keeps its number only when that number is free in the new kind.
                    if (issue.kind != c.stored->kind && numberTaken(tx, projectId, issue.kind, issue.number, issue.id))
                        issue.number = freeNumber(tx, projectId, issue.kind);
                    issue.createdBy = c.stored->createdBy;
                    issue.createdAt = c.stored->createdAt;
                    // The pin does not know keys that only the store has added, so a plain
                    // replacement would lose them.
                    issue.payload = mergedPayload(c.stored->payload, c.pin.payload);
                    action =
                        c.restore ? QStringLiteral("Im Plan wiederhergestellt") : QStringLiteral("Im Plan geändert");
                }
                issue.projectId = projectId;
                issue.updatedBy = planActor;
                issue.updatedAt = now;
                issue.legacySource = ProjectIssueSources::plan;
                issue.legacyId = c.pin.legacyId;
                issue.locations = bindLocations(c.pin.locations);
                saveIn(tx, issue, action);
                if (c.restore) {
                    // An empty QVariant writes NULL. Only after that does the issue count as
                    // present again for the check in the deletion step of later runs.
                    tx.update(QStringLiteral("project_issues"), {{QStringLiteral("deleted_at"), QVariant()}},
                              QStringLiteral("id = ?"), {issue.id});
                }
                savedIds << issue.id;
                ++written;
            }
            // Each link runs in a transaction of its own inside the large one, and its exception
            // is caught here, so a failed link does not take the saved pins with it.
            for (const QString& id : savedIds) {
                try {
                    tx.transaction([&](ZarnExecutor& link) { IssueLinker::link(link, id); });
                } catch (const std::exception&) {
                    // The issue stays mirrored; its links follow with the next save.
                }
            }
        });
    }

    if (mayDelete) {
        // These rows were read before the writing above, so issues just created are not among
        // them. Rows already marked are passed over, which gives each deletion a single history
        // entry.
        for (const ZarnRow& row : rows) {
            if (seen.contains(row.value(QStringLiteral("legacy_id")).toString()) ||
                !row.value(QStringLiteral("deleted_at")).isNull())
                continue;
            const QString issueId = row.value(QStringLiteral("id")).toString();
            const QString now = ZarnClock::nowUtc().toIso8601();
            database.transaction([&](ZarnExecutor& tx) {
                // The row is only marked and keeps its id and number, so a pin that returns
                // restores the same issue. The mark and its history entry are written together or
                // not at all.
                tx.update(QStringLiteral("project_issues"),
                          {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
                          QStringLiteral("id = ?"), {issueId});
                appendHistory(tx, issueId, planActor, QStringLiteral("Im Plan gelöscht"), QString());
            });
            ++written;
        }
    }
    return written;
}

// ---- one legacy record ---------------------------------------------------------------------------

ProjectIssue ProjectIssueRepository::upsertLegacy(const LegacyIssueUpsert& r)
{
    // Creates or updates the one issue that belongs to a project, source and legacy id. After the
    // commit the issue is linked and written back to its older store, so that store learns the
    // final number. A caller's own loop must therefore work on data already read and not on the
    // file or state being rewritten.
    ensureProjectExists(r.projectId);
    ZarnExecutor& database = db();
    // Looked up and written in one transaction: two upserts of one new record make one issue.
    bool written = true;
    const ProjectIssue saved = database.transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT * FROM project_issues WHERE project_id = ? AND "
                                                         "legacy_source = ? AND legacy_id = ? LIMIT 1"),
                                          {r.projectId, r.source, r.legacyId});
        const ZarnDateTime now = ZarnClock::nowUtc();
        ProjectIssue issue;
        issue.projectId = r.projectId;
        issue.kind = r.kind;
        issue.title = r.title;
        issue.description = r.description;
        issue.status = r.status;
        issue.priority = r.priority.value_or(ProjectIssuePriority::normal);
        issue.responsible = r.responsible;
        issue.trade = r.trade;
        issue.dueAt = r.dueAt;
        // A payload that is no object is replaced by an empty one, so the merge below starts from
        // an object.
        issue.payload = r.payload.is_object() ? r.payload : ordered_json::object();
        issue.locations = bindLocations(r.locations);
        issue.legacySource = r.source;
        issue.legacyId = r.legacyId;
        issue.updatedBy = r.actor;
        issue.updatedAt = now;

        if (!rows.isEmpty()) {
            const ProjectIssue stored = fromRow(tx, rows.first());
            issue.id = stored.id;
            // An existing issue keeps its number, and r.number has no effect. Only a change of
            // kind can alter it, when the number is already used in the new kind.
            issue.number = stored.number;
            if (issue.kind != stored.kind && numberTaken(tx, r.projectId, issue.kind, issue.number, issue.id))
                issue.number = nextNumber(r.projectId, issue.kind);
            issue.createdBy = stored.createdBy;
            issue.createdAt = stored.createdAt;
            // Overrides the incoming status set above if the older store's word for both is the
            // same.
            issue.status = keepStoredStatus(stored.status, r.status, r.source);
            // Without a priority of its own the record keeps what the issue centre set.
            issue.priority = r.priority.value_or(stored.priority);
            // Keys only the store has are kept; those the record brings win.
            issue.payload = mergedPayload(stored.payload, issue.payload);
            // The comparison comes after status, priority and payload have been settled, because
            // before that an unchanged record could look different. The stored issue is then
            // returned with no save, link or write-back.
            if (r.skipUnchanged && sameAsStored(issue, stored)) {
                written = false;
                return stored;
            }
            saveIn(tx, issue, r.historyAction);
            return issue;
        }

        issue.id = ZarnIdFactory::stamped(QLatin1String("issue-"));
        // Applies to new issues only: a wished number below 1 or one reported as taken is replaced
        // by nextNumber.
        issue.number = r.number >= 1 && !numberTaken(tx, r.projectId, r.kind, r.number)
                           ? r.number
                           : nextNumber(r.projectId, r.kind);
        issue.createdBy = r.actor;
        issue.createdAt = now;
        // Without an action of its own the entry is recorded as a migration, with the source as
        // its detail.
        if (r.historyAction.isEmpty())
            saveIn(tx, issue, QStringLiteral("Migriert"), r.source);
        else
            saveIn(tx, issue, r.historyAction);
        return issue;
    });
    if (!written)
        return saved;
    try {
        // Runs after the commit, so an error in linking cannot undo the saved issue.
        IssueLinker::link(database, saved.id);
    } catch (const std::exception&) {
        // The issue is saved; its links stay as they were until the next save.
    }
    // Called even when linking failed. It handles its own exceptions, so the caller gets the saved
    // issue in either case.
    propagateToLegacy(saved);
    return saved;
}

bool ProjectIssueRepository::sameAsStored(const ProjectIssue& incoming, const ProjectIssue& stored)
{
    ProjectIssue compared = incoming;
    // Editor and change time are set anew at each upsert; without levelling them no record would
    // ever count as unchanged.
    compared.updatedBy = stored.updatedBy;
    compared.updatedAt = stored.updatedAt;
    // Compares the complete rows and so is stricter than contentSignature: a changed number or
    // payload key counts here as well.
    if (toRow(compared) != toRow(stored) || compared.locations.size() != stored.locations.size())
        return false;
    for (qsizetype i = 0; i < stored.locations.size(); ++i)
        if (locationToRow(compared.locations[i], stored.id) != locationToRow(stored.locations[i], stored.id))
            return false;
    return true;
}

// ---- write-back ------------------------------------------------------------------------------------

void ProjectIssueRepository::propagateToLegacy(const ProjectIssue& issue)
{
    // Writes the issue's values back to the pin or record it came from. An issue that has no
    // legacy id has no counterpart there.
    if (issue.legacyId.isEmpty())
        return;
    try {
        if (issue.legacySource == ProjectIssueSources::plan) {
            ZarnExecutor& database = db();
            const ZarnRows rows = database.rawQuery(
                QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"),
                {issue.projectId});
            if (rows.isEmpty())
                return;
            ordered_json state = ZarnJson::parse(rows.first().value(QStringLiteral("state_json")).toString());
            if (!state.is_object())
                return;
            const auto byPlan = state.find("projectObjectsByPlan");
            if (byPlan == state.end() || !byPlan->is_object())
                return;
            // Stays false when the viewer no longer holds the pin; the state is then not written
            // and its updated_at does not move.
            bool matched = false;
            for (auto& [planPath, pins] : byPlan->items()) {
                if (!pins.is_array())
                    continue;
                for (ordered_json& pin : pins) {
                    // The search goes on after a hit, so a pin listed under several plans is
                    // updated in each of them.
                    if (!pin.is_object() || ZarnJson::readText(pin, "id") != issue.legacyId)
                        continue;
                    // Starting from the existing pin keeps the keys that are not set here, such as
                    // its position and type.
                    ordered_json copy = pin;
                    copy["projectNumber"] = issue.number;
                    copy["title"] = ZarnJson::str(issue.title);
                    copy["description"] = ZarnJson::str(issue.description);
                    // A review is written as "open" here; keepStoredStatus recognises this at the
                    // next mirroring and leaves the review in the store.
                    copy["status"] = ZarnJson::str(IssueVocabulary::statusToPin(issue.status));
                    copy["priority"] = ZarnJson::str(IssueVocabulary::priorityToPin(issue.priority));
                    copy["responsible"] = ZarnJson::str(issue.responsible);
                    copy["company"] = ZarnJson::str(issue.company());
                    copy["trade"] = ZarnJson::str(issue.trade);
                    // An unset date is written as null, which removes an older date from the pin
                    // instead of leaving it there.
                    copy["dueDate"] = isoOrNull(issue.dueAt);
                    copy["resolvedAt"] = isoOrNull(issue.resolvedAt());
                    copy["completedAt"] = isoOrNull(issue.completedAt());
                    pin = std::move(copy);
                    matched = true;
                }
            }
            if (matched) {
                database.update(QStringLiteral("planviewer_states"),
                                {{QStringLiteral("state_json"), ZarnJson::writeString(state)},
                                 {QStringLiteral("updated_at"), ZarnClock::nowUtc().toIso8601()}},
                                QStringLiteral("project_id = ?"), {issue.projectId});
            }
            return;
        }
        if (issue.legacySource == ProjectIssueSources::document) {
            DocumentWorkspaceFiles::update(
                documentFile(DocumentWorkspaceFiles::recordsName), [&issue](QList<ordered_json>& records) {
                    // Tells the caller of this function whether a record was changed.
                    bool matched = false;
                    for (ordered_json& record : records) {
                        if (ZarnJson::readText(record, "id") != issue.legacyId)
                            continue;
                        // Title, status and the other shared fields are overwritten in place,
                        // while the remaining keys of the record stay. The priority is not
                        // written, which is why reconcileProject compares records without it.
                        record["title"] = ZarnJson::str(issue.title);
                        record["note"] = ZarnJson::str(issue.description);
                        record["status"] = ZarnJson::str(IssueVocabulary::statusToRecord(issue.status));
                        record["responsible"] = ZarnJson::str(issue.responsible);
                        record["company"] = ZarnJson::str(issue.company());
                        record["trade"] = ZarnJson::str(issue.trade);
                        // Unlike a pin, a record holds only the day: "2024-05-01T00:00:00" is cut
                        // at the T to "2024-05-01". Without a due date the text is empty, which
                        // dueDateFromRecord reads as none.
                        record["dueDate"] = ZarnJson::str(
                            issue.dueAt ? issue.dueAt->toIso8601().section(QLatin1Char('T'), 0, 0) : QString());
                        record["resolvedAt"] = isoOrNull(issue.resolvedAt());
                        record["completedAt"] = isoOrNull(issue.completedAt());
                        // With the number in the record, listLegacyDocumentIssues no longer has to
                        // derive one from a label or the running count.
                        record["projectNumber"] = issue.number;
                        record["coreIssueId"] = ZarnJson::str(issue.id);
                        matched = true;
                    }
                    return matched;
                });
        }
    } catch (const std::exception&) {
        // The central save stands; the next save of this issue writes it back again.
    }
}
