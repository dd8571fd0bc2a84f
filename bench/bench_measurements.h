#pragma once

#include "core/plan/plan_measurement.h"

#include <QString>
#include <memory>

// Measurement i of a large plan: lengths, areas (twice as many) and counts in turn, named after
// one of 13 quantities, every tenth without an LV position, the others spread over `positions`.
inline PlanMeasurementPtr benchMeasurement(int i, int positions)
{
    PlanMeasurementPtr m;
    switch (i % 4) {
    case 0: {
        auto l = std::make_shared<LengthMeasurement>();
        l->lengthMeters = 4.231 + i % 7;
        m = l;
        break;
    }
    case 1:
    case 2: {
        auto a = std::make_shared<AreaMeasurement>();
        a->areaSquareMeters = 18.755 + i % 11;
        m = a;
        break;
    }
    default: {
        auto c = std::make_shared<CountMeasurement>();
        c->count = 1 + i % 3;
        m = c;
        break;
    }
    }
    m->id = QString::number(1741161600000000LL + i);
    m->quantityName = QStringLiteral("Menge %1").arg(i % 13);
    if (i % 10 != 9)
        m->lvPositionId = QString::number(i % positions);
    return m;
}
