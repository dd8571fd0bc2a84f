#pragma once

#include "core/estimate/cost_estimate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One top-level group of a calculated estimate.
struct CostGroupTotal {
    QString code;
    QString title;
    double total = 0;
    QList<CostLine> lines; // in calculation order
};

// The outcome of CostCalculator::calculate. The figures are computed on each call, in decimals.
struct CostResult {
    CostEstimate estimate;
    QList<CostGroupTotal> groups; // sorted by code
    QHash<QString, double> lineTotals;

    double net() const;
    double risk() const;
    double netWithRisk() const;
    double vat() const;
    double gross() const;
    // The totals of the building groups (without the risk reserve).
    double building() const;
    // building() per m² BGF; none when the BGF is absent or not above 0.
    std::optional<double> buildingPerBgf() const;
};

class CostCalculator {
public:
    // Group totals and line amounts, unrounded: quantity × unit price × (region × index) × currency.
    static CostResult calculate(const CostEstimate& estimate, const QList<CostLine>& lines);
    // "1.234,50 €" for EUR, "980,00 CHF" for any other code.
    static QString money(const QString& currency, double amount);
};
