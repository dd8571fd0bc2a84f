/*
 * Drives the invoice editor without a user interface: the store reads an invoice, the state turns
 * it into text fields and live summary lines, and the store saves what the state hands back. Tests
 * type into fields by key, compare the summary at once, then save and read the stored row or open
 * the invoice again. Opening also mixes in proposals, namely the country's VAT rate and the
 * project's deduction templates, and much of the code checks when these must stay out. Status is
 * often set directly in the database to reach a locked invoice without the approval steps.
 */
#include "core/data/controlling/invoice_editor_state.h"
#include "core/data/controlling/invoice_editor_store.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;
// The opening time is passed in as a fixed value, so the editor's state does not depend on the day
// the tests run.
const ZarnDateTime now = ZarnDateTime::local(2026, 4, 2, 9, 30);

// A missing key gives a marker text instead of an empty string, because an empty string is a
// normal value for a field.
QString fieldOf(const InvoiceEditorState& state, const QString& key)
{
    for (const auto& [name, text] : state.fields())
        if (name == key)
            return text;
    return QStringLiteral("<none>");
}

std::optional<InvoiceSummaryLine> lineOf(const InvoiceEditorState& state, const QString& label)
{
    for (const InvoiceSummaryLine& line : state.summary())
        if (line.label == label)
            return line;
    return std::nullopt;
}

// A missing line and a line without an amount both give -1e9. A comparison then fails clearly,
// where a 0 could pass for a real amount.
double amountOf(const InvoiceEditorState& state, const QString& label)
{
    const std::optional<InvoiceSummaryLine> line = lineOf(state, label);
    return line && line->amount ? *line->amount : -1e9;
}

// Sets up an Austrian project with an order value of 10,000. The over-billing test relies on
// exactly that value, and the VAT figures on Austria's 20 %.
class InvoiceEditorTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        country(QStringLiteral("AT"));
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 10000);
    }
    void country(const QString& code)
    {
        UnifiedCoreRepository(service()).saveProjectProfile(project,
                                                            UnifiedCore::ProjectStandardProfile::forCountry(code));
    }
    // The default rate of 0 on an invoice not yet reviewed leaves room for the country's proposal.
    // Pass another rate to test a stored one.
    QString invoice(double amount, const QString& status = QStringLiteral("received"), double vatPct = 0)
    {
        return repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                  QStringLiteral("Abschlag"), amount,
                                                  {.status = status, .vatPct = vatPct});
    }
    void setStatus(const QString& invoiceId, const QString& status)
    {
        // Bypasses the repository on purpose: no decisions are needed, and no audit event or
        // snapshot is written. The invoice is locked, but its figures were never reviewed.
        db().execute(QStringLiteral("UPDATE ava_invoices SET status = ? WHERE id = ?"), {status, invoiceId});
    }
    InvoiceEditorState open(const QString& invoiceId)
    {
        const std::optional<InvoiceEditorSource> source = store.read(invoiceId, project);
        EXPECT_TRUE(source.has_value());
        // If the invoice is not found, the test is marked as failed and goes on with an empty
        // source instead of reading a missing value.
        return InvoiceEditorState::open(source.value_or(InvoiceEditorSource()), now);
    }
    ZarnRow stored(const QString& invoiceId)
    {
        return db().rawQuery(QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), {invoiceId}).front();
    }
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    InvoiceEditorStore store{service()};
    CostFixture::Chain chain;
};

// Needs no database, since the conversions are static functions of the state.
TEST(InvoiceEditorFormsTest, StoredNumbersFillTheFieldsAndTypedOnesAreRead)
{
    EXPECT_EQ(InvoiceEditorState::formA(1234.5), "1.234,50");
    // Zero and no value both leave an amount field blank, so the two cannot be told apart from the
    // field.
    EXPECT_EQ(InvoiceEditorState::formA(0), "");
    EXPECT_EQ(InvoiceEditorState::formA(std::nullopt), "");
    EXPECT_EQ(InvoiceEditorState::formA(1234567.891), "1.234.567,89");
    // Rates keep one decimal and show 0 as "0,0". Unlike an empty amount, a rate of 0 is a
    // meaningful entry, as in reverse charge.
    const std::pair<double, const char*> formB[] = {{19, "19,0"}, {8.1, "8,1"}, {0, "0,0"}, {7.7, "7,7"}, {20, "20,0"}};
    for (const auto& [value, text] : formB)
        EXPECT_EQ(InvoiceEditorState::formB(value), QString::fromUtf8(text)) << value;
    // A dot can group thousands or mark decimals: "1.234" is read as 1234, but "1234.50" as
    // 1234.5. Text that is no number gives 0 and raises no error.
    const std::pair<const char*, double> typed[] = {{"1.234,50", 1234.5},
                                                    {"1234.50", 1234.5},
                                                    {"1'234.50", 1234.5},
                                                    {"1234,5", 1234.5},
                                                    {"abc", 0},
                                                    {"", 0},
                                                    {"  ", 0},
                                                    {"1.234", 1234}};
    for (const auto& [text, value] : typed)
        EXPECT_DOUBLE_EQ(InvoiceEditorState::val(QString::fromUtf8(text)), value) << text;
}

TEST_F(InvoiceEditorTest, DiscountAndCleaningShowLiveAndTheSaveStoresTheStoresOwnFigures)
{
    const QString id = invoice(10000);
    InvoiceEditorState state = open(id);
    EXPECT_EQ(fieldOf(state, "invoice.performance"), "10.000,00");
    EXPECT_EQ(fieldOf(state, "invoice.vat"), "20,0");
    EXPECT_EQ(fieldOf(state, "invoice.kind"), "Teilrechnung");
    // The discount is a percentage unless its kind is changed, so this takes 500 off 10,000.
    state.set(QStringLiteral("invoice.discount"), QStringLiteral("5"));
    state.addDeduction(QStringLiteral("baureinigung"));
    EXPECT_EQ(fieldOf(state, "invoice.deduction.0.label"), "Baureinigung");
    EXPECT_EQ(fieldOf(state, "invoice.deduction.0.kind"), "percent");
    EXPECT_EQ(fieldOf(state, "invoice.deduction.0.basis"), "after_discount");
    state.set(QStringLiteral("invoice.deduction.0.rate"), QStringLiteral("1"));
    state.set(QStringLiteral("invoice.number"), QStringLiteral("  AR-7 "));

    // The basis is the net after discount: 1 % of 9,500 is 95, not 1 % of 10,000. That leaves
    // 9,405, plus 1,881 VAT, which is 11,286 gross.
    EXPECT_DOUBLE_EQ(state.deductionAmount(0), 95);
    // There is only one deduction. An index past the end gives 0 rather than an error.
    EXPECT_DOUBLE_EQ(state.deductionAmount(1), 0);
    EXPECT_DOUBLE_EQ(amountOf(state, "Nachlass"), -500);
    EXPECT_DOUBLE_EQ(amountOf(state, "Abzüge / Umlagen"), -95);
    EXPECT_DOUBLE_EQ(amountOf(state, "Geprüft kumuliert netto"), 9405);
    EXPECT_DOUBLE_EQ(amountOf(state, "Umsatzsteuer"), 1881);
    EXPECT_DOUBLE_EQ(amountOf(state, "Rechnung brutto"), 11286);
    EXPECT_EQ(lineOf(state, "Rechnung brutto")->tone, InvoiceSummaryLine::Tone::blue);
    EXPECT_EQ(lineOf(state, "Nachlass")->tone, InvoiceSummaryLine::Tone::orange);

    store.save(project, state.saveArguments());
    const ZarnRow row = stored(id);
    // The stored figures match those shown before the save, so the live calculation and the stored
    // one have to be changed together.
    EXPECT_DOUBLE_EQ(row.real("approved_net"), 9405);
    EXPECT_DOUBLE_EQ(row.real("gross_amount"), 11286);
    EXPECT_EQ(row.text("invoice_no"), "AR-7");
    const ZarnRows deductions = db().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_deductions"));
    ASSERT_EQ(deductions.size(), 1);
    EXPECT_TRUE(deductions.front().text("id").startsWith(id + "-ded-0-"))
        << deductions.front().text("id").toStdString();
    EXPECT_DOUBLE_EQ(deductions.front().real("amount"), 95);
    const ZarnRows audit = repository.avaInvoiceAudit(id);
    EXPECT_EQ(audit.back().text("event_type"), "accounting_updated");
    EXPECT_EQ(audit.back().text("description"), "Rechnungsprüfung gespeichert");

    // Opened again: the stored rows, the stored rate.
    const InvoiceEditorState again = open(id);
    EXPECT_EQ(fieldOf(again, "invoice.discount"), "5,00");
    EXPECT_EQ(fieldOf(again, "invoice.deduction.0.rate"), "1,00");
    EXPECT_EQ(fieldOf(again, "invoice.number"), "AR-7");

    // Released, it is what the next invoice of the contract takes off.
    setStatus(id, QStringLiteral("approved"));
    // The next invoice takes off the reviewed 9,405, not the 10,000 of performance, which leaves
    // 12,000 - 9,405 = 2,595 for itself.
    InvoiceEditorState next = open(invoice(12000));
    EXPECT_EQ(next.contractHeading(), "2. Rechnung im Auftrag " + state.contractCode());
    EXPECT_EQ(fieldOf(next, "invoice.previous"), "9.405,00");
    EXPECT_DOUBLE_EQ(amountOf(next, "Bereits verrechnet netto"), -9405);
    EXPECT_DOUBLE_EQ(amountOf(next, "Diese Rechnung netto"), 12000 - 9405);
    // The amount already invoiced is shown as a field but is derived from the contract's released
    // invoices, so typing into it is refused.
    EXPECT_EQ(errorOf([&] { next.set(QStringLiteral("invoice.previous"), QStringLiteral("1")); }),
              "Unbekanntes Feld „invoice.previous“.");
}

TEST_F(InvoiceEditorTest, TheCountrysRateIsProposedOnlyUntilTheReviewWasSaved)
{
    struct Case {
        const char* country;
        const char* vat;
    };
    for (const Case& c : {Case{"AT", "20,0"}, Case{"DE", "19,0"}, Case{"CH", "8,1"}, Case{"LI", "8,1"}}) {
        country(QString::fromUtf8(c.country));
        // Each case opens a new invoice, because the proposal depends on the project's country at
        // opening and on the invoice not having been reviewed.
        EXPECT_EQ(fieldOf(open(invoice(100)), "invoice.vat"), c.vat) << c.country;
    }
    country(QStringLiteral("AT"));
    // A stored rate other than 0 wins over the proposal of 20.
    EXPECT_EQ(fieldOf(open(invoice(100, QStringLiteral("received"), 7.7)), "invoice.vat"), "7,7");

    // Reverse charge: 0 saved stays 0 on the next opening and the next save.
    const QString reverse = invoice(100);
    InvoiceEditorState state = open(reverse);
    // The stored rate is 0 both before and after this save. What differs is that a review now
    // exists, which makes the 0 a decision instead of a gap to fill.
    state.set(QStringLiteral("invoice.vat"), QStringLiteral("0"));
    store.save(project, state.saveArguments());
    const InvoiceEditorState reopened = open(reverse);
    EXPECT_EQ(fieldOf(reopened, "invoice.vat"), "0,0");
    store.save(project, reopened.saveArguments());
    EXPECT_DOUBLE_EQ(stored(reverse).real("vat_pct"), 0);
    EXPECT_DOUBLE_EQ(stored(reverse).real("vat_amount"), 0);

    // A locked invoice shows the VAT it has, not the country's.
    const QString locked = invoice(100);
    // This invoice was never reviewed, yet no proposal appears: a locked one has to show what was
    // released, even if that is 0.
    setStatus(locked, QStringLiteral("approved"));
    const InvoiceEditorState lockedState = open(locked);
    EXPECT_EQ(fieldOf(lockedState, "invoice.vat"), "0,0");
    EXPECT_DOUBLE_EQ(amountOf(lockedState, "Umsatzsteuer"), 0);
}

TEST_F(InvoiceEditorTest, AboveTheOrderValueTheRemainderTurnsRedAndFromHalfACentTheNoticeShows)
{
    InvoiceEditorState state = open(invoice(100));
    state.set(QStringLiteral("invoice.performance"), QStringLiteral("10000"));
    // Using up the order value exactly leaves 0 and is still green; only going above it turns the
    // line red.
    EXPECT_EQ(lineOf(state, "Restauftrag nach dieser Rechnung")->tone, InvoiceSummaryLine::Tone::green);
    EXPECT_FALSE(state.overBillingNotice());

    // Five digits stand before the dot, so it is read as a decimal point and not as grouping. The
    // excess of 0.004 shows as 0 and gives no notice, but the colour follows the unrounded value
    // and turns red.
    state.set(QStringLiteral("invoice.performance"), QStringLiteral("10000.004"));
    EXPECT_FALSE(state.overBillingNotice());
    EXPECT_DOUBLE_EQ(amountOf(state, "Restauftrag nach dieser Rechnung"), 0);
    EXPECT_EQ(lineOf(state, "Restauftrag nach dieser Rechnung")->tone, InvoiceSummaryLine::Tone::red);

    state.set(QStringLiteral("invoice.performance"), QStringLiteral("10000,01"));
    EXPECT_EQ(state.overBillingNotice().value_or(QString()),
              "Überrechnung: Der kumulierte geprüfte Betrag liegt 0,01 € über dem aktuellen Auftragswert.");
    const QList<InvoiceSummaryLine> lines = state.summary();
    const auto notice = std::find_if(lines.begin(), lines.end(), [](const InvoiceSummaryLine& l) {
        return l.kind == InvoiceSummaryLine::Kind::notice;
    });
    ASSERT_NE(notice, lines.end());
    // The notice must directly follow the line it explains, so its position in the summary is part
    // of what is checked.
    EXPECT_EQ((notice - 1)->label, "Restauftrag nach dieser Rechnung");

    // A fixed discount above the performance takes all of it.
    state.set(QStringLiteral("invoice.performance"), QStringLiteral("800"));
    state.set(QStringLiteral("invoice.discountKind"), QStringLiteral("fixed"));
    state.set(QStringLiteral("invoice.discount"), QStringLiteral("1000"));
    // The discount is capped at the performance of 800, so the reviewed net stops at 0 and does
    // not fall to -200.
    EXPECT_DOUBLE_EQ(amountOf(state, "Nachlass"), -800);
    EXPECT_DOUBLE_EQ(amountOf(state, "Geprüft kumuliert netto"), 0);
    EXPECT_DOUBLE_EQ(amountOf(state, "Leistungsstand netto"), 800);
}

TEST_F(InvoiceEditorTest, TheSavedPayableFollowsTheSkontoTickAndTheDueDateAddsItsLine)
{
    InvoiceEditorState state = open(invoice(1000));
    state.set(QStringLiteral("invoice.skonto"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(amountOf(state, "Gespeicherter Zahlbetrag ohne Skonto"), 1200);
    // 3 % of the gross 1,200 is 36, which leaves 1,164. Until the tick is set this is only
    // offered, and the payable amount to be saved stays 1,200.
    EXPECT_DOUBLE_EQ(amountOf(state, "Skonto"), -36);
    EXPECT_DOUBLE_EQ(amountOf(state, "Möglicher Zahlbetrag bei Skonto"), 1164);
    // The tick swaps one line for the other, so the two saved amounts never stand in the summary
    // together.
    EXPECT_FALSE(lineOf(state, "Gespeicherter Zahlbetrag mit Skonto"));
    state.set(QStringLiteral("invoice.skontoUsed"), QStringLiteral("true"));
    EXPECT_DOUBLE_EQ(amountOf(state, "Gespeicherter Zahlbetrag mit Skonto"), 1164);
    EXPECT_TRUE(lineOf(state, "Gespeicherter Zahlbetrag mit Skonto")->strong);
    EXPECT_FALSE(lineOf(state, "bei Zahlung bis 14.04.2026"));
    state.set(QStringLiteral("invoice.skontoDue"), QStringLiteral("14.04.2026"));
    const std::optional<InvoiceSummaryLine> due = lineOf(state, "bei Zahlung bis 14.04.2026");
    ASSERT_TRUE(due);
    EXPECT_EQ(due->kind, InvoiceSummaryLine::Kind::caption);
    // The due date line is text only. It has no amount, so amountOf would return its marker value
    // for it.
    EXPECT_FALSE(due->amount);
    EXPECT_EQ(state.summary().back().label, "bei Zahlung bis 14.04.2026");
    // Empty text clears the date, whereas a date that does not exist, such as 31 February, is
    // refused with a message.
    state.set(QStringLiteral("invoice.skontoDue"), QString());
    EXPECT_FALSE(state.skontoDueDate());
    EXPECT_EQ(errorOf([&] { state.set(QStringLiteral("invoice.skontoDue"), QStringLiteral("31.02.2026")); }),
              "„31.02.2026“ ist kein Datum (TT.MM.JJJJ).");
}

// Opening fills in the project's templates only while the invoice has no deductions of its own, no
// saved review and no lock.
TEST_F(InvoiceEditorTest, TemplatesFillOnlyAnInvoiceWithoutDeductionsAndAnEmptyTickRemovesThem)
{
    repository.saveAvaInvoiceDeductionTemplates(
        project, {{{"category", "baustrom"}, {"label", "Baustrom"}, {"calc_type", "percent"}, {"rate", 0.5}},
                  {{"category", "sonstige_umlage"},
                   {"label", "Container"},
                   {"calc_type", "fixed"},
                   {"rate", 120},
                   {"basis", "custom"},
                   {"custom_base", 4000}}});
    const QString fresh = invoice(10000);
    InvoiceEditorState state = open(fresh);
    ASSERT_EQ(state.deductions().size(), 2);
    EXPECT_EQ(fieldOf(state, "invoice.deduction.0.rate"), "0,50");
    EXPECT_EQ(fieldOf(state, "invoice.deduction.1.kind"), "fixed");
    EXPECT_EQ(fieldOf(state, "invoice.deduction.1.customBase"), "4.000,00");
    // 0.5 % of 10,000 is 50. The fixed row stays at 120 whatever its base; the custom base of
    // 4,000 is kept in the field but does not enter the amount.
    EXPECT_DOUBLE_EQ(state.deductionAmount(0), 50);
    EXPECT_DOUBLE_EQ(state.deductionAmount(1), 120);
    store.save(project, state.saveArguments());
    EXPECT_EQ(repository.avaInvoiceAccounting(fresh)->value("deductions").toList().size(), 2);

    // An invoice with its own deductions ignores the templates.
    const QString own = invoice(5000);
    InvoiceEditorState ownState = open(own);
    // Removed from the end, so that the index of the remaining row stays valid.
    ownState.removeDeduction(1);
    ownState.removeDeduction(0);
    ownState.addDeduction(QStringLiteral("haftruecklass"));
    store.save(project, ownState.saveArguments());
    const InvoiceEditorState reopened = open(own);
    ASSERT_EQ(reopened.deductions().size(), 1);
    EXPECT_EQ(reopened.deductions().front().label, "Haftrücklass / Sicherheitseinbehalt");

    // Once a review was saved without deductions, or the invoice is locked, no template comes back.
    const QString none = invoice(2000);
    InvoiceEditorState cleared = open(none);
    // Removing index 0 moves the other rows up, so the loop ends when the list is empty.
    while (!cleared.deductions().isEmpty())
        cleared.removeDeduction(0);
    store.save(project, cleared.saveArguments());
    EXPECT_TRUE(open(none).deductions().isEmpty());
    const QString locked = invoice(3000);
    setStatus(locked, QStringLiteral("approved"));
    EXPECT_TRUE(open(locked).deductions().isEmpty());
    EXPECT_DOUBLE_EQ(amountOf(open(locked), "Geprüft kumuliert netto"), 3000);

    // The tick with no rows removes the project's templates.
    InvoiceEditorState empty = open(invoice(100));
    while (!empty.deductions().isEmpty())
        empty.removeDeduction(0);
    // The tick saves the current rows as the project's templates. With no rows that means an empty
    // set, which deletes the existing ones.
    empty.set(QStringLiteral("invoice.asStandard"), QStringLiteral("true"));
    store.save(project, empty.saveArguments());
    EXPECT_TRUE(repository.avaInvoiceDeductionTemplates(project).isEmpty());
}

// The lock is checked twice: the state refuses edits when it was opened locked, and the store
// refuses a save when the lock came after opening.
TEST_F(InvoiceEditorTest, ClosedReviewsOpenReadOnlyAndALateLockStoresNeitherReviewNorTemplates)
{
    for (const char* status : {"approved", "partially_paid", "paid", "cancelled"}) {
        const QString id = invoice(100);
        setStatus(id, QString::fromUtf8(status));
        InvoiceEditorState state = open(id);
        EXPECT_TRUE(state.readOnly()) << status;
        EXPECT_EQ(state.buttons(), QStringList{"Schließen"}) << status;
        EXPECT_EQ(errorOf([&] { state.set(QStringLiteral("invoice.performance"), QStringLiteral("5")); }),
                  "Die Rechnung ist revisionssicher gesperrt und lässt sich hier nicht ändern.");
        EXPECT_EQ(errorOf([&] { state.addDeduction(QStringLiteral("baustrom")); }),
                  "Die Rechnung ist revisionssicher gesperrt und lässt sich hier nicht ändern.");
    }
    // A correction counts as open here, together with the two statuses before approval.
    for (const char* status : {"received", "in_review", "corrected"}) {
        const QString id = invoice(100);
        setStatus(id, QString::fromUtf8(status));
        EXPECT_FALSE(open(id).readOnly()) << status;
        EXPECT_EQ(open(id).buttons(), (QStringList{"Abbrechen", "Rechnungsprüfung speichern"}));
    }

    repository.saveAvaInvoiceDeductionTemplates(project, {{{"category", "baustrom"}, {"rate", 1}}});
    const QString id = invoice(100);
    InvoiceEditorState state = open(id);
    state.set(QStringLiteral("invoice.performance"), QStringLiteral("900"));
    state.removeDeduction(0);
    state.set(QStringLiteral("invoice.asStandard"), QStringLiteral("true"));
    // The state was opened while the invoice was still editable and does not notice this change,
    // so only the store's check at saving can stop it.
    setStatus(id, QStringLiteral("approved"));
    EXPECT_EQ(errorOf([&] { store.save(project, state.saveArguments()); }),
              "Freigegebene, bezahlte oder stornierte Rechnungen sind revisionssicher gesperrt.");
    // The save succeeds or fails as a whole. The ticked removal of the templates is dropped with
    // the review, so the one template remains.
    EXPECT_EQ(repository.avaInvoiceDeductionTemplates(project).size(), 1);
    EXPECT_DOUBLE_EQ(stored(id).real("amount"), 100);
    EXPECT_FALSE(store.read(QStringLiteral("no-such-invoice"), project));
}

TEST_F(InvoiceEditorTest, AStoredKindOutsideTheEntriesIsKeptAndSavedUnchanged)
{
    const QString id = invoice(100);
    db().execute(QStringLiteral("UPDATE ava_invoices SET invoice_type = ' Teilschlussrechnung' WHERE id = ?"), {id});
    InvoiceEditorState state = open(id);
    // The unknown kind is kept with its leading space. Trimming it or falling back to a listed
    // entry would change stored data when someone merely opens and saves.
    EXPECT_EQ(state.invoiceKind(), " Teilschlussrechnung");
    store.save(project, state.saveArguments());
    EXPECT_EQ(stored(id).text("invoice_type"), " Teilschlussrechnung");
    db().execute(QStringLiteral("UPDATE ava_invoices SET invoice_type = '  ' WHERE id = ?"), {id});
    // Only blank text counts as no kind at all, and then the default entry is used.
    EXPECT_EQ(open(id).invoiceKind(), "Teilrechnung");
}

} // namespace
