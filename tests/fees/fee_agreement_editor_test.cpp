/*
 * Tests the fee agreement dialog from typed text to the stored row. Typed values go into the
 * editor's state, which recalculates the labels at once, while loading, saving and deleting run on
 * a worker and report back through the event loop. The fixture therefore fixes the clock, inserts
 * the project "p1" and alternates between waiting for the worker and delivering events. Widgets
 * are found by object names starting with "fee.edit.", so renaming one in the dialog breaks the
 * lookups here. Amounts are compared as displayed text, with a dot for thousands and a comma for
 * decimals.
 */
#include "core/data/site_records/company_directory_repository.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_clock.h"
#include "fees/fee_agreement_editor.h"
#include "support/database_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

using ZarnTestDatabase::insertRow;

// Stands in for the date dialogs. It records each date request and returns `answer` at once. While
// `answer` is empty, it acts like a user who cancels.
struct AnsweringPickers : ZarnDatePickers {
    std::optional<QDate> answer;
    QList<ZarnDateRequest> asked;
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        asked << request;
        return answer;
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
};

class FeeAgreementEditorTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        ZarnTestDatabase::insertProject("p1");
    }
    // The picker instance and the theme are global, so they are reset here to keep them from
    // reaching the next test. The database goes last.
    void TearDown() override
    {
        ZarnDatePickers::setInstance(nullptr);
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }

    FeeRepository fees{ZarnDatabase::instance()};
    // The fixed date makes the proposed validity predictable: 5 March 2026 plus 30 days is 4 April
    // 2026.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 5, 9, 0)};

    // Without an agreement the dialog starts a new one. It is shown and settled before it is
    // returned, so what it loads at the start has already arrived.
    std::unique_ptr<FeeAgreementEditor> open(std::optional<FeeAgreement> agreement = {}, double vat = 8.1,
                                             const QString& projectId = "p1")
    {
        auto editor = std::make_unique<FeeAgreementEditor>(FeeEditorSetup{.repository = fees,
                                                                          .projectId = projectId,
                                                                          .currency = "CHF",
                                                                          .proposedVat = vat,
                                                                          .agreement = std::move(agreement)});
        editor->show();
        settle();
        return editor;
    }
    // One pass is not enough when a delivered result starts more work. Each round waits for the
    // worker and then delivers its results, so chains of up to five steps can finish.
    static void settle()
    {
        for (int round = 0; round < 5; ++round) {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        }
    }
    // A missing widget is recorded as a failure and null is returned. ASSERT cannot be used in a
    // function that returns a value, so a caller that wants to stop cleanly must assert for
    // itself.
    template <class T> static T* child(const QWidget& editor, const QString& name)
    {
        T* found = editor.findChild<T*>("fee.edit." + name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // Tries a line edit first, then a label, then a button such as "validUntil". The last step
    // goes through child(), so an unknown name is reported as a test failure.
    static QString text(const QWidget& editor, const QString& name)
    {
        if (auto* line = editor.findChild<QLineEdit*>("fee.edit." + name))
            return line->text();
        if (auto* label = editor.findChild<QLabel*>("fee.edit." + name))
            return label->text();
        return child<QAbstractButton>(editor, name)->text();
    }
    // A widget that was never made and one that is hidden both count as not shown. The delete
    // button of a new agreement is therefore looked up directly where its absence matters.
    static bool shown(const QWidget& editor, const QString& name)
    {
        const QWidget* widget = editor.findChild<QWidget*>("fee.edit." + name);
        return widget && widget->isVisibleTo(&editor);
    }
    // Returns the text of the chosen method, or an empty string when no segment is checked.
    static QString checkedMethod(const QWidget& editor)
    {
        for (const QAbstractButton* segment : editor.findChildren<QAbstractButton*>())
            if (segment->objectName().startsWith("fee.edit.method.") && segment->isChecked())
                return segment->text();
        return {};
    }
    FeeAgreement stored(const QString& id) { return fees.agreement(id).value(); }
    // Returns the id sent by the saved signal. The id stays empty when the save does not succeed,
    // so callers can check it before they read the database.
    QString saveThrough(FeeAgreementEditor& editor)
    {
        QString id;
        QObject::connect(&editor, &FeeAgreementEditor::saved, &editor, [&id](const QString& saved) { id = saved; });
        child<QPushButton>(editor, "save")->click();
        settle();
        return id;
    }
    // Inserts the cost item first and then the project's row that refers to it by the id "item-1".
    void costControl(double budget, double calculation)
    {
        insertRow(db(), "zarn_cost_items", {{"zarn_id", "item-1"}, {"name", "Rohbau"}});
        insertRow(db(), "project_cost_control",
                  {{"project_id", "p1"}, {"zarn_id", "item-1"}, {"budget", budget}, {"cost_calculation", calculation}});
    }
};

TEST_F(FeeAgreementEditorTest, ANewDialogOffersTheSiteManagementByTime)
{
    const auto editor = open();
    EXPECT_EQ(editor->windowTitle(), "Honorar berechnen");
    EXPECT_TRUE(editor->isModal());
    EXPECT_EQ(checkedMethod(*editor), "Zeitaufwand + km");
    EXPECT_EQ(text(*editor, "title"), "Bauleitung");
    EXPECT_EQ(text(*editor, "days"), "30");
    EXPECT_EQ(text(*editor, "vat"), "8,1");
    EXPECT_EQ(text(*editor, "validUntil"), "Angebot gültig bis 4.4.2026");
    QStringList ticked;
    int rows = 0;
    for (const QCheckBox* box : editor->findChildren<QCheckBox*>())
        if (box->objectName().startsWith("fee.edit.phase.")) {
            ++rows;
            if (box->isChecked())
                ticked << box->objectName().mid(QString("fee.edit.phase.").size());
        }
    // Seven phases are offered, and a new agreement has 52 and 53 ticked. The time method shows
    // hours for them, while the share fields and the cost base stay out of sight.
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(ticked, QStringList({"52", "53"}));
    EXPECT_TRUE(shown(*editor, "hours.52"));
    EXPECT_FALSE(shown(*editor, "share.52"));
    EXPECT_FALSE(shown(*editor, "costBase"));
    EXPECT_FALSE(shown(*editor, "siaLine"));
    EXPECT_FALSE(editor->findChild<QPushButton*>("fee.edit.delete"));
    EXPECT_EQ(editor->findChild<QScrollArea*>()->size(), QSize(900, 640));
}

TEST_F(FeeAgreementEditorTest, TheSiaExampleCalculatesAsTyped)
{
    const auto editor = open();
    editor->chooseMethod(FeeMethod::costSia);
    ASSERT_TRUE(editor->typeInto("costBase", "1'000'000"));
    ASSERT_TRUE(editor->typeInto("rate", "140"));
    // The effort labels are rounded but the amounts are not built from them. 68.126,80 divided by
    // 140 is 486,62 hours, shown as 486,6, and 486,6 times 140 would give 68.124,00. With 8,1 %
    // VAT, 78.698,20 becomes 85.072,75.
    EXPECT_EQ(text(*editor, "net"), "Netto: 78.698,20 CHF");
    EXPECT_TRUE(text(*editor, "siaLine").contains("(hier p = 0,1678)"));
    EXPECT_EQ(text(*editor, "effort.52"), "486,6 h");
    EXPECT_EQ(text(*editor, "amount.52"), "68.126,80 CHF");
    EXPECT_EQ(text(*editor, "amount.31"), "–");
    EXPECT_EQ(text(*editor, "hours"), "562,1 Stunden");
    EXPECT_EQ(text(*editor, "gross"), "Inkl. MWST: 85.072,75 CHF");
    EXPECT_FALSE(shown(*editor, "discount"));

    // Unticking 53 and a VAT of 0 redraw at once.
    ASSERT_TRUE(editor->tick("53", false));
    ASSERT_TRUE(editor->typeInto("vat", "0"));
    EXPECT_EQ(text(*editor, "net"), "Netto: 68.126,80 CHF");
    EXPECT_EQ(text(*editor, "gross"), "Inkl. MWST: 68.126,80 CHF");
    EXPECT_EQ(text(*editor, "amount.53"), "–");
    EXPECT_EQ(text(*editor, "effort.53"), "");
}

TEST_F(FeeAgreementEditorTest, TimeToSiaKeepsEveryTypedValue)
{
    const auto editor = open();
    ASSERT_TRUE(editor->typeInto("rate", "140"));
    ASSERT_TRUE(editor->typeInto("km", "0,70"));
    ASSERT_TRUE(editor->typeInto("hours.52", "100"));
    ASSERT_FALSE(editor->typeInto("costBase", "1")); // not shown for time
    // 100 hours at 140 give 14.000,00. The time method labels its result as an estimate, which the
    // cost method below does not.
    EXPECT_EQ(text(*editor, "fee"), "Honorar (Schätzung): 14.000,00 CHF");
    EXPECT_EQ(text(*editor, "quantityHead"), "Stunden");
    EXPECT_EQ(text(*editor, "effortHead"), "");

    editor->findChild<QAbstractButton*>("fee.edit.method.costSia")->click();
    EXPECT_EQ(checkedMethod(*editor), "Baukosten (SIA)");
    EXPECT_EQ(text(*editor, "rate"), "140");
    EXPECT_EQ(text(*editor, "km"), "0,70");
    EXPECT_EQ(text(*editor, "quantityHead"), "Anteil");
    EXPECT_EQ(text(*editor, "effortHead"), "Aufwand");
    EXPECT_TRUE(shown(*editor, "share.52"));
    EXPECT_FALSE(shown(*editor, "hours.52"));
    EXPECT_TRUE(shown(*editor, "costBase"));
    EXPECT_TRUE(shown(*editor, "fromControlling"));
    EXPECT_TRUE(shown(*editor, "siaLine"));
    // The cost base is still empty, so the fee is zero even though the rate was carried over. The
    // hours typed earlier do not count for this method.
    EXPECT_EQ(text(*editor, "fee"), "Honorar: 0,00 CHF");

    // Back to time: the hours field is the one made first, with what was typed.
    editor->chooseMethod(FeeMethod::time);
    EXPECT_EQ(text(*editor, "hours.52"), "100");
    // The field keeps the text "0,70" as typed, while the state holds the parsed number.
    EXPECT_DOUBLE_EQ(editor->state().parameters().kmRate, 0.7);
}

TEST_F(FeeAgreementEditorTest, PresetsRefillTheShareAndHoursFields)
{
    const auto editor = open();
    editor->chooseMethod(FeeMethod::lump);
    ASSERT_TRUE(editor->typeInto("share.52", "50"));
    ASSERT_TRUE(editor->typeInto("lump", "10000"));
    editor->applyPreset(FeePhasePreset::allPhases);
    // The preset overwrites the typed 50 with its own share of 29.
    EXPECT_EQ(text(*editor, "share.52"), "29");
    // Phase 31 gets 9 % of the lump sum: 900 of 10000.
    EXPECT_EQ(text(*editor, "amount.31"), "900,00 CHF");
    EXPECT_TRUE(editor->findChild<QCheckBox*>("fee.edit.phase.31")->isChecked());
    editor->findChild<QPushButton*>("fee.edit.preset.site")->click();
    EXPECT_FALSE(editor->findChild<QCheckBox*>("fee.edit.phase.31")->isChecked());
    // A lump sum is spread over the ticked phases by their shares. With 52 at 29 and 53 at 4,5 the
    // total is 33,5, and 10000 times 29 / 33,5 is 8.656,72. The whole sum is therefore always
    // divided among the phases that are left.
    EXPECT_EQ(text(*editor, "amount.52"), "8.656,72 CHF");
}

TEST_F(FeeAgreementEditorTest, TheCostBaseFieldParsesWhatIsTypedIntoTheStore)
{
    // Apostrophes are dropped, and dots count as thousands marks when a decimal comma follows. A
    // single dot is a decimal point, so "1.250" is 1.25 and not 1250. Text that cannot be read as
    // a number, such as "1,250,000" or "12 %", is stored as 0 and does not block the save.
    const std::vector<std::pair<QString, double>> cases{
        {"1'250'000", 1'250'000},
        {"1.250.000,50", 1'250'000.5},
        {"0,062", 0.062},
        {"1.5", 1.5},
        {"1.250", 1.25},
        {"1,250,000", 0},
        {"12 %", 0},
        {"", 0},
    };
    for (const auto& [typed, value] : cases) {
        // Each case opens a new dialog and saves a new agreement, so no value is left over from
        // the case before.
        const auto editor = open();
        editor->chooseMethod(FeeMethod::costPercent);
        ASSERT_TRUE(editor->typeInto("costBase", typed));
        const QString id = saveThrough(*editor);
        ASSERT_FALSE(id.isEmpty()) << typed.toStdString();
        const ordered_json parameters =
            ZarnJson::parse(scalar("SELECT parameters_json FROM fee_agreements WHERE id = ?", {id}).toString());
        EXPECT_DOUBLE_EQ(parameters["costBase"].get<double>(), value) << typed.toStdString();
    }
}

TEST_F(FeeAgreementEditorTest, SavingStoresTheTextsAndClosesWithTrue)
{
    const auto editor = open();
    QDialog::DialogCode closed = QDialog::Rejected;
    QObject::connect(editor.get(), &QDialog::finished, editor.get(),
                     [&closed](int result) { closed = QDialog::DialogCode(result); });
    child<QLineEdit>(*editor, "client")->setText("  Muster Bau AG ");
    // Text that is no number does not reach the row: the stored term is the 30 days the dialog
    // started with.
    ASSERT_TRUE(editor->typeInto("days", "abc"));
    ASSERT_TRUE(editor->typeInto("rate", "120"));
    ASSERT_TRUE(editor->typeInto("hours.52", "10"));
    ASSERT_TRUE(editor->typeInto("vat", "7,7"));
    {
        // While the worker is held, the first save cannot finish, so the saving state and the
        // disabled button can be seen. The block must end before settle(), which waits for the
        // worker to become idle.
        ZarnTestDatabase::HeldWorker held;
        child<QPushButton>(*editor, "save")->click();
        EXPECT_TRUE(editor->saving());
        EXPECT_FALSE(child<QPushButton>(*editor, "save")->isEnabled());
        child<QPushButton>(*editor, "save")->click(); // blocked while the first runs
    }
    settle();
    EXPECT_EQ(closed, QDialog::Accepted);
    // A single row proves that the second click did not save again.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM fee_agreements").toInt(), 1);
    const FeeAgreement saved = fees.agreements("p1").value(0);
    EXPECT_EQ(saved.code, "HA-01");
    EXPECT_EQ(saved.clientName, "Muster Bau AG");
    EXPECT_EQ(saved.paymentDays, 30);
    EXPECT_DOUBLE_EQ(saved.vatPercent, 7.7);
    // 10 hours at 120 give 1200. The client name is stored without the spaces typed around it.
    EXPECT_DOUBLE_EQ(saved.netAmount, 1200);
    EXPECT_EQ(saved.validUntil->date(), QDate(2026, 4, 4));

    // Opened again: its title and values; a negative term is kept as typed.
    const auto again = open(saved);
    EXPECT_EQ(again->windowTitle(), "Honorar HA-01");
    EXPECT_EQ(text(*again, "vat"), "7,7");
    EXPECT_EQ(text(*again, "hours.52"), "10");
    ASSERT_TRUE(again->typeInto("days", "-5"));
    // Saving an opened agreement keeps its id and its code, so the row is updated and no second
    // one is added.
    EXPECT_EQ(saveThrough(*again), saved.id);
    EXPECT_EQ(stored(saved.id).paymentDays, -5);
    EXPECT_EQ(stored(saved.id).code, "HA-01");
}

TEST_F(FeeAgreementEditorTest, AFailedSaveSaysSoAndStaysOpen)
{
    // This project was never inserted, which makes the save fail in the repository and not in the
    // dialog's own checks.
    const auto editor = open({}, 8.1, "no-such-project");
    QStringList messages;
    QObject::connect(editor->snackBar(), &ZarnSnackBar::shown, editor.get(),
                     [&messages](const QString& text) { messages << text; });
    child<QPushButton>(*editor, "save")->click();
    settle();
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Speichern fehlgeschlagen: ")) << messages.first().toStdString();
    // The button has to be usable again after a failure, so that the user can retry with the
    // values still in the dialog.
    EXPECT_TRUE(child<QPushButton>(*editor, "save")->isEnabled());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM fee_agreements").toInt(), 0);
}

TEST_F(FeeAgreementEditorTest, DeletingIsRefusedWhileAnInvoiceWasSent)
{
    FeeAgreement input;
    input.projectId = "p1";
    input.title = "Bauleitung";
    const QString id = fees.saveAgreement(input);
    // An invoice with the status "sent" blocks the deletion. The same invoice as a draft does not,
    // as the second click shows.
    insertRow(
        db(), "fee_invoices",
        {{"id", "inv-1"}, {"agreement_id", id}, {"project_id", "p1"}, {"invoice_no", "RE-1"}, {"status", "sent"}});
    const auto editor = open(stored(id));
    QStringList messages;
    QObject::connect(editor->snackBar(), &ZarnSnackBar::shown, editor.get(),
                     [&messages](const QString& text) { messages << text; });
    auto* remove = child<QPushButton>(*editor, "delete");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->text(), "Löschen");
    remove->click();
    settle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(
        messages,
        QStringList({"Zu diesem Honorar gibt es bereits versendete Rechnungen – es kann nicht gelöscht werden."}));
    // The message alone would not prove the refusal, so the agreement is also looked up in the
    // database.
    EXPECT_TRUE(fees.agreement(id).has_value());

    db().execute("UPDATE fee_invoices SET status = 'draft'");
    remove->click();
    settle();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_FALSE(fees.agreement(id).has_value());
}

TEST_F(FeeAgreementEditorTest, TheCostBaseComesFromControlling)
{
    const auto editor = open();
    QList<ZarnSnackBar::Shown> shownMessages;
    // The signal carries the text, but the duration is kept in the snack bar's own message list.
    // The list is copied when the signal fires.
    QObject::connect(editor->snackBar(), &ZarnSnackBar::shown, editor.get(),
                     [&] { shownMessages = editor->snackBar()->messages(); });
    editor->chooseMethod(FeeMethod::costSia);
    child<QPushButton>(*editor, "fromControlling")->click();
    settle();
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_EQ(shownMessages.first().text, "Im Kostencontrolling ist noch kein Budget und keine Kalkulation erfasst.");
    EXPECT_EQ(shownMessages.first().milliseconds, 4000);
    EXPECT_EQ(text(*editor, "costBase"), "");

    // With a budget of 0 the cost calculation is used. The value is written without thousands
    // marks, as "850000", and it also reaches the state, so the SIA line is recalculated.
    costControl(0, 850'000);
    child<QPushButton>(*editor, "fromControlling")->click();
    settle();
    EXPECT_EQ(text(*editor, "costBase"), "850000");
    EXPECT_FALSE(child<QLineEdit>(*editor, "costBase")->hasSelectedText());
    EXPECT_DOUBLE_EQ(editor->state().parameters().costBase, 850'000);
    EXPECT_TRUE(text(*editor, "siaLine").contains("(hier p = "));
}

TEST_F(FeeAgreementEditorTest, ClientsOfTheProjectCompleteTheClientField)
{
    CompanyDirectoryRepository directory;
    directory.addParticipant("p1", "Muster Bau AG", "info@muster.ch", ProjectCompanyRole::client, {});
    directory.addParticipant("p1", "Holzbau AG", "holz@example.ch", ProjectCompanyRole::contractor, "Holzbau");
    // The contractor was added second but is expected at index 0, so the list does not follow the
    // order of insertion. The assertion on the name guards this position.
    const Company muster = directory.companies().value(1);
    ASSERT_EQ(muster.name, "Muster Bau AG");
    directory.saveCompany(muster.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          QString("Hauptstrasse 1, 8000 Zürich"), QString("CH")));

    const auto editor = open();
    // The directory holds two companies for the project, but the contractor is left out of the
    // list, and picking it by name answers false.
    ASSERT_EQ(editor->clients().size(), 1);
    EXPECT_FALSE(editor->pickClient("Holzbau AG"));
    ASSERT_TRUE(editor->pickClient("Muster Bau AG"));
    EXPECT_EQ(text(*editor, "client"), "Muster Bau AG");
    // The address is stored as one text and split for the form: "Hauptstrasse 1, 8000 Zürich"
    // fills the street before the comma and the postcode with the city after it.
    EXPECT_EQ(text(*editor, "street"), "Hauptstrasse 1");
    EXPECT_EQ(text(*editor, "zipCity"), "8000 Zürich");
    EXPECT_EQ(text(*editor, "country"), "CH");
    EXPECT_EQ(text(*editor, "email"), "info@muster.ch");
    EXPECT_EQ(editor->state().street, "Hauptstrasse 1");

    // A dialog closed before the companies arrive ignores them.
    std::unique_ptr<FeeAgreementEditor> late;
    {
        // Holding the worker keeps the company list from arriving before reject() has closed the
        // dialog. After the release the result comes in late, and the client list must stay empty.
        ZarnTestDatabase::HeldWorker held;
        late = std::make_unique<FeeAgreementEditor>(FeeEditorSetup{.repository = fees, .projectId = "p1"});
        late->reject();
    }
    settle();
    EXPECT_TRUE(late->clients().isEmpty());
}

TEST_F(FeeAgreementEditorTest, TheValidityPickerRunsFrom2020To2100)
{
    auto pickers = std::make_shared<AnsweringPickers>();
    // Installed before the dialog opens. TearDown() removes it again.
    ZarnDatePickers::setInstance(pickers);
    const auto editor = open();
    child<QPushButton>(*editor, "validUntil")->click();
    ASSERT_EQ(pickers->asked.size(), 1);
    EXPECT_EQ(pickers->asked.first().initial, QDate(2026, 4, 4));
    EXPECT_EQ(pickers->asked.first().first, QDate(2020, 1, 1));
    EXPECT_EQ(pickers->asked.first().last, QDate(2100, 1, 1));
    // A cancelled picker must leave the old date in place.
    EXPECT_EQ(text(*editor, "validUntil"), "Angebot gültig bis 4.4.2026"); // cancelled

    pickers->answer = QDate(2026, 12, 1);
    child<QPushButton>(*editor, "validUntil")->click();
    EXPECT_EQ(text(*editor, "validUntil"), "Angebot gültig bis 1.12.2026");
    const QString id = saveThrough(*editor);
    EXPECT_EQ(stored(id).validUntil->date(), QDate(2026, 12, 1));
}

TEST_F(FeeAgreementEditorTest, ThePageEditProposesTheVatAndReloadsAfterASave)
{
    struct Case {
        QString profile;
        QString company;
        QString vat;
    };
    // The project's country profile wins over the company's country, so CH with a DE company
    // proposes 8,1. An empty profile falls back to the company, which gives 19,0 for DE. A country
    // without a rate of its own here, such as FR, gets 8,1.
    for (const Case& c : std::vector<Case>{
             {"CH", "DE", "8,1"}, {"AT", "", "20,0"}, {"DE", "", "19,0"}, {"", "DE", "19,0"}, {"FR", "", "8,1"}}) {
        // The reload callback captures this counter by reference, so the dialog is cancelled and
        // settled before the iteration ends. Cancelling must not reload the page.
        int reloads = 0;
        const FeePageEdit page{.projectId = "p1",
                               .countryProfile = c.profile,
                               .companyCountry = c.company,
                               .reload = [&reloads] { ++reloads; }};
        QPointer<FeeAgreementEditor> editor = page.edit(fees);
        settle();
        ASSERT_TRUE(editor);
        EXPECT_EQ(text(*editor, "vat"), c.vat) << c.profile.toStdString();
        child<QPushButton>(*editor, "cancel")->click();
        settle();
        EXPECT_EQ(reloads, 0);
    }
    int reloads = 0;
    const FeePageEdit page{.projectId = "p1", .reload = [&reloads] { ++reloads; }};
    QPointer<FeeAgreementEditor> editor = page.edit(fees);
    settle();
    child<QPushButton>(*editor, "save")->click();
    settle();
    EXPECT_EQ(reloads, 1);
    // processEvents() outside a running event loop leaves deferred deletions waiting, so they are
    // sent explicitly. Without this the QPointer would still point to the closed dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor); // gone once closed
}

} // namespace
