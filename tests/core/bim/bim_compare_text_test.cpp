/*
 * Checks how a comparison's numbers and dates are written in text, and how a date is read from a
 * file name. Both tests run tables of input and expected text.
 */
#include "core/bim/bim_compare_text.h"

#include <gtest/gtest.h>

TEST(BimCompareText, NumbersUseTheMinusSignOnlyWhereADigitIsNotZero)
{
    struct Case {
        double x;
        int decimals;
        const char* fmt;
        const char* withSign;
    };
    // The sign is settled after rounding: -0.004 becomes 0,00 without a sign, while -0.6 becomes
    // −1. Grouping follows rounding too, so 999.9996 turns into 1'000,000.
    const Case cases[] = {
        {-1234.5, 3, "\u22121'234,500", "\u22121'234,500"},
        {-0.004, 2, "0,00", "0,00"},
        {0.004, 2, "0,00", "0,00"},
        {12.5, 2, "12,50", "+12,50"},
        {1234567, 0, "1'234'567", "+1'234'567"},
        {0, 0, "0", "0"},
        {-0.6, 0, "\u22121", "\u22121"},
        {999.9996, 3, "1'000,000", "+1'000,000"},
    };
    for (const Case& c : cases) {
        // The two functions take number and decimals in opposite order, and swapped arguments
        // would still compile.
        EXPECT_EQ(BimCompareText::fmt(c.decimals, c.x), QString::fromUtf8(c.fmt)) << c.x;
        EXPECT_EQ(BimCompareText::signedText(c.x, c.decimals), QString::fromUtf8(c.withSign)) << c.x;
    }
}

TEST(BimCompareText, TheLastDateInAFileNameCountsWhenItIsADate)
{
    struct Case {
        const char* name;
        std::optional<QDate> date;
    };
    // The order is day, month, year, so 12-11-2024 is 12 November.
    const Case cases[] = {
        {"Haus A_03.07.2024.ifc", QDate(2024, 7, 3)},
        {"TRW_ARC_12-11-2024.ifc", QDate(2024, 11, 12)},
        {"1.2.2024 bis 5_6_2025.ifc", QDate(2025, 6, 5)},
        {"Stand 31.13.2024.ifc", std::nullopt},
        {"03.07.2024 und 30.02.2025.ifc", std::nullopt}, // the last hit is no date
        {"Haus 03.07.1999.ifc", std::nullopt},
        {"Haus.ifc", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BimCompareText::dateInName(QString::fromUtf8(c.name)), c.date) << c.name;
    EXPECT_EQ(BimCompareText::dayText(QDate(2024, 7, 3)), QStringLiteral("03.07.2024"));
}
