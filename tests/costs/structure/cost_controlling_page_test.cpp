/*
 * Runs the cost controlling page as a user would, against a real test database: sections are
 * switched, rows tapped, searches typed and dialogs filled in, and the results are read from
 * widgets, the page's state and SQL. SetUp() stores three items and a project, open() builds the
 * page, and settle() waits for its loading to end. Tests must settle after whatever makes the page
 * reload and then fetch its widgets again, since a reload rebuilds them. Messages the page would
 * show are collected in a list instead.
 */
#include "costs/structure/cost_controlling_page.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_table.h"
#include "costs/benchmarks/benchmarks_panel.h"
#include "costs/structure/cost_structure_table.h"
#include "costs/structure/cost_structure_widget_host.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;
// The three ids tie the imported items to the prices and the checks. The pit sorts first, which
// makes it the item selected when the page opens.
const QString pit = QStringLiteral("ZRNV-000001");
const QString walls = QStringLiteral("ZRNV-000002");
const QString roof = QStringLiteral("ZRNV-000003");

// Stands in for the modal date pickers, which would otherwise wait for a user. It answers a date
// request with a fixed day and gives no answer for ranges and times.
class PricePickers : public ZarnDatePickers {
public:
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        asked.append(request);
        return QDate(2025, 3, 5);
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
    // Keeps the requests, so a test can check the bounds the page asked for.
    QList<ZarnDateRequest> asked;
};

class CostControllingPageTest : public ZarnDatabaseFixture {
protected:
    // The base class goes first because the statements below need its database. The project must
    // exist before the UPDATE sets its profile, as an UPDATE on no row changes nothing and reports
    // no error.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // DIN: the pit is a heading (300) at 80 %, the walls (310, 0.795) and the roof (a type only)
        // level 2; the walls also stand under 311, a second code of the same item.
        ordered_json items = ordered_json::array();
        items.push_back({{"zarnId", pit.toStdString()},
                         {"name", "Baugrube"},
                         {"level", 1},
                         {"status", "exact"},
                         {"dinCode", "300"},
                         {"dinTitle", "Bauwerk"},
                         {"scoreDin", 0.8}});
        items.push_back({{"zarnId", walls.toStdString()},
                         {"name", "Wände"},
                         {"level", 2},
                         {"dinCode", "310"},
                         {"dinTitle", "Wände außen"},
                         {"scoreDin", 0.795}});
        items.push_back(
            {{"zarnId", roof.toStdString()}, {"name", "Dach"}, {"level", 2}, {"status", "manual"}, {"dinCode", "320"}});
        CostControllingRepository(service()).importMasterClassification(items);
        // Adds the second code straight into the table, so three items give four DIN rows. Its
        // confidence of 0.5 shows up as "50 %" in the table test.
        db().execute(QStringLiteral("INSERT INTO cost_classification_refs (id, zarn_id, system, country_code, code, "
                                    "title, mapping_type, mapping_confidence) VALUES ('w2', ?, 'DIN', 'DE', '311', "
                                    "'Wände innen', 'partial', 0.5)"),
                     {walls});
        fixture.project(QStringLiteral("24-001"), QStringLiteral("Neubau"));
        // The page takes its starting system from the project, so the tests begin in DIN without
        // choosing it.
        db().execute(QStringLiteral("UPDATE projects SET country_profile = 'DE', classification_system = 'DIN_276', "
                                    "currency = 'EUR' WHERE id = ?"),
                     {project});
        window.resize(1200, 800);
        window.show();
    }
    // The page and the dialogs go before the base class takes down the database they work on. The
    // window is a member and would delete the page only later. Without a call to open() the page
    // is null, and deleting null does nothing.
    void TearDown() override
    {
        ZarnDatePickers::setInstance(nullptr);
        delete page;
        // The list of top-level widgets is a copy, so deleting dialogs does not disturb the loop.
        // It also catches those a failed test left open.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                delete top;
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        // The host's callback replaces the on-screen message and records its text and duration.
        auto host = std::make_unique<CostStructureWidgetHost>(&window, [this](const QString& text, int ms) {
            snacks.append({text, ms});
        });
        // "Berlin" is the project's place and is expected again as the region of a saved price.
        page = new CostControllingPage(
            {project, QStringLiteral("Neubau"), QStringLiteral("Berlin"), QStringLiteral("24-001")}, std::move(host),
            &window);
        page->resize(window.size());
        page->show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            ZarnSettle::until([] { return true; });
        // Both conditions are needed: before the first load begins the page isn't loading either,
        // and a check of loading alone could pass too early. A failed ASSERT here only leaves this
        // helper, and the test itself goes on.
        ASSERT_TRUE(ZarnSettle::until([this] { return page->state().started() && !page->state().loading(); }));
        QApplication::processEvents();
    }
    void clickTab(const QString& section)
    {
        // Searches for the base class of buttons, so the tabs may be any kind of button.
        auto* tab = page->findChild<QAbstractButton*>(QStringLiteral("calc.tab.") + section);
        ASSERT_NE(tab, nullptr) << section.toStdString();
        tab->click();
        QApplication::processEvents();
    }
    // Looks only at widgets shown within the page, because a hidden section can hold one of the
    // same name. Null therefore means missing or hidden, and the tests use it to check both. The
    // result must not be kept across a reload.
    template <typename T = QWidget> T* child(const QString& name) const
    {
        for (T* found : page->findChildren<T*>(name))
            if (found->isVisibleTo(page))
                return found;
        return nullptr;
    }
    // Searches below the window rather than the page. A dialog that is closed but not yet deleted
    // counts as absent.
    QDialog* dialog(const QString& name) const
    {
        for (QDialog* found : window.findChildren<QDialog*>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    void click(const QString& name)
    {
        auto* button = child<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }
    // Sends a real mouse click to the viewport, whose coordinates visualRect() uses. The centre of
    // column 1 stands for the row, so the row must be scrolled into view.
    void tapRow(int row)
    {
        CostStructureTable* table = page->table();
        ASSERT_NE(table, nullptr);
        const QRect rect = table->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Writes an estimate through the repository and past the page, which shows it only after a
    // refresh. With a quantity of 1 the total equals the unit price. The id is built from item and
    // day, so two estimates for one item need different days.
    void estimate(const QString& item, double unitPrice, int day)
    {
        HistoricalCostPrice entry;
        entry.id = QStringLiteral("price-%1-%2").arg(item).arg(day);
        entry.zarnId = item;
        entry.projectId = project;
        entry.priceType = QStringLiteral("estimate");
        entry.unitPrice = unitPrice;
        entry.quantity = 1;
        entry.totalPrice = unitPrice;
        entry.priceDate = ZarnDateTime::utc(2025, 3, day);
        CostControllingRepository(service()).savePrice(entry);
    }

    CostFixture fixture{service(), project};
    QWidget window;
    // Null until open() has run. TearDown() deletes it, so tests must not.
    CostControllingPage* page = nullptr;
    // Text and duration in milliseconds of each message, oldest first.
    QList<std::pair<QString, int>> snacks;
};

TEST_F(CostControllingPageTest, HeaderSectionsAndPanels)
{
    open();
    EXPECT_EQ(child<QLabel>(QStringLiteral("calc.path"))->text(), QStringLiteral("Projekte  /  Neubau"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("calc.system"))->text(), QStringLiteral("Gliederung: DIN 276"));
    // The estimate is the first section; the header's actions belong to "Preisgedächtnis".
    EXPECT_EQ(page->state().section(), QStringLiteral("Kostenermittlung"));
    EXPECT_EQ(child(QStringLiteral("calc.fix")), nullptr);
    clickTab(QStringLiteral("Kennwerte"));
    auto* benchmarks = page->findChild<CostBenchmarksPanel*>();
    ASSERT_NE(benchmarks, nullptr);
    EXPECT_TRUE(benchmarks->isVisibleTo(page));
    clickTab(QStringLiteral("Preisgedächtnis"));
    EXPECT_NE(child(QStringLiteral("calc.fix")), nullptr);
    EXPECT_EQ(child<QPushButton>(QStringLiteral("calc.snapshots"))->text(), QStringLiteral("Kalkulationsstände"));
    // The selected chip is the filled one.
    EXPECT_EQ(child(QStringLiteral("calc.system.DIN"))->property("zarnKind").toString(), QStringLiteral("filled"));
    EXPECT_EQ(child(QStringLiteral("calc.system.BKP"))->property("zarnKind").toString(), QStringLiteral("outlined"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("calc.search"))->size(), QSize(270, 36));
    // A reload shows the placeholder until it is done.
    click(QStringLiteral("calc.refresh"));
    // Checked before settle(), because the placeholder is gone once the reload has finished.
    EXPECT_NE(page->findChild<ZarnTableSkeleton*>(), nullptr);
    settle();
    EXPECT_NE(page->table(), nullptr);
}

TEST_F(CostControllingPageTest, TableLevelsBadgesAndTheSelectedItemsRows)
{
    open();
    clickTab(QStringLiteral("Preisgedächtnis"));
    CostStructureTable* table = page->table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), CostStructureTable::rowHeight);
    struct Expect {
        const char* code;
        int level;
        bool heading;
        const char* mapping;
        QRgb color;
    };
    // 0.8 and 0.795 both read "80 %" but differ in colour, so the colour does not follow from the
    // printed text. The roof has no score and shows its mapping type instead. 311 is on level 3
    // although its item was imported with level 2, so the level is not simply the item's own.
    const Expect expected[] = {{"300", 1, true, "80 %", 0xFF2F8D52},
                               {"310", 2, true, "80 %", 0xFFE09120},
                               {"311", 3, false, "50 %", 0xFFE09120},
                               {"320", 2, true, "manual", 0xFFE09120}};
    ASSERT_EQ(table->rows().rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const CostStructureTableRow& row = table->rows().at(i);
        EXPECT_EQ(row.code, QString::fromLatin1(expected[i].code));
        EXPECT_EQ(row.level, expected[i].level) << expected[i].code;
        EXPECT_EQ(row.heading, expected[i].heading) << expected[i].code;
        EXPECT_FALSE(row.strongId) << "the id is bold only in ZARNOVA";
        EXPECT_EQ(row.mapping, QString::fromLatin1(expected[i].mapping)) << expected[i].code;
        EXPECT_EQ(row.mappingColor, expected[i].color) << expected[i].code;
    }
    EXPECT_EQ(child<QLabel>(QStringLiteral("calc.count"))->text(), QStringLiteral("4 Einträge"));

    // The first item is selected; odd rows lie on the alternate surface.
    const ZarnThemeTokens& t = zarn();
    // The selection made on opening is at full strength at once, unlike the one made by a tap
    // below.
    EXPECT_DOUBLE_EQ(table->shade(0), 1.0);
    EXPECT_NE(table->background(0), t.surface.toQColor());
    EXPECT_EQ(table->background(1), t.surfaceAlt.toQColor());
    EXPECT_EQ(table->background(3), t.surfaceAlt.toQColor());

    // A tap on the walls highlights both their rows, fading in over 200 ms.
    tapRow(2);
    ASSERT_TRUE(ZarnSettle::until([&] {
        return page->state().selected() && page->state().selected()->text(QStringLiteral("zarn_id")) == walls;
    }));
    QApplication::processEvents();
    // The tap may have rebuilt the table, so the old pointer is not used any further.
    table = page->table();
    ASSERT_NE(table, nullptr);
    // Has to be read before the 200 ms are over, so nothing slow belongs between the selection and
    // this line.
    EXPECT_TRUE(table->fading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !table->fading(); }, 2000));
    EXPECT_DOUBLE_EQ(table->shade(1), 1.0);
    EXPECT_DOUBLE_EQ(table->shade(2), 1.0);
    EXPECT_DOUBLE_EQ(table->shade(0), 0.0);
    EXPECT_EQ(child<QLabel>(QStringLiteral("calc.prices.item"))->text(), walls + QStringLiteral(" · Wände"));

    // In ZARNOVA every item is one row, the headings' ids in bold; the selection stays.
    click(QStringLiteral("calc.system.ZARNOVA"));
    settle();
    table = page->table();
    // Codes 310 and 311 fall together into one row for the walls, so four rows become three.
    ASSERT_EQ(table->rows().rowCount(), 3);
    EXPECT_TRUE(table->rows().at(0).strongId);
    EXPECT_TRUE(table->rows().at(0).mapping.isEmpty());
    EXPECT_EQ(table->selectedId(), walls);
}

TEST_F(CostControllingPageTest, SearchMovesTheSelectionOrFindsNothing)
{
    open();
    clickTab(QStringLiteral("Preisgedächtnis"));
    // A field gets the keyboard focus only in an active window, and both focus checks in this test
    // depend on it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* search = child<QLineEdit>(QStringLiteral("calc.search"));
    search->setFocus();
    ASSERT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("Dach"));
    // Typing alone does not reload.
    EXPECT_FALSE(page->state().loading());
    EXPECT_EQ(page->table()->rows().rowCount(), 4);
    // Return starts the search. The pit, selected until now, drops out of the result, so the
    // selection moves to the only row left.
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    ASSERT_NE(page->table(), nullptr);
    ASSERT_EQ(page->table()->rows().rowCount(), 1);
    EXPECT_EQ(page->state().selected()->text(QStringLiteral("zarn_id")), roof);
    EXPECT_EQ(page->table()->selectedId(), roof);
    // The field keeps the focus and its text through the rebuild.
    search = child<QLineEdit>(QStringLiteral("calc.search"));
    EXPECT_EQ(search->text(), QStringLiteral("Dach"));
    EXPECT_TRUE(search->hasFocus());

    // Typing over the selected text replaces it; otherwise the search would be for "DachKeller".
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("Keller"));
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    // Without a match there is no table, no selected item and so no button to save a price.
    EXPECT_EQ(page->table(), nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("calc.empty"))->text(), QStringLiteral("Keine Einträge gefunden."));
    EXPECT_EQ(child<QLabel>(QStringLiteral("calc.prices.none"))->text(), QStringLiteral("Position auswählen"));
    EXPECT_EQ(child(QStringLiteral("calc.price")), nullptr);
}

TEST_F(CostControllingPageTest, PriceDialogReadsItsOwnNumbers)
{
    // The test keeps its own share of the pickers to read the recorded requests after the page has
    // used them.
    auto pickers = std::make_shared<PricePickers>();
    ZarnDatePickers::setInstance(pickers);
    open();
    clickTab(QStringLiteral("Preisgedächtnis"));
    click(QStringLiteral("calc.price"));
    // A saved dialog closes and deletes itself.
    QPointer<QDialog> form = dialog(QStringLiteral("calc.priceDialog"));
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Preis speichern · ") + pit);
    EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("calc.priceDialog.type"))->currentText(),
              QStringLiteral("Ist / Abrechnung"));
    auto* date = form->findChild<QPushButton*>(QStringLiteral("calc.priceDialog.date"));
    EXPECT_EQ(date->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    date->click();
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked.first().first, QDate(2000, 1, 1));
    EXPECT_EQ(pickers->asked.first().last, QDate(2100, 1, 1));
    EXPECT_EQ(date->text(), QStringLiteral("05.03.2025"));

    auto* unitPrice = form->findChild<QLineEdit*>(QStringLiteral("calc.priceDialog.unitPrice"));
    auto* quantity = form->findChild<QLineEdit*>(QStringLiteral("calc.priceDialog.quantity"));
    // The spaces around the name must be gone in the saved row.
    form->findChild<QLineEdit*>(QStringLiteral("calc.priceDialog.supplier"))->setText(QStringLiteral(" Bau AG "));
    quantity->setText(QStringLiteral("2"));
    // An unreadable unit price keeps the dialog and what was typed.
    for (const QString& text : {QString(), QStringLiteral("zehn")}) {
        unitPrice->setText(text);
        form->findChild<QPushButton*>(QStringLiteral("calc.priceDialog.save"))->click();
        QApplication::processEvents();
        EXPECT_TRUE(form->isVisible()) << text.toStdString();
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("calc.priceDialog.error"))->text(),
                  QStringLiteral("Bitte einen gültigen Einheitspreis eingeben."));
        EXPECT_EQ(quantity->text(), QStringLiteral("2"));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM historical_cost_prices")).toInt(), 0);

    // "1.234,56": every point goes and the comma is the decimal sign.
    unitPrice->setText(QStringLiteral("1.234,56"));
    form->findChild<QPushButton*>(QStringLiteral("calc.priceDialog.save"))->click();
    QApplication::processEvents();
    // Closing comes first and deletion may follow later, so a hidden dialog is enough here. After
    // settle() it must be gone.
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    settle();
    EXPECT_TRUE(form.isNull());
    const ZarnRow saved = db().rawQuery(QStringLiteral("SELECT * FROM historical_cost_prices")).value(0);
    EXPECT_DOUBLE_EQ(saved.real(QStringLiteral("unit_price")), 1234.56);
    EXPECT_DOUBLE_EQ(saved.real(QStringLiteral("total_price")), 2469.12);
    EXPECT_EQ(saved.text(QStringLiteral("supplier")), QStringLiteral("Bau AG"));
    // The type was left at its preset "Ist / Abrechnung", which is stored as "actual".
    EXPECT_EQ(saved.text(QStringLiteral("price_type")), QStringLiteral("actual"));
    EXPECT_EQ(saved.text(QStringLiteral("source_system")), QStringLiteral("DIN"));
    EXPECT_EQ(saved.text(QStringLiteral("region")), QStringLiteral("Berlin"));
    // The picked day is stored as local midnight in UTC. At one hour ahead of UTC, 5 March becomes
    // 23:00 on 4 March, so the stored text can carry the day before.
    EXPECT_EQ(saved.text(QStringLiteral("price_date")), ZarnDateTime::local(2025, 3, 5).toUtc().toIso8601());
    // The key figures and the panel show it.
    EXPECT_EQ(page->state().stats()->count, 1);
    EXPECT_EQ(page->table()->rows().at(0).reference, QStringLiteral("1.234,56"));

    // "Abbrechen" saves nothing.
    click(QStringLiteral("calc.price"));
    form = dialog(QStringLiteral("calc.priceDialog"));
    ASSERT_FALSE(form.isNull());
    form->findChild<QLineEdit*>(QStringLiteral("calc.priceDialog.unitPrice"))->setText(QStringLiteral("5"));
    form->findChild<QPushButton*>(QStringLiteral("calc.priceDialog.cancel"))->click();
    settle();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM historical_cost_prices")).toInt(), 1);
}

TEST_F(CostControllingPageTest, FixingAndATenderFromTheList)
{
    open();
    clickTab(QStringLiteral("Preisgedächtnis"));
    click(QStringLiteral("calc.fix"));
    QApplication::processEvents();
    // Without a single estimate there is nothing to fix, so the click gives a message and opens no
    // dialog.
    EXPECT_EQ(dialog(QStringLiteral("calc.fixDialog")), nullptr);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first(), std::make_pair(QStringLiteral("Noch keine Kalkulationspreise vorhanden. Speichere "
                                                            "zuerst Positionen mit Preisart „Kalkulation“."),
                                             4000));

    // 100 + 41 gives the 141,00 € in the message for K01 further down.
    estimate(pit, 100, 1);
    estimate(walls, 41, 2);
    // Both prices were stored without the page's knowledge; the reload lets it count them.
    click(QStringLiteral("calc.refresh"));
    settle();
    click(QStringLiteral("calc.fix"));
    QDialog* fixing = dialog(QStringLiteral("calc.fixDialog"));
    ASSERT_NE(fixing, nullptr);
    EXPECT_EQ(fixing->windowTitle(), QStringLiteral("K01 festschreiben"));
    EXPECT_EQ(fixing->findChild<QLabel*>(QStringLiteral("calc.fixDialog.count"))->text(),
              QStringLiteral("2 Kalkulationswerte werden übernommen."));
    fixing->findChild<QPlainTextEdit*>(QStringLiteral("calc.fixDialog.note"))->setPlainText(QStringLiteral(" Stand "));
    fixing->findChild<QPushButton*>(QStringLiteral("calc.fixDialog.fix"))->click();
    // Waits for the snapshot and its message together, since one may arrive before the other. The
    // message is the second because the refusal above was the first.
    ASSERT_TRUE(ZarnSettle::until([this] { return page->state().snapshots().size() == 1 && snacks.size() == 2; }));
    settle();
    EXPECT_EQ(snacks.last().first, QStringLiteral("K01 wurde festgeschrieben · 2 Positionen · 141,00 €"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM calculation_snapshots")).toString(), QStringLiteral("Stand"));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("calc.snapshots"))->text(), QStringLiteral("Kalkulationsstände (1)"));

    click(QStringLiteral("calc.snapshots"));
    ASSERT_TRUE(ZarnSettle::until([this] { return dialog(QStringLiteral("calc.snapshotDialog")) != nullptr; }));
    QDialog* list = dialog(QStringLiteral("calc.snapshotDialog"));
    // Each snapshot's button has the snapshot's id at the end of its object name.
    const QString snapshot = page->state().snapshots().first().text(QStringLiteral("id"));
    auto* toAva = list->findChild<QPushButton*>(QStringLiteral("calc.snapshotDialog.toAva.") + snapshot);
    ASSERT_NE(toAva, nullptr);
    {
        // While its tender is created the button is disabled and the list stays open.
        ZarnTestDatabase::HeldWorker held;
        toAva->click();
        EXPECT_FALSE(toAva->isEnabled());
        // Clicking a disabled button does nothing, so this second click must not create another
        // tender. The count of one draft at the end confirms it.
        toAva->click();
        QApplication::processEvents();
        EXPECT_TRUE(list->isVisible());
    }
    // The block has released the worker, so the tender can now be created, and the list closes
    // when that is done.
    ASSERT_TRUE(ZarnSettle::until([&] { return dialog(QStringLiteral("calc.snapshotDialog")) == nullptr; }));
    EXPECT_EQ(snacks.last().first, QStringLiteral("LV01 wurde aus K01 erstellt · 2 Positionen."));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ava_tenders WHERE status = 'draft'")).toInt(), 1);
}

} // namespace
