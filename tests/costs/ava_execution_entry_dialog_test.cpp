#include "costs/ava_execution_entry_dialog.h"

#include "core/format/zarn_format.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_clock.h"
#include "costs/ava_test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

// The dialog's callbacks write into this fixture, so no dialog may outlive it.
class ExecutionEntryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZarnFormat::useCurrency("EUR");
        // The date pickers are a global instance. TearDown sets it and the currency back, so that
        // nothing scripted here reaches the next test.
        ZarnDatePickers::setInstance(pickers);
        window.show();
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT can leave its dialog open. It is closed here
        // while the members its callbacks write to still exist.
        rejectOpenDialogs();
        settle([] { return true; });
        ZarnDatePickers::setInstance(nullptr);
        ZarnFormat::useCurrency(QString());
    }
    // Gives null when no dialog is shown, which the tests assert on first. `kind` decides which
    // fields the dialog has.
    QDialog* ask(const QString& kind, const QString& label)
    {
        ExecutionEntryRequest request;
        request.kind = kind;
        request.label = label;
        // The contracts are deliberately not in code order, so a test can tell whether the dialog
        // keeps the order it was given.
        request.contracts = {
            ZarnRow(QVariantMap{{"id", "c2"}, {"contract_code", "AU-002"}, {"bidder_name", "Probe"}}),
            ZarnRow(QVariantMap{{"id", "c1"}, {"contract_code", "AU-001"}, {"bidder_name", "Muster"}})};
        // The call is counted even when `pick` is empty, so a cancelled choice can be told from a
        // picker that was not opened.
        request.pick = [this](std::function<void(std::optional<ZarnRow>)> picked) {
            ++picks;
            picked(pick);
        };
        ExecutionEntryDialog::ask(
            &window, request,
            [this](std::function<void(std::optional<QString>)> chosen) {
                ++fileDialogs;
                chosen(file);
            },
            [this](std::optional<ExecutionEntryInput> input) {
                // Cancelling answers with an empty value, so `given` alone could not tell a
                // cancelled dialog from one still waiting.
                answered = true;
                given = std::move(input);
            });
        return shownDialog("executionEntry");
    }
    // Gives null for a field this kind of entry does not have, which the tests use to check that
    // it is missing.
    template <class W> W* part(QDialog* dialog, const QString& name)
    {
        return dialog->findChild<W*>("executionEntry." + name);
    }
    // A hidden error label reads as empty, whatever text it may still hold.
    QString error(QDialog* dialog)
    {
        return part<QLabel>(dialog, "error")->isVisible() ? part<QLabel>(dialog, "error")->text() : QString();
    }

    QWidget window;
    std::shared_ptr<ScriptedDatePickers> pickers = std::make_shared<ScriptedDatePickers>();
    std::optional<ZarnRow> pick;
    std::optional<QString> file;
    int picks = 0;
    int fileDialogs = 0;
    bool answered = false;
    std::optional<ExecutionEntryInput> given;
};

} // namespace

TEST_F(ExecutionEntryDialogTest, SaveStaysOpenUntilACostPositionAndANumberAreGiven)
{
    QDialog* dialog = ask("change", "Nachträge");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Nachtrag anlegen");
    // The first contract of the request is preselected, although AU-001 would come first by code.
    EXPECT_EQ(part<QComboBox>(dialog, "contract")->currentText(), "AU-002 · Probe");
    EXPECT_EQ(part<QLineEdit>(dialog, "invoiceNo"), nullptr);
    part<QLineEdit>(dialog, "titleField")->setText("Mehrmengen Beton");
    // Title and amount are already valid, so the missing cost position is the one thing that holds
    // back the save.
    part<QLineEdit>(dialog, "amount")->setText("1.234,50");
    part<QPushButton>(dialog, "save")->click();
    EXPECT_EQ(error(dialog), "Bitte eine Kostenposition zuordnen.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(answered);

    // A cancelled picker keeps the tile as it was.
    part<QPushButton>(dialog, "costItem")->click();
    EXPECT_EQ(part<QLabel>(dialog, "costItem.title")->text(), "ZARNOVA-Kostenposition zuordnen");
    EXPECT_EQ(part<QLabel>(dialog, "costItem.subtitle")->text(), "Pflichtfeld für Controlling");
    pick = ZarnRow(QVariantMap{{"zarn_id", "Z-300"}, {"display_code", "300"}, {"display_title", "Bauwerk"}});
    part<QPushButton>(dialog, "costItem")->click();
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(part<QLabel>(dialog, "costItem.title")->text(), "300 · Bauwerk");
    EXPECT_EQ(part<QLabel>(dialog, "costItem.subtitle")->text(), "Z-300");

    // With the cost position now set, the check gets as far as the amount. A failed save keeps
    // what was typed, as the title below shows.
    part<QLineEdit>(dialog, "amount")->setText("zwölf");
    part<QPushButton>(dialog, "save")->click();
    EXPECT_EQ(error(dialog), "Bitte einen gültigen Betrag eingeben.");
    EXPECT_EQ(part<QLineEdit>(dialog, "titleField")->text(), "Mehrmengen Beton");
    EXPECT_FALSE(answered);

    // Index 1 is the second contract given, so the answer must carry c1.
    part<QComboBox>(dialog, "contract")->setCurrentIndex(1);
    part<QLineEdit>(dialog, "amount")->setText("-20");
    part<QPushButton>(dialog, "save")->click();
    ASSERT_TRUE(settle([&] { return answered; }));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->contractId, "c1");
    EXPECT_EQ(given->title, "Mehrmengen Beton");
    // A negative amount is accepted and handed on as typed text. Turning it into a number is left
    // to the receiver.
    EXPECT_EQ(given->amountText, "-20");
    EXPECT_EQ(given->costItem.text("zarn_id"), "Z-300");
    EXPECT_FALSE(given->documentPath);
}

TEST_F(ExecutionEntryDialogTest, InvoiceFieldsDatesAndDocument)
{
    // Holds the clock until the end of the test. The invoice date defaults to this moment and is
    // handed back with its time, 14:05, although the button shows just the day.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 10, 14, 5));
    QDialog* dialog = ask("invoice", "Rechnungen");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Rechnung anlegen");
    EXPECT_EQ(part<QLineEdit>(dialog, "invoiceNo")->placeholderText(), "z. B. RE-2026-014");
    EXPECT_EQ(part<QPushButton>(dialog, "invoiceDate")->text(), "Rechnungsdatum\n10.03.2026");
    EXPECT_EQ(part<QPushButton>(dialog, "dueDate")->text(), "Fällig am\nNicht festgelegt");

    // The due date's picker starts at the invoice date, within 2000 to 2100; a cancelled one keeps none.
    part<QPushButton>(dialog, "dueDate")->click();
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked[0].initial, QDate(2026, 3, 10));
    EXPECT_EQ(pickers->asked[0].first, QDate(2000, 1, 1));
    EXPECT_EQ(pickers->asked[0].last, QDate(2100, 1, 1));
    EXPECT_EQ(part<QPushButton>(dialog, "dueDate")->text(), "Fällig am\nNicht festgelegt");
    // From here on the scripted picker answers with this day, where the click before got no date.
    pickers->day = QDate(2026, 4, 9);
    part<QPushButton>(dialog, "dueDate")->click();
    EXPECT_EQ(part<QPushButton>(dialog, "dueDate")->text(), "Fällig am\n09.04.2026");

    EXPECT_EQ(part<QLabel>(dialog, "document.name")->text(), "PDF oder Bild zur Rechnung hinzufügen");
    part<QPushButton>(dialog, "document.choose")->click();
    EXPECT_EQ(part<QPushButton>(dialog, "document.choose")->text(), "Dokument hinzufügen");
    file = "/daten/RE-7.pdf";
    part<QPushButton>(dialog, "document.choose")->click();
    EXPECT_EQ(fileDialogs, 2);
    // The tooltip shows just the file name, while the answer at the end carries the whole path.
    EXPECT_EQ(part<QLabel>(dialog, "document.name")->toolTip(), "RE-7.pdf");
    EXPECT_EQ(part<QPushButton>(dialog, "document.choose")->text(), "Ändern");

    pick = ZarnRow(QVariantMap{{"zarn_id", "Z-300"}, {"display_code", "300"}, {"display_title", "Bauwerk"}});
    // An invoice needs its cost position as well, so it is chosen before saving.
    part<QPushButton>(dialog, "costItem")->click();
    part<QLineEdit>(dialog, "amount")->setText("800");
    part<QLineEdit>(dialog, "invoiceNo")->setText("RE-7");
    part<QPushButton>(dialog, "save")->click();
    ASSERT_TRUE(settle([&] { return answered; }));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->invoiceNo, "RE-7");
    EXPECT_EQ(given->invoiceDate, ZarnDateTime::local(2026, 3, 10, 14, 5));
    ASSERT_TRUE(given->dueDate);
    // A picked day comes back as midnight local time, unlike the invoice date that was left at its
    // default.
    EXPECT_EQ(*given->dueDate, ZarnDateTime::local(2026, 4, 9));
    EXPECT_EQ(given->documentPath, "/daten/RE-7.pdf");
}

TEST_F(ExecutionEntryDialogTest, CancelGivesNothing)
{
    QDialog* dialog = ask("daywork", "Regie");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("executionEntry.title") != nullptr, true);
    part<QPushButton>(dialog, "cancel")->click();
    ASSERT_TRUE(settle([&] { return answered; }));
    // Cancelling still calls the answer, but with no input.
    EXPECT_FALSE(given);
}
