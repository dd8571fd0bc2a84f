/*
 * Exercises the life of an invoice from creation through review, approval, payment, cancellation
 * and correction, by calling the cost controlling repository and then reading back the rows it
 * wrote. Each test builds its contracts and invoices through a shared fixture and attempts status
 * changes through a helper that turns a refusal into text. It then compares bookings, snapshots,
 * audit events and stored amounts. States that the repository would refuse to produce are written
 * with direct SQL, so a test can start in the middle of the lifecycle. Changes and daywork entries
 * are covered where they share the numbering and the status call.
 */
#include "core/ava/invoice_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

// Holds the contract chain and the shortcuts the tests share. The helpers fall into two groups:
// move() goes through the repository and its guards, while setStatus() and approval() write rows
// directly and so can prepare states without triggering any of the repository's follow-up work.
class InvoiceStatusTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The cost item has to exist before any entry is made on it, because the repository
        // refuses an unknown cost item. The bidder name given to the chain below is the one the
        // first test expects to find on its change.
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 100000);
    }

    // An invoice on the given contract, or alone on a contract of its own (100,000). A released
    // status is written as material, on the three stages it rests on.
    QString newInvoice(double amount, const QString& status = {}, double vatPct = 0, QString contractId = {})
    {
        // Creating an invoice as approved or paid is refused, so a released status takes a detour:
        // create it in review, write the approval stages, then set the status by SQL. This
        // bypasses the status call, so such an invoice starts without an audit event or a payment
        // booking, and tests can count from zero.
        const bool released = InvoiceStatus::isReleased(status);
        AvaExecutionEntryOptions options;
        // With an empty status the option keeps its default, and the repository then starts the
        // invoice as received.
        if (!status.isEmpty())
            options.status = released ? QStringLiteral("in_review") : status;
        options.vatPct = vatPct;
        // A contract of its own keeps invoices from affecting one another: predecessors on the
        // same contract use up the order value and raise the invoice sequence. Pass a contract id
        // only where that interplay is wanted.
        if (contractId.isEmpty())
            contractId = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau"), 100000).contractId;
        const QString id = repository.createAvaExecutionEntry(contractId, item, QStringLiteral("invoice"), project,
                                                              QStringLiteral("Abschlag"), amount, options);
        if (released) {
            fixture.approvals(id);
            setStatus(id, status);
        }
        return id;
    }
    qint64 count(const QString& table)
    {
        // A table name cannot be bound as a parameter, so it is put into the SQL text. Pass only
        // fixed names here.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }
    void setStatus(const QString& invoiceId, const QString& status)
    {
        // Writes the column directly, past the transition table and the stage checks, so it
        // accepts even a status that invoices do not have.
        db().execute(QStringLiteral("UPDATE ava_invoices SET status = ? WHERE id = ?"), {status, invoiceId});
    }
    // The refusal's message, empty when the change went through.
    QString move(const QString& invoiceId, const QString& status, const AvaExecutionStatusOptions& options = {})
    {
        // errorOf reports a call that did not throw with a marker text. Mapping that marker to an
        // empty string lets tests compare a successful move with "".
        const QString error = errorOf(
            [&] { repository.updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId, status, options); });
        return error == u"<no error>" ? QString() : error;
    }
    void approval(const QString& invoiceId, int stage, const QString& decision, int second)
    {
        // The second serves both as the suffix of the row id and as the time of the decision: 3
        // gives an id ending in "-3" and the time 10:00:03. It must therefore differ between the
        // decisions of one invoice and stay below 60, and its order is the order in which the
        // decisions were made.
        db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                    "decided_at) VALUES (?, ?, ?, ?, 'Prüfer', ?)"),
                     {QStringLiteral("appr-%1-%2").arg(invoiceId).arg(second), invoiceId, stage, decision,
                      QStringLiteral("2026-03-01T10:00:%1.000Z").arg(second, 2, 10, QLatin1Char('0'))});
    }
    ZarnRow invoiceRow(const QString& invoiceId)
    {
        // The invoice must exist, since front() needs at least one row.
        return db().rawQuery(QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), {invoiceId}).front();
    }

    // These members are initialised while the test object is constructed, before SetUp runs, so
    // service() has to be usable by then. The chain is filled only in SetUp.
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    CostFixture::Chain chain;
};

// Two counters run side by side. The code counts entries of one kind across the project, while
// invoice_sequence counts within a contract. Three invoices on the first contract get RE-001 to
// RE-003 with sequences 1 to 3, and the next one, on another contract, gets RE-004 but sequence 1.
TEST_F(InvoiceStatusTest, EntriesAreNumberedPerProjectAndInvoicesPerContract)
{
    const QString change = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("change"), project,
                                                              QStringLiteral("Mehrmenge"), 500);
    const QString daywork = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("daywork"),
                                                               project, QStringLiteral("Regie"), 80);
    const QString first = newInvoice(1000, {}, 8.1, chain.contractId);
    newInvoice(333.33, {}, 20, chain.contractId);
    newInvoice(5.025, {}, 20, chain.contractId);
    const CostFixture::Chain second = fixture.contract();
    const QString other = repository.createAvaExecutionEntry(second.contractId, item, QStringLiteral("invoice"),
                                                             project, QStringLiteral("Erste"), 10);

    const ZarnRows changes = repository.avaExecutionEntries(project, QStringLiteral("change"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].text("code"), "NT-001");
    EXPECT_EQ(changes[0].text("status"), "open");
    EXPECT_EQ(changes[0].text("bidder_name"), "Muster Bau AG");
    EXPECT_TRUE(change.startsWith(QStringLiteral("change-p1-")));
    const ZarnRows dayworks = repository.avaExecutionEntries(project, QStringLiteral("daywork"));
    ASSERT_EQ(dayworks.size(), 1);
    EXPECT_EQ(dayworks[0].text("code"), "RG-001");
    // The call gives no work date, so the daywork takes its creation time.
    EXPECT_EQ(dayworks[0].text("work_date"), dayworks[0].text("created_at"));
    // The entry is stored with one item row whose id is the entry's id plus "-1"; the invoice
    // check further down relies on the same pattern.
    EXPECT_EQ(scalar(QStringLiteral("SELECT daywork_id FROM ava_daywork_items WHERE id = ?"), {daywork + "-1"}),
              daywork);

    const ZarnRows invoices = repository.avaExecutionEntries(project, QStringLiteral("invoice"));
    ASSERT_EQ(invoices.size(), 4);
    // Newest first: the first invoice of the second contract is RE-004 with sequence 1.
    EXPECT_EQ(invoices[0].text("id"), other);
    EXPECT_EQ(invoices[0].text("code"), "RE-004");
    EXPECT_EQ(invoices[0].int64("invoice_sequence"), 1);
    EXPECT_EQ(invoices[1].int64("invoice_sequence"), 3);
    EXPECT_EQ(invoices[3].text("code"), "RE-001");
    EXPECT_EQ(invoices[3].text("status"), "received");
    EXPECT_EQ(invoices[3].text("invoice_type"), "Teilrechnung");
    EXPECT_TRUE(invoices[3].value("payment_date").isNull());

    struct Vat {
        int row;
        double vat;
        double gross;
    };
    // Rows are newest first, so row 3 is the first invoice. VAT is rounded to cents: 20 % of
    // 333.33 is 66.666, stored as 66.67, which gives 400.00 gross. The net is not rounded: 5.025
    // has 1.005 VAT, stored as 1.01, and 6.035 gross. The double nearest to 1.005 lies slightly
    // below it, so plain rounding of the binary value could end at 1.00.
    for (const Vat& expected : {Vat{3, 81.0, 1081.0}, Vat{2, 66.67, 400.0}, Vat{1, 1.01, 6.035}}) {
        const ZarnRow& row = invoices[expected.row];
        EXPECT_DOUBLE_EQ(row.real("vat_amount"), expected.vat) << row.text("code").toStdString();
        EXPECT_DOUBLE_EQ(row.real("gross_amount"), expected.gross) << row.text("code").toStdString();
        EXPECT_DOUBLE_EQ(row.real("payable_gross"), expected.gross);
        EXPECT_DOUBLE_EQ(row.real("performance_net"), row.real("amount"));
        EXPECT_DOUBLE_EQ(row.real("paid_amount"), 0);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT description FROM ava_invoice_items WHERE id = ?"), {first + "-1"}),
              "Abschlag");
    // Creating an entry writes no audit event; the trail begins with the first status change.
    EXPECT_EQ(count(QStringLiteral("ava_invoice_audit_events")), 0);

    EXPECT_EQ(errorOf([&] {
                  repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("offer"), project,
                                                     QStringLiteral("X"), 1);
              }),
              QString::fromUtf8("Unbekannte Art des Eintrags: „offer“ (change, daywork oder invoice)."));
    EXPECT_EQ(errorOf([&] {
                  repository.createAvaExecutionEntry(QStringLiteral("nope"), item, QStringLiteral("invoice"), project,
                                                     QStringLiteral("X"), 1);
              }),
              QString::fromUtf8("Der Vertrag „nope“ wurde nicht gefunden."));
    EXPECT_EQ(errorOf([&] {
                  repository.createAvaExecutionEntry(chain.contractId, QStringLiteral("ZRNV-9"),
                                                     QStringLiteral("change"), project, QStringLiteral("X"), 1);
              }),
              QString::fromUtf8("Die Kostenposition „ZRNV-9“ wurde nicht gefunden."));
    // A title made only of spaces counts as missing.
    EXPECT_EQ(errorOf([&] {
                  repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("daywork"), project,
                                                     QStringLiteral("  "), 1);
              }),
              "Bitte einen Titel angeben.");
    // The refused calls above must leave nothing behind, so the counts are the same as before
    // them.
    EXPECT_EQ(repository.avaExecutionEntries(project, QStringLiteral("invoice")).size(), 4);
    EXPECT_EQ(repository.avaExecutionEntries(project, QStringLiteral("change")).size(), 1);
    EXPECT_EQ(repository.avaExecutionEntries(project, QStringLiteral("daywork")).size(), 1);
}

// Tries every pair of statuses, including staying in the same one. Which message appears matters
// as much as the refusal itself, because several guards may apply to one move and the first one
// decides.
TEST_F(InvoiceStatusTest, EveryMoveOfTheMachineIsAllowedOrRefusedInTheGuardsOrder)
{
    // "open" is a status of changes and daywork, not of invoices. As a target it must be rejected
    // as invalid; as a source it has no entry in the table, so the lookup yields an empty list and
    // no move is allowed.
    const QStringList statuses = InvoiceStatus::all() + QStringList{QStringLiteral("open")};
    // The transition table as the lifecycle states it, written out independently.
    const QHash<QString, QStringList> allowed{
        {"received", {"received", "in_review", "cancelled"}},
        {"in_review", {"in_review", "corrected", "approved", "cancelled"}},
        {"corrected", {"corrected", "in_review", "approved", "cancelled"}},
        {"approved", {"approved", "partially_paid", "paid", "cancelled"}},
        {"partially_paid", {"partially_paid", "paid"}},
        {"paid", {"paid"}},
        {"cancelled", {"cancelled", "received"}},
    };
    // The branches below follow the guards' order: unknown target, cancellation, transition table,
    // then payment before release. Cancellation comes before the table, so received to cancelled
    // gets the cancellation message although the table lists it; that step belongs to
    // cancelAvaInvoice, which takes a reason.
    for (const QString& from : statuses) {
        for (const QString& to : statuses) {
            const QString invoiceId = newInvoice(1000);
            setStatus(invoiceId, from);
            // All three stages are present for each pair, so a missing approval cannot be the
            // cause of a refusal here; the stage checks have tests of their own.
            fixture.approvals(invoiceId);
            QString expected;
            if (to == u"open")
                expected = QStringLiteral("Ungültiger Rechnungsstatus: open");
            else if (to == u"cancelled")
                expected = QStringLiteral("Rechnungen müssen über den begründeten Stornoablauf storniert werden.");
            else if (!allowed.value(from).contains(to))
                expected = QStringLiteral("Statuswechsel von „%1“ zu „%2“ ist nicht zulässig.").arg(from, to);
            else if ((to == u"paid" || to == u"partially_paid") &&
                     !QStringList{"approved", "partially_paid", "paid"}.contains(from))
                expected = QStringLiteral("Eine Rechnung muss vor der Zahlung freigegeben sein.");
            EXPECT_EQ(move(invoiceId, to), expected) << from.toStdString() << " -> " << to.toStdString();
            // A refused move must leave the stored status untouched, not merely return a message.
            EXPECT_EQ(invoiceRow(invoiceId).text("status"), expected.isEmpty() ? to : from)
                << from.toStdString() << " -> " << to.toStdString();
        }
    }
    // The words of the refusal for a move the table does not have.
    const QString invoiceId = newInvoice(10);
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")),
              QString::fromUtf8("Statuswechsel von „received“ zu „approved“ ist nicht zulässig."));
    // A missing invoice is no error.
    EXPECT_EQ(move(QStringLiteral("missing"), QStringLiteral("in_review")), "");
    EXPECT_TRUE(InvoiceStatus::isReleased(QStringLiteral("partially_paid")));
    EXPECT_FALSE(InvoiceStatus::isReleased(QStringLiteral("corrected")));
}

// A rejection starts the count again for all stages, not just for the one that was rejected. Only
// approvals made after the latest rejection count towards release or payment.
TEST_F(InvoiceStatusTest, ApprovalAndPaymentWaitForTheirStagesSinceTheLastRejection)
{
    const QString stageMessage = QString::fromUtf8("Freigabe erst nach der sachlichen (Bauleitung) und der "
                                                   "rechnerischen/vertraglichen Prüfung (Projektleitung).");
    const QString paymentMessage =
        QString::fromUtf8("Zahlung erst nach der Zahlungsfreigabe durch die Buchhaltung (Stufe 3).");

    const QString invoiceId = newInvoice(100, QStringLiteral("in_review"));
    // Stage 1 is approved at second 1, rejected at 3 and approved again at 4. Stage 2 was approved
    // at second 2, before the rejection, so it no longer counts until it is approved anew at
    // second 5.
    approval(invoiceId, 1, QStringLiteral("approved"), 1);
    approval(invoiceId, 2, QStringLiteral("approved"), 2);
    approval(invoiceId, 1, QStringLiteral("rejected"), 3);
    approval(invoiceId, 1, QStringLiteral("approved"), 4);
    // Stage 2 was approved before the rejection only.
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), stageMessage);
    approval(invoiceId, 2, QStringLiteral("approved"), 5);
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), "");
    // Stages 1 and 2 carry the release but not a payment. Both payment statuses wait for stage 3,
    // which follows at second 6.
    EXPECT_EQ(move(invoiceId, QStringLiteral("paid")), paymentMessage);
    EXPECT_EQ(move(invoiceId, QStringLiteral("partially_paid")), paymentMessage);
    // Confirming the status tests no stages.
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), "");
    approval(invoiceId, 3, QStringLiteral("approved"), 6);
    EXPECT_EQ(move(invoiceId, QStringLiteral("paid")), "");
    EXPECT_EQ(invoiceRow(invoiceId).text("status"), "paid");
}

// Walks the routes by which an invoice might reach approved or paid without the decisions it
// needs. Each case returns the message of its last attempted step, and no case may leave a paid
// amount or a booking.
TEST_F(InvoiceStatusTest, NoPathReleasesOrPaysAnInvoiceWithoutTheStagesOfItsCurrentRound)
{
    const QString stageMessage = QString::fromUtf8("Freigabe erst nach der sachlichen (Bauleitung) und der "
                                                   "rechnerischen/vertraglichen Prüfung (Projektleitung).");
    const QString paymentMessage =
        QString::fromUtf8("Zahlung erst nach der Zahlungsfreigabe durch die Buchhaltung (Stufe 3).");
    const QString creationMessage =
        QString::fromUtf8("Eine neue Rechnung kann nicht freigegeben oder bezahlt "
                          "angelegt werden – die Freigabe läuft über die Rechnungskontrolle.");
    // The attempts capture the local invoiceId by reference and store the invoice they worked on
    // there, so the loop can inspect it afterwards. They must run one at a time and within this
    // test.
    struct Case {
        const char* path;
        std::function<QString()> attempt;
        QString message;
    };
    QString invoiceId;
    // When creation throws, the assignment never happens and invoiceId stays empty, which tells
    // the loop that there is no row to look at.
    const auto created = [&](const QString& status) {
        return errorOf([&] {
            invoiceId = repository.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                           QStringLiteral("Abschlag"), 100, {.status = status});
        });
    };
    const QList<Case> cases{
        {"received, in review, approved without decisions",
         [&] {
             invoiceId = newInvoice(100);
             const QString review = move(invoiceId, QStringLiteral("in_review"));
             // If the first step is refused, its message is returned instead, so the comparison
             // fails with the real cause rather than with that of a later step.
             return review.isEmpty() ? move(invoiceId, QStringLiteral("approved")) : review;
         },
         stageMessage},
        {"only stage 1",
         [&] {
             invoiceId = newInvoice(100, QStringLiteral("in_review"));
             fixture.approvals(invoiceId, 1);
             return move(invoiceId, QStringLiteral("approved"));
         },
         stageMessage},
        {"released without decisions, then paid",
         [&] {
             invoiceId = newInvoice(100, QStringLiteral("in_review"));
             // The status says approved but no decision exists. The payment guard has to look at
             // the stages themselves and not infer them from the status.
             setStatus(invoiceId, QStringLiteral("approved"));
             return move(invoiceId, QStringLiteral("paid"));
         },
         paymentMessage},
        {"released on two stages, then partly paid",
         [&] {
             invoiceId = newInvoice(100, QStringLiteral("in_review"));
             fixture.approvals(invoiceId, 2);
             const QString approval = move(invoiceId, QStringLiteral("approved"));
             return approval.isEmpty() ? move(invoiceId, QStringLiteral("partially_paid"), {.paidAmount = 10})
                                       : approval;
         },
         paymentMessage},
        {"cancelled with all three stages, reopened and approved again",
         [&] {
             invoiceId = newInvoice(100, QStringLiteral("in_review"));
             fixture.approvals(invoiceId);
             repository.cancelAvaInvoice(invoiceId, QStringLiteral("Falscher Empfänger"));
             // A cancelled invoice returns by way of received and in review. Although all three
             // stages were approved before the cancellation, the final approval must ask for them
             // again.
             for (const char* step : {"received", "in_review"}) {
                 if (const QString refusal = move(invoiceId, QString::fromLatin1(step)); !refusal.isEmpty())
                     return refusal;
             }
             return move(invoiceId, QStringLiteral("approved"));
         },
         stageMessage},
        {"created approved", [&] { return created(QStringLiteral("approved")); }, creationMessage},
        {"created paid", [&] { return created(QStringLiteral("paid")); }, creationMessage},
    };
    for (const Case& c : cases) {
        // Cleared so that a case that creates no invoice does not check the one left by the case
        // before it.
        invoiceId.clear();
        EXPECT_EQ(c.attempt(), c.message) << c.path;
        if (!invoiceId.isEmpty()) {
            EXPECT_DOUBLE_EQ(invoiceRow(invoiceId).real("paid_amount"), 0) << c.path;
        }
    }
    EXPECT_EQ(count(QStringLiteral("ava_invoice_payments")), 0);
}

// Reopening removes the old decisions from the approvals table, so they cannot count in the new
// round, and copies them into the payload of an audit event, so they are not lost.
TEST_F(InvoiceStatusTest, ReopeningACancelledInvoiceStartsANewRoundAndKeepsTheOldOneInTheTrail)
{
    const QString invoiceId = newInvoice(100, QStringLiteral("in_review"));
    fixture.approvals(invoiceId);
    ASSERT_EQ(move(invoiceId, QStringLiteral("approved")), "");
    repository.cancelAvaInvoice(invoiceId, QStringLiteral("Falscher Empfänger"));
    ASSERT_EQ(move(invoiceId, QStringLiteral("received")), "");

    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_approvals WHERE invoice_id = ?"), {invoiceId}).toInt(),
        0);
    const ZarnRows audit = repository.avaInvoiceAudit(invoiceId);
    // Searched by event type because the trail also holds the events of the approval and the
    // cancellation. The assertion that follows guards the dereference of the iterator.
    const auto started = std::find_if(audit.begin(), audit.end(), [](const ZarnRow& event) {
        return event.text("event_type") == u"approval_round_started";
    });
    ASSERT_NE(started, audit.end());
    const ordered_json discarded = ZarnJson::parse(started->text("payload_json").toUtf8())["discarded_decisions"];
    // The payload lists the discarded decisions in stage order, so index 2 is stage 3.
    ASSERT_EQ(discarded.size(), 3u);
    EXPECT_EQ(discarded[2]["stage"], 3);
    EXPECT_EQ(discarded[2]["by"], "Prüfer 3");

    // The new round approves as the first did.
    ASSERT_EQ(move(invoiceId, QStringLiteral("in_review")), "");
    fixture.approvals(invoiceId, 2);
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), "");
}

TEST_F(InvoiceStatusTest, ApprovalStaysWithinTheCurrentOrderValue)
{
    const QString refusal =
        QString::fromUtf8("Freigabe nicht möglich: Die Rechnung überschreitet den aktuellen Auftragswert.");
    struct Case {
        double amount;
        const char* expected;
    };
    // The cover is 10,000 + 400 + 100 = 10,500. Half a cent above it still passes and a full cent
    // is refused, which pins the tolerance of the comparison. If the open change of 5,000 counted
    // as well, the second case would go through.
    for (const Case& c : {Case{10500.005, ""}, Case{10500.01, "refused"}}) {
        // 10,000 contract + 400 approved change + 100 approved daywork; the open change counts not.
        const CostFixture::Chain own = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau"), 10000);
        fixture.changeOrder(own, QStringLiteral("approved"), item, 400);
        fixture.changeOrder(own, QStringLiteral("open"), item, 5000);
        fixture.daywork(own, QStringLiteral("approved"), item, 100);
        const QString invoiceId = repository.createAvaExecutionEntry(own.contractId, item, QStringLiteral("invoice"),
                                                                     project, QStringLiteral("Schluss"), c.amount,
                                                                     {.status = QStringLiteral("in_review")});
        fixture.approvals(invoiceId, 2);
        // The expectation is a C string: an empty one has the terminator as its first character,
        // so the dereference is false and no refusal is expected.
        EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), *c.expected ? refusal : QString()) << c.amount;
    }

    // Released predecessors use up the cover: 6,000 approved leaves 4,000 of the 10,000, and the
    // cumulative 10,000.01 after them is 4,000.01 of its own.
    const CostFixture::Chain own = fixture.contract(QStringLiteral("active"), QStringLiteral("Bau"), 10000);
    const QString earlier =
        repository.createAvaExecutionEntry(own.contractId, item, QStringLiteral("invoice"), project,
                                           QStringLiteral("1. AR"), 6000, {.status = QStringLiteral("in_review")});
    fixture.approvals(earlier, 2);
    EXPECT_EQ(move(earlier, QStringLiteral("approved")), "");
    const QString later =
        repository.createAvaExecutionEntry(own.contractId, item, QStringLiteral("invoice"), project,
                                           QStringLiteral("2. AR"), 10000.01, {.status = QStringLiteral("in_review")});
    fixture.approvals(later, 2);
    EXPECT_EQ(move(later, QStringLiteral("approved")), refusal);
    EXPECT_EQ(invoiceRow(later).text("status"), "in_review");
    // One snapshot comes from the 10,500.005 invoice and one from the 6,000 invoice. The two
    // refused approvals must not leave any.
    EXPECT_EQ(count(QStringLiteral("ava_invoice_snapshots")), 2);
}

TEST_F(InvoiceStatusTest, SkontoCanBeTakenUpToItsDueDay)
{
    // Creates an approved invoice of 1,000 without VAT, writes the discount terms straight into
    // its row and pays it with the discount claimed. An empty QVariant as due date stores NULL.
    // The result pairs the invoice id with the refusal, if any.
    const auto paidWithSkonto = [&](const QVariant& dueDate, const ZarnDateTime& paymentDate) {
        const QString invoiceId = newInvoice(1000, QStringLiteral("approved"));
        db().execute(QStringLiteral("UPDATE ava_invoices SET skonto_pct = 3, skonto_amount = 30, skonto_due_date = ? "
                                    "WHERE id = ?"),
                     {dueDate, invoiceId});
        return std::pair{invoiceId,
                         move(invoiceId, QStringLiteral("paid"), {.paymentDate = paymentDate, .skontoApplied = true})};
    };
    // The due date is stored as midnight, yet a payment at 18:30 that day still qualifies, so the
    // comparison goes by day and not by time. Midnight of the next day, tried below, is already
    // too late.
    const auto [onTime, onTimeError] =
        paidWithSkonto(QStringLiteral("2026-03-10T00:00:00.000"), ZarnDateTime::local(2026, 3, 10, 18, 30));
    EXPECT_EQ(onTimeError, "");
    const ZarnRow paid = invoiceRow(onTime);
    EXPECT_DOUBLE_EQ(paid.real("payable_gross"), 970);
    EXPECT_EQ(paid.int64("skonto_applied"), 1);
    const ZarnRows bookings = repository.avaInvoicePayments(onTime);
    ASSERT_EQ(bookings.size(), 1);
    // The booking separates the money from the discount: 970 paid and 30 deducted settle the
    // 1,000.
    EXPECT_DOUBLE_EQ(bookings[0].real("amount"), 970);
    EXPECT_DOUBLE_EQ(bookings[0].real("skonto_amount"), 30);
    EXPECT_EQ(bookings[0].text("payment_date"), "2026-03-10T18:30:00.000");

    EXPECT_EQ(paidWithSkonto(QStringLiteral("2026-03-10T00:00:00.000"), ZarnDateTime::local(2026, 3, 11)).second,
              QString::fromUtf8("Skonto kann nach Ablauf der Skontofrist nicht genutzt werden."));
    EXPECT_EQ(paidWithSkonto(QVariant(), ZarnDateTime::local(2026, 3, 1)).second,
              QString::fromUtf8("Skonto kann ohne festgelegte Skontofrist nicht genutzt werden."));
    // Only the payment made in time was booked; the two refusals left nothing.
    EXPECT_EQ(count(QStringLiteral("ava_invoice_payments")), 1);
}

// The paid amount in the options is a running total, not an instalment. The invoice is 1,200
// gross: a target of 300 books 300, a later target of 100 books nothing, and paying without an
// amount aims at the full 1,200 and books the remaining 900.
TEST_F(InvoiceStatusTest, PaymentsBookTheDifferenceToEarlierBookings)
{
    const QString invoiceId = newInvoice(1000, QStringLiteral("approved"), 20);
    // Partially paid without an amount and no bookings: nothing is booked.
    EXPECT_EQ(move(invoiceId, QStringLiteral("partially_paid")), "");
    EXPECT_TRUE(repository.avaInvoicePayments(invoiceId).isEmpty());
    EXPECT_EQ(move(invoiceId, QStringLiteral("partially_paid"),
                   {.paidAmount = 300, .paymentDate = ZarnDateTime::local(2026, 4, 1)}),
              "");
    // A lower target books nothing and the paid amount stays at the bookings' sum.
    EXPECT_EQ(move(invoiceId, QStringLiteral("partially_paid"), {.paidAmount = 100}), "");
    EXPECT_DOUBLE_EQ(invoiceRow(invoiceId).real("paid_amount"), 300);
    EXPECT_EQ(move(invoiceId, QStringLiteral("paid"), {.paymentDate = ZarnDateTime::local(2026, 4, 20)}), "");

    const ZarnRows bookings = repository.avaInvoicePayments(invoiceId);
    ASSERT_EQ(bookings.size(), 2);
    EXPECT_EQ(bookings[0].text("note"), "Teilzahlung");
    EXPECT_DOUBLE_EQ(bookings[0].real("amount"), 300);
    EXPECT_EQ(bookings[1].int64("booking_no"), 2);
    EXPECT_EQ(bookings[1].text("note"), "Schlusszahlung");
    EXPECT_DOUBLE_EQ(bookings[1].real("amount"), 900);
    EXPECT_EQ(bookings[1].text("payment_method"), QString::fromUtf8("Banküberweisung"));
    EXPECT_EQ(bookings[1].text("created_by"), "Lokaler Benutzer");
    // The booking number is part of the payment id, here 2 for the second booking of this invoice.
    EXPECT_TRUE(bookings[1].text("id").startsWith(QStringLiteral("payment-%1-2-").arg(invoiceId)));
    const ZarnRow paid = invoiceRow(invoiceId);
    EXPECT_DOUBLE_EQ(paid.real("paid_amount"), 1200);
    EXPECT_EQ(paid.text("payment_date"), "2026-04-20T00:00:00.000");

    // Above the payable amount: cut to it.
    const QString other = newInvoice(500, QStringLiteral("approved"));
    EXPECT_EQ(move(other, QStringLiteral("paid"), {.paidAmount = 900}), "");
    EXPECT_DOUBLE_EQ(repository.avaInvoicePayments(other).front().real("amount"), 500);
    // Below it: the booking is the difference, and the paid amount stays what the bookings hold.
    const QString short_ = newInvoice(400, QStringLiteral("approved"));
    // The status becomes paid even though 150 of the 400 remain unbooked; the amount given is kept
    // and not raised to the payable sum.
    EXPECT_EQ(move(short_, QStringLiteral("paid"), {.paidAmount = 250}), "");
    EXPECT_DOUBLE_EQ(repository.avaInvoicePayments(short_).front().real("amount"), 250);
    EXPECT_DOUBLE_EQ(invoiceRow(short_).real("paid_amount"), 250);
}

// Only the step into approved freezes a snapshot. Repeating the status adds a confirmation to the
// audit trail but no second version.
TEST_F(InvoiceStatusTest, EnteringApprovalFreezesASnapshotAndConfirmingItDoesNot)
{
    const QString invoiceId = newInvoice(1000, QStringLiteral("in_review"));
    fixture.approvals(invoiceId, 2);
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), "");
    // Puts a paid amount on the row that no booking supports. The confirming move recalculates it
    // from the bookings, which is why it is 0 again at the end.
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 5 WHERE id = ?"), {invoiceId});
    EXPECT_EQ(move(invoiceId, QStringLiteral("approved")), "");

    const ZarnRows snapshots = repository.avaInvoiceSnapshots(invoiceId);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0].int64("version_no"), 1);
    EXPECT_EQ(snapshots[0].text("snapshot_type"), "approval");
    const ordered_json frozen = ZarnJson::parse(snapshots[0].text("snapshot_json"));
    // The frozen copy already shows the new status, so it is taken from the invoice as approved
    // and not as it was in review.
    EXPECT_EQ(frozen["invoice"]["status"], "approved");

    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    // Events come oldest first, one for each move. The first one names the snapshot in its
    // payload, which ties the approval to the frozen figures; the confirmation has an empty
    // payload.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].text("event_type"), "status_changed");
    EXPECT_EQ(events[0].text("description"), QString::fromUtf8("Rechnungsstatus geändert"));
    EXPECT_EQ(events[0].text("from_status"), "in_review");
    EXPECT_EQ(events[0].text("to_status"), "approved");
    EXPECT_EQ(events[0].text("payload_json"), QStringLiteral(R"({"snapshot_id":"%1"})").arg(snapshots[0].text("id")));
    EXPECT_EQ(events[1].text("event_type"), "status_confirmed");
    EXPECT_EQ(events[1].text("payload_json"), "{}");
    EXPECT_TRUE(CostFixture::auditChainFindings(events).isEmpty());
    EXPECT_DOUBLE_EQ(invoiceRow(invoiceId).real("paid_amount"), 0);
}

// Approving the correction also cancels the original, and both changes succeed or fail together.
// The original may be released but must not have been paid.
TEST_F(InvoiceStatusTest, ApprovingACorrectionCancelsTheUnpaidInvoiceItReplaces)
{
    const QString original = newInvoice(1000, QStringLiteral("approved"), 0, chain.contractId);
    const QString correction = newInvoice(900, QStringLiteral("corrected"), 0, chain.contractId);
    // Links the correction to the original and gives it the original's sequence 1, since it was
    // created as the second invoice on the contract.
    db().execute(QStringLiteral("UPDATE ava_invoices SET corrects_invoice_id = ?, invoice_sequence = 1 WHERE id = ?"),
                 {original, correction});
    // A paid amount on the original is enough to block the correction; there is no booking behind
    // it here.
    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 10 WHERE id = ?"), {original});
    fixture.approvals(correction, 2);
    EXPECT_EQ(move(correction, QStringLiteral("approved")),
              QString::fromUtf8("Eine bereits bezahlte Rechnung kann nur über Storno/Gutschrift korrigiert werden."));
    // After the refusal neither invoice has changed and no audit event has been written.
    EXPECT_EQ(invoiceRow(original).text("status"), "approved");
    EXPECT_EQ(invoiceRow(correction).text("status"), "corrected");
    EXPECT_EQ(count(QStringLiteral("ava_invoice_audit_events")), 0);

    db().execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = 0 WHERE id = ?"), {original});
    EXPECT_EQ(move(correction, QStringLiteral("approved")), "");
    EXPECT_EQ(invoiceRow(original).text("status"), "cancelled");
    const ZarnRows events = repository.avaInvoiceAudit(original);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].text("event_type"), "superseded");
    EXPECT_EQ(events[0].text("description"), "Durch Korrekturrechnung " + correction + " ersetzt");
    EXPECT_EQ(events[0].text("from_status"), "approved");
    EXPECT_EQ(events[0].text("to_status"), "cancelled");
    // The cancelled original no longer reduces the correction.
    EXPECT_DOUBLE_EQ(invoiceRow(correction).real("previous_invoices_net"), 0);
    EXPECT_DOUBLE_EQ(invoiceRow(correction).real("amount"), 900);
}

// The link works in both directions: approving the charge approves the claim, and rejecting the
// claim rejects the charge. A change without a link keeps its status.
TEST_F(InvoiceStatusTest, AChangeOrdersStatusReachesItsLinkedChangeOrders)
{
    const QString claim = fixture.changeOrder(chain, QStringLiteral("open"), item, 100);
    const QString charge = fixture.changeOrder(chain, QStringLiteral("open"), item, 200);
    const QString alone = fixture.changeOrder(chain, QStringLiteral("open"), item, 300);
    const QString daywork = fixture.daywork(chain, QStringLiteral("open"), item, 50);
    db().execute(QStringLiteral("INSERT INTO ava_change_order_links (id, project_id, claim_change_id, "
                                "charge_change_id, created_at) VALUES ('l1', ?, ?, ?, '2026-01-01T00:00:00Z')"),
                 {project, claim, charge});
    const auto statusOf = [&](const char* table, const QString& id) {
        return scalar(QStringLiteral("SELECT status FROM %1 WHERE id = ?").arg(QLatin1String(table)), {id}).toString();
    };
    repository.updateAvaExecutionStatus(QStringLiteral("change"), charge, QStringLiteral("approved"));
    EXPECT_EQ(statusOf("ava_change_orders", claim), "approved");
    EXPECT_EQ(statusOf("ava_change_orders", alone), "open");
    repository.updateAvaExecutionStatus(QStringLiteral("change"), claim, QStringLiteral("rejected"));
    EXPECT_EQ(statusOf("ava_change_orders", charge), "rejected");
    // Any text is taken; a daywork has no links.
    repository.updateAvaExecutionStatus(QStringLiteral("daywork"), daywork, QStringLiteral("abgerechnet"));
    EXPECT_EQ(statusOf("ava_dayworks", daywork), "abgerechnet");
    // An unknown id is passed over silently, as for invoices; an exception here would fail the
    // test.
    repository.updateAvaExecutionStatus(QStringLiteral("change"), QStringLiteral("missing"), QStringLiteral("x"));
}

// Four writers mark the same 1,200 invoice as paid at once. Whichever comes first books the full
// amount; the others find nothing left to book and only confirm the status. A writer working from
// an outdated paid amount would book 1,200 a second time.
TEST_F(InvoiceStatusTest, WritersPayingOneInvoiceAtOnceBookItOnce)
{
    const QString invoiceId = newInvoice(1000, QStringLiteral("approved"), 20);
    const QStringList failures = CostFixture::runConcurrently(4, [&](int) {
        // Each writer builds its own repository, so the writers share the service but no
        // repository object.
        CostControllingRepository(service()).updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId,
                                                                      QStringLiteral("paid"));
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    const ZarnRows bookings = repository.avaInvoicePayments(invoiceId);
    ASSERT_EQ(bookings.size(), 1);
    EXPECT_DOUBLE_EQ(bookings[0].real("amount"), 1200);
    EXPECT_DOUBLE_EQ(invoiceRow(invoiceId).real("paid_amount"), 1200);
    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    // One change and three confirmations make four events. The chain check then verifies that the
    // simultaneous writes still form one consistent trail.
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].text("event_type"), "status_changed");
    EXPECT_EQ(events[3].text("event_type"), "status_confirmed");
    EXPECT_TRUE(CostFixture::auditChainFindings(events).isEmpty());
}

} // namespace
