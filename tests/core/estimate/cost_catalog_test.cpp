/*
 * Pins down the static rules for cost codes with fixed expectations: which groups each cost system
 * lists, how typed text becomes a code, and how a code leads up to its parent groups. The checks
 * need no database, since everything called here is static or a plain value. Normalizing comes
 * first in use, because the level, chain and validity checks take codes already in their clean
 * form. The chains matter beyond this place, as the budget mapping climbs them to find a matching
 * item.
 */
#include "core/estimate/cost_calculator.h"
#include "core/estimate/cost_estimate_repository.h"

#include <gtest/gtest.h>

namespace {

QStringList codes(const std::vector<CostGroup>& groups)
{
    QStringList result;
    for (const CostGroup& group : groups)
        result.append(group.code.toString());
    return result;
}

TEST(CostCatalogTest, TablesStartersAndTitles)
{
    EXPECT_EQ(CostCatalog::groups(CostSystem::din276).size(), 55u);
    EXPECT_EQ(CostCatalog::groups(CostSystem::oenormB1801).size(), 10u);
    EXPECT_EQ(CostCatalog::groups(CostSystem::ebkpH).size(), 13u);
    EXPECT_EQ(CostCatalog::groups(CostSystem::din276).back().code, u"800");
    EXPECT_EQ(CostCatalog::groups(CostSystem::ebkpH).back().title, u"Reserve, Teuerung");

    // The DIN starter set holds second-level groups, from 310 to 490, and leaves out the main
    // group 400. The other two systems start with their top-level groups.
    const QStringList din = codes(CostCatalog::starter(CostSystem::din276));
    EXPECT_EQ(din.size(), 18);
    EXPECT_EQ(din.first(), "310");
    EXPECT_EQ(din.last(), "490");
    EXPECT_FALSE(din.contains("400"));
    EXPECT_EQ(codes(CostCatalog::starter(CostSystem::oenormB1801)), QStringList({"2", "3", "4"}));
    EXPECT_EQ(codes(CostCatalog::starter(CostSystem::ebkpH)), QStringList({"C", "D", "E", "F", "G"}));

    EXPECT_EQ(CostCatalog::titleOf(CostSystem::din276, "300"), QString::fromUtf8("Bauwerk \u2013 Baukonstruktionen"));
    EXPECT_EQ(CostCatalog::titleOf(CostSystem::din276, "520"), QString::fromUtf8("Gründung, Unterbau"));
    EXPECT_EQ(CostCatalog::titleOf(CostSystem::oenormB1801, "4"), QString::fromUtf8("Bauwerk \u2013 Ausbau"));
    EXPECT_EQ(CostCatalog::titleOf(CostSystem::ebkpH, "E"), QString::fromUtf8("Äussere Wandbekleidung Gebäude"));
    // A code missing from the table has no title at all, which differs from an empty title.
    EXPECT_EQ(CostCatalog::titleOf(CostSystem::din276, "650"), std::nullopt);
    EXPECT_EQ(CostCatalog::titleOf(CostSystem::ebkpH, "K"), std::nullopt);
}

TEST(CostCatalogTest, SystemsParseAndCountries)
{
    EXPECT_EQ(CostSystemInfo::parse(QStringLiteral("EBKP_H")), CostSystem::ebkpH);
    EXPECT_EQ(CostSystemInfo::parse(QStringLiteral("OENORM_B1801")), CostSystem::oenormB1801);
    // Only the exact stored spelling selects another system. Lower case, the display name and a
    // null value all fall back to DIN 276, so parsing never fails.
    for (const QVariant& other : {QVariant(QStringLiteral("ebkp_h")), QVariant(QStringLiteral("DIN 276")),
                                  QVariant(QStringLiteral("din276")), QVariant()})
        EXPECT_EQ(CostSystemInfo::parse(other), CostSystem::din276) << other.toString().toStdString();
    EXPECT_EQ(CostSystemInfo::forCountry("at"), CostSystem::oenormB1801);
    EXPECT_EQ(CostSystemInfo::forCountry("li"), CostSystem::ebkpH);
    // Upper and lower case country codes are both understood, and an empty country gives DIN 276.
    EXPECT_EQ(CostSystemInfo::forCountry("CH"), CostSystem::ebkpH);
    EXPECT_EQ(CostSystemInfo::forCountry(""), CostSystem::din276);
    EXPECT_EQ(CostSystemInfo::shortName(CostSystem::oenormB1801), QString::fromUtf8("ÖNORM B 1801-1"));
    EXPECT_EQ(CostSystemInfo::label(CostSystem::ebkpH), "eBKP-H (SN 506 511)");
    EXPECT_EQ(CostSystemInfo::groupWord(CostSystem::din276), "KG");
    // Swiss francs also get the German separators, a point for thousands and a comma for decimals.
    // The euro is shown by its sign, the franc by its code.
    EXPECT_EQ(CostCalculator::money("CHF", 1234.5), "1.234,50 CHF");
    EXPECT_EQ(CostCalculator::money("EUR", 980), QString::fromUtf8("980,00 €"));
}

struct CodeCase {
    CostSystem system;
    const char* text;
    const char* normalized;
};

TEST(CostCatalogTest, NormalizeTypedCodes)
{
    // Words before and after the code fall away and inner spaces close up. DIN keeps the letter
    // case, so "3a 1" becomes "3a1", while the other two systems turn letters into capitals. The
    // name "eBKP" has to go before a code is looked for, since E is itself a group of that system.
    const CodeCase cases[] = {
        {CostSystem::din276, "Kostengruppe 331 Außenwände", "331"},
        {CostSystem::din276, "3 31", "331"},
        {CostSystem::din276, "KG 331.1", "331.1"},
        {CostSystem::din276, "  331 Tragende Außenwände ", "331"},
        {CostSystem::din276, "kg331", "331"},
        {CostSystem::din276, "3a 1", "3a1"},
        {CostSystem::ebkpH, "eBKP-H C2.1", "C2.1"},
        {CostSystem::ebkpH, "c 2.1", "C2.1"},
        {CostSystem::ebkpH, "eBKP c2", "C2"},
        {CostSystem::oenormB1801, "KB 2a", "2A"},
        {CostSystem::oenormB1801, "kb 2", "2"},
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(CostCatalog::normalize(c.system, QString::fromUtf8(c.text)), c.normalized) << c.text;
}

TEST(CostCatalogTest, LevelsChainsAndValidity)
{
    EXPECT_EQ(CostCatalog::top(CostSystem::din276, "331.1"), "300");
    EXPECT_EQ(CostCatalog::top(CostSystem::din276, "012"), "000");
    // Too short for a DIN code, so it comes back unchanged instead of being padded to 100.
    EXPECT_EQ(CostCatalog::top(CostSystem::din276, "12"), "12");
    EXPECT_EQ(CostCatalog::top(CostSystem::din276, ""), "");
    EXPECT_EQ(CostCatalog::top(CostSystem::oenormB1801, "2C.01"), "2");
    EXPECT_EQ(CostCatalog::top(CostSystem::ebkpH, "C2.1"), "C");
    EXPECT_EQ(CostCatalog::second(CostSystem::din276, "331.1"), "330");
    EXPECT_EQ(CostCatalog::second(CostSystem::din276, "300"), "300");
    // For eBKP-H the second level is the same letter as the top level; only DIN has a tens group
    // in between.
    EXPECT_EQ(CostCatalog::second(CostSystem::ebkpH, "C2.1"), "C");

    // A pointer to a static member function, so the chains run without a repository object.
    const auto chain = &CostEstimateRepository::codeChain;
    EXPECT_EQ(chain(CostSystem::din276, "331.1"), QStringList({"331.1", "331", "330", "300"}));
    EXPECT_EQ(chain(CostSystem::din276, "330"), QStringList({"330", "300"}));
    EXPECT_EQ(chain(CostSystem::din276, "300"), QStringList({"300"}));
    EXPECT_EQ(chain(CostSystem::din276, "40"), QStringList({"40"}));
    // Without a point the code loses one character per step; with a point, as in the next case,
    // the whole part behind it goes at once.
    EXPECT_EQ(chain(CostSystem::oenormB1801, "2C01"), QStringList({"2C01", "2C0", "2C", "2"}));
    EXPECT_EQ(chain(CostSystem::oenormB1801, "2C.01"), QStringList({"2C.01", "2C", "2"}));
    EXPECT_EQ(chain(CostSystem::ebkpH, "C2.1.3"), QStringList({"C2.1.3", "C2.1", "C2", "C"}));

    EXPECT_TRUE(CostCatalog::isValidCode(CostSystem::din276, "331.1"));
    EXPECT_FALSE(CostCatalog::isValidCode(CostSystem::din276, "33"));
    EXPECT_TRUE(CostCatalog::isValidCode(CostSystem::oenormB1801, "2C.01"));
    EXPECT_FALSE(CostCatalog::isValidCode(CostSystem::oenormB1801, "C2"));
    EXPECT_TRUE(CostCatalog::isValidCode(CostSystem::ebkpH, "C2.1"));
    EXPECT_FALSE(CostCatalog::isValidCode(CostSystem::ebkpH, "C2."));
    // ASCII digits only: an Arabic-Indic three is no digit of a cost code.
    EXPECT_FALSE(CostCatalog::isValidCode(CostSystem::din276, QString::fromUtf8("\u0663\u0663\u0661")));
}

TEST(CostCatalogTest, ReferenceQuantityOfUnits)
{
    // The order is gross floor area, volume, usable area. A unit finds its value by the reference
    // named in it, so a bare "m²" or a piece count yields nothing.
    const CostBasis basis{1000, 3500, 800};
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"m² BGF", 1000}, {"m2 bgf", 1000}, {"m² GF", 1000}, {"m³ BRI", 3500}, {"m³ GV", 3500}, {"m² NUF", 800},
        {"m² NF", 800},   {"m² HNF", 800},  {"m² NGF", {}},  {"m²", {}},       {"Stk", {}},     {"pa", {}},
    };
    for (const auto& [unit, expected] : cases)
        EXPECT_EQ(basis.quantityFor(QString::fromUtf8(unit)), expected) << unit;
    // A known unit without a value in the basis gives no quantity, not 0.
    EXPECT_EQ(CostBasis{}.quantityFor("m² BGF"), std::nullopt);
    EXPECT_EQ(CostBasis::referenceOf("m² HNF"), CostReference::nuf);
}

} // namespace
