/*
 * Covers the path from an LV position to the tool that measures it on a plan, and the forms that
 * edit both. A position form turns trade, service and rule choices into unit and rule;
 * LvQuantityTools::sync then reads the position's rule and creates, updates or removes the tool
 * generated for it. Loading a plan state makes these tools as well. Tools made or duplicated by
 * the user are edited through QuantityToolEdit, and manual corrections go through
 * QuantityAdjustmentInput, which parses typed text.
 */
#include "core/plan/lv_position_form.h"
#include "core/plan/lv_quantity_tools.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/quantity_adjustment.h"

#include <gtest/gtest.h>

namespace {

// Returns a pointer into the vector, so it must not be kept across a sync that adds or removes
// tools; null means the position has no generated tool.
const QuantityTool* generatedOf(const std::vector<QuantityTool>& tools, const QString& lvId)
{
    for (const QuantityTool& t : tools)
        if (t.generatedFromLv && t.lvPositionId == lvId)
            return &t;
    return nullptr;
}

// The id is fixed at "7", which is why the generated tool is expected under "lv_7".
LvPosition ruled(const QString& number, const QString& title, const std::optional<QString>& rule)
{
    LvPosition p(QStringLiteral("7"), number, title, QString(), QStringLiteral("m²"));
    p.measurementRuleId = rule;
    return p;
}

} // namespace

TEST(LvQuantityTools, MeasurementRulesAndTradeNames)
{
    using T = LvQuantityTools;
    EXPECT_EQ(T::planToolForMeasurementRule(QStringLiteral("mr_length_m")), PlanTool::length);
    EXPECT_EQ(T::planToolForMeasurementRule(QStringLiteral("mr_area_m2")), PlanTool::area);
    EXPECT_EQ(T::planToolForMeasurementRule(QStringLiteral("mr_perimeter_m")), PlanTool::perimeter);
    EXPECT_EQ(T::planToolForMeasurementRule(QStringLiteral("mr_count_pc")), PlanTool::count);
    // Volume gets no plan tool, just like an unknown, an empty or an absent rule.
    for (const std::optional<QString>& none :
         {std::optional<QString>(QStringLiteral("mr_volume_m3")), std::optional<QString>(QStringLiteral("mr_x")),
          std::optional<QString>(QString()), std::optional<QString>()})
        EXPECT_EQ(T::planToolForMeasurementRule(none), std::nullopt);

    // Surrounding spaces and case are ignored, but the whole name has to match: "Mauerwerk innen"
    // finds nothing.
    EXPECT_EQ(T::tradeIdFromName(QStringLiteral("  mauerwerk ")), "trade_masonry");
    EXPECT_EQ(T::tradeIdFromName(QStringLiteral("ABBRUCH / RÜCKBAU")), "trade_demolition");
    EXPECT_EQ(T::tradeIdFromName(QStringLiteral("Mauerwerk innen")), std::nullopt);
    EXPECT_EQ(T::tradeIdFromName(QStringLiteral("  ")), std::nullopt);
}

TEST(LvQuantityTools, GeneratedToolNameAndGroup)
{
    struct Case {
        const char* number;
        const char* title;
        std::optional<QString> service;
        std::optional<QString> trade;
        const char* tradeText;
        const char* name;
        const char* group;
    };
    // Blank parts are left out of the name along with the separator. In the third row the
    // service's name, Parkett, replaces the empty title, and "LV-Menge" remains when there is
    // nothing to show. The group comes from the trade id or the trade text, with "LV-Werkzeuge"
    // when both are missing.
    const Case cases[] = {
        {"01.02", "Estrich", {}, {}, "", "01.02 · Estrich", "LV-Werkzeuge"},
        {" ", " Estrich ", {}, QStringLiteral("trade_screed"), "", "Estrich", "Estrich / Unterlagsboden"},
        {"3", "", QStringLiteral("svc_parquet"), {}, "Boden alt", "3 · Parkett", "Boden alt"},
        {"", "", {}, {}, "", "LV-Menge", "LV-Werkzeuge"},
    };
    for (const Case& c : cases) {
        LvPosition p = ruled(QString::fromUtf8(c.number), QString::fromUtf8(c.title), QStringLiteral("mr_area_m2"));
        p.serviceDefinitionId = c.service;
        p.tradeId = c.trade;
        p.trade = QString::fromUtf8(c.tradeText);
        std::vector<QuantityTool> tools;
        LvQuantityTools::sync(tools, p);
        ASSERT_EQ(tools.size(), 1u);
        EXPECT_EQ(tools[0].name, QString::fromUtf8(c.name));
        EXPECT_EQ(tools[0].group, QString::fromUtf8(c.group));
    }
}

TEST(LvQuantityTools, ARuleWithoutToolRemovesTheGeneratedToolAndBackMakesItAnew)
{
    std::vector<QuantityTool> tools = PlanStateDocument::defaultQuantityTools();
    // Later sizes are compared with this count, so the test does not depend on how many default
    // tools there are.
    const size_t defaults = tools.size();
    LvPosition p = ruled(QStringLiteral("01.02"), QStringLiteral("Estrich"), QStringLiteral("mr_area_m2"));
    LvQuantityTools::sync(tools, p);
    ASSERT_EQ(tools.size(), defaults + 1);
    // A copy, because the tool in the vector is changed and removed below and the final comparison
    // needs its first state.
    const QuantityTool made = tools.back();
    EXPECT_EQ(made.id, "lv_7");
    EXPECT_EQ(made.tool, PlanTool::area);
    EXPECT_EQ(made.colorValue, 0xFF0F2E4E);
    EXPECT_EQ(made.fillColorValue, 0xFF0F2E4E);
    EXPECT_EQ(made.fillPattern, AreaFillPattern::diagonal);
    EXPECT_EQ(made.unit, "m²");
    EXPECT_TRUE(made.generatedFromLv);

    // An update keeps id and colours; a tool other than area loses its pattern.
    tools.back().colorValue = 0xFF123456;
    // The rule now leads to another kind of tool, so sync rewrites the existing entry instead of
    // adding a second one.
    p.measurementRuleId = QStringLiteral("mr_count_pc");
    LvQuantityTools::sync(tools, p);
    EXPECT_EQ(tools.back().id, "lv_7");
    EXPECT_EQ(tools.back().tool, PlanTool::count);
    EXPECT_EQ(tools.back().unit, "Stk.");
    EXPECT_EQ(tools.back().colorValue, 0xFF123456);
    EXPECT_EQ(tools.back().fillPattern, AreaFillPattern::transparent);

    // The volume rule has no plan tool, so sync takes the generated one out and leaves the default
    // tools in place.
    p.measurementRuleId = QStringLiteral("mr_volume_m3");
    LvQuantityTools::sync(tools, p);
    EXPECT_EQ(tools.size(), defaults);
    EXPECT_EQ(generatedOf(tools, "7"), nullptr);

    p.measurementRuleId = QStringLiteral("mr_area_m2");
    LvQuantityTools::sync(tools, p);
    ASSERT_NE(generatedOf(tools, "7"), nullptr);
    // Equal to the first state, so the colour 0xFF123456 set in between went away with the removed
    // tool.
    EXPECT_EQ(*generatedOf(tools, "7"), made);
}

TEST(LvQuantityTools, LoadingAStateMakesTheToolsOfItsPositions)
{
    LvPosition p = ruled(QStringLiteral("1"), QStringLiteral("Wand"), QStringLiteral("mr_length_m"));
    ordered_json doc = ordered_json::object();
    // The JSON holds the position but no tool, so the tool found after loading must have been
    // derived from the rule.
    doc["lvPositions"] = ordered_json::array({p.toJson()});
    const PlanStateDocument d = PlanStateDocument::fromJson(doc);
    const QuantityTool* tool = generatedOf(d.quantityTools, "7");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->name, "1 · Wand");
    EXPECT_EQ(tool->colorValue, 0xFF194D23);
    EXPECT_EQ(tool->fillPattern, AreaFillPattern::transparent);
}

TEST(QuantityToolEdit, UnitFollowsTheKindAndBlankTextsKeepTheOldOnes)
{
    const QuantityTool start = LvQuantityTools::newUserTool(QStringLiteral("1"));
    EXPECT_EQ(start.name, "Neues Werkzeug");
    EXPECT_EQ(start.group, "Eigene Werkzeuge");
    for (const auto& [kind, unit] : {std::pair{PlanTool::count, "Stk."}, std::pair{PlanTool::length, "m"},
                                     std::pair{PlanTool::perimeter, "m"}, std::pair{PlanTool::area, "m²"}}) {
        // A fresh copy for each kind keeps one edit from carrying over into the next.
        QuantityTool tool = start;
        QuantityToolEdit edit = QuantityToolEdit::of(tool);
        edit.tool = kind;
        // A blank name leaves the tool's name alone, whereas the group below has text and is
        // stored trimmed.
        edit.name = QStringLiteral("  ");
        edit.group = QStringLiteral(" Boden ");
        edit.lvPositionId = QStringLiteral("lv1");
        edit.applyTo(tool);
        EXPECT_EQ(tool.unit, QString::fromUtf8(unit));
        EXPECT_EQ(tool.name, "Neues Werkzeug");
        EXPECT_EQ(tool.group, "Boden");
        EXPECT_EQ(tool.lvPositionId, "lv1");
    }
}

TEST(QuantityToolEdit, ADuplicateOfAGeneratedToolIsAUserToolKeepingTheLink)
{
    std::vector<QuantityTool> tools;
    LvQuantityTools::sync(tools, ruled(QStringLiteral("1"), QStringLiteral("Wand"), QStringLiteral("mr_area_m2")));
    const QuantityTool copy = LvQuantityTools::duplicate(tools[0], QStringLiteral("9"));
    EXPECT_EQ(copy.id, "9");
    EXPECT_EQ(copy.name, "1 · Wand Kopie");
    // The copy still points to position "7", but with this flag off generatedOf passes over it.
    EXPECT_FALSE(copy.generatedFromLv);
    EXPECT_EQ(copy.lvPositionId, "7");
    EXPECT_EQ(copy.measurementRuleId, "mr_area_m2");
}

TEST(QuantityAdjustmentInput, QuantityTextAndSign)
{
    struct Case {
        bool subtract;
        const char* text;
        std::optional<double> value;
    };
    // A comma is the decimal separator, and text with a thousands dot is refused rather than
    // guessed at. With subtract set the result is negative whatever sign was typed, so "-2" stays
    // -2 and does not become 2.
    const Case cases[] = {
        {false, "12,5", 12.5},
        {false, " 7 ", 7},
        {false, "1.250,5", std::nullopt},
        {false, "", std::nullopt},
        {false, "abc", std::nullopt},
        {false, "-2", -2},
        {false, "2", 2},
        {true, "2", -2},
        {true, "-2", -2},
        {true, "3,5", -3.5},
    };
    for (const Case& c : cases) {
        QuantityAdjustmentInput in;
        in.subtract = c.subtract;
        in.quantityText = QString::fromUtf8(c.text);
        EXPECT_EQ(in.value(), c.value) << c.text << (c.subtract ? " (Abzug)" : "");
    }
}

TEST(QuantityAdjustmentInput, TheAdjustmentItMakes)
{
    QuantityAdjustmentInput in;
    // A blank name is replaced by "Korrektur"; the reason loses its outer spaces and line break
    // but keeps the inner ones.
    in.name = QStringLiteral("   ");
    in.quantityText = QStringLiteral("4");
    in.unit = QStringLiteral("m");
    in.reason = QStringLiteral(" 2 × 2 \n");
    const ZarnDateTime at = ZarnDateTime::local(2026, 3, 1, 9);
    const std::optional<QuantityAdjustment> a = in.toAdjustment(QStringLiteral("5"), QStringLiteral("/p/A.pdf"), at);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "Korrektur");
    EXPECT_EQ(a->reason, "2 × 2");
    EXPECT_EQ(a->planPath, "/p/A.pdf");
    EXPECT_EQ(a->lvPositionId, std::nullopt);
    EXPECT_EQ(a->createdAt, at);
    // Text that value() cannot read yields no adjustment at all, not one of zero.
    in.quantityText = QStringLiteral("1.250,5");
    EXPECT_FALSE(in.toAdjustment(QStringLiteral("5"), QStringLiteral("/p/A.pdf"), at));
}

TEST(LvPositionForm, ATitleOnlyPositionMeasuresAreaWithoutTrade)
{
    LvPositionForm form = LvPositionForm::forNew(QStringLiteral("AT"));
    // A form that has not been filled in gives no position; the title set next is enough to get
    // one.
    EXPECT_FALSE(form.newPosition(QStringLiteral("1")));
    form.title = QStringLiteral("  Estrich ");
    const std::optional<LvPosition> p = form.newPosition(QStringLiteral("1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "Estrich");
    EXPECT_EQ(p->number, "");
    EXPECT_EQ(p->trade, "");
    // Unit and rule are the form's starting values, as no trade or rule was chosen.
    EXPECT_EQ(p->unit, "m²");
    EXPECT_EQ(p->measurementRuleId, "mr_area_m2");
    EXPECT_EQ(p->tradeId, std::nullopt);
    EXPECT_EQ(p->serviceDefinitionId, std::nullopt);
    EXPECT_TRUE(p->classificationReferenceIds.isEmpty());
    EXPECT_EQ(p->avaNodeId, std::nullopt);
}

TEST(LvPositionForm, ChoicesSetUnitRuleAndABlankTitle)
{
    LvPositionForm form = LvPositionForm::forNew({});
    ASSERT_EQ(LvPositionForm::tradeChoices().size(), 41);
    EXPECT_EQ(LvPositionForm::tradeChoices().first().second, "ZRNV-1000 · Baustelleneinrichtung");
    EXPECT_EQ(LvPositionForm::ruleChoices().at(1).second, "Fläche · m²");
    // Services hang on the chosen trade, so there are none to offer yet.
    EXPECT_TRUE(form.serviceChoices().isEmpty());

    form.chooseTrade(QStringLiteral("trade_site_setup"));
    // This unit comes from the trade: the count rule goes with "pausch." here, while a count tool
    // carries "Stk.".
    EXPECT_EQ(form.unit, "pausch.");
    EXPECT_EQ(form.measurementRuleId, "mr_count_pc");
    form.chooseRule(QStringLiteral("mr_length_m"));
    EXPECT_EQ(form.unit, "m");
    // An unknown rule is ignored and leaves the length rule from the line before in force.
    form.chooseRule(QStringLiteral("mr_unknown"));
    EXPECT_EQ(form.measurementRuleId, "mr_length_m");

    form.chooseTrade(QStringLiteral("trade_drywall"));
    EXPECT_EQ(form.serviceChoices().size(), 4);
    // A title of spaces counts as blank, so the next service may fill it in; the title typed
    // further down is kept.
    form.title = QStringLiteral(" ");
    form.chooseService(QStringLiteral("svc_reveal"));
    EXPECT_EQ(form.title, "Leibung");
    EXPECT_EQ(form.measurementRuleId, "mr_length_m");
    EXPECT_EQ(form.unit, "m");
    form.title = QStringLiteral("Eigener Titel");
    form.chooseService(QStringLiteral("svc_drywall_wall"));
    EXPECT_EQ(form.title, "Eigener Titel");

    // Another trade clears the service and takes the new trade's unit and rule.
    form.chooseTrade(QStringLiteral("trade_concrete"));
    EXPECT_EQ(form.serviceDefinitionId, std::nullopt);
    EXPECT_EQ(form.unit, "m³");
    // A valid rule for a position, though sync makes no plan tool for it.
    EXPECT_EQ(form.measurementRuleId, "mr_volume_m3");
    // Dereferenced without a check, which relies on the title still being filled.
    EXPECT_EQ(form.newPosition(QStringLiteral("2"))->trade, "Baumeister / Betonbau");
}

TEST(LvPositionForm, EditingAnOlderPositionFindsItsTradeByName)
{
    // Only the trade's text is given, in lower case; the form has to find the trade id from it.
    LvPosition old(QStringLiteral("1"), QStringLiteral("02"), QStringLiteral("Wand"), QStringLiteral("mauerwerk"),
                   QStringLiteral("m²"));
    old.serviceDefinitionId = QStringLiteral("svc_door"); // not a masonry service
    LvPositionForm form = LvPositionForm::forEdit(old);
    EXPECT_EQ(form.mode, LvPositionForm::Mode::edit);
    EXPECT_EQ(form.tradeId, "trade_masonry");
    EXPECT_EQ(form.measurementRuleId, "mr_area_m2");
    // The stored service does not belong to the trade that was found, so the form drops it.
    EXPECT_EQ(form.serviceDefinitionId, std::nullopt);

    // A service never fills the title here, and a cleared title is stored.
    form.chooseTrade(QStringLiteral("trade_doors"));
    form.title.clear();
    form.chooseService(QStringLiteral("svc_door"));
    EXPECT_EQ(form.title, "");
    // Writes the form back into the existing position; unlike newPosition on an empty form, it
    // accepts an empty title.
    form.applyTo(old);
    EXPECT_EQ(old.title, "");
    EXPECT_EQ(old.trade, "Innentüren");
    EXPECT_EQ(old.unit, "Stk.");

    // A trade id outside the catalogue keeps the old trade text.
    form.tradeId = QStringLiteral("trade_gone");
    form.applyTo(old);
    EXPECT_EQ(old.trade, "Innentüren");
    EXPECT_EQ(old.tradeId, "trade_gone");
}
