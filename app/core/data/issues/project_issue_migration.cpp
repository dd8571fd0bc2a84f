// Bringing the older stores' issues into the store once and per project, and deleting issues everywhere.
#include "core/data/issues/document_workspace_files.h"
#include "core/data/issues/issue_vocabulary.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

const char* const recordsFileName = DocumentWorkspaceFiles::recordsName;
const char* const markupsFileName = DocumentWorkspaceFiles::markupsName;

// A file that exists must hold a JSON list of objects; a missing one is an empty list.
std::optional<QList<ordered_json>> readObjectList(const QString& file)
{
    // An existing file that cannot be read gives nullopt, so that the migration stops instead of
    // taking damaged data for an empty list. The mirror's readList makes no such distinction.
    DocumentWorkspaceFiles::Read read = DocumentWorkspaceFiles::read(file);
    if (read.state == DocumentWorkspaceFiles::Read::State::unreadable)
        return std::nullopt;
    return std::move(read.entries);
}

// Builds the app_metadata key that keeps a deleted issue from being taken in again. Project p1,
// source s and id 7 give "deleted_issue_p1_s_7". deletedLegacyIds puts the same prefix together
// itself and takes the rest of the key as the id, so both have to change together.
QString tombstoneKey(const QString& projectId, const QString& source, const QString& legacyId)
{
    return QStringLiteral("deleted_issue_") + projectId + QLatin1Char('_') + source + QLatin1Char('_') + legacyId;
}

} // namespace

// No value means that the key has no row. The migration and reconciliation markers are tested for
// presence only, not for what is stored under them.
std::optional<QString> ProjectIssueRepository::metadata(const QString& key)
{
    const ZarnRows rows = db().rawQuery(QStringLiteral("SELECT value FROM app_metadata WHERE key = ? LIMIT 1"), {key});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(QStringLiteral("value")).toString();
}

// Stores the current UTC time under the key. Writing a key that is already there replaces its row,
// so a second call does no harm.
void ProjectIssueRepository::writeMetadataNow(const QString& key)
{
    db().insert(QStringLiteral("app_metadata"),
                {{QStringLiteral("key"), key}, {QStringLiteral("value"), ZarnClock::nowUtc().toIso8601()}},
                ZarnConflict::replace);
}

// Has to run before the first upsert of a document record, because upsertLegacy writes each issue
// back into the records file through propagateToLegacy.
void ProjectIssueRepository::backupDocumentFiles(const QString& reason)
{
    m_database->backupLegacyFile(documentFile(recordsFileName), reason);
    m_database->backupLegacyFile(documentFile(markupsFileName), reason);
}

// ---- one-time migration and start-up mirror -----------------------------------------------------------

void ProjectIssueRepository::migrateLegacyData()
{
    // The marker decides between two paths. Without it, pins and document records are imported
    // once through upsertLegacy; with it, the call only mirrors the pins of each known project and
    // returns. Changing the marker text would make the import run again on stores that already had
    // it.
    const QString marker = QStringLiteral("project_core_v19_migrated");
    const QString actor = QStringLiteral("Migration V19");
    ZarnExecutor& database = db();

    // States and records whose project has no row in the projects table are skipped on both paths,
    // so leftovers of removed projects are not imported.
    QSet<QString> projects;
    const auto readProjects = [&] {
        for (const ZarnRow& row : database.rawQuery(QStringLiteral("SELECT id FROM projects")))
            projects.insert(row.value(QStringLiteral("id")).toString());
    };

    // The stored states in table order, then the projects whose state only the file holds.
    QList<std::pair<QString, std::optional<QString>>> states;
    // The start-up path asks for the ids only, because syncFromPlanviewer reads the state itself;
    // the import needs the text to hand it to storedState.
    const auto readStates = [&](bool withText) {
        QSet<QString> stored;
        const QString columns = withText ? QStringLiteral("project_id, state_json") : QStringLiteral("project_id");
        const ZarnRows rows =
            database.rawQuery(QStringLiteral("SELECT %1 FROM planviewer_states ORDER BY rowid").arg(columns));
        for (const ZarnRow& row : rows) {
            const QString projectId = row.value(QStringLiteral("project_id")).toString();
            stored.insert(projectId);
            if (!projects.contains(projectId))
                continue;
            std::optional<QString> text;
            if (withText)
                text = row.value(QStringLiteral("state_json")).toString();
            states.append({projectId, text});
        }
        // A project without a database row still counts when its storage reports a state ahead of
        // the database. Its text stays nullopt, which tells storedState that the table had none.
        QStringList pending;
        for (const QString& projectId : projects)
            if (!stored.contains(projectId) && PlanviewerStorage(projectId).stateAheadOfDatabase())
                pending.append(projectId);
        // A QSet has no fixed order; sorting makes the projects run in the same order each time.
        pending.sort();
        for (const QString& projectId : pending)
            states.append({projectId, std::nullopt});
    };

    if (metadata(marker)) {
        readProjects();
        readStates(false);
        // Each project has its own try block, so one broken state does not stop the mirroring of
        // the others.
        for (const auto& [projectId, text] : states) {
            try {
                syncFromPlanviewer(projectId);
            } catch (const std::exception&) {
                // The next project follows; this one is mirrored again with its next save.
            }
        }
        return;
    }

    // The copies are made before anything is imported, since the upserts below already change the
    // records file.
    backupDocumentFiles(QStringLiteral("before_project_core_v19"));
    readProjects();
    readStates(true);
    // Each upsert commits by itself. When a pin fails, the pins of that project imported before it
    // stay, the rest of the project is dropped with a log entry, and the next project follows. The
    // write-back of each upsert changes planviewer_states, but the loop runs over pins already
    // read into memory and does not see that.
    for (const auto& [projectId, text] : states) {
        try {
            const std::optional<ordered_json> state = PlanviewerStorage(projectId).storedState(text);
            if (!state)
                throw ZarnError(QStringLiteral("Der Planviewer-Zustand ist kein lesbares JSON."));
            // A state with a malformed pin structure gives nullopt and the project is passed over
            // without a log entry; a state without pins gives an empty list and simply runs
            // through.
            const std::optional<QList<ProjectIssue>> pins = readPlanPins(projectId, *state);
            if (!pins)
                continue;
            for (const ProjectIssue& pin : *pins) {
                LegacyIssueUpsert record;
                record.actor = actor;
                record.description = pin.description;
                record.dueAt = pin.dueAt;
                record.kind = pin.kind;
                record.legacyId = pin.legacyId;
                record.locations = pin.locations;
                record.payload = pin.payload;
                // A number below 1 or one reported as taken is replaced in upsertLegacy, so the
                // pin's number is a wish and not a promise.
                record.number = pin.number;
                record.projectId = projectId;
                record.responsible = pin.responsible;
                record.source = ProjectIssueSources::plan;
                record.status = pin.status;
                record.title = pin.title;
                record.priority = pin.priority;
                record.trade = pin.trade;
                upsertLegacy(record);
            }
        } catch (const std::exception& error) {
            ErrorLog::info(QStringLiteral("Migration der Planpins von %1 abgebrochen: %2")
                               .arg(projectId, QString::fromUtf8(error.what())));
        }
    }

    try {
        const QString recordsFile = documentFile(recordsFileName);
        // Without a records file there is nothing to import, and the markups alone are not looked
        // at, as a markup becomes a location only through its record.
        if (QFileInfo::exists(recordsFile)) {
            const std::optional<QList<ordered_json>> records = readObjectList(recordsFile);
            const std::optional<QList<ordered_json>> markups = readObjectList(documentFile(markupsFileName));
            if (!records || !markups)
                throw ZarnError(QStringLiteral("Die Dokumentdateien sind keine JSON-Listen von Objekten."));
            // The hash holds pointers into markups, so that list must stay unchanged and alive
            // until the loop over the records has ended. The same holds for the lists of pointers
            // taken out of the hash.
            QHash<QString, QList<const ordered_json*>> markupsByRecord;
            for (const ordered_json& markup : *markups)
                markupsByRecord[ZarnJson::readText(markup, "recordId")].append(&markup);

            for (const ordered_json& record : *records) {
                const QString projectId = ZarnJson::readText(record, "projectId");
                const QString recordId = ZarnJson::readText(record, "id");
                // A record without an id could not be found again by later runs, as the id is the
                // key that ties the store's row to the file.
                if (!projects.contains(projectId) || recordId.isEmpty())
                    continue;
                // Types that are not issues, such as a "Notiz", give no kind and are left in the
                // file only.
                const std::optional<ProjectIssueKind> kind =
                    IssueVocabulary::kindFromRecord(ZarnJson::readText(record, "type"));
                if (!kind)
                    continue;
                const QList<const ordered_json*> own = markupsByRecord.value(recordId);

                LegacyIssueUpsert upsert;
                upsert.actor = actor;
                upsert.kind = *kind;
                upsert.legacyId = recordId;
                upsert.projectId = projectId;
                upsert.source = ProjectIssueSources::document;
                upsert.payload = record;
                const auto number = record.find("projectNumber");
                // A number given in the record wins, even if it is 0, and then the label is not
                // consulted. Otherwise the label of the first markup is tried: " 12 " gives 12,
                // "A3" does not parse and gives 0, and "-4" is raised to 0. With 0, upsertLegacy
                // picks the number.
                if (number != record.end() && !number->is_null())
                    upsert.number = ZarnJson::readInt(record, "projectNumber", 0);
                else if (!own.isEmpty())
                    upsert.number =
                        std::max<qint64>(0, ZarnJson::readText(*own.first(), "label").trimmed().toLongLong());
                upsert.status = IssueVocabulary::statusFromRecord(ZarnJson::readText(record, "status"));
                upsert.dueAt = IssueVocabulary::dueDateFromRecord(ZarnJson::readText(record, "dueDate"));
                upsert.description = ZarnJson::readText(record, "note");
                upsert.title = ZarnJson::readText(record, "title");
                upsert.responsible = ZarnJson::readText(record, "responsible");
                upsert.trade = ZarnJson::readText(record, "trade");
                // Each markup of the record becomes one location, in file order. The order matters
                // later, because contentSignature compares the locations in sequence.
                for (const ordered_json* markup : own)
                    upsert.locations.append(documentLocation(*markup));
                upsertLegacy(upsert);
            }
        }
    } catch (const std::exception& error) {
        // The remaining records are left for the per-project reconciliation.
        ErrorLog::info(
            QStringLiteral("Migration der Dokumenteinträge abgebrochen: %1").arg(QString::fromUtf8(error.what())));
    }

    // The marker is set even when a part above was aborted, so the import is not repeated. Pins
    // left out are picked up by syncFromPlanviewer at a later start or save, and document records
    // by reconcileProject.
    writeMetadataNow(marker);
}

// ---- per-project reconciliation ---------------------------------------------------------------------

QList<ProjectIssue> ProjectIssueRepository::reconcileProject(const QString& projectId)
{
    // Brings one project up to date from both older stores and returns its issues as they stand
    // afterwards. The marker only governs the backup; the comparison itself runs on each call, and
    // records with unchanged content are not written.
    ensureProjectExists(projectId);
    const QString marker = QStringLiteral("central_issue_reconcile_v2_") + projectId;
    const bool first = !metadata(marker);
    if (first)
        backupDocumentFiles(QStringLiteral("before_central_issue_reconcile_v2"));

    try {
        syncFromPlanviewer(projectId);
    } catch (const std::exception&) {
        // The pins are mirrored again with the viewer's next save.
    }

    ZarnExecutor& database = db();
    // Read before the loop, as the upserts below write to the same file. The numbers and locations
    // are therefore those the file held at the start of the call.
    const QList<ProjectIssue> legacy = listLegacyDocumentIssues(projectId);
    const QSet<QString> tombstoned = deletedLegacyIds(projectId, ProjectIssueSources::document);
    const ZarnRows rows =
        database.rawQuery(QStringLiteral("SELECT * FROM project_issues WHERE project_id = ? AND legacy_source = ?"),
                          {projectId, ProjectIssueSources::document});
    // The pointers refer to rows, which must not be changed while the hash is in use.
    QHash<QString, const ZarnRow*> rowByLegacyId;
    for (const ZarnRow& row : rows)
        rowByLegacyId.insert(row.value(QStringLiteral("legacy_id")).toString(), &row);
    const QMap<QString, ZarnRows> locations = locationsByIssue(database, projectId);

    for (const ProjectIssue& record : legacy) {
        // A record deleted through deleteIssue but still in the file, for instance because the
        // file was unreadable then, must not come back as a new issue.
        if (tombstoned.contains(record.legacyId))
            continue;
        try {
            std::optional<ProjectIssue> stored;
            if (const ZarnRow* row = rowByLegacyId.value(record.legacyId)) {
                stored = build(*row, locations.value(row->value(QStringLiteral("id")).toString()));
                ProjectIssue compared = record;
                // The record knows no waiting: a stored waiting is "Offen" in the file and is read
                // as open. Without this step such an issue would look changed at each
                // reconciliation.
                compared.status = keepStoredStatus(stored->status, record.status, ProjectIssueSources::document);
                // Priority is left out because records carry none; a comparison with it would
                // report a change for each issue whose priority differs from the default.
                if (contentSignature(*stored, false) == contentSignature(compared, false))
                    continue;
            }
            LegacyIssueUpsert upsert;
            upsert.description = record.description;
            upsert.dueAt = record.dueAt;
            upsert.kind = record.kind;
            upsert.legacyId = record.legacyId;
            upsert.locations = record.locations;
            upsert.payload = record.payload;
            upsert.number = record.number;
            upsert.responsible = record.responsible;
            upsert.status = record.status;
            upsert.title = record.title;
            upsert.trade = record.trade;
            upsert.projectId = projectId;
            upsert.source = ProjectIssueSources::document;
            // The stored priority is handed on, as the record itself has nothing to say about it.
            upsert.priority = stored ? stored->priority : record.priority;
            upsert.actor = stored ? QStringLiteral("Dokumente") : QStringLiteral("ZARNOVA Migration");
            // For a new issue the action stays empty, and upsertLegacy then records it as migrated
            // together with its source.
            if (stored)
                upsert.historyAction = QStringLiteral("Im Dokument geändert");
            upsertLegacy(upsert);
        } catch (const std::exception&) {
            // One failing record is reported and the loop goes on, so the others are still taken
            // in.
            ZarnFailure::report(QStringLiteral("Abgleich des Dokumenteintrags ") + record.legacyId,
                                std::current_exception());
        }
    }

    // Written after the loop, so a run that ends early by an exception outside the per-record
    // handling makes its backup again next time.
    if (first)
        writeMetadataNow(marker);
    return list(projectId);
}

// ---- deletion ---------------------------------------------------------------------------------------

void ProjectIssueRepository::deleteIssue(const ProjectIssue& issue)
{
    // Fetched first, because the paths are still needed after the issue's row has been removed.
    const QList<ProjectIssueAttachment> attachments = listAttachments(issue.id);
    ZarnExecutor& database = db();

    // The older stores are cleaned first, then the tombstone is written, and the row goes last. If
    // the row went before the tombstone, a mirror run in between could find the pin without a row
    // and create the issue again.
    if (issue.legacySource == ProjectIssueSources::plan && !issue.legacyId.isEmpty()) {
        try {
            const ZarnRows rows = database.rawQuery(
                QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"),
                {issue.projectId});
            if (!rows.isEmpty()) {
                ordered_json state = ZarnJson::parse(rows.first().value(QStringLiteral("state_json")).toString());
                if (state.is_object()) {
                    // This is a copy, so the filtered lists reach the state only through the
                    // assignment after the loop.
                    ordered_json byPlan = ZarnJson::readObject(state, "projectObjectsByPlan");
                    for (auto& [planPath, pins] : byPlan.items()) {
                        if (!pins.is_array())
                            continue;
                        ordered_json kept = ordered_json::array();
                        for (const ordered_json& pin : pins) {
                            // Entries that are not objects are kept as they are; only pins with
                            // this id are dropped, under whichever plan they are listed.
                            if (!pin.is_object() || ZarnJson::readText(pin, "id") != issue.legacyId)
                                kept.push_back(pin);
                        }
                        pins = std::move(kept);
                    }
                    state["projectObjectsByPlan"] = std::move(byPlan);
                    database.update(QStringLiteral("planviewer_states"),
                                    {{QStringLiteral("state_json"), ZarnJson::writeString(state)},
                                     {QStringLiteral("updated_at"), ZarnClock::nowUtc().toIso8601()}},
                                    QStringLiteral("project_id = ?"), {issue.projectId});
                }
            }
        } catch (const std::exception&) {
            // The tombstone below keeps the pin out of the store even when the viewer still holds it.
        }
    }

    if (issue.legacySource == ProjectIssueSources::document && !issue.legacyId.isEmpty()) {
        const QString recordsFile = documentFile(recordsFileName);
        const QString markupsFile = documentFile(markupsFileName);
        // Both files are written whole again, a missing one as an empty list; an unreadable one stays.
        const auto held = DocumentWorkspaceFiles::lock();
        // Reads, filters and writes one file. The lock above is held until both files are done, so
        // that a writer using the same lock cannot come between the read and the write.
        const auto rewriteWithout = [&issue](const QString& file, const char* key) {
            DocumentWorkspaceFiles::Read read = DocumentWorkspaceFiles::read(file);
            if (read.state == DocumentWorkspaceFiles::Read::State::unreadable)
                return;
            read.entries.removeIf(
                [&issue, key](const ordered_json& entry) { return ZarnJson::readText(entry, key) == issue.legacyId; });
            DocumentWorkspaceFiles::write(file, read.entries, DocumentWorkspaceFiles::Current::checked);
        };
        rewriteWithout(recordsFile, "id");
        // Markups refer to their record by recordId, not by their own id, hence the different key.
        rewriteWithout(markupsFile, "recordId");
    }

    // Issues that came from neither older store need no tombstone, as there is nothing that could
    // bring them back.
    if (!issue.legacySource.isEmpty() && !issue.legacyId.isEmpty())
        writeMetadataNow(tombstoneKey(issue.projectId, issue.legacySource, issue.legacyId));

    database.remove(QStringLiteral("project_issues"), QStringLiteral("id = ? AND project_id = ?"),
                    {issue.id, issue.projectId});

    // Only copies the store made itself are removed; a row pointing elsewhere must not delete a user's file.
    const QString root =
        QFileInfo(ZarnPath::join(dataDirectory(), QStringLiteral("issue_attachments"))).canonicalFilePath();
    for (const ProjectIssueAttachment& attachment : attachments) {
        if (attachment.localPath.isEmpty())
            continue;
        const QFileInfo file(attachment.localPath);
        if (!file.exists())
            continue;
        const QString path = file.canonicalFilePath();
        // The added slash matters: without it a file in a neighbouring folder
        // "issue_attachments_old" would also start with the root path.
        if (root.isEmpty() || !path.startsWith(root + QLatin1Char('/'))) {
            ErrorLog::info(
                QStringLiteral("Anhang außerhalb des Anhangsordners nicht gelöscht: %1").arg(attachment.localPath));
            continue;
        }
        QFile::remove(path);
    }
}

// Removes only the store's row of a document record. No tombstone is written and the files stay
// untouched, so a record that is still in the file is created again by the next reconcileProject;
// deleteIssue is the call that keeps it out.
void ProjectIssueRepository::deleteLegacy(const QString& projectId, const QString& legacyId)
{
    db().remove(QStringLiteral("project_issues"),
                QStringLiteral("project_id = ? AND legacy_source = ? AND legacy_id = ?"),
                {projectId, ProjectIssueSources::document, legacyId});
}
