/*
 * Creates the workflow tables of the controlling and runs the review of an invoice. A review is a
 * growing list of decision rows, from which an InvoiceApprovalState is rebuilt at each read, so
 * there is no separate counter to keep in step. Approving and rejecting take the same path inside
 * one transaction: read the current state, refuse what does not fit, insert the decision, move the
 * invoice status through m_costs, then append an audit event. That event carries the decision's id
 * and the actor's account, and the next approval reads both back to tell whether the same person
 * is acting twice.
 */
#include "core/data/controlling/controlling_workflow_repository.h"

#include "core/ava/invoice_status.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema_builders.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QHash>

// Statements run with IF NOT EXISTS, so calling this again on an existing database changes
// nothing. For the same reason a column added to a CREATE TABLE here does not reach a table that
// already exists; upgradeActorKeys shows how such columns are added.
void ControllingWorkflowRepository::upgradeSchema(ZarnExecutor& tx)
{
    // The project id is itself the primary key, so a project has at most one reserve row.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS controlling_reserve (
        project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
        amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        updated_by TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL))"));
    // The amount must be above zero because the direction lies in the from and to columns: moving
    // money back means swapping them, not a negative amount. An empty key on either side stands
    // for the reserve, which is why these columns have no foreign key. decided_at stays NULL until
    // there is a decision.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS controlling_budget_transfers (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        from_zarn_id TEXT NOT NULL DEFAULT '',
        to_zarn_id TEXT NOT NULL DEFAULT '',
        amount REAL NOT NULL CHECK(amount > 0),
        reason TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'requested' CHECK(status IN ('requested', 'approved', 'rejected')),
        requested_by TEXT NOT NULL DEFAULT '',
        requested_at TEXT NOT NULL,
        decided_by TEXT NOT NULL DEFAULT '',
        decided_at TEXT,
        decision_note TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_budget_transfers_project "
                              "ON controlling_budget_transfers(project_id, status, requested_at)"));
    // There is deliberately no unique key on invoice and stage: after a rejection the same stage
    // can be decided again, and the earlier rows stay as history.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_approvals (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE CASCADE,
        stage INTEGER NOT NULL CHECK(stage BETWEEN 1 AND 3),
        decision TEXT NOT NULL CHECK(decision IN ('approved', 'rejected')),
        by_name TEXT NOT NULL,
        deputy INTEGER NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        decided_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_invoice_approvals ON ava_invoice_approvals(invoice_id, decided_at)"));
    // Both ends point to the same table. Deleting either change order removes the link but leaves
    // the other order in place.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_change_order_links (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        claim_change_id TEXT NOT NULL REFERENCES ava_change_orders(id) ON DELETE CASCADE,
        charge_change_id TEXT NOT NULL REFERENCES ava_change_orders(id) ON DELETE CASCADE,
        kind TEXT NOT NULL DEFAULT 'damage',
        cause TEXT NOT NULL DEFAULT '',
        created_by TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    // Each end has its own index, since links are looked up from either side, also when a deleted
    // change order cascades.
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_change_links_claim ON ava_change_order_links(claim_change_id)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_change_links_charge ON ava_change_order_links(charge_change_id)"));
    // A notice outlives its change order: deleting the order only clears change_order_id, while
    // deleting the project removes the notice as well.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS controlling_notices (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        change_order_id TEXT REFERENCES ava_change_orders(id) ON DELETE SET NULL,
        recipient TEXT NOT NULL DEFAULT '',
        email TEXT NOT NULL DEFAULT '',
        subject TEXT NOT NULL DEFAULT '',
        pdf_path TEXT NOT NULL DEFAULT '',
        eml_path TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'sent')),
        created_by TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        sent_at TEXT,
        sent_by TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_controlling_notices_project ON controlling_notices(project_id, created_at)"));
}

// Transfers from before this step get an empty key, meaning no account is known. The default is
// required, as SQLite refuses to add a NOT NULL column without one.
void ControllingWorkflowRepository::upgradeActorKeys(ZarnExecutor& tx)
{
    // The accounts of requester and decider tell two people apart where display names do not.
    ZarnSchema::addMissingColumns(tx, QStringLiteral("controlling_budget_transfers"),
                                  {{QStringLiteral("requested_by_key"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                                   {QStringLiteral("decided_by_key"), QStringLiteral("TEXT NOT NULL DEFAULT ''")}},
                                  false);
}

namespace {

// Shared by both approval queries, because both hand their rows to InvoiceApproval::fromRow. The
// "a." prefix keeps id unambiguous in the query that joins ava_invoices, so each query must use
// the alias a.
const QString approvalColumns = QStringLiteral("a.id, a.invoice_id, a.stage, a.decision, a.by_name, a.deputy, "
                                               "a.note, a.decided_at");

// Takes the executor as a parameter so that approveInvoiceStage can read through its own
// transaction and the public getter through the plain database. The order matters, since a
// rejection cancels the approvals before it; rowid settles two decisions with the same timestamp.
InvoiceApprovalState approvalStateOf(ZarnExecutor& executor, const QString& invoiceId)
{
    QList<InvoiceApproval> decisions;
    for (const ZarnRow& row : executor.rawQuery(QStringLiteral("SELECT %1 FROM ava_invoice_approvals a "
                                                               "WHERE a.invoice_id = ? ORDER BY a.decided_at, a.rowid")
                                                    .arg(approvalColumns),
                                                {invoiceId}))
        decisions.append(InvoiceApproval::fromRow(row));
    return InvoiceApprovalState(std::move(decisions));
}

// The invoice's status; null counts as "received".
QString invoiceStatusOf(ZarnExecutor& executor, const QString& invoiceId)
{
    const ZarnRows rows =
        executor.rawQuery(QStringLiteral("SELECT status FROM ava_invoices WHERE id = ?"), {invoiceId});
    // Throwing here also ends the caller's transaction, so no decision is stored for an unknown
    // invoice.
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Rechnung nicht gefunden."));
    return InvoiceStatus::effective(rows.front().text(QStringLiteral("status")));
}

// Decision id -> the account its audit event recorded.
QHash<QString, QString> approvalAccounts(ZarnExecutor& executor, const QString& invoiceId)
{
    QHash<QString, QString> accounts;
    // Reads just the events that approveInvoiceStage writes; rejections carry another event type.
    executor.forEach(QStringLiteral("SELECT payload_json FROM ava_invoice_audit_events "
                                    "WHERE invoice_id = ? AND event_type = 'approval_stage'"),
                     {invoiceId}, [&](const ZarnRowView& row) {
                         // An unreadable payload is skipped rather than thrown, so one bad event
                         // does not block further approvals. Its decision is then compared by name
                         // alone.
                         const std::optional<ordered_json> details = ZarnJson::tryParse(row.text(0).toUtf8());
                         if (!details || !details->is_object())
                             return;
                         const QString id = ZarnJson::readString(*details, "approval_id");
                         const QString account = ZarnJson::readString(*details, "account");
                         if (!id.isEmpty() && !account.isEmpty())
                             accounts.insert(id, account);
                     });
    return accounts;
}

// Returns the new id because the caller must put it into the audit event, the link that
// approvalAccounts relies on.
QString insertDecision(ZarnExecutor& tx, const QString& invoiceId, int stage, const QString& decision,
                       const QString& name, bool deputy, const QString& note)
{
    // The time-based part keeps repeated decisions on one invoice apart.
    const QString id = QStringLiteral("inv-approval-%1-%2").arg(invoiceId).arg(ZarnIdFactory::uniqueMicros());
    tx.execute(QStringLiteral("INSERT INTO ava_invoice_approvals (id, invoice_id, stage, decision, by_name, deputy, "
                              "note, decided_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, invoiceId, stage, decision, name, deputy ? 1 : 0, note, ZarnClock::nowUtcIso()});
    return id;
}

} // namespace

InvoiceApprovalState ControllingWorkflowRepository::invoiceApprovals(const QString& invoiceId)
{
    return approvalStateOf(m_database.database(), invoiceId);
}

QMap<QString, InvoiceApprovalState> ControllingWorkflowRepository::invoiceApprovalsForProject(const QString& projectId)
{
    // One query covers the whole project. Rows are appended in query order, so each invoice's list
    // keeps the decision order that InvoiceApprovalState needs.
    QMap<QString, QList<InvoiceApproval>> grouped;
    m_database.database().forEach(
        QStringLiteral("SELECT %1 FROM ava_invoice_approvals a JOIN ava_invoices i ON i.id = a.invoice_id "
                       "WHERE i.project_id = ? ORDER BY a.decided_at, a.rowid")
            .arg(approvalColumns),
        {projectId},
        [&](const ZarnRowView& row) { grouped[row.text("invoice_id")].append(InvoiceApproval::fromRow(row)); });
    QMap<QString, InvoiceApprovalState> states;
    // The states are built in a second pass, since each one takes its complete list of decisions
    // at construction.
    for (auto it = grouped.cbegin(); it != grouped.cend(); ++it)
        states.insert(it.key(), InvoiceApprovalState(it.value()));
    return states;
}

// Checks run from the review state to the invoice status, and nothing is written until all have
// passed. Name and note are trimmed first, so a note of blanks counts as no reason.
void ControllingWorkflowRepository::approveInvoiceStage(const QString& invoiceId, int stage,
                                                        const ControllingActor& actor, bool deputy, const QString& note)
{
    const QString name = actor.name.trimmed();
    const QString reason = note.trimmed();
    if (name.isEmpty())
        throw ZarnError(QStringLiteral("Name der prüfenden Person fehlt."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The state is read again inside the transaction instead of being taken from the caller,
        // whose view may be out of date.
        const InvoiceApprovalState state = approvalStateOf(tx, invoiceId);
        const std::optional<int> next = state.nextStage();
        if (!next)
            throw ZarnError(QStringLiteral("Alle drei Prüfschritte sind bereits erledigt."));
        // Stages cannot be skipped or repeated: if the next stage is 2, a call with 1 or 3 is
        // refused. Past this point stage equals *next.
        if (stage != *next) {
            throw ZarnError(
                QStringLiteral("Zuerst Stufe %1: %2.").arg(*next).arg(InvoiceApprovalStage::of(*next)->title));
        }
        // The same person: the same name, or the same account on a decision that recorded one.
        const QHash<QString, QString> accounts = approvalAccounts(tx, invoiceId);
        const QString folded = name.toLower();
        // Looks only at approvals that still count. A match is let through when the person acts as
        // deputy and gives a reason; the deputy flag with an empty note is still refused.
        for (const InvoiceApproval& earlier : state.valid()) {
            const bool sameName = earlier.byName.trimmed().toLower() == folded;
            // An actor without a key is compared by name only. The check for an empty key is
            // needed because accounts.value() returns an empty string for a decision without a
            // recorded account, which would otherwise match.
            const bool sameAccount = !actor.key.isEmpty() && accounts.value(earlier.id) == actor.key;
            if ((sameName || sameAccount) && !(deputy && !reason.isEmpty())) {
                throw ZarnError(QStringLiteral("Vier-Augen-Prinzip: %1 hat bereits Stufe %2 bestätigt. Eine andere "
                                               "Person muss prüfen (oder Vertretung mit Begründung).")
                                    .arg(name)
                                    .arg(earlier.stage));
            }
        }
        const QString status = invoiceStatusOf(tx, invoiceId);
        if (status == InvoiceStatus::cancelled)
            throw ZarnError(QStringLiteral("Die Rechnung ist storniert."));
        // Stage 3 is exempt because stage 2 itself sets the invoice to approved, so the last step
        // normally meets a released invoice.
        if (stage < 3 && (status == InvoiceStatus::approved || status == InvoiceStatus::partiallyPaid ||
                          status == InvoiceStatus::paid))
            throw ZarnError(QStringLiteral(
                "Die Rechnung ist bereits freigegeben – für eine Änderung eine Korrekturrechnung anlegen."));
        const QString id = insertDecision(tx, invoiceId, stage, QStringLiteral("approved"), name, deputy, reason);
        const QString invoice = QStringLiteral("invoice");
        // Both conditions test the status read before the insert, not the one just set. Stage 1 on
        // a received invoice moves it to in review; stage 2 releases an invoice that is open for
        // review; stage 3 changes no status.
        if (stage < 3 && status == InvoiceStatus::received)
            m_costs.updateAvaExecutionStatus(invoice, invoiceId, InvoiceStatus::inReview);
        if (stage == 2 && InvoiceStatus::isOpenForReview(status))
            m_costs.updateAvaExecutionStatus(invoice, invoiceId, InvoiceStatus::approved);
        // Title and name are filled in by one arg() call, so a percent sign with a digit in the
        // title is not taken for the next placeholder.
        QString text = QStringLiteral("Stufe %1 %2 – %3").arg(stage).arg(InvoiceApprovalStage::of(stage)->title, name);
        if (deputy)
            text += QStringLiteral(" (Vertretung)");
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        // approvalAccounts reads "approval_id" and "account" back by these exact names. Renaming
        // either would silently reduce the four-eyes check to comparing names.
        ordered_json details = ordered_json::object();
        details["stage"] = stage;
        details["by"] = ZarnJson::str(name);
        details["deputy"] = deputy;
        details["account"] = ZarnJson::str(actor.key);
        details["approval_id"] = ZarnJson::str(id);
        m_costs.appendInvoiceAuditEvent(invoiceId, QStringLiteral("approval_stage"), text, details);
    });
}

// Unlike an approval, a rejection is not tied to the next open stage, and someone who approved
// earlier may also reject. The stage is stored as given, within the 1 to 3 that the table allows.
void ControllingWorkflowRepository::rejectInvoice(const QString& invoiceId, int stage, const ControllingActor& actor,
                                                  const QString& note)
{
    const QString name = actor.name.trimmed();
    const QString reason = note.trimmed();
    if (reason.isEmpty())
        throw ZarnError(QStringLiteral("Bitte begründen, warum die Rechnung zurückgewiesen wird."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const QString status = invoiceStatusOf(tx, invoiceId);
        // Once money has gone out or the invoice is cancelled, the review can no longer be
        // reopened by a rejection.
        if (status == InvoiceStatus::partiallyPaid || status == InvoiceStatus::paid ||
            status == InvoiceStatus::cancelled)
            throw ZarnError(QStringLiteral("Bezahlte oder stornierte Rechnungen können nicht zurückgewiesen werden."));
        const QString id = insertDecision(tx, invoiceId, stage, QStringLiteral("rejected"), name, false, reason);
        // A received invoice moves to in review, since someone has now looked at it; one already
        // in review keeps its status.
        if (status == InvoiceStatus::received)
            m_costs.updateAvaExecutionStatus(QStringLiteral("invoice"), invoiceId, InvoiceStatus::inReview);
        ordered_json details = ordered_json::object();
        details["stage"] = stage;
        details["by"] = ZarnJson::str(name);
        details["account"] = ZarnJson::str(actor.key);
        details["approval_id"] = ZarnJson::str(id);
        m_costs.appendInvoiceAuditEvent(
            invoiceId, QStringLiteral("approval_rejected"),
            QStringLiteral("Zurückgewiesen in Stufe %1 von %2: %3").arg(stage).arg(name, reason), details);
    });
}
