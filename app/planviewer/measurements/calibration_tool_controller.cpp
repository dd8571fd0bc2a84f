/*
 * Collects the two clicks of a local scale region or a reference calibration and then hands over
 * to the quantity controller. An unset start means that the pick is not running, and a start whose
 * x is NaN means that it waits for its first point. The region is asked first, and a click that
 * neither pick needs returns false.
 */
#include "planviewer/measurements/calibration_tool_controller.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"

#include <cmath>

bool CalibrationToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    const QPointF& point = press.point;
    if (s.localScaleRegionStart) {
        if (std::isnan(s.localScaleRegionStart->x())) {
            s.localScaleRegionStart = point;
            m_parts.viewer.refresh();
        } else {
            const QPointF first = *s.localScaleRegionStart;
            // Reset before the controller is called, so the pick is already over when it acts;
            // first keeps the point.
            s.localScaleRegionStart.reset();
            m_parts.viewer.refresh();
            m_quantities.finishLocalScaleRegion(first, point);
        }
        return true;
    }
    if (s.calibrationStart && std::isnan(s.calibrationStart->x())) {
        s.calibrationStart = point;
        m_parts.viewer.refresh();
        return true;
    }
    if (s.calibrationStart && !s.calibrationEnd) {
        s.calibrationEnd = point;
        m_parts.viewer.refresh();
        m_quantities.finishReferenceCalibration();
        return true;
    }
    return false;
}
