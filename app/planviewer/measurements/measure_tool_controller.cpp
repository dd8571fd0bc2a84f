/*
 * Turns clicks, double clicks and Enter into measurements, depending on the active tool. Lengths
 * and counts are built here and added as undoable steps, while areas, perimeters and polylines
 * gather points in the page state until the quantity controller finishes them. The page state
 * holds the unfinished shape between events.
 */
#include "planviewer/measurements/measure_tool_controller.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"

#include "core/plan/plan_geometry.h"

#include <QKeyEvent>

using namespace PlanInput;

namespace {

// View distance within which a click on the first point closes an area or perimeter.
constexpr double polygonCloseDistance = 18;

bool isPolygonTool(PlanTool tool)
{
    return tool == PlanTool::area || tool == PlanTool::perimeter;
}

} // namespace

bool MeasureToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    const QPointF& point = press.point;
    const QPointF& local = press.local;

    switch (s.tool) {
    case PlanTool::length: {
        // A finished line still has its end set, so the third click starts a new line instead of
        // moving the old end.
        if (!s.lengthStart || s.lengthEnd) {
            s.lengthStart = point;
            s.lengthEnd.reset();
            s.lengthValue.reset();
            m_parts.viewer.refresh();
            return true;
        }
        const QPointF start = *s.lengthStart;
        s.lengthEnd = point;
        // The scale is taken at the middle of the line, since it can differ by place. From (100,
        // 200) to (300, 200) it is read at (200, 200) and applied to a document length of 200.
        s.lengthValue = PlanGeometry::documentLengthToMeters(
            distance(start, point), m_parts.viewer.scale().scaleFactorAt((start + point) / 2.0));
        auto line = std::make_shared<LengthMeasurement>();
        m_quantities.stampNewMeasurement(*line, QStringLiteral("Länge"));
        line->start = start;
        line->end = point;
        line->lengthMeters = *s.lengthValue;
        line->startSymbol = s.startSymbol;
        line->endSymbol = s.endSymbol;
        m_parts.addMeasurementUndoable(line);
        m_parts.viewer.scheduleSave();
        return true;
    }
    case PlanTool::area:
    case PlanTool::perimeter:
        // Closing needs three stored points. The first one is mapped to the view so that the
        // closing distance stays the same on screen at every zoom, and the closing click itself is
        // not added as a point.
        if (s.polygonPoints.size() >= 3) {
            const std::optional<QPointF> first =
                m_parts.viewer.pdfController().documentToLocal(s.polygonPoints.first());
            if (first && distance(*first, local) <= polygonCloseDistance) {
                m_quantities.finishPolygonMeasurement();
                return true;
            }
        }
        s.polygonPoints.append(point);
        m_parts.viewer.refresh();
        return true;
    case PlanTool::polyline:
        s.polygonPoints.append(point);
        m_parts.viewer.refresh();
        return true;
    case PlanTool::count: {
        auto count = std::make_shared<CountMeasurement>();
        m_quantities.stampNewMeasurement(*count, QStringLiteral("Anzahl"));
        count->position = point;
        count->symbol = s.countSymbol;
        m_parts.addMeasurementUndoable(count);
        m_parts.viewer.scheduleSave();
        return true;
    }
    // These tools measure nothing, but the press still counts as taken.
    case PlanTool::hand:
    case PlanTool::select:
        return true;
    }
    return false;
}

bool MeasureToolController::doubleTap()
{
    PlanViewerPageState& s = state();
    // A closed shape needs three points and a polyline two; with fewer the double click is not
    // taken.
    if ((isPolygonTool(s.tool) && s.polygonPoints.size() >= 3) ||
        (s.tool == PlanTool::polyline && s.polygonPoints.size() >= 2)) {
        // The repeated last point has to go before the controller reads the list.
        dropDuplicateLast(s.polygonPoints);
        m_quantities.finishPolygonMeasurement();
        return true;
    }
    return false;
}

bool MeasureToolController::key(QKeyEvent* event)
{
    // Enter finishes the area, perimeter or polyline being drawn.
    const PlanTool tool = state().tool;
    // Enter is taken whatever the number of points, unlike a double click. Both the main and the
    // keypad key count.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (isPolygonTool(tool) || tool == PlanTool::polyline)) {
        m_quantities.finishPolygonMeasurement();
        return true;
    }
    return false;
}
