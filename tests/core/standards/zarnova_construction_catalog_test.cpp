/*
 * Pins the catalogue of construction trades, services and measurement rules, plus the labels of
 * countries, classification systems and measurement types. A service names its trade and its
 * measurement rule by id, so the tests follow both ids through the lookups and require that they
 * resolve. A lookup that finds nothing gives a null pointer.
 */
#include "core/standards/zarnova_construction_catalog.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(ZarnovaConstructionCatalog, LooksRecordsUpByTheirExactId)
{
    const ConstructionTrade* drywall = ZarnovaConstructionCatalog::tradeById(QStringLiteral("trade_drywall"));
    ASSERT_TRUE(drywall);
    EXPECT_EQ(drywall->code, "ZRNV-4000");
    EXPECT_EQ(drywall->name, "Trockenbau");

    // An id matches only character for character: other case, a leading blank, the trade's code in
    // place of its id, an empty text and no id at all find nothing.
    for (const std::optional<QString>& id :
         {std::optional<QString>(QStringLiteral("TRADE_DRYWALL")),
          std::optional<QString>(QStringLiteral(" trade_drywall")), std::optional<QString>(QStringLiteral("ZRNV-4000")),
          std::optional<QString>(QString()), std::optional<QString>()})
        EXPECT_FALSE(ZarnovaConstructionCatalog::tradeById(id)) << id.value_or("<none>").toStdString();

    const ServiceDefinition* door = ZarnovaConstructionCatalog::serviceById(QStringLiteral("svc_door"));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->tradeId, "trade_doors");
    // Trades and services are looked up apart from each other, so a trade's id finds no service.
    EXPECT_FALSE(ZarnovaConstructionCatalog::serviceById(QStringLiteral("trade_doors")));

    const ConstructionTrade* setup = ZarnovaConstructionCatalog::tradeById(QStringLiteral("trade_site_setup"));
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->code, "ZRNV-1000");
    EXPECT_EQ(setup->unit, "pausch.");
    // The unit text does not decide the type: "pausch." here and "kg" for steel below are both of
    // type count.
    EXPECT_EQ(setup->measurementType, ZarnMeasurementType::count);
}

TEST(ZarnovaConstructionCatalog, ListsAreCompleteAndConsistent)
{
    const auto& trades = ZarnovaConstructionCatalog::trades();
    ASSERT_EQ(trades.size(), 41u);
    // Sets swallow duplicates, so sizes equal to the number of trades prove that no id and no code
    // occurs twice.
    QSet<QString> ids, codes;
    for (size_t i = 0; i < trades.size(); ++i) {
        ids.insert(trades[i].id);
        codes.insert(trades[i].code);
        EXPECT_TRUE(trades[i].references.isEmpty());
        // Codes must rise strictly from one trade to the next. The first has no predecessor, and
        // the unsigned i - 1 would wrap at 0.
        if (i > 0) {
            EXPECT_LT(trades[i - 1].code, trades[i].code);
        }
    }
    EXPECT_EQ(ids.size(), 41);
    EXPECT_EQ(codes.size(), 41);
    EXPECT_EQ(trades.back().code, "ZRNV-9900");
    const ConstructionTrade* steel = ZarnovaConstructionCatalog::tradeById(QStringLiteral("trade_steel"));
    ASSERT_TRUE(steel);
    EXPECT_EQ(steel->unit, "kg");
    EXPECT_EQ(steel->measurementType, ZarnMeasurementType::count);

    ASSERT_EQ(ZarnovaConstructionCatalog::services().size(), 8u);
    for (const ServiceDefinition& service : ZarnovaConstructionCatalog::services()) {
        EXPECT_TRUE(ZarnovaConstructionCatalog::tradeById(service.tradeId)) << service.id.toStdString();
        EXPECT_TRUE(ZarnovaConstructionCatalog::measurementRuleById(service.measurementRuleId))
            << service.id.toStdString();
    }
    const MeasurementRule* concrete = ZarnovaConstructionCatalog::measurementRuleById(
        ZarnovaConstructionCatalog::serviceById(QStringLiteral("svc_concrete"))->measurementRuleId);
    ASSERT_TRUE(concrete);
    EXPECT_EQ(concrete->id, "mr_volume_m3");
    EXPECT_EQ(concrete->formula, "Fläche × Höhe / Dicke");

    const auto& rules = ZarnovaConstructionCatalog::measurementRules();
    ASSERT_EQ(rules.size(), 5u);
    // Position and enum value agree, so rules()[t] is the rule of type t; reordering either side
    // alone breaks this.
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(rules[static_cast<size_t>(t)].type, static_cast<ZarnMeasurementType>(t));
}

TEST(ConstructionStandards, LabelsAndInternationalSystems)
{
    EXPECT_EQ(ProjectCountryX::shortCode(ProjectCountry::liechtenstein), "LI");
    EXPECT_EQ(ProjectCountryX::label(ProjectCountry::austria), "Österreich");
    EXPECT_EQ(ClassificationSystemX::label(ClassificationSystem::onormB1801), "ÖNORM B 1801-1");
    EXPECT_EQ(ClassificationSystemX::label(ClassificationSystem::vobDin), "VOB/C · DIN");
    EXPECT_EQ(ClassificationSystemX::name(ClassificationSystem::onormA2063), "onormA2063");
    int international = 0;
    // Walks the enum values 0 to 14 and adds 1 for each international system; a value above 14
    // would not be counted.
    for (int i = 0; i < 15; ++i)
        international += ClassificationSystemX::isInternational(static_cast<ClassificationSystem>(i));
    EXPECT_EQ(international, 3);
    EXPECT_TRUE(ClassificationSystemX::isInternational(ClassificationSystem::bsdd));
    EXPECT_EQ(ZarnMeasurementTypeX::label(ZarnMeasurementType::perimeter), "Umfang");
}
