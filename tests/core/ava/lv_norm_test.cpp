/*
 * Checks the norm profiles themselves: lookup by code, the families that limit switching and
 * copying, the masks, the units, the rounding and the export problems. LvNorm::of and
 * LvNorm::forImport turn stored or imported codes into a profile, and the other calls ask that
 * profile. The problem checks build on the unit rules, so a unit that can be normalised into the
 * profile's list is not reported. The message texts are compared literally, so rewording one means
 * changing it here too.
 */
#include "core/ava/lv_norm.h"

#include "core/ava/oz_mask.h"
#include "lv_rows.h"

#include <gtest/gtest.h>

namespace {

// A quantity of std::nullopt is stored as a null variant, which differs from 0: the row has no
// quantity at all. The defaults let a test vary one field without causing problems in the others.
ZarnRow normPosition(const QString& unit, std::optional<double> quantity = 1.0, const QString& shortText = {})
{
    ZarnRow row = lvRow({"p", "position"});
    row.insert(QStringLiteral("unit"), unit);
    row.insert(QStringLiteral("quantity"), quantity ? QVariant(*quantity) : QVariant());
    row.insert(QStringLiteral("short_text"), shortText);
    return row;
}

QStringList normCodes(const QList<LvNorm>& norms)
{
    QStringList codes;
    for (const LvNorm& norm : norms)
        codes.append(norm.code());
    return codes;
}

} // namespace

TEST(LvNormTest, CodesAreExactAndFallBackToTheNeutralProfile)
{
    // Null, empty, lower-case and unknown codes end up at the neutral profile, so reading a stored
    // code never fails, but a misspelt one silently loses its norm.
    for (const QVariant& value : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("at_oenorm")),
                                  QVariant(QStringLiteral("ZARNOVA")), QVariant(QStringLiteral("XY"))})
        EXPECT_EQ(LvNorm::of(value), LvNorm::NEUTRAL) << value.toString().toStdString();
    EXPECT_EQ(LvNorm::of(QStringLiteral("AT_OENORM")), LvNorm::AT_OENORM);
    EXPECT_EQ(LvNorm::of(QStringLiteral("LI_SIA")).label(), "Liechtenstein · SIA / NPK");

    // For SIA the country decides between Switzerland and Liechtenstein, whatever its letter case.
    // Without LI the result is CH_SIA, even if the code said LI_SIA.
    EXPECT_EQ(LvNorm::forImport(QStringLiteral("CH_SIA"), QStringLiteral("li")), LvNorm::LI_SIA);
    EXPECT_EQ(LvNorm::forImport(QStringLiteral("LI_SIA"), QStringLiteral("AT")), LvNorm::CH_SIA);
    EXPECT_EQ(LvNorm::forImport(QStringLiteral("LI_SIA"), QVariant()), LvNorm::CH_SIA);
    // Outside the SIA family the country is ignored.
    EXPECT_EQ(LvNorm::forImport(QStringLiteral("DE_DIN"), QStringLiteral("LI")), LvNorm::DE_DIN);
}

TEST(LvNormTest, FamiliesDecideSwitchingAndCopying)
{
    const QStringList five{"ZARNOVA", "AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"};
    // The flag stands for a bill that has positions. Then a concrete profile can switch only
    // within its family, while the neutral one can still become any of the five.
    EXPECT_EQ(normCodes(LvNorm::AT_OENORM.switchable(true)), QStringList{"AT_OENORM"});
    EXPECT_EQ(normCodes(LvNorm::LI_SIA.switchable(true)), (QStringList{"CH_SIA", "LI_SIA"}));
    EXPECT_EQ(normCodes(LvNorm::NEUTRAL.switchable(true)), five);
    for (const LvNorm& norm : LvNorm::all())
        EXPECT_EQ(normCodes(norm.switchable(false)), five);

    // Accepting is not symmetric: a concrete profile takes neutral rows, but the neutral profile
    // does not take rows of a concrete one.
    EXPECT_TRUE(LvNorm::DE_DIN.accepts(LvNorm::NEUTRAL));
    EXPECT_TRUE(LvNorm::CH_SIA.accepts(LvNorm::LI_SIA));
    EXPECT_FALSE(LvNorm::CH_SIA.accepts(LvNorm::AT_OENORM));
    EXPECT_FALSE(LvNorm::NEUTRAL.accepts(LvNorm::DE_DIN));
}

TEST(LvNormTest, MasksByProfile)
{
    EXPECT_EQ(LvNorm::NEUTRAL.defaultMask().text(), OzMask({2, 2}, 4, false, 10).text());
    EXPECT_EQ(LvNorm::AT_OENORM.defaultMask().text(), OzMask({2, 2}, 2, true, 1).text());
    EXPECT_EQ(LvNorm::LI_SIA.defaultMask().text(), OzMask({3}, 6, false, 1).text());

    // The three shapes give 01.01.01 with room for an index letter, 001.000.001, and 1.1.005.
    const OzMask onorm({2, 2}, 2, true, 1);
    const OzMask npk({3}, 6, false, 1);
    const OzMask free({1, 1}, 3, false, 5);
    EXPECT_TRUE(LvNorm::NEUTRAL.allowsMask(onorm));
    // DIN takes a free mask but neither the ÖNORM nor the NPK shape. ÖNORM takes its own shape and
    // refuses the free one.
    EXPECT_TRUE(LvNorm::DE_DIN.allowsMask(free));
    EXPECT_FALSE(LvNorm::DE_DIN.allowsMask(onorm));
    EXPECT_FALSE(LvNorm::DE_DIN.allowsMask(npk));
    EXPECT_TRUE(LvNorm::AT_OENORM.allowsMask(onorm));
    EXPECT_FALSE(LvNorm::AT_OENORM.allowsMask(free));
    EXPECT_TRUE(LvNorm::CH_SIA.allowsMask(npk));
}

// Units are trimmed, then matched against the profile's names and aliases; DIN turns ST into St,
// so case does not matter there. The same input can differ by profile: PA becomes psch under DIN
// and St under SIA. A unit without a match, such as lfm under DIN or Rolle under ÖNORM, stays as
// it is, and the neutral profile only trims.
TEST(LvNormTest, UnitsAreNormalisedIntoTheProfilesVocabulary)
{
    struct Case {
        LvNorm norm;
        const char* unit;
        const char* expected;
    };
    const Case cases[] = {
        {LvNorm::DE_DIN, "m²", "m2"},          {LvNorm::DE_DIN, "Stk.", "St"},      {LvNorm::DE_DIN, "PA", "psch"},
        {LvNorm::DE_DIN, "Monat", "Mon"},      {LvNorm::DE_DIN, "ST", "St"},        {LvNorm::DE_DIN, "lfm", "lfm"},
        {LvNorm::DE_DIN, " Std ", "h"},        {LvNorm::CH_SIA, "PA", "St"},        {LvNorm::CH_SIA, "pauschal", "gl"},
        {LvNorm::CH_SIA, "MON", "Mt"},         {LvNorm::AT_OENORM, "m2", "m²"},     {LvNorm::AT_OENORM, "lfm", "m"},
        {LvNorm::AT_OENORM, "Rolle", "Rolle"}, {LvNorm::NEUTRAL, " Stk. ", "Stk."}, {LvNorm::DE_DIN, "  ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.norm.normalizeUnit(QString::fromUtf8(c.unit)), QString::fromUtf8(c.expected))
            << c.norm.code().toStdString() << " " << c.unit;

    // A blank unit is not an unknown one, in any profile.
    for (const LvNorm& norm : LvNorm::all())
        EXPECT_FALSE(norm.unitUnknown(QStringLiteral(" ")));
    // DIN has no equivalent for lfm; ÖNORM reads it as m, and the neutral profile has no list to
    // miss.
    EXPECT_TRUE(LvNorm::DE_DIN.unitUnknown(QStringLiteral("lfm")));
    EXPECT_FALSE(LvNorm::AT_OENORM.unitUnknown(QStringLiteral("lfm")));
    EXPECT_FALSE(LvNorm::NEUTRAL.unitUnknown(QStringLiteral("lfm")));
}

// Rounding follows the decimal digits as written, not the binary value. 1.005 is stored slightly
// below the half, so plain binary rounding would give 1.00 instead of 1.01. ÖNORM keeps two
// places, DIN three.
TEST(LvNormTest, QuantitiesRoundHalfAwayFromZeroAsWritten)
{
    const std::function<double(double)> round = LvNorm::AT_OENORM.qtyRounding();
    EXPECT_EQ(round(1.005), 1.01);
    EXPECT_EQ(round(-1.005), -1.01);
    EXPECT_EQ(round(2.675), 2.68);
    EXPECT_EQ(round(3), 3.0);
    EXPECT_EQ(LvNorm::DE_DIN.roundQty(1.2345), 1.235);
    EXPECT_EQ(LvNorm::DE_DIN.roundQty(1.0005), 1.001);
}

TEST(LvNormTest, ProblemsOfUnitsShortTextsAndQuantities)
{
    const ZarnRows units{normPosition(QStringLiteral("Satz")), normPosition(QStringLiteral("Satz")),
                         normPosition(QStringLiteral("lfm")), normPosition(QStringLiteral("Stk"))};
    // Satz occurs twice but is named once. Under ÖNORM lfm and Stk have equivalents, so they are
    // not listed.
    EXPECT_EQ(LvNorm::AT_OENORM.problems(units),
              (QList<LvExportIssue>{{QStringLiteral("Einheiten Satz sind in ÖNORM nicht vorgesehen – bitte eine "
                                                    "Einheit aus der Liste wählen."),
                                     true, std::nullopt, false}}));
    // DIN also lists lfm, in order of appearance, and the first flag of the issue is false here
    // where ÖNORM has true.
    EXPECT_EQ(LvNorm::DE_DIN.problems(units),
              (QList<LvExportIssue>{{QStringLiteral("Einheiten Satz, lfm sind in DIN / VOB nicht vorgesehen."), false,
                                     std::nullopt, false}}));
    // Duplicates are compared by exact spelling, so Satz and satz are both named.
    EXPECT_EQ(LvNorm::CH_SIA.problems({normPosition(QStringLiteral("Satz")), normPosition(QStringLiteral("satz"))})
                  .value(0)
                  .message,
              "Einheiten Satz, satz sind in SIA / NPK nicht vorgesehen.");
    EXPECT_TRUE(LvNorm::NEUTRAL.problems(units).isEmpty());

    // Exactly at the limit of 60 characters; a text is reported from the 61st on.
    const QString sixty(60, u'x');
    // Characters, not UTF-16 units: 60 emoji are 120 units.
    QString sixtyEmoji;
    for (int i = 0; i < 60; ++i)
        sixtyEmoji += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_TRUE(LvNorm::AT_OENORM.problems({normPosition(QStringLiteral("m"), 1.0, sixtyEmoji)}).isEmpty());
    EXPECT_TRUE(
        LvNorm::AT_OENORM.problems({normPosition(QStringLiteral("m"), 1.0, sixty + QStringLiteral("  "))}).isEmpty());
    // Trailing blanks did not count above, but a 61st letter does. The leading 1 is the number of
    // texts concerned.
    EXPECT_EQ(LvNorm::AT_OENORM.problems({normPosition(QStringLiteral("m"), 1.0, sixty + u'x')}),
              (QList<LvExportIssue>{{QStringLiteral("1 Kurztexte sind länger als 60 Zeichen – der volle Text kommt in "
                                                    "den Langtext."),
                                     false, std::nullopt, false}}));

    // Only the first row counts: 1.2345 has four decimals, and the row without a quantity has
    // nothing to round.
    const ZarnRows quantity{normPosition(QStringLiteral("m"), 1.2345), normPosition(QStringLiteral("m"), std::nullopt)};
    EXPECT_EQ(LvNorm::AT_OENORM.problems(quantity).value(0).message,
              "1 Mengen haben mehr als 2 Nachkommastellen – das Datenformat rundet.");
    EXPECT_EQ(LvNorm::DE_DIN.problems(quantity).value(0).message,
              "1 Mengen haben mehr als 3 Nachkommastellen – das Datenformat rundet.");
    // Three decimals are just what DIN allows, so nothing would be lost.
    EXPECT_TRUE(LvNorm::DE_DIN.problems({normPosition(QStringLiteral("m"), 1.235)}).isEmpty());

    // The same unit and quantity would be reported on a position; on a title they are ignored.
    ZarnRow heading = lvRow({"t", "title"});
    heading.insert(QStringLiteral("unit"), QStringLiteral("Satz"));
    heading.insert(QStringLiteral("quantity"), 1.2345);
    EXPECT_TRUE(LvNorm::AT_OENORM.problems({heading}).isEmpty());

    // Units first, then short texts, then quantities.
    const QList<LvExportIssue> all =
        LvNorm::AT_OENORM.problems({normPosition(QStringLiteral("Satz"), 0.001, sixty + u'x')});
    // One position can raise the three problems together. The assertion must stop the test here,
    // since the lines below index the list.
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].message.startsWith(QStringLiteral("Einheiten")));
    EXPECT_TRUE(all[1].message.contains(QStringLiteral("Kurztexte")));
    EXPECT_TRUE(all[2].message.contains(QStringLiteral("Mengen")));
}
