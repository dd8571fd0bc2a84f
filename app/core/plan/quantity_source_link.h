#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"
#include "core/util/zarn_time.h"

#include <QString>

// Where a quantity of an LV position comes from. For a room the source id is the room id,
// "|" and the room metric key.
struct QuantitySourceLink {
    QString id;
    QString lvPositionId;
    QuantitySourceKind sourceKind = QuantitySourceKind::measurement;
    QString sourceId;
    QString planPath;
    QString planRevision;
    double value = 0;
    QString unit;
    ZarnDateTime createdAt;

    ordered_json toJson() const;
    static QuantitySourceLink fromJson(const ordered_json& value);

    bool operator==(const QuantitySourceLink&) const = default;
};
