/*
 * Builds LV positions and converts them to JSON and back. toJson writes the fields under fixed
 * keys and fromJson reads the same keys, so a new field needs a line in both or it is lost between
 * saving and loading. Reading demands only the id and fills in the other texts with defaults.
 */
#include "core/plan/lv_position.h"

#include "core/plan/plan_json.h"

using ZarnJson::Mode;
using ZarnJson::orNull;

// The parameters take trade before unit, but the initialisers follow the order of the fields,
// where unit comes first.
LvPosition::LvPosition(QString id_, QString number_, QString title_, QString trade_, QString unit_)
    : id(std::move(id_)), number(std::move(number_)), title(std::move(title_)), unit(std::move(unit_)),
      trade(std::move(trade_))
{
}

ordered_json LvPosition::toJson() const
{
    // The object keeps its keys as inserted, so moving a line here changes the order in the
    // written text.
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["number"] = ZarnJson::str(number);
    j["title"] = ZarnJson::str(title);
    j["unit"] = ZarnJson::str(unit);
    j["trade"] = ZarnJson::str(trade);
    j["tradeId"] = orNull(tradeId);
    j["serviceDefinitionId"] = orNull(serviceDefinitionId);
    j["measurementRuleId"] = orNull(measurementRuleId);
    // Built as an array even when there are no references, so the key is present either way.
    ordered_json refs = ordered_json::array();
    for (const QString& r : classificationReferenceIds)
        refs.push_back(ZarnJson::str(r));
    j["classificationReferenceIds"] = std::move(refs);
    j["sourceBookId"] = orNull(sourceBookId);
    j["sourceBookTitle"] = orNull(sourceBookTitle);
    j["sourceBookVersion"] = orNull(sourceBookVersion);
    j["sourcePositionCode"] = orNull(sourcePositionCode);
    j["sourceCountry"] = orNull(sourceCountry);
    j["sourceFormat"] = orNull(sourceFormat);
    j["sourceExchangePhase"] = orNull(sourceExchangePhase);
    j["sourceLongText"] = orNull(sourceLongText);
    j["sourceQuantity"] = orNull(sourceQuantity);
    j["sourceUnitPrice"] = orNull(sourceUnitPrice);
    j["sourceTotalPrice"] = orNull(sourceTotalPrice);
    // Unlike the optional fields above, this key is written only when there is a value, so a
    // position that exists only in the viewer has no avaNodeId key at all.
    if (avaNodeId)
        j["avaNodeId"] = ZarnJson::str(*avaNodeId);
    return j;
}

LvPosition LvPosition::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    // Both helpers read from v in record mode, which keeps all optional fields under the same
    // reading rules.
    auto optText = [&](std::string_view key) { return ZarnJson::readOptString(v, key, Mode::record); };
    auto optNumber = [&](std::string_view key) { return ZarnJson::readOptNumber(v, key, Mode::record); };
    LvPosition p;
    // The one key read through a require function: the id is what measurements and room
    // assignments point to, so no default could stand in for it.
    p.id = PlanJson::requireString(v, "id");
    p.number = ZarnJson::readString(v, "number", {}, Mode::record);
    p.title = ZarnJson::readString(v, "title", {}, Mode::record);
    // The same default as the field has in the struct; the two should change together.
    p.unit = ZarnJson::readString(v, "unit", QStringLiteral("m²"), Mode::record);
    p.trade = ZarnJson::readString(v, "trade", {}, Mode::record);
    p.tradeId = optText("tradeId");
    p.serviceDefinitionId = optText("serviceDefinitionId");
    p.measurementRuleId = optText("measurementRuleId");
    // Entries that are not strings are skipped without failing the position: ["a", 3, "b"] gives
    // "a" and "b".
    for (const auto& item : ZarnJson::readArray(v, "classificationReferenceIds", Mode::record))
        if (item.is_string())
            p.classificationReferenceIds << ZarnJson::toQString(item.get_ref<const std::string&>());
    p.sourceBookId = optText("sourceBookId");
    p.sourceBookTitle = optText("sourceBookTitle");
    p.sourceBookVersion = optText("sourceBookVersion");
    p.sourcePositionCode = optText("sourcePositionCode");
    p.sourceCountry = optText("sourceCountry");
    p.sourceFormat = optText("sourceFormat");
    p.sourceExchangePhase = optText("sourceExchangePhase");
    p.sourceLongText = optText("sourceLongText");
    p.sourceQuantity = optNumber("sourceQuantity");
    p.sourceUnitPrice = optNumber("sourceUnitPrice");
    p.sourceTotalPrice = optNumber("sourceTotalPrice");
    p.avaNodeId = optText("avaNodeId");
    return p;
}
