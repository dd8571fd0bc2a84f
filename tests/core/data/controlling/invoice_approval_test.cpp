/*
 * Checks the three-stage approval of invoices, from single decisions to the stored trail. The
 * state is derived by going through an invoice's decisions in order, where a rejection cancels the
 * approvals before it. The workflow repository uses this state to accept or refuse a decision, and
 * an accepted one also writes an audit event and may change the invoice status. The chain check
 * then compares events, snapshots and approvals with each other. The last tests cover who counts
 * as the acting person, locally or signed in to the cloud, and how members of a cloud project are
 * found and labelled.
 */
#include "core/ava/invoice_approval.h"
#include "core/ava/invoice_audit_chain.h"
#include "core/cloud/cloud_service.h"
#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_database.h"
#include "support/account_names.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/fake_cloud.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

// Builds a row in the shape InvoiceApproval::fromRow() reads, without a database. The id comes
// from the stage alone, so two decisions on one stage share it; the state must not rely on
// distinct ids here.
ZarnRow decision(int stage, const QString& decision, const QString& at, const QString& name = QStringLiteral("x"))
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), QStringLiteral("a%1").arg(stage));
    row.insert(QStringLiteral("invoice_id"), QStringLiteral("i"));
    row.insert(QStringLiteral("stage"), stage);
    row.insert(QStringLiteral("decision"), decision);
    row.insert(QStringLiteral("by_name"), name);
    row.insert(QStringLiteral("deputy"), 0);
    row.insert(QStringLiteral("note"), QString());
    row.insert(QStringLiteral("decided_at"), at);
    return row;
}

TEST(InvoiceApprovalStateTest, ARejectionTakesBackEveryApprovalBeforeIt)
{
    // No decisions at all is a valid state: it waits for stage 1 and has no rejection.
    EXPECT_EQ(InvoiceApprovalState().nextStage(), 1);
    EXPECT_FALSE(InvoiceApprovalState().lastRejection());
    const QString at = QStringLiteral("2026-03-01T10:00:00Z");
    // All times are equal, so the order of the list decides. Stages 1 and 2 are approved, then
    // stage 2 is rejected: nothing stays valid and work restarts at 1, not at the rejected stage.
    const InvoiceApprovalState rejected({InvoiceApproval::fromRow(decision(1, "approved", at)),
                                         InvoiceApproval::fromRow(decision(2, "approved", at)),
                                         InvoiceApproval::fromRow(decision(2, "rejected", at))});
    EXPECT_TRUE(rejected.rejected());
    EXPECT_TRUE(rejected.valid().isEmpty());
    EXPECT_EQ(rejected.nextStage(), 1);
    // With the rejection at the front, the three approvals after it all count. The state is then
    // no longer rejected and has no next stage.
    const InvoiceApprovalState again(
        {InvoiceApproval::fromRow(decision(2, "rejected", at)), InvoiceApproval::fromRow(decision(1, "approved", at)),
         InvoiceApproval::fromRow(decision(2, "approved", at)), InvoiceApproval::fromRow(decision(3, "approved", at))});
    EXPECT_FALSE(again.rejected());
    EXPECT_FALSE(again.nextStage());
    // Stages run from 1 to 3; a number beyond them has no stage rather than a default one.
    EXPECT_EQ(InvoiceApprovalStage::of(2)->title, "Rechnerisch & vertraglich geprüft");
    EXPECT_FALSE(InvoiceApprovalStage::of(4));
}

TEST(InvoiceApprovalStateTest, AnUnreadableTimeReadsAsNow)
{
    // Taken before the row is read, so the substituted time cannot lie earlier. The fallback is
    // local time, not UTC, and the rest of the decision is still read normally.
    const qint64 before = ZarnClock::nowMicros();
    const InvoiceApproval approval = InvoiceApproval::fromRow(decision(1, "approved", QStringLiteral("gestern")));
    EXPECT_GE(approval.decidedAt.microsSinceEpoch(), before);
    EXPECT_FALSE(approval.decidedAt.isUtc());
    EXPECT_TRUE(approval.approved);
}

class InvoiceApprovalTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 100000);
        // At 1000 against a contract of 100000 the invoice stays far below the contract value, so
        // that limit plays no part unless a test sets up its own invoice.
        invoice = costs.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                QStringLiteral("Abschlag"), 1000);
    }
    // The refusal, empty when the decision was recorded.
    QString approve(int stage, const QString& name, bool deputy = false, const QString& note = {},
                    const QString& key = {})
    {
        return outcome([&] {
            // Without a key the account is derived from the name in lower case, so "anna" and
            // "Anna" share one. Blanks are kept: " ANNA " gives "local: anna ", which differs from
            // "local:anna", so a refusal for it has to come from comparing names.
            workflow.approveInvoiceStage(
                invoice, stage, {name, key.isEmpty() ? QStringLiteral("local:") + name.toLower() : key}, deputy, note);
        });
    }
    QString reject(int stage, const QString& name, const QString& note)
    {
        return outcome([&] { workflow.rejectInvoice(invoice, stage, {name, QStringLiteral("local:") + name}, note); });
    }
    template <class F> static QString outcome(F&& f)
    {
        // errorOf() reports success with a fixed text. It is turned into an empty string so that
        // expecting "" reads as "accepted".
        const QString error = errorOf(f);
        return error == u"<no error>" ? QString() : error;
    }
    QString status()
    {
        // Read from the table itself, so the tests see what was stored and not what a repository
        // makes of it.
        return scalar(QStringLiteral("SELECT status FROM ava_invoices WHERE id = ?"), {invoice}).toString();
    }
    // The statement needs exactly one placeholder, which takes the id of the current invoice.
    qint64 count(const QString& sql) { return scalar(sql, {invoice}).toLongLong(); }

    CostFixture fixture{service(), project};
    CostControllingRepository costs{service()};
    ControllingWorkflowRepository workflow{service()};
    CostFixture::Chain chain;
    // The helpers above act on this id. Tests assign another invoice to it to redirect them, so
    // what they read afterwards concerns the new one.
    QString invoice;
};

TEST_F(InvoiceApprovalTest, ThreeStagesUnderFourEyes)
{
    // An invoice without decisions has no entry in the map, although it belongs to the project.
    EXPECT_TRUE(workflow.invoiceApprovalsForProject(project).isEmpty());
    EXPECT_EQ(approve(2, "anna"), "Zuerst Stufe 1: Sachlich geprüft.");
    // Stage 1 is the right stage here, so the blank name is the sole reason for the refusal. It
    // leaves nothing behind, and the same stage can be confirmed next.
    EXPECT_EQ(approve(1, "  "), "Name der prüfenden Person fehlt.");
    EXPECT_EQ(approve(1, "anna"), "");
    EXPECT_EQ(status(), "in_review");
    // The list is kept in a variable because the event below is a reference into it. The newest
    // event is the last one.
    const ZarnRows audit = costs.avaInvoiceAudit(invoice);
    const ZarnRow& event = audit.back();
    EXPECT_EQ(event.text("event_type"), "approval_stage");
    EXPECT_EQ(event.text("description"), "Stufe 1 Sachlich geprüft – anna");
    // The payload is compared as text, so the order of its keys is part of the expectation. The
    // approval id comes last and ends in a generated part, which is why only the beginning is
    // checked.
    EXPECT_TRUE(
        event.text("payload_json")
            .startsWith(QStringLiteral(
                R"({"stage":1,"by":"anna","deputy":false,"account":"local:anna","approval_id":"inv-approval-)")))
        << event.text("payload_json").toStdString();

    const QString refusal = QStringLiteral("Vier-Augen-Prinzip: %1 hat bereits Stufe 1 bestätigt. Eine andere Person "
                                           "muss prüfen (oder Vertretung mit Begründung).");
    // By name in any case and blanks, by account under another display name.
    EXPECT_EQ(approve(2, " ANNA "), refusal.arg("ANNA"));
    // A different display name does not help when the account is the same one that confirmed stage
    // 1.
    EXPECT_EQ(approve(2, "Bernd", false, {}, QStringLiteral("local:anna")), refusal.arg("Bernd"));
    // Acting as deputy lifts the rule only with a reason, and blanks are not a reason.
    EXPECT_EQ(approve(2, "anna", true, QStringLiteral("  ")), refusal.arg("anna"));
    // Only Anna's first approval is stored; none of the refusals has left a row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_approvals WHERE invoice_id = ?")), 1);

    // Stage 2 is the one that releases the invoice: the status becomes approved and one approval
    // snapshot is taken. Stage 3 is recorded afterwards and leaves the status as it is.
    EXPECT_EQ(approve(2, "bernd"), "");
    EXPECT_EQ(status(), "approved");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_snapshots WHERE invoice_id = ? AND "
                                   "snapshot_type = 'approval'")),
              1);
    EXPECT_EQ(approve(3, "carla"), "");
    EXPECT_EQ(status(), "approved");
    EXPECT_EQ(approve(3, "dora"), "Alle drei Prüfschritte sind bereits erledigt.");
    const QMap<QString, InvoiceApprovalState> states = workflow.invoiceApprovalsForProject(project);
    ASSERT_TRUE(states.contains(invoice));
    EXPECT_FALSE(states[invoice].nextStage());
    EXPECT_EQ(states[invoice].approvalOf(3)->byName, "carla");
}

TEST_F(InvoiceApprovalTest, ADeputyWithAReasonPasses)
{
    ASSERT_EQ(approve(1, "anna"), "");
    // The same person passes a second time because a reason is given. It is stored without the
    // outer blanks and repeated in the audit text.
    EXPECT_EQ(approve(2, "Anna", true, QStringLiteral(" Urlaub PL ")), "");
    const InvoiceApprovalState state = workflow.invoiceApprovals(invoice);
    EXPECT_TRUE(state.approvalOf(2)->deputy);
    EXPECT_EQ(state.approvalOf(2)->note, "Urlaub PL");
    EXPECT_EQ(costs.avaInvoiceAudit(invoice).back().text("description"),
              "Stufe 2 Rechnerisch & vertraglich geprüft – Anna (Vertretung): Urlaub PL");
    // A different person may be a deputy without a reason.
    EXPECT_EQ(approve(3, "carla", true), "");
    EXPECT_TRUE(workflow.invoiceApprovals(invoice).approvalOf(3)->deputy);
}

TEST_F(InvoiceApprovalTest, ARefusedStatusChangeLeavesNothing)
{
    // The invoice of 900 exceeds the contract of 500. Stage 1 still passes, since the limit is
    // applied on the change to approved, which comes with stage 2.
    CostFixture::Chain small = fixture.contract(QStringLiteral("active"), QStringLiteral("Klein"), 500);
    invoice = costs.createAvaExecutionEntry(small.contractId, item, QStringLiteral("invoice"), project,
                                            QStringLiteral("Zu hoch"), 900);
    ASSERT_EQ(approve(1, "anna"), "");
    // Counted after stage 1, so any event left over from the failed stage 2 would show. Approval,
    // event and status must be written together or not at all.
    const qint64 events = count(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_audit_events WHERE invoice_id = ?"));
    EXPECT_EQ(approve(2, "bernd"), "Freigabe nicht möglich: Die Rechnung überschreitet den aktuellen Auftragswert.");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_approvals WHERE invoice_id = ? AND stage = 2")),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_audit_events WHERE invoice_id = ?")), events);
    EXPECT_EQ(status(), "in_review");
}

TEST_F(InvoiceApprovalTest, RejectionsAndTheStatesThatRefuse)
{
    // A rejection needs a reason, but no earlier approval: it is possible in stage 1 right away.
    // It has no invoice status of its own, which reads in_review afterwards.
    EXPECT_EQ(reject(1, "anna", "  "), "Bitte begründen, warum die Rechnung zurückgewiesen wird.");
    EXPECT_EQ(reject(1, "anna", "Aufmaß fehlt"), "");
    EXPECT_EQ(status(), "in_review");
    EXPECT_EQ(costs.avaInvoiceAudit(invoice).back().text("description"),
              "Zurückgewiesen in Stufe 1 von anna: Aufmaß fehlt");
    ASSERT_EQ(approve(1, "anna"), "");
    ASSERT_EQ(reject(2, "bernd", "Preis falsch"), "");
    // After the rejection the earlier persons may confirm again.
    EXPECT_EQ(approve(1, "anna"), "");
    EXPECT_EQ(approve(2, "bernd"), "");
    EXPECT_EQ(status(), "approved");

    // An empty text means the decision is accepted. An approved invoice can thus still be
    // rejected, while a paid or cancelled one refuses both.
    const struct {
        const char* status;
        int stage;
        const char* approval;
        const char* rejection;
    } cases[] = {
        {"approved", 1, "Die Rechnung ist bereits freigegeben – für eine Änderung eine Korrekturrechnung anlegen.", ""},
        {"paid", 1, "Die Rechnung ist bereits freigegeben – für eine Änderung eine Korrekturrechnung anlegen.",
         "Bezahlte oder stornierte Rechnungen können nicht zurückgewiesen werden."},
        {"cancelled", 1, "Die Rechnung ist storniert.",
         "Bezahlte oder stornierte Rechnungen können nicht zurückgewiesen werden."},
    };
    for (const auto& c : cases) {
        // Each case gets its own invoice, whose status is set directly in the table so that no
        // stages have to be passed first. approve() is tried before reject(), because in the first
        // case the rejection goes through and would alter what approve() finds.
        invoice = costs.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                QStringLiteral("Weitere"), 10);
        db().execute(QStringLiteral("UPDATE ava_invoices SET status = ? WHERE id = ?"),
                     {QString::fromUtf8(c.status), invoice});
        EXPECT_EQ(approve(c.stage, "anna"), QString::fromUtf8(c.approval)) << c.status;
        EXPECT_EQ(reject(c.stage, "anna", "Grund"), QString::fromUtf8(c.rejection)) << c.status;
    }
    // The loop ends with the cancelled invoice, and both refusals have left its status alone.
    EXPECT_EQ(status(), "cancelled");
}

TEST_F(InvoiceApprovalTest, TheChainCheckNamesEveryChangedDeletedOrUnmatchedRow)
{
    ASSERT_EQ(approve(1, "anna"), "");
    ASSERT_EQ(approve(2, "bernd"), "");
    ASSERT_EQ(approve(3, "carla"), "");
    costs.updateAvaExecutionStatus(QStringLiteral("invoice"), invoice, QStringLiteral("paid"));
    // Reads all three tables again on each call, so the same check can run on the intact rows and
    // on the changed ones.
    auto findings = [&] {
        return InvoiceAuditChain::verify(
            costs.avaInvoiceAudit(invoice), costs.avaInvoiceSnapshots(invoice),
            db().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_approvals WHERE invoice_id = ?"), {invoice}));
    };
    EXPECT_EQ(findings(), QStringList());
    // These triggers block the statements that follow and have to go first. None is dropped for
    // the approvals table, whose row is changed below as it is.
    for (const char* trigger :
         {"trg_invoice_audit_no_update", "trg_invoice_audit_no_delete", "trg_invoice_snapshot_no_update"})
        db().execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger)));
    // The stored checksum stays, so event 2 no longer fits its own content. Event 3 is not
    // reported, as it refers to that unchanged checksum.
    db().execute(QStringLiteral("UPDATE ava_invoice_audit_events SET description = 'anders' WHERE invoice_id = ? AND "
                                "sequence_no = 2"),
                 {invoice});
    // One deleted event yields two findings: the gap at 4, and event 5, whose reference to its
    // predecessor now points to nothing that is there.
    db().execute(QStringLiteral("DELETE FROM ava_invoice_audit_events WHERE invoice_id = ? AND sequence_no = 4"),
                 {invoice});
    db().execute(QStringLiteral("UPDATE ava_invoice_snapshots SET snapshot_json = '{}' WHERE invoice_id = ?"),
                 {invoice});
    // The audit event still names carla, so the approval no longer matches it.
    db().execute(
        QStringLiteral("UPDATE ava_invoice_approvals SET by_name = 'mallory' WHERE invoice_id = ? AND stage = 3"),
        {invoice});
    // The findings come in a fixed order: events by number, then snapshots, then approvals.
    // Bernd's approval row was not touched; it is named because the audit events no longer hold a
    // match for it.
    EXPECT_EQ(findings(), QStringList({"Ereignis 2: Prüfsumme passt nicht zum Inhalt.", "Ereignis 4 fehlt.",
                                       "Ereignis 5: Verweis auf das vorige Ereignis passt nicht.",
                                       "Snapshot V1: Prüfsumme passt nicht zum Inhalt.",
                                       "Freigabe Stufe 2 von bernd: kein passendes Auditereignis.",
                                       "Freigabe Stufe 3 von mallory: kein passendes Auditereignis."}))
        << findings().join('\n').toStdString();
}

TEST_F(InvoiceApprovalTest, EqualTimesKeepTheOrderTheyWereWrittenIn)
{
    const QString at = QStringLiteral("2026-03-01T10:00:00.000Z");
    // The ids z, a, m are written in an order that sorting by id would change, while all times are
    // equal. Read as written, the sequence is approved, rejected, approved: one approval stays
    // valid and stage 2 is next. The rows are inserted directly so that ids and times can be set.
    for (const auto& [id, stage, decisionText] :
         {std::tuple{"z", 1, "approved"}, std::tuple{"a", 1, "rejected"}, std::tuple{"m", 1, "approved"}})
        db().execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, "
                                    "decided_at) VALUES (?, ?, ?, ?, 'x', ?)"),
                     {QString::fromUtf8(id), invoice, stage, QString::fromUtf8(decisionText), at});
    const InvoiceApprovalState state = workflow.invoiceApprovals(invoice);
    ASSERT_EQ(state.decisions().size(), 3);
    EXPECT_EQ(state.decisions()[0].id, "z");
    EXPECT_EQ(state.valid().size(), 1);
    EXPECT_EQ(state.nextStage(), 2);
}

TEST_F(InvoiceApprovalTest, TheActorIsTheCloudUserOrTheLocalAccount)
{
    // The first of the two account names is preferred; the second serves when the first is
    // missing, as below.
    AccountNames names("Anna", "someone");
    EXPECT_EQ(ControllingActor::current().key, "local:anna");
    CurrentUser::save(QStringLiteral(" Bernd "));
    EXPECT_EQ(ControllingActor::current().name, "Bernd");
    // The saved name is still Bernd, yet the key follows the account name. Changing the display
    // name therefore does not make someone a different person for the four-eyes rule.
    AccountNames onlyUser(nullptr, "Carla");
    EXPECT_EQ(ControllingActor::localKey(), "local:carla");

    FakeCloud cloud;
    // A signed-in user takes precedence over the saved name and the local account. The session has
    // no name, so the email address stands in for it, and the key is built from the user id.
    cloud.signedInAs = CloudSession{QStringLiteral("u7"), QStringLiteral("dora@firma.at"), QString()};
    EXPECT_EQ(ControllingActor::current().name, "dora@firma.at");
    EXPECT_EQ(ControllingActor::current().key, "cloud:u7");
}

TEST(CloudProjectTest, HoldersLabelsAndTheProjectById)
{
    // The three members cover the label cases: name with firm, email alone, and one without any
    // function, whom no search by function may return.
    CloudProject shared{QStringLiteral("p1"), ordered_json::object(), QStringLiteral("1"), QStringLiteral("Haus")};
    shared.members = {{QStringLiteral("u1"),
                       QStringLiteral("Eva"),
                       QStringLiteral("eva@x.at"),
                       QStringLiteral("Bau GmbH"),
                       {QStringLiteral("bauleitung")}},
                      {QStringLiteral("u2"),
                       QString(),
                       QStringLiteral("fritz@x.at"),
                       QString(),
                       {QStringLiteral("bauleitung"), QStringLiteral("kosten")}},
                      {QStringLiteral("u3"), QStringLiteral("Gina"), QString(), QString(), {}}};
    QStringList labels;
    // Members are matched by function, also when they hold several, and keep their order. The firm
    // leads with the name in brackets; without name and firm the email address is shown.
    for (const CloudMember& member : shared.holders(QStringLiteral("bauleitung")))
        labels << member.labelWithFirm();
    EXPECT_EQ(labels, QStringList({"Bau GmbH (Eva)", "fritz@x.at"}));
    EXPECT_EQ(cloudFunctionLabel(QStringLiteral("termine")), "Terminplanung");
    // An unknown function key is shown as it is, so it stays visible instead of turning into an
    // empty label.
    EXPECT_EQ(cloudFunctionLabel(QStringLiteral("x")), "x");

    EXPECT_FALSE(CloudService::instance().projectById(QStringLiteral("p1")));
    FakeCloud cloud;
    cloud.cloudProjects = {shared};
    // The project is in place before this point, so the missing result is due to the signed-out
    // state alone.
    cloud.signedInAs.reset();
    EXPECT_FALSE(cloud.projectById(QStringLiteral("p1"))) << "signed out";
    cloud.signedInAs = CloudSession{QStringLiteral("u1"), {}, QStringLiteral("Eva")};
    EXPECT_EQ(cloud.projectById(QStringLiteral("p1"))->members.size(), 3);
    EXPECT_FALSE(cloud.projectById(QStringLiteral("p2")));
}

} // namespace
