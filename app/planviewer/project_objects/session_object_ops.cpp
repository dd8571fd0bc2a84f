// Defects, tasks and RFIs on the plan: arming, the create and edit dialogs, comments, local
// attachments and deletion here and in the issue store.
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/project_objects/plan_project_object_controller.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/plan/plan_labels.h"
#include "core/plan/project_object_service.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"

#include <QPointer>
#include <QTimer>

namespace {

// The object with the id on whichever plan; null when no plan holds it.
PlanProjectObject* storedObject(PlanStateDocument& document, const QString& id)
{
    // A plan's list can be null, hence the check before walking it. The returned pointer refers
    // into that list, so treat it as valid only until the list changes; callers look the object up
    // after their dialog has closed and use the pointer at once.
    for (auto& [path, list] : document.projectObjectsByPlan)
        if (list)
            for (PlanProjectObject& object : *list)
                if (object.id == id)
                    return &object;
    return nullptr;
}

// A history entry stamped now, with a unique microsecond id unless one is given.
ProjectObjectHistoryEntry historyEntry(const QString& action, const QString& details, const QString& id = {})
{
    // An entry that needs a suffix on its id, such as a status change, passes the complete id;
    // nothing is appended here.
    return {id.isEmpty() ? QString::number(ZarnIdFactory::uniqueMicros()) : id, ZarnClock::nowLocal(), action, details};
}

} // namespace

// Arms placing a new object of the type; room modes, markup kind, quantity tool and the
// measurement in progress end.
void PlanProjectObjectController::activateProjectObjectTool(ProjectObjectType type)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    // The type to place is held in the selection, not in the tool, which falls back to select
    // below. A set pendingObjectType is what marks a placement as armed.
    sel.pendingObjectType = type;
    s.roomTracing = false;
    s.roomAutoDetect = false;
    s.tracePoints.clear();
    s.retraceRoomId.reset();
    s.endOpeningPlacement();
    sel.markupKind.reset();
    sel.activeQuantityTool.reset();
    s.tool = PlanTool::select;
    m_parts.state.clearInProgressMeasurement();
    m_parts.viewer.refresh();
    // The host is optional: without one the placement is still armed and only the focus stays
    // where it was.
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

// Works in two halves: the checks and the flag take effect at once, while the dialog and the
// storing follow from the event loop. The plan's path is captured at the click, so the object is
// filed under that plan even if another tab becomes active before the dialog closes.
void PlanProjectObjectController::createProjectObjectAt(const QPointF& point, ProjectObjectType type)
{
    const std::optional<QString> plan = m_parts.document.activePlanPath();
    if (!plan || m_objectDialogOpen)
        return;
    // Set already here and not in the timer, so a second click before the dialog appears is
    // dropped and does not queue another one.
    m_objectDialogOpen = true;
    // Once the press has been handled: no dialog runs inside the viewer's mouse event.
    QTimer::singleShot(0, m_parts.viewer.lifetime(), [this, point, type, plan = *plan] {
        // The viewer can be destroyed while the dialog is open. Once self is null, no member may
        // be touched, not even the dialog flag.
        const QPointer<QObject> self(m_parts.viewer.lifetime());
        const std::optional<PlanRecord> record = m_parts.document.activePlanRecord();
        ProjectObjectForm start;
        start.type = type;
        // Without a host or with a closed viewer no dialog opens; the empty result then takes the
        // same path as a cancel, so the flag is still released.
        const std::optional<ProjectObjectForm> form =
            m_parts.viewer.host() && !m_parts.viewer.closed()
                ? m_parts.viewer.host()->askProjectObject(start, m_parts.document.data().lvPositions)
                : std::nullopt;
        if (!self)
            return;
        // Released before the early return below; otherwise a cancelled dialog would block every
        // later placement.
        m_objectDialogOpen = false;
        // Cancelled or without a title: placement stays armed, so the next click asks again.
        if (m_parts.viewer.closed() || !form || form->title.trimmed().isEmpty())
            return;
        // One value gives both the id and the creation time. With 1700000000000000 the object's id
        // is "1700000000000000" and its first history entry is "1700000000000000-created".
        const qint64 micros = ZarnIdFactory::uniqueMicros();
        PlanProjectObject object;
        object.id = QString::number(micros);
        object.type = type;
        // Taken after the dialog, so objects added while it was open are counted, and before the
        // append, so the new object does not count itself.
        object.projectNumber = nextProjectObjectNumber(type);
        object.planPath = plan;
        // A plan without a record leaves the revision empty.
        object.planRevision = record ? record->revision : QString();
        object.position = point;
        object.createdAt = ZarnDateTime::fromMicrosSinceEpoch(micros, false);
        object.title = form->title.trimmed();
        object.description = form->description.trimmed();
        object.company = form->company.trimmed();
        object.responsible = form->responsible.trimmed();
        object.trade = form->trade.trimmed();
        object.priority = form->priority;
        object.dueDate = form->dueDate;
        object.lvPositionId = form->lvPositionId;
        // Links the measurement selected at this moment, if there is one.
        object.linkedMeasurementId = selection().selectedMeasurementId;
        object.history.append({object.id + QStringLiteral("-created"), object.createdAt, QStringLiteral("Erstellt"),
                               PlanLabels::objectType(type) + QStringLiteral(" im Plan erstellt")});
        // The first object on a plan finds a null list here, which is then made on the spot.
        ProjectObjectList& list = m_parts.document.edit().projectObjectsByPlan[plan];
        if (!list)
            list = makePlanList<PlanProjectObject>();
        list->push_back(object);
        selection().selectedObjectId = object.id;
        // One armed placement gives one object.
        selection().pendingObjectType.reset();
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
    });
}

// Carries only the id and a copy of the start values across the dialog. The stored object is
// looked up afresh afterwards, because it may have been deleted while the dialog was open; in that
// case the edit is dropped.
void PlanProjectObjectController::editProjectObject(const PlanProjectObject& object)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return;
    const QString id = object.id;
    const ProjectObjectForm start = ProjectObjectForm::of(object);
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<ProjectObjectForm> form =
        m_parts.viewer.host()->askProjectObject(start, m_parts.document.data().lvPositions);
    if (!self || m_parts.viewer.closed() || !form)
        return;
    PlanProjectObject* stored = storedObject(m_parts.document.edit(), id);
    if (!stored)
        return;
    stored->title = form->title.trimmed();
    stored->description = form->description.trimmed();
    stored->responsible = form->responsible.trimmed();
    stored->company = form->company.trimmed();
    stored->trade = form->trade.trimmed();
    stored->status = form->status;
    stored->priority = form->priority;
    stored->dueDate = form->dueDate;
    stored->lvPositionId = form->lvPositionId;
    // Set once, when an edit first finishes the object; never cleared again.
    if (ProjectObjectListLogic::finished(form->status)) {
        // One timestamp serves both fields, so a first finish gives them equal times; a field that
        // already has a value keeps it.
        const ZarnDateTime now = ZarnClock::nowLocal();
        if (!stored->resolvedAt)
            stored->resolvedAt = now;
        if (!stored->completedAt)
            stored->completedAt = now;
    }
    // Compared with the status the dialog started from. A status change leaves two entries, this
    // one and the general one below; a confirmed edit that leaves the status alone adds just the
    // general one.
    if (form->status != start.status)
        stored->history.append(historyEntry(
            QStringLiteral("Status geändert"),
            PlanLabels::objectStatus(start.status) + QStringLiteral(" → ") + PlanLabels::objectStatus(form->status),
            QString::number(ZarnIdFactory::uniqueMicros()) + QStringLiteral("-status")));
    stored->history.append(historyEntry(QStringLiteral("Geändert"), QStringLiteral("Objektdaten aktualisiert")));
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

// Asks first, then deletes in order: with a project, the issue store goes first as asynchronous
// work and removeHere follows only on success. Without a project there is no store entry to
// remove, so the object goes at once.
void PlanProjectObjectController::deleteProjectObject(const PlanProjectObject& object)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return;
    const QString id = object.id;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const bool confirmed = m_parts.viewer.host()->confirmDelete(
        QStringLiteral("object.delete"), QStringLiteral("Vorgang löschen?"),
        m_parts.document.objectDisplayId(object) +
            QStringLiteral(" und seine Markierung im Plan werden endgültig gelöscht."));
    // The lookup catches an object that vanished while the question was open. From here on only
    // the id is used, not the reference passed in.
    if (!self || m_parts.viewer.closed() || !confirmed || !storedObject(m_parts.document.edit(), id))
        return;
    // Holds the id by value and checks for a closed viewer again, because it may run long after
    // this method has returned.
    const auto removeHere = [this, id] {
        if (m_parts.viewer.closed())
            return;
        // Goes through the lists of all plans, so the caller need not know which one holds the
        // object. A list that becomes empty stays in the map.
        for (auto& [path, list] : m_parts.document.data().projectObjectsByPlan)
            if (list)
                std::erase_if(*list, [&id](const PlanProjectObject& o) { return o.id == id; });
        selection().selectedObjectId.reset();
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
    };
    // An id of nothing but spaces counts as no project.
    const QString projectId = m_parts.viewer.params().projectId.trimmed();
    if (projectId.isEmpty()) {
        removeHere();
        return;
    }
    // The store first: its deletion writes the tombstone that keeps the object from coming back.
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [projectId, id] {
            // This part uses only the two captured strings; the viewer and the document are left
            // to the callbacks.
            ZarnDatabase& database = ZarnDatabase::instance();
            // In one transaction: a step that fails leaves no tombstone behind, which would take
            // the object off the plan all the same.
            database.database().transaction([&](ZarnExecutor&) {
                ProjectIssueRepository repository(database);
                for (const ProjectIssue& issue : repository.list(projectId)) {
                    // Source and id must both match, so an issue from another source with the same
                    // id is left alone. If none matches, the transaction ends without a deletion
                    // and the object is still removed from the plan.
                    if (issue.legacySource == ProjectIssueSources::plan && issue.legacyId == id) {
                        repository.deleteIssue(issue);
                        return;
                    }
                }
            });
        },
        removeHere,
        // The object stays; the user learns why.
        [this](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("Löschen"), error,
                                [this](const QString& text) { m_parts.viewer.showSnack(text); });
        });
}

// Text that is empty after trimming adds nothing, and neither does a comment on an object deleted
// while the dialog was open.
void PlanProjectObjectController::addProjectObjectComment(const PlanProjectObject& object)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return;
    const QString id = object.id;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> asked = m_parts.viewer.host()->askProjectObjectComment();
    if (!self || m_parts.viewer.closed() || !asked)
        return;
    const QString text = asked->trimmed();
    PlanProjectObject* stored = storedObject(m_parts.document.edit(), id);
    if (text.isEmpty() || !stored)
        return;
    // Ties the comment to its history entry: with 1700000000000000 the comment has that number as
    // its id and the entry has "1700000000000000-comment". Both carry the same time and text.
    const qint64 micros = ZarnIdFactory::uniqueMicros();
    const ZarnDateTime now = ZarnDateTime::fromMicrosSinceEpoch(micros, false);
    const QString commentId = QString::number(micros);
    stored->comments.append({commentId, text, now, QString()});
    stored->history.append({commentId + QStringLiteral("-comment"), now, QStringLiteral("Kommentar"), text});
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

// Records the path of the picked file; this method does not copy the file itself.
void PlanProjectObjectController::addProjectObjectAttachment(const PlanProjectObject& object)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return;
    const QString id = object.id;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    // No filter and no title of its own: the picker names it "Datei auswählen".
    const std::optional<QString> path = m_parts.viewer.host()->pickFile(FileDialogRequest{});
    if (!self || m_parts.viewer.closed() || !path || path->isEmpty())
        return;
    PlanProjectObject* stored = storedObject(m_parts.document.edit(), id);
    if (!stored)
        return;
    // Paths are compared as plain strings. One that is already attached adds neither a second
    // attachment nor a history entry.
    if (!stored->attachmentPaths.contains(*path)) {
        stored->attachmentPaths.append(*path);
        stored->history.append(historyEntry(QStringLiteral("Anhang hinzugefügt"), ZarnPath::fileName(*path)));
        m_parts.viewer.refresh();
    }
    m_parts.viewer.scheduleSave();
}

// A plan without a record is passed on as nullopt, which leaves it to the service to judge an
// object whose plan has no known revision.
bool PlanProjectObjectController::isProjectObjectRevisionStale(const PlanProjectObject& object) const
{
    const PlanRecord* record = m_parts.document.data().planRecords.find(object.planPath);
    return ProjectObjectService::isRevisionStale(object, record ? std::optional(record->revision) : std::nullopt);
}

// The order matters: the view is captured while the old tab is still active, then the tab changes,
// and the restore at the end works on the new one.
void PlanProjectObjectController::selectProjectObject(const PlanProjectObject& object)
{
    // The index is -1 when the object's plan is not open; the tab then stays and only the
    // selection changes.
    const int index = int(m_parts.document.data().openPdfPaths.indexOf(object.planPath));
    m_parts.viewer.captureActiveViewState();
    if (index >= 0)
        m_parts.document.edit().activePdfIndex = index;
    selection().selectedObjectId = object.id;
    // The selected measurement, an armed placement and the markup kind all give way to the object,
    // so the next click does not place or draw something.
    selection().selectedMeasurementId.reset();
    selection().pendingObjectType.reset();
    selection().markupKind.reset();
    m_parts.viewer.holdViewForRestore();
    m_parts.viewer.restoreActiveViewState();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

// The number follows from the objects present at the call, so ask before appending the new one, as
// createProjectObjectAt does.
int PlanProjectObjectController::nextProjectObjectNumber(ProjectObjectType type) const
{
    return ProjectObjectService::nextNumber(type, m_parts.document.allProjectObjects());
}

// ---- The project objects tab ----

void PlanProjectObjectController::setProjectObjectSearchText(const QString& text)
{
    // Unchanged text returns early and causes no redraw. The filter is page state and not part of
    // the document, so the panels are notified but no save is scheduled.
    if (state().objectFilter.searchText == text)
        return;
    state().objectFilter.searchText = text;
    m_parts.viewer.notify(PlanChange::panels);
}

void PlanProjectObjectController::setProjectObjectTypeFilter(std::optional<ProjectObjectType> type)
{
    // Two empty optionals compare equal, so clearing a type filter that is not set notifies
    // nobody.
    if (state().objectFilter.type == type)
        return;
    state().objectFilter.type = type;
    m_parts.viewer.notify(PlanChange::panels);
}

void PlanProjectObjectController::setProjectObjectStatusFilter(std::optional<ProjectObjectStatus> status)
{
    // Independent of the other two filters: search text and type keep their values when the status
    // changes.
    if (state().objectFilter.status == status)
        return;
    state().objectFilter.status = status;
    m_parts.viewer.notify(PlanChange::panels);
}

PlanProjectObjectController::PlanProjectObjectController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanProjectObjectController::state()
{
    return m_parts.state;
}

PlanSelection& PlanProjectObjectController::selection()
{
    return m_parts.selection;
}

// The const overloads let const methods read the page state and the selection without being able
// to change them.
const PlanViewerPageState& PlanProjectObjectController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanProjectObjectController::selection() const
{
    return m_parts.selection;
}
