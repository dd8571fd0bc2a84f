#pragma once

#include "core/plan/plan_measurement.h"

#include <QWidget>

class PlanViewerSession;
class QLineEdit;

// "AUSSPARUNG & VOLUMEN" of a selected area: its cut-outs, the depth field and the volume. Built
// for one state of the area; the host builds it again when the area changes.
class AreaExtrasWidget : public QWidget {
    Q_OBJECT
public:
    AreaExtrasWidget(PlanViewerSession& session, const AreaMeasurement& area, QWidget* parent = nullptr);

    QLineEdit* depthField() const { return m_depth; }

private:
    QLineEdit* m_depth = nullptr;
};
