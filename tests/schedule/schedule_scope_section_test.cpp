/*
 * Tests the section that holds a task's scope items, and the picker it opens for one group of
 * them. A runner installed by each test receives the picker dialog, works its search field and
 * list, and returns either a selection or nothing for a cancel. The section then merges the result
 * into its items and reports it through signals, which the tests count with spies. The fixture
 * stores one building with a level and two rooms, and no tenders.
 */
#include "core/data/zarn_async.h"
#include "core/theme/zarn_theme_context.h"
#include "schedule/schedule_scope_section.h"
#include "schedule/scope_picker_dialog.h"
#include "support/database_fixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using ZarnTestDatabase::insertRow;

class ScheduleScopeSectionTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        ZarnTestDatabase::insertProject("p1");
        // Inserted from the outside in: the level names building b1, and the rooms name both.
        insertRow(db(), "buildings", {{"id", "b1"}, {"project_id", "p1"}, {"name", "Haus A"}, {"sort_order", 0}});
        insertRow(db(), "levels", {{"id", "l1"}, {"building_id", "b1"}, {"name", "EG"}});
        for (const auto& [id, number, name] : {std::tuple{"r1", "0.01", "Büro"}, std::tuple{"r2", "0.02", "Küche"}})
            insertRow(db(), "rooms",
                      {{"id", id},
                       {"project_id", "p1"},
                       {"building_id", "b1"},
                       {"level_id", "l1"},
                       {"number", number},
                       {"name", name},
                       {"sort_order", 0}});
    }
    void TearDown() override
    {
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }

    // Runs the picker and waits for it.
    static void pickAndWait(ScheduleScopeSection& section, ScheduleScopeGroup group)
    {
        // The spy exists before pick() is called, so a signal sent during that call is counted
        // too.
        QSignalSpy finished(&section, &ScheduleScopeSection::pickFinished);
        section.pick(group);
        // The limit of 100 rounds turns a signal that never comes into a failed assertion instead
        // of an endless loop.
        for (int i = 0; i < 100 && finished.isEmpty(); ++i) {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(finished.size(), 1);
    }
};

TEST_F(ScheduleScopeSectionTest, PickedPlacesFollowTheOtherGroupInTickOrder)
{
    const ScheduleScopeItem position{ScheduleScopeKind::lvNode, "n1", "Pos. 1.1", {}};
    const ScheduleScopeItem kitchen{ScheduleScopeKind::room, "r2", "0.02 Küche", {}};
    ScheduleScopeSection section("p1", {kitchen, position});
    QSignalSpy changed(&section, &ScheduleScopeSection::changed);
    QString shownCount;
    // No list can have -1 rows, so the check below also proves that the runner was called.
    int shownRows = -1;
    section.setPickerRunner([&](ScopePickerDialog& picker) -> std::optional<QList<ScheduleScopeItem>> {
        // An upper-case fragment finds the room, which shows ticked; then the other one is ticked.
        picker.searchField()->setText("KÜCHE");
        shownRows = picker.list()->count();
        shownCount = picker.countText();
        // The new search leaves the office as item 0. The kitchen drops out of the list but stays
        // ticked, so selection() returns both rooms.
        picker.searchField()->setText("büro");
        picker.list()->item(0)->setCheckState(Qt::Checked);
        return picker.selection();
    });
    pickAndWait(section, ScheduleScopeGroup::places);
    EXPECT_EQ(shownRows, 1);
    EXPECT_EQ(shownCount, QStringLiteral("1 gewählt"));
    ASSERT_EQ(changed.size(), 1);
    QStringList ids;
    for (const ScheduleScopeItem& item : section.items())
        ids.append(item.id);
    // The section began as r2, n1. Picking places keeps n1 from the other group in front and
    // appends the rooms in the order they were ticked: r2 was preselected, r1 came second.
    EXPECT_EQ(ids, QStringList({"n1", "r2", "r1"}));

    // A cancelled picker changes nothing; a removed chip goes.
    section.setPickerRunner([](ScopePickerDialog&) { return std::optional<QList<ScheduleScopeItem>>(); });
    pickAndWait(section, ScheduleScopeGroup::lvPositions);
    // Still the one signal from the first pick; the removal below brings the second.
    EXPECT_EQ(changed.size(), 1);
    section.remove(kitchen);
    EXPECT_EQ(section.items().size(), 2);
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(ScheduleScopeSectionTest, WithoutTendersThePickerSaysSoAndKeepsThePreselection)
{
    // No stored row has this id, so the item can survive only by being carried through the picker
    // as a preselection.
    const ScheduleScopeItem position{ScheduleScopeKind::lvNode, "gone", "Pos. 9", {}};
    ScheduleScopeSection section("p1", {position});
    bool emptyShown = false;
    section.setPickerRunner([&](ScopePickerDialog& picker) -> std::optional<QList<ScheduleScopeItem>> {
        // isHidden() tells whether the list itself was hidden, which does not depend on the dialog
        // being on screen.
        emptyShown = picker.list()->isHidden() && picker.countText() == QStringLiteral("1 gewählt");
        return picker.selection();
    });
    pickAndWait(section, ScheduleScopeGroup::lvPositions);
    EXPECT_TRUE(emptyShown);
    ASSERT_EQ(section.items().size(), 1);
    EXPECT_EQ(section.items().first().id, QStringLiteral("gone"));
}

} // namespace
