/*
 * Exercises the invoice details editor from the page state down to the stored row: live sums,
 * deduction cards, date fields, the locked view and saving. The fixture books an invoice that
 * exactly uses up its contract and opens the editor as a child of a visible window. Typing is
 * simulated through the edit signals, after which the summary is read back as plain label texts.
 * Loading and saving go through a worker, so tests wait for the store before they check the
 * editor, the database or the page's reload counter.
 */
#include "costs/controlling/invoice_details_editor.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/ui/zarn_date_pickers.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "costs/invoice_editor_host.h"
#include "shell/shell_support.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

// Answers each date picker with the next day of the list (none: cancelled) and keeps the requests.
class ListedDays : public ZarnDatePickers {
public:
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        // Recorded before answering, so a cancelled request takes up an index too.
        asked.append(request);
        // Each call uses up one day, so the list has to be in the order in which the pickers are
        // opened. The explicit optional is needed because nullopt and QDate share no common type.
        return days.isEmpty() ? std::nullopt : std::optional<QDate>(days.takeFirst());
    }
    // Range and time requests are answered as cancelled; the tests here use single days.
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
    QList<QDate> days;
    QList<ZarnDateRequest> asked;
};

class InvoiceDetailsEditorTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        // The Austrian profile is what lets an open invoice start with 20 % VAT although it was
        // stored with 0.
        UnifiedCoreRepository(service()).saveProjectProfile(
            project, UnifiedCore::ProjectStandardProfile::forCountry(QStringLiteral("AT")));
        // Contract and invoice are both 10000, so any increase of the net amount shows up as
        // over-billing at once.
        const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau AG"), 10000);
        invoice = CostControllingRepository(service()).createAvaExecutionEntry(
            chain.contractId, item, QStringLiteral("invoice"), project, QStringLiteral("Abschlag"), 10000);
        window.resize(1280, 800);
        window.show();
        state.setHost(&host);
    }
    void TearDown() override
    {
        // The editor is a child of the window, but it is removed here while the database still
        // exists. The pointer is already null when the test has closed the editor.
        if (editor)
            delete editor.data();
        // Drops a picker installed by a test, so that it does not answer requests in the next one.
        ZarnDatePickers::setInstance(nullptr);
        ZarnDatabaseFixture::TearDown();
    }
    void open()
    {
        state.editInvoiceDetails(invoice);
        // The editor appears some time after the request, so the search is repeated until it is
        // found and visible.
        settle([this] {
            editor = window.findChild<InvoiceDetailsEditor*>();
            return editor && editor->isVisible();
        });
        ASSERT_TRUE(editor);
    }
    template <class T> T* child(const QString& name) { return editor->findChild<T*>(name); }
    void type(const QString& name, const QString& text)
    {
        QLineEdit* field = child<QLineEdit>(name);
        ASSERT_TRUE(field) << name.toStdString();
        // setText does not emit textEdited, the signal Qt reserves for user input, so it is sent
        // by hand. Without it the editor would not be told of the change as it is by a real
        // keystroke.
        field->setText(text);
        emit field->textEdited(text);
    }
    // The texts of the summary panel's lines, in their order.
    QStringList summaryTexts()
    {
        // The labels are looked up afresh on each call, so the list reflects the lines as they are
        // after the latest edit.
        QStringList texts;
        for (QLabel* label : child<QWidget>("invoice.summary.lines")->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }
    void waitForStore()
    {
        // Lets the worker finish first, then gives its answer a chance to reach the editor.
        ZarnAsync::waitForIdle();
        settle([] { return true; });
    }

    CostFixture fixture{service(), project};
    QString invoice;
    // Declared before the host, which keeps its address, and therefore destroyed after it.
    QWidget window;
    EditorHost host{&window};
    AvaPageState state{AvaProject{project, QStringLiteral("24-001"), QStringLiteral("Projekt")}};
    QPointer<InvoiceDetailsEditor> editor;
};

TEST(InvoiceDetailsEditorSizeTest, TheContentFollowsTheWindowWithinItsBounds)
{
    // The expected sizes fit the window less 96 in width and 210 in height, held between 760 x 380
    // and 1100 x 720. For 1280 x 800 that is 1184 cut to 1100, and 590; for 700 x 400 it is 604
    // and 190, both raised to the minimum.
    EXPECT_EQ(InvoiceDetailsEditor::contentSize({1280, 800}), QSize(1100, 590));
    EXPECT_EQ(InvoiceDetailsEditor::contentSize({1000, 700}), QSize(904, 490));
    EXPECT_EQ(InvoiceDetailsEditor::contentSize({700, 400}), QSize(760, 380));
    EXPECT_EQ(InvoiceDetailsEditor::contentSize({2560, 1440}), QSize(1100, 720));
}

TEST_F(InvoiceDetailsEditorTest, EveryKeystrokeRedrawsTheSummaryAndTheSaveReloadsThePage)
{
    open();
    EXPECT_EQ(child<QLineEdit>("invoice.vat")->text(), "20,0");
    EXPECT_EQ(child<QLineEdit>("invoice.performance")->text(), "10.000,00");
    // An open invoice has no lock notice at all; the widget is absent, not hidden.
    EXPECT_FALSE(child<QWidget>("invoice.lock"));
    EXPECT_TRUE(child<QLabel>("invoice.deductions.empty")->isVisible());
    type("invoice.discount", "5");
    // 5 % off 10000 leaves 9500.
    EXPECT_TRUE(summaryTexts().contains("9.500,00 €"));
    QToolButton* add = child<QToolButton>("invoice.addDeduction");
    EXPECT_EQ(add->toolTip(), "Abzug hinzufügen");
    QStringList menu;
    for (QAction* action : add->menu()->actions())
        menu << action->text();
    EXPECT_EQ(menu, (QStringList{"Baureinigung", "Baureklame", "Baustrom", "Bauwasser", "Bauversicherung",
                                 "Haftrücklass / Sicherheitseinbehalt", "Sonstige Umlage"}));
    add->menu()->actions().front()->trigger();
    // The new card is not expected until pending events have run, and the lookups below depend on
    // it.
    settle([] { return true; });
    EXPECT_FALSE(child<QLabel>("invoice.deductions.empty")->isVisible());
    type("invoice.deduction.0.rate", "1");
    // The rate applies to the sum after the discount: 1 % of 9500 is 95.
    EXPECT_EQ(child<QLabel>("invoice.deduction.0.amount")->text(), "95,00 €");
    const QStringList texts = summaryTexts();
    // The chain continues from there: 9500 less 95 is 9405 net, 20 % VAT on that is 1881, and
    // together they make 11286.
    EXPECT_TRUE(texts.contains("9.405,00 €"));
    EXPECT_TRUE(texts.contains("1.881,00 €"));
    EXPECT_TRUE(texts.contains("11.286,00 €"));
    EXPECT_TRUE(texts.contains("Gespeicherter Zahlbetrag ohne Skonto"));
    // Ticking the box changes which payment amount is labelled as the stored one, so it is
    // unticked again before the save.
    child<QCheckBox>("invoice.skontoUsed")->setChecked(true);
    EXPECT_TRUE(summaryTexts().contains("Gespeicherter Zahlbetrag mit Skonto"));
    child<QCheckBox>("invoice.skontoUsed")->setChecked(false);

    // Discount and deduction still apply: 11000 less 5 % is 10450, less 1 % is 10345.50, which is
    // 345.50 above the contract value of 10000.
    type("invoice.performance", "11000");
    QLabel* notice = child<QLabel>("invoice.summary.overBilling");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(),
              "Überrechnung: Der kumulierte geprüfte Betrag liegt 345,50 € über dem aktuellen Auftragswert.");
    type("invoice.performance", "10000");
    // Back at 10000 the net is 9405, below the contract value, and the notice is removed
    // altogether.
    EXPECT_FALSE(child<QLabel>("invoice.summary.overBilling"));

    child<QPushButton>("invoice.save")->click();
    // Closing while the store has not answered waits for the answer.
    editor->reject();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    waitForStore();
    // The earlier reject did not close the editor; it goes away after the store has answered.
    settle([this] { return editor.isNull(); });
    EXPECT_TRUE(editor.isNull());
    // One reload for the save, and none extra for the attempt to close in between.
    EXPECT_EQ(state.reloadCounter(), 1);
    const ZarnRow row =
        db().rawQuery(QStringLiteral("SELECT approved_net, gross_amount FROM ava_invoices WHERE id = ?"), {invoice})
            .front();
    // The approved net is the amount after discount and deduction, not the 10000 that was entered.
    EXPECT_DOUBLE_EQ(row.real("approved_net"), 9405);
    EXPECT_DOUBLE_EQ(row.real("gross_amount"), 11286);
}

TEST_F(InvoiceDetailsEditorTest, ARefusedSaveKeepsTheDialogAndEveryInput)
{
    open();
    type("invoice.performance", "12000");
    child<QLineEdit>("invoice.number")->setText(QStringLiteral("AR-9"));
    emit child<QLineEdit>("invoice.number")->textEdited(QStringLiteral("AR-9"));
    // Released by someone else while the dialog was open.
    db().execute(QStringLiteral("UPDATE ava_invoices SET status = 'approved' WHERE id = ?"), {invoice});
    // The editor was opened while the invoice was still editable, so it offers the button, and the
    // refusal comes from the store.
    child<QPushButton>("invoice.save")->click();
    waitForStore();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    QLabel* error = child<QLabel>("invoice.error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(),
              "Speichern fehlgeschlagen: Freigegebene, bezahlte oder stornierte Rechnungen sind revisionssicher "
              "gesperrt.");
    // The text is exactly as typed, without the grouping and decimals a loaded amount gets, so the
    // fields were not refilled from the database.
    EXPECT_EQ(child<QLineEdit>("invoice.performance")->text(), "12000");
    EXPECT_EQ(child<QLineEdit>("invoice.number")->text(), "AR-9");
    // Enabled again, so the user can retry or copy the input out.
    EXPECT_TRUE(child<QPushButton>("invoice.save")->isEnabled());
    EXPECT_EQ(state.reloadCounter(), 0);
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT amount FROM ava_invoices WHERE id = ?"), {invoice}).toDouble(),
                     10000);
}

TEST_F(InvoiceDetailsEditorTest, AClosedReviewOpensFadedWithoutPointerAndOnlyCloses)
{
    // Set before opening, because the editor decides on its locked form from the loaded status.
    db().execute(QStringLiteral("UPDATE ava_invoices SET status = 'paid' WHERE id = ?"), {invoice});
    open();
    EXPECT_TRUE(child<QLabel>("invoice.lock.text")->text().startsWith("Revisionssicher gesperrt: "));
    // A locked invoice gets no save button at all, just the one to close.
    EXPECT_FALSE(child<QPushButton>("invoice.save"));
    EXPECT_EQ(child<QPushButton>("invoice.close")->text(), "Schließen");
    QWidget* fields = child<QWidget>("invoice.fields");
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(fields->graphicsEffect());
    ASSERT_TRUE(faded);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.82);
    // In Qt this attribute also keeps the mouse from the child widgets, so one flag covers all the
    // fields in the container.
    EXPECT_TRUE(fields->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Mouse transparency does not stop the Tab key, so the field must refuse keyboard focus as
    // well.
    EXPECT_EQ(child<QLineEdit>("invoice.performance")->focusPolicy(), Qt::NoFocus);
    // The stored VAT of 0 stays: a locked invoice shows what it has.
    EXPECT_EQ(child<QLineEdit>("invoice.vat")->text(), "0,0");
    child<QPushButton>("invoice.close")->click();
    settle([this] { return editor.isNull(); });
    EXPECT_EQ(state.reloadCounter(), 0);
}

TEST_F(InvoiceDetailsEditorTest, DatePickersStartOnTheDayBeforeAndAClearedDateIsGone)
{
    // Shared, so the test can queue days and read the requests after the editor has been handed
    // the picker.
    auto days = std::make_shared<ListedDays>();
    ZarnDatePickers::setInstance(days);
    db().execute(QStringLiteral("UPDATE ava_invoices SET invoice_date = '2026-02-20T08:00:00' WHERE id = ?"),
                 {invoice});
    open();
    auto* due = child<QPushButton>("invoice.due");
    auto* skontoDue = child<QPushButton>("invoice.skontoDue");
    EXPECT_EQ(due->text(), "Nicht festgelegt");
    EXPECT_FALSE(child<QToolButton>("invoice.due.clear")->isVisible());

    // Cancelled: nothing changes. The skonto date starts on the invoice date without a due date.
    skontoDue->click();
    ASSERT_EQ(days->asked.size(), 1);
    EXPECT_EQ(days->asked[0].initial, QDate(2026, 2, 20));
    EXPECT_EQ(days->asked[0].first, QDate(2000, 1, 1));
    EXPECT_EQ(days->asked[0].last, QDate(2100, 1, 1));
    EXPECT_EQ(skontoDue->text(), "Nicht festgelegt");

    // Taken in click order: the first day goes to the due date, the second to the skonto date.
    days->days = {QDate(2026, 3, 20), QDate(2026, 3, 10)};
    due->click();
    EXPECT_EQ(due->text(), "20.03.2026");
    EXPECT_TRUE(child<QToolButton>("invoice.due.clear")->isVisible());
    skontoDue->click();
    // Index 2 is the third request, after the cancelled one and the due date. With a due date set,
    // the picker starts there and no longer on the invoice date.
    EXPECT_EQ(days->asked[2].initial, QDate(2026, 3, 20));
    EXPECT_EQ(skontoDue->text(), "10.03.2026");
    EXPECT_EQ(child<QLabel>("invoice.summary.skontoDue")->text(), "bei Zahlung bis 10.03.2026");

    child<QToolButton>("invoice.skontoDue.clear")->click();
    EXPECT_EQ(skontoDue->text(), "Nicht festgelegt");
    // The summary line disappears with the date, and the due date set earlier is left alone.
    EXPECT_FALSE(child<QLabel>("invoice.summary.skontoDue"));
    EXPECT_FALSE(editor->state().skontoDueDate());
    EXPECT_EQ(ZarnFormat::date(*editor->state().dueDate()), "20.03.2026");
}

TEST_F(InvoiceDetailsEditorTest, ACardFollowsItsKindAndBasisAndKeepsWhatWasTyped)
{
    open();
    QToolButton* add = child<QToolButton>("invoice.addDeduction");
    add->menu()->actions().back()->trigger(); // "Sonstige Umlage": a fixed amount
    const auto choose = [this](const QString& name, const QString& code) {
        auto* combo = child<QComboBox>(name);
        // Changing the index in code does not emit activated, which Qt sends for a user's choice,
        // so it is emitted by hand. The wait afterwards allows for the card being rebuilt, which
        // makes widget pointers fetched earlier unusable.
        combo->setCurrentIndex(combo->findData(code));
        emit combo->activated(combo->currentIndex());
        settle([] { return true; });
    };
    // Searches the card again on each call, since changing its kind or basis can replace the
    // labels.
    const auto captions = [this] {
        QStringList texts;
        for (QLabel* label : child<QWidget>("invoice.deduction.0")->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    EXPECT_TRUE(captions().contains("Betrag"));
    type("invoice.deduction.0.rate", "250");
    EXPECT_EQ(child<QLabel>("invoice.deduction.0.amount")->text(), "250,00 €");
    choose("invoice.deduction.0.basis", "custom");
    ASSERT_TRUE(child<QLineEdit>("invoice.deduction.0.customBase"));
    type("invoice.deduction.0.customBase", "4000");
    choose("invoice.deduction.0.kind", "percent");
    EXPECT_TRUE(captions().contains("Satz"));
    // The number survives the change from amount to percent, although its meaning is now a rate.
    EXPECT_EQ(child<QLineEdit>("invoice.deduction.0.rate")->text(), "250");
    type("invoice.deduction.0.rate", "2");
    // 2 % of the custom base of 4000 is 80.
    EXPECT_EQ(child<QLabel>("invoice.deduction.0.amount")->text(), "80,00 €");
    choose("invoice.deduction.0.basis", "after_discount");
    EXPECT_FALSE(child<QLineEdit>("invoice.deduction.0.customBase"));
    // The base is now the sum after discount. No discount is entered, so 2 % of the full 10000
    // gives 200.
    EXPECT_EQ(child<QLabel>("invoice.deduction.0.amount")->text(), "200,00 €");
    choose("invoice.deduction.0.basis", "custom");
    // The field had been removed in between, so the typed base must be kept outside the widget.
    EXPECT_EQ(child<QLineEdit>("invoice.deduction.0.customBase")->text(), "4000");
    child<QToolButton>("invoice.deduction.0.remove")->click();
    settle([] { return true; });
    EXPECT_FALSE(child<QWidget>("invoice.deduction.0"));
    EXPECT_TRUE(child<QLabel>("invoice.deductions.empty")->isVisible());
}

TEST_F(InvoiceDetailsEditorTest, AMissingInvoiceOpensNothing)
{
    bool called = false;
    InvoiceDetailsEditor::edit(&window, {QStringLiteral("no-such-invoice"), project}, [&](bool) { called = true; });
    // The load has to finish first; otherwise the two checks below would hold simply because
    // nothing had happened yet.
    waitForStore();
    EXPECT_FALSE(window.findChild<InvoiceDetailsEditor*>());
    // The callback stays silent too, so a caller cannot count on it when the invoice does not
    // exist.
    EXPECT_FALSE(called);
}

} // namespace
