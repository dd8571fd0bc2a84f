/*
 * Pins how a quantity rule is stored, read back and applied to one element. A rule is a kind plus
 * two optional limits; dbName writes it as text, parse reads that text, and valueOf turns gross
 * figures and opening areas into the billed value. The remaining tests cover the lookup from a
 * unit text to a kind, the names of the kinds, and the decimal rounding of results.
 */
#include "core/bim/bim_quantities.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {

// An absent limit and a limit of 0.0 mean different things: without a limit nothing is deducted,
// while 0.0 deducts each opening larger than zero.
BimQuantitySpec specOf(BimQuantityKind kind, std::optional<double> deductOver = std::nullopt,
                       std::optional<double> volumeOver = std::nullopt)
{
    return {kind, deductOver, volumeOver};
}

// A wall 10 m × 3 m, 0.3 m thick: 9 m³, main face 30 m².
IfcElementQuantities wall()
{
    IfcElementQuantities q;
    q.volume = 9;
    q.area = 63;
    q.mainArea = 30;
    q.length = 10;
    q.width = 0.3;
    q.height = 3;
    return q;
}

} // namespace

TEST(BimQuantitySpec, TextFormWritesOnlyTheLimitsTheKindUses)
{
    using K = BimQuantityKind;
    // The volume limit is written only behind an opening limit, so a volume rule with 0.5 alone
    // becomes plain "volume". Whole numbers keep one decimal, as in "net:4.0".
    const std::pair<BimQuantitySpec, const char*> cases[] = {
        {specOf(K::count), "count"},
        {specOf(K::volume, 0.0), "volume|net:0.0"},
        {specOf(K::volume, 0.1, 0.5), "volume|net:0.1|vol:0.5"},
        {specOf(K::volume, 4.0), "volume|net:4.0"},
        {specOf(K::mainArea, 2.5, 0.5), "mainArea|net:2.5"},
        {specOf(K::mainArea, 2.5), "mainArea|net:2.5"},
        {specOf(K::volume, std::nullopt, 0.5), "volume"},
        {specOf(K::length, 2.5), "length"},
        {specOf(K::area, 2.5), "area"},
        {specOf(K::height), "height"},
    };
    for (const auto& [rule, text] : cases)
        EXPECT_EQ(rule.dbName(), QString::fromUtf8(text)) << text;
}

TEST(BimQuantitySpec, ParseReadsKindAndLimitsAndFailsOnABadNumber)
{
    using K = BimQuantityKind;
    // An unknown kind falls back to count, and the match is case-sensitive, so "Volume" is unknown
    // too; its limit is still read. Unknown parts such as "other" are skipped, and of two "net"
    // parts the later one wins.
    const std::pair<std::optional<QString>, BimQuantitySpec> cases[] = {
        {std::nullopt, specOf(K::count)},
        {QString(), specOf(K::count)},
        {QStringLiteral("xyz"), specOf(K::count)},
        {QStringLiteral("Volume|net:1.0"), specOf(K::count, 1.0)},
        {QStringLiteral("volume|net:0.1|vol:0.5"), specOf(K::volume, 0.1, 0.5)},
        {QStringLiteral("mainArea|net:2.5"), specOf(K::mainArea, 2.5)},
        {QStringLiteral("area|net:2.5"), specOf(K::area, 2.5)},
        {QStringLiteral("volume|net:1|other|net:3"), specOf(K::volume, 3.0)},
        {QStringLiteral("length"), specOf(K::length)},
    };
    for (const auto& [text, rule] : cases)
        EXPECT_EQ(BimQuantitySpec::parse(text), rule) << text.value_or(QStringLiteral("<none>")).toStdString();
    // An area with a limit reads with it and writes back as the kind alone.
    EXPECT_EQ(BimQuantitySpec::parse(QStringLiteral("area|net:2.5")).dbName(), QStringLiteral("area"));
    // A limit that is present but unreadable throws instead of passing as absent, since an absent
    // limit would change the quantity without notice. An empty number and "nan" count as
    // unreadable.
    EXPECT_THROW(BimQuantitySpec::parse(QStringLiteral("volume|net:abc")), ZarnError);
    EXPECT_THROW(BimQuantitySpec::parse(QStringLiteral("volume|net:")), ZarnError);
    EXPECT_THROW(BimQuantitySpec::parse(QStringLiteral("volume|vol:nan")), ZarnError);
}

TEST(BimQuantitySpec, ValueOfDeductsOpeningsOnlyFromVolumeAndMainFace)
{
    using K = BimQuantityKind;
    const std::vector<double> openings{2.0, 0.5};
    struct Case {
        BimQuantitySpec rule;
        double value;
    };
    // The limit is compared strictly: with 0.5 the 0.5 m² opening stays and 30 - 2.0 gives 28, and
    // with 2.0 neither opening goes. For the volume an opening is multiplied by the wall's width,
    // so limit 0.0 gives 9 - 2.5 × 0.3 = 8.25.
    const Case cases[] = {
        {specOf(K::count, 0.0), 1},
        {specOf(K::volume), 9},
        {specOf(K::volume, 0.0), 9 - 2.5 * 0.3},
        {specOf(K::volume, 1.0), 9 - 2.0 * 0.3},
        // The volume limit decides for the volume instead: 2 m² × 0.3 m = 0.6 m³ is over 0.5.
        {specOf(K::volume, 0.0, 0.5), 9 - 2.0 * 0.3},
        {specOf(K::mainArea), 30},
        {specOf(K::mainArea, 0.5), 28},
        {specOf(K::mainArea, 2.0), 30},
        {specOf(K::area, 0.0), 63},
        {specOf(K::length, 0.0), 10},
        {specOf(K::height, 0.0), 3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.rule.valueOf(wall(), openings), c.value) << c.rule.dbName().toStdString();
}

TEST(BimQuantityKind, UnitsMapToKinds)
{
    using K = BimQuantityKind;
    // Case, outer blanks, inner blanks and a closing dot do not matter. Square metres mean the
    // main face, not the whole surface, and unknown units such as "m2a" end as count.
    const std::pair<const char*, K> cases[] = {
        {" M2 ", K::mainArea}, {"m²", K::mainArea}, {"qm", K::mainArea}, {"m3", K::volume}, {"M³", K::volume},
        {"cbm", K::volume},    {"lfm.", K::length}, {"l fm", K::length}, {"m", K::length},  {"mtr", K::length},
        {"St.", K::count},     {"Stk", K::count},   {"psch", K::count},  {"", K::count},    {"m2a", K::count},
    };
    for (const auto& [unit, kind] : cases)
        EXPECT_EQ(bimKindForUnit(QString::fromUtf8(unit)), kind) << unit;
}

TEST(BimQuantityKind, NamesLabelsAndUnitsRoundTrip)
{
    // The loop depends on the kinds being numbered without gaps from 0 and on height being the
    // last; a kind added behind it would go untested.
    for (int i = 0; i <= int(BimQuantityKind::height); ++i) {
        const auto kind = BimQuantityKind(i);
        EXPECT_EQ(BimQuantityKindText::parse(BimQuantityKindText::name(kind)), kind);
    }
    EXPECT_EQ(BimQuantityKindText::label(BimQuantityKind::mainArea), QStringLiteral("Ansichtsfläche"));
    EXPECT_EQ(BimQuantityKindText::unit(BimQuantityKind::volume), QStringLiteral("m³"));
    EXPECT_EQ(BimQuantityKindText::unit(BimQuantityKind::count), QStringLiteral("Stk"));
    EXPECT_EQ(BimQuantityKindText::parse(QStringLiteral("MainArea")), std::nullopt);
}

TEST(BimQuantityRounding, HalvesGoAwayFromZeroInDecimal)
{
    // 4.0005 × 1000 is 4000.4999999999995 in binary, so rounding the double would give 4.000.
    EXPECT_EQ(BimQuantityRounding::lvQuantity(4.0005), 4.001);
    EXPECT_EQ(BimQuantityRounding::lvQuantity(2.0005), 2.001);
    EXPECT_EQ(BimQuantityRounding::lvQuantity(-2.0005), -2.001);
    // The sum is 3.2346, so the third decimal goes up. These checks compare exactly, because a
    // rounded result has to be the very double that the literal stands for.
    EXPECT_EQ(BimQuantityRounding::lvQuantity(1.2344 + 2.0002), 3.235);
    // This rounding keeps four decimals, where lvQuantity keeps three.
    EXPECT_EQ(BimQuantityRounding::value(0.12345), 0.1235);
    EXPECT_EQ(BimQuantityRounding::value(1.00004), 1.0);
}
