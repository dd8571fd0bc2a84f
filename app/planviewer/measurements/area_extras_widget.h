#pragma once

#include "core/plan/plan_measurement.h"

#include <QWidget>

class PlanQuantityController;
class PlanViewerEvents;
class QLineEdit;

// "AUSSPARUNG & VOLUMEN" of a selected area: its cut-outs, the depth field and the volume. Built
// for one state of the area; the host builds it again when the area changes.
class AreaExtrasWidget : public QWidget {
    Q_OBJECT
public:
    // The buttons act while viewer (whose controller quantities is) is open.
    AreaExtrasWidget(PlanQuantityController& quantities, PlanViewerEvents& viewer, const AreaMeasurement& area,
                     QWidget* parent = nullptr);

    QLineEdit* depthField() const { return m_depth; }

private:
    QLineEdit* m_depth = nullptr;
};
