#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

class PlanMeasurement;
using PlanMeasurementPtr = std::shared_ptr<PlanMeasurement>;

// The common part of the four measurement records. quantityName, lvPositionId and the style
// (colours, pattern, opacities, line width and style, line ends, count symbol: the inspector)
// change in place; everything else keeps its constructed value (cut-outs and depth of an area
// are changed by replacing the measurement with a copy that keeps its id).
class PlanMeasurement {
public:
    virtual ~PlanMeasurement() = default;

    virtual MeasurementKind kind() const = 0;
    // A copy of the same subtype.
    virtual PlanMeasurementPtr copy() const = 0;

    ordered_json toJson() const;
    // Nullptr when the value cannot be read; the caller drops such entries.
    static PlanMeasurementPtr fromJson(const ordered_json& value);

    QString id;
    QString planPath;
    QString scale = QStringLiteral("1:100");
    ZarnDateTime createdAt;
    std::optional<QString> lvPositionId;
    std::optional<QString> comment;
    QString quantityName = QStringLiteral("Menge");
    qint64 colorValue = 0xFF1565C0;
    qint64 fillColorValue = 0xFF1565C0;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    MeasurementLineStyle lineStyle = MeasurementLineStyle::solid;
    double lineWidth = 1.5;
    double labelFontSize = 13;
    double strokeOpacity = 1;
    double fillOpacity = 0.22;

    bool operator==(const PlanMeasurement&) const = default;

protected:
    PlanMeasurement() = default;
    PlanMeasurement(const PlanMeasurement&) = default;
    PlanMeasurement& operator=(const PlanMeasurement&) = default;

    virtual void writeKindFields(ordered_json& j) const = 0;
    void readCommon(const ordered_json& v);
};

class LengthMeasurement final : public PlanMeasurement {
public:
    MeasurementKind kind() const override { return MeasurementKind::length; }
    PlanMeasurementPtr copy() const override { return std::make_shared<LengthMeasurement>(*this); }

    QPointF start;
    QPointF end;
    double lengthMeters = 0;
    EndpointSymbol startSymbol = EndpointSymbol::none;
    EndpointSymbol endSymbol = EndpointSymbol::none;

    bool operator==(const LengthMeasurement&) const = default;

private:
    friend class PlanMeasurement;
    void writeKindFields(ordered_json& j) const override;
};

class AreaMeasurement final : public PlanMeasurement {
public:
    MeasurementKind kind() const override { return MeasurementKind::area; }
    PlanMeasurementPtr copy() const override { return std::make_shared<AreaMeasurement>(*this); }

    QList<QPointF> points;
    double areaSquareMeters = 0; // net: outline minus cut-outs
    double perimeterMeters = 0;
    QList<QList<QPointF>> holes;
    double holeAreaSquareMeters = 0;
    std::optional<double> depthMeters;

    double grossAreaSquareMeters() const { return areaSquareMeters + holeAreaSquareMeters; }
    double netAreaSquareMeters() const { return areaSquareMeters; }
    std::optional<double> volumeCubicMeters() const
    {
        if (!depthMeters)
            return std::nullopt;
        return areaSquareMeters * *depthMeters;
    }

    bool operator==(const AreaMeasurement&) const = default;

private:
    friend class PlanMeasurement;
    void writeKindFields(ordered_json& j) const override;
};

class PerimeterMeasurement final : public PlanMeasurement {
public:
    MeasurementKind kind() const override { return MeasurementKind::perimeter; }
    PlanMeasurementPtr copy() const override { return std::make_shared<PerimeterMeasurement>(*this); }

    QList<QPointF> points;
    double perimeterMeters = 0;
    bool closed = true; // false: an open polyline

    bool operator==(const PerimeterMeasurement&) const = default;

private:
    friend class PlanMeasurement;
    void writeKindFields(ordered_json& j) const override;
};

class CountMeasurement final : public PlanMeasurement {
public:
    MeasurementKind kind() const override { return MeasurementKind::count; }
    PlanMeasurementPtr copy() const override { return std::make_shared<CountMeasurement>(*this); }

    QPointF position;
    int count = 1;
    CountSymbol symbol = CountSymbol::circle;

    bool operator==(const CountMeasurement&) const = default;

private:
    friend class PlanMeasurement;
    void writeKindFields(ordered_json& j) const override;
};

// Field-by-field equality of two measurements of any subtype.
bool sameMeasurement(const PlanMeasurement& a, const PlanMeasurement& b);
