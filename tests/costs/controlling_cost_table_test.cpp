/*
 * Drives a whole ControllingPage on a test database and checks the "Kosten" tab: its table, the
 * row editor and the column dialog. A test seeds figures through the cost fixture, opens the page,
 * acts on widgets found by object name, lets the page settle, then compares what the widgets show
 * with what the repository holds. Loading and saving finish after the call that starts them, so
 * checks on loaded or stored data come after a wait. The page works on the fixture's database and
 * must be gone before that is torn down.
 */
#include "costs/controlling/controlling_page.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "costs/controlling/controlling_cost_table.h"
#include "costs/controlling/controlling_widget_host.h"
#include "costs/controlling_test_support.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

class ControllingCostTableTest : public ZarnDatabaseFixture {
protected:
    // The base set-up has to run first, since the import writes through service(). The two
    // positions are master data without figures of their own; tests that need figures add them
    // with fixture.kept().
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}, {QStringLiteral("ZRNV-000002"), "Verbau"}});
        fixture.project();
    }
    void TearDown() override
    {
        // The page goes first, while the database it loads from still exists. The base tear-down
        // follows.
        page.reset();
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        // Messages the page sends to its user are collected in snacks, so a test can check both
        // their text and that none came. The second argument of the callback is ignored.
        page = ControllingPageTesting::open(project, {1280, 800}, [this](const QString& text, int) { snacks << text; });
        // Both conditions are needed: before the start loading() alone could be false as well.
        // ASSERT_TRUE contains a bare return, so this helper must keep returning void.
        ASSERT_TRUE(ZarnSettle::until([this] { return page->state().started() && !page->state().loading(); }));
        // Every master position is listed in the own system, also one without figures.
        page->state().setSystem(QStringLiteral("ZARNOVA"));
        settle();
    }
    void settle() { ControllingPageTesting::settle(*page); }
    QDialog* dialog(const QString& name) const
    {
        // Only a visible dialog counts, because a closed one may still be a child of the page
        // until it is deleted. The null result is used as well: tests check with it that a dialog
        // is closed or never opened.
        for (QDialog* d : page->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Searches all descendants of the dialog by type and name and gives null when nothing fits.
    // Callers use the result directly, so a renamed widget shows up as a crash rather than as a
    // failed check.
    template <class T> T* in(QDialog* d, const QString& name) const { return d->findChild<T*>(name); }
    // Asks a new repository each time, so the answer comes from what is stored and not from rows
    // the page holds. An empty optional means that nothing is kept for the position.
    std::optional<ZarnRow> kept() { return CostControllingRepository(service()).keptCostControl(item, project); }
    // Saves the open editor and waits for the save's reload.
    void saveEditor(QDialog* editor)
    {
        // The count is taken before the click; taken afterwards, it could already include this
        // save and the wait would never see it rise. Use it only where the save is expected to
        // succeed, since a rejected input does not raise rowSaves().
        const int saves = page->state().rowSaves();
        in<QPushButton>(editor, QStringLiteral("controlling.rowEditor.save"))->click();
        ASSERT_TRUE(ZarnSettle::until([&] { return page->state().rowSaves() > saves; }));
        settle();
    }

    // The tab "Kosten" shown; its table.
    ControllingCostView* costs()
    {
        // The tab is switched first, so that the table is looked up in the tab that is shown. The
        // result is null when no such table is found, which is why tests assert it before use.
        page->state().setTab(QStringLiteral("Kosten"));
        return page->findChild<ControllingCostView*>(QStringLiteral("controlling.costs.table"));
    }
    template <class T> T* child(const QString& name) const { return page->findChild<T*>(name); }
    QStringList headings(const ControllingCostView* view) const
    {
        QStringList labels;
        // Walks the model's columns, so the list holds the shown columns in model order; a hidden
        // column is absent rather than empty.
        for (int c = 0; c < view->model()->columnCount(); ++c)
            labels << view->model()->headerData(c, Qt::Horizontal).toString();
        return labels;
    }
    // A cell's text by column key and zarn_id.
    QString cell(const ControllingCostView* view, const QString& key, const QString& zarnId) const
    {
        const std::optional<QRect> rect =
            view->hitRect(QStringLiteral("controlling.costs.cell.%1.%2").arg(key, zarnId));
        if (!rect)
            return QStringLiteral("<none>");
        return view->indexAt(rect->center()).data().toString();
    }
    QStringList ids(const ControllingCostView* view) const
    {
        QStringList result;
        for (const ControllingCostLine& line : view->costModel()->rows())
            result << line.id;
        return result;
    }
    int reloads = 0;
    void countReloads()
    {
        // The loading flag reports a change in either direction, so only the one that leaves
        // loading() true is counted: one per load, at its start. The connection belongs to the
        // page and ends with it. Call this once per test, after open(), so that the first load is
        // left out and nothing counts twice.
        QObject::connect(&page->state(), &ControllingPageState::changed, page.get(), [this](ControllingChanges c) {
            if (c.testFlag(ControllingChange::loading) && page->state().loading())
                ++reloads;
        });
    }

    // Declared before the page and so destroyed after it.
    CostFixture fixture{service(), project};
    std::unique_ptr<ControllingPage> page;
    QStringList snacks;
};

TEST_F(ControllingCostTableTest, EditorShowsNetFiguresUnderGrossAndAnUnchangedSaveKeepsThem)
{
    // Stored before open(), so the first load already brings these figures. "paid" is left out on
    // purpose of the check below: a figure that is not stored must give an empty field, not a
    // zero.
    fixture.kept(item, {{QStringLiteral("budget"), 1000.0},
                        {QStringLiteral("progress"), 12.5},
                        {QStringLiteral("status"), QStringLiteral("Prüfen")},
                        {QStringLiteral("comment"), QStringLiteral("alt")}});
    open();
    // With gross on, an editor that took over the table's displayed amounts would show more than
    // 1000,00. The field must hold the net figure, because a save writes the field back.
    page->state().setGross(true);
    page->openRowEditor(item);
    QDialog* editor = dialog(QStringLiteral("controlling.rowEditor"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(in<QLabel>(editor, QStringLiteral("controlling.rowEditor.title"))
                    ->text()
                    .endsWith(QStringLiteral("  Baugrube")));
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.budget"))->text(), QStringLiteral("1000,00"));
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.progress"))->text(), QStringLiteral("12,5"));
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.paid"))->text(), QString());
    // A status outside the three choices: the drop-down starts empty and a save keeps the text.
    EXPECT_EQ(in<QComboBox>(editor, QStringLiteral("controlling.rowEditor.status"))->currentIndex(), -1);
    EXPECT_EQ(in<QPlainTextEdit>(editor, QStringLiteral("controlling.rowEditor.comment"))->toPlainText(),
              QStringLiteral("alt"));
    // Nothing was edited, so this is a round trip through the texts: "1000,00" must be read back
    // as 1000.0 and "12,5" as 12.5, and the unknown status must survive although the drop-down
    // shows no choice.
    saveEditor(editor);
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
    const std::optional<ZarnRow> stored = kept();
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("budget")).toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("progress")).toDouble(), 12.5);
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("Prüfen"));
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QLatin1Char('|')).toStdString();
}

TEST_F(ControllingCostTableTest, EditorKeepsItsTextsOpenOnAnInvalidNumber)
{
    open();
    page->openRowEditor(item);
    QDialog* editor = dialog(QStringLiteral("controlling.rowEditor"));
    ASSERT_TRUE(editor);
    // The budget is valid and only "paid" is not, which shows below that one bad field holds back
    // the whole save and that the good text stays as typed.
    in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.budget"))->setText(QStringLiteral("1.234,56 €"));
    in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.paid"))->setText(QStringLiteral("zwölf"));
    in<QPushButton>(editor, QStringLiteral("controlling.rowEditor.save"))->click();
    settle();
    // Compares the pointer, so it must be the same dialog still open and not a new one with the
    // old texts lost.
    ASSERT_EQ(dialog(QStringLiteral("controlling.rowEditor")), editor);
    EXPECT_EQ(in<QLabel>(editor, QStringLiteral("controlling.rowEditor.error"))->text(),
              QStringLiteral("Bitte nur gültige Zahlen eingeben."));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Bitte nur gültige Zahlen eingeben.")});
    EXPECT_EQ(in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.budget"))->text(),
              QStringLiteral("1.234,56 €"));
    // No row at all: the valid budget was not stored on its own.
    EXPECT_FALSE(kept());

    // The point is read as a thousands separator and dropped, so "12.5" is stored as 125 and not
    // as 12.5. In the same way "1.234,56 €" becomes 1234.56: point dropped, comma as decimal sign,
    // currency sign ignored.
    in<QLineEdit>(editor, QStringLiteral("controlling.rowEditor.paid"))->setText(QStringLiteral("12.5"));
    in<QComboBox>(editor, QStringLiteral("controlling.rowEditor.status"))->setCurrentIndex(2);
    saveEditor(editor);
    const std::optional<ZarnRow> stored = kept();
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("budget")).toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("paid")).toDouble(), 125.0);
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("Rot"));
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
}

TEST_F(ControllingCostTableTest, EditorOpensOnlyForALoadedRow)
{
    open();
    // SetUp() does not import this id, so the page has no row for it and the call must end without
    // a dialog.
    page->openRowEditor(QStringLiteral("ZRNV-999999"));
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
}

TEST_F(ControllingCostTableTest, DefaultColumnsBandTitleAndFixedSizes)
{
    open();
    ControllingCostView* view = costs();
    ASSERT_TRUE(view);
    EXPECT_EQ(headings(view), (QStringList{"Code", "Bezeichnung", "Budget", "Kalkulation", "LV-Wert", "Auftrag",
                                           "Nachträge genehmigt", "Regie", "Prognose", "Abweichung", "Status"}));
    // In the order of the headings above, so 148 belongs to "Nachträge genehmigt". Together the
    // eleven widths come to 1493, more than the 1280 given to open(), so the table has to scroll
    // sideways. A new default column needs an entry in both lists.
    const QList<int> widths{125, 270, 120, 130, 120, 120, 148, 120, 120, 125, 95};
    for (int c = 0; c < widths.size(); ++c)
        EXPECT_EQ(view->horizontalHeader()->sectionSize(c), widths[c]) << c;
    EXPECT_EQ(view->horizontalHeader()->height(), 58);
    auto* band = child<QWidget>(QStringLiteral("controlling.groupBand"));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->height(), 22);
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 38);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(child<QLabel>(QStringLiteral("controlling.costs.title"))->text(),
              QStringLiteral("Kostencontrolling · ZARNOVA"));
    // The number is taken from the state rather than written out, so a change to the imported
    // positions does not break this check.
    EXPECT_EQ(child<QLabel>(QStringLiteral("controlling.costs.count"))->text(),
              QString::number(page->state().rows().size()) + QStringLiteral(" Einträge · Doppelklick zum Bearbeiten"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("controlling.costs.search"))->width(), 280);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("controlling.costs.search"))->placeholderText(),
              QStringLiteral("Code oder Bezeichnung suchen …"));

    // The object name spells the system "OENORM", while the title shows "ÖNORM"; the two must not
    // be mixed up when looking up the chip.
    child<QPushButton>(QStringLiteral("controlling.costs.system.OENORM"))->click();
    settle();
    EXPECT_EQ(child<QLabel>(QStringLiteral("controlling.costs.title"))->text(),
              QStringLiteral("Kostencontrolling · ÖNORM"));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("controlling.costs.system.OENORM"))->property("selected").toBool());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("controlling.costs.system.ZARNOVA"))->property("selected").toBool());
}

TEST_F(ControllingCostTableTest, ATapOnTheSelectedChipReloadsAndTheRowsAreDiffedById)
{
    open();
    ControllingCostView* view = costs();
    ASSERT_TRUE(view);
    // A listed position without a record shows a zero amount and not an empty cell. It is also the
    // starting value that the reload below has to replace.
    EXPECT_EQ(cell(view, QStringLiteral("budget"), item), ZarnFormat::money(0.0));
    const ControllingCostModel* model = view->costModel();
    int resets = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, page.get(), [&resets] { ++resets; });
    countReloads();
    // Written straight to the database, past the page, so the table can show 2500 only after a
    // real reload. The chip clicked next is the one open() has already selected.
    fixture.kept(item, {{QStringLiteral("budget"), 2500.0}});
    child<QPushButton>(QStringLiteral("controlling.costs.system.ZARNOVA"))->click();
    settle();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(page->state().system(), QStringLiteral("ZARNOVA"));
    // The same model without a reset means the new figure arrived as a change to existing rows. A
    // reset would make the view drop its selection on each reload.
    EXPECT_EQ(view->costModel(), model);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(cell(view, QStringLiteral("budget"), item), ZarnFormat::money(2500.0));
}

TEST_F(ControllingCostTableTest, SearchRunsOnEnterAndArrowKeepingPositionsWithFigures)
{
    open();
    ControllingCostView* view = costs();
    ASSERT_TRUE(view);
    countReloads();
    auto* search = child<QLineEdit>(QStringLiteral("controlling.costs.search"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Verbau"));
    settle();
    // Typing alone must not start a load; the search runs when it is confirmed.
    EXPECT_EQ(reloads, 0);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(reloads, 1);
    // "Baugrube" neither matches the text nor has figures at this point, so only "Verbau" is left.
    EXPECT_EQ(ids(view), QStringList{QStringLiteral("ZRNV-000002")});

    // A position with figures stays listed whatever the search.
    fixture.kept(item, {{QStringLiteral("budget"), 10.0}});
    // No position matches this text, so whatever is still listed is there because of its figures.
    // The arrow is an action inside the search field and is triggered directly.
    search->setText(QStringLiteral("nichts dergleichen"));
    search->findChild<QAction*>(QStringLiteral("controlling.costs.searchGo"))->trigger();
    settle();
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(ids(view), QStringList{item});

    // With the figures gone, the same search text no longer keeps the position, and the list
    // becomes empty. This is what separates the rule about figures from the search itself.
    db().execute(QStringLiteral("DELETE FROM project_cost_control"));
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_TRUE(ids(view).isEmpty());
    // The cast is unchecked and needs the table's parent to keep a stacked layout, which swaps the
    // table for the empty text.
    auto* stack = static_cast<QStackedLayout*>(view->parentWidget()->layout());
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("controlling.costs.empty"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("controlling.costs.empty"))->text(),
              QStringLiteral("Keine Einträge gefunden."));
}

TEST_F(ControllingCostTableTest, GrossMultipliesMoneyColumnsButNeverPercentages)
{
    fixture.kept(item, {{QStringLiteral("budget"), 1000.0}, {QStringLiteral("progress"), 12.5}});
    open();
    ControllingPageState& state = page->state();
    QStringList shown = state.visible();
    shown << QStringLiteral("progress");
    state.saveColumns(state.order(), shown);
    ControllingCostView* view = costs();
    ASSERT_TRUE(view);
    EXPECT_EQ(cell(view, QStringLiteral("progress"), item), QStringLiteral("12,5 %"));
    state.setGross(true);
    settle();
    EXPECT_EQ(cell(view, QStringLiteral("budget"), item), ZarnFormat::money(1000.0 * state.grossFactor()));
    // Guards the check above: with a factor of 1.0 the budget would match even if nothing were
    // multiplied.
    EXPECT_NE(state.grossFactor(), 1.0);
    EXPECT_EQ(cell(view, QStringLiteral("progress"), item), QStringLiteral("12,5 %"));
}

TEST_F(ControllingCostTableTest, ATapSelectsAndADoubleTapOpensTheEditor)
{
    open();
    ControllingCostView* view = costs();
    ASSERT_TRUE(view);
    const std::optional<QRect> second = view->hitRect(QStringLiteral("controlling.costs.row.ZRNV-000002"));
    ASSERT_TRUE(second);
    // The event goes to the viewport, because the rectangles from hitRect() are in its
    // coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second->center());
    ASSERT_TRUE(page->state().selected());
    EXPECT_EQ(page->state().selected()->zarnId, QStringLiteral("ZRNV-000002"));
    // The selected row is painted in the accent colour at 8 % over white.
    const QImage image = view->viewport()->grab().toImage();
    const ZarnColor accent = ZarnColor::compose(zarn().accent.withAlpha(0.08), zarnArgb(0xFFFFFFFF));
    // Reads one pixel close to the row's upper left corner. The rectangle counts logical pixels
    // and the image device pixels, so the two agree at a device pixel ratio of 1.
    EXPECT_EQ(image.pixelColor(second->left() + 4, second->top() + 3).rgb(), accent.toQColor().rgb());

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second->center());
    QDialog* editor = dialog(QStringLiteral("controlling.rowEditor"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(
        in<QLabel>(editor, QStringLiteral("controlling.rowEditor.title"))->text().endsWith(QStringLiteral("  Verbau")));
    in<QPushButton>(editor, QStringLiteral("controlling.rowEditor.cancel"))->click();
    settle();
    EXPECT_FALSE(dialog(QStringLiteral("controlling.rowEditor")));
    // Opening the editor and cancelling it must not leave an empty record behind.
    EXPECT_FALSE(CostControllingRepository(service()).keptCostControl(QStringLiteral("ZRNV-000002"), project));
}

TEST_F(ControllingCostTableTest, ColumnDialogWorksOnCopiesAndStoresOnSave)
{
    open();
    ControllingCostView* view = costs();
    ASSERT_TRUE(view);
    CostControllingRepository repository(service());
    // Queries the repository on each call, so the same lambda can show that nothing is stored yet
    // and later what was stored.
    const auto stored = [&] { return repository.loadTablePreference(project, QStringLiteral("controlling_main_v1")); };
    const auto openDialog = [&] {
        child<QPushButton>(QStringLiteral("controlling.costs.columns"))->click();
        return dialog(QStringLiteral("controlling.columnDialog"));
    };
    QDialog* columns = openDialog();
    ASSERT_TRUE(columns);
    auto* list = in<QListWidget>(columns, QStringLiteral("controlling.columnDialog.list"));
    // The dialog lists all 21 columns, shown or not, while the table starts with 11 of them. A new
    // column changes this number.
    ASSERT_EQ(list->count(), 21);
    // Captures the list by reference, because the second dialog puts a new list into the same
    // variable; a captured copy would still point into the first dialog.
    const auto itemOf = [&list](const QString& key) -> QListWidgetItem* {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == key)
                return list->item(i);
        return nullptr;
    };
    // Everything unchecked from the top: the last shown column, "Status", stays checked.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    QStringList checked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked << list->item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(checked, QStringList{QStringLiteral("status")});
    in<QPushButton>(columns, QStringLiteral("controlling.columnDialog.restore"))->click();
    settle();
    EXPECT_EQ(itemOf(QStringLiteral("budget"))->checkState(), Qt::Checked);
    // "zarn_id" is not a default column, so restoring must bring back the default choice and not
    // simply check everything.
    EXPECT_EQ(itemOf(QStringLiteral("zarn_id"))->checkState(), Qt::Unchecked);
    // Restoring changes only the dialog's own copy. Nothing reaches the database before a save,
    // and the cancel below must leave it that way.
    EXPECT_FALSE(stored());
    in<QPushButton>(columns, QStringLiteral("controlling.columnDialog.cancel"))->click();
    settle();
    EXPECT_FALSE(stored());

    columns = openDialog();
    ASSERT_TRUE(columns);
    list = in<QListWidget>(columns, QStringLiteral("controlling.columnDialog.list"));
    // "Status" dragged between "Budget" and "Kalkulation"; "Regie" hidden.
    QListWidgetItem* status = list->takeItem(list->row(itemOf(QStringLiteral("status"))));
    // takeItem() hands the entry over to the caller and insertItem() gives it back to the list.
    // The target row is looked up after the removal, so it is right for the shortened list, and
    // "status" lands directly before "cost_calculation".
    list->insertItem(list->row(itemOf(QStringLiteral("cost_calculation"))), status);
    itemOf(QStringLiteral("daywork_amount"))->setCheckState(Qt::Unchecked);
    in<QPushButton>(columns, QStringLiteral("controlling.columnDialog.save"))->click();
    // The save does not finish inside the click, so the stored text is read only once the dialog
    // has closed.
    ASSERT_TRUE(ZarnSettle::until([&] { return !dialog(QStringLiteral("controlling.columnDialog")); }));
    const std::optional<QString> text = stored();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("\"budget\",\"status\",\"cost_calculation\""))) << text->toStdString();
    // The open table takes over the new order at once, without the page being opened again:
    // "Status" has moved and "Regie" is gone.
    EXPECT_EQ(headings(view), (QStringList{"Code", "Bezeichnung", "Budget", "Status", "Kalkulation", "LV-Wert",
                                           "Auftrag", "Nachträge genehmigt", "Prognose", "Abweichung"}));
}

} // namespace
