// An invoice's accounting, its place in the contract's chain, the chain recalculation, the
// project's deduction templates and the cashflow.
#include "core/ava/invoice_status.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <QHash>
#include <cmath>

namespace {

// Stand in for a deduction's null category and label, both in maps handed in by a caller and in
// stored rows read by the chain recalculation, so a line is described the same way on either path.
// Text that is present but empty is kept.
const QString chainDefaultCategory = QStringLiteral("sonstige_umlage");
const QString chainDefaultLabel = QStringLiteral("Abzug");

// QVariantMap::value returns an invalid variant for an absent key, so a missing entry and an
// explicit null both end in the fallback.
QString chainTextOr(const QVariant& value, const QString& fallback)
{
    return value.isNull() || !value.isValid() ? fallback : value.toString();
}

double chainNumber(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toDouble() : 0.0;
}

// A business date as stored: the local date-time without zone letter, or NULL.
QVariant chainDate(const std::optional<ZarnDateTime>& date)
{
    return date ? QVariant(date->toLocal().toIso8601()) : QVariant();
}

// A deduction map of the caller as calculation input.
InvoiceDeductionInput chainDeductionOfMap(const QVariantMap& map)
{
    // The braces fill the struct by position: category, label, type with value, basis, custom
    // base. Accounting and templates both come through here and so share the defaults: a map
    // holding just a label and a rate of 5 gets "sonstige_umlage" as category and 0 as custom
    // base.
    return {chainTextOr(map.value(QStringLiteral("category")), chainDefaultCategory),
            chainTextOr(map.value(QStringLiteral("label")), chainDefaultLabel),
            {parseInvoiceValueType(map.value(QStringLiteral("calc_type")).toString()),
             chainNumber(map.value(QStringLiteral("rate")))},
            parseInvoiceDeductionBasis(map.value(QStringLiteral("basis")).toString()),
            chainNumber(map.value(QStringLiteral("custom_base")))};
}

// The figures of an invoice that the chain writes, in the order of its columns.
struct ChainFigures {
    // Sum of the amounts of the released invoices ahead of this one in the chain.
    double previousNet = 0;
    double discount = 0;
    double vat = 0;
    double approvedNet = 0;
    double gross = 0;
    double skonto = 0;
    double payable = 0;
    // Gets the same value as approvedNet, the calculation's current net. This is the figure that
    // later invoices add up as their previous net.
    double amount = 0;

    // Compares member by member and exactly, without a tolerance. The recalculation uses it to
    // decide whether an invoice is written at all, so a field added here must also be read into
    // the stored figures, or its default would count as a difference.
    bool operator==(const ChainFigures&) const = default;
};

} // namespace

// Pairs a type column with its value column, for discounts, skonto and deductions alike. A null
// value counts as 0.
InvoiceAdjustment CostControllingRepository::storedAdjustment(const QString& type, const QVariant& value)
{
    return {parseInvoiceValueType(type), chainNumber(value)};
}

InvoiceDeductionBasis CostControllingRepository::storedDeductionBasis(const QString& basis)
{
    return parseInvoiceDeductionBasis(basis);
}

// Places an invoice within its contract: what was released before it, what the order is worth
// including approved extras, and what remains. It runs on the executor passed in, so a caller
// inside a transaction sees its own pending writes. The inner joins give no row, and so nullopt,
// when the invoice, its contract or the bidder is absent.
std::optional<ZarnRow> CostControllingRepository::invoiceChainContext(ZarnExecutor& executor, const QString& invoiceId)
{
    const ZarnRows rows = executor.rawQuery(
        QStringLiteral("SELECT i.contract_id, i.invoice_sequence, c.total_amount, c.contract_code, b.name "
                       "FROM ava_invoices i JOIN ava_contracts c ON c.id = i.contract_id "
                       "JOIN ava_bidders b ON b.id = c.bidder_id WHERE i.id = ?"),
        {invoiceId});
    if (rows.isEmpty())
        return std::nullopt;
    const ZarnRow& invoice = rows.front();
    const QString contractId = invoice.text(QStringLiteral("contract_id"));
    // A missing sequence counts as the first position. As the sum below takes strictly smaller
    // sequences, such an invoice does not count others at position 1 as its predecessors.
    const qint64 sequence = invoice.optInt64(QStringLiteral("invoice_sequence")).value_or(1);
    // ?1 and ?2 are numbered so that the contract id is bound once for three subselects, while %1
    // is replaced by the status list before the statement is run. A SELECT without an outer FROM
    // returns exactly one row, which is why front() needs no check.
    const ZarnRow sums =
        executor
            .rawQuery(QStringLiteral("SELECT (SELECT zarn_dsum(amount) FROM ava_invoices WHERE contract_id = ?1 "
                                     "AND invoice_sequence < ?2 AND status IN (%1)) AS previous, "
                                     "(SELECT zarn_dsum(amount) FROM ava_change_orders WHERE contract_id = ?1 "
                                     "AND status = 'approved') AS changes, "
                                     "(SELECT zarn_dsum(amount) FROM ava_dayworks WHERE contract_id = ?1 "
                                     "AND status = 'approved') AS dayworks")
                          .arg(InvoiceStatus::releasedSqlList()),
                      {contractId, sequence})
            .front();
    const ZarnDecimal contract = ZarnDecimal::fromDouble(invoice.real(QStringLiteral("total_amount")));
    const ZarnDecimal changes = ZarnDecimal::fromDouble(sums.real(QStringLiteral("changes")));
    const ZarnDecimal dayworks = ZarnDecimal::fromDouble(sums.real(QStringLiteral("dayworks")));
    const ZarnDecimal previous = ZarnDecimal::fromDouble(sums.real(QStringLiteral("previous")));
    // The order value grows with approved change orders and dayworks: 100000 contract, 5000
    // changes and 1000 dayworks make 106000. With 40000 released before, 66000 remain.
    const ZarnDecimal revised = contract + changes + dayworks;
    ZarnRow context;
    context.insert(QStringLiteral("invoice_sequence"), sequence);
    context.insert(QStringLiteral("contract_code"), invoice.text(QStringLiteral("contract_code")));
    context.insert(QStringLiteral("bidder_name"), invoice.text(QStringLiteral("name")));
    context.insert(QStringLiteral("contract_amount"), contract.toDouble());
    context.insert(QStringLiteral("approved_changes"), changes.toDouble());
    context.insert(QStringLiteral("approved_dayworks"), dayworks.toDouble());
    context.insert(QStringLiteral("revised_order_amount"), revised.toDouble());
    context.insert(QStringLiteral("previous_released_net"), previous.toDouble());
    // An overrun shows as 0, not as a negative rest: 106000 revised against 110000 released gives
    // 0. A caller who needs the overrun has to compare the two figures, which are both in the row.
    context.insert(QStringLiteral("remaining_before_invoice"), (revised - previous).atLeastZero().toDouble());
    return context;
}

// The read variant for callers without a transaction. An invoice that cannot be joined yields an
// empty row, not an error, so the caller has to test for that.
ZarnRow CostControllingRepository::avaInvoiceChainContext(const QString& invoiceId)
{
    return invoiceChainContext(m_database.database(), invoiceId).value_or(ZarnRow());
}

// Walks the contract's invoices in chain order, carries the released net forward and rewrites
// those still open whose figures have moved. It opens no transaction of its own and reads what is
// stored, so call it inside the caller's transaction and after the status or amounts have been
// written.
void CostControllingRepository::recalculateInvoiceChain(ZarnExecutor& tx, const QString& contractId)
{
    // The deductions of all the contract's invoices in one read.
    QHash<QString, QList<InvoiceDeductionInput>> deductions;
    tx.forEach(QStringLiteral("SELECT d.invoice_id, d.category, d.label, d.calc_type, d.rate, d.basis, "
                              "d.custom_base FROM ava_invoice_deductions d JOIN ava_invoices i ON i.id = d.invoice_id "
                              "WHERE i.contract_id = ? ORDER BY d.invoice_id, d.sort_order, d.id"),
               {contractId}, [&](const ZarnRowView& row) {
                   // The indices follow the column order of the SELECT, so a column added there
                   // shifts them. Appending keeps the sort order within each invoice, and null
                   // category or label gets the same defaults as a caller's map.
                   deductions[row.text(0)].append({row.isNull(1) ? chainDefaultCategory : row.text(1),
                                                   row.isNull(2) ? chainDefaultLabel : row.text(2),
                                                   storedAdjustment(row.text(3), row.value(4)),
                                                   storedDeductionBasis(row.text(5)), row.real(6)});
               });
    // One invoice of the chain, with the inputs for a new calculation beside the figures now
    // stored. All links are collected before the first UPDATE, so the table is not changed while
    // it is still being read.
    struct Link {
        QString id;
        QString status;
        InvoiceCalculationInput input;
        ChainFigures stored;
    };
    QList<Link> links;
    // created_at and id settle equal sequences, so the order, and with it each previous net, does
    // not vary between runs. From index 9 on the columns follow the members of ChainFigures; both
    // lists must change together.
    tx.forEach(QStringLiteral("SELECT id, status, performance_net, discount_type, discount_pct, vat_pct, skonto_type, "
                              "skonto_pct, skonto_applied, previous_invoices_net, discount_amount, vat_amount, "
                              "approved_net, gross_amount, skonto_amount, payable_gross, amount "
                              "FROM ava_invoices WHERE contract_id = ? ORDER BY invoice_sequence, created_at, id"),
               {contractId}, [&](const ZarnRowView& row) {
                   Link link{row.text(0), InvoiceStatus::effective(row.text(1)), {}, {}};
                   link.input.performanceNet = row.real(2);
                   link.input.discount = storedAdjustment(row.text(3), row.value(4));
                   link.input.vatPct = row.real(5);
                   link.input.skonto = storedAdjustment(row.text(6), row.value(7));
                   link.input.skontoApplied = row.int64(8) == 1;
                   link.stored = {row.real(9),  row.real(10), row.real(11), row.real(12),
                                  row.real(13), row.real(14), row.real(15), row.real(16)};
                   links.append(std::move(link));
               });
    // Net released up to the current link. Take four invoices: the first released with 10000, the
    // second open, the third released with 5000, the fourth open. The second gets 10000 as
    // previous net and the fourth 15000; the open second one adds nothing.
    ZarnDecimal released;
    for (Link& link : links) {
        // Released and cancelled invoices keep the figures they were decided on: a change in an
        // earlier invoice is settled by a credit note or a correction, never by rewriting them.
        if (!InvoiceStatus::isOpenForReview(link.status)) {
            // A cancelled invoice is skipped without adding to the sum, so those after it are
            // calculated as if it had not been billed. A released one counts with its stored
            // amount, not with a newly calculated one.
            if (InvoiceStatus::isReleased(link.status))
                released = released + ZarnDecimal::fromDouble(link.stored.amount);
            continue;
        }
        link.input.previousNet = released.toDouble();
        // QHash::value returns an empty list for an invoice without deductions and adds no entry
        // to the hash.
        link.input.deductions = deductions.value(link.id);
        const InvoiceCalculationResult result = InvoiceCalculator::calculate(link.input);
        // Filled by position, in the order of the struct's members. currentNet appears twice
        // because approved net and amount are the same figure.
        const ChainFigures figures{link.input.previousNet, result.discountAmount, result.vatAmount,
                                   result.currentNet,      result.grossAmount,    result.skontoAmount,
                                   result.payableGross,    result.currentNet};
        // Without this test each run would add an audit entry to every open invoice of the
        // contract, even where nothing moved.
        if (figures == link.stored)
            continue;
        tx.execute(QStringLiteral("UPDATE ava_invoices SET previous_invoices_net = ?, discount_amount = ?, "
                                  "vat_amount = ?, approved_net = ?, gross_amount = ?, skonto_amount = ?, "
                                  "payable_gross = ?, amount = ? WHERE id = ?"),
                   {figures.previousNet, figures.discount, figures.vat, figures.approvedNet, figures.gross,
                    figures.skonto, figures.payable, figures.amount, link.id});
        // The item with the smallest id carries the invoice's net; other items stay as they are.
        // If the invoice has no items, MIN gives NULL and the statement changes no row.
        tx.execute(QStringLiteral("UPDATE ava_invoice_items SET amount = ? WHERE id = "
                                  "(SELECT MIN(id) FROM ava_invoice_items WHERE invoice_id = ?)"),
                   {result.currentNet, link.id});
        // Old and new figures go into one entry, the old ones from the link, as the row is already
        // overwritten. From and to status are equal because the recalculation does not change a
        // status.
        appendInvoiceAudit(tx, link.id, QStringLiteral("chain_recalculated"),
                           QStringLiteral("Rechnungskette neu berechnet"),
                           {{"previous_invoices_net", figures.previousNet},
                            {"amount", figures.amount},
                            {"gross_amount", figures.gross},
                            {"payable_gross", figures.payable},
                            {"former_previous_invoices_net", link.stored.previousNet},
                            {"former_amount", link.stored.amount},
                            {"former_gross_amount", link.stored.gross},
                            {"former_payable_gross", link.stored.payable}},
                           {.fromStatus = link.status, .toStatus = link.status});
    }
}

// Saves the figures entered during the invoice check: it validates them, calculates with the net
// released before, replaces the deductions, writes the audit entry and then brings the contract's
// chain up to date. An error thrown inside the transaction leaves no part of this behind.
void CostControllingRepository::updateAvaInvoiceAccounting(const QString& invoiceId, const AvaInvoiceAccounting& values)
{
    // The inputs are checked before the transaction opens, so a figure out of range is refused
    // without touching the database. The text names the field in the message.
    ZarnMoney::require(values.performanceNet, QStringLiteral("Leistung netto"));
    ZarnMoney::require(values.discountValue, QStringLiteral("Nachlass"));
    ZarnMoney::require(values.vatPct, QStringLiteral("Umsatzsteuersatz"));
    ZarnMoney::require(values.skontoValue, QStringLiteral("Skonto"));
    for (const QVariantMap& map : values.deductions) {
        // Mapped here just for the check and again for the calculation, through the same function,
        // so both see the same defaults and the label in the message is the one that would be
        // stored.
        const InvoiceDeductionInput line = chainDeductionOfMap(map);
        ZarnMoney::require(line.adjustment.value, QStringLiteral("Abzug %1").arg(line.label));
        ZarnMoney::require(line.customBase, QStringLiteral("Grundlage Abzug %1").arg(line.label));
    }
    // Lock check, chain context, calculation and writes in one exclusive transaction: a release
    // or a cancellation by another writer in between cannot be overwritten.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        const ZarnRows rows =
            tx.rawQuery(QStringLiteral("SELECT status, contract_id FROM ava_invoices WHERE id = ?"), {invoiceId});
        if (rows.isEmpty())
            throw ZarnError(QStringLiteral("Rechnung wurde nicht gefunden."));
        // The effective status, not the raw column, decides about the lock and later goes into the
        // audit entry.
        const QString status = InvoiceStatus::effective(rows.front().text(QStringLiteral("status")));
        if (InvoiceStatus::isReleased(status) || status == InvoiceStatus::cancelled)
            throw ZarnError(
                QStringLiteral("Freigegebene, bezahlte oder stornierte Rechnungen sind revisionssicher gesperrt."));
        const QString contractId = rows.front().text(QStringLiteral("contract_id"));
        // With no context, for instance when the invoice has no contract, the previous net is 0
        // and the invoice is calculated as if nothing had been released before it.
        const std::optional<ZarnRow> context = invoiceChainContext(tx, invoiceId);
        const double previous = context ? context->real(QStringLiteral("previous_released_net")) : 0.0;

        InvoiceCalculationInput input;
        input.performanceNet = values.performanceNet;
        input.discount = {parseInvoiceValueType(values.discountType), values.discountValue};
        input.previousNet = previous;
        input.vatPct = values.vatPct;
        input.skonto = {parseInvoiceValueType(values.skontoType), values.skontoValue};
        input.skontoApplied = values.skontoApplied;
        for (const QVariantMap& map : values.deductions)
            input.deductions.append(chainDeductionOfMap(map));
        const InvoiceCalculationResult result = InvoiceCalculator::calculate(input);
        // A percentage on a large base can leave the range although every input is in it.
        for (const InvoiceDeductionResult& line : result.deductions)
            ZarnMoney::require(line.amount, QStringLiteral("Abzug %1").arg(line.input.label));
        const QString now = ZarnClock::nowUtcIso();

        // discount_pct and skonto_pct take the entered value whatever its type; the type column
        // beside each tells how to read it. approved_net and amount both receive the current net.
        // The values are bound by position, so their order must match the column list.
        tx.execute(
            QStringLiteral("UPDATE ava_invoices SET invoice_no = ?, invoice_type = ?, invoice_date = ?, due_date = ?, "
                           "performance_net = ?, discount_type = ?, discount_pct = ?, discount_amount = ?, "
                           "previous_invoices_net = ?, vat_pct = ?, vat_amount = ?, approved_net = ?, "
                           "gross_amount = ?, skonto_type = ?, skonto_pct = ?, skonto_due_date = ?, "
                           "skonto_amount = ?, skonto_applied = ?, payable_gross = ?, amount = ?, note = ?, "
                           "updated_at = ? WHERE id = ?"),
            {values.invoiceNo,
             values.invoiceType,
             chainDate(values.invoiceDate),
             chainDate(values.dueDate),
             values.performanceNet,
             name(input.discount.type),
             values.discountValue,
             result.discountAmount,
             previous,
             values.vatPct,
             result.vatAmount,
             result.currentNet,
             result.grossAmount,
             name(input.skonto.type),
             values.skontoValue,
             chainDate(values.skontoDueDate),
             result.skontoAmount,
             values.skontoApplied ? 1 : 0,
             result.payableGross,
             result.currentNet,
             values.note,
             now,
             invoiceId});
        // The caller's list replaces the stored one entirely: a deduction it leaves out is gone
        // after saving, and an empty list removes them all.
        tx.execute(QStringLiteral("DELETE FROM ava_invoice_deductions WHERE invoice_id = ?"), {invoiceId});
        for (qsizetype i = 0; i < result.deductions.size(); ++i) {
            const InvoiceDeductionResult& line = result.deductions[i];
            // The index keeps the ids of one save apart, and as sort_order it preserves the
            // caller's order for the recalculation. The rate is stored without its sign, while the
            // amount is stored as calculated.
            tx.execute(QStringLiteral("INSERT INTO ava_invoice_deductions (id, invoice_id, category, label, calc_type, "
                                      "rate, basis, custom_base, amount, sort_order) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("%1-ded-%2-%3").arg(invoiceId).arg(i).arg(ZarnIdFactory::uniqueMicros()),
                        invoiceId, line.input.category, line.input.label, name(line.input.adjustment.type),
                        std::abs(line.input.adjustment.value), name(line.input.basis), line.input.customBase,
                        line.amount, qint64(i)});
        }
        // Keeps the first item in step with the new net, by the same rule as in the recalculation.
        tx.execute(QStringLiteral("UPDATE ava_invoice_items SET amount = ? WHERE id = "
                                  "(SELECT MIN(id) FROM ava_invoice_items WHERE invoice_id = ?)"),
                   {result.currentNet, invoiceId});
        appendInvoiceAudit(tx, invoiceId, QStringLiteral("accounting_updated"),
                           QStringLiteral("Rechnungsprüfung gespeichert"),
                           {{"invoice_no", values.invoiceNo.toStdString()},
                            {"invoice_type", values.invoiceType.toStdString()},
                            {"amount", result.currentNet},
                            {"gross_amount", result.grossAmount}},
                           {.fromStatus = status, .toStatus = status});
        // Has to come last, because the recalculation reads the invoice and its deductions back
        // from the tables. Run earlier, it would work with the former performance, discount and
        // deductions. An invoice without a contract belongs to no chain.
        if (!contractId.isEmpty())
            recalculateInvoiceChain(tx, contractId);
    });
}

// Replaces all templates of the project in one transaction, so a failing insert brings the former
// set back. An empty list clears them.
void CostControllingRepository::saveAvaInvoiceDeductionTemplates(const QString& projectId,
                                                                 const QList<QVariantMap>& deductions)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        tx.execute(QStringLiteral("DELETE FROM ava_invoice_deduction_templates WHERE project_id = ?"), {projectId});
        for (qsizetype i = 0; i < deductions.size(); ++i) {
            const InvoiceDeductionInput line = chainDeductionOfMap(deductions[i]);
            // The id is built from project and position alone, such as "p1-ded-template-0", and
            // therefore comes back on each save. The DELETE has to run first, or the new rows
            // would meet the old ones under the same ids.
            tx.execute(QStringLiteral("INSERT INTO ava_invoice_deduction_templates (id, project_id, category, label, "
                                      "calc_type, rate, basis, custom_base, sort_order) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("%1-ded-template-%2").arg(projectId).arg(i), projectId, line.category,
                        line.label, name(line.adjustment.type), line.adjustment.value, name(line.basis),
                        line.customBase, qint64(i)});
        }
    });
}

// Returns the templates in the order in which they were saved, as sort_order is the position in
// the saved list.
ZarnRows CostControllingRepository::avaInvoiceDeductionTemplates(const QString& projectId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_deduction_templates "
                                                         "WHERE project_id = ? ORDER BY sort_order, id"),
                                          {projectId});
}

// Lists the project's released invoices with their approved credit notes by due date. The notes
// are summed per invoice before the join, so notes of 100 and 50 give one row with credit_net 150,
// not two rows. The invoice's own amounts are not reduced by them. An empty due date is turned
// into NULL and the invoice date takes its place in the sorting.
ZarnRows CostControllingRepository::avaInvoiceCashflow(const QString& projectId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT i.*, c.contract_code AS contract_code, b.name AS bidder_name, "
                       "COALESCE(cr.net, 0) AS credit_net, COALESCE(cr.gross, 0) AS credit_gross "
                       "FROM ava_invoices i JOIN ava_contracts c ON c.id = i.contract_id "
                       "JOIN ava_bidders b ON b.id = c.bidder_id "
                       "LEFT JOIN (SELECT invoice_id, zarn_dsum(net_amount) AS net, zarn_dsum(gross_amount) AS gross "
                       "FROM ava_invoice_credit_notes WHERE status = 'approved' GROUP BY invoice_id) cr "
                       "ON cr.invoice_id = i.id WHERE i.project_id = ? AND i.status IN (%1) "
                       "ORDER BY COALESCE(NULLIF(i.due_date, ''), i.invoice_date), i.invoice_date, i.id")
            .arg(InvoiceStatus::releasedSqlList()),
        {projectId});
}
