/*
 * Reads invoices and credit notes from the database as booking lines and keeps the log of what was
 * exported. collect runs one query per kind of document, fills each booking with accounts and tax
 * codes from the settings, and hands it back with its id and source type. markExported writes that
 * same pair to the log, and the "only new" condition looks for it there, so both sides must use
 * the same source types. The settings are kept apart from this, through the workspace repository.
 */
#include "core/accounting/accounting_repository.h"

#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/project_standard_profile.h"
#include "core/util/zarn_clock.h"

namespace {

// The extra condition of "only new": no export log row of the source type for the row's id.
QString notExported(const char* idColumn)
{
    // The text starts with a blank and AND because it is put straight behind the date range. Its
    // one placeholder is the source type, which therefore has to be bound third, after the two
    // days. The column name becomes part of the SQL and is a fixed literal at both callers.
    return QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM accounting_export_log l "
                          "WHERE l.source_type = ? AND l.source_id = %1)")
        .arg(QLatin1String(idColumn));
}

// substr cuts the stored date to its day, so that a text such as "2025-03-31T14:00" still counts
// for an end of "2025-03-31"; compared whole, it would sort after it. The LEFT JOIN keeps invoices
// without a project, while one without its agreement is left out.
const QString outgoingSql = QStringLiteral(
    "SELECT i.*, a.client_name, a.title agreement_title, p.number project_number, p.currency project_currency, "
    "p.country_profile project_country FROM fee_invoices i "
    "JOIN fee_agreements a ON a.id = i.agreement_id LEFT JOIN projects p ON p.id = i.project_id "
    "WHERE i.status IN ('sent', 'paid') AND substr(i.invoice_date, 1, 10) BETWEEN ? AND ?%1 "
    "ORDER BY i.invoice_date, i.invoice_no");

// The contract is required by the join; a missing bidder or project only leaves its columns empty.
const QString incomingSql =
    QStringLiteral("SELECT i.*, b.name bidder_name, c.contract_code, p.number project_number, p.currency "
                   "project_currency, p.country_profile project_country "
                   "FROM ava_invoices i JOIN ava_contracts c ON c.id = i.contract_id "
                   "LEFT JOIN ava_bidders b ON b.id = c.bidder_id LEFT JOIN projects p ON p.id = i.project_id "
                   "WHERE i.status IN ('approved', 'partially_paid', 'paid') AND substr(i.invoice_date, 1, 10) "
                   "BETWEEN ? AND ?%1 ORDER BY i.invoice_date");

// The approved credit notes of the invoices the export takes, by the credit note's own date.
const QString creditNoteSql = QStringLiteral(
    "SELECT n.id, n.credit_no, n.credit_date, n.net_amount, n.vat_pct, n.gross_amount, i.invoice_no, i.code, "
    "b.name bidder_name, c.contract_code, p.number project_number, p.currency project_currency, "
    "p.country_profile project_country FROM ava_invoice_credit_notes n JOIN ava_invoices i ON i.id = n.invoice_id "
    "JOIN ava_contracts c ON c.id = i.contract_id LEFT JOIN ava_bidders b ON b.id = c.bidder_id "
    "LEFT JOIN projects p ON p.id = i.project_id WHERE n.status = 'approved' "
    "AND i.status IN ('approved', 'partially_paid', 'paid') AND substr(n.credit_date, 1, 10) BETWEEN ? AND ?%1 "
    "ORDER BY n.credit_date, n.credit_no");

// year-month-day of the value in its own zone.
QString dayBound(const ZarnDateTime& value)
{
    // Gives the form yyyy-MM-dd, the same as the ten characters the queries cut from the stored
    // dates, so comparing the texts compares the days.
    return value.date().toString(Qt::ISODate);
}

// A stored date and time, nothing when the text does not read.
std::optional<ZarnDateTime> storedDate(const ZarnRowView& row, const char* column)
{
    // For a booking's date the callers put the current time in place of nothing; a due date stays
    // empty.
    const std::optional<QString> text = row.optText(column);
    return text ? ZarnDateTime::parse(*text) : std::nullopt;
}

// The project's currency, or its country's when it has none.
QString projectCurrency(const ZarnRowView& row)
{
    return UnifiedCore::ProjectStandardProfile::currencyOf(row.text("project_currency"), row.text("project_country"));
}

// Mirrors the booking of an incoming invoice: that one debits the expense account and credits the
// creditor account, this one does the reverse. The amounts keep their stored sign, and creditNote
// marks the line.
CollectedBooking creditNoteLine(const ZarnRowView& row, const AccountingSettings& settings, const ZarnDateTime& now)
{
    AccountingBooking b;
    b.date = storedDate(row, "credit_date").value_or(now);
    b.documentNo = row.text("credit_no");
    const QString invoiceNo = row.text("invoice_no");
    // The credit note names its invoice by number, or by code when the number is empty: contract
    // "V12" and code "R7" give "V12 Gutschrift zu R7". Trimming removes the leading blank when
    // there is no contract code.
    b.text = (row.text("contract_code") + QStringLiteral(" Gutschrift zu ") +
              (invoiceNo.isEmpty() ? row.text("code") : invoiceNo))
                 .trimmed();
    b.net = row.real("net_amount");
    const double gross = row.real("gross_amount");
    // A gross amount of zero or less counts as not given: net 1000 with gross 0 is booked with
    // gross 1000.
    b.gross = gross > 0 ? gross : b.net;
    b.vatPercent = row.real("vat_pct");
    b.debitAccount = settings.creditorAccount;
    b.creditAccount = settings.expenseAccount;
    b.taxCode = settings.taxCodeIn;
    b.costCenter = row.text("project_number");
    b.partner = row.text("bidder_name");
    b.currency = projectCurrency(row);
    b.creditNote = true;
    return {std::move(b), row.text("id"), AccountingSource::avaCreditNote};
}

} // namespace

AccountingRepository::AccountingRepository()
    : m_database(ZarnDatabase::instance()), m_workspace(ZarnDatabase::instance())
{
}

void AccountingRepository::upgradeSchema(ZarnExecutor& tx)
{
    // The key over type and id allows one row per document and lets equal ids of different source
    // types stand side by side. markExported relies on it to replace a row instead of adding a
    // second.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS accounting_export_log (
        source_type TEXT NOT NULL,
        source_id TEXT NOT NULL,
        exported_at TEXT NOT NULL,
        file_name TEXT NOT NULL DEFAULT '',
        PRIMARY KEY (source_type, source_id)))"));
}

QList<CollectedBooking> AccountingRepository::collect(const ZarnDateTime& from, const ZarnDateTime& to,
                                                      const AccountingSelection& selection,
                                                      const AccountingSettings& settings)
{
    QList<CollectedBooking> lines;
    if (!selection.outgoing && !selection.incoming)
        return lines;
    ZarnConnection& db = m_database.database();
    // Read once, so all lines without a readable date get the same one.
    const ZarnDateTime now = ZarnClock::nowLocal();
    // The values follow the order of the placeholders: first day, last day, then the source type.
    // The third is added only under the same switch that puts the condition into the SQL, since
    // the counts have to match.
    const auto arguments = [&](const QString& sourceType) {
        QVariantList args{dayBound(from), dayBound(to)};
        if (selection.onlyNew)
            args << sourceType;
        return args;
    };
    const QString condition = selection.onlyNew ? notExported("i.id") : QString();

    if (selection.outgoing) {
        db.forEach(outgoingSql.arg(condition), arguments(AccountingSource::feeInvoice), [&](const ZarnRowView& row) {
            AccountingBooking b;
            b.date = storedDate(row, "invoice_date").value_or(now);
            b.documentNo = row.text("invoice_no");
            b.costCenter = row.text("project_number");
            // Uses the cost center set just before: project "P7" and agreement "Umbau" give
            // "Honorar P7 Umbau".
            b.text = (QStringLiteral("Honorar ") + b.costCenter + u' ' + row.text("agreement_title")).trimmed();
            b.gross = row.real("gross_amount");
            b.net = row.real("net_amount");
            b.vatPercent = row.real("vat_percent");
            b.debitAccount = settings.debtorAccount;
            b.creditAccount = settings.revenueAccount;
            b.taxCode = settings.taxCodeOut;
            b.partner = row.text("client_name");
            b.dueDate = storedDate(row, "due_date");
            // The invoice's own currency comes first; the project's, or its country's, is used
            // only when that is blank.
            const QString currency = row.text("currency").trimmed();
            b.currency = currency.isEmpty() ? projectCurrency(row) : currency;
            b.outgoing = true;
            lines.append({std::move(b), row.text("id"), AccountingSource::feeInvoice});
        });
    }
    if (selection.incoming) {
        db.forEach(incomingSql.arg(condition), arguments(AccountingSource::avaInvoice), [&](const ZarnRowView& row) {
            AccountingBooking b;
            b.date = storedDate(row, "invoice_date").value_or(now);
            // Falls back to the internal code, so an invoice without a number still has a document
            // reference.
            const QString invoiceNo = row.text("invoice_no");
            b.documentNo = invoiceNo.isEmpty() ? row.text("code") : invoiceNo;
            b.text = (row.text("contract_code") + u' ' + row.text("title")).trimmed();
            b.net = row.real("amount");
            const double gross = row.real("gross_amount");
            b.gross = gross > 0 ? gross : b.net;
            b.vatPercent = row.real("vat_pct");
            b.debitAccount = settings.expenseAccount;
            b.creditAccount = settings.creditorAccount;
            b.taxCode = settings.taxCodeIn;
            b.costCenter = row.text("project_number");
            b.partner = row.text("bidder_name");
            b.dueDate = storedDate(row, "due_date");
            b.currency = projectCurrency(row);
            b.outgoing = false;
            lines.append({std::move(b), row.text("id"), AccountingSource::avaInvoice});
        });
        // A credit note is its own line, the invoice's booking the other way round, so the invoice
        // stays booked as it was.
        const QString newCredits = selection.onlyNew ? notExported("n.id") : QString();
        // Checks the log by the credit note's own id and source type, so a new credit note is
        // collected even when its invoice was exported before.
        db.forEach(creditNoteSql.arg(newCredits), arguments(AccountingSource::avaCreditNote),
                   [&](const ZarnRowView& row) { lines.append(creditNoteLine(row, settings, now)); });
    }
    return lines;
}

AccountingSettings AccountingRepository::loadSettings()
{
    try {
        return m_workspace.read(AccountingSettingKeys::settings);
    } catch (const std::exception&) {
        // An exception while reading ends here as default settings, so the caller still gets
        // something to collect with and sees no error.
        return {};
    }
}

void AccountingRepository::saveSettings(const AccountingSettings& settings)
{
    m_workspace.write(AccountingSettingKeys::settings, settings);
}

void AccountingRepository::markExported(const QList<ExportedInvoice>& invoices, const QString& fileName)
{
    // Taken before the loop so that all rows of one call carry the same time.
    const QString exportedAt = ZarnClock::nowUtcIso();
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // Exporting a document again overwrites its file name and time, so the log knows the
        // latest export only.
        for (const ExportedInvoice& invoice : invoices)
            tx.execute(QStringLiteral("INSERT OR REPLACE INTO accounting_export_log (source_type, source_id, "
                                      "exported_at, file_name) VALUES (?, ?, ?, ?)"),
                       {invoice.sourceType, invoice.sourceId, exportedAt, fileName});
    });
}
