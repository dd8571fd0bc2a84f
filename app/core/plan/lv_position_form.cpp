/*
 * Holds the input of the dialog for a new or existing LV position and keeps trade, service, rule
 * and unit in step. A form starts in forNew or forEdit, the choose methods carry each selection
 * over to the fields that depend on it, and newPosition or applyTo writes the result out. The
 * choices and their defaults come from the construction catalogue, so an id it does not know
 * changes no dependent unit or rule.
 */
#include "core/plan/lv_position_form.h"

#include "core/plan/lv_quantity_tools.h"
#include "core/standards/zarnova_construction_catalog.h"

namespace {

const QString& ruleIdOfType(ZarnMeasurementType type)
{
    // Indexed by the enum's value, so the order must match the enumerators, and a type added there
    // needs an entry here or the index runs past the end.
    static const QString ids[] = {QStringLiteral("mr_length_m"), QStringLiteral("mr_area_m2"),
                                  QStringLiteral("mr_perimeter_m"), QStringLiteral("mr_volume_m3"),
                                  QStringLiteral("mr_count_pc")};
    return ids[static_cast<int>(type)];
}

} // namespace

LvPositionForm LvPositionForm::forNew(const QString& projectStandardSummary)
{
    LvPositionForm form;
    form.projectStandardSummary = projectStandardSummary;
    return form;
}

LvPositionForm LvPositionForm::forEdit(const LvPosition& p)
{
    LvPositionForm form;
    form.mode = Mode::edit;
    form.number = p.number;
    form.title = p.title;
    form.unit = p.unit;
    // A position that has only a trade name gets its trade id by looking up that name.
    form.tradeId = p.tradeId ? p.tradeId : LvQuantityTools::tradeIdFromName(p.trade);
    form.serviceDefinitionId = p.serviceDefinitionId;
    form.measurementRuleId = p.measurementRuleId;
    // Without a stored rule, the trade's measurement type suggests one; the unit stays as the
    // position has it.
    if (!form.measurementRuleId)
        if (const ConstructionTrade* trade = ZarnovaConstructionCatalog::tradeById(form.tradeId))
            form.measurementRuleId = ruleIdOfType(trade->measurementType);
    // Must follow the lines that set the trade and the service, as it checks one against the
    // other.
    form.dropForeignService();
    return form;
}

QList<LvPositionForm::Choice> LvPositionForm::tradeChoices()
{
    QList<Choice> choices;
    for (const ConstructionTrade& t : ZarnovaConstructionCatalog::trades())
        choices.append({t.id, t.code + QStringLiteral(" · ") + t.name});
    return choices;
}

QList<LvPositionForm::Choice> LvPositionForm::serviceChoices() const
{
    QList<Choice> choices;
    // Services are offered only within a trade, so without one the list is empty.
    if (!tradeId)
        return choices;
    for (const ServiceDefinition& s : ZarnovaConstructionCatalog::services())
        if (s.tradeId == *tradeId)
            choices.append({s.id, s.name});
    return choices;
}

QList<LvPositionForm::Choice> LvPositionForm::ruleChoices()
{
    QList<Choice> choices;
    for (const MeasurementRule& r : ZarnovaConstructionCatalog::measurementRules())
        choices.append({r.id, r.name + QStringLiteral(" · ") + r.unit});
    return choices;
}

// Clears the service, which belonged to the previous trade. If the catalogue has no such trade,
// the unit and the rule stay as they were.
void LvPositionForm::chooseTrade(const std::optional<QString>& id)
{
    tradeId = id;
    serviceDefinitionId.reset();
    if (const ConstructionTrade* trade = ZarnovaConstructionCatalog::tradeById(id)) {
        // A trade's unit may be one that no rule has ("pausch.", "kg").
        unit = trade->unit;
        measurementRuleId = ruleIdOfType(trade->measurementType);
    }
}

void LvPositionForm::chooseService(const std::optional<QString>& id)
{
    serviceDefinitionId = id;
    if (const ServiceDefinition* service = ZarnovaConstructionCatalog::serviceById(id)) {
        // The service decides the rule and the rule decides the unit, so a unit taken from the
        // trade before is replaced here.
        measurementRuleId = service->measurementRuleId;
        if (const MeasurementRule* rule = ZarnovaConstructionCatalog::measurementRuleById(measurementRuleId))
            unit = rule->unit;
        // Fills in a title only for a new position and only while it is blank; a title already
        // typed stays.
        if (mode == Mode::create && title.trimmed().isEmpty())
            title = service->name;
    }
    // Runs last: when editing, a service of another trade is cleared again, but the rule and unit
    // it brought remain. When creating, the service is kept.
    if (mode == Mode::edit)
        dropForeignService();
}

void LvPositionForm::chooseRule(const QString& id)
{
    if (const MeasurementRule* rule = ZarnovaConstructionCatalog::measurementRuleById(id)) {
        measurementRuleId = id;
        unit = rule->unit;
    }
}

void LvPositionForm::dropForeignService()
{
    if (!serviceDefinitionId)
        return;
    // With no trade chosen there are no choices, so the service is dropped in that case too.
    for (const Choice& c : serviceChoices())
        if (c.first == *serviceDefinitionId)
            return;
    serviceDefinitionId.reset();
}

std::optional<LvPosition> LvPositionForm::newPosition(const QString& id) const
{
    const QString t = title.trimmed();
    // A blank title means no position is made; the number may be empty.
    if (t.isEmpty())
        return std::nullopt;
    LvPosition p;
    p.id = id;
    p.number = number.trimmed();
    p.title = t;
    const ConstructionTrade* trade = ZarnovaConstructionCatalog::tradeById(tradeId);
    // A trade the catalogue does not know leaves the name empty here, whereas applyTo keeps the
    // name the position already had.
    p.trade = trade ? trade->name : QString();
    p.unit = unit;
    p.tradeId = tradeId;
    p.serviceDefinitionId = serviceDefinitionId;
    p.measurementRuleId = measurementRuleId;
    return p;
}

// Writes only what the form edits; the id, the source fields and the AVA link of the position are
// left alone.
void LvPositionForm::applyTo(LvPosition& p) const
{
    p.number = number.trimmed();
    p.title = title.trimmed();
    if (const ConstructionTrade* trade = ZarnovaConstructionCatalog::tradeById(tradeId))
        p.trade = trade->name;
    p.unit = unit;
    p.tradeId = tradeId;
    p.serviceDefinitionId = serviceDefinitionId;
    p.measurementRuleId = measurementRuleId;
}
