// Saving and loading the viewer state, and the issue exchange of the open viewer with the store.
#include "planviewer/page/plan_persistence_controller.h"

#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/lv/plan_lv_controller.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/plan/plan_identity.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// After each stored save the issue store takes over the state's plan pins.
void mirrorPlanPins(const QString& projectId, const ordered_json* state)
{
    ProjectIssueRepository(ZarnDatabase::instance()).syncFromPlanviewer(projectId, state);
}

QString describe(const std::exception_ptr& error)
{
    return ErrorLog::describe(error);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

ProjectIssueKind kindOf(ProjectObjectType type)
{
    // There is no default label, so a compiler can warn when a new type has no case. The task case
    // leaves through the break and shares the return below with values outside the enumeration.
    switch (type) {
    case ProjectObjectType::defect:
        return ProjectIssueKind::defect;
    case ProjectObjectType::rfi:
        return ProjectIssueKind::rfi;
    case ProjectObjectType::task:
        break;
    }
    return ProjectIssueKind::task;
}

ProjectIssueStatus statusOf(ProjectObjectStatus status)
{
    switch (status) {
    case ProjectObjectStatus::inProgress:
        return ProjectIssueStatus::inProgress;
    case ProjectObjectStatus::waiting:
        return ProjectIssueStatus::waiting;
    case ProjectObjectStatus::done:
        return ProjectIssueStatus::done;
    case ProjectObjectStatus::closed:
        return ProjectIssueStatus::closed;
    case ProjectObjectStatus::open:
        break;
    }
    return ProjectIssueStatus::open;
}

// Not an exact inverse of statusOf: review has no counterpart among the plan's statuses and
// becomes open, so review turned into a plan status and back gives open.
ProjectObjectStatus objectStatusOf(ProjectIssueStatus status)
{
    switch (status) {
    case ProjectIssueStatus::inProgress:
        return ProjectObjectStatus::inProgress;
    case ProjectIssueStatus::waiting:
        return ProjectObjectStatus::waiting;
    case ProjectIssueStatus::done:
        return ProjectObjectStatus::done;
    case ProjectIssueStatus::closed:
        return ProjectObjectStatus::closed;
    case ProjectIssueStatus::open:
    case ProjectIssueStatus::review:
        break;
    }
    return ProjectObjectStatus::open;
}

// Index for matching the store's issues to plan pins: the key is the pin's own id, kept in
// legacyId. Issues from other sources or without that id are left out, as they cannot belong to a
// pin. If two issues carry the same id, the later one in the list replaces the earlier.
QHash<QString, ProjectIssue> planIssuesByLegacyId(const QList<ProjectIssue>& issues)
{
    QHash<QString, ProjectIssue> byId;
    for (const ProjectIssue& issue : issues)
        if (issue.legacySource == ProjectIssueSources::plan && !issue.legacyId.isEmpty())
            byId.insert(issue.legacyId, issue);
    return byId;
}

// What the first read on the worker hands to the UI thread. An empty document means nothing was
// stored, which is a normal case and not an error; loadFailedBefore tells that the marker written
// by failLoad is still set.
struct StoredLoad {
    std::optional<ordered_json> document;
    bool loadFailedBefore = false;
    QString keptAside;
};

// The stored document after the room contours were merged in. A contour count above 0 makes
// finishLoad schedule a save, because the merged rooms exist in memory alone until then.
struct MergedDocument {
    ordered_json document;
    int contours = 0;
    // Read on the worker: a large book would hold up the UI thread. None when they do not read;
    // the UI thread's reading then says why.
    std::optional<PerformanceBookShelf> books;
};

// What one save on the worker gives back to the page.
struct StoredSave {
    // Filled by the storage through a pointer; text in it leads to a message on the page. An empty
    // databaseError means the write succeeded.
    QString keptAside;
    std::optional<QString> databaseError;
};

} // namespace

// ---- Saving ----

void PlanPersistenceController::stampNewMarkupAuthors()
{
    for (auto& [path, list] : m_parts.document.data().markupsByPlan) {
        if (!list)
            continue;
        // An empty author is filled in for markups made since the page opened. With the page
        // opened at 10:00, a markup from 09:59 keeps its empty author, while one from 10:00 or
        // later gets the present user's name. Older markups may be someone else's, so they are not
        // claimed.
        for (PlanMarkup& markup : *list)
            if (markup.author.isEmpty() && !(markup.createdAt < state().pageOpenedAt))
                markup.author = state().currentUserName;
    }
}

std::shared_ptr<const PlanStateDocument> PlanPersistenceController::stateSnapshot()
{
    // The active view is captured before the copy is made, so the snapshot holds the present view
    // and not that of an earlier capture. The result is shared as const, so the save's job can
    // read it but not change it.
    m_parts.viewer.captureActiveViewState();
    return std::make_shared<const PlanStateDocument>(m_parts.document.data().snapshot());
}

void PlanPersistenceController::enqueueSave(std::function<void()> done)
{
    // One database worker runs the saves in the order they were asked for, so the later
    // document is the one that stays. The UI thread only takes the snapshot: the texts of a large
    // state (a book of many positions) are written in the save's job, the unchanged books' text
    // reused from the save before.
    PlanviewerStorage storage = m_storage;
    // The job works on its own copy of the storage and on the snapshot, not on the controller's
    // members, which the UI thread goes on using. Both callbacks end by calling done, so a chain
    // built on a save continues after a failed one as well.
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [storage, snapshot = stateSnapshot()]() mutable {
            StoredSave saved;
            saved.databaseError = storage.saveWritten(snapshot->write(), &saved.keptAside);
            return saved;
        },
        [this, done](const StoredSave& saved) {
            // The storage logged a failed database write; the segment shows it until a save succeeds.
            state().lastSave = {!saved.databaseError, saved.databaseError.value_or(QString()), ZarnClock::nowLocal()};
            // The message is shown whether or not the database write succeeded, as the two results
            // are independent.
            if (!saved.keptAside.isEmpty())
                m_parts.viewer.showSnack(PlanviewerStorage::keptAsideMessage(saved.keptAside), 8000);
            relay(m_links.stateSaved);
            if (done)
                done();
        },
        [this, done](std::exception_ptr error) {
            // Reached when the job throws, for example while the texts are written. A database
            // error that the storage returns as a value arrives in the callback above instead.
            // Either way lastSave is set before stateSaved is relayed, so a listener finds the new
            // result.
            state().lastSave = {false, describe(error), ZarnClock::nowLocal()};
            ErrorLog::error(describe(error));
            relay(m_links.stateSaved);
            if (done)
                done();
        });
}

void PlanPersistenceController::saveState(std::function<void()> done)
{
    // Before a load has finished, the document in memory does not yet stand for the stored one,
    // and saving it would replace that one. In this case done is not called; flushSave therefore
    // tests the same conditions itself and calls it.
    if (!state().loaded || m_parts.viewer.closed())
        return;
    enqueueSave([this, done] {
        // The mirror runs after the save because the store takes its pins from the saved state. If
        // it hands back new numbers, a second save writes them: a pin saved with number 0 that the
        // store knows as 12 gets 12 here and is saved again. That second save uses enqueueSave
        // directly, so it starts no further mirror and the chain ends.
        mirrorProjectIssues([this, done](bool numbersChanged) {
            if (numbersChanged && !m_parts.viewer.closed())
                enqueueSave(done);
            else if (done)
                done();
        });
    });
}

void PlanPersistenceController::flushSave(std::function<void()> done)
{
    // An inactive timer means that no edit is waiting for its delay, so done runs at once. The
    // test says nothing about a save already handed to the worker.
    if (!state().loaded || m_parts.viewer.closed() || !m_saveTimer->isActive()) {
        if (done)
            done();
        return;
    }
    // Stopped first, or the timer would fire later and save the same edits a second time.
    m_saveTimer->stop();
    saveState(std::move(done));
}

void PlanPersistenceController::reloadState()
{
    if (!state().loaded || m_parts.viewer.closed())
        return;
    // The stored document is the newer one; only edits still waiting for their save are ours.
    flushSave([this] {
        // The page may have been closed while the save was running.
        if (m_parts.viewer.closed())
            return;
        // Set just before the read, so that continueLoad keeps the view on screen and does not
        // open the initial PDF again.
        m_reloading = true;
        loadState();
    });
}

// ---- Loading ----

void PlanPersistenceController::loadState()
{
    // Taken before the job is queued, so both times in the log include the wait for the worker.
    // The value travels through the whole chain to finishLoad, which logs the total.
    const qint64 started = nowMs();
    PlanviewerStorage storage = m_storage;
    // An id of blanks counts as no project: the marker, the room contours and the issue exchange
    // are then skipped.
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [storage, projectId]() mutable {
            StoredLoad result;
            result.document = storage.load(&result.keptAside);
            if (!projectId.isEmpty()) {
                // A marker that cannot be read counts as not set. It decides merely whether
                // finishLoad clears it later, so the error must not cost the user the document
                // that was just read.
                try {
                    result.loadFailedBefore = !WorkspaceRepository(ZarnDatabase::instance())
                                                   .read(PlanviewerStorage::loadFailedSetting.of(projectId))
                                                   .trimmed()
                                                   .isEmpty();
                } catch (const std::exception&) {
                }
            }
            return result;
        },
        [this, started, projectId](StoredLoad stored) {
            ErrorLog::info(QStringLiteral("Planviewer: Zustand gelesen in %1 ms").arg(nowMs() - started));
            if (m_parts.viewer.closed())
                return;
            if (!stored.keptAside.isEmpty())
                m_parts.viewer.showSnack(PlanviewerStorage::keptAsideMessage(stored.keptAside), 8000);
            // Nothing is stored yet, so there is nothing to merge, migrate or restore. The page
            // counts as loaded at once, which lets edits be saved from here on, and loadFinished
            // follows after the sync of the positions.
            if (!stored.document) {
                state().loaded = true;
                m_parts.viewer.refresh();
                relay(m_links.openInitialPdf);
                // A project opened for the first time takes its tender positions too.
                m_lv.syncLvFromAva(true, [this] {
                    if (!m_parts.viewer.closed())
                        relay(m_links.loadFinished);
                });
                return;
            }
            // Contours are looked up by project id, so the second job is skipped. No books are
            // passed on either, which leaves their reading to the apply step.
            if (projectId.isEmpty()) {
                continueLoad(std::move(*stored.document), 0, stored.loadFailedBefore, started);
                return;
            }
            std::shared_ptr<PlanRoomContourSource> source = m_parts.viewer.params().roomContours;
            // The merge runs in a second job, since parsing contours can take long. The source is
            // held by a shared pointer, so it outlives the page's parameters if need be, and the
            // document is moved in rather than copied.
            ZarnAsync::run(
                m_parts.viewer.lifetime(),
                [source, projectId, raw = std::move(*stored.document)]() mutable {
                    MergedDocument merged{std::move(raw), 0, std::nullopt};
                    try {
                        // Read before the contours are looked at, so the books are prepared even
                        // when there is no contour source.
                        merged.books = PlanStateDocument::readBooks(merged.document);
                    } catch (const std::exception&) {
                    }
                    if (!source)
                        return merged;
                    try {
                        for (const PlanRoomContourSource::Contours& c : source->contoursOf(projectId)) {
                            const std::optional<ordered_json> decoded = ZarnJson::tryParse(c.json.toUtf8());
                            // Text that is no JSON, and JSON that is no object, end the merge
                            // through the handler below.
                            if (!decoded || !decoded->is_object())
                                throw ZarnError(
                                    QStringLiteral("Die Raumkonturen von „%1“ sind kein JSON-Objekt.").arg(c.planPath));
                            // The counts of the plans add up: 3 rooms from one plan and 2 from
                            // another give 5, the number that is logged and later tested in
                            // finishLoad.
                            merged.contours += source->merge(merged.document, *decoded, c.scale).sum();
                        }
                        if (merged.contours > 0)
                            ErrorLog::info(QStringLiteral("Planviewer: %1 Räume aus „Pläne lesen“ übernommen")
                                               .arg(merged.contours));
                    } catch (...) {
                        // Missing rooms are no reason to fail the load. The error is logged and
                        // the count goes back to 0, so contours cause no save of their own in
                        // finishLoad.
                        ErrorLog::info(QStringLiteral("Planviewer: Räume aus „Pläne lesen“ nicht übernommen: ") +
                                       ErrorLog::describe(std::current_exception()));
                        merged.contours = 0;
                    }
                    return merged;
                },
                [this, started, loadFailedBefore = stored.loadFailedBefore](MergedDocument merged) {
                    continueLoad(std::move(merged.document), merged.contours, loadFailedBefore, started,
                                 std::move(merged.books));
                },
                [this](std::exception_ptr error) { failLoad(describe(error), ordered_json::object()); });
        },
        [this](std::exception_ptr error) { failLoad(describe(error), ordered_json()); });
}

void PlanPersistenceController::continueLoad(ordered_json document, int contours, bool loadFailedBefore, qint64 started,
                                             std::optional<PerformanceBookShelf> books)
{
    // The reads ran in the background, so the page may be closed by now.
    if (m_parts.viewer.closed())
        return;
    // Read and cleared in one step: the flag belongs to this load, and a later one counts as a
    // reload only if reloadState sets it again.
    const bool reload = std::exchange(m_reloading, false);
    // Applying the document now would overwrite an edit that is still waiting in memory. The
    // document just read is dropped; reloadState saves the edit, sets m_reloading again and starts
    // a new read.
    if (reload && m_saveTimer->isActive()) {
        // An edit arrived during the read: write it, then read again.
        reloadState();
        return;
    }
    // The view on screen is the viewer's own, newer than any stored one.
    const auto zoom = m_parts.document.data().zoomByPlan;
    // Both maps must be copied before applyStateData, which loads the stored document over them.
    const auto center = m_parts.document.data().centerByPlan;
    int migrated = 0;
    try {
        migrated = applyStateData(document, books ? &*books : nullptr);
    } catch (...) {
        // The document is still whole at this point, because it is moved away after the try block,
        // so failLoad can keep a copy of it.
        failLoad(describe(std::current_exception()), document);
        return;
    }
    // The read document of a large state takes long to free: a worker does it.
    ZarnTask::run(
        nullptr, [read = std::make_shared<ordered_json>(std::move(document))]() mutable { read.reset(); }, [] {});
    // Zoom and centre are put back by plan path, so plans without an entry on screen keep their
    // stored view. A reload leaves the open PDF alone; a first load opens the initial one.
    if (reload) {
        for (const auto& [path, value] : zoom)
            m_parts.document.edit().zoomByPlan.insert(path, value);
        for (const auto& [path, value] : center)
            m_parts.document.edit().centerByPlan.insert(path, value);
    } else {
        relay(m_links.openInitialPdf);
    }
    // Must follow the lines that put zoom and centre back. applyStateData has put the view on
    // hold, and restoring it earlier would use the stored values.
    m_parts.viewer.restoreActiveViewState();
    // The order matters. Objects found in the central list but not in the document come back
    // first, the pull then brings the pins up to the store's values, and the mirror last takes the
    // numbers and reports the completed set. These steps also call their continuation after a
    // logged error, so a database failure in one does not stop the load.
    restoreProjectObjectsFromCentral([this, started, loadFailedBefore, migrated, contours] {
        pullCentralIssueUpdates([this, started, loadFailedBefore, migrated, contours] {
            mirrorProjectIssues([this, started, loadFailedBefore, migrated, contours](bool numbersChanged) {
                // enqueueSave and not saveState, as the mirror that saveState would add has just
                // run.
                if (numbersChanged && !m_parts.viewer.closed())
                    enqueueSave();
                finishLoad(started, loadFailedBefore, migrated, contours);
            });
        });
    });
}

void PlanPersistenceController::finishLoad(qint64 started, bool clearLoadFailed, int migrated, int contours)
{
    if (m_parts.viewer.closed())
        return;
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    // Clearing means writing a null QString, since loadState takes a marker without text as not
    // set. It is done here and not right after the read because the objects must be restored
    // first. If the write fails, the marker stays and the next successful load tries again.
    if (clearLoadFailed && !projectId.isEmpty()) {
        // The central objects are back in the document and mirrored: the store may delete again.
        ZarnAsync::run(
            m_parts.viewer.lifetime(),
            [projectId] {
                WorkspaceRepository(ZarnDatabase::instance())
                    .write(PlanviewerStorage::loadFailedSetting.of(projectId), QString());
            },
            [] {},
            [](std::exception_ptr error) {
                ErrorLog::info(QStringLiteral("Planviewer: Ladefehler-Vermerk nicht gelöscht: ") +
                               ErrorLog::describe(error));
            });
    }
    // Migration and merge changed the document in memory, so it is saved once; without this the
    // same work would be repeated at the next load.
    if (migrated > 0 || contours > 0)
        m_parts.viewer.scheduleSave();
    m_lv.syncLvFromAva(true, [this, started] {
        if (m_parts.viewer.closed())
            return;
        // Counted for the log line. A plan without a list adds 0, so lists of 3 and 2 objects and
        // one null list give 5.
        int objects = 0;
        for (const auto& [path, list] : m_parts.document.data().projectObjectsByPlan)
            objects += list ? int(list->size()) : 0;
        // The timing line is skipped when there is no current log.
        if (ErrorLog* log = ErrorLog::current())
            log->write(QStringLiteral("TEMPO"),
                       QStringLiteral("Planviewer: Laden und Abgleich %1 ms (%2 Pläne, %3 Vorgänge)")
                           .arg(nowMs() - started)
                           .arg(m_parts.document.data().planRecords.size())
                           .arg(objects));
        relay(m_links.loadFinished);
    });
}

void PlanPersistenceController::failLoad(const QString& error, const ordered_json& raw)
{
    ErrorLog::info(QStringLiteral("ZARNOVA Planviewer-Zustand konnte nicht geladen werden: ") + error);
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    // What raw holds decides what is kept. A failed first read passes a null JSON value, so
    // neither marker nor copy is written, as there is no document to keep. continueLoad passes the
    // document it could not apply, and an object gets both.
    if (!projectId.isEmpty() && raw.is_object()) {
        // Keep the document that could not be read, and stop the store from deleting the issues of
        // pins the viewer no longer holds until a load succeeds again.
        const QString fileName = PlanviewerStorage::stateFileName(projectId);
        // The document is copied into the job, because the caller's one may be gone before the
        // worker gets to it.
        ZarnAsync::run(
            m_parts.viewer.lifetime(),
            [projectId, fileName, raw] {
                ZarnDatabase& database = ZarnDatabase::instance();
                // The marker is written before the copy is attempted, so it stands even if one of
                // the file steps below throws. Its text is the present time in UTC; loadState
                // tests merely whether there is text.
                WorkspaceRepository(database).write(PlanviewerStorage::loadFailedSetting.of(projectId),
                                                    ZarnClock::nowUtc().toIso8601());
                // The folder and its content are removed when this object goes out of scope at the
                // end of the job, so backupLegacyFile must be finished with the file by then.
                QTemporaryDir folder;
                if (!folder.isValid())
                    throw ZarnError(
                        QStringLiteral("Kein temporärer Ordner für die Sicherung des Planviewer-Zustands."));
                const QString copy = ZarnPath::join(folder.path(), fileName);
                QFile out(copy);
                const std::string text = ZarnJson::write(raw, ZarnJson::Style::indented);
                // A short write, such as on a full disk, counts as a failure too: the number of
                // bytes written must equal the size of the text.
                if (!out.open(QIODevice::WriteOnly) ||
                    out.write(text.data(), qint64(text.size())) != qint64(text.size()))
                    throw ZarnError(QStringLiteral("Die Sicherung des Planviewer-Zustands ließ sich nicht schreiben."));
                // Closing flushes the buffered bytes; the backup opens the file by its path and
                // could otherwise find it incomplete.
                out.close();
                database.backupLegacyFile(copy, QStringLiteral("before_planviewer_overwrite"));
            },
            [] {},
            [](std::exception_ptr e) {
                ZarnFailure::report(QStringLiteral("Planviewer: Sicherung des ungelesenen Zustands"), e);
            });
    }
    // Checked after the backup was started, so the unread document is kept even if the page is
    // already closed.
    if (m_parts.viewer.closed())
        return;
    // A failed load still ends with a usable page. From here on edits are saved and can replace
    // the stored document, which is why a document that was read but not applied is copied first.
    state().loaded = true;
    m_parts.viewer.refresh();
    relay(m_links.openInitialPdf);
    relay(m_links.loadFinished);
}

// ---- Issue exchange ----

ProjectIssue PlanPersistenceController::transientIssue(const QString& path, const PlanProjectObject& object) const
{
    // Stands in for a pin that the store does not know yet, so that the live list is complete
    // before the first sync. The id gets a prefix to keep it apart from stored ones: pin "7"
    // becomes "live-plan-7", while legacyId keeps the plain "7" used for matching.
    ProjectIssue issue;
    issue.id = QStringLiteral("live-plan-") + object.id;
    issue.projectId = m_parts.viewer.params().projectId.trimmed();
    issue.kind = kindOf(object.type);
    issue.status = statusOf(object.status);
    issue.priority = issuePriorityOf(object.priority);
    issue.number = object.projectNumber;
    issue.title = object.title;
    issue.description = object.description;
    issue.responsible = object.responsible;
    issue.trade = object.trade;
    issue.dueAt = object.dueDate;
    issue.createdAt = object.createdAt;
    // The present time, not one taken from the pin, so two calls for the same pin differ in this
    // field.
    issue.updatedAt = ZarnClock::nowUtc();
    issue.legacySource = ProjectIssueSources::plan;
    issue.legacyId = object.id;
    // A plan path may have no record; the payload then carries an empty plan number.
    const PlanRecord* record = m_parts.document.data().planRecords.find(path);
    issue.payload = ordered_json::object();
    issue.payload["company"] = object.company.toStdString();
    issue.payload["planNumber"] = (record ? record->planNumber : QString()).toStdString();
    return issue;
}

void PlanPersistenceController::mirrorProjectIssues(std::function<void(bool)> done)
{
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    // Without a project there is no central list, so nothing can have changed and the live list is
    // not reported.
    if (projectId.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    // Shared by success and failure. It builds the live list from the pins in the document and
    // takes over the store's numbers. The result passed to done tells the caller whether a number
    // changed; this method schedules no save itself, which leaves that decision to saveState and
    // continueLoad.
    auto apply = [this, done](const QHash<QString, ProjectIssue>& central) {
        bool changed = false;
        QList<ProjectIssue> live;
        for (auto& [path, list] : m_parts.document.data().projectObjectsByPlan) {
            if (!list)
                continue;
            for (PlanProjectObject& object : *list) {
                const auto it = central.constFind(object.id);
                if (it == central.constEnd()) {
                    live.append(transientIssue(path, object));
                    continue;
                }
                live.append(*it);
                // The store's number wins over the pin's: a pin with 0 whose issue has 12 becomes
                // 12 and sets changed. Equal numbers leave the flag alone, which avoids a needless
                // second save.
                if (it->number != object.projectNumber) {
                    object.projectNumber = int(it->number);
                    changed = true;
                }
            }
        }
        // Called for an empty list too, so the receiver learns that the last pin is gone.
        if (m_parts.viewer.params().onLivePlanIssues)
            m_parts.viewer.params().onLivePlanIssues(live);
        if (done)
            done(changed);
    };
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [projectId] {
            ProjectIssueRepository repository(ZarnDatabase::instance());
            // The sync comes before the list, so issues it creates for new pins are already part
            // of the result.
            repository.syncFromPlanviewer(projectId);
            return planIssuesByLegacyId(repository.list(projectId));
        },
        [apply](QHash<QString, ProjectIssue> central) { apply(central); },
        [apply](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA Vorgänge konnten nicht zentral abgeglichen werden: ") +
                           ErrorLog::describe(error));
            apply({});
        });
}

void PlanPersistenceController::pullCentralIssueUpdates(std::function<void()> done)
{
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    // Unlike saveState, this calls done when it has nothing to do, because the load chain waits
    // for it.
    if (!state().loaded || m_parts.viewer.closed() || projectId.isEmpty()) {
        if (done)
            done();
        return;
    }
    struct Central {
        QHash<QString, ProjectIssue> issues;
        QSet<QString> deleted;
    };
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [projectId] {
            ProjectIssueRepository repository(ZarnDatabase::instance());
            Central central;
            central.issues = planIssuesByLegacyId(repository.list(projectId));
            // Deletions need a list of their own: an issue that is merely absent may belong to a
            // pin the store has not taken over yet, and such a pin must stay.
            central.deleted = repository.deletedLegacyIds(projectId, ProjectIssueSources::plan);
            return central;
        },
        [this, done](Central central) {
            bool changed = false;
            for (auto& [path, list] : m_parts.document.data().projectObjectsByPlan) {
                if (!list)
                    continue;
                // Removal is noticed by the size: 5 pins with one deleted centrally leave 4, which
                // sets changed. It comes before the update loop so that deleted pins are not
                // updated first.
                const auto before = list->size();
                std::erase_if(*list, [&](const PlanProjectObject& o) { return central.deleted.contains(o.id); });
                changed = changed || list->size() != before;
                for (PlanProjectObject& object : *list) {
                    const auto it = central.issues.constFind(object.id);
                    if (it == central.issues.constEnd())
                        continue;
                    const ProjectIssue& issue = *it;
                    // Converted before comparing, so an issue in review equals an open pin and
                    // does not count as a change at each pull.
                    const ProjectObjectStatus status = objectStatusOf(issue.status);
                    const ProjectObjectPriority priority = objectPriorityOf(issue.priority);
                    const QString company = issue.company();
                    const std::optional<ZarnDateTime> resolved = issue.resolvedAt();
                    const std::optional<ZarnDateTime> completed = issue.completedAt();
                    // Pins that already match are skipped, since otherwise the repeating timer
                    // would cause a refresh and a save at each interval. A field added here must
                    // also be assigned below: one compared but not assigned would differ again at
                    // the next pull, and one assigned but not compared would be missed when it
                    // alone changes.
                    if (issue.number == object.projectNumber && issue.title == object.title &&
                        issue.description == object.description && status == object.status &&
                        priority == object.priority && issue.responsible == object.responsible &&
                        company == object.company && issue.trade == object.trade && issue.dueAt == object.dueDate &&
                        resolved == object.resolvedAt && completed == object.completedAt)
                        continue;
                    object.projectNumber = int(issue.number);
                    object.title = issue.title;
                    object.description = issue.description;
                    object.status = status;
                    object.priority = priority;
                    object.responsible = issue.responsible;
                    object.company = company;
                    object.trade = issue.trade;
                    object.dueDate = issue.dueAt;
                    object.resolvedAt = resolved;
                    object.completedAt = completed;
                    changed = true;
                }
            }
            // One refresh and one scheduled save cover the whole pull, however many pins changed.
            if (changed && !m_parts.viewer.closed()) {
                m_parts.viewer.refresh();
                m_parts.viewer.scheduleSave();
            }
            if (done)
                done();
        },
        [done](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA zentrale Planvorgänge konnten nicht aktualisiert werden: ") +
                           ErrorLog::describe(error));
            // The load chain goes on with the pins as they are in the document.
            if (done)
                done();
        });
}

void PlanPersistenceController::restoreProjectObjectsFromCentral(std::function<void()> done)
{
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    if (projectId.isEmpty() || m_parts.viewer.closed()) {
        if (done)
            done();
        return;
    }
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [projectId] { return ProjectIssueRepository(ZarnDatabase::instance()).list(projectId); },
        [this, done](QList<ProjectIssue> issues) {
            // The try block covers work on the UI thread, which the error callback below is not
            // there for; an exception here is logged and done still runs.
            try {
                // Ids are gathered over all plans, so an object that sits on another plan than
                // expected is not taken for missing and added twice.
                QSet<QString> known;
                for (const auto& [path, list] : m_parts.document.data().projectObjectsByPlan)
                    if (list)
                        for (const PlanProjectObject& object : *list)
                            known.insert(object.id);
                std::vector<PlanRecord> records;
                for (const auto& [path, record] : m_parts.document.data().planRecords)
                    records.push_back(record);
                // The keys of the result are used below as plan paths; the values are the objects
                // to add there.
                const QMap<QString, QList<PlanProjectObject>> missing =
                    PlanIdentity::missingObjects(issues, known, records);
                if (!missing.isEmpty() && !m_parts.viewer.closed()) {
                    for (auto it = missing.constBegin(); it != missing.constEnd(); ++it) {
                        // The index creates an entry for a plan that had none, and its list starts
                        // out null, so one is made before inserting. Existing objects keep their
                        // place and the restored ones follow them.
                        ProjectObjectList& list = m_parts.document.edit().projectObjectsByPlan[it.key()];
                        if (!list)
                            list = makePlanList<PlanProjectObject>();
                        list->insert(list->end(), it->begin(), it->end());
                    }
                    m_parts.viewer.refresh();
                    // The restored pins are in memory alone so far; the save makes them part of
                    // the stored state.
                    m_parts.viewer.scheduleSave();
                }
            } catch (...) {
                ErrorLog::info(
                    QStringLiteral("ZARNOVA Vorgänge aus der zentralen Liste konnten nicht ergänzt werden: ") +
                    ErrorLog::describe(std::current_exception()));
            }
            if (done)
                done();
        },
        [done](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA Vorgänge aus der zentralen Liste konnten nicht ergänzt werden: ") +
                           ErrorLog::describe(error));
            if (done)
                done();
        });
}

// Builds the JSON at once on the calling thread, unlike a save, which leaves that work to its job.
// The active view is captured first for the same reason as in stateSnapshot.
ordered_json PlanPersistenceController::currentProjectStateData()
{
    m_parts.viewer.captureActiveViewState();
    return m_parts.document.data().toJson();
}

int PlanPersistenceController::applyStateData(const ordered_json& document, const PerformanceBookShelf* books)
{
    // If this throws, the two lines below do not run: loaded keeps its value and the view is not
    // put on hold. With null books the positions are read from the document itself.
    const int migrated = m_parts.document.edit().apply(document, books);
    state().loaded = true;
    // The hold lasts until restoreActiveViewState in continueLoad, after zoom and centre have
    // their final values.
    m_parts.viewer.holdViewForRestore();
    return migrated;
}

PlanPersistenceController::PlanPersistenceController(PlanViewerParts parts, PlanLvController& lv)
    : m_parts(parts), m_lv(lv), m_storage(parts.viewer.params().projectId, mirrorPlanPins)
{
    // The timers are children of the viewer's lifetime object, which deletes them, and it is also
    // the context of the connections. Once it is gone no timeout reaches this controller, but the
    // timer pointers must not be used any more either.
    QObject* lifetime = parts.viewer.lifetime();
    m_saveTimer = new QTimer(lifetime);
    m_saveTimer->setSingleShot(true);
    // Qt's default coarse timers may be off by about 5 percent of the interval; a precise one
    // keeps to the millisecond where the system can.
    m_saveTimer->setTimerType(Qt::PreciseTimer);
    m_saveTimer->setInterval(saveDelayMs);
    QObject::connect(m_saveTimer, &QTimer::timeout, lifetime, [this] { saveState(); });

    // Repeats until stopped. It is not started here but by startCentralPull.
    m_centralPullTimer = new QTimer(lifetime);
    m_centralPullTimer->setInterval(centralPullIntervalMs);
    QObject::connect(m_centralPullTimer, &QTimer::timeout, lifetime, [this] { pullCentralIssueUpdates(); });
}

void PlanPersistenceController::scheduleSave()
{
    if (!state().loaded || m_parts.viewer.closed())
        return;
    // Done at the time of the edit, so a new markup gets the name of the user who is current now
    // and not of one chosen before the save runs.
    stampNewMarkupAuthors();
    // Starting a running single-shot timer begins its interval anew, so a burst of edits ends in
    // one save, saveDelayMs after the last of them.
    m_saveTimer->start();
}

bool PlanPersistenceController::savePending() const
{
    // True while an edit waits for its delay; a save already handed to the worker does not count.
    return m_saveTimer->isActive();
}

void PlanPersistenceController::stopAndWriteFinalSave()
{
    // Both timers stop first, so neither a normal save nor a pull starts after the final one.
    m_saveTimer->stop();
    m_centralPullTimer->stop();
    // Without a finished load there is nothing of the user's to write, and a save would replace
    // the stored document.
    if (!state().loaded)
        return;
    PlanviewerStorage storage = m_storage;
    // The job gets no lifetime object, so it is not tied to the viewer that is going away. The
    // snapshot is taken now, on the calling thread, while the document still exists. No mirror
    // follows, and an error can merely be logged because there is no page left to show it.
    ZarnAsync::run(
        nullptr, [storage, snapshot = stateSnapshot()]() mutable { storage.saveWritten(snapshot->write()); }, [] {},
        [](std::exception_ptr error) { ErrorLog::error(ErrorLog::describe(error)); });
}

void PlanPersistenceController::relay(const std::function<void()>& link)
{
    // Links are optional: calling an empty std::function would throw std::bad_function_call.
    if (link)
        link();
}

void PlanPersistenceController::startCentralPull()
{
    // Calling this again while the timer runs restarts the interval and does not add a second
    // pull.
    m_centralPullTimer->start();
}

PlanViewerPageState& PlanPersistenceController::state()
{
    return m_parts.state;
}

PlanSelection& PlanPersistenceController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanPersistenceController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanPersistenceController::selection() const
{
    return m_parts.selection;
}
