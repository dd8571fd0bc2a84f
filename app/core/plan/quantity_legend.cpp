/*
 * Condenses a list of measurements into legend rows and renders a row's total as text. One pass
 * keys each measurement by name, type, unit and colour, opens a row when a key is new and adds to
 * that row from then on. The hash map holds only row indexes; the rows stay in a list, which keeps
 * the order of first occurrence.
 */
#include "core/plan/quantity_legend.h"

#include "core/format/zarn_format.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_measurement.h"

#include <QHash>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace {

// Compared field by field, so a name holding "|" cannot run into the type after it.
using GroupKey = std::tuple<QString, QString, QString, qint64>;

struct GroupKeyHash {
    size_t operator()(const GroupKey& key) const
    {
        return qHashMulti(0, std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
    }
};

} // namespace

QString QuantityLegendRow::totalText() const
{
    if (unit == QLatin1String("Stk."))
        return QString::number(std::llround(total));
    return ZarnFormat::number(total);
}

QList<QuantityLegendRow> QuantityLegendLogic::build(const std::vector<std::shared_ptr<PlanMeasurement>>& measurements)
{
    QList<QuantityLegendRow> rows;
    std::unordered_map<GroupKey, qsizetype, GroupKeyHash> rowOf;
    for (const PlanMeasurementPtr& measurement : measurements) {
        if (!measurement)
            continue;
        const QString type = MeasurementService::typeLabel(*measurement);
        QString name = measurement->quantityName.trimmed();
        if (name.isEmpty())
            name = type;
        const QString unit = MeasurementService::valueParts(*measurement).second;
        GroupKey key{name, type, unit, measurement->colorValue};
        // The stored index is the row count before the append, so a new row must be pushed before
        // the lookup below.
        auto [at, added] = rowOf.try_emplace(std::move(key), rows.size());
        if (added)
            rows.push_back({name, type, unit, measurement->colorValue, 0, 0, std::nullopt});
        QuantityLegendRow& row = rows[at->second];
        row.total += MeasurementService::quantityValue(*measurement).value_or(0);
        row.count += 1;
        // The volume stays empty until an area with a depth arrives: 10 m² at 0.2 m makes it 2.
        if (const auto* area = dynamic_cast<const AreaMeasurement*>(measurement.get()))
            if (area->depthMeters)
                row.volume = row.volume.value_or(0) + area->areaSquareMeters * *area->depthMeters;
    }
    return rows;
}
