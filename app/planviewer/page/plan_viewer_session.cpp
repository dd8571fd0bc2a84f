/*
 * Holds the state of one open plan viewer together: controllers are built over one shared
 * document, page state, selection and history, and changes, saves and questions to the host pass
 * through here. Opening, activating and closing a plan follow one path: store the view of the plan
 * being left, change the document, refresh with restoringView set, re-apply the stored zoom and
 * centre, schedule a save. While restoringView is set, view reports from the PDF viewer are
 * ignored. start() loads the state, and closeDown(), also reached from the destructor, writes the
 * final save and ends all change signals.
 */
#include "planviewer/page/plan_viewer_session.h"

#include "core/cloud/planviewer_cloud.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/plan/calibration_service.h"
#include "core/plan/plan_identity.h"
#include "core/plan/project_object_service.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_clock.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/lv/plan_lv_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_persistence_controller.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/tools/plan_tool_chest_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <type_traits>

namespace {

// Splits at both kinds of slash, so "C:\plans\EG.pdf" gives "EG.pdf" on every platform, where
// QFileInfo on Linux would take the whole string as the name. A path that ends in a slash gives an
// empty string.
QString lastPathSegment(const QString& path)
{
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    return parts.isEmpty() ? path : parts.last();
}

// Cuts one ending in any letter case: "EG.PDF" becomes "EG", while "EG.pdf.pdf" becomes "EG.pdf".
QString titleOf(const QString& name)
{
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

// Does not trim, so a value of blanks counts as given. Revisions are trimmed and tested separately
// for that reason.
bool given(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

template <class T> void moveListKey(PlanPathMap<PlanList<T>>& map, const QString& from, const QString& to)
{
    // A plan without a list is left without one; no empty entry is made under the new path.
    PlanList<T>* list = map.find(from);
    if (!list || from == to)
        return;
    // The list has to be taken out before remove(), because the pointer refers into the entry that
    // remove() ends.
    PlanList<T> moved = std::move(*list);
    map.remove(from);
    map.insert(to, std::move(moved));
}

// Records that an undo entry kept aside still name the old path; once one is back in a list of
// another plan it takes the new path, as the rehome gave every other record.
template <class T> void renamePlanPath(PlanPathMap<PlanList<T>>& map, const QString& from, const QString& to)
{
    // A list still filed under the old path is passed over, since its records rightly name that
    // path.
    for (auto& [key, list] : map) {
        if (!list || key == from)
            continue;
        for (T& item : *list) {
            // Measurements are held through a pointer that may be null, the other record types by
            // value. The choice must be made at compile time, because each branch compiles only
            // for its own kind of item.
            if constexpr (std::is_same_v<T, PlanMeasurementPtr>) {
                if (item && item->planPath == from)
                    item->planPath = to;
            } else if (item.planPath == from) {
                item.planPath = to;
            }
        }
    }
}

} // namespace

// Members are initialised in the order of their declaration in the class, not the order written
// here. controllers() dereferences nine of the controllers, so m_menu and m_input must be declared
// after those, and m_persistence after m_lv.
PlanViewerSession::PlanViewerSession(PlanViewerParams params, QObject* parent)
    : PlanViewerEvents(parent), m_params(std::move(params)),
      m_revisions(std::make_unique<PlanRevisionController>(parts())),
      m_rooms(std::make_unique<PlanRoomController>(parts())), m_lv(std::make_unique<PlanLvController>(parts())),
      m_markups(std::make_unique<PlanMarkupController>(parts())),
      m_projectObjects(std::make_unique<PlanProjectObjectController>(parts())),
      m_quantities(std::make_unique<PlanQuantityController>(parts())),
      m_navigation(std::make_unique<PlanNavigationController>(parts())),
      m_toolChest(std::make_unique<PlanToolChestController>(parts())),
      m_persistence(std::make_unique<PlanPersistenceController>(parts(), *m_lv)),
      m_exports(std::make_unique<PlanExportController>(parts())),
      m_menu(std::make_unique<PlanMenuController>(parts(), controllers())),
      m_scale(std::make_unique<PlanScaleController>(parts())),
      m_input(std::make_unique<PlanInputRouter>(parts(), controllers()))
{
    // A provisional name that stands until start() calls loadCurrentUser().
    m_state.currentUserName = CurrentUser::fallbackName();
    m_state.pageOpenedAt = ZarnClock::nowLocal();
    // Changes made through the history go through notify() as well, so they too fall silent once
    // the session is closed.
    m_history.setNotify([this](PlanChanges changes) { notify(changes); });
    // The links let a controller reach another one, or the session, through callbacks instead of
    // knowing its type. They capture this, which holds because the session owns the controllers.
    m_quantities->setLinks({[this] { m_lv->createLvPosition(); },
                            [this](const ZarnRoom& room, const std::vector<RoomLvAssignment>& assignments) {
                                return m_rooms->syncRoomAssignments(room, assignments);
                            }});
    m_navigation->setLinks({[this] { emit textSearchChanged(); }});
    // Set here, ahead of start(), so that the callbacks are in place when loadState() runs.
    m_persistence->setLinks(
        {[this] { openInitialPdf(); }, [this] { emit stateSaved(); }, [this] { emit loadFinished(); }});
    m_menu->setLinks({[this] { openPdf(); }, [this] { saveCurrentAsTool(); }, [this] { editCurrentUserName(); },
                      [this] { startReferenceCalibration(); }, [this] { removeCalibrationForCurrentPlan(); },
                      [this] { startLocalScaleRegion(); }});

    connect(&m_pdfController, &PdfViewerController::changed, this, &PlanViewerSession::handlePdfViewChanged);
}

// If closeDown() has already run this does nothing; otherwise the final save happens here, while
// the controllers it needs still exist.
PlanViewerSession::~PlanViewerSession()
{
    closeDown();
}

void PlanViewerSession::start()
{
    // A second call must not load the state again over edits made since. The flag also tells
    // closeDown() whether there is a viewerOpened() to match with viewerClosed().
    if (m_started)
        return;
    m_started = true;
    // The presets and the user name are the user's, not the project's: read before the state.
    m_toolChest->loadMarkupPresets();
    loadCurrentUser();
    // Before the load: a sync saving a merge of this project's state finishes first.
    PlanviewerCloud::viewerOpened(m_params.projectId);
    m_persistence->loadState();
    m_persistence->startCentralPull();
}

// Leaves out the persistence, menu, scale and input objects. The menu and the input router are
// built from this bundle and so cannot be part of it.
PlanViewerControllers PlanViewerSession::controllers()
{
    return {*m_rooms,      *m_markups,   *m_lv,        *m_projectObjects, *m_quantities,
            *m_navigation, *m_toolChest, *m_revisions, *m_exports};
}

std::optional<QPointF> PlanViewerSession::pointerDocument() const
{
    return m_input->pointerDocument();
}

void PlanViewerSession::notify(PlanChanges changes)
{
    if (!m_closed)
        emit changed(changes);
}

void PlanViewerSession::notify(PlanChanges changes, const QRectF& documentArea, double viewMargin)
{
    // The area is readable only while the signal is being emitted. A directly connected slot sees
    // it, whereas a queued slot would run after the reset and find nothing.
    m_changedArea = ChangedArea{documentArea, viewMargin};
    notify(changes);
    m_changedArea.reset();
}

void PlanViewerSession::showSnack(const QString& text, int milliseconds)
{
    // Without a host, or after closing, the message is dropped silently, so callers need no test
    // of their own.
    if (m_host && !m_closed)
        m_host->showSnack(text, milliseconds);
}

void PlanViewerSession::showActionSnack(const QString& text, const QString& actionLabel, std::function<void()> onAction,
                                        int milliseconds)
{
    if (!m_host || m_closed)
        return;
    // The message may outlive the viewer's state: its action then does nothing.
    m_host->showActionSnack(text, milliseconds, actionLabel, [session = QPointer<PlanViewerSession>(this), onAction] {
        if (session && !session->closed() && onAction)
            onAction();
    });
}

void PlanViewerSession::hideSnack()
{
    if (m_host)
        m_host->hideSnack();
}

// ---- Accessors ----

PlanMeasurementPtr PlanViewerSession::selectedMeasurement()
{
    return parts().selectedMeasurement();
}

std::optional<ZarnRoom> PlanViewerSession::selectedRoom()
{
    return parts().selectedRoom();
}

std::optional<PlanProjectObject> PlanViewerSession::selectedProjectObject()
{
    return parts().selectedProjectObject();
}

void PlanViewerSession::startReferenceCalibration()
{
    m_quantities->startReferenceCalibration();
}

void PlanViewerSession::removeCalibrationForCurrentPlan()
{
    m_quantities->removeCalibrationForCurrentPlan();
}

void PlanViewerSession::startLocalScaleRegion()
{
    m_quantities->startLocalScaleRegion();
}

// ---- View of the active plan ----

void PlanViewerSession::captureActiveViewState()
{
    const auto path = m_document.activePlanPath();
    if (!path || !m_pdfController.isReady())
        return;
    const double zoom = m_pdfController.zoom();
    const std::optional<QPointF> center = m_pdfController.centerPosition();
    // A viewer in the middle of its layout may report no usable position. Skipping zero, negative,
    // infinite or NaN values keeps the last good view in the document.
    if (!std::isfinite(zoom) || zoom <= 0 || !center || !std::isfinite(center->x()) || !std::isfinite(center->y()))
        return;
    m_document.edit().zoomByPlan.insert(*path, zoom);
    m_document.edit().centerByPlan.insert(*path, *center);
}

// Re-applies the active plan's stored zoom and centre as soon as the viewer is ready. Each call
// raises viewRestoreGeneration, which makes the timers of earlier calls stop: after switching from
// plan A to plan B within 80 ms, the attempt for A sees an older number and returns.
void PlanViewerSession::restoreActiveViewState()
{
    const auto path = m_document.activePlanPath();
    if (!path) {
        // With no plan open there is nothing to wait for, so the flag set by holdViewForRestore()
        // is cleared at once.
        m_state.restoringView = false;
        return;
    }
    m_scale->checkTitleBlockScale(*path);
    m_state.restoringView = true;
    const int generation = ++m_state.viewRestoreGeneration;
    const double* zoom = m_document.data().zoomByPlan.find(*path);
    const QPointF* center = m_document.data().centerByPlan.find(*path);
    const QPointer<PlanViewerSession> self(this);
    // The test of the QPointer has to come first, as the others read through it. The path is
    // compared too, because the active plan can change without a new restore having been started.
    auto current = [self, generation, path = *path] {
        return self && !self->m_closed && self->m_state.viewRestoreGeneration == generation &&
               self->document().activePlanPath() == path;
    };
    // A plan without a stored view keeps whatever the viewer lays out. The flag stays set for 250
    // ms so that the first layout reports are not stored, and later movements then become the
    // plan's first stored view.
    if (!zoom || !center) {
        QTimer::singleShot(250, this, [this, current] {
            if (current())
                m_state.restoringView = false;
        });
        return;
    }
    // Tries after 80, 160, 350 and 700 ms; the viewer's first layout must not win over the stored view.
    struct Attempt {
        static void after(PlanViewerSession* page, std::function<bool()> current, double zoom, QPointF center, int step)
        {
            // Each wait counts from the previous try, so the tries fall at about 80, 240, 590 and
            // 1290 ms after the call.
            static constexpr int waits[] = {80, 160, 350, 700};
            // All four tries found the viewer not ready. The flag is cleared all the same, or
            // later movements by the user would go on being ignored.
            if (step >= 4) {
                if (current())
                    page->m_state.restoringView = false;
                return;
            }
            // The session is the timer's context object, so Qt drops the pending call when the
            // session is destroyed and the raw page pointer is not used after that.
            QTimer::singleShot(waits[step], page, [page, current, zoom, center, step] {
                if (!current())
                    return;
                if (page->m_pdfController.isReady()) {
                    page->m_pdfController.showPoint(center, zoom, 200);
                    page->m_state.restoringView = false;
                    return;
                }
                after(page, current, zoom, center, step + 1);
            });
        }
    };
    // Zoom and centre are passed as copies, because the pointers into the document's maps may no
    // longer hold when a timer fires.
    Attempt::after(this, current, *zoom, *center, 0);
}

// Callers must follow this with restoreActiveViewState(), which is what clears the flag again;
// otherwise handlePdfViewChanged() would keep ignoring the viewer.
void PlanViewerSession::holdViewForRestore()
{
    // A viewer made by this rebuild reports its first layout at once; that layout must not be
    // stored over the plan's view before the restore re-applies it.
    m_state.restoringView = true;
    refresh();
}

void PlanViewerSession::handlePdfViewChanged()
{
    // Before the state is loaded, or during a restore, the reported view is not the user's, and
    // storing it would replace the saved one.
    if (!m_state.loaded || m_state.restoringView)
        return;
    captureActiveViewState();
    syncOverlayView();
    scheduleSave();
}

void PlanViewerSession::syncOverlayView()
{
    if (!m_state.revisionOverlayEnabled || !m_pdfController.isReady() || !m_comparisonPdfController.isReady())
        return;
    // The comparison viewer follows the main one and nothing is passed back here, so the two
    // cannot drive each other in a loop.
    if (const std::optional<QPointF> center = m_pdfController.centerPosition())
        m_comparisonPdfController.showPoint(*center, m_pdfController.zoom(), 0);
}

// ---- Opening and closing plans ----

void PlanViewerSession::openPdf()
{
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    const std::optional<QString> chosen = m_host ? m_host->pickFile(request) : std::nullopt;
    // The session may have been closed while the dialog was open, so m_closed is tested after the
    // answer and before the document is touched.
    if (!chosen || chosen->isEmpty() || m_closed)
        return;
    const QString path = *chosen;
    const QString name = QFileInfo(path).fileName();
    captureActiveViewState();
    PlanRecord record;
    record.id = QString::number(ZarnIdFactory::uniqueMicros());
    record.path = path;
    record.projectId = m_params.projectId;
    record.fileName = name;
    record.title = titleOf(name);
    record.updatedAt = ZarnClock::nowLocal();
    m_document.addOpenPlan(path, name, record);
    m_state.clearInProgressMeasurement();
    holdViewForRestore();
    restoreActiveViewState();
    scheduleSave();
}

// Handles three cases in turn: a plan known under a former path is first moved to the new one, a
// plan already open is brought to the front, and anything else is added as a new open plan.
void PlanViewerSession::openPdfFromPath(const QString& path, const std::optional<QString>& name,
                                        const std::optional<QString>& planId, const std::optional<QString>& projectId,
                                        const std::optional<QString>& revision,
                                        const std::optional<QString>& revisionId)
{
    std::vector<PlanRecord> records;
    for (const auto& [key, record] : m_document.data().planRecords)
        records.push_back(record);
    // Has to come before the test of the open paths, so that the test sees the state as it is
    // after the move.
    if (const std::optional<QString> former = PlanIdentity::movedFrom(records, path, projectId, revisionId))
        rehomePlan(*former, path);

    if (m_document.data().openPdfPaths.contains(path)) {
        // Called separately because activatePdfIndex() returns at once when the plan is already
        // active; new ids or a new revision must be taken over in that case too.
        applyStablePlanIdentity(path, planId, projectId, revision, revisionId);
        activatePdfIndex(int(m_document.data().openPdfPaths.indexOf(path)));
        return;
    }
    captureActiveViewState();
    // Without a name, "/plans/EG.pdf" is shown as "EG.pdf" and gets the title "EG".
    const QString display = given(name) ? *name : lastPathSegment(path);
    PlanRecord record;
    record.id = QString::number(ZarnIdFactory::uniqueMicros());
    record.path = path;
    record.projectId = projectId.value_or(QString());
    record.planId = planId.value_or(QString());
    record.revisionId = revisionId.value_or(QString());
    record.fileName = display;
    record.title = titleOf(display);
    // " B " is stored as "B"; a missing or blank revision becomes "A".
    record.revision = revision && !revision->trimmed().isEmpty() ? revision->trimmed() : QStringLiteral("A");
    record.updatedAt = ZarnClock::nowLocal();
    m_document.addOpenPlan(path, display, record);
    m_state.clearInProgressMeasurement();
    holdViewForRestore();
    // The record built above already carries these values. This matters when the document holds an
    // older record for the path, since closePlan() leaves records in place.
    applyStablePlanIdentity(path, planId, projectId, revision, revisionId);
    restoreActiveViewState();
    scheduleSave();
}

void PlanViewerSession::openProjectPlan()
{
    // Without a plan chooser from the embedding application, the ordinary file dialog takes its
    // place.
    if (!m_params.choosePlan) {
        openPdf();
        return;
    }
    // The answer may come long after this call has returned, so the callback holds a QPointer and
    // tests it before using the session.
    const QPointer<PlanViewerSession> self(this);
    m_params.choosePlan([self](std::optional<ProjectPlanOpenRequest> answer) {
        if (!self || self->m_closed || !answer || answer->pdfPath.trimmed().isEmpty())
            return;
        self->openPdfFromPath(answer->pdfPath, answer->label, answer->planId, answer->projectId, answer->revision,
                              answer->revisionId);
    });
}

void PlanViewerSession::openInitialPdf()
{
    // Runs as a callback of the persistence controller rather than directly from start(), so the
    // session may already be closed by then.
    if (m_closed || !m_params.initialPdfPath || m_params.initialPdfPath->trimmed().isEmpty())
        return;
    openPdfFromPath(*m_params.initialPdfPath, m_params.initialPdfName, m_params.planId, m_params.planProjectId,
                    m_params.revisionLabel, m_params.revisionId);
}

void PlanViewerSession::activatePdfIndex(int index)
{
    PlanStateDocument& doc = m_document.edit();
    // Activating the plan that is already active changes nothing, so its selection and a
    // measurement in progress survive a click on its own tab.
    if (index < 0 || index >= doc.openPdfPaths.size() || index == doc.activePdfIndex)
        return;
    // Must run before the index changes: the view is stored under the active path, and afterwards
    // the old plan's zoom would be filed under the new plan.
    captureActiveViewState();
    doc.activePdfIndex = index;
    // The selection, the traced points and the placement in progress belong to the plan being left
    // and would make no sense on the next one.
    m_selection.selectedMeasurementId.reset();
    m_selection.selectedObjectId.reset();
    m_selection.selectedRoomId.reset();
    m_state.roomTracing = false;
    m_state.roomAutoDetect = false;
    m_state.tracePoints.clear();
    m_state.retraceRoomId.reset();
    m_state.endOpeningPlacement();
    m_state.clearInProgressMeasurement();
    holdViewForRestore();
    restoreActiveViewState();
    scheduleSave();
}

// Takes the plan off the open lists only. Its record, stored view, measurements and other lists
// stay in the document.
void PlanViewerSession::closePlan(int index)
{
    PlanStateDocument& doc = m_document.edit();
    if (index < 0 || index >= doc.openPdfPaths.size())
        return;
    captureActiveViewState();
    doc.openPdfPaths.removeAt(index);
    // The list of names can be shorter than the list of paths, so it gets its own range check.
    if (index < doc.openPdfNames.size())
        doc.openPdfNames.removeAt(index);
    // Keeps the same plan active where possible. With A, B, C open and C active at 2, closing A
    // leaves two plans and index 1, which is C again. Closing the active plan moves on to its
    // right neighbour, or to the new last one if it was at the end. With none left the index is
    // -1.
    const int n = int(doc.openPdfPaths.size());
    if (n == 0)
        doc.activePdfIndex = -1;
    else if (doc.activePdfIndex >= n)
        doc.activePdfIndex = n - 1;
    else if (index < doc.activePdfIndex)
        --doc.activePdfIndex;
    m_selection.selectedMeasurementId.reset();
    m_state.endOpeningPlacement();
    m_state.clearInProgressMeasurement();
    holdViewForRestore();
    restoreActiveViewState();
    scheduleSave();
}

// Fills in the ids and revision of an existing record. A missing or empty value leaves the field
// as it is, so opening a plan with less information does not wipe what is known. A save is
// scheduled only if something really changed.
void PlanViewerSession::applyStablePlanIdentity(const QString& path, const std::optional<QString>& planId,
                                                const std::optional<QString>& projectId,
                                                const std::optional<QString>& revision,
                                                const std::optional<QString>& revisionId)
{
    PlanRecord* record = m_document.edit().planRecords.find(path);
    if (!record)
        return;
    bool changed = false;
    auto take = [&changed](QString& field, const std::optional<QString>& value) {
        if (given(value) && *value != field) {
            field = *value;
            changed = true;
        }
    };
    take(record->projectId, projectId);
    take(record->planId, planId);
    take(record->revisionId, revisionId);
    if (revision && !revision->trimmed().isEmpty() && revision->trimmed() != record->revision) {
        record->revision = revision->trimmed();
        changed = true;
    }
    if (changed)
        scheduleSave();
}

void PlanViewerSession::rehomePlan(const QString& oldPath, const QString& newPath)
{
    // The new state is worked out before the lists move, while the plan's data is still filed
    // under the old path.
    const ordered_json moved = PlanIdentity::rehome(m_persistence->currentProjectStateData(), {{oldPath, newPath}});
    // The plan's list objects go with it, so undo entries and drags on them still act on its records.
    PlanStateDocument& doc = m_document.edit();
    const auto moveLists = [&doc](const QString& from, const QString& to) {
        moveListKey(doc.measurementsByPlan, from, to);
        moveListKey(doc.localScaleRegionsByPlan, from, to);
        moveListKey(doc.markupsByPlan, from, to);
        moveListKey(doc.adjustmentsByPlan, from, to);
        moveListKey(doc.projectObjectsByPlan, from, to);
        moveListKey(doc.roomsByPlan, from, to);
    };
    moveLists(oldPath, newPath);
    try {
        m_persistence->applyStateData(moved);
        m_state.restoringView = false;
    } catch (const std::exception&) {
        // If the new state cannot be applied, the lists go back to the old path, so the error
        // leaves them where they were before the attempt.
        moveLists(newPath, oldPath);
        ErrorLog::info(QStringLiteral("ZARNOVA Plan konnte nicht umgezogen werden: ") +
                       ErrorLog::describe(std::current_exception()));
        return;
    }
    PlanStateDocument* document = &m_document.edit();
    // The paths are captured by value, so the callback handed to the history does not depend on
    // the parameters of this call.
    const auto renamed = [document, oldPath, newPath] {
        PlanStateDocument& d = *document;
        renamePlanPath(d.measurementsByPlan, oldPath, newPath);
        renamePlanPath(d.markupsByPlan, oldPath, newPath);
        renamePlanPath(d.roomsByPlan, oldPath, newPath);
        renamePlanPath(d.projectObjectsByPlan, oldPath, newPath);
    };
    m_history.followEveryAction(renamed);
    scheduleSave();
    if (!m_closed)
        showSnack(QStringLiteral("Plan wurde an einem neuen Ort gefunden – Messungen, Räume, Markups und Vorgänge "
                                 "wurden übernommen."));
}

// ---- Availability ----

PdfAvailability PlanViewerSession::testPdfFile(const QString& path)
{
    // A file that is not there is kept apart from one that cannot be opened, because only
    // "missing" makes pdfAvailability() ask the cloud for it.
    if (!QFileInfo::exists(path))
        return PdfAvailability::missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PdfAvailability::unreadable;
    // Only the last 256 KiB are searched, so large plans need not be read whole: a file of
    // 1,000,000 bytes is read from offset 737,856. A PDF names its encryption in the trailer,
    // which usually stands near the end. This is a plain byte search and not a parse of the file.
    constexpr qint64 window = 262144;
    const qint64 length = file.size();
    const qint64 start = length > window ? length - window : 0;
    if (!file.seek(start))
        return PdfAvailability::unreadable;
    const QByteArray tail = file.read(length - start);
    if (tail.size() != length - start)
        return PdfAvailability::unreadable;
    return tail.contains(QByteArrayLiteral("/Encrypt")) ? PdfAvailability::encrypted : PdfAvailability::available;
}

PdfAvailability PlanViewerSession::pdfAvailability(const QString& path)
{
    // Each path is tested on disk once and then answered from the map, which keeps repeated calls
    // cheap. A file that changes later is noticed only after recheckPdf().
    const auto it = m_state.availabilityByPath.constFind(path);
    if (it != m_state.availabilityByPath.constEnd())
        return *it;
    const PdfAvailability availability = testPdfFile(path);
    if (availability == PdfAvailability::missing)
        m_exports->fetchFromCloud(path);
    // A missing file is remembered too, so repeated calls do not ask the cloud again until the
    // entry is removed.
    m_state.availabilityByPath.insert(path, availability);
    return availability;
}

void PlanViewerSession::recheckPdf(const QString& path)
{
    m_state.availabilityByPath.remove(path);
    refresh();
}

// Overwrites the result of testPdfFile(), which cannot tell whether a file can be drawn. The entry
// stays until recheckPdf() removes it.
void PlanViewerSession::markPdfDamaged(const QString& path)
{
    ErrorLog::error(QStringLiteral("Planviewer: „%1“ ließ sich nicht in der Zeitgrenze zeichnen und wird als "
                                   "beschädigt angezeigt.")
                        .arg(path));
    m_state.availabilityByPath.insert(path, PdfAvailability::unreadable);
    refresh();
}

void PlanViewerSession::reloadPdfViewer()
{
    // The availability entries stay as they are, so a file marked as damaged needs recheckPdf()
    // instead.
    ++m_state.pdfViewerGeneration;
    refresh();
}

// ---- State document ----

// The media and preset operations the shared tool bars call, which cannot reach the markups.
void PlanViewerSession::deleteSelectedMedia()
{
    m_markups->deleteSelectedMedia();
}

// ---- Saving ----

void PlanViewerSession::scheduleSave()
{
    m_persistence->scheduleSave();
}

bool PlanViewerSession::savePending() const
{
    return m_persistence->savePending();
}

// The order matters: take the last view, stop listening to the viewer, write the final save, and
// only then mark the session as closed. Further calls return at once, so the page and the
// destructor may both call it.
void PlanViewerSession::closeDown()
{
    if (m_closed)
        return;
    captureActiveViewState();
    // A view change reported from here on would schedule another save behind the final one.
    disconnect(&m_pdfController, nullptr, this, nullptr);
    m_persistence->stopAndWriteFinalSave();
    // Set after the final save, so changes and messages raised while it is being written still
    // reach the views and the host.
    m_closed = true;
    // The final save must be on disk before the window or the process goes away.
    ZarnAsync::waitForIdle();
    // Only now may a sync take this project's state.
    if (m_started)
        PlanviewerCloud::viewerClosed(m_params.projectId);
}

void PlanViewerSession::flushSave(std::function<void()> done)
{
    m_persistence->flushSave(std::move(done));
}

void PlanViewerSession::reloadState()
{
    m_persistence->reloadState();
}
