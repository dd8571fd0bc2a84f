#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <optional>

// A manual, signed correction of an LV position's quantity.
struct QuantityAdjustment {
    QString id;
    QString planPath;
    QString name = QStringLiteral("Korrektur");
    double value = 0;
    QString unit = QStringLiteral("m²");
    QString reason;
    std::optional<QString> lvPositionId;
    ZarnDateTime createdAt;

    ordered_json toJson() const;
    // id, planPath, value and createdAt are required.
    static QuantityAdjustment fromJson(const ordered_json& value);

    bool operator==(const QuantityAdjustment&) const = default;
};
