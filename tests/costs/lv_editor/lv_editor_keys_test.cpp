/*
 * Checks figures and key handling of an LV editor at two levels. The first tests hand ZarnRow
 * lists to the static functions of LvEditorRules and compare sums, German texts and parsed input,
 * with no editor involved. The Grid tests seed rows through the fixture and drive one
 * LvEditorState by keys, selection and inline edits. Commands that write are followed by settle()
 * before rows, undo steps or the toasts collected in host are read.
 */
#include "lv_editor_fixture.h"

#include <gtest/gtest.h>

namespace {

using Grid = LvEditorTest;

ZarnRow positionRow(const QString& id, double total, const QString& kind = "normal")
{
    return ZarnRow(
        QVariantMap{{"id", id}, {"node_type", "position"}, {"calculation_total", total}, {"position_kind", kind}});
}

TEST(LvEditorTotals, EventualPositionsCountNowhere)
{
    // The eventual position still counts among the 2 positions but not in the net sum: 50 net, 19
    // % of it is 9,50, gross 59,50.
    const ZarnRows rows = {positionRow("a", 100, "eventual"), positionRow("b", 50)};
    const LvEditorRules::Totals totals = LvEditorRules::totals(rows, OzMask(), false, 19);
    EXPECT_EQ(totals.summary, "2 Positionen · 0 Gliederungen · 1 nicht in der Summe · Maske 11.22.PPPP · Entwurf");
    EXPECT_EQ(totals.fields(), (QStringList{"Netto  50,00 €", "MwSt 19,0 %  9,50 €", "Brutto  59,50 €"}));
    // The flag turns the summary's ending from Entwurf to Gesperrt; a rate of 0 adds nothing, so
    // gross equals net exactly.
    const LvEditorRules::Totals free = LvEditorRules::totals(rows, OzMask(), true, 0);
    EXPECT_EQ(free.fields()[1], "MwSt 0,0 %  0,00 €");
    EXPECT_EQ(free.gross, free.net);
    EXPECT_TRUE(free.summary.endsWith("Gesperrt (versendet)"));
}

TEST(LvEditorTotals, SubtotalsCoverTheBlockAndSkipLeadingPositions)
{
    const auto heading = [](const QString& id, int level) {
        return ZarnRow(
            QVariantMap{{"id", id}, {"node_type", level == 0 ? "title" : "subtitle"}, {"hierarchy_level", level}});
    };
    // A level-2 heading right under a level-0 one counts as level 1.
    const ZarnRows rows = {positionRow("lead", 7),
                           heading("T1", 0),
                           heading("U", 2),
                           positionRow("p1", 10),
                           positionRow("p2", 5, "alternative"),
                           heading("T2", 0),
                           positionRow("p3", 2.5)};
    // "lead" stands before any heading and enters no subtotal, and the alternative p2 is left out.
    // U lies inside T1, so its 10 counts for both; T2 ends T1's block.
    const QHash<QString, double> sums = LvEditorRules::subtotals(rows);
    EXPECT_EQ(sums.value("T1"), 10.0);
    EXPECT_EQ(sums.value("U"), 10.0);
    EXPECT_EQ(sums.value("T2"), 2.5);
    EXPECT_EQ(LvStructure::normalize(rows)[2].hierarchyLevel, 1);
    // The net total does include the leading position: 7 + 10 + 2.5, without the alternative 5.
    EXPECT_EQ(LvEditorRules::netTotal(rows), 19.5);
}

TEST(LvEditorInline, TypedValuesAndWhatTheyStore)
{
    // The price has three decimals on purpose: its cell shows 12,35, which is not the stored
    // value.
    const ZarnRow row(
        QVariantMap{{"id", "p"}, {"node_type", "position"}, {"quantity", 3.0}, {"calculation_unit_price", 12.345}});
    // Stores "no value".
    const std::optional<std::optional<double>> cleared(std::in_place, std::nullopt);
    // An outer nullopt means there is nothing to store, an inner one means the value is to be
    // emptied, and a number replaces the old one. The dot groups thousands and the comma starts
    // the decimals. Under AT_OENORM the quantity 12,345 is rounded to 12.35, under ZARNOVA it
    // stays 12.345.
    const struct {
        const char* column;
        const char* text;
        const char* profile;
        std::optional<std::optional<double>> stored;
    } cases[] = {
        {"quantity", "1.234,5", "DE_DIN", std::optional<double>(1234.5)},
        {"quantity", "12,5", "DE_DIN", std::optional<double>(12.5)},
        {"quantity", "12,345", "AT_OENORM", std::optional<double>(12.35)},
        {"quantity", "12,345", "ZARNOVA", std::optional<double>(12.345)},
        {"quantity", "3", "DE_DIN", std::nullopt}, // the stored value again
        {"quantity", "", "DE_DIN", cleared},       // cleared
        {"quantity", "abc", "DE_DIN", cleared},
        {"calculation_unit_price", "12,35", "DE_DIN", std::nullopt}, // the text it opened with
        {"calculation_unit_price", "12,346", "DE_DIN", std::optional<double>(12.346)},
    };
    for (const auto& c : cases) {
        // The text the cell opened with is passed along, because only by it can an untouched 12,35
        // be told from a new price; parsing it would turn 12.345 into 12.35.
        const QString opened = LvEditorRules::inlineText(row, c.column);
        EXPECT_EQ(LvEditorRules::inlineValue(row, c.column, c.text, opened, c.profile), c.stored)
            << c.column << " " << c.text << " " << c.profile;
    }
    EXPECT_EQ(LvEditorRules::inlineText(row, "calculation_unit_price"), "12,35");
    EXPECT_EQ(LvEditorRules::qtyText(12.5), "12,5");
    EXPECT_EQ(LvEditorRules::qtyText(1000), "1.000");
    EXPECT_EQ(LvEditorRules::qtyText(0), "0");
}

TEST_F(Grid, ArrowKeysSelectVisibleRowsAndCollapseHeadings)
{
    LvEditorState& s = open();
    // In an empty LV the arrow key counts as handled although there is no row to select.
    EXPECT_TRUE(s.onKey(Qt::Key_Down, Qt::NoModifier));
    EXPECT_FALSE(s.selectedId());
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010"), heading(0, "Mauerwerk", "02"),
          position("Wand", "02.0010")});
    s.onKey(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(s.selectedId(), idOf("Erdarbeiten"));
    EXPECT_TRUE(s.onKey(Qt::Key_Left, Qt::NoModifier));
    EXPECT_TRUE(s.collapsed().contains(idOf("Erdarbeiten")));
    // Humus is hidden under the collapsed Erdarbeiten, so Down goes from index 0 straight to
    // Mauerwerk.
    s.onKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(s.selectedId(), idOf("Mauerwerk"));
    // Only one row is left below, so the second Down stays on Wand instead of wrapping round to
    // the top.
    s.onKey(Qt::Key_Down, Qt::NoModifier);
    s.onKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(s.selectedId(), idOf("Wand"));
    EXPECT_TRUE(s.onKey(Qt::Key_Right, Qt::NoModifier)); // consumed on a position, changes nothing
    EXPECT_EQ(s.collapsed().size(), 1);
    // Tab on a position is consumed as well, but only explains that indenting is for headings.
    EXPECT_TRUE(s.onKey(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_TRUE(host.toasts.back().startsWith("Ein- und Ausrücken geht bei Gliederungen"));
    // A key the editor has no use for returns false, unlike the keys above that were consumed
    // without effect.
    EXPECT_FALSE(s.onKey(Qt::Key_A, Qt::NoModifier));

    // A tree click expands the heading's chain and selects it.
    s.selectFromTree(idOf("Erdarbeiten"));
    EXPECT_TRUE(s.collapsed().isEmpty());
    EXPECT_EQ(s.selectedId(), idOf("Erdarbeiten"));
    // A tree click without a row leaves the selection as it was.
    s.selectFromTree(std::nullopt);
    EXPECT_EQ(s.selectedId(), idOf("Erdarbeiten"));

    // Ctrl+Insert makes a heading at the selected position's level, Ctrl+C / Ctrl+V copy and paste.
    s.select(idOf("Wand"));
    s.onKey(Qt::Key_Insert, Qt::ControlModifier);
    settle();
    EXPECT_EQ(texts(), (QStringList{"Erdarbeiten", "Humus", "Mauerwerk", "Neuer Titel", "Wand"}));
    // The new title is selected and Wand now lies under it, so the copy takes both rows; hence "2
    // Zeilen" below.
    s.onKey(Qt::Key_C, Qt::ControlModifier);
    s.onKey(Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(host.toasts.back(), "2 Zeilen eingefügt.");
}

TEST_F(Grid, InlineEditingStoresChangesAndGoesOnToTheNextPosition)
{
    LvEditorState& s = open();
    seed({position("Humus", "0010", 2.0, 12.345), heading(0, "Mauerwerk", "01"), position("Wand", "01.0010")});
    s.startInline(idOf("Humus"), "calculation_unit_price");
    ASSERT_TRUE(s.inlineEdit());
    EXPECT_EQ(s.inlineEdit()->openedText, "12,35");
    s.commitInline("12,35", true); // unchanged text: the stored price stays
    settle();
    // Unchanged text writes nothing, so there is no undo step either, yet the move to the next
    // cell still takes place.
    EXPECT_EQ(s.undoCount(), 0);
    EXPECT_EQ(s.rows()[0].real("calculation_unit_price"), 12.345);
    // Enter went on past the heading to the next position's same cell.
    ASSERT_TRUE(s.inlineEdit());
    EXPECT_EQ(s.inlineEdit()->rowId, idOf("Wand"));
    // With false the edit closes after storing instead of opening the next cell.
    s.commitInline("1.234,5", false);
    settle();
    EXPECT_FALSE(s.inlineEdit());
    EXPECT_EQ(s.rows()[2].real("calculation_unit_price"), 1234.5);
    // The total follows the price: 2 × 1234.5 = 2469, with the 2 being Wand's seeded quantity. The
    // heading's subtotal takes it over.
    EXPECT_EQ(s.rows()[2].real("calculation_total"), 2469.0);
    EXPECT_EQ(s.undoCount(), 1);
    EXPECT_EQ(s.subtotals().value(idOf("Mauerwerk")), 2469.0);

    s.startInline(idOf("Wand"), "quantity");
    // Empty text stores null, not 0; the total then comes out as 0.
    s.commitInline("", false);
    settle();
    EXPECT_TRUE(s.rows()[2].value("quantity").isNull());
    EXPECT_EQ(s.rows()[2].real("calculation_total"), 0.0);

    s.startInline(idOf("Wand"), "quantity");
    s.cancelInline();
    EXPECT_FALSE(s.inlineEdit());

    setStatus("published");
    // Cleared so that the comparison below proves exactly one message: a locked LV refuses when
    // the edit starts, not only at the commit.
    host.toasts.clear();
    s.startInline(idOf("Wand"), "quantity");
    EXPECT_FALSE(s.inlineEdit());
    EXPECT_EQ(host.toasts, QStringList{LvEditorRules::lockMessage()});
}

// After a cell's commit the unchanged rows on screen, in the undo step and before are one copy.
TEST_F(Grid, RowsReadBackUnchangedShareTheirData)
{
    LvEditorState& s = open();
    seed({position("Humus", "0010"), heading(0, "Mauerwerk", "01"), position("Wand", "01.0010")});
    // This copy holds on to the rows' data from before the edit, so sharing can be checked against
    // it after the rows are read back.
    const ZarnRows before = s.rows();
    s.startInline(idOf("Wand"), "quantity");
    s.commitInline("7", false);
    settle();
    ASSERT_EQ(s.undoCount(), 1);
    const ZarnRows& step = s.undoHistory().at(0).rows;
    for (int i : {0, 1}) {
        EXPECT_TRUE(s.rows()[i].isSharedWith(before[i]));
        EXPECT_TRUE(step[i].isSharedWith(before[i]));
    }
    EXPECT_EQ(s.rows()[2].real("quantity"), 7.0);
    // The undo step keeps the old data of the edited row, while the row on screen is a new one
    // with quantity 7.
    EXPECT_TRUE(step[2].isSharedWith(before[2]));
}

} // namespace
