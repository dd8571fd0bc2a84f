/*
 * Holds a measuring preset as a plain value whose member defaults reappear as literal fallbacks in
 * fromJson.
 */
#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"

#include <QString>
#include <optional>

// A named measuring preset: the drawing tool, colours and fill pattern it starts with.
struct QuantityTool {
    // Lies above 2147483647, the largest signed 32-bit value, so colours are kept in qint64.
    static constexpr qint64 defaultColor = 0xFF1976D2;

    QString id;
    QString name;
    PlanTool tool = PlanTool::area;
    qint64 colorValue = defaultColor;
    qint64 fillColorValue = defaultColor;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    QString unit = QStringLiteral("m²");
    QString group = QStringLiteral("Eigene Werkzeuge");
    std::optional<QString> lvPositionId;
    std::optional<QString> tradeId;
    std::optional<QString> serviceDefinitionId;
    std::optional<QString> measurementRuleId;
    bool generatedFromLv = false;

    ordered_json toJson() const;
    static QuantityTool fromJson(const ordered_json& value);

    // Compares member by member, so a new member joins in by itself; toJson and fromJson need it
    // added by hand.
    bool operator==(const QuantityTool&) const = default;
};
