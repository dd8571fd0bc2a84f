/*
 * Saves take-off lines for a position through LvEditorState and follows their effect on quantity,
 * total, line counts and undo. The result arrives in a callback, so each test calls settle()
 * before checking it. A published LV must refuse the save and leave the stored lines alone.
 */
#include "core/ava/lv_editor_rules.h"
#include "lv_editor_fixture.h"

#include <gtest/gtest.h>

namespace {

class EditorQuantities : public LvEditorTest {};

// A take-off is one undo step: Ctrl+Z gives back the earlier lines and quantity, and nothing else.
TEST_F(EditorQuantities, SavingATakeoffSetsTheQuantityReloadsAndUndoesAsOneStep)
{
    LvEditorState& s = open("AT_OENORM");
    seed({position("Humus", "01", 7.0, 10.0)});
    const QString humus = idOf("Humus");
    ASSERT_TRUE(s.saveQuantities(humus, {{"alt", "2", 2.0}}));
    settle();
    std::optional<std::optional<double>> got;
    // The sum is rounded, not the single lines: 1.004 + 1.002 = 2.006 gives 2.01, while rounding
    // each first would give 2.00. The empty line in between is dropped, so two lines are counted.
    ASSERT_TRUE(s.saveQuantities(humus, {{"a", "1,004", 1.004}, {"", "", std::nullopt}, {"b", "1,002", 1.002}},
                                 [&](bool stored, std::optional<double> q) {
                                     EXPECT_TRUE(stored);
                                     got = q;
                                 }));
    settle();
    ASSERT_TRUE(got && *got);
    EXPECT_DOUBLE_EQ(**got, 2.01);
    EXPECT_DOUBLE_EQ(s.rows()[0].real("quantity"), 2.01);
    EXPECT_DOUBLE_EQ(s.rows()[0].real("calculation_total"), 20.1);
    EXPECT_EQ(s.quantityLineCounts().value(humus), 2);
    EXPECT_EQ(s.selectedId(), humus);

    s.undo();
    settle();
    EXPECT_DOUBLE_EQ(s.rows()[0].real("quantity"), 2.0);
    EXPECT_EQ(s.quantityLineCounts().value(humus), 1);
    EXPECT_EQ(structure.quantityLines(humus).front().text("label"), "alt");
}

TEST_F(EditorQuantities, ALockedLvStoresNoTakeoff)
{
    LvEditorState& s = open();
    seed({position("Humus", "0010", 7.0)});
    structure.setTenderStatus(tenderId, "published");
    // The status was set behind the editor's back, so it learns of the lock only by reloading.
    s.reload();
    settle();
    host.toasts.clear();
    bool called = false;
    EXPECT_FALSE(
        s.saveQuantities(idOf("Humus"), {{"a", "3", 3.0}}, [&](bool, std::optional<double>) { called = true; }));
    settle();
    EXPECT_FALSE(called);
    EXPECT_EQ(host.toasts, QStringList{LvEditorRules::lockMessage()});
    EXPECT_TRUE(structure.quantityLines(idOf("Humus")).isEmpty());
    EXPECT_DOUBLE_EQ(s.rows()[0].real("quantity"), 7.0);
}

} // namespace
