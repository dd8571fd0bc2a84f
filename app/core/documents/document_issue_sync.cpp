/*
 * Copies document records into project issues one at a time and writes the issue's number and id
 * back to the store. request starts a run or, during one, books a single follow-up; startRun notes
 * the record ids, and next handles them until endRun reports. Each write is asynchronous, and its
 * callback calls next again, so the position in m_ids carries the run from one callback to the
 * next. A record that fails is logged and listed as an outcome, and the run goes on.
 */
#include "core/documents/document_issue_sync.h"

#include "core/data/issues/issue_vocabulary.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/documents/document_workspace_store.h"
#include "core/util/zarn_error.h"

namespace {

const QString documentSource = QStringLiteral("document");

QString kindName(const QString& type)
{
    // Gives the outcome's kind text for a record that failed before its upsert existed; empty for
    // a type that is not mirrored.
    const std::optional<ProjectIssueKind> kind = DocumentIssueSync::kindOf(type);
    return kind ? name(*kind) : QString();
}

} // namespace

DocumentIssueSync::DocumentIssueSync(DocumentWorkspaceStore& store, QObject* parent) : QObject(parent), m_store(store)
{
}

std::optional<ProjectIssueKind> DocumentIssueSync::kindOf(const QString& type)
{
    return IssueVocabulary::kindFromRecord(type);
}

ProjectIssueStatus DocumentIssueSync::statusOf(const QString& status)
{
    return IssueVocabulary::statusFromRecord(status);
}

std::optional<ZarnDateTime> DocumentIssueSync::coreDueDate(const QString& text)
{
    return IssueVocabulary::dueDateFromRecord(text);
}

QString DocumentIssueSync::failureLine(const QString& recordId, const QString& error)
{
    return QStringLiteral("ZARNOVA Dokumentvorgang ") + recordId +
           QStringLiteral(" konnte nicht zentral synchronisiert werden: ") + error;
}

QList<ProjectIssueLocation> DocumentIssueSync::locationsFor(const DocumentWorkspaceRecord& record,
                                                            const QList<DocumentMarkup>& markups, const Labels& labels)
{
    QList<ProjectIssueLocation> locations;
    for (const DocumentMarkup& markup : markups) {
        if (!markup.recordId || *markup.recordId != record.id)
            continue;
        // The pin's own revision where the workspace knows it; the selected document's otherwise.
        const auto own = labels.versions.constFind(markup.revisionId);
        // A label needs a version from one of two sources. If the pin's revision is unknown and no
        // document is selected, throwing fails this record alone, because next catches it per
        // record.
        if (own == labels.versions.constEnd() && !labels.selectedVersion)
            throw ZarnError(QStringLiteral("Kein Dokument ausgewählt; die Version der Markierung %1 ist unbekannt.")
                                .arg(markup.id));
        ProjectIssueLocation location;
        // Built from the markup id, so the same pin gets the same location id in every run.
        location.id = QStringLiteral("location-document-") + markup.id;
        location.sourceType = documentSource;
        location.documentId = markup.documentId;
        location.documentRevisionId = markup.revisionId;
        location.pageNumber = markup.pageNumber;
        // Only the first point places the pin; a markup without points leaves x and y as the
        // location was created.
        if (!markup.points.isEmpty()) {
            location.x = markup.points.first().x();
            location.y = markup.points.first().y();
        }
        // A pin on a known revision of version 3 reads "V3" even when the selected document is
        // already at 5; only an unknown revision falls back to "V5".
        location.label =
            QStringLiteral("V") + QString::number(own != labels.versions.constEnd() ? *own : *labels.selectedVersion);
        location.payload = ordered_json::object();
        location.payload["markupId"] = ZarnJson::str(markup.id);
        locations.append(std::move(location));
    }
    return locations;
}

std::optional<LegacyIssueUpsert> DocumentIssueSync::upsertFor(const DocumentWorkspaceRecord& record,
                                                              const QList<DocumentMarkup>& markups,
                                                              const Labels& labels)
{
    // Checked before the locations are built, so a record that is not mirrored never fails over a
    // pin label.
    const std::optional<ProjectIssueKind> kind = kindOf(record.type);
    if (!kind)
        return std::nullopt;
    LegacyIssueUpsert upsert;
    upsert.actor = QLatin1String(author);
    upsert.description = record.note;
    upsert.dueAt = coreDueDate(record.dueDate);
    upsert.kind = *kind;
    upsert.legacyId = record.id;
    upsert.locations = locationsFor(record, markups, labels);
    upsert.payload = record.toJson();
    upsert.number = record.projectNumber;
    upsert.projectId = record.projectId;
    upsert.responsible = record.responsible;
    upsert.source = documentSource;
    upsert.status = statusOf(record.status);
    upsert.title = record.title;
    upsert.trade = record.trade;
    // A save syncs every record; one that changed nothing leaves its issue's change time alone.
    upsert.skipUnchanged = true;
    return upsert;
}

void DocumentIssueSync::request(Labels labels, std::function<void()> done)
{
    // Replaced at once, even during a run, so the records still ahead in it already use the new
    // labels.
    m_labels = std::move(labels);
    if (m_running) {
        // The running walk may already be past a record this request changed.
        m_again = true;
        // Kept apart from m_current because the running pass must not answer this caller. Several
        // requests during one run share the same follow-up run.
        if (done)
            m_waiting.append(std::move(done));
        return;
    }
    if (done)
        m_current.append(std::move(done));
    // If no record needs a write, the whole run ends inside this call and the callback fires
    // before request returns.
    startRun();
}

void DocumentIssueSync::startRun()
{
    m_running = true;
    ++m_runs;
    m_outcomes.clear();
    m_ids.clear();
    // Ids are noted rather than pointers or copies, since the store can change between two writes.
    // Records added later are not part of this run.
    for (const DocumentWorkspaceRecord& record : m_store.records())
        m_ids.append(record.id);
    m_next = 0;
    next();
}

void DocumentIssueSync::fail(const QString& recordId, const QString& kind, const QString& error)
{
    ErrorLog::info(failureLine(recordId, error));
    m_outcomes.append(Outcome{recordId, kind, 0, {}, error});
}

void DocumentIssueSync::next()
{
    // The loop passes over records that need no write and leaves after starting the first one that
    // does. m_next moves on before the work, so a failed record is not tried again in the same
    // run.
    while (m_next < m_ids.size()) {
        const QString id = m_ids.at(m_next++);
        // The live record: a reload or a deletion during the wait may have changed or removed it.
        const DocumentWorkspaceRecord* live = m_store.record(id);
        if (!live)
            continue;
        // The copy keeps the rest of this step independent of the pointer into the store.
        const DocumentWorkspaceRecord record = *live;
        std::optional<LegacyIssueUpsert> upsert;
        try {
            upsert = upsertFor(record, m_store.markups(), m_labels);
        } catch (const std::exception& error) {
            fail(id, kindName(record.type), QString::fromUtf8(error.what()));
            continue;
        }
        if (!upsert)
            continue;
        // The lambda owns its copy of the upsert, as this function has returned by the time the
        // write finishes. Both callbacks must end in next(); a path without it would leave
        // m_running set and every later request waiting.
        ZarnAsync::run(
            this,
            [repository = ProjectIssueRepository(ZarnDatabase::instance()), upsert = *upsert]() mutable {
                return repository.upsertLegacy(upsert);
            },
            [this, id, kind = name(upsert->kind)](const ProjectIssue& issue) {
                // The issue is written back by record id, since the record may have been replaced
                // while the write ran.
                m_store.setRecordIssue(id, issue.number, issue.id);
                m_outcomes.append(Outcome{id, kind, issue.number, issue.id, {}});
                next();
            },
            [this, id, kind = name(upsert->kind)](std::exception_ptr error) {
                fail(id, kind, ErrorLog::describe(error));
                next();
            });
        return;
    }
    endRun();
}

void DocumentIssueSync::endRun()
{
    // Results and state are settled before anyone is told, so a slot or callback can read
    // lastOutcomes and call request again. For that the served callbacks are moved out first,
    // which keeps a new request from mixing with them.
    m_lastOutcomes = m_outcomes;
    m_running = false;
    const QList<std::function<void()>> served = std::exchange(m_current, {});
    const bool again = std::exchange(m_again, false);
    // Callbacks that arrived during the run now belong to the next one. If A started the run and B
    // and C asked during it, A is served here and one more run serves B and C.
    if (again)
        m_current = std::exchange(m_waiting, {});
    emit finished();
    // A callback that asks again starts the next run itself, and takes the waiting ones along.
    for (const std::function<void()>& done : served)
        done();
    // m_running is set again if a slot or callback has already started the follow-up run, and a
    // second start would reset the ids and position under it.
    if (again && !m_running)
        startRun();
}
