#include "lv_store_fixture.h"

#include <gtest/gtest.h>

namespace {

using LvNodeRead = LvStoreTest;

// Same keys, and per key the same value of the same type (QVariant's == would call 2 and 2.0 equal).
void expectSameRows(const ZarnRows& actual, const ZarnRows& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].keys(), expected[i].keys()) << "row " << i;
        for (auto it = expected[i].cbegin(); it != expected[i].cend(); ++it) {
            const QVariant value = actual[i].value(it.key());
            EXPECT_EQ(value.metaType(), it.value().metaType()) << "row " << i << ", " << it.key().toStdString();
            EXPECT_EQ(value, it.value()) << "row " << i << ", " << it.key().toStdString();
        }
    }
}

} // namespace

TEST_F(LvNodeRead, TypedRowsGiveBackTheStatementsRowMapsOddCellsIncluded)
{
    LvDraft library = position("Mauerwerk", std::nullopt, 12.5);
    library.extra.insert(QStringLiteral("source_library_id"), QStringLiteral("lib-1"));
    structure.insert(tenderId, 0, {heading(0, "Rohbau"), position("Aushub", 3.0, 0.1), library});
    ZarnConnection& db = service().database();
    // Cells of another kind than their column's (no strict tables): text in a number column, a
    // fraction in an integer one, a number in a text one; and a column no member holds.
    db.execute(QStringLiteral("ALTER TABLE ava_lv_nodes ADD COLUMN later_note TEXT"));
    db.execute(QStringLiteral("UPDATE ava_lv_nodes SET quantity = 'viel', later_note = 'x' WHERE id = ?"),
               {idOf("Aushub")});
    db.execute(QStringLiteral("UPDATE ava_lv_nodes SET hierarchy_level = 1.5, unit = x'6d32' WHERE id = ?"),
               {idOf("Mauerwerk")});

    const QString select = QStringLiteral("SELECT * FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id");
    const AvaLvNodes nodes = structure.ordered(tenderId);
    const ZarnRows maps = db.rawQuery(select, {tenderId});
    expectSameRows(AvaLvNode::toRows(nodes), maps);

    // The rows shown before are taken as they are where equal, odd cells and other columns included;
    // a row with one value changed, one column more or less is made again.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE(nodes[i].sameAs(maps[i])) << "row " << i;
    ZarnRows shown = maps;
    shown[0].insert(QStringLiteral("short_text"), QStringLiteral("Erdbau"));
    shown[1].remove(QStringLiteral("later_note"));
    shown[2].insert(QStringLiteral("zz_more"), 1);
    std::swap(shown[0], shown[2]);
    for (qsizetype i = 0; i < nodes.size(); ++i)
        EXPECT_FALSE(nodes[i].sameAs(shown[2 - i])) << "row " << i;
    ZarnRows previous = maps;
    previous[2].insert(QStringLiteral("updated_at"), QStringLiteral("2000-01-01T00:00:00Z"));
    std::swap(previous[0], previous[1]);
    const ZarnRows taken = AvaLvNode::toRows(nodes, previous);
    expectSameRows(taken, maps);
    EXPECT_TRUE(taken[0].isSharedWith(previous[1]));
    EXPECT_TRUE(taken[1].isSharedWith(previous[0]));
    EXPECT_FALSE(taken[2].isSharedWith(previous[2]));

    ASSERT_EQ(nodes.size(), 3);
    const AvaLvNode& title = nodes[0];
    EXPECT_EQ(title.nodeType, "title");
    EXPECT_EQ(title.shortText, "Rohbau");
    EXPECT_EQ(title.parentId, std::nullopt);
    EXPECT_EQ(title.quantity, std::nullopt);
    EXPECT_EQ(title.sortOrder, 10);
    // Only the column no member holds (NULL here) is kept beside the members.
    EXPECT_EQ(title.other, (QVariantMap{{QStringLiteral("later_note"), QVariant()}}));
    const AvaLvNode& aushub = nodes[1];
    EXPECT_EQ(aushub.parentId, title.id);
    EXPECT_EQ(aushub.calculationUnitPrice, 0.1);
    EXPECT_EQ(aushub.quantity, std::nullopt);
    EXPECT_EQ(aushub.other.value(QStringLiteral("quantity")), QVariant(QStringLiteral("viel")));
    EXPECT_EQ(aushub.other.value(QStringLiteral("later_note")), QVariant(QStringLiteral("x")));
    const AvaLvNode& wall = nodes[2];
    EXPECT_EQ(wall.sourceLibraryId, "lib-1");
    EXPECT_EQ(wall.hierarchyLevel, 0);
    EXPECT_EQ(wall.other.value(QStringLiteral("hierarchy_level")), QVariant(1.5));
    EXPECT_EQ(wall.other.value(QStringLiteral("unit")), QVariant(QByteArray("m2")));

    // A narrower column list gives maps of only those columns; one row by id, none for an unknown id.
    const QString narrow = QStringLiteral("SELECT id, short_text, quantity FROM ava_lv_nodes WHERE tender_id = ? "
                                          "ORDER BY sort_order, id");
    expectSameRows(AvaLvNode::toRows(AvaLvNode::read(db, narrow, {tenderId})), db.rawQuery(narrow, {tenderId}));
    ASSERT_TRUE(structure.node(wall.id).has_value());
    EXPECT_EQ(*structure.node(wall.id), wall);
    EXPECT_FALSE(structure.node(QStringLiteral("keine")).has_value());
}
