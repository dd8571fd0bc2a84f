/*
 * Checks the rules that turn a flat, ordered list of LV rows into a tree. Parents are derived from
 * the order of the rows and the levels of the headings, so inserting, moving or shifting a row
 * changes what lies under which heading. The tests cover this derivation first, then the index and
 * block helpers built on the same order, and last the step from a draft to a node row. Most
 * expectations are row indexes into the outline() sample.
 */
#include "core/ava/gaeb_export.h"
#include "core/ava/lv_structure.h"
#include "lv_rows.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// T1 with two positions and two subtitles, then T2 with one position.
ZarnRows outline()
{
    // Indexes used throughout: T1 0, P1 1, P2 2, S1 3, P3 4, S2 5, P4 6, T2 7, P5 8. A row added
    // in the middle shifts the expected numbers in several tests.
    return lvRows({{"T1", "title"},
                   {"P1", "position"},
                   {"P2", "position"},
                   {"S1", "subtitle"},
                   {"P3", "position"},
                   {"S2", "subtitle"},
                   {"P4", "position"},
                   {"T2", "title"},
                   {"P5", "position"}});
}

// Overwrites the level that lvRow() has filled in, so that nulls, texts and fractions can be tried
// as well.
ZarnRow withLevel(const QVariant& level, const char* type)
{
    ZarnRow row = lvRow({"r", type});
    row.insert(QStringLiteral("hierarchy_level"), level);
    return row;
}

} // namespace

TEST(LvStructureTest, NormalizeDerivesTheTreeFromOrderAndLevels)
{
    const QList<LvPlacement> placed =
        LvStructure::normalize(lvRows({{"t", "title"}, {"s", "subtitle", 3}, {"p", "position"}}));
    // The subtitle asks for level 3, but only a title stands before it, so it lands on 1. The
    // position takes its parent's level plus one, here 2, and the sort numbers run in steps of 10.
    const QList<LvPlacement> expected{{"t", std::nullopt, 0, "title", 10},
                                      {"s", QStringLiteral("t"), 1, "subtitle", 20},
                                      {"p", QStringLiteral("s"), 2, "position", 30}};
    EXPECT_EQ(placed, expected);

    // Positions before the first heading stand at the top.
    const QList<LvPlacement> loose = LvStructure::normalize(lvRows({{"a", "position"}, {"t", "title"}}));
    EXPECT_EQ(loose[0], (LvPlacement{"a", std::nullopt, 0, "position", 10}));

    // A level the limit does not allow goes to the deepest allowed one, a sibling of the subtitle.
    const ZarnRows deep = lvRows({{"t", "title"}, {"s", "subtitle", 1}, {"d", "subtitle", 2}});
    // A limit of 2 allows levels 0 and 1. "d" asks for 2, is set to 1, and so hangs under "t"
    // instead of "s".
    EXPECT_EQ(LvStructure::normalize(deep, 2)[2], (LvPlacement{"d", QStringLiteral("t"), 1, "subtitle", 30}));
    // No level allowed at all counts as one: every heading becomes a title.
    for (const int limit : {0, -3}) {
        const QList<LvPlacement> flat = LvStructure::normalize(deep, limit);
        EXPECT_EQ(flat[1], (LvPlacement{"s", std::nullopt, 0, "title", 20}));
        EXPECT_EQ(flat[2], (LvPlacement{"d", std::nullopt, 0, "title", 30}));
    }

    // Non-text ids are compared in their text form.
    ZarnRows numbered = lvRows({{"x", "title"}, {"y", "position"}});
    // The title's id becomes the integer 7; the position below must then name its parent as the
    // text "7".
    numbered[0].insert(QStringLiteral("id"), QVariant::fromValue<qint64>(7));
    EXPECT_EQ(LvStructure::normalize(numbered)[1].parentId, QStringLiteral("7"));

    // Depth counts heading levels, not rows: positions alone give 0. The stored level 3 further
    // down counts as 2, because no level may be skipped.
    EXPECT_EQ(LvStructure::depth(lvRows({{"a", "position"}, {"b", "position"}})), 0);
    EXPECT_EQ(LvStructure::depth(lvRows({{"t", "title"}, {"s", "subtitle", 1}})), 2);
    EXPECT_EQ(LvStructure::depth(lvRows({{"t", "title"}, {"s", "subtitle", 3}})), 2);
    EXPECT_EQ(LvStructure::depth({}), 0);
}

TEST(LvStructureTest, HeadingLevelReadsTheStoredLevelOrFallsBackByType)
{
    struct Case {
        QVariant level;
        const char* type;
        int expected;
    };
    // Levels end up between 0 and 3: 7 and infinity become 3, -1 becomes 0. Fractions are cut
    // towards zero, so 2.9 gives 2. A missing level falls back to 0 for a title and to 1 for other
    // headings, even without a type.
    const Case cases[] = {
        {QVariant::fromValue<qint64>(7), "subtitle", 3},
        {QVariant::fromValue<qint64>(-1), "subtitle", 0},
        {QVariant(), "subtitle", 1},
        {QVariant(), "title", 0},
        {QVariant(), nullptr, 1},
        {2.9, "subtitle", 2},
        {-0.5, "subtitle", 0},
        {QStringLiteral(" 2 "), "subtitle", 2},
        // Text that is no number, and NaN, count as missing.
        {QStringLiteral("zwei"), "title", 0},
        {QStringLiteral("zwei"), "subtitle", 1},
        {std::nan(""), "subtitle", 1},
        {HUGE_VAL, "subtitle", 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level.toString().toStdString() + " " + (k.type ? k.type : "(none)"));
        EXPECT_EQ(LvStructure::headingLevel(withLevel(k.level, k.type)), k.expected);
    }
    // Here the key is absent, whereas the table above holds rows with the key and a null value;
    // both must fall back.
    ZarnRow missing = lvRow({"r", "title"});
    missing.remove(QStringLiteral("hierarchy_level"));
    EXPECT_EQ(LvStructure::headingLevel(missing), 0);

    // Only the exact text "position" is a position.
    EXPECT_FALSE(LvStructure::isHeading(lvRow({"r", "position"})));
    // Anything but the exact text is a heading, so rows with a missing, empty or differently
    // written type open a block of their own.
    EXPECT_TRUE(LvStructure::isHeading(lvRow({"r", nullptr})));
    EXPECT_TRUE(LvStructure::isHeading(lvRow({"r", "Position"})));
    EXPECT_TRUE(LvStructure::isHeading(withLevel(0, "")));
}

TEST(LvStructureTest, BlocksAndHeadingChains)
{
    const ZarnRows rows = outline();
    // blockEnd gives the index behind the block. T1 covers rows 0 to 6, so the result is 7, its
    // subtitles included.
    EXPECT_EQ(LvStructure::blockEnd(rows, 0), 7);
    EXPECT_EQ(LvStructure::blockEnd(rows, 3), 5);
    EXPECT_EQ(LvStructure::blockEnd(rows, 5), 7);
    EXPECT_EQ(LvStructure::blockEnd(rows, 7), 9); // the last heading runs to the end
    // A position is a block of one row.
    EXPECT_EQ(LvStructure::blockEnd(rows, 1), 2);
    // An index outside the list comes back unchanged, so callers get an empty range instead of a
    // wrong block.
    EXPECT_EQ(LvStructure::blockEnd(rows, -1), -1);
    EXPECT_EQ(LvStructure::blockEnd(rows, 9), 9);

    // The chain lists the headings above a row from the outside in: P3 stands under T1 (0) and S1
    // (3).
    EXPECT_EQ(LvStructure::headingChain(rows, 4), (QList<int>{0, 3}));
    // For a heading the chain ends with the heading itself, and S2 replaces its sibling S1.
    EXPECT_EQ(LvStructure::headingChain(rows, 5), (QList<int>{0, 5}));
    EXPECT_EQ(LvStructure::headingChain(rows, 8), (QList<int>{7}));
    // An index past the end is read as the end of the list, where only T2 is still open.
    EXPECT_EQ(LvStructure::headingChain(rows, 99), (QList<int>{7}));
    EXPECT_EQ(LvStructure::headingChain(rows, -1), (QList<int>{}));
    // A level deeper than the chain allows hangs under the last heading.
    EXPECT_EQ(LvStructure::headingChain(lvRows({{"t", "title"}, {"s", "subtitle", 3}}), 1), (QList<int>{0, 1}));
}

TEST(LvStructureTest, InsertIndex)
{
    const ZarnRows rows = outline();
    const ZarnRows positionsOnly = lvRows({{"a", "position"}, {"b", "position"}});
    struct Case {
        const char* name;
        const ZarnRows* rows;
        // An empty selection means nothing is selected; an empty headingLevel means that a
        // position is to be inserted, not a heading.
        std::optional<int> selected;
        std::optional<int> headingLevel;
        int expected;
    };
    // The result is the index the new row will take. A position goes before the first subtitle,
    // since behind it the row would belong to that subtitle. A new heading at a selected position
    // takes that position's place, so P3 at 4 slides under it. In a list of positions only, a new
    // title goes to 0 and gathers them all.
    const Case cases[] = {
        {"new title, no selection, positions only", &positionsOnly, std::nullopt, 0, 0},
        {"new position, no selection", &positionsOnly, std::nullopt, std::nullopt, 2},
        {"new heading, no selection, headings exist", &rows, std::nullopt, 1, 9},
        {"selection outside", &rows, 42, 0, 9},
        {"position behind a selected position", &rows, 1, std::nullopt, 2},
        {"position under a heading, before its first subtitle", &rows, 0, std::nullopt, 3},
        {"position under the last subtitle of a title", &rows, 5, std::nullopt, 7},
        {"position under the last title", &rows, 7, std::nullopt, 9},
        {"subtitle before a selected position", &rows, 4, 1, 4},
        {"subtitle after a selected subtitle", &rows, 3, 1, 5},
        {"title after the title of a selected subtitle", &rows, 3, 0, 7},
        {"subtitle under a selected title", &rows, 0, 1, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(LvStructure::insertIndex(*k.rows, k.selected, k.headingLevel), k.expected);
    }
}

TEST(LvStructureTest, MoveBlockSwapsWithTheNeighbouringSiblingOnly)
{
    const ZarnRows rows = outline();
    struct Case {
        int index;
        int direction;
        std::optional<QStringList> order;
    };
    const std::nullopt_t none = std::nullopt;
    // A block swaps with a neighbour only if both share the same parent. Whole blocks change
    // places even when their lengths differ: moving T2 up carries its 2 rows past the 7 rows of
    // T1. Moving T1 down gives the same order.
    const Case cases[] = {
        {1, -1, none}, // first position under its heading
        {3, -1, none}, // first subtitle of its title
        {5, 1, none},  // the next heading is its parent's sibling
        {2, 1, none},  // past the last position of its heading
        {0, -1, none},
        {8, 1, none},
        {-1, 1, none},
        {9, -1, none},
        {1, 1, QStringList{"T1", "P2", "P1", "S1", "P3", "S2", "P4", "T2", "P5"}},
        {5, -1, QStringList{"T1", "P1", "P2", "S2", "P4", "S1", "P3", "T2", "P5"}},
        {3, 1, QStringList{"T1", "P1", "P2", "S2", "P4", "S1", "P3", "T2", "P5"}},
        {7, -1, QStringList{"T2", "P5", "T1", "P1", "P2", "S1", "P3", "S2", "P4"}},
        {0, 1, QStringList{"T2", "P5", "T1", "P1", "P2", "S1", "P3", "S2", "P4"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("index %1, direction %2").arg(k.index).arg(k.direction).toStdString());
        const std::optional<ZarnRows> moved = LvStructure::moveBlock(rows, k.index, k.direction);
        // Stops the test on a mismatch, so the expected order below is read only when there is
        // one.
        ASSERT_EQ(moved.has_value(), k.order.has_value());
        if (moved) {
            EXPECT_EQ(lvIds(*moved), *k.order);
        }
    }
    // The new order holds the very rows, untouched.
    const ZarnRows moved = *LvStructure::moveBlock(rows, 1, 1);
    // Whole rows are compared, because equal ids alone would not show a changed field.
    EXPECT_EQ(moved[1], rows[2]);
    EXPECT_EQ(moved[2], rows[1]);
}

TEST(LvStructureTest, ShiftLevelMovesAHeadingWithItsSubHeadings)
{
    const ZarnRows two = lvRows({{"T1", "title"},
                                 {"S1", "subtitle", 1},
                                 {"T2", "title"},
                                 {"S2", "subtitle", 1},
                                 {"P", "position"},
                                 {"S3", "subtitle", 2}});
    // The result names only the headings whose level changes, by id; the position P is not in it.
    // T2 goes from 0 to 1 and takes S2 from 1 to 2 and S3 from 2 to 3, which just fits four
    // levels.
    EXPECT_EQ(LvStructure::shiftLevel(two, 2, 1, 4), (QHash<QString, int>{{"T2", 1}, {"S2", 2}, {"S3", 3}}));
    EXPECT_EQ(LvStructure::shiftLevel(two, 0, 1, 4), std::nullopt);  // no preceding title
    EXPECT_EQ(LvStructure::shiftLevel(two, 0, -1, 4), std::nullopt); // a title cannot go up
    EXPECT_EQ(LvStructure::shiftLevel(two, 1, 1, 4), std::nullopt);  // the heading before is its parent
    EXPECT_EQ(LvStructure::shiftLevel(two, 2, 1, 3), std::nullopt);  // S3 would need a fourth level
    // Going up works on the same block: S2 from 1 to 0 and S3 from 2 to 1, so their distance is
    // kept.
    EXPECT_EQ(LvStructure::shiftLevel(two, 3, -1, 4), (QHash<QString, int>{{"S2", 0}, {"S3", 1}}));
    EXPECT_EQ(LvStructure::shiftLevel(two, 4, 1, 4), std::nullopt); // a position
    // The list has six rows, so 6 is the first index outside it.
    EXPECT_EQ(LvStructure::shiftLevel(two, 6, 1, 4), std::nullopt);

    // Three levels: a subtitle after its sibling, holding a level-2 subtitle, cannot go down.
    const ZarnRows siblings =
        lvRows({{"T", "title"}, {"A", "subtitle", 1}, {"B", "subtitle", 1}, {"C", "subtitle", 2}});
    EXPECT_EQ(LvStructure::shiftLevel(siblings, 2, 1, 3), std::nullopt);
    // With four levels the highest level is 3, which is where C ends up.
    EXPECT_EQ(LvStructure::shiftLevel(siblings, 2, 1, 4), (QHash<QString, int>{{"B", 2}, {"C", 3}}));
}

TEST(LvStructureTest, DraftBecomesANodeRow)
{
    // Quantity, unit and price are filled in on purpose: a heading must not pass them on to its
    // row.
    LvDraft heading{true, 1, "01.02", "Aushub", "", 12.0, "m3", 8.5, {}};
    const ZarnRow subtitle = heading.toNode();
    EXPECT_EQ(subtitle.text("node_type"), "subtitle");
    EXPECT_EQ(subtitle.optReal("quantity"), std::nullopt);
    EXPECT_EQ(subtitle.text("unit"), "");
    EXPECT_EQ(subtitle.optReal("calculation_unit_price"), std::nullopt);
    EXPECT_EQ(subtitle.int64("hierarchy_level"), 1);
    heading.hierarchyLevel = 0;
    EXPECT_EQ(heading.toNode().text("node_type"), "title");

    // The last field holds extra columns, one new key and one that collides with the draft's own
    // unit.
    LvDraft position{false,
                     0,
                     "01.02.0010",
                     "Humus abtragen",
                     "Zeile 1\nZeile 2",
                     120.0,
                     "m2",
                     std::nullopt,
                     QVariantMap{{"position_kind", "eventual"}, {"unit", "m²"}}};
    const ZarnRow node = position.toNode();
    EXPECT_EQ(node.text("node_type"), "position");
    EXPECT_EQ(node.text("position_no"), "01.02.0010");
    EXPECT_EQ(node.text("short_text"), "Humus abtragen");
    EXPECT_EQ(node.text("long_text"), "Zeile 1\nZeile 2");
    EXPECT_EQ(node.optReal("quantity"), 120.0);
    EXPECT_EQ(node.optReal("calculation_unit_price"), std::nullopt);
    EXPECT_EQ(node.text("position_kind"), "eventual");
    EXPECT_EQ(node.text("unit"), "m²"); // extra wins
    // "unit" from the extra map replaces a key and adds none, so the count also notices a key that
    // toNode() gains or loses.
    EXPECT_EQ(node.size(), 9);
}

TEST(LvStructureTest, TextPositionHasNeitherQuantityNorUnit)
{
    struct Case {
        const char* type;
        QVariant quantity;
        QVariant unit;
        bool expected;
    };
    // A quantity of 0.0 is still a quantity, so that row is no text position. A unit made only of
    // spaces, a no-break space or a byte order mark counts as empty. Headings never qualify, even
    // without quantity and unit.
    const Case cases[] = {
        {"position", QVariant(), QStringLiteral("  "), true},
        {"position", QVariant(), QVariant(), true},
        {"position", QVariant(), QStringLiteral("\uFEFF\u00A0"), true},
        {"position", QVariant(), QStringLiteral("m"), false},
        {"position", 0.0, QStringLiteral(""), false},
        {"title", QVariant(), QStringLiteral(""), false},
        {"subtitle", QVariant(), QStringLiteral(""), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.quantity.toString().toStdString() + " " +
                     k.unit.toString().toStdString());
        ZarnRow row = lvRow({"r", k.type});
        row.insert(QStringLiteral("quantity"), k.quantity);
        row.insert(QStringLiteral("unit"), k.unit);
        EXPECT_EQ(GaebExport::isTextPosition(row), k.expected);
    }
}
