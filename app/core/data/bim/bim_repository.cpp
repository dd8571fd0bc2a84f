#include "core/data/bim/bim_repository.h"

void BimRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_models (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL,
        name TEXT NOT NULL DEFAULT '',
        file_path TEXT NOT NULL DEFAULT '',
        file_size INTEGER NOT NULL DEFAULT 0,
        file_modified TEXT NOT NULL DEFAULT '',
        schema_name TEXT NOT NULL DEFAULT '',
        application TEXT NOT NULL DEFAULT '',
        discipline TEXT NOT NULL DEFAULT '',
        building TEXT NOT NULL DEFAULT '',
        length_unit REAL NOT NULL DEFAULT 1,
        storey_count INTEGER NOT NULL DEFAULT 0,
        space_count INTEGER NOT NULL DEFAULT 0,
        element_count INTEGER NOT NULL DEFAULT 0,
        imported_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_models_project ON bim_models(project_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_storeys (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        guid TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        long_name TEXT NOT NULL DEFAULT '',
        elevation REAL,
        element_count INTEGER NOT NULL DEFAULT 0,
        space_count INTEGER NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0,
        level_id TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_storeys_model ON bim_storeys(model_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_spaces (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        storey_id TEXT NOT NULL DEFAULT '',
        guid TEXT NOT NULL DEFAULT '',
        number TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        area REAL,
        volume REAL,
        room_id TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_spaces_model ON bim_spaces(model_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_elements (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        storey_id TEXT NOT NULL DEFAULT '',
        guid TEXT NOT NULL DEFAULT '',
        ifc_type TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        tag TEXT NOT NULL DEFAULT '',
        object_type TEXT NOT NULL DEFAULT '',
        material TEXT NOT NULL DEFAULT ''))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_model ON bim_elements(model_id, storey_id)"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_guid ON bim_elements(guid)"));
}
