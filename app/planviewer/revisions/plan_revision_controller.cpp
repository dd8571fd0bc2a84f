/*
 * Compares two open plan PDFs as revisions: it picks the pair, shows one over the other, aligns
 * them by two reference points on each, searches for changed regions and records links between
 * revisions. The old plan is the tab at splitViewIndex and the new one is the active tab, so
 * choosing a pair means setting both. Alignment expects two points on the new plan first, then the
 * same two on the old. The search runs on a worker with documents of its own; m_generation, raised
 * by a new pair or a new alignment, lets it discard regions that no longer fit.
 */
#include "planviewer/revisions/plan_revision_controller.h"

#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/pdf/pdf_engine.h"
#include "core/plan/revision_change_detector.h"
#include "core/plans/plan_folder_scan.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// Limits for setRevisionOverlayOpacity: the stored value never reaches fully transparent or fully
// opaque.
constexpr double minOverlayOpacity = 0.05;
constexpr double maxOverlayOpacity = 0.95;

// Ready with at least one laid-out page.
bool viewerReady(const PdfViewerController& controller)
{
    // The second condition is what makes pageRects().first() valid, so check this before calling
    // viewPoint or reading the first rectangle.
    return controller.isReady() && !controller.pageRects().isEmpty();
}

// A page point of page 1 in the viewer's view coordinates.
std::optional<QPointF> viewPoint(const PdfViewerController& controller, const QPointF& pagePoint)
{
    // Page points are relative to the top-left of page 1, so the page's origin is added first.
    // With the page at (10, 20), the page point (100, 50) becomes the document point (110, 70).
    // Requires viewerReady; the result is empty when the controller cannot map the point.
    return controller.documentToLocal(pagePoint + controller.pageRects().first().topLeft());
}

// The plan at a holds a later revision than the one at b, by their records' revision labels.
bool laterRevision(const PlanStateDocument& doc, int a, int b)
{
    // value() gives an empty path for an index out of range. If either plan has no record the
    // answer is false, and the caller keeps the order it had.
    const PlanRecord* first = doc.planRecords.find(doc.openPdfPaths.value(a));
    const PlanRecord* second = doc.planRecords.find(doc.openPdfPaths.value(b));
    return first && second &&
           PlanFolderScan::compareRevisions(first->revision.trimmed(), second->revision.trimmed()) > 0;
}

} // namespace

PlanRevisionController::PlanRevisionController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanRevisionController::state()
{
    return m_parts.state;
}

PlanSelection& PlanRevisionController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanRevisionController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanRevisionController::selection() const
{
    return m_parts.selection;
}

// Returns (old, new), or nothing with fewer than two tabs. Stale indexes are brought into range:
// with three tabs, splitViewIndex 5 and active tab 1 the result is (2, 1). Both may name the same
// tab; callers that need two different plans must check for that.
std::optional<std::pair<int, int>> PlanRevisionController::revisionComparisonIndexes() const
{
    const int count = int(m_parts.document.data().openPdfPaths.size());
    if (count < 2)
        return std::nullopt;
    const int active = m_parts.document.data().activePdfIndex;
    const int newIndex = active >= 0 && active < count ? active : 0;
    return std::pair(std::clamp(state().splitViewIndex, 0, count - 1), newIndex);
}

// Mode "new" is excluded even while the overlay is enabled; alignment switches to it for picking
// points on the new revision.
bool PlanRevisionController::revisionComparisonCoversPlanArea() const
{
    return state().loaded && state().revisionOverlayEnabled && revisionComparisonIndexes() &&
           state().revisionCompareMode != QLatin1String("new");
}

// A plan without a record falls back to its tab name and revision "A", so "EG.pdf" is shown as
// "EG.pdf · REV A".
QString PlanRevisionController::revisionComparisonLabel(int index) const
{
    const PlanStateDocument& doc = m_parts.document.data();
    const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.value(index));
    const QString title = record ? record->title : doc.openPdfNames.value(index);
    return title + QStringLiteral(" · REV ") + (record ? record->revision : QStringLiteral("A"));
}

// Proposes a pair, lets the user change it and then starts the comparison afresh. No comparison
// state changes until the answer has passed the checks, so a cancel leaves a running comparison as
// it was.
void PlanRevisionController::chooseOverlayComparison()
{
    if (m_parts.viewer.closed())
        return;
    const PlanStateDocument& doc = m_parts.document.data();
    const int count = int(doc.openPdfPaths.size());
    if (count < 2) {
        m_parts.viewer.showSnack(QStringLiteral("Öffne zuerst mindestens zwei Planrevisionen."));
        return;
    }
    if (!m_parts.viewer.host())
        return;
    // The result can be dereferenced because the count check above guarantees two tabs.
    auto [oldIndex, newIndex] = *revisionComparisonIndexes();
    // When both indexes name the same tab, the first tab is proposed as the old one, or the second
    // if the first is already the new one.
    if (oldIndex == newIndex)
        oldIndex = newIndex == 0 ? 1 : 0;
    // The later revision is the new one, whichever of the two tabs is active (an older revision is
    // often opened after the current one to compare them).
    if (laterRevision(doc, oldIndex, newIndex))
        std::swap(oldIndex, newIndex);
    // Built in tab order, so a label's position is also its tab index.
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.at(i));
        labels << doc.openPdfNames.value(i) + QStringLiteral(" · REV ") +
                      (record ? record->revision : QStringLiteral("A"));
    }
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    // Mind the order: the dialog is given the new index before the old one but answers with (old,
    // new).
    const std::optional<std::pair<int, int>> chosen =
        m_parts.viewer.host()->askRevisionLink(labels, newIndex, oldIndex);
    if (!self || !chosen || m_parts.viewer.closed())
        return;
    const auto [chosenOld, chosenNew] = *chosen;
    // The plans may have been closed while the dialog was open.
    const int now = int(m_parts.document.data().openPdfPaths.size());
    if (chosenOld == chosenNew || chosenOld < 0 || chosenNew < 0 || chosenOld >= now || chosenNew >= now)
        return;

    // Has to come before the tab changes, while the view on screen still belongs to the active
    // tab.
    m_parts.viewer.captureActiveViewState();
    // A search still running was started for the previous pair; the raised number makes it drop
    // its regions.
    ++m_generation;
    state().splitViewIndex = chosenOld;
    state().revisionCompareMode = QStringLiteral("overlay");
    state().revisionOverlayEnabled = true;
    state().splitViewEnabled = false;
    // Regions and reference points were taken from the previous pair and mean nothing for this
    // one, so they go along with an unfinished capture.
    state().revisionChangeRegions = {};
    state().revisionAlignNewPoints = {};
    state().revisionAlignOldPoints = {};
    state().revisionAlignmentCapture = false;
    if (chosenNew != m_parts.document.data().activePdfIndex) {
        // Restores the new plan's stored view and schedules the save of the active tab.
        m_parts.viewer.activatePdfIndex(chosenNew);
    } else {
        // The new plan is already the active tab, so no switch will restore the view captured
        // above.
        m_parts.viewer.restoreActiveViewState();
    }
    m_parts.viewer.notify(PlanChange::view);
    // The old revision takes the new one's centre and zoom once both viewers are ready.
    for (const int delay : {120, 300, 700}) {
        // Three attempts, since the time the viewers need is not known. Each checks again, because
        // the comparison may have been closed in the meantime, and the lifetime object cancels the
        // timers when it is destroyed.
        QTimer::singleShot(delay, m_parts.viewer.lifetime(), [this] {
            if (!m_parts.viewer.closed() && state().revisionOverlayEnabled)
                m_parts.viewer.syncOverlayView();
        });
    }
}

// The modes this controller sets itself are "overlay", "new" and "old".
void PlanRevisionController::setRevisionCompareMode(const QString& mode)
{
    if (m_parts.viewer.closed() || state().revisionCompareMode == mode)
        return;
    state().revisionCompareMode = mode;
    m_parts.viewer.notify(PlanChange::view);
}

void PlanRevisionController::setRevisionOverlayOpacity(double opacity)
{
    // Clamped before the comparison: a request for 1.0 while 0.95 is stored becomes 0.95 again and
    // notifies nobody.
    opacity = std::clamp(opacity, minOverlayOpacity, maxOverlayOpacity);
    if (m_parts.viewer.closed() || state().overlayOpacity == opacity)
        return;
    state().overlayOpacity = opacity;
    m_parts.viewer.notify(PlanChange::view);
}

// Only the enabled flag falls. The chosen pair, the reference points and the regions found stay in
// the page state.
void PlanRevisionController::closeRevisionComparison()
{
    if (m_parts.viewer.closed() || !state().revisionOverlayEnabled)
        return;
    state().revisionOverlayEnabled = false;
    m_parts.viewer.notify(PlanChange::view);
}

// Starts the capture that captureRevisionAlignmentPoint continues click by click. Both point lists
// must be emptied here, because their sizes tell that method which plan's turn it is.
void PlanRevisionController::startRevisionAlignment()
{
    if (m_parts.viewer.closed())
        return;
    // A running search was handed the former points, so its result is no longer wanted.
    ++m_generation;
    state().revisionAlignmentCapture = true;
    state().revisionAlignNewPoints = {};
    state().revisionAlignOldPoints = {};
    state().revisionChangeRegions = {};
    state().revisionCompareMode = QStringLiteral("new");
    m_parts.viewer.notify(PlanChange::view);
    m_parts.viewer.showSnack(
        QStringLiteral("Wähle zuerst zwei weit auseinanderliegende Punkte auf der neuen Revision."));
}

// Takes one point per call, and the stage follows from the number of points held: the first two go
// to the new revision, the next two to the old one. The second point switches the display to
// "old"; the fourth ends the capture and returns to "overlay".
void PlanRevisionController::captureRevisionAlignmentPoint(const QPointF& globalPosition)
{
    if (m_parts.viewer.closed() || !state().revisionOverlayEnabled || !state().revisionAlignmentCapture)
        return;
    const bool onNew = state().revisionAlignNewPoints.size() < 2;
    const PdfViewerController& controller =
        onNew ? m_parts.viewer.pdfController() : m_parts.viewer.comparisonPdfController();
    // A click that comes too early is not counted, so the stage stays the same and the user can
    // repeat it.
    if (!viewerReady(controller)) {
        m_parts.viewer.showSnack(
            QStringLiteral("Referenzpunkt konnte nicht übernommen werden. Bitte erneut versuchen."));
        return;
    }
    const std::optional<QPointF> document = controller.globalToDocument(globalPosition);
    if (!document)
        return;
    // Stored relative to page 1, so the point stays valid when the view is panned or zoomed. With
    // the page at (10, 20), the document point (110, 70) is kept as (100, 50); viewPoint goes the
    // other way.
    const QPointF point = *document - controller.pageRects().first().topLeft();
    if (onNew) {
        QList<QPointF> points = state().revisionAlignNewPoints;
        points.append(point);
        state().revisionAlignNewPoints = points;
        if (points.size() == 2)
            state().revisionCompareMode = QStringLiteral("old");
        m_parts.viewer.notify(PlanChange::view);
        if (points.size() == 2)
            m_parts.viewer.showSnack(
                QStringLiteral("Wähle jetzt dieselben zwei Punkte in gleicher Reihenfolge auf der alten Revision."));
        return;
    }
    QList<QPointF> points = state().revisionAlignOldPoints;
    points.append(point);
    state().revisionAlignOldPoints = points;
    if (points.size() == 2) {
        state().revisionAlignmentCapture = false;
        state().revisionCompareMode = QStringLiteral("overlay");
    }
    m_parts.viewer.notify(PlanChange::view);
    if (points.size() == 2)
        m_parts.viewer.showSnack(QStringLiteral("Zwei-Punkt-Ausrichtung wurde angewendet."));
}

// Worked out from the current views on each call, since the same page points land elsewhere after
// panning or zooming. Points are paired by order, first with first and second with second. Empty
// until all four are set, both viewers are ready and every point can be mapped.
std::optional<QTransform> PlanRevisionController::alignedOldRevisionTransform() const
{
    const QList<QPointF>& newPoints = state().revisionAlignNewPoints;
    const QList<QPointF>& oldPoints = state().revisionAlignOldPoints;
    if (newPoints.size() != 2 || oldPoints.size() != 2 || !viewerReady(m_parts.viewer.pdfController()) ||
        !viewerReady(m_parts.viewer.comparisonPdfController()))
        return std::nullopt;
    const std::optional<QPointF> n1 = viewPoint(m_parts.viewer.pdfController(), newPoints[0]);
    const std::optional<QPointF> n2 = viewPoint(m_parts.viewer.pdfController(), newPoints[1]);
    const std::optional<QPointF> o1 = viewPoint(m_parts.viewer.comparisonPdfController(), oldPoints[0]);
    const std::optional<QPointF> o2 = viewPoint(m_parts.viewer.comparisonPdfController(), oldPoints[1]);
    if (!n1 || !n2 || !o1 || !o2)
        return std::nullopt;
    return RevisionAlignmentService::matrix(*n1, *n2, *o1, *o2);
}

void PlanRevisionController::clearRevisionChangeRegions()
{
    // With no regions there is nothing to clear and no notification is sent. The reference points
    // stay, so a new search can use the same alignment.
    if (m_parts.viewer.closed() || state().revisionChangeRegions.isEmpty())
        return;
    state().revisionChangeRegions = {};
    m_parts.viewer.notify(PlanChange::revisions);
}

// Only one search runs at a time: the flag set below turns further calls away until finished
// clears it. The paths and points are gathered here, before the worker starts.
void PlanRevisionController::detectRevisionChanges()
{
    if (m_parts.viewer.closed() || state().revisionChangeDetectionRunning)
        return;
    const std::optional<std::pair<int, int>> indexes = revisionComparisonIndexes();
    if (!indexes || !viewerReady(m_parts.viewer.pdfController()) ||
        !viewerReady(m_parts.viewer.comparisonPdfController()) || !m_parts.viewer.pdfController().document() ||
        !m_parts.viewer.comparisonPdfController().document()) {
        m_parts.viewer.showSnack(QStringLiteral("Beide Revisionen müssen vollständig geladen sein."));
        return;
    }
    // The worker opens documents of its own: the viewers' documents stay on the UI thread.
    const QString newPath = m_parts.viewer.pdfController().document()->path();
    const QString oldPath = m_parts.viewer.comparisonPdfController().document()->path();
    // Copies for the worker, so points changed during the search do not reach it.
    const QList<QPointF> newPoints = state().revisionAlignNewPoints;
    const QList<QPointF> oldPoints = state().revisionAlignOldPoints;
    // Compared again when the result arrives: if the search starts at 3 and a new alignment raises
    // the number to 4, its regions are discarded.
    const int generation = m_generation;
    state().revisionChangeDetectionRunning = true;
    m_parts.viewer.notify(PlanChange::revisions);
    // Shared by the success and the failure callback, so both release the flag and update the
    // display in the same way.
    const auto finished = [this] {
        state().revisionChangeDetectionRunning = false;
        m_parts.viewer.notify(PlanChange::revisions);
    };
    ZarnTask::run(
        m_parts.viewer.lifetime(),
        [newPath, oldPath, newPoints, oldPoints] {
            const std::unique_ptr<PdfEngine> newPdf = PdfEngine::open(newPath, PdfEngine::Use::viewer);
            const std::unique_ptr<PdfEngine> oldPdf = PdfEngine::open(oldPath, PdfEngine::Use::viewer);
            // Only the first page of each file is compared, so both must have at least one.
            if (newPdf->pageCount() < 1 || oldPdf->pageCount() < 1)
                throw RevisionChangeDetectionException(
                    QStringLiteral("Die Revisionen konnten nicht für den Vergleich gerendert werden."));
            return RevisionChangeDetector::detect(RevisionChangePage::fromPdf(*newPdf, 0), newPoints,
                                                  RevisionChangePage::fromPdf(*oldPdf, 0), oldPoints);
        },
        [this, generation, finished](const QList<RevisionChangeRegion>& regions) {
            if (m_parts.viewer.closed())
                return;
            // An outdated result is dropped without a message, but finished still runs below so
            // that a new search can start.
            if (generation == m_generation) {
                state().revisionChangeRegions = regions;
                // A region that is not added counts as removed: with five regions, three of them
                // added, the message reports 3 new and 2 removed.
                const auto added = std::count_if(regions.begin(), regions.end(),
                                                 [](const RevisionChangeRegion& region) { return region.added; });
                m_parts.viewer.showSnack(
                    QStringLiteral("Änderungsprüfung abgeschlossen: %1 neue und %2 entfernte Bereiche.")
                        .arg(added)
                        .arg(regions.size() - added));
            }
            finished();
        },
        [this, finished](std::exception_ptr error) {
            if (m_parts.viewer.closed())
                return;
            // Rethrown to tell the failures apart: the detection's own exception carries a text
            // that can be shown as it is, while others get a prefix that says what failed.
            try {
                std::rethrow_exception(error);
            } catch (const RevisionChangeDetectionException& failure) {
                m_parts.viewer.showSnack(failure.message());
            } catch (...) {
                m_parts.viewer.showSnack(QStringLiteral("Änderungen konnten nicht ausgewertet werden: ") +
                                         ZarnFailure::message(error));
            }
            finished();
        });
}

// Records in the document that one plan replaces another, then shows the two side by side. Unlike
// chooseOverlayComparison, which changes page state, this adds a revision link and sets the status
// of both records.
void PlanRevisionController::linkRevision()
{
    if (m_parts.viewer.closed())
        return;
    PlanStateDocument& doc = m_parts.document.edit();
    const int count = int(doc.openPdfPaths.size());
    if (count < 2) {
        m_parts.viewer.showSnack(QStringLiteral("Öffne zuerst mindestens zwei Planrevisionen."));
        return;
    }
    if (!m_parts.viewer.host())
        return;
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << doc.openPdfNames.value(i);
    const int active = doc.activePdfIndex >= 0 && doc.activePdfIndex < count ? doc.activePdfIndex : 0;
    // The active tab is proposed as the old plan and the first other tab as the new one: with tab
    // 0 active that is tab 1, otherwise tab 0.
    const int preselectedNew = active == 0 ? 1 : 0;
    const std::optional<std::pair<int, int>> chosen =
        m_parts.viewer.host()->askRevisionLink(labels, preselectedNew, active);
    if (!chosen || m_parts.viewer.closed())
        return;
    const auto [oldIndex, newIndex] = *chosen;
    // The plans may have been closed while the dialog was open.
    if (oldIndex == newIndex || oldIndex < 0 || newIndex < 0 || oldIndex >= doc.openPdfPaths.size() ||
        newIndex >= doc.openPdfPaths.size())
        return;
    const QString oldPath = doc.openPdfPaths.at(oldIndex);
    const QString newPath = doc.openPdfPaths.at(newIndex);
    PlanRecord* oldRecord = doc.planRecords.find(oldPath);
    PlanRecord* newRecord = doc.planRecords.find(newPath);
    // Both records are needed for their revision labels and statuses; if either is missing,
    // nothing is changed.
    if (!oldRecord || !newRecord)
        return;

    m_parts.viewer.captureActiveViewState();
    PlanRevisionLink link;
    link.id = QString::number(ZarnIdFactory::uniqueMicros());
    link.oldPlanPath = oldPath;
    link.newPlanPath = newPath;
    // The labels are stored in the link itself, so it still names these revisions if the records
    // are changed later.
    link.oldRevision = oldRecord->revision;
    link.newRevision = newRecord->revision;
    link.createdAt = ZarnClock::nowLocal();
    doc.revisionLinks.push_back(std::move(link));
    // Only the two chosen records get a new status; other plans keep theirs.
    oldRecord->status = QStringLiteral("Archiviert");
    newRecord->status = QStringLiteral("Aktuell");
    // Together with the tab switch below this gives the pair that revisionComparisonIndexes
    // reports: old plan at splitViewIndex, new plan active.
    state().splitViewIndex = oldIndex;
    state().splitViewEnabled = true;
    // Switching the tab restores the new plan's stored view and schedules the save.
    m_parts.viewer.activatePdfIndex(newIndex);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}
