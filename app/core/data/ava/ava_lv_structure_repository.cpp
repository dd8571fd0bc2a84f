#include "core/data/ava/ava_lv_structure_repository.h"

#include "core/data/zarn_schema_builders.h"

void AvaLvStructureRepository::upgradeSchema(ZarnExecutor& tx)
{
    const QSet<QString> tenderColumns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_tenders"));
    if (tenderColumns.isEmpty())
        return;
    if (!tenderColumns.contains(QStringLiteral("oz_mask")))
        tx.execute(QStringLiteral("ALTER TABLE ava_tenders ADD COLUMN oz_mask TEXT NOT NULL DEFAULT ''"));

    const QSet<QString> nodeColumns = ZarnSchema::tableColumns(tx, QStringLiteral("ava_lv_nodes"));
    if (nodeColumns.isEmpty())
        return;
    if (!nodeColumns.contains(QStringLiteral("position_kind")))
        tx.execute(QStringLiteral("ALTER TABLE ava_lv_nodes ADD COLUMN position_kind TEXT NOT NULL DEFAULT 'normal'"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ava_lv_quantity_lines (
        id TEXT PRIMARY KEY,
        node_id TEXT NOT NULL REFERENCES ava_lv_nodes(id) ON DELETE CASCADE,
        sort_order INTEGER NOT NULL DEFAULT 0,
        label TEXT NOT NULL DEFAULT '',
        formula TEXT NOT NULL DEFAULT '',
        result REAL,
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_ava_lv_quantity_lines_node ON ava_lv_quantity_lines(node_id, sort_order)"));
}
