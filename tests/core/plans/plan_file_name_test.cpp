#include "core/plans/plan_file_name.h"

#include <gtest/gtest.h>

TEST(PlanFileName, NormalizeNameFoldsSpellingVariants)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Haus A", "hausa"},     {"Gebäude A", "hausa"},
        {"Gebaeude-A", "hausa"}, {"1. Obergeschoss", "1og"},
        {"OG", "1og"},           {"2. OG", "2og"},
        {"Erdgeschoss", "eg"},   {"Kellergeschoss", "ug"},
        {"Keller", "ug"},        {"Untergeschoss", "ug"},
        {"Dachgeschoss", "dg"},  {"0.01", "001"},
        {"0_0 1/", "001"},       {"", ""},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(PlanFileName::normalizeName(QString::fromUtf8(text)), QString::fromUtf8(key)) << text;
}
