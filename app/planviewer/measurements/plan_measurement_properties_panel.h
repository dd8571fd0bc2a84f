#pragma once

#include "core/plan/plan_measurement.h"

#include <QWidget>

class PlanCardHost;
class PlanQuantityController;

// The inspector's body for a selected measurement: its links in the project core, an area's
// cut-outs and volume, its quantity name, colour, fill pattern, opacities, line width and style,
// line ends or count symbol, type, value, scale and calibration, its LV position and deletion.
// Built for one state of the measurement; every edit changes it in place and saves.
class PlanMeasurementProperties : public QWidget {
    Q_OBJECT
public:
    PlanMeasurementProperties(PlanCardHost& properties, PlanQuantityController& quantities,
                              const PlanMeasurement& measurement, QWidget* parent = nullptr);
};
