/*
 * Exercises syncLvWithAva, which merges AVA rows into a vector of LV positions in place and
 * returns counters of what happened. A row reaches its position through the stored avaNodeId, or,
 * for an unlinked one, through number and unit; a row without a clear partner is appended. The
 * runs therefore build on each other: the link written by one sync decides how the next one counts
 * the same row. The counters feed a German summary line, tested at the end together with the title
 * fallback of a row.
 */
#include "core/plan/ava_lv_sync.h"

#include <gtest/gtest.h>

namespace {

// The defaults make two rows with equal arguments identical, so a repeated sync sees no change
// unless a test passes another text or quantity.
AvaLvRow row(const QString& id, const QString& number, const QString& unit, const QString& shortText = "Estrich",
             std::optional<double> quantity = 12)
{
    AvaLvRow r;
    r.id = id;
    r.positionNumber = number;
    r.shortText = shortText;
    r.unit = unit;
    r.quantity = quantity;
    r.unitPrice = 21.5;
    r.tenderCode = "T01";
    r.tenderTitle = "Baumeister";
    return r;
}

// Starts without an AVA link; title and trade differ from those in row(), which shows whether a
// sync overwrote them.
LvPosition viewerPosition(const QString& id, const QString& number, const QString& unit)
{
    return LvPosition(id, number, "Eigene Position", "Boden", unit);
}

// added, linked, updated, unchanged, notInAva, viewerOnly
AvaLvSyncResult counts(int added, int linked, int updated, int unchanged, int notInAva, int viewerOnly)
{
    AvaLvSyncResult r;
    r.added = added;
    r.linked = linked;
    r.updated = updated;
    r.unchanged = unchanged;
    r.notInAva = notInAva;
    r.viewerOnly = viewerOnly;
    return r;
}

} // namespace

TEST(AvaLvSync, UnlinkedPositionLinksByNumberAndUnitKey)
{
    std::vector<LvPosition> positions = {viewerPosition("p1", "01.02", "m2")};
    // The trailing space and "m²" against "m2" differ as raw text but still match. The position
    // then takes over the row's spelling, space included.
    AvaLvRow r = row("n1", "01.02 ", "m²");
    r.longText = "Zementestrich\nfein";
    const AvaLvSyncResult result = syncLvWithAva(positions, {r});

    // A position linked in this run counts as linked and not also as updated, although its title
    // and unit changed.
    EXPECT_EQ(result, counts(0, 1, 0, 0, 0, 0));
    ASSERT_EQ(positions.size(), 1u);
    const LvPosition& p = positions[0];
    EXPECT_EQ(p.avaNodeId, "n1");
    EXPECT_EQ(p.number, "01.02 ");
    EXPECT_EQ(p.title, "Estrich");
    EXPECT_EQ(p.unit, "m²");
    EXPECT_EQ(p.sourceFormat, "AVA");
    EXPECT_EQ(p.sourceLongText, "Zementestrich\nfein");
    EXPECT_EQ(p.sourceQuantity, 12);
    EXPECT_EQ(p.sourceUnitPrice, 21.5);
    // What the AVA does not own stays.
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.trade, "Boden");
    EXPECT_EQ(result.summary(), "AVA-Abgleich: 1 mit der AVA verbunden.");
}

TEST(AvaLvSync, AmbiguousGroupLinksNothingAndANewPositionIsAdded)
{
    // Both positions fit number 1, so neither is picked: the row is appended (1 added) and the two
    // stay viewer-only.
    std::vector<LvPosition> positions = {viewerPosition("p1", "1", "Stk"), viewerPosition("p2", "1", "Stk")};
    AvaLvRow r = row("n9", "1", "St");
    // Without a tender code the book title is the tender title alone; with one it reads "T01 ·
    // Baumeister".
    r.tenderCode = "";
    const AvaLvSyncResult result = syncLvWithAva(positions, {r});

    EXPECT_EQ(result, counts(1, 0, 0, 0, 0, 2));
    ASSERT_EQ(positions.size(), 3u);
    // Bound only after the sync, since appending to the vector can move its elements.
    const LvPosition& added = positions[2];
    EXPECT_EQ(added.id, "ava_n9");
    EXPECT_EQ(added.number, "1");
    EXPECT_EQ(added.unit, "St");
    EXPECT_EQ(added.trade, "Baumeister");
    EXPECT_EQ(added.sourceBookTitle, "Baumeister");
    EXPECT_EQ(added.sourceFormat, "AVA");
    EXPECT_EQ(added.sourceLongText, std::nullopt);
    EXPECT_EQ(added.avaNodeId, "n9");
    EXPECT_FALSE(positions[0].avaNodeId);
    EXPECT_FALSE(positions[1].avaNodeId);
    EXPECT_EQ(result.summary(), "AVA-Abgleich: 1 neu aus der AVA · 2 nur im Planviewer.");
}

TEST(AvaLvSync, SecondRowOfTheSameKeyAddsAPosition)
{
    std::vector<LvPosition> positions = {viewerPosition("p1", "02.01", "m")};
    // "lfm" and "lm" both stand for "m" here. The first row takes p1, so the second finds no
    // unlinked partner left and is added as ava_n2.
    const AvaLvSyncResult result = syncLvWithAva(positions, {row("n1", "02.01", "lfm"), row("n2", "02.01", "lm")});
    EXPECT_EQ(result, counts(1, 1, 0, 0, 0, 0));
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].avaNodeId, "n1");
    EXPECT_EQ(positions[1].id, "ava_n2");
    EXPECT_EQ(positions[1].sourceBookTitle, "T01 · Baumeister");
}

TEST(AvaLvSync, LaterRunsCountUnchangedUpdatedAndVanishedNodes)
{
    std::vector<LvPosition> positions;
    const QList<AvaLvRow> rows = {row("n1", "01", "m²"), row("n2", "02", "m²")};
    EXPECT_EQ(syncLvWithAva(positions, rows).summary(), "AVA-Abgleich: 2 neu aus der AVA.");

    // Found by node id, never added twice.
    const AvaLvSyncResult again = syncLvWithAva(positions, rows);
    EXPECT_EQ(again, counts(0, 0, 0, 2, 0, 0));
    EXPECT_EQ(again.summary(), "LV-Positionen sind auf dem Stand der AVA.");
    EXPECT_EQ(positions.size(), 2u);

    // 12 -> 12.5 counts as updated; n2 deleted in the AVA stays with its values.
    const AvaLvSyncResult changed = syncLvWithAva(positions, {row("n1", "01", "m²", "Estrich", 12.5)});
    EXPECT_EQ(changed, counts(0, 0, 1, 0, 1, 0));
    EXPECT_EQ(positions[0].sourceQuantity, 12.5);
    EXPECT_EQ(positions[1].sourceQuantity, 12);
    EXPECT_EQ(positions[1].avaNodeId, "n2");

    // The same row again: n1 is now unchanged, which the summary leaves out, while the missing n2
    // is reported once more.
    const AvaLvSyncResult vanished = syncLvWithAva(positions, {row("n1", "01", "m²", "Estrich", 12.5)});
    EXPECT_EQ(vanished.summary(), "AVA-Abgleich: 1 nicht mehr in der AVA.");
}

TEST(AvaLvRow, TitleFallsBackToLongTextThenNumber)
{
    AvaLvRow r;
    r.positionNumber = "03.04";
    r.shortText = "  ";
    // Blank lines are skipped and the first line with text is used, trimmed; the second text line
    // plays no part.
    r.longText = "\n  \n  Fliesen verlegen  \nim Dünnbett";
    EXPECT_EQ(r.title(), "Fliesen verlegen");
    r.longText = " \n ";
    EXPECT_EQ(r.title(), "Position 03.04");
    r.shortText = " Parkett ";
    EXPECT_EQ(r.title(), "Parkett");
}

TEST(AvaLvSyncResult, SummaryNamesEveryCounterButUnchanged)
{
    EXPECT_EQ(counts(1, 0, 0, 0, 0, 0).summary(), "AVA-Abgleich: 1 neu aus der AVA.");
    EXPECT_EQ(counts(0, 0, 0, 7, 0, 0).summary(), "LV-Positionen sind auf dem Stand der AVA.");
    // The 9 unchanged positions do not appear, and the parts keep a fixed order whatever their
    // size.
    EXPECT_EQ(counts(2, 3, 4, 9, 5, 6).summary(),
              "AVA-Abgleich: 2 neu aus der AVA · 3 mit der AVA verbunden · 4 aktualisiert · 5 nicht mehr in der AVA · "
              "6 nur im Planviewer.");
}
