#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

struct PlanSelection;
struct MarkupListEntry;

// The markups and media of the active plan: new markups with the drawing style, the markup in
// progress, the selected markup's frame and handles, duplicating, the review, pictures on the plan
// with the media layer's own drag, and the markup list.
class PlanMarkupController {
public:
    explicit PlanMarkupController(PlanViewerParts parts);

    // A new markup of the active plan with the colour, line width and opacity of the style fields.
    PlanMarkup newMarkup(PlanMarkupKind kind, const QPointF& start) const;
    // A two-point shape (arrow, line, the figures, cloud) from start to end with every style field.
    PlanMarkup newShapeMarkup(PlanMarkupKind kind, const QPointF& start, const QPointF& end) const;
    // The two-point markup being drawn as its last point would add it, running from its first
    // point to the drag's point or else the pointer; none while no first point waits.
    std::optional<PlanMarkup> markupInProgress() const;
    // Repaints where the markup in progress drew (before) and where it draws now.
    void notifyMarkupInProgress(const std::optional<PlanMarkup>& before);
    // Arms a markup kind with the select tool; every other armed mode and the drawing in progress end.
    void activateMarkup(PlanMarkupKind kind);
    // The text dialog, starting from the active preset's text: the trimmed text, none when cancelled.
    std::optional<QString> askMarkupText();
    void finishTextMarkup(const QPointF& point, PlanMarkupKind kind);
    void finishCallout(const QPointF& start, const QPointF& end);
    void placeStampAt(const QPointF& point);
    void capturePlanSelection(const QPointF& start, const QPointF& end, PlanMarkupKind kind);
    std::optional<QRectF> selectedMarkupLocalSelectionRect();
    std::optional<int> hitSelectedMarkupResizeHandle(const QPointF& viewPoint);
    bool hitSelectedMarkupSelection(const QPointF& viewPoint);
    void beginSelectedMarkupDrag(const QPointF& point, const std::optional<int>& resizeCorner = std::nullopt);
    std::optional<PlanMarkup> selectedMediaMarkup();
    PlanMarkup cloneMarkup(const PlanMarkup& markup, const std::optional<ZarnDateTime>& createdAt = std::nullopt,
                           const std::optional<QString>& id = std::nullopt) const;
    void duplicateSelectedMarkup();
    void deleteSelectedMedia();
    // The selected preset while its kind is the armed one.
    std::optional<MarkupPreset> activeMarkupPreset() const;
    // Review of the active plan's markups, each change one undo step. True when an entry was made.
    bool setMarkupStatus(const QString& markupId, MarkupReviewStatus status);
    // The undo step, redraw and save after the review section changed the markup (`before` is how
    // it was).
    void markupReviewChanged(const QString& markupId, const PlanMarkup& before);

    // The inspector's edit of the active plan's markup with the id in place: no undo entry, a
    // save is scheduled; false when the plan holds no such markup.
    bool editMarkup(const QString& markupId, const std::function<void(PlanMarkup&)>& change);
    // "Text bearbeiten": the dialog over the markup's text; what it returns replaces the text.
    void editMarkupText(const QString& markupId);

    // ---- Pictures and the media layer's pointer ----
    void chooseImageForPlan();
    void assignSelectedScreenshotToLv();
    // A press on a shown picture (view point): true when one lies there, so the viewer does not
    // pan. With the select tool, on a turned selected picture where it reaches beyond its gesture
    // shield, the layer's own drag begins.
    bool pressMediaLayer(const QPointF& viewPoint);
    // A step of the layer's own drag; false when none goes on.
    bool moveMediaLayer(const QPointF& viewPoint);
    bool releaseMediaLayer();

    // ---- The markup list of the active plan ----
    // One row per markup, then one per measurement, in stored order; empty without a plan.
    QList<MarkupListEntry> markupListEntries();
    // The LV position's number and title joined with " · "; empty for none.
    QString lvLabelFor(const std::optional<QString>& lvPositionId) const;
    // Asks where to save the CSV of the rows and writes it there.
    void exportMarkupList(const QList<MarkupListEntry>& entries);
    // A status chosen in a row: the review of the row's markup on the active plan, when it differs.
    void setMarkupStatusFromList(const MarkupListEntry& entry, MarkupReviewStatus status);
    // Selects the row's record and, after the next frame, centres the view on it at zoom 2 or more.
    void selectFromMarkupList(const MarkupListEntry& entry);
    // The row's point in document units; none once its record is gone.
    std::optional<QPointF> markupListCenter(const MarkupListEntry& entry);

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
};
