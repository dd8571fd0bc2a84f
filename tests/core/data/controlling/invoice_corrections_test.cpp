/*
 * Checks what may happen to an invoice after its review: cancelling, crediting, correcting and
 * reversing payments, each with its refusals, its stored rows and its audit event. The helpers at
 * the top bring an invoice to a known state through the repository, then run one operation and
 * turn a refusal into its text, so a test can compare either outcome as a string. Results are read
 * back with plain SQL or the repository's lists, not taken from the call alone. Approval needs
 * recorded decisions first, and payments need an approved invoice, so the order of helper calls
 * matters. The last two tests run a whole life and concurrent writes against the same soundness
 * check.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;
// Successful calls are checked by comparing with this text, so it has to match what errorOf
// returns when the call raises nothing.
const QString noError = QStringLiteral("<no error>");

// Gives each test a project with one item and one active contract. Helpers that may be refused
// return the error text, while move() lets the error through, so a test that expects a refused
// status change wraps it in errorOf itself.
class InvoiceCorrectionsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        // The order value is far above the largest invoice used here, 100,000, so these tests stay
        // clear of over-billing.
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 1000000);
    }

    // A cumulative invoice of the contract, reviewed at `performance` net and 20 % VAT.
    QString reviewed(double performance, const QString& invoiceNo = QStringLiteral("AR-7"))
    {
        // The entry starts in review because accounting values can still be stored then; once
        // approved, the invoice is locked against them.
        const QString id = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"),
                                                              project, QStringLiteral("Abschlag"), performance,
                                                              {.status = QStringLiteral("in_review"), .vatPct = 20});
        AvaInvoiceAccounting values = CostFixture::review(performance);
        values.invoiceNo = invoiceNo;
        // One row leaves out calc_type and the other is fixed at 50. Having two different rows
        // lets the correction test check that both are copied and keep their order.
        values.deductions = {{{QStringLiteral("label"), QStringLiteral("Bauwasser")}, {QStringLiteral("rate"), 1}},
                             {{QStringLiteral("label"), QStringLiteral("Baustrom")},
                              {QStringLiteral("calc_type"), QStringLiteral("fixed")},
                              {QStringLiteral("rate"), 50}}};
        repository.updateAvaInvoiceAccounting(id, values);
        return id;
    }
    // An approved invoice of `net` without deductions at `vatPct`, alone on a contract of its own.
    QString approved(double net, double vatPct = 20)
    {
        // A separate contract means no earlier invoice is taken off the cumulative net.
        // approved(1000) therefore has an amount of 1000 and, at 20 % VAT, 1200 to pay.
        const QString contractId =
            fixture.contract(QStringLiteral("active"), QStringLiteral("Bau"), 1000000).contractId;
        const QString id = repository.createAvaExecutionEntry(
            contractId, item, QStringLiteral("invoice"), project, QStringLiteral("Abschlag"), net,
            {.status = QStringLiteral("in_review"), .vatPct = vatPct});
        // The decisions must be there before the status changes: approving with too few of them is
        // refused, as the life test below shows with stage 1 alone.
        fixture.approvals(id);
        move(id, QStringLiteral("approved"));
        return id;
    }
    void move(const QString& invoiceId, const QString& status, const AvaExecutionStatusOptions& options = {})
    {
        // The options carry the payment details. paidAmount is the total paid so far, not the size
        // of the new booking: 300 followed by 500 books 300 and then 200.
        repository.updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId, status, options);
    }
    QString cancel(const QString& invoiceId, const QString& reason = QStringLiteral("Doppelt erfasst"))
    {
        return errorOf([&] { repository.cancelAvaInvoice(invoiceId, reason); });
    }
    QString credit(const QString& invoiceId, double net, const QString& number = QStringLiteral("GS-1"),
                   const QString& reason = QStringLiteral("Minderleistung"))
    {
        // The date is fixed so that the stored credit_date can be compared as exact text,
        // 2026-04-01T09:00:00.000.
        return errorOf([&] {
            repository.createAvaInvoiceCreditNote(ZarnDateTime::local(2026, 4, 1, 9), number, invoiceId, reason, net);
        });
    }
    QString reverse(const QString& invoiceId, const QString& paymentId,
                    const QString& reason = QStringLiteral("Irrtum"))
    {
        // The reversal date is fixed at 2 May, 08:00. It matters beyond the counter-booking: an
        // invoice that stays partially paid shows it as its payment_date.
        return errorOf([&] {
            repository.reverseAvaInvoicePayment(invoiceId, paymentId, reason, ZarnDateTime::local(2026, 5, 2, 8));
        });
    }
    ZarnRow row(const QString& invoiceId)
    {
        // The id must belong to a stored invoice, because the first row is taken without asking
        // whether there is one.
        return db().rawQuery(QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), {invoiceId}).front();
    }
    qint64 count(const QString& table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }
    double bookedSum(const QString& invoiceId)
    {
        // Counter-bookings are stored as negative amounts, so the sum is what is still paid: 300 +
        // 200 - 300 = 200. COALESCE turns the null sum of an invoice without bookings into 0.
        return scalar(QStringLiteral("SELECT COALESCE(zarn_dsum(amount), 0) FROM ava_invoice_payments "
                                     "WHERE invoice_id = ?"),
                      {invoiceId})
            .toDouble();
    }
    // The audit list runs from oldest to newest, so the last entry is the event of the operation
    // just made. The invoice must already have one.
    ZarnRow lastEvent(const QString& invoiceId) { return repository.avaInvoiceAudit(invoiceId).back(); }
    ordered_json document(const ZarnRow& snapshot) { return ZarnJson::parse(snapshot.text("snapshot_json").toUtf8()); }
    // The invoice's audit chain is sound and its paid amount is what its bookings hold, or, for a
    // paid invoice, its payable amount.
    void expectSound(const QString& invoiceId, const char* step)
    {
        // Adds the step name to failures reported below, which is needed where one test calls this
        // check many times.
        SCOPED_TRACE(step);
        const QStringList findings = CostFixture::auditChainFindings(repository.avaInvoiceAudit(invoiceId));
        EXPECT_TRUE(findings.isEmpty()) << findings.join("; ").toStdString();
        const ZarnRow invoice = row(invoiceId);
        // An invoice without bookings that is not paid must show 0 here. Reversals are covered
        // too, since the booked sum already nets them out.
        const double expected =
            invoice.text("status") == u"paid" ? invoice.real("payable_gross") : bookedSum(invoiceId);
        EXPECT_NEAR(invoice.real("paid_amount"), expected, 1e-9);
    }

    // These members call service() while the test object is being constructed, before SetUp runs.
    // The chain is empty until SetUp has made the contract.
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    CostFixture::Chain chain;
};

// Walks the checks in the order they apply: reason, existence, payments left, already cancelled.
// It then looks at the event and snapshot that one successful cancellation leaves.
TEST_F(InvoiceCorrectionsTest, CancellationNeedsAReasonAndNoPaymentLeft)
{
    // Argument refusals come before anything is read: a missing invoice is not reported.
    EXPECT_EQ(cancel(QStringLiteral("missing"), QStringLiteral("  ")), "Ein Stornogrund ist erforderlich.");
    EXPECT_EQ(cancel(QStringLiteral("missing")), "Rechnung wurde nicht gefunden.");

    const QString invoiceId = approved(1000);
    // The column is written directly, without a booking, to try the limit on its own. It shows
    // that the check looks at paid_amount: 0.01 blocks the cancellation although no payment row
    // exists.
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 0.01 WHERE id = ?"), {invoiceId});
    EXPECT_EQ(cancel(invoiceId),
              "Vor dem Rechnungsstorno müssen alle Zahlungen durch Gegenbuchungen storniert werden.");
    EXPECT_EQ(row(invoiceId).text("status"), "approved");
    // 0.004 is less than a cent and counts as nothing paid, so a tiny rest from floating-point
    // sums does not block a cancellation.
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 0.004 WHERE id = ?"), {invoiceId});
    // Counted just before the call, so that exactly one more event can be expected after it, and
    // still only one after the refused second attempt.
    const qint64 events = repository.avaInvoiceAudit(invoiceId).size();
    EXPECT_EQ(cancel(invoiceId, QStringLiteral("  Falscher Empfänger ")), noError);

    EXPECT_EQ(row(invoiceId).text("status"), "cancelled");
    const ZarnRow event = lastEvent(invoiceId);
    EXPECT_EQ(repository.avaInvoiceAudit(invoiceId).size(), events + 1);
    EXPECT_EQ(event.text("event_type"), "invoice_cancelled");
    EXPECT_EQ(event.text("description"), "Rechnung storniert");
    EXPECT_EQ(event.text("from_status"), "approved");
    EXPECT_EQ(event.text("to_status"), "cancelled");
    // Snapshots come newest first, the reverse of the audit list, so front() is the one just
    // taken.
    const ZarnRow snapshot = repository.avaInvoiceSnapshots(invoiceId).front();
    // The payload is compared as text, so key order, the trimmed reason and the unescaped umlaut
    // all count. The event also names its snapshot, which ties the two records together.
    EXPECT_EQ(event.text("payload_json"),
              QString::fromUtf8(R"({"reason":"Falscher Empfänger","snapshot_id":")") + snapshot.text("id") + "\"}");
    EXPECT_EQ(snapshot.text("snapshot_type"), "cancellation");
    EXPECT_EQ(document(snapshot)["invoice"]["status"], "cancelled"); // taken after the update

    EXPECT_EQ(cancel(invoiceId), "Die Rechnung ist bereits storniert.");
    EXPECT_EQ(repository.avaInvoiceAudit(invoiceId).size(), events + 1);
    // Any other status may be cancelled, a received one too.
    const QString received = fixture.invoice(chain, QStringLiteral("received"), item, 10);
    EXPECT_EQ(cancel(received), noError);
    EXPECT_EQ(lastEvent(received).text("from_status"), "received");
    // Only the chain is checked here. expectSound would also compare paid_amount with the
    // bookings, and this test set that column by hand to 0.004 with no booking behind it.
    EXPECT_TRUE(CostFixture::auditChainFindings(repository.avaInvoiceAudit(invoiceId)).isEmpty());
}

// Invoices on a contract are cumulative, each taking off what was released before it. Cancelling
// one in the middle must not recalculate its released successor.
TEST_F(InvoiceCorrectionsTest, CancellingAnInvoiceTakesItOutOfTheChain)
{
    QStringList ids;
    // Each invoice is approved before the next is created, so the next can take it off: 25,000 -
    // 10,000 = 15,000 and 40,000 - 25,000 = 15,000.
    for (const double performance : {10000.0, 25000.0, 40000.0}) {
        ids << repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                  QStringLiteral("Abschlag"), performance,
                                                  {.status = QStringLiteral("in_review")});
        fixture.approvals(ids.back());
        move(ids.back(), QStringLiteral("approved"));
    }
    ASSERT_DOUBLE_EQ(row(ids[2]).real("amount"), 15000);
    EXPECT_EQ(cancel(ids[1]), noError);
    // The released third keeps what it was approved with.
    EXPECT_DOUBLE_EQ(row(ids[2]).real("previous_invoices_net"), 25000);
    EXPECT_DOUBLE_EQ(row(ids[2]).real("amount"), 15000);
    // The cancelled invoice keeps its own figures as well; cancelling changes its status, not its
    // calculation.
    EXPECT_DOUBLE_EQ(row(ids[1]).real("previous_invoices_net"), 10000);
    EXPECT_DOUBLE_EQ(row(ids[1]).real("amount"), 15000);
}

// The refusals appear in the order they are checked: number and reason, amount, existence, status,
// and last the net still open. The missing id proves that the first two need no stored invoice.
TEST_F(InvoiceCorrectionsTest, CreditNotesStayWithinTheInvoicesNet)
{
    EXPECT_EQ(credit(QStringLiteral("missing"), 10, QStringLiteral(" ")),
              "Gutschriftnummer und Grund sind erforderlich.");
    EXPECT_EQ(credit(QStringLiteral("missing"), 10, QStringLiteral("GS"), QString()),
              "Gutschriftnummer und Grund sind erforderlich.");
    // NaN compares false with any number, so a test for "0 or less" would let it pass. The rule
    // has to be that the amount is greater than 0, which NaN fails.
    for (const double bad : {0.0, -5.0, std::nan("")})
        EXPECT_EQ(credit(QStringLiteral("missing"), bad), "Der Gutschriftbetrag muss größer als 0 sein.") << bad;
    EXPECT_EQ(credit(QStringLiteral("missing"), 10), "Rechnung wurde nicht gefunden.");

    const QString review =
        repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                           QStringLiteral("Abschlag"), 1000, {.status = QStringLiteral("in_review")});
    // The amount would fit easily into 1000, so it is the status in_review alone that causes the
    // refusal.
    EXPECT_EQ(credit(review, 10), "Gutschriften sind nur für freigegebene Rechnungen möglich.");

    const QString invoiceId = approved(1000);
    const ZarnRow before = row(invoiceId);
    EXPECT_EQ(credit(invoiceId, 600), noError);
    // The limit counts earlier credits: 1000 - 600 leaves 400, so 400.01 is a cent too much, 400
    // uses it up exactly, and after that even 0.01 is refused.
    EXPECT_EQ(credit(invoiceId, 400.01), "Die Gutschrift überschreitet den verbleibenden Rechnungsbetrag.");
    EXPECT_EQ(credit(invoiceId, 400, QStringLiteral(" GS-2 ")), noError);
    EXPECT_EQ(credit(invoiceId, 0.01), "Die Gutschrift überschreitet den verbleibenden Rechnungsbetrag.");
    const ZarnRow after = row(invoiceId);
    // A credit note is kept beside the invoice and leaves the invoice's own row alone, including
    // updated_at. Code that needs the credited net has to read the notes.
    for (const char* column : {"status", "amount", "gross_amount", "payable_gross", "paid_amount", "updated_at"})
        EXPECT_EQ(after.text(column), before.text(column)) << column;

    const ZarnRows notes = repository.avaInvoiceCreditNotes(invoiceId);
    ASSERT_EQ(notes.size(), 2);
    // Notes are listed in the order they were made. The refused attempts left no row, so GS-2
    // comes directly after the first.
    const ZarnRow& second = notes[1];
    EXPECT_TRUE(second.text("id").startsWith("credit-" + invoiceId + "-"));
    EXPECT_EQ(second.text("credit_no"), "GS-2");
    EXPECT_EQ(second.text("credit_date"), "2026-04-01T09:00:00.000");
    EXPECT_EQ(second.text("status"), "approved");
    EXPECT_EQ(second.text("created_by"), "Lokaler Benutzer");
    const ZarnRow event = lastEvent(invoiceId);
    EXPECT_EQ(event.text("event_type"), "credit_note_created");
    EXPECT_EQ(event.text("description"), "Gutschrift GS-2 erfasst");
    // Both statuses are null rather than repeated, because a credit does not move the invoice to
    // another status.
    EXPECT_TRUE(event.optText("from_status") == std::nullopt && event.optText("to_status") == std::nullopt);
    // 400 net at the invoice's 20 % gives 80 VAT and 480 gross. The figures are written as
    // decimals, so 400.0 and not 400 must appear in the text.
    EXPECT_EQ(event.text("payload_json"), R"({"credit_note_id":")" + second.text("id") +
                                              R"(","net_amount":400.0,"vat_amount":80.0,"gross_amount":480.0,)"
                                              R"("reason":"Minderleistung"})");
    const ZarnRow snapshot = repository.avaInvoiceSnapshots(invoiceId).front();
    EXPECT_EQ(snapshot.text("snapshot_type"), "credit_note");
    const ordered_json credits = document(snapshot)["credits"];
    ASSERT_EQ(credits.size(), 2U);
    // The snapshot is taken after the note is stored, so the new credit is already in it,
    // following the earlier one.
    EXPECT_EQ(credits[1]["id"], second.text("id").toStdString());
    expectSound(invoiceId, "credited");
}

TEST_F(InvoiceCorrectionsTest, CreditNoteVatIsRoundedToCents)
{
    struct Case {
        double net;
        double vatPct;
        double vat;
        double gross;
    };
    // 33.33 at 20 % is 6.666, rounded to 6.67, which makes 40.00 gross. 0.05 at 10 % is half a
    // cent and rounds up to 0.01. The last case shows that only the VAT is rounded: at 0 % the
    // gross stays 12.345.
    for (const Case& c : {Case{100, 20, 20.0, 120.0}, Case{33.33, 20, 6.67, 40.0}, Case{0.05, 10, 0.01, 0.06},
                          Case{12.345, 0, 0, 12.345}}) {
        // The VAT rate comes from the invoice, since the credit call takes none. Each case
        // therefore needs an invoice of its own rate.
        const QString invoiceId = approved(1000, c.vatPct);
        ASSERT_EQ(credit(invoiceId, c.net), noError);
        const ZarnRow note = repository.avaInvoiceCreditNotes(invoiceId).front();
        EXPECT_DOUBLE_EQ(note.real("vat_pct"), c.vatPct);
        EXPECT_DOUBLE_EQ(note.real("vat_amount"), c.vat) << c.net;
        EXPECT_DOUBLE_EQ(note.real("gross_amount"), c.gross) << c.net;
    }
}

// Follows a correction from its creation as a copy, through its approval, which cancels the
// original, to a second correction after the first was cancelled.
TEST_F(InvoiceCorrectionsTest, ACorrectionCopiesTheInvoiceAndReplacesItOnApproval)
{
    EXPECT_EQ(errorOf([&] { repository.createAvaInvoiceCorrection(QStringLiteral("missing"), QStringLiteral(" ")); }),
              "Ein Korrekturgrund ist erforderlich.");
    const QString original = reviewed(10000, QStringLiteral("AR-7"));
    // The id is written only when the call succeeds. After a refusal the caller's string is
    // unchanged.
    const auto correct = [&](const QString& invoiceId, QString* id = nullptr) {
        return errorOf([&] {
            const QString made = repository.createAvaInvoiceCorrection(invoiceId, QStringLiteral(" Massen falsch "));
            if (id)
                *id = made;
        });
    };
    EXPECT_EQ(correct(original),
              "Eine Korrekturrechnung kann nur aus einer freigegebenen oder stornierten Rechnung erstellt werden.");
    fixture.approvals(original);
    move(original, QStringLiteral("approved"));
    // Read after the approval, so it holds the row as the correction will find it. The copied
    // columns are compared with this one.
    const ZarnRow source = row(original);

    QString first;
    ASSERT_EQ(correct(original, &first), noError);
    EXPECT_TRUE(first.startsWith("invoice-correction-"));
    const ZarnRow correction = row(first);
    EXPECT_EQ(correction.text("code"), source.text("code") + "-K1");
    EXPECT_EQ(correction.text("invoice_no"), "AR-7-K1");
    EXPECT_EQ(correction.text("invoice_type"), "Korrekturrechnung");
    EXPECT_EQ(correction.text("status"), "corrected");
    EXPECT_EQ(correction.text("corrects_invoice_id"), original);
    EXPECT_EQ(correction.text("correction_reason"), "Massen falsch");
    // The correction takes the place of the original in the contract's sequence instead of using
    // the next number.
    EXPECT_EQ(correction.int64("invoice_sequence"), source.int64("invoice_sequence"));
    for (const char* column : {"contract_id", "invoice_date", "performance_net", "amount", "gross_amount",
                               "payable_gross", "vat_pct", "skonto_type", "note", "title"})
        EXPECT_EQ(correction.text(column), source.text(column)) << column;
    // Deductions are copied as rows of their own, with ids built from the new invoice's id and the
    // position. Changing them on the correction leaves the original's rows untouched.
    const ZarnRows deductions = db().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoice_deductions WHERE invoice_id = ? ORDER BY sort_order"), {first});
    ASSERT_EQ(deductions.size(), 2);
    EXPECT_EQ(deductions[0].text("id"), first + "-ded-0");
    EXPECT_EQ(deductions[1].text("id"), first + "-ded-1");
    EXPECT_EQ(deductions[1].text("label"), "Baustrom");
    EXPECT_EQ(scalar(QStringLiteral("SELECT id FROM ava_invoice_items WHERE invoice_id = ?"), {first}).toString(),
              first + "-item-0");
    // Creation writes into two audit chains: the original records that a correction was made, and
    // the correction starts a chain of its own.
    EXPECT_EQ(lastEvent(original).text("event_type"), "correction_created");
    EXPECT_EQ(lastEvent(original).text("payload_json"),
              R"({"correction_invoice_id":")" + first + R"(","reason":"Massen falsch"})");
    const ZarnRows made = repository.avaInvoiceAudit(first);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].text("event_type"), "created_as_correction");
    EXPECT_EQ(made[0].text("description"), "Als Korrekturrechnung angelegt");
    EXPECT_FALSE(made[0].optText("from_status").has_value());
    EXPECT_EQ(made[0].text("to_status"), "corrected");
    // The empty previous hash marks the first link. The correction's chain does not continue the
    // original's.
    EXPECT_EQ(made[0].text("previous_hash"), "");

    // One open correction at a time; a correction of a correction carries the suffix twice.
    EXPECT_EQ(correct(original), "Für diese Rechnung existiert bereits eine offene Korrekturrechnung.");
    fixture.approvals(first);
    // This one status change also cancels the original and adds its superseded event, so a caller
    // must not cancel the original separately.
    move(first, QStringLiteral("approved"));
    EXPECT_EQ(row(original).text("status"), "cancelled");
    EXPECT_EQ(lastEvent(original).text("event_type"), "superseded");
    EXPECT_EQ(lastEvent(original).text("description"), "Durch Korrekturrechnung " + first + " ersetzt");
    // A cancelled invoice may normally be corrected, but the approved correction still stands for
    // this one. The message is the same as for a correction not yet approved.
    EXPECT_EQ(correct(original), "Für diese Rechnung existiert bereits eine offene Korrekturrechnung.");
    QString nested;
    ASSERT_EQ(correct(first, &nested), noError);
    EXPECT_EQ(row(nested).text("invoice_no"), "AR-7-K1-K1");

    // After the first correction is cancelled, the next one is again the first: K1.
    ASSERT_EQ(cancel(first), noError);
    // A cancelled correction no longer counts, neither as a block nor for the suffix. Two rows now
    // carry AR-7-K1, the cancelled one and the new one, so the number alone does not identify a
    // correction.
    QString second;
    ASSERT_EQ(correct(original, &second), noError);
    EXPECT_EQ(row(second).text("code"), source.text("code") + "-K1");
    EXPECT_EQ(row(second).text("invoice_no"), "AR-7-K1");
    for (const QString& id : {original, first, second, nested})
        expectSound(id, "corrected");
}

// Covers both moments at which a payment stops a correction: when it is created and when it is
// approved.
TEST_F(InvoiceCorrectionsTest, PaidInvoicesAreCorrectedOnlyByCreditOrCancellation)
{
    const QString paidOne = approved(1000);
    move(paidOne, QStringLiteral("partially_paid"), {.paidAmount = 100});
    EXPECT_EQ(errorOf([&] { repository.createAvaInvoiceCorrection(paidOne, QStringLiteral("Fehler")); }),
              "Eine Korrekturrechnung kann nur aus einer freigegebenen oder stornierten Rechnung erstellt werden.");
    // The status is forced back while the payment of 100 remains. This gets past the status check
    // and reaches the separate check for money already paid.
    db().execute(QStringLiteral("UPDATE ava_invoices SET status = 'approved' WHERE id = ?"), {paidOne});
    EXPECT_EQ(errorOf([&] { repository.createAvaInvoiceCorrection(paidOne, QStringLiteral("Fehler")); }),
              "Für bezahlte Rechnungen ist eine Gutschrift/Stornorechnung erforderlich.");

    // A payment booked on the original after its correction was made holds the approval back.
    const QString original = approved(2000);
    const QString correction = repository.createAvaInvoiceCorrection(original, QStringLiteral("Fehler"));
    // The correction was made while nothing had been paid, so creating it was allowed. Approval
    // has to look at the original again, because its state may have changed since.
    move(original, QStringLiteral("partially_paid"), {.paidAmount = 50});
    fixture.approvals(correction);
    EXPECT_EQ(errorOf([&] { move(correction, QStringLiteral("approved")); }),
              "Eine bereits bezahlte Rechnung kann nur über Storno/Gutschrift korrigiert werden.");
    // The refusal leaves both invoices as they were: the original is not cancelled and the
    // correction is not approved.
    EXPECT_EQ(row(original).text("status"), "partially_paid");
    EXPECT_EQ(row(correction).text("status"), "corrected");
    expectSound(original, "held back");
}

// A payment is never deleted: a negative booking is added against it, and status, paid amount and
// payment date are then worked out from what is left.
TEST_F(InvoiceCorrectionsTest, AReversalCounterBooksAndTheStatusFollowsTheBookingsLeft)
{
    EXPECT_EQ(reverse(QStringLiteral("missing"), QStringLiteral("p"), QStringLiteral("\t")),
              "Ein Stornogrund ist erforderlich.");
    const QString paid = approved(1000);
    // No paidAmount is given, so the whole payable amount is booked: 1000 net plus 20 % VAT, 1200.
    move(paid, QStringLiteral("paid"), {.paymentDate = ZarnDateTime::local(2026, 5, 1)});
    EXPECT_EQ(reverse(paid, QStringLiteral("unknown")), "Zahlungsbuchung wurde nicht gefunden.");
    const ZarnRow booking = repository.avaInvoicePayments(paid).front();
    const QString other = approved(10);
    // The payment exists but belongs to another invoice. It is looked up together with the invoice
    // id, so it counts as not found.
    EXPECT_EQ(reverse(other, booking.text("id")), "Zahlungsbuchung wurde nicht gefunden.");

    // Called directly instead of through reverse(), because the returned id of the counter-booking
    // is needed below.
    const QString counterId = repository.reverseAvaInvoicePayment(
        paid, booking.text("id"), QStringLiteral(" Doppelt überwiesen "), ZarnDateTime::local(2026, 5, 3, 10));
    const ZarnRows bookings = repository.avaInvoicePayments(paid);
    ASSERT_EQ(bookings.size(), 2);
    const ZarnRow& counter = bookings[1];
    EXPECT_EQ(counter.text("id"), counterId);
    EXPECT_TRUE(counterId.startsWith("payment-reversal-" + paid + "-2-"));
    EXPECT_EQ(counter.int64("booking_no"), 2);
    EXPECT_DOUBLE_EQ(counter.real("amount"), -1200);
    EXPECT_DOUBLE_EQ(counter.real("skonto_amount"), 0);
    EXPECT_EQ(counter.text("payment_method"), "Banküberweisung");
    EXPECT_EQ(counter.text("note"), "Zahlungsstorno: Doppelt überwiesen");
    EXPECT_EQ(counter.text("reverses_payment_id"), booking.text("id"));
    EXPECT_EQ(counter.text("payment_date"), "2026-05-03T10:00:00.000");
    const ZarnRow invoice = row(paid);
    // Nothing remains of 1200 - 1200, so the invoice goes back to approved and loses its payment
    // date, which makes it payable again.
    EXPECT_EQ(invoice.text("status"), "approved");
    EXPECT_FALSE(invoice.optText("payment_date").has_value());
    EXPECT_DOUBLE_EQ(invoice.real("paid_amount"), 0);
    const ZarnRow event = lastEvent(paid);
    EXPECT_EQ(event.text("event_type"), "payment_reversed");
    EXPECT_EQ(event.text("description"), "Zahlung storniert");
    EXPECT_EQ(event.text("from_status"), "paid");
    EXPECT_EQ(event.text("to_status"), "approved");
    EXPECT_EQ(event.text("payload_json"), R"({"payment_id":")" + booking.text("id") + R"(","reversal_payment_id":")" +
                                              counterId + R"(","amount":-1200.0,"reason":"Doppelt überwiesen"})");
    // Neither side of a reversed pair can be reversed again, so the same money cannot be taken off
    // twice. The count below confirms that the refused calls booked nothing.
    EXPECT_EQ(reverse(paid, counterId), "Eine Gegenbuchung kann nicht erneut storniert werden.");
    EXPECT_EQ(reverse(paid, booking.text("id")), "Diese Zahlung wurde bereits storniert.");
    EXPECT_EQ(repository.avaInvoicePayments(paid).size(), 2);
    expectSound(paid, "reversed");

    // One of two partial payments.
    const QString partial = approved(1000);
    move(partial, QStringLiteral("partially_paid"), {.paidAmount = 300});
    move(partial, QStringLiteral("partially_paid"), {.paidAmount = 500});
    const ZarnRows two = repository.avaInvoicePayments(partial);
    ASSERT_EQ(two.size(), 2);
    // The bookings are 300 and 200. Reversing the first leaves 200, so the invoice stays partially
    // paid instead of returning to approved.
    ASSERT_EQ(reverse(partial, two[0].text("id")), noError);
    EXPECT_EQ(row(partial).text("status"), "partially_paid");
    EXPECT_DOUBLE_EQ(row(partial).real("paid_amount"), 200);
    EXPECT_EQ(row(partial).text("payment_date"), "2026-05-02T08:00:00.000");
    expectSound(partial, "partial reversed");
}

// Runs one invoice through approval, payment, reversal, credit, cancellation and replacement,
// checking after each step that the chain and the paid amount still hold.
TEST_F(InvoiceCorrectionsTest, AnInvoiceLivesThroughEveryStepWithASoundChain)
{
    const QString invoiceId = reviewed(10000);
    expectSound(invoiceId, "accounted");
    // Writes one decision directly, so that the stages can be added singly. The id is built from
    // the stage, so call it once per stage; the second must be a single digit, as the time text
    // already supplies the leading 0.
    const auto decide = [&](int stage, int second) {
        db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                    "decided_at) VALUES (?, ?, ?, 'approved', 'Prüfer', ?)"),
                     {QStringLiteral("a%1").arg(stage), invoiceId, stage,
                      QStringLiteral("2026-03-01T10:00:0%1.000Z").arg(second)});
    };
    decide(1, 1);
    // One decision is not enough. Only the fact of a refusal is checked here, not its wording.
    EXPECT_NE(errorOf([&] { move(invoiceId, QStringLiteral("approved")); }), noError);
    decide(2, 2);
    move(invoiceId, QStringLiteral("approved"));
    expectSound(invoiceId, "approved");
    decide(3, 3);
    move(invoiceId, QStringLiteral("partially_paid"), {.paidAmount = 4000});
    expectSound(invoiceId, "paid in part");
    move(invoiceId, QStringLiteral("paid"));
    expectSound(invoiceId, "paid");
    const double payable = row(invoiceId).real("payable_gross");
    // Makes sure something was left to pay after the 4000, so that the step to paid really had a
    // second booking to make.
    ASSERT_GT(payable, 4000);
    ZarnRows bookings = repository.avaInvoicePayments(invoiceId);
    ASSERT_EQ(bookings.size(), 2);

    // The later booking goes first. The 4000 of the earlier one remain, which keeps the invoice
    // partially paid and still blocks the cancellation tried below.
    ASSERT_EQ(reverse(invoiceId, bookings[1].text("id")), noError);
    EXPECT_EQ(row(invoiceId).text("status"), "partially_paid");
    expectSound(invoiceId, "final payment reversed");
    ASSERT_EQ(credit(invoiceId, 1000), noError);
    expectSound(invoiceId, "credited");
    EXPECT_EQ(cancel(invoiceId),
              "Vor dem Rechnungsstorno müssen alle Zahlungen durch Gegenbuchungen storniert werden.");
    ASSERT_EQ(reverse(invoiceId, bookings[0].text("id")), noError);
    EXPECT_EQ(row(invoiceId).text("status"), "approved");
    expectSound(invoiceId, "all payments reversed");
    ASSERT_EQ(cancel(invoiceId), noError);
    expectSound(invoiceId, "cancelled");

    // A cancelled invoice is a valid source too, so work can continue after a cancellation.
    const QString correction = repository.createAvaInvoiceCorrection(invoiceId, QStringLiteral("Neu berechnet"));
    expectSound(correction, "correction made");
    AvaInvoiceAccounting values = CostFixture::review(9000);
    values.invoiceNo = QStringLiteral("AR-7-K1");
    // A correction is still open for review while its status is corrected, so its copied figures
    // can be replaced before it is approved.
    repository.updateAvaInvoiceAccounting(correction, values);
    fixture.approvals(correction);
    move(correction, QStringLiteral("approved"));
    expectSound(correction, "correction approved");
    expectSound(invoiceId, "replaced");
    EXPECT_EQ(row(correction).text("status"), "approved");
    // The full 9000 is charged: the cancelled original is not taken off as an earlier invoice.
    EXPECT_DOUBLE_EQ(row(correction).real("amount"), 9000);
    // The cancelled original stays cancelled and records its replacement.
    EXPECT_EQ(row(invoiceId).text("status"), "cancelled");
    EXPECT_EQ(lastEvent(invoiceId).text("event_type"), "superseded");
    QStringList versions;
    // Prepending turns the newest-first list into the order of events. Payments, reversals and the
    // replacement add no snapshot; approval, credit and cancellation each add one.
    for (const ZarnRow& snapshot : repository.avaInvoiceSnapshots(invoiceId))
        versions.prepend(snapshot.text("snapshot_type"));
    EXPECT_EQ(versions, QStringList({"approval", "credit_note", "cancellation"}));
}

// Two writers share one invoice, and the totals afterwards show whether any event, credit or
// document was lost between them.
TEST_F(InvoiceCorrectionsTest, TwoWritersOnOneInvoiceLoseNothing)
{
    const QString invoiceId = approved(100000);
    const CostFixture::MixedWrites writes = CostFixture::mixedInvoiceWrites(service(), invoiceId, 2, 150);
    EXPECT_EQ(writes.operations, 300);
    // Refusals are counted apart from failures. An operation may be turned down because the other
    // writer changed the state first, but none may fail for another reason.
    EXPECT_TRUE(writes.failures.isEmpty()) << writes.failures.join("; ").toStdString();
    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    ASSERT_FALSE(events.isEmpty());
    // With numbering from 1, the last number equals the count only if none was skipped or given
    // twice.
    EXPECT_EQ(events.back().int64("sequence_no"), events.size());
    expectSound(invoiceId, "after the writers");
    // Every write that was not refused left its event: 300 operations less the refusals, plus
    // the approval's own event.
    int refused = 0;
    for (const int n : writes.refusals)
        refused += n;
    EXPECT_EQ(events.size(), 300 - refused + 1);
    // Credits and documents reach their full number, so none of these was refused or lost; 100,000
    // net leaves room for the credits.
    EXPECT_EQ(repository.avaInvoiceCreditNotes(invoiceId).size(), 50);
    EXPECT_EQ(repository.avaInvoiceDocuments(invoiceId).size(), 50);
}

} // namespace
