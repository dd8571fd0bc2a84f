/*
 * Brings tables of an existing database up to date by adding columns, filling or renaming stored
 * values and tying issue locations to plan rooms again. The functions share no state: each works
 * through the executor it is given, so its changes belong to the caller's transaction. Columns go
 * in by name through addMissingColumns, and the value updates are written so that a second run
 * leaves finished rows as they are. Order matters between the invoice steps, as the accounting
 * step creates the deduction tables that the deduction basis step then extends.
 */
#include "core/data/steps/upgrade_steps.h"

#include "core/data/ava/contract_execution_tables.h"
#include "core/data/zarn_schema_builders.h"
#include "core/plan/plan_room_sync.h"

#include <QList>
#include <QSet>

namespace ZarnSchema {

namespace {

// Takes plain char pointers so that the shared definitions below can be passed too, which
// QStringLiteral could not wrap. fromLatin1 reads one character per byte, so names and definitions
// should stay ASCII.
ZarnColumn column(const char* name, const char* definition)
{
    return {QString::fromLatin1(name), QString::fromLatin1(definition)};
}

// A NOT NULL column added to a table that already has rows needs a default that is not NULL, which
// these two definitions carry.
const char* const percentText = "TEXT NOT NULL DEFAULT 'percent'";
const char* const zeroReal = "REAL NOT NULL DEFAULT 0";

} // namespace

void upgradeDailyReportsV2(ZarnExecutor& tx)
{
    // The JSON columns start as '[]', which parses as an empty list; an empty string would not be
    // valid JSON.
    addMissingColumns(tx, QStringLiteral("daily_reports"),
                      {
                          column("workforce_entries_json", "TEXT NOT NULL DEFAULT '[]'"),
                          column("work_start", "TEXT NOT NULL DEFAULT ''"),
                          column("work_end", "TEXT NOT NULL DEFAULT ''"),
                          column("photo_paths_json", "TEXT NOT NULL DEFAULT '[]'"),
                      },
                      false);
}

void upgradeAvaCashflowSchema(ZarnExecutor& tx)
{
    // Both dates may be NULL, so an older invoice shows that no date is known.
    addMissingColumns(tx, QStringLiteral("ava_invoices"), {column("due_date", "TEXT"), column("payment_date", "TEXT")},
                      false);
}

void upgradeAvaInvoiceAccountingSchema(ZarnExecutor& tx)
{
    addMissingColumns(tx, QStringLiteral("ava_invoices"),
                      {
                          column("invoice_type", "TEXT NOT NULL DEFAULT 'Teilrechnung'"),
                          column("performance_net", zeroReal),
                          column("discount_type", percentText),
                          column("discount_pct", zeroReal),
                          column("discount_amount", zeroReal),
                          column("previous_invoices_net", zeroReal),
                          column("vat_pct", zeroReal),
                          column("vat_amount", zeroReal),
                          column("approved_net", zeroReal),
                          column("gross_amount", zeroReal),
                          column("skonto_type", percentText),
                          column("skonto_pct", zeroReal),
                          column("skonto_due_date", "TEXT"),
                          column("skonto_amount", zeroReal),
                          column("skonto_applied", "INTEGER NOT NULL DEFAULT 0"),
                          column("payable_gross", zeroReal),
                      },
                      false);
    createAvaInvoiceDeductionTables(tx);
    // Zero counts as not filled yet. With amount 1000, a performance_net of 0 becomes 1000, while
    // an approved_net of 900 stays 900. This must follow the column step, as the four targets may
    // not exist before it.
    tx.execute(QStringLiteral("UPDATE ava_invoices SET "
                              "performance_net = CASE WHEN performance_net = 0 THEN amount ELSE performance_net END, "
                              "approved_net = CASE WHEN approved_net = 0 THEN amount ELSE approved_net END, "
                              "gross_amount = CASE WHEN gross_amount = 0 THEN amount ELSE gross_amount END, "
                              "payable_gross = CASE WHEN payable_gross = 0 THEN amount ELSE payable_gross END"));
}

void upgradeAvaInvoiceDocumentsSchema(ZarnExecutor& tx)
{
    createAvaInvoiceDocumentsTable(tx);
}

void upgradeAvaInvoiceDeductionBasisSchema(ZarnExecutor& tx)
{
    // The accounting step adds these three columns as well; where they are present already,
    // nothing is added here.
    addMissingColumns(tx, QStringLiteral("ava_invoices"),
                      {column("discount_type", percentText), column("skonto_type", percentText),
                       column("skonto_applied", "INTEGER NOT NULL DEFAULT 0")},
                      false);
    // One list serves the deductions and their templates, so both tables get the same columns and
    // defaults.
    const QList<ZarnColumn> basis = {column("basis", "TEXT NOT NULL DEFAULT 'after_discount'"),
                                     column("custom_base", zeroReal)};
    addMissingColumns(tx, QStringLiteral("ava_invoice_deductions"), basis, false);
    addMissingColumns(tx, QStringLiteral("ava_invoice_deduction_templates"), basis, false);
}

void upgradeAvaInvoiceChainSchema(ZarnExecutor& tx)
{
    // The presence of the column decides whether the invoices are numbered. Once it exists, the
    // stored numbers are kept, even if the step runs again.
    const QSet<QString> columns = tableColumns(tx, QStringLiteral("ava_invoices"));
    if (!columns.contains(QStringLiteral("invoice_sequence"))) {
        addMissingColumns(tx, QStringLiteral("ava_invoices"),
                          {column("invoice_sequence", "INTEGER NOT NULL DEFAULT 1")}, false);
        // 1, 2, 3 within a contract in the order of creation time, then id.
        tx.execute(QStringLiteral("UPDATE ava_invoices SET invoice_sequence = (SELECT COUNT(*) FROM ava_invoices o "
                                  "WHERE o.contract_id = ava_invoices.contract_id AND (o.created_at < "
                                  "ava_invoices.created_at OR (o.created_at = ava_invoices.created_at AND o.id <= "
                                  "ava_invoices.id)))"));
    }
    // Has to come after the block above, because the index covers invoice_sequence.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_invoices_chain ON ava_invoices(contract_id, invoice_sequence)"));
    // Runs outside the column check; on a repeat no row holds the old status any more, so nothing
    // changes.
    tx.execute(QStringLiteral("UPDATE ava_invoices SET status = 'in_review' WHERE status = 'checked'"));
    tx.execute(QStringLiteral("UPDATE ava_invoices SET status = 'cancelled' WHERE status = 'rejected'"));
}

// Collects the plan paths by project first, so that relinkPlanRooms is called once per project
// with all its path keys and not once per location.
void relinkIssueLocationRooms(ZarnExecutor& tx)
{
    // Keeps the projects in the order they are first seen, which the hash alone would not do.
    QList<QString> projects;
    QHash<QString, QSet<QString>> keys;
    const ZarnRows rows = tx.rawQuery(QStringLiteral(
        "SELECT DISTINCT i.project_id, l.plan_path FROM project_issue_locations l JOIN project_issues i ON i.id = "
        "l.issue_id WHERE l.source_type = 'plan'"));
    for (const ZarnRow& row : rows) {
        const QString projectId = row.text(QStringLiteral("project_id"));
        // Must be asked before keys[projectId] below, because operator[] inserts the missing entry
        // and the project would then never reach the list.
        if (!keys.contains(projectId))
            projects.append(projectId);
        // Paths that give the same key end up as one entry of the set.
        keys[projectId].insert(PlanRoomSync::pathKey(row.text(QStringLiteral("plan_path"))));
    }
    for (const QString& projectId : projects)
        PlanRoomSync::relinkPlanRooms(tx, projectId, keys.value(projectId));
}

} // namespace ZarnSchema
