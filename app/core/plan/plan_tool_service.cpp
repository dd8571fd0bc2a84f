/*
 * Maps a plan tool to its default colour and tells the measuring tools from hand and select, which
 * share one colour.
 */
#include "core/plan/plan_tool_service.h"

qint64 PlanToolService::defaultColor(PlanTool tool)
{
    switch (tool) {
    case PlanTool::length:
        return 0xFF194D23;
    case PlanTool::area:
        return 0xFF0F2E4E;
    case PlanTool::perimeter:
        return 0xFF00796B;
    case PlanTool::count:
        return 0xFFD32F2F;
    case PlanTool::polyline:
        return 0xFF6A1B9A;
    case PlanTool::hand:
    case PlanTool::select:
        return 0xFF4A4F57;
    }
    // Reached only by a value that matches no case above.
    return 0xFF4A4F57;
}

bool PlanToolService::isMeasurementTool(PlanTool tool)
{
    return tool != PlanTool::hand && tool != PlanTool::select;
}
