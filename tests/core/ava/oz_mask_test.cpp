/*
 * Pins down how a mask text becomes heading widths, position digits, index letters and a step, and
 * how that mask then builds numbers and cuts them apart. The parse cases compare against the
 * normalised text form, so fallbacks to the default mask show up as "1122PPPP/10". The presets are
 * checked in their list order and parsed back from both of their written forms. The format test
 * then picks presets by index and so relies on that order.
 */
#include "core/ava/oz_mask.h"

#include <gtest/gtest.h>

TEST(OzMaskTest, ParseReadsThePatternByChangesOfCharacter)
{
    struct Case {
        std::optional<QString> text;
        QString textForm;
        QList<int> levels;
    };
    // A level is a run of equal digits, and the text form numbers the runs afresh: "1212PPPP" has
    // four runs of one digit and becomes "1234PPPP". Without a usable step, four position digits
    // give 10 and two or three give 1. Only the part between the first two slashes counts as the
    // step, so "/ 7 /3" gives 7.
    const Case cases[] = {
        {std::nullopt, "1122PPPP/10", {2, 2}},
        {"", "1122PPPP/10", {2, 2}},
        {" \t ", "1122PPPP/10", {2, 2}},
        {"PPPP", "PPPP/10", {}},
        {"11.22.PPI", "1122PPI/1", {2, 2}},
        {"1122PPPP/5", "1122PPPP/5", {2, 2}},
        {"1122PPPP/x", "1122PPPP/10", {2, 2}},
        {"1122PPPP/ 7 /3", "1122PPPP/7", {2, 2}},
        {"1122PPPP/-5", "1122PPPP/-5", {2, 2}},
        {"1122334455PPPP", "1122PPPP/10", {2, 2}}, // five levels
        {"1122", "1122PPPP/10", {2, 2}},           // no position digit
        {"1212", "1122PPPP/10", {2, 2}},           // no position digit
        {"1212PPPP", "1234PPPP/10", {1, 1, 1, 1}},
        {"1111PP", "1111PP/1", {4}},
        {"11pp i", "11PPI/1", {2}},
        {"10PPP", "1PPP/1", {1}}, // "0" is passed over but still ends the run
        {"1X1PPPP", "12PPPP/10", {1, 1}},
        {"\uFEFF12233PPPP\u00A0", "12233PPPP/10", {1, 2, 2}},
    };
    for (const Case& k : cases) {
        // The placeholder keeps the null case apart from the empty text in a failure message.
        SCOPED_TRACE(k.text.value_or("(null)").toStdString());
        const OzMask mask = OzMask::parse(k.text);
        EXPECT_EQ(mask.text(), k.textForm);
        EXPECT_EQ(mask.levels(), k.levels);
        EXPECT_EQ(mask.headingLevels(), k.levels.size());
    }
    EXPECT_EQ(OzMask::parse(QStringLiteral("11.22.PPI")).display(), "11.22.PPI");
    EXPECT_EQ(OzMask::parse(QStringLiteral("11.22.PPI")).step(), 1);
}

TEST(OzMaskTest, PresetsInOrderWithTheirForms)
{
    struct Preset {
        const char* name;
        const char* textForm;
        const char* display;
        const char* example;
        bool npk;
    };
    const Preset expected[] = {
        {"Titel.Untertitel.Position (01.01.0010)", "1122PPPP/10", "11.22.PPPP", "01.01.0010", false},
        {"Titel.Position (01.0010)", "11PPPP/10", "11.PPPP", "01.0010", false},
        {"Los.Titel.Untertitel.Position (1.01.01.0010)", "12233PPPP/10", "1.22.33.PPPP", "1.01.01.0010", false},
        {"ÖNORM A 2063 LG.ULG.Pos (01.02.03A)", "1122PPI/1", "11.22.PPI", "01.01.01A", false},
        {"NPK / SIA 451 Kapitel.Position (241.312.101)", "111PPPPPP/1", "111.PPPPPP", "001.000.001", true},
    };
    const auto& presets = OzMask::presets();
    // Must stop the test on a mismatch, since the loop runs over the presets but indexes the
    // expected array with the same i.
    ASSERT_EQ(presets.size(), std::size(expected));
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const auto& [name, mask] = presets[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(mask.text(), expected[i].textForm);
        EXPECT_EQ(mask.display(), expected[i].display);
        EXPECT_EQ(mask.example(), expected[i].example);
        EXPECT_EQ(mask.npk(), expected[i].npk);
        // Both forms parse back: the text form wholly, the readable one up to the step.
        EXPECT_EQ(OzMask::parse(mask.text()), mask);
        // The readable form carries no step, so the masks are compared part by part instead of as
        // a whole.
        const OzMask readable = OzMask::parse(mask.display());
        EXPECT_EQ(readable.levels(), mask.levels());
        EXPECT_EQ(readable.positionDigits(), mask.positionDigits());
        EXPECT_EQ(readable.indexLetters(), mask.indexLetters());
    }
    EXPECT_EQ(presets.first().second, OzMask::defaultMask());
    // The chapter mask whatever its step; not with index letters.
    EXPECT_TRUE(OzMask::parse(QStringLiteral("111PPPPPP/10")).npk());
    EXPECT_FALSE(OzMask::parse(QStringLiteral("111PPPPPPI/1")).npk());
}

TEST(OzMaskTest, FormatPadsWithoutCutting)
{
    const OzMask standard;
    // The indexes follow the order checked in the preset test; moving a preset changes which mask
    // is meant here.
    const OzMask titles = OzMask::presets()[1].second;
    const OzMask npk = OzMask::presets()[4].second;
    const OzMask oenorm = OzMask::presets()[3].second;
    EXPECT_EQ(standard.format({1, 2}, 30), "01.02.0030");
    // A width is a minimum: 12345 stays whole in a two-digit level, while 7 is filled up to four
    // digits.
    EXPECT_EQ(titles.format({12345}, 7), "12345.0007");
    EXPECT_EQ(npk.format({241}, 312101), "241.312.101");
    // Without headings the position stands alone, still padded to six digits and grouped by three.
    EXPECT_EQ(npk.format({}, 1), "000.001");
    EXPECT_EQ(oenorm.format({1, 2}, 3, QStringLiteral("B")), "01.02.03B");
    EXPECT_EQ(standard.format({}, 12345), "12345");
    // Headings beyond the mask's two levels are dropped, so the 3 does not appear.
    EXPECT_EQ(standard.formatHeading({1, 2, 3}), "01.02");
    EXPECT_EQ(standard.formatHeading({4}), "04");
    EXPECT_EQ(standard.formatHeading({}), "");
}

TEST(OzMaskTest, SplitAtSeparatorsOrByWidths)
{
    struct Case {
        const char* mask;
        QString text;
        QStringList parts;
    };
    // With a separator in the text the parts stay as typed, whatever their length, and empty ones
    // vanish. Without one the heading widths cut from the left and the remainder is the position:
    // "0102001099" gives 01, 02 and all of 001099.
    const Case cases[] = {
        {"1122PPPP/10", "01.02.0010", {"01", "02", "0010"}},
        {"1122PPPP/10", "01020010", {"01", "02", "0010"}},
        {"1122PPPP/10", "0102001099", {"01", "02", "001099"}},
        {"1122PPPP/10", "0102", {"01", "02"}},
        {"1122PPPP/10", "01.", {"01"}},
        {"1122PPPP/10", "1 - 2", {"1", "2"}},
        {"1122PPPP/10", "1/2\u00A03", {"1", "2", "3"}},
        {"1122PPPP/10", " 01.02. ", {"01", "02"}},
        {"1122PPPP/10", "", {}},
        {"1122PPPP/10", ".", {}},
        {"1122PPI/1", "010203A", {"01", "02", "03A"}},
        {"111PPPPPP/1", "241312101", {"241", "312101"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.mask) + " " + k.text.toStdString());
        EXPECT_EQ(OzMask::parse(QString::fromUtf8(k.mask)).split(k.text), k.parts);
    }
}
