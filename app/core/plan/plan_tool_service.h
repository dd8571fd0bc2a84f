#pragma once

#include "core/plan/plan_enums.h"

// The default colour of a tool and which tools measure.
class PlanToolService {
public:
    static qint64 defaultColor(PlanTool tool);
    static bool isMeasurementTool(PlanTool tool);
};
