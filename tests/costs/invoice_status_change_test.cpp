/*
 * Changes invoice statuses through the page state against the fixture's database, then checks the
 * stored status, the bookings, the protocol files and what the host was asked to show. A test
 * creates an invoice with its saved review, records approval stages, lays a dialog answer ready in
 * the scripted host and calls `change`. That helper hands the freshly listed row to the state and
 * drains the workers, so the checks after it see the finished result. The log shared with the host
 * gathers requests over the whole test, so its sizes count from the test's start.
 */
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;
// Both sentences are compared as whole texts with the logged snack, so a changed word or dash in
// the message fails the tests.
const QString reviewMessage = QStringLiteral("Freigabe über die Rechnungskontrolle: Bauleitung → Projektleitung.");
const QString paymentMessage = QStringLiteral("Zahlung erst nach der Zahlungsfreigabe der Buchhaltung (Stufe 3).");

class InvoiceStatusChangeTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the import below already works on its service. The
        // item is imported before any invoice names it, and the host is attached before a test
        // changes a status, so that each request lands in `log`.
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        state.setHost(&host);
    }

    // A received invoice of `net` at `vatPct` on a contract of its own (the review's net is the
    // contract's performance so far), its review saved with the skonto when one is given.
    QString invoice(double net, double vatPct = 0, double skonto = 0, std::optional<ZarnDateTime> skontoDue = {})
    {
        // A contract for each call keeps two invoices of one test apart, although they share the
        // number AR-1, the item and the project. With a common contract the performance of one
        // would mix into the other.
        const CostFixture::Chain chain =
            fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 1000000);
        const QString id = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"),
                                                              project, QStringLiteral("Abschlag"), net,
                                                              {.invoiceNo = "AR-1", .vatPct = vatPct});
        // The VAT rate goes into the review as well as into the entry above: 1000 at 19 % has to
        // come out as 1190 to pay.
        AvaInvoiceAccounting review = CostFixture::review(net);
        review.vatPct = vatPct;
        // "fixed" makes the skonto an amount, not a percentage: 23.80 off 1190 leaves 1166.20.
        // With 0 these fields stay as the fixture's review has them, and the invoice offers no
        // skonto.
        if (skonto > 0) {
            review.skontoType = QStringLiteral("fixed");
            review.skontoValue = skonto;
            review.skontoApplied = true;
            review.skontoDueDate = skontoDue;
        }
        repository.updateAvaInvoiceAccounting(id, review);
        return id;
    }
    // Confirms the stages `first` to `last`, each by another person (stage 2 approves the invoice).
    void approve(const QString& id, int last, int first = 1)
    {
        // Stage n belongs to the person at index n - 1, so `last` can be 3 at most. For example
        // approve(id, 2, 2) records bert alone, on top of an earlier approve(id, 1).
        const QStringList people{QStringLiteral("anna"), QStringLiteral("bert"), QStringLiteral("carla")};
        for (int stage = first; stage <= last; ++stage)
            workflow.approveInvoiceStage(id, stage, {people[stage - 1], QStringLiteral("local:") + people[stage - 1]},
                                         false, {});
    }
    // The invoice as the execution list gives it.
    ZarnRow listed(const QString& id)
    {
        // Reads the list from the repository on each call, so a row taken before a change is never
        // reused after it.
        for (const ZarnRow& row : repository.avaExecutionEntries(project, QStringLiteral("invoice")))
            if (row.text(QStringLiteral("id")) == id)
                return row;
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded, and the caller goes on with an empty row whose status matches none of the
        // expected ones.
        ADD_FAILURE() << "not listed";
        return {};
    }
    QString status(const QString& id) { return listed(id).text(QStringLiteral("status")); }
    void change(const QString& id, const QString& target)
    {
        // The row is listed anew so that the state starts from the stored status. Without draining
        // the workers the checks could run before the change is written.
        state.changeInvoiceStatus(listed(id), target);
        drainWorkers();
    }
    // Lays the answer of the payment dialog ready: the amount as typed, the date and the skonto
    // box. Call it before `change`, which asks for the answer while it runs; the tests leave the
    // amount empty for a full payment.
    void pay(const QString& paid, const ZarnDateTime& date = ZarnDateTime::local(2026, 4, 1), bool skonto = false)
    {
        host.payment = InvoicePaymentInput{paid, date, skonto};
    }
    // Gives each payment as its note and amount, such as "Teilzahlung 400.00". QString::number
    // writes a point and two decimals whatever the locale.
    QStringList bookings(const QString& id)
    {
        QStringList list;
        for (const ZarnRow& row : repository.avaInvoicePayments(id))
            list << row.text(QStringLiteral("note")) + QLatin1Char(' ') +
                        QString::number(row.real(QStringLiteral("amount")), 'f', 2);
        return list;
    }
    // A directory that does not exist yet gives an empty list, so "no protocol written" needs no
    // case of its own.
    QStringList protocols() const
    {
        return QDir(ZarnDatabase::instance().dataDirectory() + QStringLiteral("/invoice_protocols"))
            .entryList(QDir::Files);
    }

    // The fields are built in this order after the base class, whose service they take. `log` has
    // to stand above `host`, which receives it in its constructor.
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    ControllingWorkflowRepository workflow{service()};
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    ScriptedAvaHost host{log};
    AvaPageState state{{project, QStringLiteral("24-001"), QStringLiteral("Projekt")}};
};

} // namespace

// Takes one invoice from review to paid and meets a refusal at each step. The reload counter stays
// at 0 through the refusals and the cancelled dialog, and reaches 1 with the booking.
TEST_F(InvoiceStatusChangeTest, AMissingStageShowsItsMessageAndOpensTheApprovalDialogThenTheChangeWritesItsProtocol)
{
    const QString id = invoice(1000);
    approve(id, 1);
    ASSERT_EQ(status(id), "in_review");
    // Stage 1 has moved the invoice to "in_review", but stage 2 is missing. The change therefore
    // ends in a message and the approval dialog for this invoice.
    change(id, QStringLiteral("approved"));
    EXPECT_EQ(log->snacks, QStringList{reviewMessage});
    ASSERT_EQ(log->approvals.size(), 1);
    EXPECT_EQ(log->approvals[0].invoiceId, id);
    EXPECT_EQ(status(id), "in_review");
    EXPECT_EQ(state.reloadCounter(), 0);

    approve(id, 2, 2);
    ASSERT_EQ(status(id), "approved");
    // An answer is ready before stage 3 is confirmed, so the refusal below cannot come from a
    // cancelled payment dialog.
    pay(QString());
    change(id, QStringLiteral("paid"));
    EXPECT_EQ(log->snacks.back(), paymentMessage);
    EXPECT_EQ(log->approvals.size(), 2);
    EXPECT_TRUE(log->payments.isEmpty()) << "no payment dialog before stage 3";
    EXPECT_EQ(status(id), "approved");

    // Stage 3 releases the payment without moving the status, which is still "approved" after the
    // cancelled dialog below.
    workflow.approveInvoiceStage(id, 3, {QStringLiteral("carla"), QStringLiteral("local:carla")}, false, {});
    // No answer means a cancelled dialog: the request is logged, but nothing is booked or written.
    host.payment.reset();
    change(id, QStringLiteral("paid"));
    ASSERT_EQ(log->payments.size(), 1);
    EXPECT_EQ(log->payments[0].kind, InvoicePayment::full);
    EXPECT_EQ(status(id), "approved") << "a cancelled dialog stores nothing";
    EXPECT_EQ(state.reloadCounter(), 0);
    EXPECT_TRUE(protocols().isEmpty());

    // An empty amount for "paid" books all that is open, here the full 1000.00.
    pay(QString(), ZarnDateTime::local(2026, 4, 2));
    change(id, QStringLiteral("paid"));
    EXPECT_EQ(status(id), "paid");
    EXPECT_EQ(bookings(id), QStringList{"Schlusszahlung 1000.00"});
    const QStringList files = protocols();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(log->snacks.back(), "Prüfprotokoll erstellt: " + ZarnDatabase::instance().dataDirectory() +
                                      "/invoice_protocols/" + files.front());
    EXPECT_TRUE(log->opened.isEmpty()) << "written, not opened";
    EXPECT_EQ(state.reloadCounter(), 1);

    // The current status chosen again does nothing at all.
    const qsizetype snacks = log->snacks.size();
    change(id, QStringLiteral("paid"));
    EXPECT_EQ(log->snacks.size(), snacks);
    // Still two: the cancelled dialog and the one that led to the booking.
    EXPECT_EQ(log->payments.size(), 2);
    EXPECT_EQ(state.reloadCounter(), 1);

    // A move the store does not allow: its sentence alone, the invoice unchanged.
    change(id, QStringLiteral("in_review"));
    EXPECT_EQ(log->snacks.back(), "Statuswechsel von „paid“ zu „in_review“ ist nicht zulässig.");
    EXPECT_EQ(status(id), "paid");
    EXPECT_EQ(state.reloadCounter(), 1);
}

// The second stage is inserted straight into the table because the workflow repository would set
// the status to "approved" itself. The change then finds its stages complete and has the move left
// to do.
TEST_F(InvoiceStatusChangeTest, AnApprovalWithItsStagesWritesTheProtocolAndRaisesTheCounter)
{
    const QString id = invoice(1000);
    approve(id, 1);
    // Stage 2 recorded without its status move, as when the list still shows "in_review".
    db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                "decided_at) VALUES ('s2', ?, 2, 'approved', 'bert', '2099-01-01T09:00:00')"),
                 {id});
    change(id, QStringLiteral("approved"));
    EXPECT_EQ(status(id), "approved");
    EXPECT_TRUE(log->approvals.isEmpty());
    ASSERT_EQ(protocols().size(), 1);
    EXPECT_TRUE(log->snacks.back().startsWith("Prüfprotokoll erstellt: "));
    EXPECT_EQ(state.reloadCounter(), 1);
}

TEST_F(InvoiceStatusChangeTest, APartialPaymentIsATotalBelowThePayableAndTheFullOneBooksTheRest)
{
    const QString id = invoice(1000);
    approve(id, 3);
    // The first two equal the payable 1000, "0" is not above zero and "abc" is no number. All four
    // get the same sentence.
    for (const char* refused : {"1000", "1000,00", "0", "abc"}) {
        pay(QString::fromUtf8(refused));
        change(id, QStringLiteral("partially_paid"));
        EXPECT_EQ(log->snacks.back(), "Die Teilzahlung muss größer als 0 und kleiner als der vollständige "
                                      "Zahlbetrag sein.")
            << refused;
        EXPECT_EQ(status(id), "approved") << refused;
    }
    // Four requests for four attempts: the amount is checked after the dialog has been answered,
    // not before it opens.
    ASSERT_EQ(log->payments.size(), 4);
    EXPECT_EQ(log->payments[0].kind, InvoicePayment::partial);
    EXPECT_EQ(state.reloadCounter(), 0);

    pay(QStringLiteral("400"), ZarnDateTime::local(2026, 3, 20));
    change(id, QStringLiteral("partially_paid"));
    EXPECT_EQ(status(id), "partially_paid");
    EXPECT_EQ(bookings(id), QStringList{"Teilzahlung 400.00"});
    EXPECT_TRUE(protocols().isEmpty()) << "a partial payment writes no protocol";
    EXPECT_EQ(state.reloadCounter(), 1);

    // With 400 already booked, an empty amount stands for the remaining 1000 - 400 = 600, not for
    // the whole invoice.
    pay(QString());
    change(id, QStringLiteral("paid"));
    EXPECT_EQ(bookings(id), (QStringList{"Teilzahlung 400.00", "Schlusszahlung 600.00"}));
    EXPECT_EQ(protocols().size(), 1);

    // One cent below the payable amount is a partial payment.
    const QString second = invoice(1000);
    approve(second, 3);
    // Typed with a decimal comma and read as 999.99, so a cent is not lost in a tolerance.
    pay(QStringLiteral("999,99"));
    change(second, QStringLiteral("partially_paid"));
    EXPECT_EQ(status(second), "partially_paid");
    EXPECT_EQ(bookings(second), QStringList{"Teilzahlung 999.99"});
}

TEST_F(InvoiceStatusChangeTest, TheSkontoIsHandedOnOnlyWhenTheInvoiceOffersOneAndOnlyWithinItsDate)
{
    // The payable is 1000 + 190 VAT = 1190, or 1166.20 with the skonto of 23.80 up to 15 April.
    const QString id = invoice(1000, 19, 23.80, ZarnDateTime::local(2026, 4, 15));
    approve(id, 3);
    // One day late with the box ticked: the change is refused rather than booked at the full
    // amount.
    pay(QString(), ZarnDateTime::local(2026, 4, 16), true);
    change(id, QStringLiteral("paid"));
    EXPECT_EQ(log->snacks.back(), "Skonto kann nach Ablauf der Skontofrist nicht genutzt werden.");
    EXPECT_EQ(status(id), "approved");
    EXPECT_EQ(state.reloadCounter(), 0);

    // The due date itself still counts as within the period.
    pay(QString(), ZarnDateTime::local(2026, 4, 15), true);
    change(id, QStringLiteral("paid"));
    EXPECT_EQ(status(id), "paid");
    EXPECT_DOUBLE_EQ(listed(id).real("paid_amount"), 1166.20);

    // Without a skonto the box's value never reaches the store.
    const QString plain = invoice(1000, 19);
    approve(plain, 3);
    // The same late date and ticked box as in the refused case above, yet the full 1190 is booked
    // because this invoice offers no skonto.
    pay(QString(), ZarnDateTime::local(2026, 4, 16), true);
    change(plain, QStringLiteral("paid"));
    EXPECT_EQ(status(plain), "paid");
    EXPECT_DOUBLE_EQ(listed(plain).real("paid_amount"), 1190);
}

TEST_F(InvoiceStatusChangeTest, CancelledReturnsWithoutStagesAndAPaidOriginalBlocksItsCorrection)
{
    const QString id = invoice(1000);
    // The cancellation asks for its reason through the follow-up dialog, so the answer has to be
    // ready before the change.
    host.followUp = InvoiceFollowUpInput{QStringLiteral("Doppelt"), {}, {}, ZarnDateTime::local(2026, 4, 1)};
    change(id, QStringLiteral("cancelled"));
    ASSERT_EQ(log->followUps.size(), 1) << "the cancellation with its reason";
    EXPECT_EQ(status(id), "cancelled");

    // No stage of this invoice is recorded, and still the way back to "received" opens no approval
    // dialog.
    change(id, QStringLiteral("received"));
    EXPECT_EQ(status(id), "received");
    EXPECT_TRUE(log->approvals.isEmpty());

    const QString original = invoice(1000);
    approve(original, 2);
    const QString correction = invoice(900);
    db().execute(QStringLiteral("UPDATE ava_invoices SET corrects_invoice_id = ?, status = 'corrected' WHERE id = ?"),
                 {original, correction});
    // 10 of 1000 is enough for the original to count as already paid.
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 10 WHERE id = ?"), {original});
    // The correction gets both stages, so a missing approval cannot be the reason for the refusal.
    // ?1 binds the one id to both rows.
    db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                "decided_at) VALUES ('c1', ?1, 1, 'approved', 'anna', '2099-01-01T09:00:00'), "
                                "('c2', ?1, 2, 'approved', 'bert', '2099-01-01T10:00:00')"),
                 {correction});
    // Compared with its value at this point, because the cancellation and the return above may
    // have raised the counter.
    const int counter = state.reloadCounter();
    change(correction, QStringLiteral("approved"));
    EXPECT_EQ(log->snacks.back(), "Eine bereits bezahlte Rechnung kann nur über Storno/Gutschrift korrigiert werden.");
    EXPECT_EQ(status(correction), "corrected");
    EXPECT_EQ(state.reloadCounter(), counter);
}
