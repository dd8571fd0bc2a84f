#pragma once

#include "planviewer/page/plan_viewer_state.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PlanViewerSession;
class PdfTextSearcher;
class PlanThumbnailCache;

// Moving around the open plans: pages, zoom, focus mode and side panels, the text search and the
// page thumbnails.
class PlanNavigationController {
public:
    explicit PlanNavigationController(PlanViewerSession& session);

    void goToPlanPage(int pageNumber);
    // Page Up and Down, the indicator's arrows and the menu's page entries.
    void stepPlanPage(int delta);
    void togglePlanFocusMode();
    void exitPlanFocusMode();
    // Showing a side panel ends focus mode; the other panel keeps its visibility.
    void toggleLeftPanel();
    void toggleRightPanel();
    void toggleQuantityLegend();
    // The second pane is shown: the split view is on and no revision overlay takes the main area.
    bool splitViewShown() const;
    void openTextSearch();
    void closeTextSearch();
    PdfTextSearcher* ensureTextSearcher();
    // The search field's text changed.
    void onTextSearchChanged(const QString& text);
    // The main view shows another document (or the same one loaded again).
    void resetTextSearcherForNewDocument();
    // The page previews of the open documents, rendered off the UI thread and kept per document.
    PlanThumbnailCache& thumbnailCache();
    void fitPlanToView();
    void zoomPlanIn();
    void zoomPlanOut();
    void togglePageStrip();

private:
    PlanViewerPageState& state();
    const PlanViewerPageState& state() const;

    PlanViewerSession& m_session;
};
