/*
 * Drives the dialogs for a partial and a full invoice payment through their widgets. Each test
 * passes an invoice row with just the columns its case needs, works on the dialog found by name
 * and waits for the callback to store the answer in the fixture. The partial dialog checks the
 * amount itself and stays open on a refusal, while the full one only asks about the Skonto.
 * Scripted pickers supply the date.
 */
#include "core/ava/ava_page_rules.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_test_support.h"
#include "costs/invoice_payment_dialogs.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

template <class T> T* paymentPart(QDialog* dialog, const char* name)
{
    return dialog->findChild<T*>(QStringLiteral("invoicePayment.") + QString::fromUtf8(name));
}

class InvoicePaymentDialogsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The expected texts contain the euro sign, so the currency is set here and not left to
        // whatever was in use before.
        ZarnFormat::useCurrency(QStringLiteral("EUR"));
        ZarnDatePickers::setInstance(pickers);
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override
    {
        ZarnDatePickers::setInstance(nullptr);
        rejectOpenDialogs();
        ZarnDatabaseFixture::TearDown();
    }
    // Clears the last answer, opens the dialog and returns it as shown. Callers check for null
    // before touching its parts, and fetch the parts anew for each dialog.
    QDialog* ask(InvoicePayment kind, const QVariantMap& invoice)
    {
        answered = false;
        result.reset();
        InvoicePaymentDialogs::ask(&window, {kind, ZarnRow(invoice)}, [this](std::optional<InvoicePaymentInput> input) {
            answered = true;
            result = std::move(input);
        });
        return shownDialog(QStringLiteral("invoicePayment"));
    }

    std::shared_ptr<ScriptedDatePickers> pickers = std::make_shared<ScriptedDatePickers>();
    QWidget window;
    bool answered = false;
    std::optional<InvoicePaymentInput> result;
};

} // namespace

TEST_F(InvoicePaymentDialogsTest, APartialPaymentOutsideItsRangeKeepsTheDialogOpenWithTheRefusal)
{
    QDialog* dialog = ask(InvoicePayment::partial, {{"payable_gross", 1000}, {"paid_amount", 1250}});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Teilzahlung erfassen");
    EXPECT_EQ(dialog->width(), 420);
    EXPECT_EQ(paymentPart<QLabel>(dialog, "lead")->text(), "Zahlbetrag der Rechnung: 1.000,00 €");
    auto* paid = paymentPart<QLineEdit>(dialog, "paid");
    // The field starts with the amount paid so far, without the thousands separator that the lead
    // text uses. Here 1250 is above the payable 1000, so even the untouched value is refused.
    EXPECT_EQ(paid->text(), "1250,00");
    EXPECT_EQ(paymentPart<QLabel>(dialog, "paid.suffix")->text(), "€");
    auto* refusal = paymentPart<QLabel>(dialog, "paid.refusal");
    auto* confirm = paymentPart<QPushButton>(dialog, "confirm");
    EXPECT_EQ(confirm->text(), "Teilzahlung speichern");
    auto* tile = paymentPart<QPushButton>(dialog, "date");
    EXPECT_EQ(tile->text(), "Zahlungsdatum\n" + AvaPageRules::executionDateLabel(ZarnClock::nowLocal().toIso8601()));

    // The amount must lie strictly between 0 and the payable 1000: 1250 is above it, 1000 would be
    // the full payment, 0 is nothing and "abc" is no number.
    for (const char* text : {"1250,00", "1000", "0", "abc"}) {
        paid->setText(QString::fromUtf8(text));
        confirm->click();
        // Gives a queued close or answer the chance to arrive; otherwise the checks below could
        // pass too early.
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered) << text;
        EXPECT_TRUE(dialog->isVisible()) << text;
        EXPECT_FALSE(refusal->isHidden()) << text;
        EXPECT_EQ(refusal->text(), AvaPageRules::partialPaymentRefusal);
    }
    pickers->day = QDate(2026, 3, 20);
    tile->click();
    EXPECT_EQ(tile->text(), "Zahlungsdatum\n20.03.2026");
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked[0].first, QDate(2000, 1, 1));
    EXPECT_EQ(pickers->asked[0].last, QDate(2100, 1, 1));
    // One cent below the payable amount, the largest partial payment in whole cents.
    paid->setText(QStringLiteral("999,99"));
    confirm->click();
    ASSERT_TRUE(settle([this] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->paidText, "999,99") << "typed amount and picked date kept through the refusals";
    EXPECT_EQ(result->date, ZarnDateTime::local(2026, 3, 20));
}

TEST_F(InvoicePaymentDialogsTest, TheSkontoBoxShowsOnlyWithASkontoAndItsLineFollowsTheBox)
{
    // The line shows 1190 less 23.80, that is 1166.20, while the box is ticked and the full 1190
    // once it is not. The tick at the start comes from skonto_applied. No payable amount is given,
    // so the gross is used.
    QDialog* dialog = ask(
        InvoicePayment::full,
        {{"gross_amount", 1190}, {"skonto_amount", 23.80}, {"skonto_due_date", "2026-04-15"}, {"skonto_applied", 1}});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Vollständige Zahlung bestätigen");
    EXPECT_EQ(dialog->width(), 440);
    auto* box = paymentPart<QCheckBox>(dialog, "skonto");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Skonto bei dieser Zahlung nutzen");
    EXPECT_TRUE(box->isChecked());
    auto* line = paymentPart<QLabel>(dialog, "skonto.line");
    EXPECT_EQ(line->text(), "Zahlbetrag 1.166,20 € · Frist 15.04.2026");
    box->setChecked(false);
    EXPECT_EQ(line->text(), "Zahlbetrag 1.190,00 € · Frist 15.04.2026");
    EXPECT_EQ(paymentPart<QPushButton>(dialog, "confirm")->text(), "Als bezahlt markieren");
    EXPECT_EQ(paymentPart<QLineEdit>(dialog, "paid"), nullptr);
    paymentPart<QPushButton>(dialog, "confirm")->click();
    ASSERT_TRUE(settle([this] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->skonto);

    // The row still says the Skonto was applied, but with an amount of 0 there is nothing to
    // deduct. The amount decides: no box appears and the answer is false despite the stored mark.
    dialog = ask(InvoicePayment::full, {{"gross_amount", 1190}, {"skonto_amount", 0}, {"skonto_applied", 1}});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(paymentPart<QCheckBox>(dialog, "skonto"), nullptr);
    paymentPart<QPushButton>(dialog, "confirm")->click();
    ASSERT_TRUE(settle([this] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->skonto) << "no skonto offered, none used";

    // Cancelling has to yield an empty optional, not an input with the amount and date the dialog
    // started with.
    QDialog* third = ask(InvoicePayment::partial, {{"gross_amount", 100}});
    ASSERT_NE(third, nullptr);
    paymentPart<QPushButton>(third, "cancel")->click();
    ASSERT_TRUE(settle([this] { return answered; }));
    EXPECT_FALSE(result);
}
