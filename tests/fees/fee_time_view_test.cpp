/*
 * Drives the fee page's state, time view, entry dialog and invoice dialog against a test database
 * and a scripted host. The usual path is to seed agreements, load a state, start a store call and
 * wait until it has ended and its reloads are back. Widgets, invoice rows and the host's record of
 * dialogs, opened files and snack messages are compared after that wait, because the results
 * arrive asynchronously. The host collects across a whole test, so its snack list is cleared where
 * a count has to start again.
 */
#include "core/theme/zarn_theme_context.h"
#include "fees/fee_bill_dialog.h"
#include "fees/fee_page.h"
#include "fees/fee_time_view.h"
#include "support/database_fixture.h"
#include "support/fee_fixture.h"
#include "support/fee_road_host.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The id has to equal the "p1" handed to the seeding calls, otherwise the loaded state would not
// find the seeded agreements.
const FeeProject project{QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Testbau"),
                         QStringLiteral("CHF"), QStringLiteral("CH")};

// The time tab and the invoice dialog over a page state with a scripted host.
class FeeTimeViewTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
    }
    void TearDown() override
    {
        // Background work has to finish before the base fixture takes the database down. The theme
        // context is one instance for the whole process, so it is cleared for the next test.
        ZarnTask::waitForIdle();
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }

    bool settled()
    {
        // Store calls and reloads overlap, so both flags must be down at the same moment. The
        // result is false when the wait gives up.
        return feeSettle([&] { return !state.reloading() && !state.storing(); });
    }
    // The store call started by `start` ended and the reloads it made came back.
    bool stored(const std::function<void()>& start)
    {
        // The counter is connected before start() runs, so an end signalled at once is not missed.
        // A true result means that the call ended, not that it succeeded: refused calls come back
        // true as well, and the tests read the refusal from the host's snacks. The connection is
        // cut before returning because the lambda refers to a local while the state lives on.
        int ended = 0;
        const auto connection = QObject::connect(&state, &FeePageState::storeEnded, [&ended] { ++ended; });
        start();
        const bool done = feeSettle([&] { return ended > 0 && !state.reloading(); }) && settled();
        QObject::disconnect(connection);
        return done;
    }
    qint64 invoiceCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM fee_invoices")).toLongLong(); }

    FeeRepository fees{service()};
    // A fixed clock keeps the year in the expected "RE-2026-" independent of the day the test
    // runs.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 5, 9, 0)};
    // Declared before the state, which is built from it and is therefore destroyed first.
    FeeScriptedHost host;
    FeePageState state{project, host, FeePageState::timeTab};
};

TEST_F(FeeTimeViewTest, WithoutAgreementOnlyTheEmptyDropDownAndText)
{
    ASSERT_TRUE(feeLoad(state));
    FeeTimeView view(state);
    auto* choice = view.findChild<QComboBox*>("fee.time.agreement");
    ASSERT_NE(choice, nullptr);
    // The drop-down exists but is empty, while the add button, bill button and summary are not
    // created at all, hence the null checks instead of visibility checks.
    EXPECT_EQ(choice->count(), 0);
    EXPECT_EQ(view.findChild<QLabel*>("fee.time.empty")->text(), "Zuerst ein Honorar anlegen.");
    EXPECT_EQ(view.findChild<QPushButton*>("fee.time.add"), nullptr);
    EXPECT_EQ(view.findChild<QPushButton*>("fee.time.bill"), nullptr);
    EXPECT_EQ(view.findChild<QLabel*>("fee.time.summary"), nullptr);
}

TEST_F(FeeTimeViewTest, TimeInvoiceIsMadeOnceLandsOnInvoicesAndLeavesTheEntriesBilled)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    host.answer = false;
    ASSERT_TRUE(feeLoad(state));
    EXPECT_EQ(state.selectedId(), ids.time);
    ASSERT_TRUE(stored([&] { state.addTime(ids.time, {QDate(2026, 3, 2), "Sitzung", "Anna", "", 2.5, 35, 120}); }));
    {
        FeeTimeView view(state);
        // 2.5 h at 120 make 300.00 and the 35 km add 24.50, which is 0.70 per kilometre, giving
        // 324.50 net.
        EXPECT_EQ(view.findChild<QLabel*>("fee.time.summary")->text(),
                  QString::fromUtf8("Offen: 2,50 h · 35 km · 324,50 CHF netto (vor Rabatt/Nebenkosten)"));
        auto* bill = view.findChild<QPushButton*>("fee.time.bill");
        ASSERT_TRUE(bill->isEnabled());
        // A double click: the second press finds the button disabled and the store busy.
        ASSERT_TRUE(stored([&] {
            // Three attempts fall into one wait. The direct billTime() goes past the button, so
            // the state itself has to turn it down while the first store call is running.
            bill->click();
            bill->click();
            state.billTime();
        }));
    }
    EXPECT_EQ(invoiceCount(), 1);
    // The dialog comes from the host after the store call, so it needs a wait of its own.
    ASSERT_TRUE(feeSettle([&] { return host.dialogs.size() == 1 && !state.reloading(); }));
    EXPECT_EQ(state.tab(), FeePageState::invoicesTab);
    EXPECT_TRUE(host.dialogs.front().title.startsWith("Rechnung RE-2026-"));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_TRUE(host.opened.front().endsWith(".pdf"));

    // A fresh view over the same state: its one entry is billed now, so there is nothing left to
    // bill and the row refuses deletion.
    FeeTimeView view(state);
    EXPECT_FALSE(view.findChild<QPushButton*>("fee.time.bill")->isEnabled());
    auto* list = view.findChild<FeeTimeList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->listModel()->at(0).subtitle.endsWith(QString::fromUtf8(" · verrechnet")));
    EXPECT_FALSE(list->pressDelete(0));

    host.snacks.clear();
    // With nothing open the call still signals its end, which is why stored() can wait for it, and
    // the reason arrives as a snack.
    ASSERT_TRUE(stored([&] { state.billTime(); }));
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(host.snacks.front(), std::pair(QStringLiteral("Es gibt keine offenen Stunden oder Kilometer."), true));
}

TEST_F(FeeTimeViewTest, EntryDialogStoresReadsAndShowsTheRefusal)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    ASSERT_TRUE(feeLoad(state));
    const FeeAgreement time = state.selectedAgreement().value();
    FeeTimeDialog dialog(time, "Anna", QDate(2026, 3, 5));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("fee.time.rate")->text(), "120,00");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("fee.time.person")->text(), "Anna");
    dialog.findChild<QLineEdit*>("fee.time.hours")->setText("1,5");
    dialog.findChild<QLineEdit*>("fee.time.rate")->clear();
    // Hours alone do not make an entry; it exists once the dialog is accepted. The cleared rate
    // then falls back to the agreement's 120, "1,5" is read with a decimal comma as 1.5, and the
    // date is the one given to the constructor.
    EXPECT_FALSE(dialog.entry());
    dialog.accept();
    const std::optional<FeeTimeEntry> entry = dialog.entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(std::tuple(entry->hours, entry->rate, entry->workDate), std::tuple(1.5, 120.0, QDate(2026, 3, 5)));

    // Valid hours do not save an entry with -5 km. The single row counted further down also shows
    // that this attempt left nothing behind.
    ASSERT_TRUE(stored([&] { state.addTime(ids.time, {QDate(2026, 3, 5), "", "Anna", "", 2, -5, 120}); }));
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(host.snacks.front(), std::pair(QStringLiteral("Stunden und Kilometer dürfen nicht negativ sein."), true));

    ASSERT_TRUE(stored([&] { state.addTime(ids.time, *entry); }));
    FeeTimeView view(state);
    auto* list = view.findChild<FeeTimeList*>();
    ASSERT_EQ(list->listModel()->rowCount(), 1);
    ASSERT_TRUE(list->pressDelete(0));
    // Deleting runs through the store too, so the row's disappearance is awaited and not read
    // straight after the press.
    ASSERT_TRUE(feeSettle([&] { return state.timeEntries().isEmpty() && !state.reloading(); }));
}

TEST_F(FeeTimeViewTest, BillOpensTheTimeTabForATimeAgreementAndTheDialogOtherwise)
{
    const FeeFixture::Ids ids = FeeFixture::seed(service(), "p1");
    // A second state that starts on the agreements tab, so that the switch to the time tab can be
    // observed.
    FeePageState page{project, host, FeePageState::agreementsTab};
    ASSERT_TRUE(feeLoad(page));
    int asked = 0;
    QStringList switched;
    QObject::connect(&page, &FeePageState::tabSwitched, [&](const QString& tab) { switched << tab; });
    // Index 2 is the seeded time agreement. Its billing switches the tab and selects it, and the
    // callback that would supply rows for a dialog must stay uncalled.
    page.bill(page.agreements()[2], [&](const ZarnRows&) { ++asked; });
    ASSERT_TRUE(feeSettle([&] { return !page.reloading(); }));
    EXPECT_EQ(page.tab(), FeePageState::timeTab);
    EXPECT_EQ(switched, QStringList{FeePageState::timeTab});
    EXPECT_EQ(page.selectedId(), ids.time);
    EXPECT_EQ(asked, 0);

    ASSERT_TRUE(feeLoad(state));
    const FeeAgreement sia = page.agreements()[3];
    host.answer = std::nullopt;
    // A partial invoice with phase 31 at 100 and phase 32 at 50; the next steps build on these
    // numbers.
    ASSERT_TRUE(stored([&] { state.createInvoice(ids.sia, false, {{"31", 100}, {"32", 50}}); }));
    EXPECT_EQ(state.tab(), FeePageState::invoicesTab);
    ASSERT_TRUE(feeSettle([&] { return host.dialogs.size() == 1 && !state.reloading(); }));

    // The same progress again: the dialog presets it and its button waits for the final choice.
    std::optional<ZarnRows> invoices;
    // For this agreement bill() hands the invoice rows to the callback, and the caller builds the
    // dialog from them.
    state.bill(sia, [&](const ZarnRows& rows) { invoices = rows; });
    ASSERT_TRUE(feeSettle([&] { return invoices.has_value(); }));
    FeeBillDialog dialog(sia, *invoices, state.invoices());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("fee.progress.32")->text(), "50");
    // The preset 100 and 50 equal what is already invoiced, so there is nothing to bill. Choosing
    // the final invoice locks the progress fields and enables the button.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("fee.bill.ok")->isEnabled());
    dialog.findChild<QPushButton*>("fee.bill.final")->click();
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("fee.progress.32")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("fee.bill.ok")->isEnabled());

    // A double press on the final invoice makes one.
    ASSERT_TRUE(stored([&] {
        state.createInvoice(ids.sia, true, dialog.preview().progress);
        state.createInvoice(ids.sia, true, dialog.preview().progress);
    }));
    // One partial and one final invoice; the repeated final call added none.
    EXPECT_EQ(invoiceCount(), 2);

    // A successful invoice moves to the invoices tab, so starting from another tab shows that the
    // refused one leaves the tab alone.
    state.setTab(FeePageState::agreementsTab);
    host.snacks.clear();
    ASSERT_TRUE(stored([&] { state.createInvoice(ids.sia, false, {{"31", 100}, {"32", 100}}); }));
    EXPECT_EQ(state.tab(), FeePageState::agreementsTab);
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(host.snacks.front().first, "Seit der letzten Rechnung ist kein neuer Leistungsstand dazugekommen.");
}

} // namespace
