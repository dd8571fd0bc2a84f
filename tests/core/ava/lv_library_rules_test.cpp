/*
 * Checks which libraries a bill may draw from, whether it takes over the library's norm, and which
 * library rows a search or the collapsed tree shows. The visibility test runs its rows through
 * LvStructure::normalize first, because LvLibraryRules::visible needs the placements to know what
 * lies under a heading.
 */
#include "core/ava/lv_library_rules.h"

#include <gtest/gtest.h>

namespace {

ZarnRow libraryRow(const QString& id, const QString& type, int level, const QString& text, const QString& longText = {})
{
    ZarnRow row;
    row.insert("id", id);
    row.insert("node_type", type);
    row.insert("hierarchy_level", level);
    row.insert("position_no", id);
    row.insert("short_text", text);
    row.insert("long_text", longText);
    return row;
}

// Adopting happens only where a neutral bill (ZARNOVA) meets a library of a concrete norm. An
// unknown library code counts as neutral, so it is offered and never adopted.
TEST(LvLibraryRules, OfferingByNormFamily)
{
    struct Case {
        const char* lv;
        const char* library;
        bool offered;
        bool adopts;
    };
    const Case cases[] = {
        {"AT_OENORM", "DE_DIN", false, false},   {"AT_OENORM", "ZARNOVA", true, false},
        {"AT_OENORM", "AT_OENORM", true, false}, {"AT_OENORM", "XX_UNKNOWN", true, false},
        {"CH_SIA", "LI_SIA", true, false},       {"ZARNOVA", "DE_DIN", true, true},
        {"ZARNOVA", "AT_OENORM", true, true},    {"ZARNOVA", "ZARNOVA", true, false},
        {"ZARNOVA", "XX_UNKNOWN", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lv) + " / " + c.library);
        EXPECT_EQ(LvLibraryRules::offered(c.lv, c.library), c.offered);
        EXPECT_EQ(LvLibraryRules::adopts(c.lv, c.library), c.adopts);
    }
    ZarnRow library;
    library.insert("id", "a");
    library.insert("title", "LB Hochbau");
    // The row carries no position count, which the label shows as 0.
    EXPECT_EQ(LvLibraryRules::libraryLabel(library), "LB Hochbau · 0 Pos.");
    // A remembered id that no longer exists falls back to a library in the list; an empty list
    // gives an empty id.
    EXPECT_EQ(LvLibraryRules::pickLibrary({library}, "gone"), "a");
    EXPECT_EQ(LvLibraryRules::pickLibrary({}, "a"), "");
    EXPECT_EQ(LvLibraryRules::adopted("AT_OENORM"), "Das LV gehört jetzt zu Österreich · ÖNORM (wie die Quelle).");
}

TEST(LvLibraryRules, ASearchStopsOnceMoreThanThreeThousandRowsAreCollected)
{
    ZarnRows rows{libraryRow("t", "title", 0, "Mauerarbeiten")};
    for (int i = 0; i < 8000; ++i)
        rows << libraryRow(QString::number(i), "position", 0, "Pos", i % 2 ? "Wand aus Ziegel" : "Decke");
    const QList<LvPlacement> placements = LvStructure::normalize(rows);
    // Half of the 8,000 positions match, so without the limit the result would hold 4,001 rows,
    // title included.
    const QList<int> hits = LvLibraryRules::visible(rows, placements, {}, "ZIEGEL", LvLibraryRules::searchTexts(rows));
    // The title and the hits up to the one that passes 3,000 rows.
    ASSERT_EQ(hits.size(), 3001);
    EXPECT_EQ(hits.front(), 0);
    // Row 0 is the title, so position i sits at row i + 1; the first match is i = 1.
    EXPECT_EQ(hits[1], 2);
    // The same without prepared texts; without a search only the collapsed title shows.
    EXPECT_EQ(LvLibraryRules::visible(rows, placements, {}, " ziegel "), hits);
    EXPECT_EQ(LvLibraryRules::visible(rows, placements, {}, ""), QList<int>({0}));
    // With the title's id among the expanded ones, its 8,000 positions show as well.
    EXPECT_EQ(LvLibraryRules::visible(rows, placements, {"t"}, "").size(), 8001);
}

} // namespace
