#include "planviewer/page/plan_viewer_session.h"

#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/plan_thumbnail_cache.h"

#include <QTimer>

#include <algorithm>

// ---- Navigation and layout ----

void PlanViewerSession::goToPlanPage(int pageNumber)
{
    if (!m_pdfController.isReady() || m_pdfController.pageCount() <= 0)
        return;
    m_pdfController.goToPage(std::clamp(pageNumber, 1, m_pdfController.pageCount()));
}

void PlanViewerSession::stepPlanPage(int delta)
{
    m_pdfController.stepPage(delta);
}

void PlanViewerSession::fitPlanToView()
{
    if (!activePlanPath() || !m_pdfController.isReady())
        return;
    m_pdfController.fitPage(m_pdfController.currentPageNumber().value_or(1));
}

void PlanViewerSession::zoomPlanIn()
{
    m_pdfController.zoomIn();
}

void PlanViewerSession::zoomPlanOut()
{
    m_pdfController.zoomOut();
}

void PlanViewerSession::togglePageStrip()
{
    // Kept across plans and pages; the strip shows only on documents of more than one page.
    m_state.pageStripOpen = !m_state.pageStripOpen;
    notify(PlanChange::view);
}

void PlanViewerSession::togglePlanFocusMode()
{
    PlanStateDocument& doc = m_state.document;
    if (doc.planFocusMode) {
        exitPlanFocusMode();
        return;
    }
    doc.focusRestoreLeftPanel = doc.leftPanelVisible;
    doc.focusRestoreRightPanel = doc.rightPanelVisible;
    doc.leftPanelVisible = false;
    doc.rightPanelVisible = false;
    doc.planFocusMode = true;
    refresh();
    scheduleSave();
}

void PlanViewerSession::exitPlanFocusMode()
{
    PlanStateDocument& doc = m_state.document;
    if (!doc.planFocusMode)
        return;
    doc.planFocusMode = false;
    doc.leftPanelVisible = doc.focusRestoreLeftPanel;
    doc.rightPanelVisible = doc.focusRestoreRightPanel;
    refresh();
    scheduleSave();
}

namespace {

void togglePanel(PlanStateDocument& doc, bool& visible)
{
    visible = !visible;
    // Nothing is restored: the panel the user did not touch stays as it is.
    if (visible && doc.planFocusMode)
        doc.planFocusMode = false;
}

} // namespace

void PlanViewerSession::toggleLeftPanel()
{
    togglePanel(m_state.document, m_state.document.leftPanelVisible);
    refresh();
    scheduleSave();
}

void PlanViewerSession::toggleRightPanel()
{
    togglePanel(m_state.document, m_state.document.rightPanelVisible);
    refresh();
    scheduleSave();
}

void PlanViewerSession::toggleQuantityLegend()
{
    m_state.document.showQuantityLegend = !m_state.document.showQuantityLegend;
    refresh();
    scheduleSave();
}

bool PlanViewerSession::splitViewShown() const
{
    return m_state.splitViewEnabled && !m_state.revisionOverlayEnabled;
}

void PlanViewerSession::openTextSearch()
{
    // The query stays: the bar opens with the last one.
    if (!activePlanPath())
        return;
    m_state.textSearchOpen = true;
    refresh();
}

void PlanViewerSession::closeTextSearch()
{
    // The searcher and the query stay until the document changes.
    if (m_textSearcher)
        m_textSearcher->resetTextSearch();
    m_state.textSearchOpen = false;
    refresh();
    if (m_host)
        m_host->focusPlanArea();
}

PdfTextSearcher* PlanViewerSession::ensureTextSearcher()
{
    if (m_textSearcher)
        return m_textSearcher;
    if (!m_pdfController.isReady())
        return nullptr;
    m_textSearcher = new PdfTextSearcher(&m_pdfController, this);
    connect(m_textSearcher, &PdfTextSearcher::changed, this, &PlanViewerSession::textSearchChanged);
    return m_textSearcher;
}

void PlanViewerSession::onTextSearchChanged(const QString& text)
{
    m_state.textSearchQuery = text;
    PdfTextSearcher* searcher = ensureTextSearcher();
    if (!searcher)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        searcher->resetTextSearch();
    else
        searcher->startTextSearch(trimmed);
}

void PlanViewerSession::resetTextSearcherForNewDocument()
{
    if (m_textSearcher) {
        // Deferred: the report may come from within one of the searcher's own calls.
        m_textSearcher->disconnect(this);
        m_textSearcher->resetTextSearch();
        m_textSearcher->deleteLater();
        m_textSearcher = nullptr;
        emit textSearchChanged();
    }
    if (!m_state.textSearchOpen || m_state.textSearchQuery.trimmed().isEmpty())
        return;
    // After the next frame: the new document's view is laid out by then.
    QTimer::singleShot(0, this, [this] {
        if (!m_state.textSearchOpen || m_state.textSearchQuery.trimmed().isEmpty())
            return;
        if (PdfTextSearcher* searcher = ensureTextSearcher())
            searcher->startTextSearch(m_state.textSearchQuery, true);
    });
}

PlanThumbnailCache& PlanViewerSession::thumbnailCache()
{
    if (!m_thumbnailCache)
        m_thumbnailCache = new PlanThumbnailCache(this);
    return *m_thumbnailCache;
}

// ---- Points in progress ----

bool PlanViewerSession::undoLastPolygonPoint()
{
    if (!m_state.polygonPoints.isEmpty())
        m_state.polygonPoints.removeLast();
    else if (m_state.roomTracing && !m_state.tracePoints.isEmpty())
        m_state.tracePoints.removeLast();
    else if (!m_state.anglePoints.isEmpty())
        m_state.anglePoints.removeLast();
    else
        return false;
    refresh();
    return true;
}
