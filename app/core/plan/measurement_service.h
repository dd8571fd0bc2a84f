#pragma once

#include "core/plan/plan_measurement.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

// Value texts of measurements and copies at a new place.
class MeasurementService {
public:
    // (value text, unit text), such as ("1.234,50", "m²").
    static std::pair<QString, QString> valueParts(const PlanMeasurement& measurement);
    // The measured figure: length, net area, perimeter or count; none for any other record.
    static std::optional<double> quantityValue(const PlanMeasurement& measurement);
    // "Länge", "Fläche", "Umfang" ("Polylinie" for an open perimeter) or "Anzahl".
    static QString typeLabel(const PlanMeasurement& measurement);
    // The same measurement with the given id and time, every position moved by (18, 18).
    // Throws ZarnError("Nicht unterstützter Messtyp") for any other record.
    static PlanMeasurementPtr cloneTranslated(const PlanMeasurement& measurement, const ZarnDateTime& createdAt,
                                              const QString& id);

    // What a copy of an area replaces; everything else stays the area's own.
    struct AreaChanges {
        std::optional<double> areaSquareMeters;
        std::optional<QList<QList<QPointF>>> holes;
        std::optional<double> holeAreaSquareMeters;
        std::optional<double> depthMeters;
        bool clearDepth = false;
    };
    static std::shared_ptr<AreaMeasurement> copyArea(const AreaMeasurement& area, const AreaChanges& changes);
    // The area with one more cut-out that takes cutoutSquareMeters (the part of it not cut out yet) off
    // the net area.
    static std::shared_ptr<AreaMeasurement> withCutout(const AreaMeasurement& area, const QList<QPointF>& cutout,
                                                       double cutoutSquareMeters);
    // "Brutto … = Netto … m²"; empty without cut-outs.
    static QString cutoutSummary(const AreaMeasurement& area);
    // "Volumen: … m³"; empty without a depth.
    static QString volumeSummary(const AreaMeasurement& area);
    // The depth as the depth field shows it ("0,25"); empty without a depth.
    static QString depthText(const AreaMeasurement& area);
};
