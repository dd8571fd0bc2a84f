/*
 * Keeps the list of quantity tools in step with the LV positions and supports user-made tools
 * beside them. A position's measurement rule decides through the catalogue whether it gets a tool
 * and of which kind; sync then creates, refreshes or removes that one tool. The generatedFromLv
 * flag together with the position id ties a tool to its position, so tools without the flag are
 * left alone. QuantityToolEdit copies a tool's editable fields out and writes them back on
 * request.
 */
#include "core/plan/lv_quantity_tools.h"

#include "core/plan/plan_tool_service.h"
#include "core/standards/zarnova_construction_catalog.h"

#include <algorithm>

QString LvQuantityTools::generatedId(const QString& lvPositionId)
{
    return QStringLiteral("lv_") + lvPositionId;
}

// Volume breaks out of the switch and shares the final empty result, so a position with a volume
// rule ends up without a tool.
std::optional<PlanTool> LvQuantityTools::planToolForMeasurementRule(const std::optional<QString>& ruleId)
{
    const MeasurementRule* rule = ZarnovaConstructionCatalog::measurementRuleById(ruleId);
    if (!rule)
        return std::nullopt;
    switch (rule->type) {
    case ZarnMeasurementType::length:
        return PlanTool::length;
    case ZarnMeasurementType::area:
        return PlanTool::area;
    case ZarnMeasurementType::perimeter:
        return PlanTool::perimeter;
    case ZarnMeasurementType::count:
        return PlanTool::count;
    case ZarnMeasurementType::volume:
        break;
    }
    return std::nullopt;
}

// Blank text returns before the search, so it can't match a trade; of several trades with the same
// name the first in catalogue order wins.
std::optional<QString> LvQuantityTools::tradeIdFromName(const QString& text)
{
    const QString wanted = text.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const ConstructionTrade& trade : ZarnovaConstructionCatalog::trades())
        if (trade.name.toLower() == wanted)
            return trade.id;
    return std::nullopt;
}

void LvQuantityTools::sync(std::vector<QuantityTool>& tools, const LvPosition& p)
{
    const std::optional<PlanTool> tool = planToolForMeasurementRule(p.measurementRuleId);
    // Both conditions matter: a user tool may be linked to the same position, and without the flag
    // test it would be overwritten or erased here.
    const auto existing = std::find_if(
        tools.begin(), tools.end(), [&](const QuantityTool& t) { return t.generatedFromLv && t.lvPositionId == p.id; });
    if (!tool) {
        if (existing != tools.end())
            tools.erase(existing);
        return;
    }
    // Trade and service may be null and have fallbacks below. The rule can't be null, since the
    // tool kind was just derived from the same id.
    const ConstructionTrade* trade = ZarnovaConstructionCatalog::tradeById(p.tradeId);
    const ServiceDefinition* service = ZarnovaConstructionCatalog::serviceById(p.serviceDefinitionId);
    const MeasurementRule* rule = ZarnovaConstructionCatalog::measurementRuleById(p.measurementRuleId);

    QStringList nameParts;
    if (const QString number = p.number.trimmed(); !number.isEmpty())
        nameParts << number;
    const QString title = p.title.trimmed();
    // With number "01.02" and a blank title, a service named "Estrich" gives "01.02 · Estrich";
    // without a service the name ends in "LV-Menge".
    nameParts << (!title.isEmpty() ? title : service ? service->name : QStringLiteral("LV-Menge"));
    const QString group = trade ? trade->name : !p.trade.isEmpty() ? p.trade : QStringLiteral("LV-Werkzeuge");

    QuantityTool* target = nullptr;
    if (existing == tools.end()) {
        QuantityTool made;
        made.id = generatedId(p.id);
        made.colorValue = PlanToolService::defaultColor(*tool);
        made.fillColorValue = made.colorValue;
        made.fillPattern = *tool == PlanTool::area ? AreaFillPattern::diagonal : AreaFillPattern::transparent;
        // Appending may reallocate the vector and invalidate existing, so target is taken only
        // afterwards, from the new last element.
        tools.push_back(std::move(made));
        target = &tools.back();
    } else {
        target = &*existing;
        // An area tool keeps the pattern it has; one whose rule changed to another kind loses its
        // pattern.
        if (*tool != PlanTool::area)
            target->fillPattern = AreaFillPattern::transparent;
    }
    // These fields are overwritten on each sync, so a manual change to the name or group of a
    // generated tool lasts only until the next one.
    target->name = nameParts.join(QStringLiteral(" · "));
    target->tool = *tool;
    target->unit = rule->unit;
    target->group = group;
    target->lvPositionId = p.id;
    target->tradeId = p.tradeId;
    target->serviceDefinitionId = p.serviceDefinitionId;
    target->measurementRuleId = p.measurementRuleId;
    target->generatedFromLv = true;
}

QuantityTool LvQuantityTools::newUserTool(const QString& id)
{
    QuantityTool tool;
    tool.id = id;
    tool.name = QStringLiteral("Neues Werkzeug");
    return tool;
}

QuantityTool LvQuantityTools::duplicate(const QuantityTool& tool, const QString& id)
{
    QuantityTool copy = tool;
    copy.id = id;
    copy.name = tool.name + QStringLiteral(" Kopie");
    // Without this, sync could take the copy for the position's generated tool, since the copy
    // keeps the same lvPositionId.
    copy.generatedFromLv = false;
    return copy;
}

QuantityToolEdit QuantityToolEdit::of(const QuantityTool& tool)
{
    return {tool.name, tool.group, tool.tool, tool.colorValue, tool.fillPattern, tool.lvPositionId};
}

void QuantityToolEdit::applyTo(QuantityTool& t) const
{
    if (const QString n = name.trimmed(); !n.isEmpty())
        t.name = n;
    if (const QString g = group.trimmed(); !g.isEmpty())
        t.group = g;
    t.tool = tool;
    t.colorValue = colorValue;
    t.fillPattern = fillPattern;
    t.lvPositionId = lvPositionId;
    t.unit = tool == PlanTool::area    ? QStringLiteral("m²")
             : tool == PlanTool::count ? QStringLiteral("Stk.")
                                       : QStringLiteral("m");
}
