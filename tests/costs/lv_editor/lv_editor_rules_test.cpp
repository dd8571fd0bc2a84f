/*
 * Pins down the editor's pure calculations and its undo history without a database or an editor
 * state. Rows built by hand go through LvStructure::normalize to get the placements that decide
 * which rows a collapsed heading hides. Further tests fix the layout of the work area, scrolling,
 * header text and choice of norm by exact values. The last one pushes steps to LvUndoHistory and
 * checks sharing, capacity and order of removal.
 */
#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_undo_history.h"

#include <gtest/gtest.h>

namespace {

ZarnRow row(const QString& id, const QString& type, int level)
{
    return ZarnRow(QVariantMap{{"id", id}, {"node_type", type}, {"hierarchy_level", level}, {"short_text", id}});
}

TEST(LvEditorRules, CollapsedHeadingsHideTheirBlocksUpToTheNextHeadingOnTheirLevel)
{
    const ZarnRows rows = {row("T1", "title", 0),    row("U1", "subtitle", 1), row("P1", "position", 0),
                           row("U2", "subtitle", 1), row("P2", "position", 0), row("T2", "title", 0),
                           row("P3", "position", 0)};
    const QList<LvPlacement> placements = LvStructure::normalize(rows);
    EXPECT_EQ(LvEditorRules::visibleIndices(rows, placements, {}), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // U1 hides only P1, as U2 on the same level ends its block. T1 hides indices 1 to 4, subtitles
    // included, up to T2 at index 5.
    EXPECT_EQ(LvEditorRules::visibleIndices(rows, placements, {"U1"}), (QList<int>{0, 1, 3, 4, 5, 6}));
    EXPECT_EQ(LvEditorRules::visibleIndices(rows, placements, {"T1"}), (QList<int>{0, 5, 6}));
    // A collapsed heading inside a collapsed one stays hidden; the next level-0 heading shows and hides its own.
    EXPECT_EQ(LvEditorRules::visibleIndices(rows, placements, {"T1", "U2", "T2"}), (QList<int>{0, 5}));
}

TEST(LvEditorRules, TheWorkAreaKeepsItsMeasures)
{
    // With a gap of 8 the grid starts at 250 + 8 = 258 and is 800 - 320 - 8 = 472 high. The panel
    // lies over the right end of the grid, from 1600 - 480 = 1120, and takes no width from it.
    const LvEditorRules::WorkLayout wide = LvEditorRules::workLayout(1600, 800, true, true);
    EXPECT_EQ(wide.tree, QRect(0, 0, 250, 800));
    EXPECT_EQ(wide.grid, QRect(258, 0, 1342, 472));
    EXPECT_EQ(wide.detail, QRect(258, 480, 1342, 320));
    EXPECT_EQ(wide.panel, QRect(1120, 0, 480, 800));
    // The panel takes half the width, kept between 340 and 480: 900 gives 450, 700 gives 350, and
    // 600 would give 300 but is raised to 340. The detail area shrinks to half the height of 400.
    const LvEditorRules::WorkLayout narrow = LvEditorRules::workLayout(900, 400, true, true);
    EXPECT_EQ(narrow.tree.width(), 200);
    EXPECT_EQ(narrow.detail.height(), 200);
    EXPECT_EQ(narrow.panel.width(), 450);
    EXPECT_EQ(LvEditorRules::workLayout(700, 400, true, true).panel.width(), 350);
    EXPECT_EQ(LvEditorRules::workLayout(600, 400, true, true).panel.width(), 340);
    EXPECT_EQ(LvEditorRules::workLayout(900, 400, false, false).grid.left(), 0);
}

TEST(LvEditorRules, ScrollingBringsTheRowIntoView)
{
    // Rows are 32 high: row 2 starts at 64, and row 20 ends at 21 × 32 = 672, less the view of 320
    // gives 352. Without a need to scroll, or without a row (-1), the result is nullopt.
    EXPECT_EQ(LvEditorRules::scrollToRow(2, 100, 320, 1000), 64);         // above: its top
    EXPECT_EQ(LvEditorRules::scrollToRow(20, 0, 320, 1000), 352);         // below: its bottom at the edge
    EXPECT_EQ(LvEditorRules::scrollToRow(20, 0, 320, 200), 200);          // clamped
    EXPECT_EQ(LvEditorRules::scrollToRow(3, 0, 320, 1000), std::nullopt); // in view
    EXPECT_EQ(LvEditorRules::scrollToRow(-1, 0, 320, 1000), std::nullopt);
}

TEST(LvEditorRules, HeaderFiguresAndNormChoices)
{
    ZarnRow eventual(QVariantMap{
        {"id", "a"}, {"node_type", "position"}, {"calculation_total", 100.0}, {"position_kind", "eventual"}});
    ZarnRow normal(QVariantMap{{"id", "b"}, {"node_type", "position"}, {"calculation_total", 50.0}});
    EXPECT_EQ(LvEditorRules::headerFigures({eventual, normal}, "AT_OENORM"),
              "2 Positionen · 50,00 € netto · ÖNORM B 2110 · Datenaustausch ÖNORM A 2063");
    EXPECT_EQ(LvEditorRules::headerFigures({}, "ZARNOVA"), "0 Positionen · 0,00 € netto · noch ohne Normenkreis");

    const QStringList all = {"ZARNOVA", "AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"};
    EXPECT_EQ(LvEditorRules::normChoices("ZARNOVA", true, all), all);
    EXPECT_EQ(LvEditorRules::normChoices("DE_DIN", false, all), all);
    // With the flag set, an LV keeps its own profile; CH_SIA and LI_SIA may still be swapped for
    // each other, and ZARNOVA leaves the choice open.
    EXPECT_EQ(LvEditorRules::normChoices("DE_DIN", true, all), QStringList{"DE_DIN"});
    EXPECT_EQ(LvEditorRules::normChoices("CH_SIA", true, all), (QStringList{"CH_SIA", "LI_SIA"}));
    // A profile the caller does not offer is left out, unless it is the LV's own.
    EXPECT_EQ(LvEditorRules::normChoices("CH_SIA", true, {"ZARNOVA"}), QStringList{"CH_SIA"});
    EXPECT_TRUE(LvEditorRules::normFixed("DE_DIN", true));
    EXPECT_FALSE(LvEditorRules::normFixed("ZARNOVA", true));
    EXPECT_FALSE(LvEditorRules::normFixed("DE_DIN", false));
}

// Steps share the rows that did not change, and the history keeps the newest 30.
TEST(LvUndoHistory, SharesUnchangedRowsAndKeepsTheNewestThirty)
{
    LvUndoHistory history;
    ZarnRows rows = {row("a", "position", 0), row("b", "position", 0)};
    history.push({rows, {}});
    // Built anew rather than copied, so the sharing found below is the work of push(), which
    // compares rows by content.
    ZarnRows next = {row("a", "position", 0), row("b", "position", 0)};
    next[1].insert("short_text", "changed");
    history.push({next, {}});
    EXPECT_TRUE(history.at(1).rows[0].isSharedWith(history.at(0).rows[0]));
    EXPECT_FALSE(history.at(1).rows[1].isSharedWith(history.at(0).rows[1]));
    EXPECT_EQ(history.at(1).rows[1].text("short_text"), "changed");

    // Far more steps than fit: the oldest fall out and ids 10 to 39 remain.
    for (int i = 0; i < 40; ++i)
        history.push({{row(QString::number(i), "position", 0)}, {}});
    EXPECT_EQ(history.size(), LvUndoHistory::capacity);
    EXPECT_EQ(history.pop()->rows.front().text("id"), "39");
    // Discards step 38 unread, so the next pop() gives 37.
    history.dropNewest();
    EXPECT_EQ(history.pop()->rows.front().text("id"), "37");
}

} // namespace
