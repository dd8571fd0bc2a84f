#pragma once

#include "core/estimate/cost_catalog.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The reference quantities a line can be measured in.
enum class CostReference { bgf, bri, nuf };

// The reference quantities of an estimate, each absent (not zero) when not given.
struct CostBasis {
    std::optional<double> bgf; // gross floor area, m²
    std::optional<double> bri; // gross volume, m³
    std::optional<double> nuf; // usable floor area, m²

    bool isEmpty() const { return !bgf && !bri && !nuf; }
    // Which reference quantity a unit names ("m² BGF", "m³ GV", "m² HNF"), or none ("m² NGF", "Stk").
    static std::optional<CostReference> referenceOf(const QString& unit);
    // The basis value of the unit's reference quantity, which may itself be absent.
    std::optional<double> quantityFor(const QString& unit) const;
    std::optional<double> value(CostReference reference) const;
};

// One cost estimate; a change is a copy.
struct CostEstimate {
    QString id;
    QString projectId;
    QString title;
    CostSystem system = CostSystem::din276;
    QString stage = QStringLiteral("Kostenschätzung");
    CostBasis basis;
    double regionFactor = 1;
    double indexFactor = 1;
    double fxRate = 1;
    QString currency = QStringLiteral("EUR");
    double vatPct = 19;
    double riskPct = 0;
    QString note;

    // A row of cost_estimates (or the probe's JSON as a map), with the defaults for null columns.
    static CostEstimate fromRow(const QVariantMap& row);
    // Exactly the stored columns but the two time stamps; absent basis values are null.
    QVariantMap toRow() const;
    CostEstimate copyWith(const CostBasis& newBasis, double newRegionFactor, double newIndexFactor, double newFxRate,
                          double newVatPct, double newRiskPct) const;
};

// One priced line of an estimate.
struct CostLine {
    QString id;
    QString code;
    QString title;
    std::optional<double> quantity;
    QString unit;
    std::optional<double> unitPrice; // net
    QString source;

    static CostLine fromRow(const QVariantMap& row);
};

// One benchmark value with its library's header data.
struct CostBenchmark {
    QString id; // empty before it is stored
    QString source;
    QString code;
    QString title;
    QString unit;
    std::optional<double> low;  // "von"
    std::optional<double> mid;  // "Mittel"
    std::optional<double> high; // "bis"
    QString buildingType;
    QString priceDate;
    QString currency = QStringLiteral("EUR");
    double vatIncludedPct = 0; // the VAT percent contained in the values; 0 means net

    // A benchmark row joined with its library.
    static CostBenchmark fromRow(const QVariantMap& row);
};
