/*
 * Opens the follow-up dialogs of an invoice and its history dialog over a real window, then drives
 * their widgets by object name as a user would. A test opens a dialog, fetches it as the shown
 * one, fills or clicks its parts and waits until the callback has stored the answer in the
 * fixture. The date tile gets its day from scripted pickers, so no calendar has to be operated.
 * Input comes back as typed, and an empty optional stands for a dialog left without confirming.
 */
#include "core/ava/ava_page_rules.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_test_support.h"
#include "costs/invoice_followup_dialogs.h"
#include "costs/invoice_history_dialog.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// Yields null when the dialog has no child of that type and name. The date check in the table test
// relies on this to prove that a tile is absent, so the type asked for matters as much as the
// name.
template <class T> T* part(QDialog* dialog, const char* name)
{
    return dialog->findChild<T*>(QStringLiteral("invoiceFollowUp.") + QString::fromUtf8(name));
}

class InvoiceFollowUpDialogsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnDatePickers::setInstance(pickers);
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override
    {
        // The scripted pickers go first, then dialogs a failed test left open. Their callbacks
        // write into this fixture, so they must not outlive it.
        ZarnDatePickers::setInstance(nullptr);
        rejectOpenDialogs();
        ZarnDatabaseFixture::TearDown();
    }
    void ask(InvoiceFollowUp kind, const QString& amount = {})
    {
        // Both are cleared because an empty result alone is ambiguous: it means "not answered yet"
        // as well as "cancelled". Only the flag tells the two apart, and a stale one would end the
        // next wait at once.
        answered = false;
        result.reset();
        InvoiceFollowUpDialogs::ask(&window, {kind, amount}, [this](std::optional<InvoiceFollowUpInput> input) {
            answered = true;
            result = std::move(input);
        });
    }

    std::shared_ptr<ScriptedDatePickers> pickers = std::make_shared<ScriptedDatePickers>();
    QWidget window;
    bool answered = false;
    std::optional<InvoiceFollowUpInput> result;
};

} // namespace

TEST_F(InvoiceFollowUpDialogsTest, TheCreditNoteDialogHandsOnWhatWasTypedAndThePickedDay)
{
    ask(InvoiceFollowUp::creditNote);
    QDialog* dialog = shownDialog(QStringLiteral("invoiceFollowUp"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Gutschrift erfassen");
    EXPECT_EQ(part<QLabel>(dialog, "amount.suffix")->text(), ZarnFormat::currency());
    auto* tile = part<QPushButton>(dialog, "date");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->text(), "Gutschriftdatum\n" + AvaPageRules::executionDateLabel(ZarnClock::nowLocal().toIso8601()));

    part<QLineEdit>(dialog, "number")->setText(QStringLiteral("GS-7"));
    part<QLineEdit>(dialog, "amount")->setText(QStringLiteral("1.234,50"));
    part<QPlainTextEdit>(dialog, "reason")->setPlainText(QStringLiteral("Minderleistung"));
    // A cancelled picker keeps the day, a picked one takes its local midnight.
    tile->click();
    // The tile's text is a caption, a line break and the day, so section 1 is the day alone. No
    // day has been scripted yet, which makes this first click a cancelled pick.
    EXPECT_EQ(tile->text().section('\n', 1), AvaPageRules::executionDateLabel(ZarnClock::nowLocal().toIso8601()));
    pickers->day = QDate(2025, 3, 5);
    tile->click();
    EXPECT_EQ(tile->text(), "Gutschriftdatum\n05.03.2025");
    // The cancelled request counts too: index 0 is the click without a day, index 1 the one that
    // picked 5 March. The size is asserted first because both indexes are read below.
    ASSERT_EQ(pickers->asked.size(), 2);
    EXPECT_EQ(pickers->asked[1].first, QDate(2000, 1, 1));
    EXPECT_EQ(pickers->asked[1].last, QDate(2100, 1, 1));
    EXPECT_EQ(pickers->asked[0].initial, ZarnClock::today());

    part<QPushButton>(dialog, "confirm")->click();
    ASSERT_TRUE(settle([this] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->number, "GS-7");
    EXPECT_EQ(result->amountText, "1.234,50") << "as typed: the page reads the number";
    EXPECT_EQ(result->reason, "Minderleistung");
    // The picked day arrives without a time of day, although the tile started from the current
    // moment.
    EXPECT_EQ(result->date, ZarnDateTime::local(2025, 3, 5));
}

TEST_F(InvoiceFollowUpDialogsTest, EachDialogHasItsTextsAndCancelsWithNothing)
{
    // One row for each kind without an amount field to fill in. A null text skips the text check,
    // as for the correction, whose wording is checked through the placeholder of its reason field
    // instead.
    const struct {
        InvoiceFollowUp kind;
        const char* title;
        const char* confirm;
        const char* text; // the hint or the lead text
    } dialogs[] = {
        {InvoiceFollowUp::cancellation, "Rechnung stornieren", "Rechnung stornieren",
         "Zahlungen müssen zuvor über Gegenbuchungen storniert werden."},
        {InvoiceFollowUp::correction, "Korrekturrechnung erstellen", "Korrekturrechnung anlegen", nullptr},
        {InvoiceFollowUp::paymentReversal, "Zahlung stornieren", "Gegenbuchung erstellen",
         "Für 500,00 € wird eine unveränderbare Gegenbuchung erstellt."},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.title);
        // The amount is passed for each kind, but among the expected texts only the payment
        // reversal's repeats it, exactly as formatted here.
        ask(d.kind, QStringLiteral("500,00 €"));
        QDialog* dialog = shownDialog(QStringLiteral("invoiceFollowUp"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(d.title));
        EXPECT_EQ(part<QPushButton>(dialog, "confirm")->text(), QString::fromUtf8(d.confirm));
        EXPECT_EQ(part<QPushButton>(dialog, "cancel")->text(), "Abbrechen");
        if (d.text) {
            auto* text = part<QLabel>(dialog, d.kind == InvoiceFollowUp::paymentReversal ? "text" : "hint");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QString::fromUtf8(d.text));
        }
        if (d.kind == InvoiceFollowUp::correction) {
            EXPECT_EQ(part<QPlainTextEdit>(dialog, "reason")->placeholderText(),
                      "Warum muss die freigegebene Rechnung korrigiert werden?");
        }
        // Compares presence with kind: of these three dialogs only the payment reversal may offer
        // a day to pick.
        EXPECT_EQ(part<QPushButton>(dialog, "date") != nullptr, d.kind == InvoiceFollowUp::paymentReversal);
        // A reason is typed before cancelling, so the empty result below shows that entered text
        // is dropped.
        part<QPlainTextEdit>(dialog, "reason")->setPlainText(QStringLiteral("Grund"));
        part<QPushButton>(dialog, "cancel")->click();
        ASSERT_TRUE(settle([this] { return answered; }));
        EXPECT_FALSE(result) << "Abbrechen hands on nothing";
    }
    // Dismissed with Escape: nothing, once.
    ask(InvoiceFollowUp::cancellation);
    QDialog* dialog = shownDialog(QStringLiteral("invoiceFollowUp"));
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(settle([this] { return answered; }));
    EXPECT_FALSE(result);
}

TEST_F(InvoiceFollowUpDialogsTest, TheHistoryListsItsSectionsAndHandsOnTheBookingToReverse)
{
    ZarnRow booking;
    booking.insert(QStringLiteral("id"), QStringLiteral("p1"));
    // A line's last value is the booking to hand back when it is reversed. The counter-booking
    // carries none and so must get no button, and the empty sections must still show their
    // headings.
    const QList<InvoiceHistorySection> sections = {
        {QStringLiteral("Freigabe-Snapshots (0)"), {}},
        {QStringLiteral("Zahlungsbuchungen (2)"),
         {{QStringLiteral("Buchung 1 · 500,00 €"), QStringLiteral("02.03.2026 · Teilzahlung"),
           QStringLiteral("account_balance"), booking},
          {QStringLiteral("Buchung 2 · -500,00 €"), QStringLiteral("03.03.2026 · Zahlungsstorno: Irrtum"),
           QStringLiteral("undo"), std::nullopt}}},
        {QStringLiteral("Gutschriften (0)"), {}},
        {QStringLiteral("Auditprotokoll (0)"), {}},
    };
    // The outer optional says whether the dialog has closed, the inner one whether a booking was
    // chosen. Assigning an empty row still fills the outer one, so closing without a choice is
    // told from not having closed.
    std::optional<std::optional<ZarnRow>> closed;
    showInvoiceHistoryDialog(&window, sections, [&](std::optional<ZarnRow> row) { closed = row; });
    QDialog* dialog = shownDialog(QStringLiteral("invoiceHistory"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Revisionshistorie");
    QStringList headings;
    for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("invoiceHistory.heading")))
        headings << label->text();
    EXPECT_EQ(headings, QStringList({"Freigabe-Snapshots (0)", "Zahlungsbuchungen (2)", "Gutschriften (0)",
                                     "Auditprotokoll (0)"}));
    const QList<QPushButton*> reverse = dialog->findChildren<QPushButton*>(QStringLiteral("invoiceHistory.reverse"));
    ASSERT_EQ(reverse.size(), 1) << "none on the counter-booking";
    reverse[0]->click();
    ASSERT_TRUE(settle([&] { return closed.has_value(); }));
    ASSERT_TRUE(*closed);
    EXPECT_EQ((*closed)->text("id"), "p1");

    // Without this reset the wait below would succeed on the first dialog's answer.
    closed.reset();
    showInvoiceHistoryDialog(&window, sections, [&](std::optional<ZarnRow> row) { closed = row; });
    dialog = shownDialog(QStringLiteral("invoiceHistory"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(QStringLiteral("invoiceHistory.close"))->click();
    ASSERT_TRUE(settle([&] { return closed.has_value(); }));
    EXPECT_FALSE(*closed);
}
