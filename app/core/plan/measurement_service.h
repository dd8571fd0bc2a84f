#pragma once

#include "core/plan/plan_measurement.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <utility>

// Value texts of measurements and copies at a new place.
class MeasurementService {
public:
    // (value text, unit text), such as ("1.234,50", "m²").
    static std::pair<QString, QString> valueParts(const PlanMeasurement& measurement);
    // The same measurement with the given id and time, every position moved by (18, 18).
    // Throws ZarnError("Nicht unterstützter Messtyp") for any other record.
    static PlanMeasurementPtr cloneTranslated(const PlanMeasurement& measurement, const ZarnDateTime& createdAt,
                                              const QString& id);
};
