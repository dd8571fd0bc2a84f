#include "core/data/controlling/controlling_workflow_repository.h"

void ControllingWorkflowRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS controlling_reserve (
        project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
        amount REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        updated_by TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL))"));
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
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_change_order_links (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        claim_change_id TEXT NOT NULL REFERENCES ava_change_orders(id) ON DELETE CASCADE,
        charge_change_id TEXT NOT NULL REFERENCES ava_change_orders(id) ON DELETE CASCADE,
        kind TEXT NOT NULL DEFAULT 'damage',
        cause TEXT NOT NULL DEFAULT '',
        created_by TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_change_links_claim ON ava_change_order_links(claim_change_id)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_change_links_charge ON ava_change_order_links(charge_change_id)"));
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
