#pragma once

#include "planviewer/document/plan_viewer_parts.h"

#include <QPointF>
#include <QString>
#include <QTransform>
#include <optional>
#include <utility>

struct PlanSelection;
struct PlanViewerPageState;

// The revisions of the open plans: links between an old and a new revision, and their comparison
// in the plan area (the two revisions, mode and opacity, the two-point alignment and the change
// detection). What the comparison shows lives in the page state, which its views read.
class PlanRevisionController {
public:
    explicit PlanRevisionController(PlanViewerParts parts);

    // Links two open plans as old and new revision and shows them side by side.
    void linkRevision();

    // The old and the new revision are chosen in the link dialog and compared in the plan area.
    void chooseOverlayComparison();
    // The comparison is on with two open plans and shows the old revision over or instead of the
    // plan area, whose tools then rest.
    bool revisionComparisonCoversPlanArea() const;
    // The indexes of the old and of the new revision in the open plans; none with fewer than two.
    std::optional<std::pair<int, int>> revisionComparisonIndexes() const;
    // "Titel · REV A" of an open plan: its record's title, else its display name.
    QString revisionComparisonLabel(int index) const;
    void setRevisionCompareMode(const QString& mode);
    // Clamped to 0.05 … 0.95.
    void setRevisionOverlayOpacity(double opacity);
    // The panel's close button: the mode, points and regions stay.
    void closeRevisionComparison();
    void startRevisionAlignment();
    // A press on the comparison at a global position while capture is on.
    void captureRevisionAlignmentPoint(const QPointF& globalPosition);
    // The view transform that lays the old revision's viewer onto the new one's; none unless both
    // viewers are ready and two points on each give one.
    std::optional<QTransform> alignedOldRevisionTransform() const;
    // Compares page 1 of both revisions on a worker.
    void detectRevisionChanges();
    void clearRevisionChangeRegions();

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
    // Counts the choices of compared revisions and alignments, so that a change detection of an
    // earlier one is not shown.
    int m_generation = 0;
};
