#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <QStringList>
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

// What the correction dialog gives back, before it is read.
struct QuantityAdjustmentInput {
    // The deduction form: any entered number counts negative.
    bool subtract = false;
    QString name;
    QString quantityText;
    QString unit = QStringLiteral("m²");
    QString reason;
    std::optional<QString> lvPositionId;

    // The dialog's unit choices, in order.
    static QStringList units();
    // The signed value: "," counts as ".", blanks around are ignored; none for any other text.
    std::optional<double> value() const;
    // The adjustment of the plan, or none while the quantity is no number.
    std::optional<QuantityAdjustment> toAdjustment(const QString& id, const QString& planPath,
                                                   const ZarnDateTime& createdAt) const;
};
