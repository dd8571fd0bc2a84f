#include "core/accounting/accounting_repository.h"

void AccountingRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS accounting_export_log (
        source_type TEXT NOT NULL,
        source_id TEXT NOT NULL,
        exported_at TEXT NOT NULL,
        file_name TEXT NOT NULL DEFAULT '',
        PRIMARY KEY (source_type, source_id)))"));
}
