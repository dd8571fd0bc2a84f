// Change orders, dayworks and invoices of a contract: creation, listing and status changes,
// the invoice's with its status machine.
#include "core/ava/invoice_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <QSet>
#include <cmath>

namespace {

// Puts change orders, dayworks and invoices through one shared creation path, with a small table
// of kinds supplying table names, link column and code prefix, and then moves the entries between
// statuses. Creation writes a head row and one item row in a single transaction. Changes and
// dayworks take a new status by plain update, while invoices go through a guarded sequence. That
// sequence checks the transition and the approval stages, replaces a corrected invoice,
// recalculates the contract's chain, reads the settled figures, books payments and writes the
// audit trail. Later steps rely on what earlier ones stored, so their order matters.
struct ExecutionKind {
    const char* kind;
    const char* table;
    const char* itemTable;
    const char* linkColumn;
    const char* prefix;
};

// The table and column names are spliced into SQL text, so they have to be fixed literals that
// match the schema. The kind strings are also compared literally further down, for work_date, the
// invoice fields and linked change orders; a new row here gets just the generic handling.
const ExecutionKind executionKinds[] = {
    {"change", "ava_change_orders", "ava_change_order_items", "change_order_id", "NT"},
    {"daywork", "ava_dayworks", "ava_daywork_items", "daywork_id", "RG"},
    {"invoice", "ava_invoices", "ava_invoice_items", "invoice_id", "RE"},
};

// Returns a reference into the static array, so it stays valid for the caller. An unknown kind
// throws, which means no SQL is built without a matching entry.
const ExecutionKind& executionKindOf(const QString& kind)
{
    for (const ExecutionKind& known : executionKinds) {
        if (kind == QLatin1String(known.kind))
            return known;
    }
    throw ZarnError(QStringLiteral("Unbekannte Art des Eintrags: „%1“ (change, daywork oder invoice).").arg(kind));
}

// Amounts come in as doubles from rows and callers; they are turned into decimals here before they
// are added, compared or clamped.
ZarnDecimal executionDecimal(double value)
{
    return ZarnDecimal::fromDouble(value);
}

// Money compared with a tolerance: a exceeds b by more than `tolerance`.
bool executionExceeds(const ZarnDecimal& a, const ZarnDecimal& b, const char* tolerance)
{
    // The comparison is strict: with "0.005" a difference of 0.005 still passes and 0.01 exceeds.
    // The tolerance is given as text so that it becomes a decimal without a detour through a
    // binary double.
    return a - b > ZarnDecimal::fromText(QLatin1String(tolerance));
}

} // namespace

// Checks the plain inputs before the transaction opens and the references inside it, then inserts
// head and item and returns the new head id. The amount is taken as net; for invoices VAT and
// gross are derived from it.
QString CostControllingRepository::createAvaExecutionEntry(const QString& contractId, const QString& zarnId,
                                                           const QString& kind, const QString& projectId,
                                                           const QString& title, double amount,
                                                           const AvaExecutionEntryOptions& options)
{
    const ExecutionKind& entry = executionKindOf(kind);
    const bool invoice = kind == QLatin1String("invoice");
    if (title.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Bitte einen Titel angeben."));
    if (!ZarnMoney::valid(amount))
        throw ZarnError(QStringLiteral("Bitte einen gültigen Betrag angeben."));
    if (!ZarnMoney::valid(options.vatPct))
        throw ZarnError(QStringLiteral("Bitte einen gültigen Umsatzsteuersatz angeben."));
    // Without a status from the caller an invoice starts as received and the other kinds as
    // "open". The check below runs on the resulting value, so it covers a status passed in the
    // options as well.
    const QString status = options.status.value_or(invoice ? InvoiceStatus::received : QStringLiteral("open"));
    if (invoice && InvoiceStatus::isReleased(status))
        throw ZarnError(QStringLiteral("Eine neue Rechnung kann nicht freigegeben oder bezahlt angelegt werden – "
                                       "die Freigabe läuft über die Rechnungskontrolle."));
    const QString now = ZarnClock::nowUtcIso();
    const QString id = QStringLiteral("%1-%2-%3").arg(kind, projectId).arg(ZarnIdFactory::uniqueMicros());
    const QString table = QLatin1String(entry.table);

    // Reference checks, numbering and both inserts share this transaction, so the numbers are
    // derived from the same state the rows are written to.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The store's references would refuse them too, in words of its own.
        const ZarnRow known =
            tx.rawQuery(QStringLiteral("SELECT EXISTS(SELECT 1 FROM projects WHERE id = ?) AS project, "
                                       "EXISTS(SELECT 1 FROM ava_contracts WHERE id = ?) AS contract, "
                                       "EXISTS(SELECT 1 FROM zarn_cost_items WHERE zarn_id = ?) AS item"),
                        {projectId, contractId, zarnId})
                .front();
        // The three flags come from one query and are tested in the order project, contract, cost
        // item; if several are missing, the message names the first.
        if (!known.boolean(QStringLiteral("project")))
            throw ZarnError(QStringLiteral("Das Projekt „%1“ wurde nicht gefunden.").arg(projectId));
        if (!known.boolean(QStringLiteral("contract")))
            throw ZarnError(QStringLiteral("Der Vertrag „%1“ wurde nicht gefunden.").arg(contractId));
        if (!known.boolean(QStringLiteral("item")))
            throw ZarnError(QStringLiteral("Die Kostenposition „%1“ wurde nicht gefunden.").arg(zarnId));
        // The visible code counts the rows of this kind in the project, not in the contract. With
        // 11 invoices in the project the next code is RE-012; three digits are a minimum width, so
        // the thousandth becomes RE-1000.
        const qint64 count =
            tx.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE project_id = ?").arg(table), {projectId})
                .front()
                .int64(QStringLiteral("n"));
        QVariantMap row{
            {QStringLiteral("id"), id},
            {QStringLiteral("project_id"), projectId},
            {QStringLiteral("contract_id"), contractId},
            {QStringLiteral("code"),
             QStringLiteral("%1-%2").arg(QLatin1String(entry.prefix)).arg(count + 1, 3, 10, QLatin1Char('0'))},
            {QStringLiteral("title"), title},
            {QStringLiteral("status"), status},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("note"), QString()},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now},
        };
        // Dayworks alone get a work date, set to the moment of entry.
        if (kind == QLatin1String("daywork"))
            row.insert(QStringLiteral("work_date"), now);
        if (invoice) {
            // Unlike the code above, the sequence runs per contract and continues from the highest
            // number: a first invoice gets 0 + 1 = 1, and after 1, 2 and 5 comes 6. It gives the
            // invoice its place among those of the contract.
            const qint64 sequence =
                tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(invoice_sequence), 0) + 1 AS next FROM ava_invoices "
                                           "WHERE contract_id = ?"),
                            {contractId})
                    .front()
                    .int64(QStringLiteral("next"));
            // VAT is rounded first and gross is then the decimal sum of net and the rounded VAT,
            // so the three stored figures add up. With net 1000 and a VAT of 190, gross is 1190.
            const double vat = InvoiceCalculator::roundedVat(amount, options.vatPct);
            const double gross = (executionDecimal(amount) + executionDecimal(vat)).toDouble();
            row.insert(QStringLiteral("invoice_sequence"), sequence);
            // A missing invoice date becomes the current local time, whereas a missing due date is
            // stored as NULL rather than guessed.
            row.insert(QStringLiteral("invoice_date"),
                       options.invoiceDate.value_or(ZarnClock::nowLocal()).toLocal().toIso8601());
            row.insert(QStringLiteral("invoice_no"), options.invoiceNo);
            row.insert(QStringLiteral("invoice_type"), QStringLiteral("Teilrechnung"));
            row.insert(QStringLiteral("due_date"),
                       options.dueDate ? QVariant(options.dueDate->toLocal().toIso8601()) : QVariant());
            // Performance, approved and plain amount all start at the same net value, and payable
            // starts at full gross, because a new invoice has no deductions yet.
            row.insert(QStringLiteral("performance_net"), amount);
            row.insert(QStringLiteral("approved_net"), amount);
            row.insert(QStringLiteral("vat_pct"), options.vatPct);
            row.insert(QStringLiteral("vat_amount"), vat);
            row.insert(QStringLiteral("gross_amount"), gross);
            row.insert(QStringLiteral("payable_gross"), gross);
            row.insert(QStringLiteral("payment_date"), QVariant());
            row.insert(QStringLiteral("paid_amount"), 0.0);
        }
        tx.insert(table, row);
        // A single item carries the whole amount and ties the entry to its cost item. It is
        // written after the head because it refers to the head's id; its own id is that id with
        // "-1" appended.
        tx.execute(QStringLiteral("INSERT INTO %1 (id, %2, zarn_id, description, amount) VALUES (?, ?, ?, ?, ?)")
                       .arg(QLatin1String(entry.itemTable), QLatin1String(entry.linkColumn)),
                   {id + QStringLiteral("-1"), id, zarnId, title, amount});
    });
    return id;
}

// The kind is resolved first, so an unknown one throws before anything is written. The options
// matter to invoices alone; for the other kinds the status is written as given.
void CostControllingRepository::updateAvaExecutionStatus(const QString& kind, const QString& id, const QString& status,
                                                         const AvaExecutionStatusOptions& options)
{
    const ExecutionKind& entry = executionKindOf(kind);
    if (kind == QLatin1String("invoice")) {
        updateInvoiceStatus(id, status, options);
        return;
    }
    const QString now = ZarnClock::nowUtcIso();
    m_database.database().transaction([&](ZarnExecutor& tx) {
        tx.execute(
            QStringLiteral("UPDATE %1 SET status = ?, updated_at = ? WHERE id = ?").arg(QLatin1String(entry.table)),
            {status, now, id});
        // Linked change orders share their status in both directions: with A as claim and B as
        // charge, updating A also updates B and the reverse. Only direct partners follow. If A is
        // linked to B and C, a change to B reaches A but not C.
        if (kind == QLatin1String("change")) {
            tx.execute(QStringLiteral("UPDATE ava_change_orders SET status = ?, updated_at = ? WHERE id IN ("
                                      "SELECT charge_change_id FROM ava_change_order_links WHERE claim_change_id = ? "
                                      "UNION SELECT claim_change_id FROM ava_change_order_links "
                                      "WHERE charge_change_id = ?)"),
                       {status, now, id, id});
        }
    });
}

// Replays the stored decisions to find which stages are approved now. Statuses other than
// approved, partially paid and paid return at once. It reads through the caller's executor and
// thus sees the state of the caller's transaction.
void CostControllingRepository::checkApprovalStages(ZarnExecutor& executor, const QString& invoiceId,
                                                    const QString& status)
{
    const bool approving = status == InvoiceStatus::approved;
    if (!approving && status != InvoiceStatus::partiallyPaid && status != InvoiceStatus::paid)
        return;
    // The stages of the current round: a rejection starts it again, and reopening a cancelled
    // invoice clears the earlier decisions. An invoice without any decision has none.
    QSet<qint64> stages;
    // Order decides the result, with rowid settling equal times. Approvals of stages 1 and 2, then
    // a rejection, then an approval of stage 1 leave {1}, so stage 2 has to be decided again.
    // Other decision values change nothing.
    executor.forEach(QStringLiteral("SELECT stage, decision FROM ava_invoice_approvals WHERE invoice_id = ? "
                                    "ORDER BY decided_at, rowid"),
                     {invoiceId}, [&](const ZarnRowView& row) {
                         if (row.text(1) == QLatin1String("rejected"))
                             stages.clear();
                         else if (row.text(1) == QLatin1String("approved"))
                             stages.insert(row.int64(0));
                     });
    // Stages 1 and 2 are enough for approval, while payment needs stage 3 on top of them. With {1,
    // 2} a change to approved passes and a change to paid throws; {3} alone satisfies neither.
    const bool reviewed = stages.contains(1) && stages.contains(2);
    if (approving && !reviewed)
        throw ZarnError(QStringLiteral("Freigabe erst nach der sachlichen (Bauleitung) und der "
                                       "rechnerischen/vertraglichen Prüfung (Projektleitung)."));
    if (!approving && !(reviewed && stages.contains(3)))
        throw ZarnError(QStringLiteral("Zahlung erst nach der Zahlungsfreigabe durch die Buchhaltung (Stufe 3)."));
}

// Ends the current round by removing its decisions, after copying them into an audit event so that
// they stay on record. An invoice without decisions gets neither a delete nor an event.
void CostControllingRepository::startApprovalRound(ZarnExecutor& tx, const QString& invoiceId)
{
    ordered_json decisions = ordered_json::array();
    tx.forEach(QStringLiteral("SELECT id, stage, decision, by_name, decided_at FROM ava_invoice_approvals "
                              "WHERE invoice_id = ? ORDER BY decided_at, rowid"),
               {invoiceId}, [&](const ZarnRowView& row) {
                   decisions.push_back({{"approval_id", row.text(0).toStdString()},
                                        {"stage", row.int64(1)},
                                        {"decision", row.text(2).toStdString()},
                                        {"by", row.text(3).toStdString()},
                                        {"decided_at", row.text(4).toStdString()}});
               });
    if (decisions.empty())
        return;
    // The rows are already held in the JSON array at this point. Once they are deleted,
    // checkApprovalStages starts from an empty set.
    tx.execute(QStringLiteral("DELETE FROM ava_invoice_approvals WHERE invoice_id = ?"), {invoiceId});
    appendInvoiceAudit(tx, invoiceId, QStringLiteral("approval_round_started"),
                       QStringLiteral("Neue Freigaberunde: die früheren Entscheidungen gelten nicht mehr"),
                       {{"discarded_decisions", std::move(decisions)}});
}

// Runs the whole status change in one transaction: guards, correction, chain, figures, head row,
// bookings, snapshot, audit and chain again. An error in a later guard can come after earlier
// steps have already written, so those writes have to stay inside the same transaction.
void CostControllingRepository::updateInvoiceStatus(const QString& invoiceId, const QString& status,
                                                    const AvaExecutionStatusOptions& options)
{
    if (!InvoiceStatus::isKnown(status))
        throw ZarnError(QStringLiteral("Ungültiger Rechnungsstatus: %1").arg(status));
    // Cancelling is refused as a requested status. The one cancellation made in this method is
    // that of an invoice replaced by its approved correction.
    if (status == InvoiceStatus::cancelled)
        throw ZarnError(QStringLiteral("Rechnungen müssen über den begründeten Stornoablauf storniert werden."));
    if (options.paidAmount && !ZarnMoney::valid(*options.paidAmount))
        throw ZarnError(QStringLiteral("Bitte einen gültigen Zahlbetrag angeben."));

    // Every guard reads inside the one exclusive transaction that writes: a payment, a
    // cancellation or an approval by another writer in between is seen, not overwritten.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows heads = tx.rawQuery(
            QStringLiteral("SELECT contract_id, status, corrects_invoice_id FROM ava_invoices WHERE id = ?"),
            {invoiceId});
        // An unknown id ends here quietly, with nothing written and no error.
        if (heads.isEmpty())
            return;
        // The guards and the audit entry below work with this effective status, not with the raw
        // column text.
        const QString current = InvoiceStatus::effective(heads.front().text(QStringLiteral("status")));
        if (!InvoiceStatus::allows(current, status))
            throw ZarnError(QStringLiteral("Statuswechsel von „%1“ zu „%2“ ist nicht zulässig.").arg(current, status));
        const bool paying = status == InvoiceStatus::paid || status == InvoiceStatus::partiallyPaid;
        if (paying && !InvoiceStatus::isReleased(current))
            throw ZarnError(QStringLiteral("Eine Rechnung muss vor der Zahlung freigegeben sein."));
        // Confirming the status the invoice already has does not ask for the stages again; a real
        // change does.
        if (status != current)
            checkApprovalStages(tx, invoiceId, status);
        const QString contractId = heads.front().text(QStringLiteral("contract_id"));
        const QString updatedAt = ZarnClock::nowUtcIso();

        // A correction replaces its invoice before its own figures are settled, so that the
        // chain no longer counts the replaced one when the correction is released.
        const QString corrected = heads.front().text(QStringLiteral("corrects_invoice_id"));
        if (status == InvoiceStatus::approved && !corrected.isEmpty()) {
            const ZarnRows earlier =
                tx.rawQuery(QStringLiteral("SELECT status, paid_amount FROM ava_invoices WHERE id = ?"), {corrected});
            if (!earlier.isEmpty()) {
                // An invoice with money booked on it cannot be replaced, and the throw stops the
                // approval of the correction too.
                if (earlier.front().real(QStringLiteral("paid_amount")) > 0)
                    throw ZarnError(QStringLiteral(
                        "Eine bereits bezahlte Rechnung kann nur über Storno/Gutschrift korrigiert werden."));
                tx.execute(QStringLiteral("UPDATE ava_invoices SET status = ?, updated_at = ? WHERE id = ?"),
                           {InvoiceStatus::cancelled, updatedAt, corrected});
                // The event goes into the replaced invoice's own trail and names its successor.
                // The former status comes from the row read before the update, so it is still the
                // old one.
                appendInvoiceAudit(
                    tx, corrected, QStringLiteral("superseded"),
                    QStringLiteral("Durch Korrekturrechnung %1 ersetzt").arg(invoiceId),
                    {{"replacement_invoice_id", invoiceId.toStdString()}},
                    {.fromStatus = InvoiceStatus::effective(earlier.front().text(QStringLiteral("status"))),
                     .toStatus = InvoiceStatus::cancelled});
            }
        }
        // An invoice brought back from cancelled must not live off its old approvals, so its round
        // starts afresh.
        if (current == InvoiceStatus::cancelled && status != current)
            startApprovalRound(tx, invoiceId);
        // An invoice under review is settled against the chain as it stands now, before its
        // release freezes its figures.
        if (!contractId.isEmpty() && InvoiceStatus::isOpenForReview(current))
            recalculateInvoiceChain(tx, contractId);

        // Read only now, because the recalculation above may have changed the stored amounts;
        // values fetched earlier with the head would be out of date.
        const ZarnRow invoice =
            tx.rawQuery(QStringLiteral("SELECT payable_gross, gross_amount, amount, paid_amount, skonto_amount, "
                                       "skonto_applied, skonto_due_date FROM ava_invoices WHERE id = ?"),
                        {invoiceId})
                .front();

        const ZarnDecimal zero;
        const ZarnDecimal gross = executionDecimal(invoice.real(QStringLiteral("gross_amount")));
        const ZarnDecimal net = executionDecimal(invoice.real(QStringLiteral("amount")));
        // A choice in the options wins over the stored flag; without one the flag decides.
        const bool skonto = options.skontoApplied.value_or(invoice.int64(QStringLiteral("skonto_applied")) == 1);
        ZarnDecimal payable = executionDecimal(invoice.real(QStringLiteral("payable_gross")));
        // The payable amount is rebuilt only when the caller makes a choice. Gross 1190 with a
        // skonto amount of 23.80 gives 1166.20, and declining skonto gives back 1190. Without a
        // choice the stored payable stands.
        if (options.skontoApplied) {
            payable = skonto ? ZarnDecimal::clamp(
                                   gross - executionDecimal(invoice.real(QStringLiteral("skonto_amount"))), zero, gross)
                             : gross;
        }
        // A payable of zero or less falls back to gross, or to net if gross is not positive
        // either.
        if (payable <= zero)
            payable = gross > zero ? gross : net;

        if (status == InvoiceStatus::approved) {
            // The order value and its used cover as the chain context gives them to the review.
            const ZarnRow context = invoiceChainContext(tx, invoiceId).value_or(ZarnRow());
            const ZarnDecimal order = executionDecimal(context.real(QStringLiteral("revised_order_amount")));
            const ZarnDecimal used = executionDecimal(context.real(QStringLiteral("previous_released_net")));
            // Net amounts are compared, with half a cent of tolerance. With an order value of
            // 10000 and 7000 already released, a net of 3000 passes and 3000.01 is refused.
            if (executionExceeds(used + net, order, "0.005"))
                throw ZarnError(
                    QStringLiteral("Freigabe nicht möglich: Die Rechnung überschreitet den aktuellen Auftragswert."));
        }

        // Also serves as the date tested against the skonto deadline, so a payment entered without
        // a date is judged by today.
        const ZarnDateTime paymentDate = options.paymentDate.value_or(ZarnClock::nowLocal()).toLocal();
        QVariantMap fields{{QStringLiteral("status"), status}, {QStringLiteral("updated_at"), updatedAt}};
        ZarnDecimal target;
        if (status == InvoiceStatus::paid) {
            if (skonto) {
                const std::optional<ZarnDateTime> due =
                    ZarnDateTime::parse(invoice.text(QStringLiteral("skonto_due_date")));
                if (!due)
                    throw ZarnError(QStringLiteral("Skonto kann ohne festgelegte Skontofrist nicht genutzt werden."));
                // Calendar days are compared, not times: a payment at any hour of the deadline day
                // still counts.
                if (paymentDate.date() > due->date())
                    throw ZarnError(QStringLiteral("Skonto kann nach Ablauf der Skontofrist nicht genutzt werden."));
            }
            // Without an amount the full payable is settled. A given amount is clamped, so 1200
            // against a payable of 1190 becomes 1190 and a negative one becomes 0.
            target =
                ZarnDecimal::clamp(options.paidAmount ? executionDecimal(*options.paidAmount) : payable, zero, payable);
            fields.insert(QStringLiteral("skonto_applied"), skonto ? 1 : 0);
            fields.insert(QStringLiteral("payable_gross"), payable.toDouble());
        } else if (status == InvoiceStatus::partiallyPaid) {
            // The amount means the total paid so far, not the new instalment. Without one the
            // stored total is kept, which leads to no further booking if the bookings already add
            // up to it.
            target = ZarnDecimal::clamp(
                executionDecimal(options.paidAmount.value_or(invoice.real(QStringLiteral("paid_amount")))), zero,
                payable);
        }
        if (paying) {
            fields.insert(QStringLiteral("paid_amount"), target.toDouble());
            fields.insert(QStringLiteral("payment_date"), paymentDate.toIso8601());
        } else if (status == InvoiceStatus::approved) {
            // Approval leaves the head without a paid amount or payment date; both are filled by
            // the paying branch.
            fields.insert(QStringLiteral("paid_amount"), 0.0);
            fields.insert(QStringLiteral("payment_date"), QVariant());
        }

        tx.update(QStringLiteral("ava_invoices"), fields, QStringLiteral("id = ?"), {invoiceId});

        if (paying) {
            const ZarnRow booked =
                tx.rawQuery(QStringLiteral("SELECT zarn_dsum(amount) AS sum, COALESCE(MAX(booking_no), 0) AS last "
                                           "FROM ava_invoice_payments WHERE invoice_id = ?"),
                            {invoiceId})
                    .front();
            const ZarnDecimal sum = executionDecimal(booked.real(QStringLiteral("sum")));
            // Only the difference to what is already booked becomes a new payment: a target of 800
            // with 500 booked adds 300 under the next number. Differences up to 0.004 add nothing,
            // so repeating the same total does not book it twice.
            if (executionExceeds(target, sum, "0.004")) {
                const qint64 number = booked.int64(QStringLiteral("last")) + 1;
                const bool final = status == InvoiceStatus::paid;
                // The skonto amount is recorded on the closing payment alone, and only if skonto
                // is used; part payments carry 0.
                tx.execute(
                    QStringLiteral(
                        "INSERT INTO ava_invoice_payments (id, invoice_id, booking_no, payment_date, amount, "
                        "skonto_amount, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("payment-%1-%2-%3").arg(invoiceId).arg(number).arg(ZarnIdFactory::uniqueMicros()),
                     invoiceId, number, paymentDate.toIso8601(), (target - sum).toDouble(),
                     final && skonto ? invoice.real(QStringLiteral("skonto_amount")) : 0.0,
                     final ? QStringLiteral("Schlusszahlung") : QStringLiteral("Teilzahlung"), ZarnClock::nowUtcIso()});
            }
            // The bookings have the last word on the paid total, replacing the target written
            // above. If the target was 300 but 500 is already booked, no payment is added and the
            // head shows 500.
            tx.execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = (SELECT COALESCE(zarn_dsum(amount), 0) "
                                      "FROM ava_invoice_payments WHERE invoice_id = ?1) WHERE id = ?1"),
                       {invoiceId});
        }

        ordered_json details = ordered_json::object();
        // Taken only on the step into approved and after the head row is updated, so the snapshot
        // holds the new status. Its id goes into the audit event, which ties the two together.
        if (status == InvoiceStatus::approved && current != InvoiceStatus::approved)
            details["snapshot_id"] = createInvoiceSnapshot(tx, invoiceId, QStringLiteral("approval")).toStdString();
        appendInvoiceAudit(
            tx, invoiceId, status == current ? QStringLiteral("status_confirmed") : QStringLiteral("status_changed"),
            QStringLiteral("Rechnungsstatus geändert"), details, {.fromStatus = current, .toStatus = status});
        // The first recalculation ran before the new status was stored; this one lets the
        // contract's chain take it into account.
        if (!contractId.isEmpty())
            recalculateInvoiceChain(tx, contractId);
    });
}
