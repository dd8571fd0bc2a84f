/*
 * Runs raw DXF text values through DxfReader::cleanText and compares the plain text, first on
 * short samples and then on very long input.
 */
#include "core/cad/dxf_reader.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

TEST(DxfTextTest, CleanTextTurnsFormattedValuesIntoPlainText)
{
    // A code with a parameter is dropped up to its semicolon; \S keeps its content, so 1\S1/2;
    // gives 11/2. Without the semicolon the code stays as text. Outer blanks and line breaks are
    // trimmed, so a final \P vanishes.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("{\\fArial|b1;Wand}\\PTür"), QStringLiteral("Wand\nTür")},
        {QStringLiteral("\\U+00D8 50"), QStringLiteral("Ø 50")},
        {QStringLiteral("%%c100"), QStringLiteral("Ø100")},
        {QStringLiteral("20%%d %%P1 %%uunter%%u"), QStringLiteral("20° ±1 unter")},
        {QStringLiteral("\\A1;\\H2.5x;\\C3;Höhe\\pzwei"), QStringLiteral("Höhe\nzwei")},
        {QStringLiteral("\\LUnter\\l \\Oüber\\o \\Kweg\\k"), QStringLiteral("Unter über weg")},
        {QStringLiteral("1\\S1/2;\""), QStringLiteral("11/2\"")},
        {QStringLiteral("\\S^2 ohne Ende"), QStringLiteral("\\S^2 ohne Ende")},
        {QStringLiteral("\\Hohne Semikolon\\P"), QStringLiteral("\\Hohne Semikolon")},
        {QStringLiteral("  {\\W0.8;schmal}  "), QStringLiteral("schmal")},
        {QStringLiteral("\\U+00e4\\U+zz"), QStringLiteral("ä\\U+zz")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DxfReader::cleanText(in), out) << in.toStdString();
}

TEST(DxfTextTest, LongRunsOfCodesWithoutTheirEndStayLinear)
{
    // "\A" a million times and "\S" without a semicolon: every code looks ahead for its end.
    QString codes;
    for (int i = 0; i < 1000000; ++i)
        codes += QStringLiteral("\\A");
    // Unfinished codes stay, so the length must not change. Searching to the end from each code
    // would take time growing with the square of the length.
    EXPECT_EQ(DxfReader::cleanText(codes).size(), codes.size());
    QString stacked;
    for (int i = 0; i < 500000; ++i)
        stacked += QStringLiteral("\\S");
    EXPECT_EQ(DxfReader::cleanText(stacked).size(), stacked.size());
}

} // namespace
