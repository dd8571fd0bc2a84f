/*
 * Checks the editor's ribbon tools without drawing a ribbon: each tool is fetched by its id and
 * asked directly whether it is shown, enabled or on, or its command is run against the editor
 * state. The fixture supplies the state, the seeded rows and a host that records toasts.
 */
#include "costs/lv_editor/lv_ribbon_tools.h"
#include "lv_editor_fixture.h"

#include <gtest/gtest.h>

namespace {

using Ribbon = LvEditorTest;

// The result is a reference, so there is nothing to return for an unknown id; the exception makes
// a mistyped id fail the test.
const LvRibbonTool& toolOf(const QString& id)
{
    for (const LvRibbonTool& tool : LvRibbonTools::all())
        if (tool.id == id)
            return tool;
    throw std::runtime_error("no tool");
}

// Keeps the order of the ids passed in, so the expected lists must follow that order too.
QStringList enabledOf(const LvEditorState& state, const QStringList& ids)
{
    QStringList on;
    for (const QString& id : ids)
        if (toolOf(id).isEnabled(state))
            on << id;
    return on;
}

// Collects labels, not ids, because the tests compare what the user reads.
QStringList shownBidderTools(const LvEditorState& state)
{
    QStringList shown;
    for (const char* id : {"chooseNorm", "gaeb", "onorm", "crbx", "excel"})
        if (toolOf(id).isShown(state))
            shown << toolOf(id).label;
    return shown;
}

TEST_F(Ribbon, EnablingFollowsTheSelection)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010")});
    const QStringList ids = {"outdent", "indent", "up", "down", "copy", "delete", "quantities", "undo"};
    // Nothing is selected yet, so the whole list is off. Undo stays off in the later checks as
    // well, although rows were seeded.
    EXPECT_TRUE(enabledOf(s, ids).isEmpty());
    s.select(idOf("Humus"));
    EXPECT_EQ(enabledOf(s, ids), (QStringList{"up", "down", "copy", "delete", "quantities"}));
    s.select(idOf("Erdarbeiten"));
    // A heading can change its level but has no take-off; for the position it is the other way
    // round.
    EXPECT_EQ(enabledOf(s, ids), (QStringList{"outdent", "indent", "up", "down", "copy", "delete"}));
    // The take-off opens its dialog.
    EXPECT_FALSE(toolOf("quantities").muted());
    EXPECT_FALSE(toolOf("newPosition").muted());
}

TEST_F(Ribbon, BidderExportsFollowTheProfile)
{
    const struct {
        const char* profile;
        QStringList shown;
    } cases[] = {
        {"ZARNOVA", {"Normenkreis wählen", "Excel für Bieter"}},
        {"DE_DIN", {"GAEB X83", "Excel für Bieter"}},
        {"AT_OENORM", {"ÖNORM", "Excel für Bieter"}},
        {"CH_SIA", {"CRBX", "Excel für Bieter"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownBidderTools(open(c.profile)), c.shown) << c.profile;
}

TEST_F(Ribbon, TheHeadingMenuHasOneEntryPerMaskLevel)
{
    LvEditorState& s = open();
    // The mask is changed behind the open editor, so the state must reload before it can offer the
    // new levels. Three level widths give three entries; the last has key index 2 but reads "Stufe
    // 3".
    structure.setMask(tenderId, OzMask({1, 2, 2}, 4, false, 10));
    s.reload();
    settle();
    const QList<LvRibbonEntry> entries = LvRibbonTools::entries(toolOf("newHeading"), s);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2].text, "      Unter-Untertitel (Stufe 3)");
    EXPECT_EQ(entries[2].key, "lv.newHeading.2");

    // On a locked LV the button stays clickable and its command gives the lock text.
    setStatus("published");
    toolOf("newPosition").command(s, 0);
    EXPECT_EQ(host.toasts.back(), LvEditorRules::lockMessage());
    EXPECT_TRUE(toolOf("newPosition").isEnabled(s));
}

TEST_F(Ribbon, ViewToolsCollapseExpandAndHideTheTree)
{
    LvEditorState& s = open();
    seed({heading(0, "A", "01"), heading(1, "B", "01.01"), position("P")});
    toolOf("collapseAll").command(s, 0);
    // Only the top heading at index 0 is left, since B and P both lie beneath it.
    EXPECT_EQ(s.visible(), QList<int>{0});
    toolOf("expandAll").command(s, 0);
    EXPECT_EQ(s.visible().size(), 3);
    EXPECT_TRUE(toolOf("toggleTree").on(s));
    toolOf("toggleTree").command(s, 0);
    EXPECT_FALSE(s.treeShown());
}

} // namespace
