#pragma once

#include "core/plan/lv_position.h"
#include "core/plan/quantity_tool.h"

#include <QString>
#include <optional>
#include <vector>

// The quantity tools an LV position generates and the catalogue lookups they rest on.
class LvQuantityTools {
public:
    // "lv_" and the position id.
    static QString generatedId(const QString& lvPositionId);
    // The measuring tool of a catalogue rule's measurement type; none for volume and unknown ids.
    static std::optional<PlanTool> planToolForMeasurementRule(const std::optional<QString>& ruleId);
    // The catalogue trade whose name equals the trimmed text, compared without regard to case.
    static std::optional<QString> tradeIdFromName(const QString& text);
    // Creates, updates or removes the position's generated tool; an updated one keeps id and colours.
    static void sync(std::vector<QuantityTool>& tools, const LvPosition& position);

    // A new user tool as the tool chest's "Werkzeug erstellen" makes it.
    static QuantityTool newUserTool(const QString& id);
    // An editable user copy, " Kopie" appended to the name, links and catalogue ids kept.
    static QuantityTool duplicate(const QuantityTool& tool, const QString& id);
};

// The working values of the quantity tool editor.
struct QuantityToolEdit {
    QString name;
    QString group;
    PlanTool tool = PlanTool::area;
    qint64 colorValue = QuantityTool::defaultColor;
    AreaFillPattern fillPattern = AreaFillPattern::transparent;
    std::optional<QString> lvPositionId;

    static QuantityToolEdit of(const QuantityTool& tool);
    // Blank name or group keep the old ones; the unit follows the kind; the fill colour stays.
    void applyTo(QuantityTool& tool) const;

    bool operator==(const QuantityToolEdit&) const = default;
};
