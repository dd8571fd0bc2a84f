#include "core/cad/cad_markup_repository.h"

void CadMarkupRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cad_markups (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL DEFAULT '',
        file_key TEXT NOT NULL,
        file_name TEXT NOT NULL DEFAULT '',
        kind TEXT NOT NULL,
        color INTEGER NOT NULL DEFAULT 0,
        points_json TEXT NOT NULL DEFAULT '[]',
        text TEXT NOT NULL DEFAULT '',
        author TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cad_markups_file ON cad_markups(file_key)"));
}
