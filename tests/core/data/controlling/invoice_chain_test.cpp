/*
 * Checks how the cumulative invoices of one contract depend on each other: each bills its total
 * performance less what released invoices before it already hold. Approving or cancelling one
 * recalculates those still in review, while released figures stay put. The tests enter invoices
 * through the repository when the chain has to compute them, and through the fixture when a status
 * or figure is simply to be in place. Further tests follow a saved review from discount and
 * deductions to the payable sum, and check deduction templates and the order of the cashflow list.
 */
#include "core/ava/invoice_audit_chain.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

// Gives each test a contract of 100,000 and small helpers that enter, approve and read back
// invoices. The helpers read the tables directly, so the stored columns are checked and not values
// worked out on reading.
class InvoiceChainTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The second item is used by the review test, which adds an invoice row for it.
        CostFixture::importItems(service(), {{item, "Baugrube"}, {"ZRNV-000002", "Erdarbeiten"}});
        fixture.project();
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 100000);
    }

    // A cumulative invoice of the chain's contract, entered as "in_review".
    QString invoice(double performance)
    {
        // The performance is the total to date, not the increase: 10,000 followed by 25,000 means
        // 15,000 of new work. Going through the repository lets it work out the previous and net
        // amounts itself.
        return repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                  QStringLiteral("Abschlag"), performance,
                                                  {.status = QStringLiteral("in_review")});
    }
    // The approvals are entered before the status change that relies on them. Calling this again
    // for an invoice already approved is accepted, and one test uses that to set off a
    // recalculation.
    void approve(const QString& invoiceId)
    {
        fixture.approvals(invoiceId, 2);
        repository.updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId, QStringLiteral("approved"));
    }
    // The id must exist, since front() on an empty result is undefined.
    ZarnRow row(const QString& invoiceId)
    {
        return db().rawQuery(QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), {invoiceId}).front();
    }
    // Reads the row with the lowest id, the one that follows the invoice's net amount.
    double firstItem(const QString& invoiceId)
    {
        return scalar(QStringLiteral("SELECT amount FROM ava_invoice_items WHERE invoice_id = ? ORDER BY id LIMIT 1"),
                      {invoiceId})
            .toDouble();
    }
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    CostFixture::Chain chain;
};

// All four invoices are entered before any is approved, so the previous amounts expected below can
// only come from the recalculation at each approval.
TEST_F(InvoiceChainTest, CumulativeInvoicesTakeOffWhatTheReleasedOnesBeforeThemHold)
{
    const QString first = invoice(10000);
    const QString second = invoice(25000);
    const QString between = invoice(30000); // stays in review
    const QString third = invoice(40000);
    approve(first);
    approve(second);
    approve(third);

    struct Expected {
        QString id;
        double previous;
        double amount;
    };
    // The second bills 25,000 − 10,000 = 15,000. The one in review has 10,000 + 15,000 released
    // before it and bills 30,000 − 25,000 = 5,000. The third also takes off just 25,000, because
    // the invoice in review between them does not count.
    for (const Expected& e : {Expected{first, 0, 10000}, Expected{second, 10000, 15000}, Expected{between, 25000, 5000},
                              Expected{third, 25000, 15000}}) {
        const ZarnRow invoice = row(e.id);
        EXPECT_DOUBLE_EQ(invoice.real("previous_invoices_net"), e.previous) << invoice.text("code").toStdString();
        EXPECT_DOUBLE_EQ(invoice.real("amount"), e.amount) << invoice.text("code").toStdString();
        // The approved net and the first item row follow the amount even while an invoice is still
        // in review.
        EXPECT_DOUBLE_EQ(invoice.real("approved_net"), e.amount);
        EXPECT_DOUBLE_EQ(firstItem(e.id), e.amount);
    }

    // A cancelled invoice no longer counts for the one in review after it; the released third
    // keeps its figures (here cancelled by hand; the confirmation of the third recalculates).
    db().execute(QStringLiteral("UPDATE ava_invoices SET status = 'cancelled' WHERE id = ?"), {second});
    approve(third);
    EXPECT_DOUBLE_EQ(row(second).real("amount"), 15000);
    // With the second cancelled only the first counts, so the invoice in review moves to 30,000 −
    // 10,000 = 20,000. The third was released at 40,000 − 25,000 and stays there.
    EXPECT_DOUBLE_EQ(row(between).real("previous_invoices_net"), 10000);
    EXPECT_DOUBLE_EQ(row(between).real("amount"), 20000);
    EXPECT_DOUBLE_EQ(row(third).real("previous_invoices_net"), 25000);
    EXPECT_DOUBLE_EQ(row(third).real("amount"), 15000);
    // Puts the second back among the released invoices, so that the context below again finds
    // 25,000 before the third.
    db().execute(QStringLiteral("UPDATE ava_invoices SET status = 'approved' WHERE id = ?"), {second});
    approve(third);

    const ZarnRow context = repository.avaInvoiceChainContext(third);
    // The sequence counts every invoice of the contract, including the one in review, so the third
    // approved one is number 4.
    EXPECT_EQ(context.int64("invoice_sequence"), 4);
    EXPECT_EQ(context.text("contract_code"), "AU-001");
    EXPECT_EQ(context.text("bidder_name"), "Muster Bau AG");
    EXPECT_DOUBLE_EQ(context.real("previous_released_net"), 25000);
    // The contract amount of 100,000 less the 25,000 released before.
    EXPECT_DOUBLE_EQ(context.real("remaining_before_invoice"), 75000);
    // An unknown invoice gives an empty row here, not an error.
    EXPECT_TRUE(repository.avaInvoiceChainContext(QStringLiteral("missing")).isEmpty());
}

// A paid, an approved and an open invoice stand in one chain, and the first is cancelled. The paid
// one must not move although its basis is gone; the open one takes up the difference.
TEST_F(InvoiceChainTest, CancellingAnEarlierInvoiceRewritesOnlyTheOnesStillInReview)
{
    ControllingWorkflowRepository workflow(service());
    // Signs the stages in rising order, each under a different name and id. No status is set for
    // the first invoice afterwards, yet it counts as released, so completing its stages is what
    // releases it.
    const auto release = [&](const QString& invoiceId, int upToStage) {
        for (int stage = 1; stage <= upToStage; ++stage)
            workflow.approveInvoiceStage(
                invoiceId, stage, {QStringLiteral("Prüfer %1").arg(stage), QStringLiteral("local:p%1").arg(stage)},
                false, {});
    };
    const QString first = invoice(1000);
    const QString second = invoice(2000);
    const QString third = invoice(3000);
    release(first, 2);
    release(second, 3);
    repository.updateAvaExecutionStatus(QStringLiteral("invoice"), second, QStringLiteral("paid"));
    // Fixes the starting point: the second is paid with 2,000 − 1,000 = 1,000, and the third holds
    // 3,000 − 2,000 = 1,000. Without it the later comparisons could pass for the wrong reason.
    ASSERT_EQ(row(second).text("status"), "paid");
    ASSERT_DOUBLE_EQ(row(second).real("paid_amount"), 1000);
    ASSERT_DOUBLE_EQ(row(third).real("amount"), 1000);
    // Taken before the cancellation, so that the paid invoice can be compared column by column and
    // its trail by length.
    const ZarnRow paidBefore = row(second);
    const qint64 secondEvents = repository.avaInvoiceAudit(second).size();

    repository.cancelAvaInvoice(first, QStringLiteral("Doppelt eingereicht"));

    // The paid invoice keeps net, payable, paid amount and its one booking, with no event.
    const ZarnRow paid = row(second);
    // Recalculating this invoice would lift its net from 1,000 to 2,000, because nothing released
    // would stand before it any more.
    for (const char* column :
         {"previous_invoices_net", "amount", "approved_net", "gross_amount", "payable_gross", "paid_amount"})
        EXPECT_EQ(paid.value(QLatin1String(column)), paidBefore.value(QLatin1String(column))) << column;
    EXPECT_DOUBLE_EQ(paid.real("amount"), 1000);
    const ZarnRows bookings = repository.avaInvoicePayments(second);
    ASSERT_EQ(bookings.size(), 1);
    EXPECT_DOUBLE_EQ(bookings[0].real("amount"), 1000);
    EXPECT_EQ(repository.avaInvoiceAudit(second).size(), secondEvents);

    // The one in review follows, and says so in its trail.
    EXPECT_DOUBLE_EQ(row(third).real("previous_invoices_net"), 1000);
    // Only the 1,000 of the second still counts, so the third rises to 3,000 − 1,000 = 2,000 and
    // now bills the work the cancelled invoice had covered.
    EXPECT_DOUBLE_EQ(row(third).real("amount"), 2000);
    EXPECT_DOUBLE_EQ(firstItem(third), 2000);
    const ZarnRows thirdEvents = repository.avaInvoiceAudit(third);
    ASSERT_FALSE(thirdEvents.isEmpty());
    // Events come oldest first, so the last one is the newest.
    const ZarnRow event = thirdEvents.back();
    EXPECT_EQ(event.text("event_type"), "chain_recalculated");
    EXPECT_EQ(event.text("to_status"), "in_review");
    const ordered_json details = ZarnJson::parse(event.text("payload_json").toUtf8());
    // The event carries both the new and the former amount, so the jump from 1,000 to 2,000 can be
    // followed from the trail alone.
    EXPECT_EQ(details["amount"], 2000);
    EXPECT_EQ(details["former_amount"], 1000);

    for (const QString& invoiceId : {first, second, third}) {
        // verify returns its findings as a list, and an empty one means that events, snapshots and
        // approvals agree. It runs for the cancelled, the paid and the open invoice, each of which
        // went through different writes.
        EXPECT_EQ(InvoiceAuditChain::verify(repository.avaInvoiceAudit(invoiceId),
                                            repository.avaInvoiceSnapshots(invoiceId),
                                            db().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_approvals WHERE "
                                                                         "invoice_id = ?"),
                                                          {invoiceId})),
                  QStringList())
            << invoiceId.toStdString();
    }
}

TEST_F(InvoiceChainTest, TheRemainderBeforeAnInvoiceIsNeverNegative)
{
    // A contract of its own, small enough to be overbilled, apart from the 100,000 one made in
    // SetUp.
    const CostFixture::Chain small = fixture.contract(QStringLiteral("active"), QStringLiteral("Klein"), 1000);
    fixture.changeOrder(small, QStringLiteral("approved"), item, 200);
    fixture.daywork(small, QStringLiteral("approved"), item, 50);
    // The fixture stores the figures as given, so the 5,000 may exceed the order. The sequence
    // numbers are set by hand because they decide which invoice comes before which.
    fixture.invoice(small, QStringLiteral("paid"), item, 5000, {{QStringLiteral("invoice_sequence"), 1}});
    const QString later =
        fixture.invoice(small, QStringLiteral("received"), item, 10, {{QStringLiteral("invoice_sequence"), 2}});
    const ZarnRow context = repository.avaInvoiceChainContext(later);
    EXPECT_DOUBLE_EQ(context.real("contract_amount"), 1000);
    EXPECT_DOUBLE_EQ(context.real("approved_changes"), 200);
    EXPECT_DOUBLE_EQ(context.real("approved_dayworks"), 50);
    // 1,000 + 200 approved change orders + 50 approved dayworks = 1,250. Less the 5,000 already
    // released that would be −3,750, which is reported as 0.
    EXPECT_DOUBLE_EQ(context.real("revised_order_amount"), 1250);
    EXPECT_DOUBLE_EQ(context.real("previous_released_net"), 5000);
    EXPECT_DOUBLE_EQ(context.real("remaining_before_invoice"), 0);
}

TEST_F(InvoiceChainTest, ReleasedAndCancelledInvoicesAreLockedForTheReview)
{
    const QString lockMessage =
        QString::fromUtf8("Freigegebene, bezahlte oder stornierte Rechnungen sind revisionssicher gesperrt.");
    for (const char* status : {"approved", "partially_paid", "paid", "cancelled"}) {
        // The fixture creates each invoice directly in the locked status, without walking through
        // approval or payment.
        const QString invoiceId = fixture.invoice(chain, QString::fromLatin1(status), item, 1000,
                                                  {{QStringLiteral("performance_net"), 1000.0}});
        const std::optional<ZarnRow> before = repository.avaInvoiceAccounting(invoiceId);
        // The attempted review holds 2,000 where 1,000 is stored, so a save that slipped through
        // would show in the comparison with the state before.
        EXPECT_EQ(errorOf([&] { repository.updateAvaInvoiceAccounting(invoiceId, CostFixture::review(2000)); }),
                  lockMessage)
            << status;
        EXPECT_EQ(repository.avaInvoiceAccounting(invoiceId), before) << status;
        // A refused save leaves no event either.
        EXPECT_TRUE(repository.avaInvoiceAudit(invoiceId).isEmpty());
    }
    // A missing invoice gets its own message and not the lock message.
    EXPECT_EQ(
        errorOf([&] { repository.updateAvaInvoiceAccounting(QStringLiteral("missing"), CostFixture::review(1)); }),
        "Rechnung wurde nicht gefunden.");
}

TEST_F(InvoiceChainTest, SavingTheReviewStoresDeductionsFiguresAndItsEvent)
{
    // The released 4,000 give the reviewed invoice something to take off.
    const QString earlier = invoice(4000);
    approve(earlier);
    const QString invoiceId = invoice(10000);
    // A second item row with an odd amount, added by SQL, to show later that saving the review
    // leaves it alone.
    db().execute(QStringLiteral("INSERT INTO ava_invoice_items (id, invoice_id, zarn_id, amount) "
                                "VALUES (?, ?, 'ZRNV-000002', 77)"),
                 {invoiceId + "-2", invoiceId});

    AvaInvoiceAccounting values = CostFixture::review(10000);
    values.discountType = QStringLiteral("percent");
    values.discountValue = 10; // 1,000 off: 9,000 after discount
    values.skontoType = QStringLiteral("fixed");
    values.skontoValue = 50;
    values.skontoApplied = true;
    values.dueDate = ZarnDateTime::local(2026, 3, 31);
    values.skontoDueDate = ZarnDateTime::local(2026, 3, 10);
    values.note = QStringLiteral("geprüft");
    // The three deductions come to 1 percent of 9,000 = 90, a fixed 120, and 2 percent of the
    // custom base of 500 = 10. Each leaves out some fields on purpose, so that the defaults are
    // tested as well.
    values.deductions = {
        // No calc_type and no basis: a percentage after discount; the rate's sign is dropped.
        {{"label", "Bauwesen"}, {"rate", -1.0}},
        {{"category", "baustrom"}, {"label", "Strom"}, {"calc_type", "fixed"}, {"rate", 120.0}},
        {{"calc_type", "percent"}, {"rate", 2.0}, {"basis", "custom"}, {"custom_base", 500.0}},
    };
    repository.updateAvaInvoiceAccounting(invoiceId, values);

    const std::optional<ZarnRow> saved = repository.avaInvoiceAccounting(invoiceId);
    ASSERT_TRUE(saved);
    // 9,000 − 90 − 120 − 10 = 8,780 cumulative, less 4,000 released before.
    EXPECT_DOUBLE_EQ(saved->real("discount_amount"), 1000);
    EXPECT_DOUBLE_EQ(saved->real("previous_invoices_net"), 4000);
    EXPECT_DOUBLE_EQ(saved->real("amount"), 4780);
    // VAT is 20 percent of the net: 4,780 × 0.2 = 956, giving 5,736 gross. The fixed skonto of 50
    // comes off the gross, which leaves 5,686 payable.
    EXPECT_DOUBLE_EQ(saved->real("vat_amount"), 956);
    EXPECT_DOUBLE_EQ(saved->real("gross_amount"), 5736);
    EXPECT_DOUBLE_EQ(saved->real("skonto_amount"), 50);
    EXPECT_DOUBLE_EQ(saved->real("payable_gross"), 5686);
    // This date comes from CostFixture::review, the other two were set above. All three are stored
    // as local time without a zone suffix.
    EXPECT_EQ(saved->text("invoice_date"), "2026-03-01T00:00:00.000");
    EXPECT_EQ(saved->text("due_date"), "2026-03-31T00:00:00.000");
    EXPECT_EQ(saved->text("skonto_due_date"), "2026-03-10T00:00:00.000");
    EXPECT_EQ(saved->text("skonto_type"), "fixed");
    EXPECT_EQ(saved->text("note"), QString::fromUtf8("geprüft"));
    EXPECT_EQ(saved->text("status"), "in_review");

    const QVariantList deductions = saved->value("deductions").toList();
    ASSERT_EQ(deductions.size(), 3);
    const ZarnRow d0 = deductions[0].toMap();
    // The id carries the position in the list, here 0, followed by a further part, hence the check
    // on the prefix only.
    EXPECT_TRUE(d0.text("id").startsWith(invoiceId + "-ded-0-"));
    EXPECT_EQ(d0.text("category"), "sonstige_umlage");
    EXPECT_EQ(d0.text("calc_type"), "percent");
    EXPECT_EQ(d0.text("basis"), "after_discount");
    EXPECT_DOUBLE_EQ(d0.real("rate"), 1);
    EXPECT_DOUBLE_EQ(d0.real("amount"), 90);
    const ZarnRow d2 = deductions[2].toMap();
    // A deduction without a label gets "Abzug", and sort_order keeps its place in the list,
    // counted from 0.
    EXPECT_EQ(d2.text("label"), "Abzug");
    EXPECT_EQ(d2.text("basis"), "custom");
    EXPECT_EQ(d2.int64("sort_order"), 2);

    // Only the first item row follows the net.
    EXPECT_DOUBLE_EQ(firstItem(invoiceId), 4780);
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT amount FROM ava_invoice_items WHERE id = ?"), {invoiceId + "-2"}).toDouble(), 77);

    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    // Entering the invoice wrote no event for it, so the one found here belongs to the save. Its
    // two statuses are the same because saving a review does not move the invoice on.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].text("event_type"), "accounting_updated");
    EXPECT_EQ(events[0].text("description"), QString::fromUtf8("Rechnungsprüfung gespeichert"));
    EXPECT_EQ(events[0].text("from_status"), "in_review");
    EXPECT_EQ(events[0].text("to_status"), "in_review");
    EXPECT_EQ(events[0].text("payload_json"),
              R"({"invoice_no":"AR-7","invoice_type":"Teilrechnung","amount":4780.0,"gross_amount":5736.0})");

    // A second save replaces the deductions.
    values.deductions = {};
    repository.updateAvaInvoiceAccounting(invoiceId, values);
    EXPECT_TRUE(repository.avaInvoiceAccounting(invoiceId)->value("deductions").toList().isEmpty());
}

// Templates are saved as a whole list: each save replaces the project's former one, and an empty
// list clears it.
TEST_F(InvoiceChainTest, TemplatesReplaceTheProjectsList)
{
    // The first template names an unknown basis, which falls back to after_discount, while the
    // known basis of the second is kept. Missing category and label get the same defaults as the
    // deductions of an invoice.
    repository.saveAvaInvoiceDeductionTemplates(
        project, {{{"label", "Bauwesen"}, {"rate", 0.5}, {"basis", "nirgends"}},
                  {{"category", "baustrom"}, {"calc_type", "fixed"}, {"rate", 80.0}, {"basis", "performance_net"}}});
    const ZarnRows templates = repository.avaInvoiceDeductionTemplates(project);
    ASSERT_EQ(templates.size(), 2);
    // The id is made of the project id and the position alone, so saving a list again produces the
    // same ids.
    EXPECT_EQ(templates[0].text("id"), "p1-ded-template-0");
    EXPECT_EQ(templates[0].text("basis"), "after_discount");
    EXPECT_EQ(templates[0].text("category"), "sonstige_umlage");
    EXPECT_EQ(templates[1].text("id"), "p1-ded-template-1");
    EXPECT_EQ(templates[1].text("label"), "Abzug");
    EXPECT_EQ(templates[1].text("calc_type"), "fixed");
    EXPECT_EQ(templates[1].text("basis"), "performance_net");
    EXPECT_EQ(templates[1].int64("sort_order"), 1);

    repository.saveAvaInvoiceDeductionTemplates(project, {});
    EXPECT_TRUE(repository.avaInvoiceDeductionTemplates(project).isEmpty());
}

TEST_F(InvoiceChainTest, TheCashflowListsReleasedInvoicesByDueDateWithApprovedCredits)
{
    // The invoices are entered out of order. Their sort dates are 1 February for the early one, 1
    // March for the undated one, which has no due date and falls back on its invoice date, and 1
    // May for the late one. Sorting by invoice date alone would put the late one first.
    const QString late = fixture.invoice(chain, QStringLiteral("paid"), item, 100,
                                         {{QStringLiteral("due_date"), QStringLiteral("2026-05-01T00:00:00")},
                                          {QStringLiteral("invoice_date"), QStringLiteral("2026-01-01T00:00:00")}});
    const QString undated = fixture.invoice(chain, QStringLiteral("approved"), item, 200,
                                            {{QStringLiteral("invoice_date"), QStringLiteral("2026-03-01T00:00:00")}});
    const QString early = fixture.invoice(chain, QStringLiteral("partially_paid"), item, 300,
                                          {{QStringLiteral("due_date"), QStringLiteral("2026-02-01T00:00:00")},
                                           {QStringLiteral("invoice_date"), QStringLiteral("2026-01-15T00:00:00")}});
    // Neither of these may appear: one is not released yet, the other is cancelled.
    fixture.invoice(chain, QStringLiteral("in_review"), item, 400);
    fixture.invoice(chain, QStringLiteral("cancelled"), item, 500);
    fixture.creditNote(undated, QStringLiteral("approved"), 20, 24);
    fixture.creditNote(undated, QStringLiteral("approved"), 5, 6);
    fixture.creditNote(undated, QStringLiteral("draft"), 90, 108);

    const ZarnRows rows = repository.avaInvoiceCashflow(project);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].text("id"), early);
    EXPECT_EQ(rows[1].text("id"), undated);
    EXPECT_EQ(rows[2].text("id"), late);
    // The two approved credits add up to 20 + 5 = 25 net and 24 + 6 = 30 gross, and the draft of
    // 90 is left out. Two credits on one invoice still give a single row, as the count of 3 shows.
    EXPECT_DOUBLE_EQ(rows[1].real("credit_net"), 25);
    EXPECT_DOUBLE_EQ(rows[1].real("credit_gross"), 30);
    EXPECT_DOUBLE_EQ(rows[0].real("credit_net"), 0);
    EXPECT_EQ(rows[0].text("contract_code"), "AU-001");
    EXPECT_EQ(rows[0].text("bidder_name"), "Muster Bau AG");
}

} // namespace
