#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class PlanMeasurement;

// One row of the quantity legend: a group of like measurements of the active plan.
struct QuantityLegendRow {
    QString name;
    QString type;
    QString unit; // "m", "m²" or "Stk."
    qint64 colorValue = 0;
    double total = 0;
    int count = 0;
    // Area × depth over the group's areas that have a depth; none when none has.
    std::optional<double> volume;

    // A count as a whole number, anything else in the German two-decimal form.
    QString totalText() const;

    bool operator==(const QuantityLegendRow&) const = default;
};

class QuantityLegendLogic {
public:
    // One row per group of name, type, unit and colour, in the order the groups first occur.
    static QList<QuantityLegendRow> build(const std::vector<std::shared_ptr<PlanMeasurement>>& measurements);
};
