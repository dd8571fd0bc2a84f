#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <optional>

// One measured value marked as taken over into an LV.
struct QuantityTransferRecord {
    QString id;
    QString measurementId;
    QString planPath;
    QString planId;
    QString planTitle;
    QString planNumber;
    QString planRevision;
    QString quantityName = QStringLiteral("Menge");
    QString valueText;
    QString unit;
    std::optional<QString> lvPositionId;
    ZarnDateTime transferredAt = ZarnDateTime::fromMicrosSinceEpoch(0, true);

    ordered_json toJson() const;
    // A transferredAt text that is no valid time throws.
    static QuantityTransferRecord fromJson(const ordered_json& value);

    bool operator==(const QuantityTransferRecord&) const = default;
};
