/*
 * Drives the controlling page as a user would, against a database seeded for each test. The
 * fixture imports one cost item, creates the project and stores a budget of 1000, then open()
 * builds the page and waits for its first load. Tests find widgets by object name, click them and
 * call settle() before reading the result from labels, page state or the repository, because
 * reloads finish later than the click. Messages of the page land in `snacks` and dates come from a
 * scripted picker, so no test waits for a real calendar.
 */
#include "costs/controlling/controlling_page.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_table.h"
#include "costs/controlling/budget_reserve_panel.h"
#include "costs/controlling/controlling_closing_panel.h"
#include "costs/controlling/controlling_widget_host.h"
#include "costs/controlling_test_support.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::project;

// Picks the 31 March 2025 and keeps what it was asked.
class MarchPickers : public ZarnDatePickers {
public:
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        asked.append(request);
        return QDate(2025, 3, 31);
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
    QList<ZarnDateRequest> asked;
};

// Holds the seeded project and the page under test. `fixture` writes the data, `page` reads it,
// and `snacks` collects message text and duration through the callback given in open(). The page
// is created by open() and not by SetUp(), so a test can change the database or install a date
// picker first.
class ControllingPageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{QStringLiteral("ZRNV-000001"), "Baugrube"}});
        fixture.project();
        // The project row must exist before this runs, since an UPDATE on an empty table changes
        // nothing. There is no WHERE, so it touches each project in the table, here the one just
        // created. The header test expects a rate of 8,1 % with this profile.
        db().execute(QStringLiteral("UPDATE projects SET country_profile = 'CH', classification_system = 'NPK'"));
        CostControllingRepository(service()).saveProjectCostControl(QStringLiteral("ZRNV-000001"), project,
                                                                    {{QStringLiteral("budget"), 1000.0}});
    }
    void TearDown() override
    {
        // The page goes first, while the database it reads from is still set up. Clearing the
        // picker instance afterwards keeps a scripted picker of one test from answering in the
        // next.
        page.reset();
        ZarnDatePickers::setInstance(nullptr);
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        // A second call replaces the page: the new one is built and loaded before the assignment
        // destroys the old one. The callback captures the fixture, so messages of both pages end
        // up in the same list.
        page = ControllingPageTesting::open(project, {1280, 800}, [this](const QString& text, int ms) {
            snacks.append({text, ms});
        });
        // The helper's own wait ignores a timeout, so the condition is asserted here. A page whose
        // start failed must meet it too, as the failure test opens such a page through this
        // method.
        ASSERT_TRUE(ZarnSettle::until([this] { return page->state().started() && !page->state().loading(); }));
    }
    void settle() { ControllingPageTesting::settle(*page); }
    template <class T> T* child(const QString& name) const { return page->findChild<T*>(name); }
    // Searches the application's top-level windows, because a dialog has a window of its own.
    // Hidden ones are skipped: a dialog closed earlier may still exist under the same name, as
    // when the VAT dialog is opened three times in a row. Returns null if none is visible.
    QDialog* dialog(const QString& name) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->objectName() == name)
                return d;
        return nullptr;
    }
    void press(QDialog* d, const QString& name) { d->findChild<QPushButton*>(name)->click(); }
    // Tells which layer of the page body is in front by its object name. The cast needs the body
    // to keep a QStackedLayout. A layer without a name gives an empty string, which is how the
    // skeleton is recognised.
    QString shownBody() const
    {
        auto* body = child<QWidget>(QStringLiteral("controlling.body"));
        return static_cast<QStackedLayout*>(body->layout())->currentWidget()->objectName();
    }

    CostFixture fixture{service(), project};
    std::unique_ptr<ControllingPage> page;
    QList<std::pair<QString, int>> snacks;
};

TEST_F(ControllingPageTest, HeaderShowsProjectBasisActionsAndTabs)
{
    open();
    EXPECT_EQ(child<QLabel>(QStringLiteral("controlling.breadcrumb"))->text(),
              QStringLiteral("Projekte  /  Neubau Schule"));
    auto* badge = child<QLabel>(QStringLiteral("controlling.amountBasis"));
    EXPECT_EQ(badge->text(), QStringLiteral("Beträge netto"));
    // The colour tells the two bases apart: #ff1769aa for net here, #ff9a5b00 for gross in the
    // toggle test. The style sheet is streamed so that a failure prints it.
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("#ff1769aa"), Qt::CaseInsensitive))
        << badge->styleSheet().toStdString();
    EXPECT_EQ(child<QPushButton>(QStringLiteral("controlling.vatButton"))->text(), QStringLiteral("USt 8,1 %"));
    EXPECT_EQ(child<QToolButton>(QStringLiteral("controlling.action.snapshots"))->text(),
              QStringLiteral("Datenstand: aktuell"));
    QStringList tabs;
    // The tab buttons are numbered from 0 to 9. An eleventh entry in ControllingPageState::tabs
    // makes the comparison below fail, and a missing button would give a null pointer here, so the
    // bound has to follow the list.
    for (int i = 0; i < 10; ++i)
        tabs << child<QAbstractButton>(QStringLiteral("controlling.tab.%1").arg(i))->text();
    EXPECT_EQ(tabs, ControllingPageState::tabs);
    EXPECT_TRUE(child<QAbstractButton>(QStringLiteral("controlling.tab.0"))->isChecked());

    child<QToolButton>(QStringLiteral("controlling.action.export"))->click();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first(),
              std::make_pair(QStringLiteral("Export wird in einer der nächsten Ausbaustufen ergänzt."), 4000));

    // The last tab has no view of its own yet and shows a placeholder titled like the tab, still
    // in the normal tab slot.
    child<QAbstractButton>(QStringLiteral("controlling.tab.9"))->click();
    EXPECT_EQ(page->state().tab(), QStringLiteral("Berichte"));
    ASSERT_TRUE(page->tabView());
    EXPECT_EQ(page->tabView()->findChild<QLabel*>(QStringLiteral("controlling.placeholder.title"))->text(),
              QStringLiteral("Berichte"));
    EXPECT_EQ(shownBody(), QStringLiteral("controlling.tabSlot"));
}

TEST_F(ControllingPageTest, SkeletonWhileLoadingAndTheStartFailure)
{
    open();
    // No settle() here on purpose: the skeleton is in front only until the reload's result is
    // handled, so both checks must come before the event loop runs again.
    page->state().reload();
    EXPECT_EQ(shownBody(), QString()); // the skeleton's box
    EXPECT_TRUE(page->findChild<ZarnTableSkeleton*>(QStringLiteral("controlling.skeleton"))->isVisible());
    settle();
    EXPECT_EQ(shownBody(), QStringLiteral("controlling.tabSlot"));

    // Renaming this table makes the next page start run into a database error. The page must still
    // report itself started and no longer loading, then show the error layer instead of the tabs.
    db().execute(QStringLiteral("ALTER TABLE ui_table_preferences RENAME TO gone"));
    open();
    EXPECT_EQ(shownBody(), QStringLiteral("controlling.error"));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("controlling.error"))
                    ->text()
                    .startsWith(QStringLiteral("Controlling konnte nicht geladen werden:\n")));
    db().execute(QStringLiteral("ALTER TABLE gone RENAME TO ui_table_preferences"));
}

TEST_F(ControllingPageTest, GrossToggleAndVatDialog)
{
    open();
    child<QPushButton>(QStringLiteral("controlling.grossToggle.gross"))->click();
    settle();
    // The label is fetched once and read again at the end of the test, so the reloads in between
    // must update this widget and not replace it.
    auto* badge = child<QLabel>(QStringLiteral("controlling.amountBasis"));
    EXPECT_EQ(badge->text(), QStringLiteral("Beträge brutto inkl. 8,1 % USt"));
    EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("#ff9a5b00"), Qt::CaseInsensitive));
    // The choice is kept as exact JSON text under this key, so a change in key names, their order
    // or number format fails here.
    EXPECT_EQ(
        CostControllingRepository(service()).loadTablePreference(project, QStringLiteral("controlling_settings_v1")),
        QStringLiteral("{\"gross\":true,\"vat_pct\":8.1}"));

    // Two inputs to be refused, then a good one. The field is checked on each opening: it still
    // shows 8,1 after "100" and after "abc", which proves that neither was taken. Then "7,7" is
    // read with a decimal comma as 7.7. The refusals give no message, as the empty `snacks` shows.
    for (const char* typed : {"100", "abc", "7,7"}) {
        child<QPushButton>(QStringLiteral("controlling.vatButton"))->click();
        QDialog* vat = dialog(QStringLiteral("controlling.vatDialog"));
        ASSERT_TRUE(vat);
        auto* field = vat->findChild<QLineEdit*>(QStringLiteral("controlling.vat"));
        EXPECT_EQ(field->text(), QStringLiteral("8,1"));
        field->setText(QString::fromLatin1(typed));
        press(vat, QStringLiteral("controlling.vatDialog.confirm"));
        settle();
    }
    EXPECT_DOUBLE_EQ(page->state().vatPct(), 7.7);
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(badge->text(), QStringLiteral("Beträge brutto inkl. 7,7 % USt"));
}

TEST_F(ControllingPageTest, ReserveTabFollowsTheAmountBasis)
{
    open();
    child<QAbstractButton>(QStringLiteral("controlling.tab.2"))->click();
    auto* panel = page->tabView()->findChild<BudgetReservePanel*>();
    ASSERT_TRUE(panel);
    child<QPushButton>(QStringLiteral("controlling.grossToggle.gross"))->click();
    settle();
    // The panel is looked up anew, since the reload may have rebuilt the tab's content and the
    // earlier pointer need not be valid.
    EXPECT_NE(page->tabView()->findChild<BudgetReservePanel*>(), nullptr);
    // At the unchanged rate of 8,1 % a net 1000 becomes 1000 × 1.081 = 1081 when shown gross.
    EXPECT_EQ(page->state().money(1000), QStringLiteral("1.081,00 €"));
    child<QAbstractButton>(QStringLiteral("controlling.tab.8"))->click();
    EXPECT_EQ(page->tabView()->objectName(), QStringLiteral("controlling.view.closing"));
    EXPECT_NE(page->tabView()->findChild<ControllingClosingPanel*>(), nullptr);
}

TEST_F(ControllingPageTest, SnapshotDialogPicksTheCutoffAndApprovalDialogStores)
{
    // The test keeps its own share of the picker to read `asked` later. It is installed before the
    // click on the cutoff button, which is what asks for a date.
    auto pickers = std::make_shared<MarchPickers>();
    ZarnDatePickers::setInstance(pickers);
    open();
    child<QToolButton>(QStringLiteral("controlling.action.snapshot"))->click();
    QDialog* snapshot = dialog(QStringLiteral("controlling.snapshotDialog"));
    ASSERT_TRUE(snapshot);
    snapshot->findChild<QPushButton*>(QStringLiteral("controlling.snapshot.cutoff"))->click();
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked.first().first, QDate(2000, 1, 1));
    EXPECT_EQ(pickers->asked.first().last, QDate(2100, 1, 1));
    EXPECT_EQ(snapshot->findChild<QLabel*>(QStringLiteral("controlling.snapshot.cutoff.day"))->text(),
              QStringLiteral("31.03.2025"));
    press(snapshot, QStringLiteral("controlling.snapshotDialog.confirm"));
    settle();
    ASSERT_EQ(page->state().snapshots().size(), 1);
    // Compares only the day, so the stored value may carry a time after it.
    EXPECT_TRUE(
        page->state().snapshots().first().text(QStringLiteral("cutoff_date")).startsWith(QStringLiteral("2025-03-31")));
    EXPECT_EQ(child<QToolButton>(QStringLiteral("controlling.action.snapshots"))->text(),
              QStringLiteral("Stichtage: 1"));

    child<QToolButton>(QStringLiteral("controlling.action.approve"))->click();
    QDialog* approve = dialog(QStringLiteral("controlling.approveDialog"));
    ASSERT_TRUE(approve);
    approve->findChild<QPlainTextEdit*>(QStringLiteral("controlling.approve.reason"))
        ->setPlainText(QStringLiteral("Rahmen"));
    press(approve, QStringLiteral("controlling.approveDialog.confirm"));
    settle();
    EXPECT_EQ(snacks.last().first, QStringLiteral("Budgetrevision wurde unveränderbar freigegeben."));

    // The button's label has just turned from "Datenstand: aktuell" to the count of snapshots; a
    // click on it opens the list. The dialog is looked up after settle(), because it need not be
    // there as soon as the click returns.
    child<QToolButton>(QStringLiteral("controlling.action.snapshots"))->click();
    settle();
    QDialog* list = dialog(QStringLiteral("controlling.snapshotList"));
    ASSERT_TRUE(list);
    QStringList texts;
    // Gathers the text of each label, so the headings are found wherever they stand. The counts of
    // one come from the approval and the snapshot made above.
    for (QLabel* label : list->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Budgetrevisionen (1)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Controlling-Stichtage (1)")));
    press(list, QStringLiteral("controlling.snapshotList.close"));
}

} // namespace
