// Tables derived from the plan viewer state: the rooms captured on plans and the quantity items.
#include "core/plan/plan_takeoff_tables.h"

namespace ZarnSchema {

// Creates the plan_rooms table and its indexes. Every statement is IF NOT EXISTS, so a repeat run
// leaves an existing table as it is; a column added here would not reach a file that already has
// the table.
void createPlanRoomsSchema(ZarnExecutor& tx)
{
    // Deleting a project removes its rows, while deleting a plan, revision or room only clears
    // that link: the row stays, and plan_path and plan_revision still hold their text. The
    // measures may be NULL, which keeps an unknown area apart from an area of 0.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS plan_rooms (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        plan_id TEXT REFERENCES plans(id) ON DELETE SET NULL,
        revision_id TEXT REFERENCES plan_revisions(id) ON DELETE SET NULL,
        room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL,
        plan_path TEXT NOT NULL DEFAULT '',
        plan_revision TEXT NOT NULL DEFAULT '',
        number TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        level TEXT NOT NULL DEFAULT '',
        area_m2 REAL,
        perimeter_m REAL,
        height_m REAL,
        declared_area_m2 REAL,
        boundary_json TEXT NOT NULL DEFAULT '[]',
        capture_source TEXT NOT NULL DEFAULT '',
        review_status TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_rooms_project ON plan_rooms(project_id, deleted_at)"));
    // SQLite does not index foreign key columns by itself; without this index and the next,
    // clearing the links of a deleted revision or room would scan the whole table.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_rooms_revision ON plan_rooms(revision_id)"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_rooms_room ON plan_rooms(room_id)"));
}

namespace {

// Live rows first (deleted_at), then what the sums per position read, so they need no table row.
constexpr const char* quantityItemsLvColumns = "lv_node_id, deleted_at, source_type, value";

} // namespace

void createQuantityItemsSchema(ZarnExecutor& tx)
{
    // source_type and source_id have no default, so an insert must name its source.
    // lv_position_ref and lv_position_no are plain text and survive when deleting the LV node sets
    // lv_node_id to NULL.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS quantity_items (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        plan_id TEXT REFERENCES plans(id) ON DELETE SET NULL,
        revision_id TEXT REFERENCES plan_revisions(id) ON DELETE SET NULL,
        plan_room_id TEXT REFERENCES plan_rooms(id) ON DELETE SET NULL,
        room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL,
        lv_node_id TEXT REFERENCES ava_lv_nodes(id) ON DELETE SET NULL,
        source_type TEXT NOT NULL,
        source_id TEXT NOT NULL,
        kind TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        value REAL,
        unit TEXT NOT NULL DEFAULT '',
        plan_path TEXT NOT NULL DEFAULT '',
        plan_revision TEXT NOT NULL DEFAULT '',
        lv_position_ref TEXT NOT NULL DEFAULT '',
        lv_position_no TEXT NOT NULL DEFAULT '',
        comment TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_quantity_items_project ON quantity_items(project_id, deleted_at)"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_quantity_items_room ON quantity_items(plan_room_id)"));
    // IF NOT EXISTS compares the name only, so an index of that name with fewer columns stays as
    // it is here; upgradeQuantityItemsLvIndex replaces it.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_quantity_items_lv ON quantity_items(%1)")
                   .arg(QLatin1String(quantityItemsLvColumns)));
}

// Can run repeatedly: it rebuilds the index only when its column count is not 4. The
// quantity_items table must exist already.
void upgradeQuantityItemsLvIndex(ZarnExecutor& tx)
{
    // The sums per LV position read the index alone; an older file has it on lv_node_id only.
    int columns = 0;
    tx.forEach(QStringLiteral("SELECT COUNT(*) FROM pragma_index_info('idx_quantity_items_lv')"), {},
               [&](const ZarnRowView& r) { columns = int(r.int64(0)); });
    // Must equal the number of names in quantityItemsLvColumns. With a fifth name there and 4
    // here, each run would drop and build the index again.
    if (columns == 4)
        return;
    tx.execute(QStringLiteral("DROP INDEX IF EXISTS idx_quantity_items_lv"));
    tx.execute(QStringLiteral("CREATE INDEX idx_quantity_items_lv ON quantity_items(%1)")
                   .arg(QLatin1String(quantityItemsLvColumns)));
}

} // namespace ZarnSchema
