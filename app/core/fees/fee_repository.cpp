#include "core/fees/fee_repository.h"

void FeeRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS fee_agreements (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        client_name TEXT NOT NULL DEFAULT '',
        client_street TEXT NOT NULL DEFAULT '',
        client_zip_city TEXT NOT NULL DEFAULT '',
        client_country TEXT NOT NULL DEFAULT '',
        client_email TEXT NOT NULL DEFAULT '',
        method TEXT NOT NULL DEFAULT 'time',
        parameters_json TEXT NOT NULL DEFAULT '{}',
        phases_json TEXT NOT NULL DEFAULT '[]',
        status TEXT NOT NULL DEFAULT 'draft',
        vat_percent REAL NOT NULL DEFAULT 0,
        currency TEXT NOT NULL DEFAULT 'CHF',
        net_amount REAL NOT NULL DEFAULT 0,
        offer_date TEXT NOT NULL,
        valid_until TEXT,
        accepted_at TEXT,
        payment_days INTEGER NOT NULL DEFAULT 30,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS fee_time_entries (
        id TEXT PRIMARY KEY,
        agreement_id TEXT NOT NULL REFERENCES fee_agreements(id) ON DELETE CASCADE,
        work_date TEXT NOT NULL,
        person TEXT NOT NULL DEFAULT '',
        phase_code TEXT NOT NULL DEFAULT '',
        hours REAL NOT NULL DEFAULT 0,
        rate REAL NOT NULL DEFAULT 0,
        km REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        invoice_id TEXT,
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS fee_invoices (
        id TEXT PRIMARY KEY,
        agreement_id TEXT NOT NULL REFERENCES fee_agreements(id) ON DELETE CASCADE,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        invoice_no TEXT NOT NULL UNIQUE,
        kind TEXT NOT NULL DEFAULT 'akonto',
        invoice_date TEXT NOT NULL,
        due_date TEXT NOT NULL,
        progress_json TEXT NOT NULL DEFAULT '{}',
        earned_net REAL NOT NULL DEFAULT 0,
        previous_net REAL NOT NULL DEFAULT 0,
        net_amount REAL NOT NULL DEFAULT 0,
        vat_percent REAL NOT NULL DEFAULT 0,
        vat_amount REAL NOT NULL DEFAULT 0,
        gross_amount REAL NOT NULL DEFAULT 0,
        currency TEXT NOT NULL DEFAULT 'CHF',
        reference TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'sent', 'paid', 'cancelled')),
        paid_at TEXT,
        paid_amount REAL NOT NULL DEFAULT 0,
        pdf_path TEXT NOT NULL DEFAULT '',
        exported_at TEXT,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_fee_invoices_project ON fee_invoices(project_id, invoice_date)"));
}
