// Tables of contract execution: change orders, dayworks, invoices and their write-once records.
#include "core/data/ava/contract_execution_tables.h"

#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

// Deductions hang on an invoice and go when it is deleted, while the templates hang on the project
// and so outlive single invoices. IF NOT EXISTS lets the step run again without an error, but it
// also leaves an existing table as it is: a column added to the text here reaches new databases,
// and older ones need a step such as addMissingColumns.
void createAvaInvoiceDeductionTables(ZarnExecutor& tx)
{
    // An insert that names just id, invoice_id and label gets calc_type 'percent', rate 0 and
    // amount 0. The amount is stored beside rate, basis and custom_base and SQLite does not derive
    // it, so code that changes one of those has to write the matching amount too.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_deductions (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE CASCADE,
        category TEXT NOT NULL DEFAULT 'sonstige_umlage',
        label TEXT NOT NULL,
        calc_type TEXT NOT NULL DEFAULT 'percent',
        rate REAL NOT NULL DEFAULT 0,
        basis TEXT NOT NULL DEFAULT 'after_discount',
        custom_base REAL NOT NULL DEFAULT 0,
        amount REAL NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0))"));
    // Lets one invoice's deductions be read in sort_order without a separate sort.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_deductions_invoice ON "
                              "ava_invoice_deductions(invoice_id, sort_order)"));
    // Has the same calculation columns and defaults as the deductions, so a template can be
    // carried over field by field. It has no amount, because that depends on an invoice and a
    // template belongs to none.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_deduction_templates (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        category TEXT NOT NULL DEFAULT 'sonstige_umlage',
        label TEXT NOT NULL,
        calc_type TEXT NOT NULL DEFAULT 'percent',
        rate REAL NOT NULL DEFAULT 0,
        basis TEXT NOT NULL DEFAULT 'after_discount',
        custom_base REAL NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_deduction_templates_project ON "
                              "ava_invoice_deduction_templates(project_id, sort_order)"));
}

void createAvaInvoiceDocumentsTable(ZarnExecutor& tx)
{
    // The row keeps the name and path, not the content, so the cascade from the invoice removes
    // the record and does not touch the file itself. The defaults fit a first document, version 1
    // and current; for a later version the writer sets both columns, as the table does not tie one
    // to the other.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_documents (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE CASCADE,
        file_name TEXT NOT NULL,
        file_path TEXT NOT NULL,
        file_ext TEXT NOT NULL DEFAULT '',
        version_no INTEGER NOT NULL DEFAULT 1,
        is_current INTEGER NOT NULL DEFAULT 1,
        created_at TEXT NOT NULL))"));
    // With version_no descending, an invoice that has versions 1 to 3 is read as 3, 2, 1.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_documents_invoice ON "
                              "ava_invoice_documents(invoice_id, version_no DESC)"));
}

// Creates parent tables before their item tables, and ava_invoices before the two helper calls. It
// refers to projects, ava_contracts and zarn_cost_items without creating them: SQLite accepts that
// in CREATE TABLE, but with foreign keys enforced those tables must exist before the first row is
// written.
void createAvaExecutionSchema(ZarnExecutor& tx)
{
    // Goes with its project as well as with its contract. Both ids are stored, and nothing here
    // checks that the contract belongs to the same project, so the writer has to pass a matching
    // pair.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_change_orders (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        contract_id TEXT NOT NULL REFERENCES ava_contracts(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        title TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'draft',
        amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    // zarn_id may be NULL for an item without a cost item. Its reference names no delete action,
    // so SQLite refuses to delete a cost item that an item row still uses.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_change_order_items (
        id TEXT PRIMARY KEY,
        change_order_id TEXT NOT NULL REFERENCES ava_change_orders(id) ON DELETE CASCADE,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        description TEXT NOT NULL DEFAULT '',
        amount REAL NOT NULL DEFAULT 0))"));
    // Built like a change order, with a mandatory work_date and 'open' instead of 'draft' as the
    // first status.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_dayworks (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        contract_id TEXT NOT NULL REFERENCES ava_contracts(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        title TEXT NOT NULL,
        work_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'open',
        amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_daywork_items (
        id TEXT PRIMARY KEY,
        daywork_id TEXT NOT NULL REFERENCES ava_dayworks(id) ON DELETE CASCADE,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        description TEXT NOT NULL DEFAULT '',
        amount REAL NOT NULL DEFAULT 0))"));
    // The net, discount, VAT, skonto and payable figures are separate stored values that default
    // to 0, and the table does not compute or compare them. Code that changes one figure has to
    // write the dependent ones in the same go. The due and payment dates may be NULL, which keeps
    // "no date" apart from a real one. paid_amount is the total that
    // createAvaInvoiceRevisionSchema later turns into a payment row.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoices (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        contract_id TEXT NOT NULL REFERENCES ava_contracts(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        invoice_sequence INTEGER NOT NULL DEFAULT 1,
        invoice_no TEXT NOT NULL DEFAULT '',
        invoice_type TEXT NOT NULL DEFAULT 'Teilrechnung',
        title TEXT NOT NULL,
        invoice_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'received',
        performance_net REAL NOT NULL DEFAULT 0,
        discount_type TEXT NOT NULL DEFAULT 'percent',
        discount_pct REAL NOT NULL DEFAULT 0,
        discount_amount REAL NOT NULL DEFAULT 0,
        previous_invoices_net REAL NOT NULL DEFAULT 0,
        vat_pct REAL NOT NULL DEFAULT 0,
        vat_amount REAL NOT NULL DEFAULT 0,
        approved_net REAL NOT NULL DEFAULT 0,
        gross_amount REAL NOT NULL DEFAULT 0,
        skonto_type TEXT NOT NULL DEFAULT 'percent',
        skonto_pct REAL NOT NULL DEFAULT 0,
        skonto_due_date TEXT,
        skonto_amount REAL NOT NULL DEFAULT 0,
        skonto_applied INTEGER NOT NULL DEFAULT 0,
        payable_gross REAL NOT NULL DEFAULT 0,
        amount REAL NOT NULL DEFAULT 0,
        paid_amount REAL NOT NULL DEFAULT 0,
        due_date TEXT,
        payment_date TEXT,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    // Lets the invoices of one contract be walked in invoice_sequence. The index is not unique, so
    // it does not assign or guard the numbers.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_invoices_chain ON ava_invoices(contract_id, invoice_sequence)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_items (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE CASCADE,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        description TEXT NOT NULL DEFAULT '',
        amount REAL NOT NULL DEFAULT 0))"));
    // Both helpers refer to ava_invoices, which exists by now. A change to their tables belongs in
    // the helpers, so that a full creation and a separate call give the same result.
    createAvaInvoiceDeductionTables(tx);
    createAvaInvoiceDocumentsTable(tx);
    // These three indexes lead with zarn_id to answer which change orders, dayworks or invoices
    // use a cost item. SQLite can also use them to look for remaining references when a cost item
    // is deleted.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_change_items_zarn ON ava_change_order_items(zarn_id, change_order_id)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_daywork_items_zarn ON ava_daywork_items(zarn_id, daywork_id)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_invoice_items_zarn ON ava_invoice_items(zarn_id, invoice_id)"));
}

// Must run after createAvaExecutionSchema, since it extends ava_invoices and reads it for the
// closing insert. That insert turns a paid_amount of 250 into booking 1 with the id
// 'legacy-payment:' plus the invoice id, dated payment_date or, if that is NULL, updated_at; a
// paid_amount of 0 gives no row. On a second run the id and the pair of invoice and booking number
// already exist, so OR IGNORE skips the row.
void createAvaInvoiceRevisionSchema(ZarnExecutor& tx)
{
    // corrects_invoice_id stays nullable, so existing invoices read as correcting nothing.
    // correction_reason is NOT NULL and therefore needs its default, because SQLite cannot add
    // such a column without one.
    addMissingColumns(tx, QStringLiteral("ava_invoices"),
                      {
                          {QStringLiteral("corrects_invoice_id"), QStringLiteral("TEXT REFERENCES ava_invoices(id)")},
                          {QStringLiteral("correction_reason"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                      },
                      false);
    // Has to follow the column step: on an older table the index would otherwise name a column
    // that does not exist.
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_correction ON ava_invoices(corrects_invoice_id)"));
    // RESTRICT replaces the cascade used for items and deductions: an invoice with a booking
    // cannot be deleted, not even through its contract or project. As rows are not edited, a
    // reversal is a further row whose reverses_payment_id names the earlier booking. booking_no
    // may occur once per invoice, so a number taken twice fails instead of being stored.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_payments (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE RESTRICT,
        booking_no INTEGER NOT NULL,
        payment_date TEXT NOT NULL,
        amount REAL NOT NULL,
        skonto_amount REAL NOT NULL DEFAULT 0,
        payment_method TEXT NOT NULL DEFAULT 'Banküberweisung',
        reference TEXT NOT NULL DEFAULT '',
        note TEXT NOT NULL DEFAULT '',
        reverses_payment_id TEXT REFERENCES ava_invoice_payments(id),
        created_at TEXT NOT NULL,
        created_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer',
        UNIQUE(invoice_id, booking_no)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_payments_invoice ON "
                              "ava_invoice_payments(invoice_id, payment_date, booking_no)"));
    // version_no counts per invoice, and a repeated number is refused. The checksum is supplied
    // together with snapshot_json; the table stores both and does not compare them.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_snapshots (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE RESTRICT,
        version_no INTEGER NOT NULL,
        snapshot_type TEXT NOT NULL,
        snapshot_json TEXT NOT NULL,
        checksum TEXT NOT NULL,
        created_at TEXT NOT NULL,
        created_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer',
        UNIQUE(invoice_id, version_no)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_snapshots_invoice ON "
                              "ava_invoice_snapshots(invoice_id, version_no DESC)"));
    // sequence_no fixes the order of an invoice's events, even where created_at is equal. Both
    // status columns may be NULL, so an event need not be a status change. The writer supplies
    // previous_hash and event_hash, and the table does not check that they join up.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_audit_events (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE RESTRICT,
        sequence_no INTEGER NOT NULL,
        event_type TEXT NOT NULL,
        from_status TEXT,
        to_status TEXT,
        description TEXT NOT NULL,
        payload_json TEXT NOT NULL DEFAULT '{}',
        previous_hash TEXT NOT NULL DEFAULT '',
        event_hash TEXT NOT NULL,
        created_at TEXT NOT NULL,
        created_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer',
        UNIQUE(invoice_id, sequence_no)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ava_invoice_audit_invoice ON "
                              "ava_invoice_audit_events(invoice_id, sequence_no)"));
    // A trigger can be created only on an existing table, so this call and the two below come
    // after the CREATE TABLE statements.
    createWriteOnceTriggers(
        tx, QStringLiteral("ava_invoice_snapshots"), QStringLiteral("trg_invoice_snapshot_no_update"),
        QStringLiteral("trg_invoice_snapshot_no_delete"), QStringLiteral("Freigabe-Snapshots sind unveränderbar"));
    createWriteOnceTriggers(
        tx, QStringLiteral("ava_invoice_audit_events"), QStringLiteral("trg_invoice_audit_no_update"),
        QStringLiteral("trg_invoice_audit_no_delete"), QStringLiteral("Auditereignisse sind unveränderbar"));
    // The insert that follows adds rows and changes none, so it can run with these triggers
    // already in place.
    createWriteOnceTriggers(tx, QStringLiteral("ava_invoice_payments"), QStringLiteral("trg_invoice_payment_no_update"),
                            QStringLiteral("trg_invoice_payment_no_delete"),
                            QStringLiteral("Zahlungsbuchungen sind unveränderbar"));
    // Older files kept only a running paid total per invoice: book it once as payment 1.
    tx.execute(QStringLiteral("INSERT OR IGNORE INTO ava_invoice_payments "
                              "(id, invoice_id, booking_no, payment_date, amount, note, created_at) "
                              "SELECT 'legacy-payment:' || id, id, 1, COALESCE(payment_date, updated_at), paid_amount, "
                              "?, updated_at FROM ava_invoices WHERE paid_amount > 0"),
               {QStringLiteral("Migration aus kumuliertem Zahlbetrag")});
}

// Depends on ava_invoices alone, so it can run once createAvaExecutionSchema has. Like a payment,
// a credit note blocks the deletion of its invoice.
void createAvaInvoiceCreditSchema(ZarnExecutor& tx)
{
    // Net and gross amounts have no default and must be given, while VAT may stay 0. The status
    // starts as 'approved', which suits a record that is not edited after it is written.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_invoice_credit_notes (
        id TEXT PRIMARY KEY,
        invoice_id TEXT NOT NULL REFERENCES ava_invoices(id) ON DELETE RESTRICT,
        credit_no TEXT NOT NULL,
        credit_date TEXT NOT NULL,
        reason TEXT NOT NULL,
        net_amount REAL NOT NULL,
        vat_pct REAL NOT NULL DEFAULT 0,
        vat_amount REAL NOT NULL DEFAULT 0,
        gross_amount REAL NOT NULL,
        status TEXT NOT NULL DEFAULT 'approved',
        created_at TEXT NOT NULL,
        created_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer'))"));
    // Lists an invoice's credit notes by date.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_credit_invoice ON ava_invoice_credit_notes(invoice_id, credit_date)"));
    createWriteOnceTriggers(
        tx, QStringLiteral("ava_invoice_credit_notes"), QStringLiteral("trg_invoice_credit_no_update"),
        QStringLiteral("trg_invoice_credit_no_delete"), QStringLiteral("Gutschriften sind unveränderbar"));
}

} // namespace ZarnSchema
