#include "core/util/zarn_decimal.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

namespace {

ZarnDecimal dec(double value)
{
    return ZarnDecimal::fromDouble(value);
}

TEST(ZarnDecimalTest, DoublesComeInByTheirShortestDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // 1e21 and 1e-7 must come out without an exponent. The last value is a close neighbour of 0.3
    // and needs its 17 digits to stay distinct from it.
    const Case cases[] = {{0.1, "0.1"},
                          {5.025, "5.025"},
                          {-333.33, "-333.33"},
                          {15000, "15000"},
                          {0, "0"},
                          {1e21, "1000000000000000000000"},
                          {1e-7, "0.0000001"},
                          {1234.5678, "1234.5678"},
                          {0.30000000000000004, "0.30000000000000004"}};
    for (const Case& c : cases) {
        EXPECT_EQ(dec(c.value).toText(), QString::fromLatin1(c.text)) << c.value;
        EXPECT_EQ(dec(c.value).toDouble(), c.value) << c.value;
    }
}

TEST(ZarnDecimalTest, ArithmeticIsExactWhereBinaryIsNot)
{
    // A default-constructed value is zero, so it can start a sum. Ten times 0.1 added as doubles
    // would end at 0.9999999999999999.
    ZarnDecimal sum;
    for (int i = 0; i < 10; ++i)
        sum += dec(0.1);
    EXPECT_EQ(sum.toDouble(), 1.0);
    // 333.33 * 20 is 6666.6, and a hundredth of that is 66.666.
    EXPECT_EQ((dec(333.33) * dec(20) / ZarnDecimal::fromInt(100)).toText(), "66.666");
    EXPECT_EQ((dec(333.33) * dec(20) / ZarnDecimal::fromInt(100)).toDouble(), 66.666);
    volatile double tenth = 0.1; // kept from being folded at compile time
    EXPECT_NE(tenth * 3, 0.3);   // the binary product misses it
    EXPECT_EQ((dec(tenth) * ZarnDecimal::fromInt(3)).toDouble(), 0.3);
    EXPECT_EQ((dec(0.3) - dec(0.1)).toText(), "0.2");
    // Exact up to 34 digits, then rounded to 34 digits.
    const ZarnDecimal wide = ZarnDecimal::fromText(QStringLiteral("123456789012345.67")) *
                             ZarnDecimal::fromText(QStringLiteral("98765432109876.54"));
    // Factors of 17 and 16 digits give 33 here, still exact. The next product would need 40, so it
    // is rounded to 34, which leaves two decimals.
    EXPECT_EQ(wide.toText(), "12193263113702178247065999503.5818");
    EXPECT_EQ((wide * dec(1234.5678)).toText(), "15053410017104448053688127461938.07");
    // The product is 1.00 in size; trailing zeros are dropped from the text.
    EXPECT_EQ((dec(-2.5) * dec(0.4)).toText(), "-1");
    struct Sum {
        const char *a, *b, *sum, *difference;
    };
    // 1e20 and 1e-10 together span 31 digits and so fit. The nines plus 1 carry into a longer
    // number, but one with a single significant digit, so it stays exact too.
    const Sum sums[] = {{"100000", "0.01", "100000.01", "99999.99"},
                        {"-5.5", "5.5", "0", "-11"},
                        {"-0.005", "0.0049", "-0.0001", "-0.0099"},
                        {"1e20", "1e-10", "100000000000000000000.0000000001", "99999999999999999999.9999999999"},
                        {"9999999999999999999999999999999999", "1", "10000000000000000000000000000000000",
                         "9999999999999999999999999999999998"}};
    for (const Sum& c : sums) {
        const ZarnDecimal a = ZarnDecimal::fromText(QString::fromLatin1(c.a));
        const ZarnDecimal b = ZarnDecimal::fromText(QString::fromLatin1(c.b));
        EXPECT_EQ((a + b).toText(), QString::fromLatin1(c.sum)) << c.a << " + " << c.b;
        EXPECT_EQ((a - b).toText(), QString::fromLatin1(c.difference)) << c.a << " - " << c.b;
    }
    EXPECT_EQ(dec(12.5).scaledByPowerOfTen(-2).toText(), "0.125");
    EXPECT_EQ(dec(-7).atLeastZero().toText(), "0");
    EXPECT_EQ((-dec(2.5)).abs().toText(), "2.5");
}

TEST(ZarnDecimalTest, RoundsHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // The double nearest 1.005 lies just below it, yet its shortest digits make it a true half,
    // which goes up to 1.01. 1.004999 must be rounded in one step: going through 1.005 first would
    // wrongly give 1.01 instead of 1.
    const Case cases[] = {{1.005, 2, "1.01"}, {-1.005, 2, "-1.01"}, {1.004999, 2, "1"},   {66.666, 2, "66.67"},
                          {2.5, 0, "3"},      {-2.5, 0, "-3"},      {1.0049, 3, "1.005"}, {81, 2, "81"}};
    for (const Case& c : cases)
        EXPECT_EQ(dec(c.value).roundTo(c.decimals).toText(), QString::fromLatin1(c.text)) << c.value;
    // 5.025 at 20 %: 1.005 exactly, so a cent more; in binary the product is 1.00499… and rounds down.
    EXPECT_EQ((dec(5.025) * dec(20) / ZarnDecimal::fromInt(100)).roundTo(2).toDouble(), 1.01);
}

TEST(ZarnDecimalTest, ComparesByValue)
{
    // Trailing zeros do not count in a comparison.
    EXPECT_EQ(ZarnDecimal::fromText("1.50"), dec(1.5));
    EXPECT_LT(dec(-0.001), ZarnDecimal());
    EXPECT_TRUE(dec(-0.001).isNegative());
    EXPECT_TRUE(ZarnDecimal::fromText("0.000").isZero());
    EXPECT_EQ(ZarnDecimal::clamp(dec(120), ZarnDecimal(), dec(100)).toDouble(), 100);
    // Text that is no number becomes zero rather than an error.
    EXPECT_EQ(ZarnDecimal::fromText("keine Zahl").toText(), "0");
    // The tolerances compare decimals: 0.005 apart is not within 0.005.
    EXPECT_FALSE(ZarnDecimal::near(100.005, 100.0, 0.005));
    EXPECT_TRUE(ZarnDecimal::near(100.004, 100.0, 0.005));
}

class ZarnDecimalSumTest : public ZarnDatabaseFixture {};

TEST_F(ZarnDecimalSumTest, SumsMoneyAsDecimalsAndIsNullWithoutRows)
{
    ZarnConnection& db = service().database();
    db.execute(QStringLiteral("CREATE TEMP TABLE money (amount REAL)"));
    // No rows gives NULL, not 0, so a caller can tell an empty set from a zero total.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT zarn_dsum(amount) FROM money")).isNull());
    for (int i = 0; i < 10; ++i)
        db.execute(QStringLiteral("INSERT INTO money (amount) VALUES (?)"), {0.1});
    db.execute(QStringLiteral("INSERT INTO money (amount) VALUES (NULL)"));
    // The NULL row is skipped and leaves the total at exactly 1.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT zarn_dsum(amount) FROM money")).toDouble(), 1.0);
    // The contrast: the built-in SUM adds binary doubles and misses 1 on the same rows.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(amount) FROM money")).toDouble(), 0.9999999999999999);
    // Rows holding nothing but NULL count as no rows.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT zarn_dsum(amount) FROM money WHERE amount IS NULL")).isNull());
    // Integers count exactly, and the groups of one statement keep their sums apart.
    const ZarnRows groups =
        db.rawQuery(QStringLiteral("SELECT k, zarn_dsum(v) AS s FROM (SELECT 1 AS k, 3 AS v UNION ALL SELECT 1, 0.25 "
                                   "UNION ALL SELECT 2, 0.7 UNION ALL SELECT 2, 0.1) GROUP BY k ORDER BY k"));
    ASSERT_EQ(groups.size(), 2);
    // An integer 3 and a real 0.25 meet in one group.
    EXPECT_EQ(groups[0].real("s"), 3.25);
    // As doubles, 0.7 + 0.1 would give 0.7999999999999999.
    EXPECT_EQ(groups[1].real("s"), 0.8);
}

} // namespace
