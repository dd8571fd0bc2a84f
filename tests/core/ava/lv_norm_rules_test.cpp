/*
 * Checks the rules behind choosing a norm profile and editing the number mask of a bill. The path
 * runs from the tiles offered, through the decision whether a change is free, needs adapting or is
 * refused, to the confirmation text and the row changes an adaptation writes. MaskWork is the
 * editing state of a mask: steppers describe its fields, step changes one of them by name and
 * reports whether it did, and preview and mask read the result.
 */
#include "core/ava/lv_norm_rules.h"

#include "core/ava/lv_norm.h"

#include <gtest/gtest.h>

namespace {

using LvNormRules::Change;
using LvNormRules::MaskWork;

// Unit and quantity are variants so that a test can leave them null, as in a position that has not
// been filled in.
ZarnRow lvNode(const QString& id, const QString& type, const QVariant& unit = {}, const QVariant& quantity = {})
{
    ZarnRow row;
    row.insert("id", id);
    row.insert("node_type", type);
    row.insert("unit", unit);
    row.insert("quantity", quantity);
    return row;
}

QStringList names(const QList<std::pair<QString, OzMask>>& presets)
{
    QStringList list;
    for (const auto& preset : presets)
        list << preset.first;
    return list;
}

} // namespace

// The codes go in shuffled and come out in the profile table's order. The neutral profile gets no
// tile, so five codes give four tiles.
TEST(LvNormRulesTest, PickerListsTheOfferedCountryProfilesInTableOrder)
{
    const QList<LvNormRules::PickTile> tiles =
        LvNormRules::pickTiles({"LI_SIA", "ZARNOVA", "DE_DIN", "CH_SIA", "AT_OENORM"});
    QStringList titles;
    for (const LvNormRules::PickTile& tile : tiles) {
        titles << tile.title;
        // The key is built from the profile code, so it stays the same when the titles or the
        // order change.
        EXPECT_EQ(tile.key, "lv.norm.pick." + tile.code);
        EXPECT_TRUE(tile.subtitle.contains("\nDatei für Bieter: ")) << tile.subtitle.toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"Österreich · ÖNORM", "Deutschland · DIN / VOB", "Schweiz · SIA / NPK",
                                   "Liechtenstein · SIA / NPK"}));
    EXPECT_EQ(tiles[1].subtitle, LvNorm::DE_DIN.basisText() + "\nDatei für Bieter: " + LvNorm::DE_DIN.exchangeText());
    // Only what the workspace offers.
    EXPECT_EQ(LvNormRules::pickTiles({"DE_DIN"}).size(), 1);
}

// The outcome depends on both codes and on whether the bill already has positions. Without
// positions a switch is direct; with them, only the neutral profile can be adapted, and only
// profiles of one family, such as CH_SIA and LI_SIA, can be exchanged directly.
TEST(LvNormRulesTest, HowAProfileChangeGoes)
{
    const struct {
        const char* from;
        const char* to;
        bool positions;
        Change change;
    } cases[] = {
        {"DE_DIN", "DE_DIN", true, Change::none},
        {"", "ZARNOVA", true, Change::none}, // an empty code is the neutral profile
        {"ZARNOVA", "AT_OENORM", false, Change::direct},
        {"ZARNOVA", "AT_OENORM", true, Change::adapt},
        {"AT_OENORM", "DE_DIN", true, Change::refused},
        {"AT_OENORM", "ZARNOVA", true, Change::refused},
        {"AT_OENORM", "DE_DIN", false, Change::direct},
        {"CH_SIA", "LI_SIA", true, Change::direct},
        {"DE_DIN", "ZARNOVA", false, Change::direct},
    };
    // The codes are streamed on failure because the rows of the table have no names.
    for (const auto& c : cases)
        EXPECT_EQ(LvNormRules::change(c.from, c.to, c.positions), c.change) << c.from << " -> " << c.to;
    EXPECT_EQ(LvNormRules::mixMessage(LvNorm::DE_DIN),
              "ÖNORM, DIN/VOB und SIA werden nicht vermischt – für Deutschland · DIN / VOB ein neues LV anlegen.");
}

TEST(LvNormRulesTest, TheConfirmationNamesWhatTheProfileBrings)
{
    const LvEditorRules::Question at = LvNormRules::confirmQuestion(LvNorm::AT_OENORM);
    EXPECT_EQ(at.title, "Normenkreis festlegen: Österreich · ÖNORM");
    EXPECT_EQ(at.confirmLabel, "Festlegen");
    EXPECT_EQ(at.confirmName, "lv.norm.confirm");
    EXPECT_EQ(at.width, 520);
    // The lines are read with value(), which gives an empty string past the end, so a shorter text
    // fails the comparison instead of stopping the run.
    const QStringList lines = at.text.split('\n');
    EXPECT_EQ(lines.value(0), "Danach gelten für dieses LV:");
    EXPECT_EQ(lines.value(1), "• Grundlage: " + LvNorm::AT_OENORM.basisText());
    EXPECT_EQ(lines.value(2), "• Datenformat für Bieter: " + LvNorm::AT_OENORM.exchangeText());
    // ÖNORM fixes the mask, so its pattern is spelled out: two levels of two digits, two position
    // digits and an index letter.
    EXPECT_EQ(lines.value(3), "• OZ-Maske: 11.22.PPI");
    EXPECT_EQ(lines.value(4), "• Einheiten: " + LvNorm::AT_OENORM.units().join(", "));
    EXPECT_EQ(lines.value(5), "• Mengen mit 2 Nachkommastellen");
    EXPECT_TRUE(at.text.endsWith("\n\nEin Wechsel in einen anderen Normenkreis ist danach nicht mehr möglich. "
                                 "Einheiten und Mengen werden jetzt angepasst."));
    // A profile with free masks has them "nach GAEB".
    EXPECT_TRUE(LvNormRules::confirmQuestion(LvNorm::DE_DIN).text.contains("\n• OZ-Maske: nach GAEB\n"));
}

// A change holds the row id and just the fields whose value differs, in row order. Six rows go in
// and three changes come out.
TEST(LvNormRulesTest, AdaptationWritesOnlyWhatChanges)
{
    // Row h has the same unit and quantity as row a but is a title, so a change for it would show
    // that headings are not skipped. Row d has neither unit nor quantity and must not gain any.
    const ZarnRows rows = {lvNode("h", "title", "m2", 12.345),     lvNode("a", "position", "m2", 12.345),
                           lvNode("b", "position", "m²", -12.345), lvNode("c", "position", "m²", 12.3),
                           lvNode("d", "position", {}, {}),        lvNode("e", "position", "lfm", 2.675)};
    const LvRowChanges changes = LvNormRules::adaptRows(rows, LvNorm::AT_OENORM);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].first, "a");
    EXPECT_EQ(changes[0].second, (QVariantMap{{"unit", "m²"}, {"quantity", 12.35}}));
    EXPECT_EQ(changes[1].first, "b");
    // The unit is already m², so only the quantity is written; the half is rounded away from zero,
    // -12.345 to -12.35.
    EXPECT_EQ(changes[1].second, (QVariantMap{{"quantity", -12.35}}));
    // 12.3 stays and is not written; a heading is never touched.
    EXPECT_EQ(changes[2].first, "e");
    // 2.675 has no exact binary form and is stored slightly below the half; the expected 2.68
    // needs rounding by the decimal digits.
    EXPECT_EQ(changes[2].second, (QVariantMap{{"unit", "m"}, {"quantity", 2.68}}));
}

TEST(LvNormRulesTest, MaskTextsOfFixedAndRefusingProfiles)
{
    // The neutral and the DIN profile leave the mask to the user, while ÖNORM and SIA fix it. For
    // a fixed mask maskInfo explains the pattern with an example number; maskRefused is the
    // message for a mask that an editable profile does not allow.
    EXPECT_TRUE(LvNormRules::maskEditable(LvNorm::NEUTRAL));
    EXPECT_TRUE(LvNormRules::maskEditable(LvNorm::DE_DIN));
    EXPECT_FALSE(LvNormRules::maskEditable(LvNorm::AT_OENORM));
    EXPECT_FALSE(LvNormRules::maskEditable(LvNorm::LI_SIA));
    EXPECT_EQ(LvNormRules::maskInfo(LvNorm::AT_OENORM),
              "Im Normenkreis Österreich · ÖNORM ist die Ordnungszahl festgelegt: 11.22.PPI (z. B. 01.01.01A).\n\n"
              "Grundlage: " +
                  LvNorm::AT_OENORM.basisText() + ".");
    EXPECT_EQ(LvNormRules::maskRefused(LvNorm::DE_DIN), "Diese OZ-Maske passt nicht zu Deutschland · DIN / VOB.");
}

TEST(LvNormRulesTest, MaskWorkStaysWithinItsLimits)
{
    // Two levels of two digits, four position digits, no index letter, step 10: the first position
    // is therefore 01.01.0010.
    MaskWork work(OzMask({2, 2}, 4, false, 10));
    QList<MaskWork::Stepper> steppers = work.steppers("DE_DIN");
    QStringList labels;
    for (const MaskWork::Stepper& s : steppers)
        labels << s.label;
    // One stepper for the number of levels, then one per level, then the position digits. The
    // positions' stepper moves back when a level is added.
    EXPECT_EQ(labels, (QStringList{"Gliederungsstufen", "Stellen Titel", "Stellen Untertitel", "Stellen Position"}));
    EXPECT_EQ(work.preview(), "Maske 11.22.PPPP   ·   Beispiel 01.01.0010   ·   GAEB 1122PPPP/10");

    // 2 -> 3 levels adds one of 2 digits; at most 4 levels, at least 1.
    EXPECT_TRUE(work.step("lv.mask.levels", 1));
    EXPECT_EQ(work.mask().levels(), (QList<int>{2, 2, 2}));
    EXPECT_EQ(work.steppers("DE_DIN")[3].label, "Stellen Unter-Untertitel");
    // This reaches four levels, so the next step is refused and canRaise turns false with it.
    EXPECT_TRUE(work.step("lv.mask.levels", 1));
    EXPECT_FALSE(work.step("lv.mask.levels", 1));
    EXPECT_FALSE(work.steppers("DE_DIN")[0].canRaise());
    // Three steps down lead from four levels to one; the first level keeps its two digits.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(work.step("lv.mask.levels", -1));
    EXPECT_FALSE(work.step("lv.mask.levels", -1));
    EXPECT_FALSE(work.steppers("DE_DIN")[0].canLower());
    EXPECT_EQ(work.mask().levels(), QList<int>{2});

    // Level digits 1 … 4, position digits 1 … 6.
    while (work.step("lv.mask.level.0", 1)) {
    }
    // The loop ends because step returns false at the limit. If it returned true without changing
    // anything, the test would never finish.
    EXPECT_EQ(work.mask().levels(), QList<int>{4});
    while (work.step("lv.mask.level.0", -1)) {
    }
    EXPECT_EQ(work.mask().levels(), QList<int>{1});
    while (work.step("lv.mask.position", 1)) {
    }
    // The position digits started at 4 and were not touched by the level steps, so they rise to 6
    // before the next loop takes them down to 1.
    EXPECT_EQ(work.mask().positionDigits(), 6);
    while (work.step("lv.mask.position", -1)) {
    }
    EXPECT_EQ(work.mask().positionDigits(), 1);
    EXPECT_FALSE(work.step("lv.mask.level.3", 1)); // no such level

    // take replaces the whole mask, so the limits tried above leave no trace; setStep then changes
    // only the number after the slash.
    work.take(OzMask::presets()[3].second);
    work.setStep(5);
    EXPECT_EQ(work.mask().text(), "1122PPI/5");
}

TEST(LvNormRulesTest, PresetChipsAndIndexBoxFollowTheProfile)
{
    EXPECT_EQ(MaskWork::presets(LvNorm::NEUTRAL).size(), 5);
    // DIN keeps three of the five presets, and the index letter box disappears with the profile
    // that does not use it.
    EXPECT_EQ(names(MaskWork::presets(LvNorm::DE_DIN)),
              (QStringList{"Titel.Untertitel.Position (01.01.0010)", "Titel.Position (01.0010)",
                           "Los.Titel.Untertitel.Position (1.01.01.0010)"}));
    EXPECT_TRUE(MaskWork::showsIndexLetters(LvNorm::NEUTRAL));
    EXPECT_FALSE(MaskWork::showsIndexLetters(LvNorm::DE_DIN));
    EXPECT_EQ(MaskWork::stepChoices(), (QList<int>{1, 5, 10, 100}));
    // One 3-digit level with 6 position digits is the NPK shape, which DIN refuses.
    MaskWork npk(OzMask({2}, 4, false, 10));
    // Raises the level from 2 to 3 digits; the two steps below take the position from 4 to 6.
    npk.step("lv.mask.level.0", 1);
    for (int i = 0; i < 2; ++i)
        npk.step("lv.mask.position", 1);
    // The step is still 10 here, so it is the digit shape that DIN refuses, not one exact mask.
    EXPECT_FALSE(LvNorm::DE_DIN.allowsMask(npk.mask()));
    EXPECT_TRUE(LvNorm::NEUTRAL.allowsMask(npk.mask()));
}
