/*
 * Checks the repository that stores the LV of a tender as a flat, ordered list of rows from which
 * the tree is derived. Parent, level, node type and sort order follow from the sequence of
 * headings and positions, and are worked out again after an insert, move, shift or delete. A
 * typical test inserts drafts, changes the structure and compares the rows read back, either with
 * an expected shape or with an earlier snapshot. Where a state is needed that the repository would
 * not write itself, the tests put it there by SQL.
 */
#include "core/ava/oz_mask.h"
#include "lv_store_fixture.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

using Structure = LvStoreTest;

// The part of a row that the structure rules decide. The parent is given by its short text, since
// ids are generated and cannot be written into an expectation.
struct Shape {
    QString shortText;
    QString nodeType;
    qint64 level;
    qint64 sortOrder;
    QString parentText; // "" for none
    QString number;
};

// The texts are collected in a first pass so that a parent is found wherever it stands in the
// list. A null or unknown parent gives an empty text. Parents can only be told apart if the short
// texts within a test are unique.
QList<Shape> shapeOf(const ZarnRows& rows)
{
    QHash<QString, QString> textById;
    for (const ZarnRow& row : rows)
        textById.insert(row.text("id"), row.text("short_text"));
    QList<Shape> shapes;
    for (const ZarnRow& row : rows)
        shapes.append({row.text("short_text"), row.text("node_type"), row.int64("hierarchy_level"),
                       row.int64("sort_order"), textById.value(row.text("parent_id")), row.text("position_no")});
    return shapes;
}

void expectShape(const ZarnRows& rows, const QList<Shape>& expected)
{
    const QList<Shape> actual = shapeOf(rows);
    // Guards the index access below. A failed ASSERT leaves only this helper, so the calling test
    // carries on with its next statement.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < int(expected.size()); ++i) {
        SCOPED_TRACE(expected[i].shortText.toStdString());
        EXPECT_EQ(actual[i].shortText, expected[i].shortText);
        EXPECT_EQ(actual[i].nodeType, expected[i].nodeType);
        EXPECT_EQ(actual[i].level, expected[i].level);
        EXPECT_EQ(actual[i].sortOrder, expected[i].sortOrder);
        EXPECT_EQ(actual[i].parentText, expected[i].parentText);
        EXPECT_EQ(actual[i].number, expected[i].number);
    }
}

TEST_F(Structure, InsertPlacesRowsRenumberNumbersThemAndDeletingTheTitleTakesItsBlock)
{
    // The drafts name no parent. Each position belongs to the nearest heading above it, so both
    // walls end up below Mauerwerk on level 2.
    const QStringList ids = structure.insert(
        tenderId, 0, {heading(0, "Rohbau"), heading(1, "Mauerwerk"), position("Wand A"), position("Wand B")});
    ASSERT_EQ(ids.size(), 4);
    EXPECT_TRUE(ids[0].startsWith("lvnode-" + tenderId + "-"));
    // Ids made in one insert ascend as text in the order of the drafts.
    EXPECT_LT(ids[0], ids[1]);

    // Two heading levels of two digits, then a position number of four digits that counts in tens:
    // 01, 01.01, 01.01.0010, 01.01.0020.
    const OzMask mask = OzMask::parse(QStringLiteral("1122PPPP/10"));
    EXPECT_EQ(structure.renumber(tenderId, mask), 4);
    expectShape(AvaLvNode::toRows(structure.ordered(tenderId)),
                {{"Rohbau", "title", 0, 10, "", "01"},
                 {"Mauerwerk", "subtitle", 1, 20, "Rohbau", "01.01"},
                 {"Wand A", "position", 2, 30, "Mauerwerk", "01.01.0010"},
                 {"Wand B", "position", 2, 40, "Mauerwerk", "01.01.0020"}});
    const ZarnRow first = AvaLvNode::toRows(structure.ordered(tenderId)).front();
    EXPECT_EQ(first.text("source_kind"), "manual");
    EXPECT_EQ(first.real("tender_total"), 0.0);
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId))[2].real("calculation_total"), 20.0);

    // The result counts the rows whose number changed, so a second run over the same structure
    // gives 0.
    EXPECT_EQ(structure.renumber(tenderId, mask), 0);
    // A block is the heading with everything below it, here the whole LV. Deleting an id that is
    // gone is no error and gives 0.
    EXPECT_EQ(structure.deleteBlock(tenderId, ids[0]), 4);
    EXPECT_TRUE(AvaLvNode::toRows(structure.ordered(tenderId)).isEmpty());
    EXPECT_EQ(structure.deleteBlock(tenderId, ids[0]), 0);
}

TEST_F(Structure, InsertClampsTheIndexAndLevelsFollowTheHeadingChain)
{
    // An index past the end appends and a negative one inserts at the front, so the list before
    // the next heading is Anfang, Vorweg, Titel, P1, Ende.
    structure.insert(tenderId, 0, {position("Vorweg"), heading(0, "Titel"), position("P1")});
    structure.insert(tenderId, 99, {position("Ende")});
    structure.insert(tenderId, -5, {position("Anfang")});
    // Level 2 + base 2 is stored on level 3 first; below a title alone it comes up to level 1.
    const QString deep = structure.insert(tenderId, 3, {heading(2, "Tief")}, 2).front();
    // Index 3 lies right before P1, which makes Tief the nearest heading above P1 and Ende. Both
    // move from level 1 to level 2, although the insert did not name them. Rows before the first
    // heading have level 0 and no parent.
    expectShape(AvaLvNode::toRows(structure.ordered(tenderId)), {{"Anfang", "position", 0, 10, "", ""},
                                                                 {"Vorweg", "position", 0, 20, "", ""},
                                                                 {"Titel", "title", 0, 30, "", ""},
                                                                 {"Tief", "subtitle", 1, 40, "Titel", ""},
                                                                 {"P1", "position", 2, 50, "Tief", ""},
                                                                 {"Ende", "position", 2, 60, "Tief", ""}});
    EXPECT_FALSE(deep.isEmpty());
    // An unknown tender fails on its reference and writes nothing.
    EXPECT_THROW(structure.insert(QStringLiteral("missing"), 0, {position("X")}), ZarnError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_nodes").toInt(), 6);
}

TEST_F(Structure, RowsBeforeAnInsertAreNotWritten)
{
    structure.insert(tenderId, 0, {heading(0, "T"), position("A"), position("B")});
    const ZarnRows before = AvaLvNode::toRows(structure.ordered(tenderId));
    // A marker no real time can equal: a row that is written again loses it, a row left alone
    // keeps it.
    db().execute("UPDATE ava_lv_nodes SET updated_at = 'alt'");
    // Index 2 lies between A and B. T and A keep their place and values, so only B behind the new
    // row has to change.
    structure.insert(tenderId, 2, {position("Neu")});
    const ZarnRows after = AvaLvNode::toRows(structure.ordered(tenderId));
    EXPECT_EQ(after[0].text("updated_at"), "alt");
    EXPECT_EQ(after[1].text("updated_at"), "alt");
    EXPECT_NE(after[3].text("updated_at"), "alt"); // B moved to sort order 40
    EXPECT_EQ(after[3].int64("sort_order"), 40);
}

TEST_F(Structure, TheOrderStepWritesOneCachedStatementShapePerSetOfChangedColumns)
{
    structure.insert(tenderId, 0, {heading(0, "T"), position("A"), position("B"), position("C"), position("D")});
    // Reads the numbers afresh at each call, so the results of both runs can be compared.
    const auto numbers = [&] {
        QStringList all;
        for (const AvaLvNode& node : structure.ordered(tenderId))
            all << node.positionNo;
        return all;
    };
    // Only the numbers change: one statement for the five rows, whose text is prepared again for
    // the same change, not made anew.
    EXPECT_EQ(structure.renumber(tenderId, OzMask()), 5);
    const QStringList renumbered = numbers();
    db().execute("UPDATE ava_lv_nodes SET position_no = ''");
    // Taken after the clearing UPDATE, so that a cache miss of that statement does not count.
    // Emptying the numbers makes the second run face the same change as the first: five rows, only
    // the number column.
    const ZarnConnection::CacheStats before = db().cacheStats();
    EXPECT_EQ(structure.renumber(tenderId, OzMask()), 5);
    const ZarnConnection::CacheStats after = db().cacheStats();
    EXPECT_EQ(after.misses - before.misses, 0u);
    EXPECT_EQ(numbers(), renumbered);
}

TEST_F(Structure, ImpossibleMovesAndShiftsWriteNothing)
{
    // T1 / S1 / P1 P2 / T2 / S2 / S3(level 1 under T2) / P3
    structure.insert(tenderId, 0,
                     {heading(0, "T1"), heading(1, "S1"), position("P1"), position("P2"), heading(0, "T2"),
                      heading(1, "S2"), position("P3")});
    const ZarnRows before = AvaLvNode::toRows(structure.ordered(tenderId));
    // The calls are held as functions so that each runs inside the loop, under its own trace and
    // against the unchanged LV.
    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    // The mask has heading levels 0 and 1 only, which is what stops the last case below.
    const OzMask twoLevels = OzMask::parse(QStringLiteral("1122PPPP/10"));
    // A block can only change places with a neighbouring block under the same heading: P1 has just
    // its heading above it, and P2 is followed by a heading. S1 cannot be demoted as no subtitle
    // before it could take it in. T2 could go below T1, but its S2 would then move from level 1 to
    // level 2, which the mask does not have.
    const QList<Case> cases = {
        {"first row up", [&] { return structure.moveBlock(tenderId, idOf("T1"), -1); }},
        {"position up below its heading", [&] { return structure.moveBlock(tenderId, idOf("P1"), -1); }},
        {"position down onto a heading", [&] { return structure.moveBlock(tenderId, idOf("P2"), 1); }},
        {"last block down", [&] { return structure.moveBlock(tenderId, idOf("T2"), 1); }},
        {"unknown node", [&] { return structure.moveBlock(tenderId, QStringLiteral("nope"), 1); }},
        {"shift a position", [&] { return structure.shift(tenderId, idOf("P1"), 1, twoLevels); }},
        {"promote a title", [&] { return structure.shift(tenderId, idOf("T1"), -1, twoLevels); }},
        {"demote without a sibling above", [&] { return structure.shift(tenderId, idOf("S1"), 1, twoLevels); }},
        {"demote past the mask's last level", [&] { return structure.shift(tenderId, idOf("T2"), 1, twoLevels); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.run());
        // Whole rows are compared, times included, and not just their order.
        EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), before);
    }
}

TEST_F(Structure, MovesAndShiftsThatArePossible)
{
    structure.insert(
        tenderId, 0,
        {heading(0, "T1"), position("P1"), position("P2"), heading(0, "T2"), heading(1, "S2"), position("P3")});
    // P2 changes places with P1; both stay below T1.
    EXPECT_TRUE(structure.moveBlock(tenderId, idOf("P2"), -1));
    EXPECT_EQ(texts(), QStringList({"T1", "P2", "P1", "T2", "S2", "P3"}));
    // The heading takes its block along: S2 and P3 move with T2 above the whole block of T1.
    EXPECT_TRUE(structure.moveBlock(tenderId, idOf("T2"), -1));
    EXPECT_EQ(texts(), QStringList({"T2", "S2", "P3", "T1", "P2", "P1"}));
    // Promoting S2 makes it a title of its own; P3 follows it.
    EXPECT_TRUE(structure.shift(tenderId, idOf("S2"), -1, OzMask()));
    expectShape(AvaLvNode::toRows(structure.ordered(tenderId)), {{"T2", "title", 0, 10, "", ""},
                                                                 {"S2", "title", 0, 20, "", ""},
                                                                 {"P3", "position", 1, 30, "S2", ""},
                                                                 {"T1", "title", 0, 40, "", ""},
                                                                 {"P2", "position", 1, 50, "T1", ""},
                                                                 {"P1", "position", 1, 60, "T1", ""}});
    // Demoting needs a heading on the same level above, and T2 is one. S2 goes back below it and
    // becomes a subtitle again.
    EXPECT_TRUE(structure.shift(tenderId, idOf("S2"), 1, OzMask()));
    EXPECT_EQ(shapeOf(AvaLvNode::toRows(structure.ordered(tenderId)))[1].nodeType, "subtitle");
}

TEST_F(Structure, DeletingATitleKeepsTheOtherNumbersAndALinkIntoTheBlockDoesNotCascade)
{
    structure.insert(tenderId, 0,
                     {heading(0, "T1"), heading(1, "S1"), position("P1"), heading(0, "T2"), position("P2")});
    // Gives T2 the number 02 and P2 the number 02.0010, which the deletion must leave alone.
    structure.renumber(tenderId, OzMask());
    // An importer's stale link: P2 says its parent is S1, inside the block of T1.
    db().execute("UPDATE ava_lv_nodes SET parent_id = ? WHERE id = ?", {idOf("S1"), idOf("P2")});
    db().execute("INSERT INTO ava_lv_quantity_lines (id, node_id, created_at) VALUES ('q1', ?, 'x')", {idOf("P1")});

    // The block is taken from the order of the rows: T1, S1 and P1, so 3. P2 stands after T2 and
    // survives, although its stored parent is among the deleted rows; its link is set to T2
    // instead.
    EXPECT_EQ(structure.deleteBlock(tenderId, idOf("T1")), 3);
    // Sort orders close up to 10 and 20, but the numbers keep their gap. Numbering anew is left to
    // an explicit renumber.
    expectShape(AvaLvNode::toRows(structure.ordered(tenderId)),
                {{"T2", "title", 0, 10, "", "02"}, {"P2", "position", 1, 20, "T2", "02.0010"}});
    // The quantity line of P1 went together with its row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_quantity_lines").toInt(), 0);
}

TEST_F(Structure, RenumberRepairsAStoredStructureThatBreaksTheRules)
{
    structure.insert(tenderId, 0, {heading(0, "T"), position("P")});
    structure.renumber(tenderId, OzMask());
    // A subtitle with no title above it, a position without parent or level below a heading, and
    // sort orders with wide gaps.
    db().execute("UPDATE ava_lv_nodes SET node_type = 'subtitle', sort_order = 100 WHERE id = ?", {idOf("T")});
    db().execute("UPDATE ava_lv_nodes SET parent_id = NULL, hierarchy_level = 0, sort_order = 200 WHERE id = ?",
                 {idOf("P")});
    // The result is 0 because the numbers were right already. Type, parent, level and sort order
    // are still put in order, as the shape shows, so 0 does not mean that nothing was written.
    EXPECT_EQ(structure.renumber(tenderId, OzMask()), 0);
    expectShape(AvaLvNode::toRows(structure.ordered(tenderId)),
                {{"T", "title", 0, 10, "", "01"}, {"P", "position", 1, 20, "T", "01.0010"}});
}

TEST_F(Structure, RestoreGivesEveryRowBackWithItsIdsAndTimes)
{
    structure.insert(tenderId, 0, {heading(0, "T"), heading(1, "S"), position("A"), position("B")});
    structure.renumber(tenderId, OzMask());
    db().execute("INSERT INTO ava_lv_quantity_lines (id, node_id, created_at) VALUES ('q1', ?, 'x')", {idOf("A")});
    // Taken after the numbering and before the changes, this is the state that restore has to
    // bring back in full.
    const ZarnRows snapshot = AvaLvNode::toRows(structure.ordered(tenderId));

    // The three changes cover what a restore must undo: rows that are gone (S, A and B), a row
    // that is new, and a row with another value.
    structure.deleteBlock(tenderId, idOf("S"));
    structure.insert(tenderId, 1, {position("Neu")});
    structure.update(idOf("T"), {{"short_text", "Geändert"}});
    structure.restore(tenderId, snapshot);

    // Equal in each column, so the returned rows have their former ids and times and not fresh
    // ones.
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), snapshot);
    // The deleted row came back without its quantity lines.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_quantity_lines").toInt(), 0);
    // A snapshot column the table does not have is refused before anything changes.
    ZarnRows bad = snapshot;
    bad[0].insert("kein_feld", 1);
    structure.deleteBlock(tenderId, idOf("B"));
    // The state to be kept is the one after B was deleted, not the snapshot. If the restore had
    // begun before checking the columns, this LV would be lost.
    const ZarnRows now = AvaLvNode::toRows(structure.ordered(tenderId));
    EXPECT_EQ(errorOf([&] { structure.restore(tenderId, bad); }),
              QString::fromUtf8("Die Spalte „kein_feld“ gibt es in den LV-Zeilen nicht."));
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), now);
}

TEST_F(Structure, UpdateComputesTheTotalInDecimalsAndCountsANullFactorZero)
{
    const QString id = structure.insert(tenderId, 0, {position("A", 1.0, 0.1)}).front();
    structure.update(id, {{"quantity", 3.0}});
    // 3 × 0.1 in decimals is 0.3, the double nearest to it; in doubles it would be 0.30000000000000004.
    const QString stored =
        scalar("SELECT printf('%.17g', calculation_total) FROM ava_lv_nodes WHERE id = ?", {id}).toString();
    EXPECT_EQ(stored, scalar("SELECT printf('%.17g', 0.3)").toString());
    EXPECT_NE(stored, scalar("SELECT printf('%.17g', 3 * 0.1)").toString());
    EXPECT_EQ(scalar("SELECT calculation_total FROM ava_lv_nodes WHERE id = ?", {id}).toDouble(), 0.3);
    // A change that touches neither factor leaves the total as it is.
    structure.update(id, {{"short_text", "B"}});
    EXPECT_EQ(scalar("SELECT calculation_total FROM ava_lv_nodes WHERE id = ?", {id}).toDouble(), 0.3);
    // With no quantity the product counts as 0 and is stored as such, so no stale 0.3 remains.
    structure.update(id, {{"quantity", QVariant()}});
    EXPECT_EQ(scalar("SELECT calculation_total FROM ava_lv_nodes WHERE id = ?", {id}).toDouble(), 0.0);
    // The second way to change a node follows the same rule: 4 × 0.1 gives 0.4, and a null price
    // gives 0 again.
    costs.updateAvaLvNode(id, {{"quantity", 4.0}});
    EXPECT_EQ(scalar("SELECT calculation_total FROM ava_lv_nodes WHERE id = ?", {id}).toDouble(), 0.4);
    costs.updateAvaLvNode(id, {{"calculation_unit_price", QVariant()}});
    EXPECT_EQ(scalar("SELECT calculation_total FROM ava_lv_nodes WHERE id = ?", {id}).toDouble(), 0.0);

    const QVariant stamp = scalar("SELECT updated_at FROM ava_lv_nodes WHERE id = ?", {id});
    // Both ways to update are tried with a name that is no column. A column name cannot be bound
    // like a value and becomes part of the statement text, so it has to be one of the known
    // columns. The refusal comes before the write, as the unchanged time shows.
    for (const auto& update : {std::function<void()>([&] {
                                   structure.update(id, {{"menge", 1}});
                               }),
                               std::function<void()>([&] {
                                   costs.updateAvaLvNode(id, {{"quantity); --", 1}});
                               })}) {
        EXPECT_TRUE(errorOf(update).startsWith(QString::fromUtf8("Die Spalte „")));
        EXPECT_EQ(scalar("SELECT updated_at FROM ava_lv_nodes WHERE id = ?", {id}), stamp);
    }
    // A node that is no row changes nothing and says nothing.
    structure.update(QStringLiteral("missing"), {{"quantity", 1.0}});
}

TEST_F(Structure, MaskFollowsTheProfileUntilOneIsStored)
{
    const QString at = costs.createManualAvaTender(project, "AT_OENORM", "Wien").text("id");
    // With no mask stored, the tender's profile decides. A tender that does not exist gets the
    // same mask as the DE_DIN one instead of an error.
    EXPECT_EQ(structure.mask(at).text(), "1122PPI/1");
    EXPECT_EQ(structure.mask(tenderId).text(), "1122PPPP/10");
    EXPECT_EQ(structure.mask(QStringLiteral("missing")).text(), "1122PPPP/10");
    // Once stored, a mask takes precedence over the one of the profile.
    structure.setMask(at, OzMask::parse(QStringLiteral("1PPPP/10")));
    EXPECT_EQ(structure.mask(at).text(), "1PPPP/10");
    EXPECT_EQ(AvaLvStructureRepository::defaultMaskFor("CH_SIA"), "111PPPPPP/1");
    // A profile that is not known falls back to the general default.
    EXPECT_EQ(AvaLvStructureRepository::defaultMaskFor("unbekannt"), "1122PPPP/10");
}

TEST_F(Structure, StatusAndLock)
{
    EXPECT_EQ(structure.tenderStatus(tenderId), "draft");
    // A missing tender reads as a draft and so does not count as locked.
    EXPECT_EQ(structure.tenderStatus(QStringLiteral("missing")), "draft");
    structure.setTenderStatus(tenderId, "published");
    EXPECT_EQ(structure.tenderStatus(tenderId), "published");
    // The lock begins with publishing and still holds after the award; a draft stays open for
    // changes.
    for (const auto& [status, locked] :
         {std::pair{"", false}, {"draft", false}, {"published", true}, {"awarded", true}})
        EXPECT_EQ(AvaLvStructureRepository::isLockedStatus(status), locked) << status;
}

TEST_F(Structure, SchemaStepRunsTwiceWithoutChange)
{
    // sqlite_master holds the CREATE text of the tables and indexes. If the joined text is the
    // same afterwards, the step found its work done and neither added nor altered anything.
    const QVariant before = scalar("SELECT group_concat(sql, ';') FROM sqlite_master");
    db().transaction([](ZarnExecutor& tx) { AvaLvStructureRepository::upgradeSchema(tx); });
    EXPECT_EQ(scalar("SELECT group_concat(sql, ';') FROM sqlite_master"), before);
}

// The quantity lines of a snapshot come back with their rows; lines of rows the snapshot does not
// hold are left out, and the line counts follow.
TEST_F(Structure, RestoreWithQuantityLinesPutsThemBack)
{
    structure.insert(tenderId, 0, {heading(0, "A"), position("P1"), position("P2")});
    // Each id is built from the number of lines present before the insert: q0 and q1 go to P1, q2
    // to P2.
    for (const char* node : {"P1", "P1", "P2"})
        db().execute("INSERT INTO ava_lv_quantity_lines (id, node_id, label, formula, result, created_at) "
                     "VALUES (?, ?, 'L', '2 x 3', 6.0, 'x')",
                     {QString("q%1").arg(scalar("SELECT COUNT(*) FROM ava_lv_quantity_lines").toInt()), idOf(node)});
    // Rows and lines are read before the deletion, which removes both; together they make up the
    // snapshot for the restore.
    const ZarnRows rows = AvaLvNode::toRows(structure.ordered(tenderId));
    const ZarnRows lines = structure.tenderQuantityLines(tenderId);
    // Only rows with lines appear in the counts, so the heading A has no entry with 0.
    EXPECT_EQ(structure.quantityLineCounts(tenderId), (QHash<QString, int>{{idOf("P1"), 2}, {idOf("P2"), 1}}));
    structure.deleteBlock(tenderId, idOf("A"));
    EXPECT_TRUE(structure.quantityLineCounts(tenderId).isEmpty());
    structure.restore(tenderId, rows, lines);
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), rows);
    EXPECT_EQ(structure.tenderQuantityLines(tenderId), lines);
    // Without lines a restore leaves the present lines as they are.
    structure.restore(tenderId, rows);
    EXPECT_EQ(structure.tenderQuantityLines(tenderId), lines);
}

// Replacing inserts the drafts in place of every row in one transaction: a draft that cannot be
// written keeps the former LV whole.
TEST_F(Structure, InsertWithReplaceIsOneStep)
{
    structure.insert(tenderId, 0, {heading(0, "A"), position("P1")});
    // A draft's extra entries are written as columns of their own, so a name the table lacks makes
    // the insert of this row fail.
    LvDraft bad = position("X");
    bad.extra.insert("no_such_column", 1);
    // The valid N stands before the bad draft. Neither N nor the removal of the former rows may
    // remain once the second draft fails.
    EXPECT_THROW(structure.insert(tenderId, 0, {position("N"), bad}, 0, "manual", true), ZarnError);
    EXPECT_EQ(texts(), (QStringList{"A", "P1"}));
    // Index 5 lies beyond the list and is clamped, so the new rows simply become the whole LV.
    structure.insert(tenderId, 5, {heading(0, "B"), position("N")}, 0, "manual", true);
    EXPECT_EQ(texts(), (QStringList{"B", "N"}));
}

} // namespace

TEST_F(Structure, DraftsOfATenderAreTheDraftsOfItsRowsAlsoWithCellsOfAnotherKind)
{
    // Three heading levels, a position with neither quantity nor price, and a second title, so
    // that both ways of making drafts meet each case.
    structure.insert(tenderId, 0,
                     {heading(0, "Rohbau"), heading(1, "Mauerwerk"), position("Wand"), position("Pfeiler", {}, {}),
                      heading(2, "Details"), position("Sturz"), heading(0, "Ausbau"), position("Putz")});
    ZarnConnection& db = service().database();
    // Cells a store of another program may hold: a level as text and as a fraction, a level
    // beyond the deepest, a quantity and a price as text.
    db.execute("UPDATE ava_lv_nodes SET hierarchy_level = '1' WHERE short_text = 'Mauerwerk'");
    db.execute("UPDATE ava_lv_nodes SET hierarchy_level = 7 WHERE short_text = 'Details'");
    db.execute("UPDATE ava_lv_nodes SET hierarchy_level = 0.5 WHERE short_text = 'Ausbau'");
    db.execute("UPDATE ava_lv_nodes SET quantity = '12,5 m' WHERE short_text = 'Sturz'");
    db.execute("UPDATE ava_lv_nodes SET calculation_unit_price = '7 EUR' WHERE short_text = 'Putz'");
    const ZarnRows rows = AvaLvNode::toRows(structure.ordered(tenderId));
    // The drafts are made in two ways, from rows already read and straight from the tender, and
    // must agree in all four combinations of the two switches.
    for (const bool positions : {true, false}) {
        for (const bool prices : {true, false}) {
            SCOPED_TRACE(QStringLiteral("positions %1, prices %2").arg(positions).arg(prices).toStdString());
            const QList<LvDraft> expected = AvaLvStructureRepository::draftsOf(rows, positions, prices);
            const QList<LvDraft> actual = structure.draftsFromTender(tenderId, positions, prices);
            ASSERT_EQ(actual.size(), expected.size());
            for (qsizetype i = 0; i < actual.size(); ++i) {
                SCOPED_TRACE(expected[i].shortText.toStdString());
                EXPECT_EQ(actual[i].heading, expected[i].heading);
                EXPECT_EQ(actual[i].hierarchyLevel, expected[i].hierarchyLevel);
                EXPECT_EQ(actual[i].positionNo, expected[i].positionNo);
                EXPECT_EQ(actual[i].shortText, expected[i].shortText);
                EXPECT_EQ(actual[i].longText, expected[i].longText);
                EXPECT_EQ(actual[i].unit, expected[i].unit);
                EXPECT_EQ(actual[i].quantity, expected[i].quantity);
                EXPECT_EQ(actual[i].calculationUnitPrice, expected[i].calculationUnitPrice);
                // Columns that a draft has no member for are not carried over into a copy.
                EXPECT_TRUE(actual[i].extra.isEmpty());
            }
        }
    }
    // The levels as the tree places them: the text level read as its number, the fraction cut.
    const QList<LvDraft> drafts = structure.draftsFromTender(tenderId, false, false);
    // Without positions the four headings remain: Rohbau, Mauerwerk, Details and Ausbau.
    ASSERT_EQ(drafts.size(), 4);
    EXPECT_EQ(drafts[1].hierarchyLevel, 1);
    // Details is stored with level 7 but comes back one level below Mauerwerk, its nearest heading
    // above.
    EXPECT_EQ(drafts[2].hierarchyLevel, 2);
    // The stored 0.5 is cut to 0 and not rounded up, so Ausbau stays a title and does not slip
    // below Rohbau.
    EXPECT_EQ(drafts[3].hierarchyLevel, 0);
}
