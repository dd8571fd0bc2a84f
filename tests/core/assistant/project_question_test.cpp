#include "core/assistant/project_question.h"

#include <gtest/gtest.h>

TEST(ProjectQuestionTest, FoldSpellsOutUmlautsAndSharpS)
{
    EXPECT_EQ(ProjectQuestion::fold(QStringLiteral("Größe Übergabe")), QStringLiteral("groesse uebergabe"));
    EXPECT_EQ(ProjectQuestion::fold(QStringLiteral("MÄNGEL öffnen")), QStringLiteral("maengel oeffnen"));
}

TEST(ProjectQuestionTest, NormLevelGivesTheCanonicalStorey)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("1. OG"), QStringLiteral("1.OG")},
        {QStringLiteral("OG"), QStringLiteral("1.OG")},
        {QStringLiteral("og2"), QStringLiteral("2.OG")},
        {QStringLiteral("2og"), QStringLiteral("2.OG")},
        {QStringLiteral("2.Obergeschoss"), QStringLiteral("2.OG")},
        {QStringLiteral("O3"), QStringLiteral("3.OG")},
        {QStringLiteral("1. Obergeschoss"), QStringLiteral("1.OG")},
        {QStringLiteral("EG"), QStringLiteral("EG")},
        {QStringLiteral("E0"), QStringLiteral("EG")},
        {QStringLiteral("Erdgeschoss"), QStringLiteral("EG")},
        {QStringLiteral("Ebene 0"), QStringLiteral("EG")},
        {QStringLiteral("Keller"), QStringLiteral("UG")},
        {QStringLiteral("KG"), QStringLiteral("UG")},
        {QStringLiteral("Untergeschoss"), QStringLiteral("UG")},
        {QStringLiteral("1UG"), QStringLiteral("UG")},
        {QStringLiteral("U1"), QStringLiteral("UG")},
        {QStringLiteral("U2"), QStringLiteral("2.UG")},
        {QStringLiteral("2. Untergeschoss"), QStringLiteral("2.UG")},
        {QStringLiteral("Attika"), QStringLiteral("DG")},
        {QStringLiteral("Dach"), QStringLiteral("DG")},
        {QStringLiteral("Dach_geschoss"), QStringLiteral("DG")},
        {QStringLiteral(" Zwischengeschoss "), QStringLiteral("ZWISCHENGESCHOSS")},
        // Each rule takes the whole text: a storey inside a longer name is not read out of it.
        {QStringLiteral("EG Nord"), QStringLiteral("EG NORD")},
        {QStringLiteral("12OG"), QStringLiteral("12OG")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto& [text, level] : cases)
        EXPECT_EQ(ProjectQuestion::normLevel(text), level) << text.toStdString();
}
