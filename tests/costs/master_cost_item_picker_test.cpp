/*
 * Tests the picker that lets a user choose a master cost item within one classification system.
 * The tests import generated items into the fixture's database, open a picker, wait until it has
 * loaded and then compare its rows, texts and answer. Loading and searching finish later than the
 * call that starts them, so each check of rows follows a wait.
 */
#include "costs/master_cost_item_picker.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_test_support.h"
#include "support/database_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// `count` items "Z-0001" … named "Beton 1" …; every third has a BKP reference, every item a DIN one.
void importItems(int count)
{
    // Item 3, for example, becomes "Z-0003", "Beton 3", with DIN code 30003 and BKP code 20003.
    // Odd numbers are named Beton and even ones Mauerwerk, so either word matches half of an even
    // count.
    ordered_json items = ordered_json::array();
    for (int i = 1; i <= count; ++i) {
        const std::string n = QString::number(i).rightJustified(4, QLatin1Char('0')).toStdString();
        ordered_json item = {{"zarnId", "Z-" + n},
                             {"name", (i % 2 ? "Beton " : "Mauerwerk ") + std::to_string(i)},
                             {"level", 2},
                             {"dinCode", "3" + n},
                             {"dinTitle", "DIN " + n}};
        if (i % 3 == 0) {
            item["bkpCode"] = "2" + n;
            item["bkpTitle"] = "BKP " + n;
        }
        items.push_back(item);
    }
    CostControllingRepository(ZarnDatabase::instance()).importMasterClassification(items);
}

class PickerTest : public ZarnDatabaseFixture {
protected:
    std::unique_ptr<MasterCostItemPicker> open(const QString& system, const QString& search = {})
    {
        auto picker = std::make_unique<MasterCostItemPicker>(system, search);
        picker->show();
        return picker;
    }
    // Returns the outcome of the wait, so callers assert it before they index into the rows.
    static bool loaded(MasterCostItemPicker& picker)
    {
        return settle([&] { return picker.loaded(); });
    }
};

} // namespace

TEST_F(PickerTest, TitleNamesTheSystemAndOnlyItemsWithItsReferencesAreOffered)
{
    importItems(12);
    const auto zarnova = open(QStringLiteral("ZARNOVA"));
    EXPECT_EQ(zarnova->windowTitle(), "ZARNOVA-Zuordnung · ZARNOVA");
    EXPECT_EQ(zarnova->size(), QSize(760, 520));
    ASSERT_TRUE(loaded(*zarnova));
    EXPECT_EQ(zarnova->rows().size(), 12);

    const auto bkp = open(QStringLiteral("BKP"));
    EXPECT_EQ(bkp->windowTitle(), "ZARNOVA-Zuordnung · BKP");
    ASSERT_TRUE(loaded(*bkp));
    // Of twelve items only 3, 6, 9 and 12 have a BKP reference.
    ASSERT_EQ(bkp->rows().size(), 4);
    for (const ZarnRow& row : bkp->rows())
        EXPECT_TRUE(row.text("display_code").startsWith("2")) << row.text("display_code").toStdString();
    auto* table = bkp->findChild<ZarnTableView*>("ava.picker.rows");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "20003 · BKP 0003");
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), "Z-0003 · Beton 3");
}

TEST_F(PickerTest, NoMatchSaysSoAndAtMostThreeHundredRowsShow)
{
    importItems(320);
    const auto picker = open(QStringLiteral("ZARNOVA"));
    ASSERT_TRUE(loaded(*picker));
    // 320 items are more than the limit, so the count shows the cap and not the size of the data.
    EXPECT_EQ(picker->rows().size(), MasterCostItemPicker::rowLimit);

    picker->findChild<QLineEdit*>("ava.picker.search")->setText(QStringLiteral("kein solcher Text"));
    ASSERT_TRUE(settle([&] { return picker->rows().isEmpty(); }));
    auto* empty = picker->findChild<QLabel*>("ava.picker.empty");
    EXPECT_EQ(empty->text(), "Keine passende Klassifikation gefunden.");
    EXPECT_TRUE(empty->isVisible());
}

TEST_F(PickerTest, AnInitialSearchFiltersUntilTheFirstKeystrokeReplacesIt)
{
    importItems(12);
    const auto picker = open(QStringLiteral("ZARNOVA"), QStringLiteral("Mauerwerk"));
    auto* field = picker->findChild<QLineEdit*>("ava.picker.search");
    // The initial search is applied without being written into the field, so the first key typed
    // starts a new text instead of extending "Mauerwerk".
    EXPECT_TRUE(field->text().isEmpty());
    // A window that is not active cannot hold the focus, so the focus is only demanded of an
    // active one.
    EXPECT_TRUE(field->hasFocus() || !picker->isActiveWindow());
    ASSERT_TRUE(loaded(*picker));
    EXPECT_EQ(picker->rows().size(), 6);
    QTest::keyClick(field, Qt::Key_1);
    // The search text can change before its rows arrive. Waiting for a count other than the old 6
    // keeps the next line from reading the previous answer.
    ASSERT_TRUE(settle([&] { return picker->searchText() == "1" && picker->rows().size() != 6; }));
    // "1" is in Z-0001, Z-0010 … and in the names "Beton 1", "Beton 11", "Mauerwerk 10", "Mauerwerk 12".
    EXPECT_EQ(picker->rows().size(), 4);
}

TEST_F(PickerTest, AnAnswerOlderThanTheNewestKeystrokeIsDropped)
{
    importItems(12);
    const auto picker = open(QStringLiteral("ZARNOVA"));
    auto* field = picker->findChild<QLineEdit*>("ava.picker.search");
    {
        // Holds the worker until both texts are set, so the first search cannot be answered before
        // the second is typed. "Beton" alone would give six rows, "Beton 11" gives one.
        ZarnTestDatabase::HeldWorker held;
        field->setText(QStringLiteral("Beton"));
        field->setText(QStringLiteral("Beton 11"));
    }
    ASSERT_TRUE(loaded(*picker));
    ASSERT_EQ(picker->rows().size(), 1);
    EXPECT_EQ(picker->rows()[0].text("zarn_id"), "Z-0011");
}

TEST_F(PickerTest, ATappedRowIsTheAnswerAndCancelGivesNone)
{
    importItems(3);
    // Both variables are captured by reference in the callbacks. They are declared before the
    // parent, so they outlive it and the pickers it owns.
    std::optional<ZarnRow> answer;
    bool answered = false;
    QWidget parent;
    parent.show();
    MasterCostItemPicker::open(&parent, QStringLiteral("DIN"), {}, [&](std::optional<ZarnRow> row) {
        answered = true;
        answer = std::move(row);
    });
    auto* picker = parent.findChild<MasterCostItemPicker*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(loaded(*picker));
    auto* table = picker->findChild<ZarnTableView*>("ava.picker.rows");
    // Emits the view's signal directly instead of a mouse click, so the row's position on screen
    // doesn't matter. Row 1 is the second item.
    table->clicked(table->model()->index(1, 0));
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text("zarn_id"), "Z-0002");

    // The answer still holds the row from the first picker, so finding it empty at the end proves
    // that the cancel callback ran and passed nothing.
    answered = false;
    MasterCostItemPicker::open(&parent, QStringLiteral("DIN"), {}, [&](std::optional<ZarnRow> row) {
        answered = true;
        answer = std::move(row);
    });
    settle([] { return true; });
    // The answered picker may still be a child of the parent, so only a visible one is cancelled.
    for (auto* open : parent.findChildren<MasterCostItemPicker*>())
        if (open->isVisible())
            open->findChild<QPushButton*>("ava.picker.cancel")->click();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer);
}
