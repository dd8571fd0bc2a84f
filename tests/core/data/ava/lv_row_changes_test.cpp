/*
 * Checks that updateRows() applies changes to several LV rows as one unit, by comparing the full
 * rows before and after a refused call, a valid one and an empty one.
 */
#include "lv_store_fixture.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

using RowChanges = LvStoreTest;

} // namespace

TEST_F(RowChanges, SeveralRowsAreWrittenTogetherOrNotAtAll)
{
    structure.insert(tenderId, 0, {position("Humus", 12.345, 2.0), position("Wand", 3.0, 10.0)});
    const ZarnRows before = AvaLvNode::toRows(structure.ordered(tenderId));
    const QString humus = idOf("Humus");
    const QString wand = idOf("Wand");

    // The second change names a column the table does not have: the first is not kept either.
    EXPECT_EQ(errorOf([&] {
                  // The valid change stands first: written row by row without a rollback, Humus
                  // would keep 12.35.
                  structure.updateRows({{humus, {{"quantity", 12.35}}}, {wand, {{"no_such_column", 1}}}});
              }),
              "Die Spalte „no_such_column“ gibt es in den LV-Zeilen nicht.");
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), before);

    structure.updateRows({{humus, {{"quantity", 12.35}, {"unit", "m²"}}}, {wand, {{"unit", "m"}}}});
    const ZarnRows after = AvaLvNode::toRows(structure.ordered(tenderId));
    EXPECT_EQ(after[0].real("quantity"), 12.35);
    // The change names only the quantity, yet the total follows: 12.35 x 2 = 24.7.
    EXPECT_DOUBLE_EQ(after[0].real("calculation_total"), 24.7);
    EXPECT_EQ(after[0].text("unit"), "m²");
    EXPECT_EQ(after[1].text("unit"), "m");
    // Columns not named in a change keep their value.
    EXPECT_EQ(after[1].real("quantity"), 3.0);
    // An empty list is allowed and changes nothing.
    structure.updateRows({});
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), after);
}
