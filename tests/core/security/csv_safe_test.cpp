/*
 * Checks that a CSV cell which starts like a formula gets a leading apostrophe, while numbers stay
 * as they are.
 */
#include "core/security/csv_safe.h"

#include <gtest/gtest.h>

TEST(CsvSafeTest, GuardsFormulaStartsButNotNumbers)
{
    // The whole cell decides: -12,50 stays, but "-12,50 €" and a lone minus get the apostrophe.
    const std::pair<const char*, const char*> cases[] = {
        {"=SUMME(A1:A3)", "'=SUMME(A1:A3)"},
        {"@Kommentar", "'@Kommentar"},
        {"-12,50", "-12,50"},
        {"+1.250,00", "+1.250,00"},
        {"+49 170 1234567", "+49 170 1234567"},
        {"-1'234\u2019567", "-1'234\u2019567"},
        {"-", "'-"},
        {"+", "'+"},
        {"-12,50 €", "'-12,50 €"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1", "'\r=1"},
        {" =1", " =1"},
        {"Abc", "Abc"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(CsvSafe::text(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}
