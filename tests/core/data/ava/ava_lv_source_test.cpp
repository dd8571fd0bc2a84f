/*
 * Checks how the positions of a project are read across all its tenders for use outside the LV
 * editor. Tenders and rows are made through the fixture's repositories, partly altered afterwards,
 * and then read back through StoredAvaLvSource. The tests fix the order, by tender code and then
 * within the tender, and the fallbacks for title and price.
 */
#include "core/data/ava/ava_lv_source.h"
#include "lv_store_fixture.h"

#include <gtest/gtest.h>

namespace {

using Source = LvStoreTest;

TEST_F(Source, PositionsComeTenderByTenderInLvOrderWithoutHeadings)
{
    // The fixture's tender is LV01; LV02 is made first in time but sorts second.
    const QString second =
        costs.createManualAvaTender(project, "DE_DIN", "Ausbau", {}, QStringLiteral("LV02")).text("id");
    structure.insert(second, 0, {position("Estrich", 5.0, 20.0)});
    structure.insert(tenderId, 0,
                     {heading(0, "Erdbau"), position("Aushub", 2.0, 7.5), position("", 1.0, 3.0),
                      position("", std::nullopt, std::nullopt)});
    // Index 0 is the heading, so 1 to 3 are the three positions. The updates below give each of
    // them another source for its title or price.
    const ZarnRows rows = AvaLvNode::toRows(structure.ordered(tenderId));
    structure.update(rows[1].text("id"), {{"tender_unit_price", 9.0}});
    structure.update(rows[2].text("id"), {{"long_text", "\nErdarbeiten\nmit Abfuhr"}, {"position_kind", "eventual"}});
    structure.update(rows[3].text("id"), {{"position_no", "01.0010"}});
    // Another project's rows stay out.
    ZarnTestDatabase::insertProject("p2");
    const QString foreign = costs.createManualAvaTender("p2", "DE_DIN", "Fremd").text("id");
    structure.insert(foreign, 0, {position("Fremd")});

    const QList<AvaLvRow> positions = StoredAvaLvSource(service()).positions(project);
    // Three positions of LV01 and one of LV02; the heading and the other project's row are not
    // among them.
    ASSERT_EQ(positions.size(), 4);
    EXPECT_EQ(positions[0].id, rows[1].text("id"));
    EXPECT_EQ(positions[0].tenderCode, "LV01");
    EXPECT_EQ(positions[0].tenderTitle, "Rohbau");
    EXPECT_EQ(positions[0].title(), "Aushub");
    EXPECT_EQ(positions[0].unitPrice, 9.0); // the tender price before the calculation price
    EXPECT_EQ(positions[0].quantity, 2.0);
    EXPECT_EQ(positions[0].unit, "m2");
    // With an empty short text the title is the first line of the long text that holds something,
    // so the leading line break is skipped. With no long text either, as in the next position, it
    // is built from the position number.
    EXPECT_EQ(positions[1].title(), "Erdarbeiten");
    EXPECT_EQ(positions[1].unitPrice, 3.0);
    EXPECT_EQ(positions[2].title(), "Position 01.0010");
    EXPECT_EQ(positions[2].unitPrice, std::nullopt);
    EXPECT_EQ(positions[2].quantity, std::nullopt);
    EXPECT_EQ(positions[3].tenderCode, "LV02");
    EXPECT_EQ(positions[3].shortText, "Estrich");

    EXPECT_TRUE(StoredAvaLvSource(service()).positions("leer").isEmpty());
}

// Positions of one tender that share a sort order come by position number (an empty one first), as
// SQLite orders the text, not in the order they were made.
TEST_F(Source, PositionsOfTheSameSortOrderComeByTheirNumber)
{
    structure.insert(tenderId, 0,
                     {position("a", 1.0, 1.0), position("b", 1.0, 1.0), position("c", 1.0, 1.0),
                      position("d", 1.0, 1.0), position("e", 1.0, 1.0)});
    ZarnConnection& db = service().database();
    // Written by SQL because an insert spaces rows ten apart, which would leave no two positions
    // with the same sort order.
    const auto set = [&](const char* text, int sortOrder, const QVariant& number) {
        db.execute(QStringLiteral("UPDATE ava_lv_nodes SET sort_order = ?, position_no = ? WHERE short_text = ?"),
                   {sortOrder, number, QString::fromUtf8(text)});
    };
    set("a", 20, QStringLiteral("02.0010"));
    set("b", 10, QStringLiteral("01.0020"));
    set("c", 10, QStringLiteral("01.0010"));
    set("d", 10, QStringLiteral(""));
    set("e", 10, QStringLiteral("01.0020\u00e4"));
    QStringList order;
    for (const AvaLvRow& row : StoredAvaLvSource(service()).positions(project))
        order << row.shortText;
    // Four rows share sort order 10. The number of e is that of b with one more character, and a
    // text sorts after its own beginning, so e follows b. Sort order 20 puts a last.
    EXPECT_EQ(order, QStringList({"d", "c", "b", "e", "a"}));
}

} // namespace
