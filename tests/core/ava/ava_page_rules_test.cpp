#include "core/ava/ava_page_rules.h"

#include "core/format/zarn_format.h"

#include <gtest/gtest.h>

namespace {

ZarnRow tender(const QString& id, const QVariant& code = {}, const QVariant& title = {})
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("tender_code"), code);
    row.insert(QStringLiteral("title"), title);
    return row;
}

} // namespace

TEST(AvaPageRules, StageTableInIndexOrderUnderThreeGroups)
{
    const QStringList titles = {"Leistungsverzeichnisse",
                                "Bibliotheken",
                                "Ausschreibung",
                                "Angebote",
                                "Angebotsprüfung",
                                "Preisspiegel",
                                "Vergabe",
                                "Verträge",
                                "Nachträge",
                                "Regie",
                                "Rechnungen"};
    EXPECT_EQ(AvaPageRules::stageTitles(), titles);
    EXPECT_EQ(AvaPageRules::groups(), QStringList({"Ausschreibung", "Vergabe", "Abrechnung"}));
    const QList<AvaPageRules::Stage>& stages = AvaPageRules::stages();
    ASSERT_EQ(stages.size(), AvaPageRules::stageCount);
    for (int i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].index, i);
        EXPECT_EQ(stages[i].group, i <= 2 ? "Ausschreibung" : i <= 7 ? "Vergabe" : "Abrechnung") << i;
        EXPECT_EQ(stages[i].picker, i >= 2 && i <= 6) << i;
        EXPECT_FALSE(stages[i].icon.isEmpty());
    }
}

TEST(AvaPageRules, ProfilesFollowTheNormTableAndLabelUnknownCodesByThemselves)
{
    const auto& profiles = AvaPageRules::profiles();
    ASSERT_EQ(profiles.size(), 5);
    const QStringList codes = {"ZARNOVA", "AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"};
    const QStringList labels = {"Ohne Normenkreis (Entwurf)", "Österreich · ÖNORM", "Deutschland · DIN / VOB",
                                "Schweiz · SIA / NPK", "Liechtenstein · SIA / NPK"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(profiles[i].first, codes[i]);
        EXPECT_EQ(profiles[i].second, labels[i]);
        EXPECT_EQ(AvaPageRules::profileLabel(codes[i]), labels[i]);
    }
    EXPECT_EQ(AvaPageRules::profileLabel(QStringLiteral("XY")), "XY");
    EXPECT_EQ(AvaPageRules::profileLabel(QString()), "");
    EXPECT_EQ(AvaPageRules::profileLabel(std::nullopt), "");
}

TEST(AvaPageRules, DefaultVatByCountryInAnyCase)
{
    const std::vector<std::pair<std::optional<QString>, double>> cases = {
        {QStringLiteral("at"), 20},
        {QStringLiteral("AT"), 20},
        {QStringLiteral("DE"), 19},
        {QStringLiteral("ch"), 8.1},
        {QStringLiteral("LI"), 8.1},
        {QStringLiteral("FR"), 0},
        {QString(), 0},
        {std::nullopt, 0},
        {QStringLiteral(" de"), 0},
    };
    for (const auto& [code, vat] : cases)
        EXPECT_DOUBLE_EQ(AvaPageRules::invoiceDefaultVatPct(code), vat) << code.value_or("<none>").toStdString();
}

TEST(AvaPageRules, MoneyShowsZeroForNoneWhereTheFormatterShowsTheDash)
{
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(ZarnFormat::money(std::nullopt), "–");
    EXPECT_EQ(AvaPageRules::money(std::nullopt), "0,00 €");
    EXPECT_EQ(AvaPageRules::money(1234.5), "1.234,50 €");
    EXPECT_EQ(AvaPageRules::money(-0.001), "0,00 €");
}

TEST(AvaPageRules, ClassificationSystemByProfile)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {QStringLiteral("AT_OENORM"), "OENORM"},
        {QStringLiteral("DE_DIN"), "DIN"},
        {QStringLiteral("CH_SIA"), "BKP"},
        {QStringLiteral("LI_SIA"), "BKP"},
        {QStringLiteral("ZARNOVA"), "ZARNOVA"},
        {QStringLiteral("de_din"), "ZARNOVA"},
        {std::nullopt, "ZARNOVA"},
    };
    for (const auto& [profile, system] : cases)
        EXPECT_EQ(AvaPageRules::classificationSystemForProfile(profile), system)
            << profile.value_or("<none>").toStdString();
}

TEST(AvaPageRules, StageTenderIsTheChosenOneWhileListedElseTheNewest)
{
    const ZarnRows tenders = {tender("t2"), tender("t1")};
    EXPECT_EQ(AvaPageRules::stageTenderValue({}, QStringLiteral("t1")), "");
    EXPECT_EQ(AvaPageRules::stageTenderValue(tenders, std::nullopt), "t2");
    EXPECT_EQ(AvaPageRules::stageTenderValue(tenders, QStringLiteral("t1")), "t1");
    EXPECT_EQ(AvaPageRules::stageTenderValue(tenders, QStringLiteral("deleted")), "t2");
}

TEST(AvaPageRules, TenderLabelsAndTheFreshRowOverTheListedOne)
{
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("t", "LV01", "  Rohbau ")), "LV01 Rohbau");
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("t", QVariant(), "Rohbau")), "Rohbau");
    EXPECT_EQ(AvaPageRules::navTenderLabel(tender("t")), "");
    EXPECT_EQ(AvaPageRules::pickerTenderLabel(tender("t", "LV02", "Ausbau")), "LV02 · Ausbau");

    ZarnRow listed = tender("t", "LV01", "Alt");
    listed.insert(QStringLiteral("item_count"), 8);
    ZarnRow fresh = tender("t", "LV01", "Neu");
    const ZarnRow merged = AvaPageRules::mergedTender(listed, fresh);
    EXPECT_EQ(merged.text("title"), "Neu");
    EXPECT_EQ(merged.int64("item_count"), 8);
    EXPECT_EQ(AvaPageRules::mergedTender(listed, std::nullopt), listed);
}
