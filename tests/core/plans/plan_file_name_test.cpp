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

TEST(PlanFileName, LevelForCodeTrimsAndUpperCases)
{
    const std::pair<const char*, const char*> cases[] = {
        {" o2 ", "2.OG"}, {"U3", "3.UG"}, {"u1", "UG"}, {"KG", "UG"}, {"E0", "EG"},
        {"O4", "4.OG"},   {"da", "DG"},   {"O5", ""},   {"X5", ""},   {"", ""},
    };
    for (const auto& [code, label] : cases)
        EXPECT_EQ(PlanFileName::levelForCode(QString::fromUtf8(code)).value_or(QString()), QString::fromUtf8(label))
            << code;
}
