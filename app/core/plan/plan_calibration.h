#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QPointF>
#include <QString>

// The calibration of one plan: a reference line and the scale factor it gives.
struct PlanCalibration {
    QString planPath;
    QPointF start;
    QPointF end;
    double referenceMeters = 0;
    double scaleFactor = 0;
    ZarnDateTime createdAt;

    ordered_json toJson() const;
    // Every key is required; throws ZarnError otherwise.
    static PlanCalibration fromJson(const ordered_json& value);

    bool operator==(const PlanCalibration&) const = default;
};
