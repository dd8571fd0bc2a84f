// The revision comparison: choosing the two revisions, the two-point alignment and the change
// detection. The comparison view itself is RevisionComparisonView.
#include "core/diagnostics/failure_report.h"
#include "core/pdf/pdf_engine.h"
#include "core/plan/revision_change_detector.h"
#include "core/plans/plan_folder_scan.h"
#include "core/util/zarn_task.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// Neither end hides a revision completely: at 0.05 a trace of the old plan remains, at 0.95 the
// new one still shows through.
constexpr double minOverlayOpacity = 0.05;
constexpr double maxOverlayOpacity = 0.95;

// Ready with at least one laid-out page.
bool viewerReady(const PdfViewerController& controller)
{
    // Code that takes pageRects().first() relies on this check, because first() on an empty list
    // is undefined.
    return controller.isReady() && !controller.pageRects().isEmpty();
}

// A page point of page 1 in the viewer's view coordinates.
std::optional<QPointF> viewPoint(const PdfViewerController& controller, const QPointF& pagePoint)
{
    // Alignment points are kept relative to the page's top-left corner, so the corner is added
    // back to get document coordinates. With the corner at (20, 20), the page point (100, 50)
    // becomes (120, 70) before the view mapping. The caller must have checked viewerReady.
    return controller.documentToLocal(pagePoint + controller.pageRects().first().topLeft());
}

// The plan at a holds a later revision than the one at b, by their records' revision labels.
bool laterRevision(const PlanStateDocument& doc, int a, int b)
{
    const PlanRecord* first = doc.planRecords.find(doc.openPdfPaths.value(a));
    const PlanRecord* second = doc.planRecords.find(doc.openPdfPaths.value(b));
    // A missing record on either side or equal labels give false, so the caller then keeps its
    // order.
    return first && second &&
           PlanFolderScan::compareRevisions(first->revision.trimmed(), second->revision.trimmed()) > 0;
}

} // namespace

// The active plan counts as the new revision and splitViewIndex names the old one. Nothing here
// keeps the two apart: both can be the same index, which chooseOverlayComparison resolves for its
// preselection.
std::optional<std::pair<int, int>> PlanViewerSession::revisionComparisonIndexes() const
{
    const int count = int(m_state.document.openPdfPaths.size());
    if (count < 2)
        return std::nullopt;
    const int active = m_state.document.activePdfIndex;
    const int newIndex = active >= 0 && active < count ? active : 0;
    // A split index left over from more open plans is pulled into range: with three plans open, 5
    // becomes 2.
    return std::pair(std::clamp(m_state.splitViewIndex, 0, count - 1), newIndex);
}

bool PlanViewerSession::revisionComparisonCoversPlanArea() const
{
    // Only the mode "new" leaves the plan area in view; with any other mode the old revision lies
    // on it.
    return m_state.loaded && m_state.revisionOverlayEnabled && revisionComparisonIndexes() &&
           m_state.revisionCompareMode != QLatin1String("new");
}

QString PlanViewerSession::revisionComparisonLabel(int index) const
{
    const PlanStateDocument& doc = m_state.document;
    const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.value(index));
    const QString title = record ? record->title : doc.openPdfNames.value(index);
    // A plan without a record is labelled as revision A.
    return title + QStringLiteral(" · REV ") + (record ? record->revision : QStringLiteral("A"));
}

// Preselects a sensible pair, lets the user confirm or change it, then resets everything that
// belonged to the former pair before showing the overlay. Nothing in the state changes until the
// answer has passed all checks.
void PlanViewerSession::chooseOverlayComparison()
{
    if (m_closed)
        return;
    const PlanStateDocument& doc = m_state.document;
    const int count = int(doc.openPdfPaths.size());
    if (count < 2) {
        showSnack(QStringLiteral("Öffne zuerst mindestens zwei Planrevisionen."));
        return;
    }
    if (!m_host)
        return;
    // The pair exists here, since fewer than two plans have already led to a return.
    auto [oldIndex, newIndex] = *revisionComparisonIndexes();
    if (oldIndex == newIndex)
        oldIndex = newIndex == 0 ? 1 : 0;
    // The later revision is the new one, whichever of the two tabs is active (an older revision is
    // often opened after the current one to compare them).
    if (laterRevision(doc, oldIndex, newIndex))
        std::swap(oldIndex, newIndex);
    // One label for each open plan in tab order, so a position in this list is also a plan index
    // and the answer needs no translation.
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.at(i));
        labels << doc.openPdfNames.value(i) + QStringLiteral(" · REV ") +
                      (record ? record->revision : QStringLiteral("A"));
    }
    const QPointer<PlanViewerSession> self(this);
    // The new index is passed first, but the answer holds the old one first.
    const std::optional<std::pair<int, int>> chosen = m_host->askRevisionLink(labels, newIndex, oldIndex);
    // self is tested first: if the session was destroyed while the dialog was open, reading
    // m_closed would touch freed memory.
    if (!self || !chosen || m_closed)
        return;
    const auto [chosenOld, chosenNew] = *chosen;
    // The plans may have been closed while the dialog was open.
    const int now = int(m_state.document.openPdfPaths.size());
    if (chosenOld == chosenNew || chosenOld < 0 || chosenNew < 0 || chosenOld >= now || chosenNew >= now)
        return;

    // Must run before the active plan changes, as both branches below bring back a stored view.
    captureActiveViewState();
    // A detection still running for the former pair finds another generation when it ends and
    // drops its regions.
    ++m_revisionGeneration;
    m_state.splitViewIndex = chosenOld;
    m_state.revisionCompareMode = QStringLiteral("overlay");
    m_state.revisionOverlayEnabled = true;
    m_state.splitViewEnabled = false;
    // Regions and points are positions on the pages of the former pair and mean nothing on the new
    // one.
    m_state.revisionChangeRegions = {};
    m_state.revisionAlignNewPoints = {};
    m_state.revisionAlignOldPoints = {};
    m_state.revisionAlignmentCapture = false;
    if (chosenNew != m_state.document.activePdfIndex) {
        // Restores the new plan's stored view and schedules the save of the active tab.
        activatePdfIndex(chosenNew);
    } else {
        restoreActiveViewState();
    }
    notify(PlanChange::view);
    // The old revision takes the new one's centre and zoom once both viewers are ready.
    for (const int delay : {120, 300, 700}) {
        // Each shot checks again, since the comparison can be closed within the 700 ms. Having
        // this as context object keeps a shot from firing after the session is destroyed.
        QTimer::singleShot(delay, this, [this] {
            if (!m_closed && m_state.revisionOverlayEnabled)
                syncOverlayView();
        });
    }
}

void PlanViewerSession::setRevisionCompareMode(const QString& mode)
{
    if (m_closed || m_state.revisionCompareMode == mode)
        return;
    m_state.revisionCompareMode = mode;
    notify(PlanChange::view);
}

void PlanViewerSession::setRevisionOverlayOpacity(double opacity)
{
    // Clamped before the comparison, so a value beyond the end changes nothing once the end is
    // reached: 0.99 at an opacity of 0.95 returns without a notification.
    opacity = std::clamp(opacity, minOverlayOpacity, maxOverlayOpacity);
    if (m_closed || m_state.overlayOpacity == opacity)
        return;
    m_state.overlayOpacity = opacity;
    notify(PlanChange::view);
}

void PlanViewerSession::closeRevisionComparison()
{
    if (m_closed || !m_state.revisionOverlayEnabled)
        return;
    // The generation is not raised here, so a detection still running delivers its regions.
    m_state.revisionOverlayEnabled = false;
    notify(PlanChange::view);
}

void PlanViewerSession::startRevisionAlignment()
{
    if (m_closed)
        return;
    // Regions found with the earlier points would not fit the new alignment, so a running
    // detection is made stale.
    ++m_revisionGeneration;
    m_state.revisionAlignmentCapture = true;
    m_state.revisionAlignNewPoints = {};
    m_state.revisionAlignOldPoints = {};
    m_state.revisionChangeRegions = {};
    // The new revision is shown alone because its two points are taken first; the old one follows
    // after the second press.
    m_state.revisionCompareMode = QStringLiteral("new");
    notify(PlanChange::view);
    showSnack(QStringLiteral("Wähle zuerst zwei weit auseinanderliegende Punkte auf der neuen Revision."));
}

// Takes four presses in a fixed order, two on the new revision and two on the old. The sizes of
// the two lists are the only record of progress, so clearing both starts over.
void PlanViewerSession::captureRevisionAlignmentPoint(const QPointF& globalPosition)
{
    if (m_closed || !m_state.revisionOverlayEnabled || !m_state.revisionAlignmentCapture)
        return;
    const bool onNew = m_state.revisionAlignNewPoints.size() < 2;
    const PdfViewerController& controller = onNew ? m_pdfController : m_comparisonPdfController;
    if (!viewerReady(controller)) {
        showSnack(QStringLiteral("Referenzpunkt konnte nicht übernommen werden. Bitte erneut versuchen."));
        return;
    }
    const std::optional<QPointF> document = controller.globalToDocument(globalPosition);
    // A position that has no document point is ignored and capture goes on, so the user can simply
    // press again.
    if (!document)
        return;
    // The reverse of viewPoint: without the page corner the point stays valid when the page is
    // laid out elsewhere.
    const QPointF point = *document - controller.pageRects().first().topLeft();
    if (onNew) {
        QList<QPointF> points = m_state.revisionAlignNewPoints;
        points.append(point);
        m_state.revisionAlignNewPoints = points;
        // The second new point brings the old revision to the front, where the next two presses
        // belong.
        if (points.size() == 2)
            m_state.revisionCompareMode = QStringLiteral("old");
        notify(PlanChange::view);
        if (points.size() == 2)
            showSnack(
                QStringLiteral("Wähle jetzt dieselben zwei Punkte in gleicher Reihenfolge auf der alten Revision."));
        return;
    }
    QList<QPointF> points = m_state.revisionAlignOldPoints;
    points.append(point);
    m_state.revisionAlignOldPoints = points;
    // The fourth press ends capture and returns to the overlay; from now on
    // alignedOldRevisionTransform has two full pairs to work with.
    if (points.size() == 2) {
        m_state.revisionAlignmentCapture = false;
        m_state.revisionCompareMode = QStringLiteral("overlay");
    }
    notify(PlanChange::view);
    if (points.size() == 2)
        showSnack(QStringLiteral("Zwei-Punkt-Ausrichtung wurde angewendet."));
}

std::optional<QTransform> PlanViewerSession::alignedOldRevisionTransform() const
{
    const QList<QPointF>& newPoints = m_state.revisionAlignNewPoints;
    const QList<QPointF>& oldPoints = m_state.revisionAlignOldPoints;
    if (newPoints.size() != 2 || oldPoints.size() != 2 || !viewerReady(m_pdfController) ||
        !viewerReady(m_comparisonPdfController))
        return std::nullopt;
    // The stored page points are converted at each call because both viewers pan and zoom on their
    // own. The result therefore holds only until one of the views changes.
    const std::optional<QPointF> n1 = viewPoint(m_pdfController, newPoints[0]);
    const std::optional<QPointF> n2 = viewPoint(m_pdfController, newPoints[1]);
    const std::optional<QPointF> o1 = viewPoint(m_comparisonPdfController, oldPoints[0]);
    const std::optional<QPointF> o2 = viewPoint(m_comparisonPdfController, oldPoints[1]);
    if (!n1 || !n2 || !o1 || !o2)
        return std::nullopt;
    // Points are paired by the order in which they were pressed, the first new one with the first
    // old one.
    return RevisionAlignmentService::matrix(*n1, *n2, *o1, *o2);
}

void PlanViewerSession::clearRevisionChangeRegions()
{
    if (m_closed || m_state.revisionChangeRegions.isEmpty())
        return;
    m_state.revisionChangeRegions = {};
    notify(PlanChange::revisions);
}

void PlanViewerSession::detectRevisionChanges()
{
    // One detection runs at a time; a second request is ignored until finished resets the flag.
    if (m_closed || m_state.revisionChangeDetectionRunning)
        return;
    const std::optional<std::pair<int, int>> indexes = revisionComparisonIndexes();
    if (!indexes || !viewerReady(m_pdfController) || !viewerReady(m_comparisonPdfController) ||
        !m_pdfController.document() || !m_comparisonPdfController.document()) {
        showSnack(QStringLiteral("Beide Revisionen müssen vollständig geladen sein."));
        return;
    }
    // The worker opens documents of its own: the viewers' documents stay on the UI thread.
    const QString newPath = m_pdfController.document()->path();
    const QString oldPath = m_comparisonPdfController.document()->path();
    // The worker gets copies of paths and points and touches no member, so the user can go on
    // changing the alignment meanwhile.
    const QList<QPointF> newPoints = m_state.revisionAlignNewPoints;
    const QList<QPointF> oldPoints = m_state.revisionAlignOldPoints;
    const int generation = m_revisionGeneration;
    m_state.revisionChangeDetectionRunning = true;
    notify(PlanChange::revisions);
    // Shared by the success and the failure handler, so that a failed detection also ends the
    // running state.
    const auto finished = [this] {
        m_state.revisionChangeDetectionRunning = false;
        notify(PlanChange::revisions);
    };
    ZarnTask::run(
        this,
        [newPath, oldPath, newPoints, oldPoints] {
            const std::unique_ptr<PdfEngine> newPdf = PdfEngine::open(newPath, PdfEngine::Use::viewer);
            const std::unique_ptr<PdfEngine> oldPdf = PdfEngine::open(oldPath, PdfEngine::Use::viewer);
            if (newPdf->pageCount() < 1 || oldPdf->pageCount() < 1)
                throw RevisionChangeDetectionException(
                    QStringLiteral("Die Revisionen konnten nicht für den Vergleich gerendert werden."));
            return RevisionChangeDetector::detect(RevisionChangePage::fromPdf(*newPdf, 0), newPoints,
                                                  RevisionChangePage::fromPdf(*oldPdf, 0), oldPoints);
        },
        [this, generation, finished](const QList<RevisionChangeRegion>& regions) {
            if (m_closed)
                return;
            // Regions of an earlier pair or alignment are dropped without a message, yet finished
            // still runs below so that a new detection can start.
            if (generation == m_revisionGeneration) {
                m_state.revisionChangeRegions = regions;
                // Whatever is not added counts as removed: 7 regions with 3 added are reported as
                // 3 new and 4 removed.
                const auto added = std::count_if(regions.begin(), regions.end(),
                                                 [](const RevisionChangeRegion& region) { return region.added; });
                showSnack(QStringLiteral("Änderungsprüfung abgeschlossen: %1 neue und %2 entfernte Bereiche.")
                              .arg(added)
                              .arg(regions.size() - added));
            }
            finished();
        },
        [this, finished](std::exception_ptr error) {
            if (m_closed)
                return;
            // Rethrown to tell the types apart: a detection failure carries a text of its own,
            // anything else gets a general introduction.
            try {
                std::rethrow_exception(error);
            } catch (const RevisionChangeDetectionException& failure) {
                showSnack(failure.message());
            } catch (...) {
                showSnack(QStringLiteral("Änderungen konnten nicht ausgewertet werden: ") +
                          ZarnFailure::message(error));
            }
            finished();
        });
}
