#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct PlanSelection;
class PdfTextSearcher;
class PlanThumbnailCache;

// Moving around the open plans: pages, zoom, focus mode and side panels, the text search and the
// page thumbnails.
class PlanNavigationController {
public:
    explicit PlanNavigationController(PlanViewerParts parts);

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
    // The main view's text searcher: made on first use while the view is ready and replaced when
    // its document changes; null before. Its changes, and its replacement, are told through
    // Links::textSearchChanged.
    PdfTextSearcher* textSearcher() const { return m_textSearcher; }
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

    // ---- Tabs and the split view ----
    // Dragging a tab among the open plans.
    void startTabDrag(const QString& path);
    void updateTabDrag(double delta, double tabWidth);
    void endTabDrag();
    // Asks for the record's descriptive fields and writes them into the stored record of its path.
    void editPlanMetadata(const PlanRecord& record);
    // Asks which open plan the second pane shows, or closes the pane.
    void chooseSplitView();
    // The second pane's close button.
    void closeSplitView();

    // ---- The left sidebar ----
    void setLeftSidebarTab(int tab);
    // The rooms tab, shown before a room command starts; every view follows.
    void showRoomsSidebarTab();
    void setPlanSearchText(const QString& text);
    // The open plans the plans tab lists for its search, as indexes in tab order.
    QList<int> listedPlanIndexes() const;
    // Flips the favourite flag of the path's plan record and schedules a save.
    void togglePlanFavorite(const QString& path);

    // What the session relays to the views beyond the change flags.
    struct Links {
        std::function<void()> textSearchChanged;
    };
    void setLinks(Links links) { m_links = std::move(links); }

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
    Links m_links;
    // Children of the viewer's lifetime object.
    PdfTextSearcher* m_textSearcher = nullptr;
    PlanThumbnailCache* m_thumbnailCache = nullptr;
};
