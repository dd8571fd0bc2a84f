#include "core/data/site_records/project_mail_repository.h"

void ProjectMailRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_mail_settings (
        project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
        root_json TEXT NOT NULL DEFAULT '[]',
        root_entry_id TEXT NOT NULL DEFAULT '',
        store_id TEXT NOT NULL DEFAULT '',
        root_path TEXT NOT NULL DEFAULT '',
        last_sync_at TEXT,
        last_note TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_mails (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        message_key TEXT NOT NULL,
        entry_id TEXT NOT NULL DEFAULT '',
        outlook_folder TEXT NOT NULL DEFAULT '',
        category TEXT NOT NULL DEFAULT 'allgemein',
        company_id TEXT,
        subject TEXT NOT NULL DEFAULT '',
        sender_name TEXT NOT NULL DEFAULT '',
        sender_email TEXT NOT NULL DEFAULT '',
        recipients TEXT NOT NULL DEFAULT '',
        received_at TEXT NOT NULL,
        attachment_names TEXT NOT NULL DEFAULT '[]',
        preview TEXT NOT NULL DEFAULT '',
        msg_path TEXT NOT NULL DEFAULT '',
        is_sent INTEGER NOT NULL DEFAULT 0,
        imported_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(project_id, message_key)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_mails_project ON project_mails(project_id, received_at)"));
}
