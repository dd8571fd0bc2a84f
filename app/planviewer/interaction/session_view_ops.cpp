/*
 * Carries out the commands for moving around a plan and arranging the page: paging and zoom, focus
 * mode, side panels, text search and the filtered plan list. Page and zoom commands go straight to
 * the PDF controller. Settings held in the document are changed through edit() and followed by
 * scheduleSave(), while those in state() only trigger a refresh or a notification. The text
 * searcher is created on first use, dropped when the document changes and created again if a
 * search is still open.
 */
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/plan_thumbnail_cache.h"

#include <QTimer>

#include <algorithm>

// ---- Navigation and layout ----

void PlanNavigationController::goToPlanPage(int pageNumber)
{
    // std::clamp needs an upper bound no smaller than the lower one, so a page count of 0 must not
    // get through. With 12 pages, a request for 99 goes to 12 and one for 0 goes to 1.
    if (!m_parts.viewer.pdfController().isReady() || m_parts.viewer.pdfController().pageCount() <= 0)
        return;
    m_parts.viewer.pdfController().goToPage(std::clamp(pageNumber, 1, m_parts.viewer.pdfController().pageCount()));
}

void PlanNavigationController::stepPlanPage(int delta)
{
    m_parts.viewer.pdfController().stepPage(delta);
}

void PlanNavigationController::fitPlanToView()
{
    if (!m_parts.document.activePlanPath() || !m_parts.viewer.pdfController().isReady())
        return;
    // Page 1 is fitted if the controller reports no current page.
    m_parts.viewer.pdfController().fitPage(m_parts.viewer.pdfController().currentPageNumber().value_or(1));
}

void PlanNavigationController::zoomPlanIn()
{
    m_parts.viewer.pdfController().zoomIn();
}

void PlanNavigationController::zoomPlanOut()
{
    m_parts.viewer.pdfController().zoomOut();
}

void PlanNavigationController::togglePageStrip()
{
    // Kept across plans and pages; the strip shows only on documents of more than one page.
    state().pageStripOpen = !state().pageStripOpen;
    m_parts.viewer.notify(PlanChange::view);
}

// Entering hides both side panels after noting whether each was visible; calling it again leaves
// the mode and puts them back.
void PlanNavigationController::togglePlanFocusMode()
{
    PlanStateDocument& doc = m_parts.document.edit();
    // Leaving is handled before anything is noted. Otherwise a second call would overwrite the
    // remembered visibility with the hidden state.
    if (doc.planFocusMode) {
        exitPlanFocusMode();
        return;
    }
    doc.focusRestoreLeftPanel = doc.leftPanelVisible;
    doc.focusRestoreRightPanel = doc.rightPanelVisible;
    doc.leftPanelVisible = false;
    doc.rightPanelVisible = false;
    doc.planFocusMode = true;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

void PlanNavigationController::exitPlanFocusMode()
{
    PlanStateDocument& doc = m_parts.document.edit();
    // Outside focus mode the remembered values may be stale, and applying them would undo later
    // panel changes.
    if (!doc.planFocusMode)
        return;
    doc.planFocusMode = false;
    doc.leftPanelVisible = doc.focusRestoreLeftPanel;
    doc.rightPanelVisible = doc.focusRestoreRightPanel;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

namespace {

// Flips one panel, where visible must be a member of doc. In focus mode with both panels hidden,
// opening the left one ends the mode and leaves the right one hidden; exitPlanFocusMode() then
// does nothing.
void togglePanel(PlanStateDocument& doc, bool& visible)
{
    visible = !visible;
    // Nothing is restored: the panel the user did not touch stays as it is.
    if (visible && doc.planFocusMode)
        doc.planFocusMode = false;
}

} // namespace

void PlanNavigationController::toggleLeftPanel()
{
    togglePanel(m_parts.document.edit(), m_parts.document.edit().leftPanelVisible);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

void PlanNavigationController::toggleRightPanel()
{
    togglePanel(m_parts.document.edit(), m_parts.document.edit().rightPanelVisible);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

void PlanNavigationController::toggleQuantityLegend()
{
    m_parts.document.edit().showQuantityLegend = !m_parts.document.edit().showQuantityLegend;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

bool PlanNavigationController::splitViewShown() const
{
    // The revision overlay takes precedence without clearing the split setting, so the split view
    // returns once the overlay is off.
    return state().splitViewEnabled && !state().revisionOverlayEnabled;
}

void PlanNavigationController::openTextSearch()
{
    // The query stays: the bar opens with the last one.
    if (!m_parts.document.activePlanPath())
        return;
    state().textSearchOpen = true;
    m_parts.viewer.refresh();
}

void PlanNavigationController::closeTextSearch()
{
    // The searcher and the query stay until the document changes.
    if (m_textSearcher)
        m_textSearcher->resetTextSearch();
    state().textSearchOpen = false;
    m_parts.viewer.refresh();
    if (m_parts.viewer.host())
        m_parts.viewer.host()->focusPlanArea();
}

// Returns the one searcher, creating it when first needed. The result is null while the PDF
// controller is not ready, so callers must test it.
PdfTextSearcher* PlanNavigationController::ensureTextSearcher()
{
    if (m_textSearcher)
        return m_textSearcher;
    if (!m_parts.viewer.pdfController().isReady())
        return nullptr;
    m_textSearcher = new PdfTextSearcher(&m_parts.viewer.pdfController(), m_parts.viewer.lifetime());
    // With lifetime() as the receiver, resetTextSearcherForNewDocument() can cut this connection
    // with a single disconnect().
    QObject::connect(m_textSearcher, &PdfTextSearcher::changed, m_parts.viewer.lifetime(), [this] {
        if (m_links.textSearchChanged)
            m_links.textSearchChanged();
    });
    return m_textSearcher;
}

void PlanNavigationController::onTextSearchChanged(const QString& text)
{
    // Stored untrimmed and before the searcher is asked for, so text typed while the PDF is not
    // ready is kept and can be searched when a new document resets the searcher.
    state().textSearchQuery = text;
    PdfTextSearcher* searcher = ensureTextSearcher();
    if (!searcher)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        searcher->resetTextSearch();
    else
        searcher->startTextSearch(trimmed);
}

// Drops the searcher tied to the old document and, if the search bar is open with a query, starts
// the same search in the new one.
void PlanNavigationController::resetTextSearcherForNewDocument()
{
    if (m_textSearcher) {
        // Deferred: the report may come from within one of the searcher's own calls.
        m_textSearcher->disconnect(m_parts.viewer.lifetime());
        m_textSearcher->resetTextSearch();
        m_textSearcher->deleteLater();
        // Cleared before the callback, so whoever asks for the searcher there does not get the one
        // about to be deleted. Because the signal was disconnected first, this is the one report
        // of the change made here.
        m_textSearcher = nullptr;
        if (m_links.textSearchChanged)
            m_links.textSearchChanged();
    }
    if (!state().textSearchOpen || state().textSearchQuery.trimmed().isEmpty())
        return;
    // After the next frame: the new document's view is laid out by then.
    QTimer::singleShot(0, m_parts.viewer.lifetime(), [this] {
        // Tested again because the bar may have been closed or the query emptied before the timer
        // fired.
        if (!state().textSearchOpen || state().textSearchQuery.trimmed().isEmpty())
            return;
        if (PdfTextSearcher* searcher = ensureTextSearcher())
            searcher->startTextSearch(state().textSearchQuery, true);
    });
}

PlanThumbnailCache& PlanNavigationController::thumbnailCache()
{
    if (!m_thumbnailCache)
        m_thumbnailCache = new PlanThumbnailCache(m_parts.viewer.lifetime());
    return *m_thumbnailCache;
}

// ---- Points in progress ----

// ---- The left sidebar ----

void PlanNavigationController::setLeftSidebarTab(int tab)
{
    // Choosing the tab already shown causes no notification.
    if (state().leftSidebarTab == tab)
        return;
    state().leftSidebarTab = tab;
    m_parts.viewer.notify(PlanChange::panels);
}

void PlanNavigationController::showRoomsSidebarTab()
{
    state().leftSidebarTab = PlanViewerPageState::roomsSidebarTab;
    m_parts.viewer.refresh();
}

void PlanNavigationController::setPlanSearchText(const QString& text)
{
    if (state().planSearchText == text)
        return;
    state().planSearchText = text;
    m_parts.viewer.notify(PlanChange::panels);
}

// Returns positions in openPdfPaths, not in the filtered list: if only plans 0 and 2 match, the
// result is 0 and 2. The search ignores case, and an empty search text lists every open plan.
QList<int> PlanNavigationController::listedPlanIndexes() const
{
    const PlanStateDocument& doc = m_parts.document.data();
    const QString search = state().planSearchText.toLower();
    QList<int> listed;
    for (int i = 0; i < doc.openPdfPaths.size(); ++i) {
        // May be null for a plan without a record, which is then found by its name alone. A
        // missing name counts as empty, since value() tolerates an index past the end.
        const PlanRecord* record = doc.planRecords.find(doc.openPdfPaths.at(i));
        // The parts joined by single blanks, so "A-101 B" finds plan A-101 in revision B.
        const QString text = QStringList{doc.openPdfNames.value(i), record ? record->title : QString(),
                                         record ? record->planNumber : QString(), record ? record->revision : QString()}
                                 .join(QLatin1Char(' '))
                                 .toLower();
        if (text.contains(search))
            listed.append(i);
    }
    return listed;
}

void PlanNavigationController::togglePlanFavorite(const QString& path)
{
    // The pointer leads into the document, so the flag is flipped in place. A path without a
    // record is ignored; none is created.
    PlanRecord* record = m_parts.document.edit().planRecords.find(path);
    if (!record)
        return;
    record->favorite = !record->favorite;
    m_parts.viewer.notify(PlanChange::tabs);
    m_parts.viewer.scheduleSave();
}

PlanNavigationController::PlanNavigationController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanNavigationController::state()
{
    return m_parts.state;
}

PlanSelection& PlanNavigationController::selection()
{
    return m_parts.selection;
}

const PlanViewerPageState& PlanNavigationController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanNavigationController::selection() const
{
    return m_parts.selection;
}
