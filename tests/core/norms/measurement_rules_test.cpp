/*
 * Pins the table of measurement rules and the functions over it: picking a rule from a free text,
 * mapping a country code to a norm, and wording titles and summaries. The tests name rules by
 * their place in the table, counted from 1, so inserting or moving a rule shifts the expected
 * numbers throughout.
 */
#include "core/norms/measurement_rules.h"

#include <gtest/gtest.h>

using Norms::MeasurementNorm;
using Norms::MeasurementNormText;
using Norms::MeasurementRule;
using Norms::MeasurementRules;

namespace {

// The rule's place in the table, counted from 1; 0 for none.
int numberOf(const MeasurementRule* rule)
{
    // The pointer difference is valid only because suggest() points into the very list that all()
    // returns, not at a copy.
    return rule ? int(rule - MeasurementRules::all().constData()) + 1 : 0;
}

const MeasurementRule& ruleNumber(int number)
{
    // Counterpart of numberOf(): valid for 1 up to the table's size, so 0 must not be passed.
    return MeasurementRules::all().at(number - 1);
}

} // namespace

TEST(MeasurementRules, SuggestsTheFirstRuleOfTheNormWithAKeyword)
{
    struct Case {
        std::optional<MeasurementNorm> norm;
        QString text;
        int rule;
    };
    // Table order decides when several rules match: "Gipskartonwand streichen" yields 5 although
    // the painting rule 7 also matches "streichen". No match, or no norm, yields 0.
    const QList<Case> cases{
        {MeasurementNorm::vob, "Innenputz Wände", 6},
        // "zimmer" of the timber rule too, but painting comes first.
        {MeasurementNorm::vob, "Zimmerdecke streichen", 7},
        {MeasurementNorm::vob, "Gipskartonwand streichen", 5},
        {MeasurementNorm::vob, "Elektro", 0},
        {MeasurementNorm::oenorm, "FLIESEN", 16},
        // Upper-case umlauts are lowered before the keywords are looked for.
        {MeasurementNorm::oenorm, "WÄRMEDÄMMVERBUNDSYSTEM", 12},
        {MeasurementNorm::oenorm, "Raufaser tapezieren", 15},
        {MeasurementNorm::sia, "Verputz", 23},
        // The joined lists: wallpaper with painting, insulation with plaster and drywall.
        {MeasurementNorm::sia, "Tapete", 22},
        {MeasurementNorm::sia, "WDVS Fassade", 23},
        {MeasurementNorm::sia, "Betonbau", 29},
        {std::nullopt, "Innenputz", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberOf(MeasurementRules::suggest(c.norm, c.text)), c.rule) << c.text.toStdString();
}

TEST(MeasurementRules, TableHoldsEachNormsRulesWithLowerCaseKeywordsAndASource)
{
    const QList<MeasurementRule>& rules = MeasurementRules::all();
    // Stops the test at once if the size differs, since the index ranges below assume 29 rules.
    ASSERT_EQ(rules.size(), 29);
    for (int i = 0; i < rules.size(); ++i) {
        const MeasurementRule& rule = rules[i];
        // Indices 0 to 10 are rules 1 to 11, 11 to 20 are rules 12 to 21, and 21 to 28 are rules
        // 22 to 29.
        const MeasurementNorm expected = i < 11   ? MeasurementNorm::vob
                                         : i < 21 ? MeasurementNorm::oenorm
                                                  : MeasurementNorm::sia;
        EXPECT_EQ(rule.norm, expected) << i + 1;
        EXPECT_TRUE(rule.source.startsWith(u"https://")) << i + 1;
        EXPECT_FALSE(rule.keywords.isEmpty()) << i + 1;
        // A keyword with a capital would never occur in the lowered text.
        for (const QString& keyword : rule.keywords)
            EXPECT_EQ(keyword, keyword.toLower()) << i + 1;
        // An unconfirmed limit always says what to check.
        EXPECT_TRUE(rule.confirmed || !rule.remark.isEmpty()) << i + 1;
    }
    EXPECT_EQ(ruleNumber(15).keywords.size(), 11);
    // The counts notice a keyword lost from a joined list; this rule has to catch both "Verputz"
    // and "WDVS".
    EXPECT_EQ(ruleNumber(23).keywords.size(), 16);
}

TEST(MeasurementRules, NormOfACountry)
{
    // Case does not matter, but the whole code has to match: "DEU" gives no norm although it
    // starts with "DE". Liechtenstein shares the Swiss norm.
    const QList<std::pair<std::optional<QString>, std::optional<MeasurementNorm>>> cases{
        {"DE", MeasurementNorm::vob}, {"de", MeasurementNorm::vob}, {"AT", MeasurementNorm::oenorm},
        {"CH", MeasurementNorm::sia}, {"li", MeasurementNorm::sia}, {"LI", MeasurementNorm::sia},
        {"FR", std::nullopt},         {"", std::nullopt},           {std::nullopt, std::nullopt},
        {"DEU", std::nullopt},
    };
    for (const auto& [code, norm] : cases)
        EXPECT_EQ(MeasurementNormText::forCountry(code), norm) << code.value_or("<none>").toStdString();
}

TEST(MeasurementRules, TitlesAndSummaries)
{
    EXPECT_EQ(ruleNumber(1).title(), QStringLiteral("VOB/C DIN 18352 – Fliesen- und Plattenarbeiten"));
    // A code that already names the norm is not prefixed twice.
    EXPECT_EQ(ruleNumber(14).title(), QStringLiteral("ÖNORM B 2210 – Putzarbeiten"));
    EXPECT_EQ(ruleNumber(22).title(), QStringLiteral("SIA 118/257 – Malerarbeiten"));

    // Parts are joined with " · " and a rule without a part omits it. Limits use a decimal comma
    // and keep one decimal, so 4 reads "4,0".
    EXPECT_EQ(ruleNumber(10).summary(),
              QStringLiteral("Öffnungen bis 2,5 m² übermessen · Aussparungen bis 0,5 m³ übermessen"));
    EXPECT_EQ(ruleNumber(22).summary(), QStringLiteral("alle Öffnungen abziehen · Leibungen gesondert in m"));
    EXPECT_EQ(ruleNumber(14).summary(), QStringLiteral("Öffnungen bis 4,0 m² übermessen"));
    EXPECT_EQ(ruleNumber(1).summary(), QStringLiteral("Öffnungen bis 0,1 m² übermessen"));
    EXPECT_EQ(ruleNumber(6).summary(),
              QStringLiteral("Öffnungen bis 2,5 m² übermessen · Leibungen gesondert (bis 1 m Tiefe in m)"));
}
