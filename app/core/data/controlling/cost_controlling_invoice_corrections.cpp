// What may still happen to a released invoice without overwriting anything: its cancellation
// with a reason, credit notes against it, a correction invoice that replaces it once approved,
// and the reversal of a payment booking by a counter-booking.
#include "core/ava/invoice_calculation.h"
#include "core/ava/invoice_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <cmath>

namespace {

const QString correctionMissingInvoice = QStringLiteral("Rechnung wurde nicht gefunden.");

// Amounts arrive as double from rows and callers. Sums and comparisons in the functions below go
// through this conversion first.
ZarnDecimal correctionMoney(double value)
{
    return ZarnDecimal::fromDouble(value);
}

// The tolerance of money comparisons, and the smaller one of whether a booking is due.
const ZarnDecimal& moneyTolerance()
{
    // Half a cent: a difference of 0.004 counts as none, one of 0.01 counts. The static inside the
    // function is built on first use, so it does not depend on the order in which globals are
    // initialised.
    static const ZarnDecimal tolerance = ZarnDecimal::fromText(QStringLiteral("0.005"));
    return tolerance;
}

// The statement must have exactly one placeholder, for the invoice id. The row is returned by
// value because the result list ends with this function. Throwing inside a transaction makes the
// caller's whole operation fail.
ZarnRow invoiceRowOrThrow(ZarnExecutor& tx, const QString& sql, const QString& invoiceId)
{
    const ZarnRows rows = tx.rawQuery(sql, {invoiceId});
    if (rows.isEmpty())
        throw ZarnError(correctionMissingInvoice);
    return rows.front();
}

// A business date as stored: the local date-time without zone letter.
QString correctionBusinessDate(const ZarnDateTime& date)
{
    return date.toLocal().toIso8601();
}

// The rows of an invoice copied onto its correction: ids "<correction>-<part>-0", "-1", …
void copyCorrectionRows(ZarnExecutor& tx, const QString& table, const QString& order, const QString& invoiceId,
                        const QString& correctionId, const QString& part)
{
    // Table and sort order are pasted into the text because SQL cannot bind identifiers. Pass
    // fixed names here, never user input.
    const ZarnRows rows =
        tx.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE invoice_id = ? ORDER BY %2").arg(table, order), {invoiceId});
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The whole row is copied and just its id and owner are replaced, so a column added to the
        // table later is carried over without a change here.
        QVariantMap row = rows[i];
        row.insert(QStringLiteral("id"), QStringLiteral("%1-%2-%3").arg(correctionId, part).arg(i));
        row.insert(QStringLiteral("invoice_id"), correctionId);
        tx.insert(table, row);
    }
}

} // namespace

// Cancels an invoice in any status but cancelled, provided nothing is left paid on it. The row and
// its amounts remain; the status, a snapshot, the audit entry and the chain record the change, all
// in one transaction.
void CostControllingRepository::cancelAvaInvoice(const QString& invoiceId, const QString& reason)
{
    // Trimmed first, so a reason made of blanks counts as missing.
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw ZarnError(QStringLiteral("Ein Stornogrund ist erforderlich."));
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRow invoice = invoiceRowOrThrow(
            tx, QStringLiteral("SELECT status, paid_amount, contract_id FROM ava_invoices WHERE id = ?"), invoiceId);
        // Payments have to be taken back first through reverseAvaInvoicePayment, which brings
        // paid_amount down again. A remainder of up to 0.005 does not block the cancellation.
        if (correctionMoney(invoice.real(QStringLiteral("paid_amount"))) > moneyTolerance())
            throw ZarnError(
                QStringLiteral("Vor dem Rechnungsstorno müssen alle Zahlungen durch Gegenbuchungen storniert werden."));
        const QString former = invoice.text(QStringLiteral("status"));
        if (former == InvoiceStatus::cancelled)
            throw ZarnError(QStringLiteral("Die Rechnung ist bereits storniert."));
        tx.execute(QStringLiteral("UPDATE ava_invoices SET status = ?, updated_at = ? WHERE id = ?"),
                   {InvoiceStatus::cancelled, ZarnClock::nowUtcIso(), invoiceId});
        // Taken after the UPDATE, so the invoice is already cancelled when the snapshot is made,
        // and before the audit entry, which needs the snapshot's id.
        const QString snapshot = createInvoiceSnapshot(tx, invoiceId, QStringLiteral("cancellation"));
        appendInvoiceAudit(tx, invoiceId, QStringLiteral("invoice_cancelled"), QStringLiteral("Rechnung storniert"),
                           {{"reason", why.toStdString()}, {"snapshot_id", snapshot.toStdString()}},
                           {.fromStatus = former, .toStatus = InvoiceStatus::cancelled});
        const QString contractId = invoice.text(QStringLiteral("contract_id"));
        // A released invoice drops out of the running sum once cancelled. If it had 10000 and was
        // the first in the chain, an open second invoice goes from a previous net of 10000 to 0.
        // Run before the status change, this would alter nothing.
        if (!contractId.isEmpty())
            recalculateInvoiceChain(tx, contractId);
    });
}

// Records a credit against a released invoice as a row of its own and returns its id. The
// invoice's figures are not touched and the chain is not recalculated: a later invoice still
// deducts the full released amount.
QString CostControllingRepository::createAvaInvoiceCreditNote(const ZarnDateTime& creditDate, const QString& creditNo,
                                                              const QString& invoiceId, const QString& reason,
                                                              double netAmount)
{
    const QString number = creditNo.trimmed();
    const QString why = reason.trimmed();
    if (number.isEmpty() || why.isEmpty())
        throw ZarnError(QStringLiteral("Gutschriftnummer und Grund sind erforderlich."));
    // NaN needs its own test, because every comparison with it is false and "netAmount <= 0" would
    // let it through.
    if (std::isnan(netAmount) || netAmount <= 0)
        throw ZarnError(QStringLiteral("Der Gutschriftbetrag muss größer als 0 sein."));
    if (!ZarnMoney::valid(netAmount))
        throw ZarnError(QStringLiteral("Bitte einen gültigen Gutschriftbetrag angeben."));
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // The credits granted so far are read in the same transaction that inserts the new one, so
        // the check and the write rest on the same state.
        const ZarnRow invoice = invoiceRowOrThrow(
            tx,
            QStringLiteral(
                "SELECT i.status, i.amount, i.vat_pct, (SELECT zarn_dsum(net_amount) FROM "
                "ava_invoice_credit_notes c WHERE c.invoice_id = i.id AND c.status = 'approved') AS credited "
                "FROM ava_invoices i WHERE i.id = ?"),
            invoiceId);
        if (!InvoiceStatus::isReleased(invoice.text(QStringLiteral("status"))))
            throw ZarnError(QStringLiteral("Gutschriften sind nur für freigegebene Rechnungen möglich."));
        const ZarnDecimal net = correctionMoney(netAmount);
        const ZarnDecimal credited = correctionMoney(invoice.real(QStringLiteral("credited")));
        // Compares net with net. For an invoice of 1000 with 600 already credited, another 400
        // leaves a difference of 0 and passes; 400.01 exceeds it by 0.01, which is more than the
        // tolerance, and is refused.
        if (credited + net - correctionMoney(invoice.real(QStringLiteral("amount"))) > moneyTolerance())
            throw ZarnError(QStringLiteral("Die Gutschrift überschreitet den verbleibenden Rechnungsbetrag."));
        const double vatPct = invoice.real(QStringLiteral("vat_pct"));
        // The rate comes from the invoice, not from the caller, so the credit is taxed like the
        // amount it reduces. With 19 of VAT on 100 net, the gross is 119.
        const double vat = InvoiceCalculator::roundedVat(netAmount, vatPct);
        const double gross = (net + correctionMoney(vat)).toDouble();
        const QString id = QStringLiteral("credit-%1-%2").arg(invoiceId).arg(ZarnIdFactory::uniqueMicros());
        // A credit note is approved from the start, so it counts at once in the credited sum above
        // and in the cashflow list.
        tx.execute(QStringLiteral("INSERT INTO ava_invoice_credit_notes (id, invoice_id, credit_no, credit_date, "
                                  "reason, net_amount, vat_pct, vat_amount, gross_amount, status, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'approved', ?)"),
                   {id, invoiceId, number, correctionBusinessDate(creditDate), why, netAmount, vatPct, vat, gross,
                    ZarnClock::nowUtcIso()});
        appendInvoiceAudit(tx, invoiceId, QStringLiteral("credit_note_created"),
                           QStringLiteral("Gutschrift %1 erfasst").arg(number),
                           {{"credit_note_id", id.toStdString()},
                            {"net_amount", netAmount},
                            {"vat_amount", vat},
                            {"gross_amount", gross},
                            {"reason", why.toStdString()}});
        // Comes after the insert, so the new credit note is already there when the snapshot is
        // made. If it fails, the note is rolled back too.
        createInvoiceSnapshot(tx, invoiceId, QStringLiteral("credit_note"));
        return id;
    });
}

// Creates a correction as a full copy of the invoice, with its deductions and items, and returns
// the new id. The original row stays unchanged here and only receives an audit entry.
QString CostControllingRepository::createAvaInvoiceCorrection(const QString& invoiceId, const QString& reason)
{
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw ZarnError(QStringLiteral("Ein Korrekturgrund ist erforderlich."));
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        ZarnRow invoice = invoiceRowOrThrow(tx, QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), invoiceId);
        const QString status = invoice.text(QStringLiteral("status"));
        // Partially paid and paid invoices are turned away by their status, so money already
        // booked stays with the invoice it was paid on.
        if (status != InvoiceStatus::approved && status != InvoiceStatus::cancelled)
            throw ZarnError(QStringLiteral("Eine Korrekturrechnung kann nur aus einer freigegebenen oder stornierten "
                                           "Rechnung erstellt werden."));
        // Stricter than the cancellation: any paid amount above zero blocks the correction,
        // without a tolerance.
        if (correctionMoney(invoice.real(QStringLiteral("paid_amount"))) > ZarnDecimal())
            throw ZarnError(QStringLiteral("Für bezahlte Rechnungen ist eine Gutschrift/Stornorechnung erforderlich."));
        // COALESCE matters for a correction without a status: NULL <> 'cancelled' is NULL, so the
        // row would not be counted and a second correction could be created beside it. Any
        // correction that is not cancelled blocks a new one, an approved one included.
        const ZarnRow open =
            tx.rawQuery(QStringLiteral("SELECT COUNT(*) AS open FROM ava_invoices WHERE "
                                       "corrects_invoice_id = ? AND COALESCE(status, '') <> 'cancelled'"),
                        {invoiceId})
                .front();
        if (open.int64(QStringLiteral("open")) > 0)
            throw ZarnError(QStringLiteral("Für diese Rechnung existiert bereits eine offene Korrekturrechnung."));

        // The one open correction of an invoice is always its first: a cancelled one gives way
        // to a new "-K1".
        const QString suffix = QStringLiteral("-K1");
        const QString id = QStringLiteral("invoice-correction-%1").arg(ZarnIdFactory::uniqueMicros());
        const QString now = ZarnClock::nowUtcIso();
        // The loaded row serves as the template: the lines below replace what must differ, and all
        // other columns, such as contract, sequence and amounts, pass to the copy. An invoice
        // "R-7" gives "R-7-K1", and a correction of that one "R-7-K1-K1".
        invoice.insert(QStringLiteral("id"), id);
        invoice.insert(QStringLiteral("code"), invoice.text(QStringLiteral("code")) + suffix);
        invoice.insert(QStringLiteral("invoice_no"), invoice.text(QStringLiteral("invoice_no")) + suffix);
        invoice.insert(QStringLiteral("invoice_type"), QStringLiteral("Korrekturrechnung"));
        invoice.insert(QStringLiteral("status"), InvoiceStatus::corrected);
        // This link is what the search for an existing correction above looks for. Without it a
        // second one could be created.
        invoice.insert(QStringLiteral("corrects_invoice_id"), invoiceId);
        invoice.insert(QStringLiteral("correction_reason"), why);
        // The correction starts without payments, so neither the amount nor the date of the
        // original may carry over.
        invoice.insert(QStringLiteral("paid_amount"), 0.0);
        invoice.insert(QStringLiteral("payment_date"), QVariant());
        invoice.insert(QStringLiteral("created_at"), now);
        invoice.insert(QStringLiteral("updated_at"), now);
        // The invoice goes in before its deductions and items, which refer to its id.
        tx.insert(QStringLiteral("ava_invoices"), invoice);
        copyCorrectionRows(tx, QStringLiteral("ava_invoice_deductions"), QStringLiteral("sort_order, id"), invoiceId,
                           id, QStringLiteral("ded"));
        copyCorrectionRows(tx, QStringLiteral("ava_invoice_items"), QStringLiteral("id"), invoiceId, id,
                           QStringLiteral("item"));
        // Each of the two invoices gets an entry naming the other, so the link can be followed
        // from both histories. Only the new one records a status.
        appendInvoiceAudit(tx, invoiceId, QStringLiteral("correction_created"),
                           QStringLiteral("Korrekturrechnung angelegt"),
                           {{"correction_invoice_id", id.toStdString()}, {"reason", why.toStdString()}});
        appendInvoiceAudit(tx, id, QStringLiteral("created_as_correction"),
                           QStringLiteral("Als Korrekturrechnung angelegt"),
                           {{"corrects_invoice_id", invoiceId.toStdString()}, {"reason", why.toStdString()}},
                           {.toStatus = InvoiceStatus::corrected});
        return id;
    });
}

// Takes a payment back by adding a booking with the opposite amount; the original booking stays.
// Paid amount and status are then derived again from the sum of all bookings, not adjusted by the
// difference. Returns the id of the counter-booking.
QString CostControllingRepository::reverseAvaInvoicePayment(const QString& invoiceId, const QString& paymentId,
                                                            const QString& reason, const ZarnDateTime& bookingDate)
{
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw ZarnError(QStringLiteral("Ein Stornogrund ist erforderlich."));
    const QString date = correctionBusinessDate(bookingDate);
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // Both ids must match, so a payment of another invoice is reported as not found. The
        // EXISTS column tells whether some booking already reverses this one.
        const ZarnRows bookings = tx.rawQuery(
            QStringLiteral("SELECT p.amount, p.payment_method, p.reference, EXISTS(SELECT 1 FROM ava_invoice_payments "
                           "r WHERE r.reverses_payment_id = p.id) AS reversed FROM ava_invoice_payments p "
                           "WHERE p.id = ? AND p.invoice_id = ?"),
            {paymentId, invoiceId});
        if (bookings.isEmpty())
            throw ZarnError(QStringLiteral("Zahlungsbuchung wurde nicht gefunden."));
        const ZarnRow& booking = bookings.front();
        const ZarnDecimal amount = correctionMoney(booking.real(QStringLiteral("amount")));
        // Counter-bookings are negative and are recognised by their sign, so a reversal cannot be
        // reversed in turn. A booking of 0 is refused as well.
        if (amount <= ZarnDecimal())
            throw ZarnError(QStringLiteral("Eine Gegenbuchung kann nicht erneut storniert werden."));
        if (booking.boolean(QStringLiteral("reversed")))
            throw ZarnError(QStringLiteral("Diese Zahlung wurde bereits storniert."));

        // Numbers run per invoice and start at 1 when there are no bookings yet. Reading the
        // maximum inside the transaction ties the number to the insert that uses it.
        const qint64 number = tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(booking_no), 0) + 1 AS next FROM "
                                                         "ava_invoice_payments WHERE invoice_id = ?"),
                                          {invoiceId})
                                  .front()
                                  .int64(QStringLiteral("next"));
        const QString id =
            QStringLiteral("payment-reversal-%1-%2-%3").arg(invoiceId).arg(number).arg(ZarnIdFactory::uniqueMicros());
        // A payment of 500 is countered by -500, so the pair adds nothing to the sum below. The
        // counter-booking carries 0 as its skonto amount.
        const double counter = (-amount).toDouble();
        // Only a null method is replaced by bank transfer; an empty text is taken over as it is.
        const std::optional<QString> method = booking.optText(QStringLiteral("payment_method"));
        tx.execute(QStringLiteral("INSERT INTO ava_invoice_payments (id, invoice_id, booking_no, payment_date, amount, "
                                  "skonto_amount, payment_method, reference, note, reverses_payment_id, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
                   {id, invoiceId, number, date, counter, method.value_or(QStringLiteral("Banküberweisung")),
                    booking.text(QStringLiteral("reference")), QStringLiteral("Zahlungsstorno: %1").arg(why), paymentId,
                    ZarnClock::nowUtcIso()});

        // Read after the insert, so the sum already includes the counter-booking, and before the
        // UPDATE, so the status is still the former one for the audit entry.
        const ZarnRow invoice = invoiceRowOrThrow(
            tx,
            QStringLiteral("SELECT i.status, i.payable_gross, (SELECT zarn_dsum(amount) FROM ava_invoice_payments p "
                           "WHERE p.invoice_id = i.id) AS booked FROM ava_invoices i WHERE i.id = ?"),
            invoiceId);
        const ZarnDecimal sum = correctionMoney(invoice.real(QStringLiteral("booked")));
        const bool paidSome = sum > moneyTolerance();
        // With 1000 payable and payments of 600 and 400, reversing the 400 leaves 600 and gives
        // partially paid; reversing both leaves 0 and gives approved. If 1000 had been paid twice,
        // one reversal leaves the invoice paid. A shortfall of up to 0.005 still counts as paid in
        // full.
        QString status = InvoiceStatus::approved;
        if (paidSome)
            status = correctionMoney(invoice.real(QStringLiteral("payable_gross"))) <= sum + moneyTolerance()
                         ? InvoiceStatus::paid
                         : InvoiceStatus::partiallyPaid;
        // A negative sum is stored as 0, and the payment date is cleared once nothing above the
        // tolerance remains paid.
        tx.execute(QStringLiteral("UPDATE ava_invoices SET paid_amount = ?, status = ?, payment_date = ?, "
                                  "updated_at = ? WHERE id = ?"),
                   {sum.atLeastZero().toDouble(), status, paidSome ? QVariant(date) : QVariant(),
                    ZarnClock::nowUtcIso(), invoiceId});
        appendInvoiceAudit(
            tx, invoiceId, QStringLiteral("payment_reversed"), QStringLiteral("Zahlung storniert"),
            {{"payment_id", paymentId.toStdString()},
             {"reversal_payment_id", id.toStdString()},
             {"amount", counter},
             {"reason", why.toStdString()}},
            {.fromStatus = InvoiceStatus::effective(invoice.text(QStringLiteral("status"))), .toStatus = status});
        return id;
    });
}
