// Tables of cost controlling: the cost item classification, prices, controlling figures and approved records.
#include "core/data/controlling/cost_controlling_tables.h"

#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

// Creates the tables, indexes and triggers of cost controlling through the executor it is handed.
// The cost items come first, because prices, project figures, project structure and budget
// revision items refer to them by zarn_id, and the third step adds columns to their table. Tables
// and indexes are created with IF NOT EXISTS, so a repeated run leaves existing ones as they are.
// Working figures go when their project or cost item is deleted, whereas budget revisions and
// snapshots hold on to their project and also get write-once triggers.
void createCostControllingSchema(ZarnExecutor& tx)
{
    // The reference to the parent has no delete action, so with foreign keys enforced an item that
    // still has children cannot be deleted: the children must be removed or moved first. A null
    // parent is allowed and marks a top item.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS zarn_cost_items (
        zarn_id TEXT PRIMARY KEY,
        parent_zarn_id TEXT REFERENCES zarn_cost_items(zarn_id),
        name TEXT NOT NULL,
        unit TEXT NOT NULL DEFAULT '',
        level INTEGER NOT NULL DEFAULT 1,
        sort_order INTEGER NOT NULL DEFAULT 0,
        active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1))))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_zarn_cost_items_parent ON zarn_cost_items(parent_zarn_id, sort_order)"));
    // The edition belongs to the unique key, so one item can carry code 330 of a system once for
    // edition A and once for edition B. It defaults to an empty text rather than null because SQL
    // treats nulls in a unique key as different, which would let duplicates without an edition
    // through. The country code is not in the key: two references that differ only there collide.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_classification_refs (
        id TEXT PRIMARY KEY,
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id) ON DELETE CASCADE,
        system TEXT NOT NULL,
        country_code TEXT NOT NULL DEFAULT '',
        code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        edition TEXT NOT NULL DEFAULT '',
        mapping_type TEXT NOT NULL DEFAULT 'manual',
        mapping_confidence REAL,
        source TEXT NOT NULL DEFAULT '',
        UNIQUE(zarn_id, system, code, edition)))"));
    // Serves the way from a code to its items; the unique key starts with zarn_id and does not
    // help there.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_cost_refs_system_code ON cost_classification_refs(system, code)"));
    // Deleting a project only clears project_id. Its number, name and type are held as text in the
    // price row, so the price still tells where it came from. Deleting the cost item does remove
    // its prices. Only the unit price is required, while quantity and total may stay null.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS historical_cost_prices (
        id TEXT PRIMARY KEY,
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id) ON DELETE CASCADE,
        project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
        project_number TEXT NOT NULL DEFAULT '',
        project_name TEXT NOT NULL DEFAULT '',
        project_type TEXT NOT NULL DEFAULT '',
        country_code TEXT NOT NULL DEFAULT '',
        region TEXT NOT NULL DEFAULT '',
        supplier TEXT NOT NULL DEFAULT '',
        price_type TEXT NOT NULL DEFAULT 'actual',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        unit_price REAL NOT NULL,
        total_price REAL,
        currency TEXT NOT NULL DEFAULT 'EUR',
        price_date TEXT NOT NULL,
        source_system TEXT NOT NULL DEFAULT '',
        source_code TEXT NOT NULL DEFAULT '',
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    // Gives an item's newest price first. The date is text, so this order follows the calendar
    // only for forms that sort as text, such as 2024-03-01.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_historical_prices_zarn_date ON "
                              "historical_cost_prices(zarn_id, price_date DESC)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_historical_prices_project ON historical_cost_prices(project_id, zarn_id)"));
}

void createCostControllingV2Schema(ZarnExecutor& tx)
{
    // The primary key allows one row per project and item, so a later figure has to update that
    // row instead of adding another. Amounts default to 0 and cannot be null: sums need no null
    // handling, but a figure never entered looks the same as a real zero.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_cost_control (
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id) ON DELETE CASCADE,
        budget REAL NOT NULL DEFAULT 0,
        cost_calculation REAL NOT NULL DEFAULT 0,
        award_amount REAL NOT NULL DEFAULT 0,
        contract_amount REAL NOT NULL DEFAULT 0,
        approved_changes REAL NOT NULL DEFAULT 0,
        open_changes REAL NOT NULL DEFAULT 0,
        provision REAL NOT NULL DEFAULT 0,
        invoices_checked REAL NOT NULL DEFAULT 0,
        paid REAL NOT NULL DEFAULT 0,
        remaining_cost REAL NOT NULL DEFAULT 0,
        progress REAL NOT NULL DEFAULT 0,
        status TEXT NOT NULL DEFAULT '',
        comment TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL,
        PRIMARY KEY(project_id, zarn_id)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_cost_control_project ON project_cost_control(project_id, zarn_id)"));
    // The default '{}' is an empty JSON object, so a row written without a configuration can still
    // be parsed.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ui_table_preferences (
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        table_key TEXT NOT NULL,
        config_json TEXT NOT NULL DEFAULT '{}',
        updated_at TEXT NOT NULL,
        PRIMARY KEY(project_id, table_key)))"));
}

void createMasterClassificationCoreSchema(ZarnExecutor& tx)
{
    // CREATE TABLE IF NOT EXISTS does not change a table that is already there, so later columns
    // have to be added separately. Each is NOT NULL with an empty default, because SQLite refuses
    // a new NOT NULL column without a non-null default.
    addMissingColumns(tx, QStringLiteral("zarn_cost_items"),
                      {
                          {QStringLiteral("legacy_id"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                          {QStringLiteral("object_type"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                          {QStringLiteral("mapping_status"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                          {QStringLiteral("mapping_note"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                          {QStringLiteral("master_version"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
                      },
                      false);
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_cost_structure (
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id) ON DELETE CASCADE,
        active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)),
        custom_code TEXT NOT NULL DEFAULT '',
        custom_title TEXT NOT NULL DEFAULT '',
        sort_order INTEGER NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        PRIMARY KEY(project_id, zarn_id)))"));
    // Project and active flag are matched by equality, after which the rows already lie in sort
    // order.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_project_cost_structure_project ON "
                              "project_cost_structure(project_id, active, sort_order)"));
    // Covers the opposite direction, from an item to its projects, which the primary key cannot
    // serve as it starts with the project.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_cost_structure_zarn ON project_cost_structure(zarn_id, project_id)"));
}

void createControllingRevisionSchema(ZarnExecutor& tx)
{
    // RESTRICT keeps a project from being deleted while it has a revision, unlike the cascading
    // tables above. Revision numbers are unique within a project, not across projects.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_budget_revisions (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE RESTRICT,
        revision_no INTEGER NOT NULL,
        revision_code TEXT NOT NULL,
        title TEXT NOT NULL,
        reason TEXT NOT NULL,
        total_budget REAL NOT NULL DEFAULT 0,
        previous_total REAL NOT NULL DEFAULT 0,
        change_amount REAL NOT NULL DEFAULT 0,
        approved_at TEXT NOT NULL,
        approved_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer',
        checksum TEXT NOT NULL,
        UNIQUE(project_id, revision_no)))"));
    // A revision must be inserted before its items, since they refer to its id. Each cost item
    // appears at most once in a revision and cannot be deleted while it is listed there.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_budget_revision_items (
        id TEXT PRIMARY KEY,
        revision_id TEXT NOT NULL REFERENCES project_budget_revisions(id) ON DELETE RESTRICT,
        zarn_id TEXT NOT NULL REFERENCES zarn_cost_items(zarn_id) ON DELETE RESTRICT,
        budget REAL NOT NULL DEFAULT 0,
        UNIQUE(revision_id, zarn_id)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_budget_revisions_project ON "
                              "project_budget_revisions(project_id, revision_no DESC)"));
    // The totals are stored as columns beside the JSON, so snapshots can be listed and compared
    // without parsing it.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_controlling_snapshots (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE RESTRICT,
        snapshot_no INTEGER NOT NULL,
        snapshot_code TEXT NOT NULL,
        title TEXT NOT NULL,
        cutoff_date TEXT NOT NULL,
        note TEXT NOT NULL DEFAULT '',
        budget_total REAL NOT NULL DEFAULT 0,
        contract_total REAL NOT NULL DEFAULT 0,
        invoice_total REAL NOT NULL DEFAULT 0,
        paid_total REAL NOT NULL DEFAULT 0,
        forecast_total REAL NOT NULL DEFAULT 0,
        variance_total REAL NOT NULL DEFAULT 0,
        row_count INTEGER NOT NULL DEFAULT 0,
        snapshot_json TEXT NOT NULL,
        checksum TEXT NOT NULL,
        created_at TEXT NOT NULL,
        created_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer',
        UNIQUE(project_id, snapshot_no)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_controlling_snapshots_project ON "
                              "project_controlling_snapshots(project_id, cutoff_date DESC, snapshot_no DESC)"));
    // Runs after the tables are created because a trigger needs its table to exist. A further
    // table of approved records has to be added to this list to be covered.
    for (const char* name :
         {"project_budget_revisions", "project_budget_revision_items", "project_controlling_snapshots"}) {
        const QString table = QString::fromLatin1(name);
        createWriteOnceTriggers(tx, table, QStringLiteral("trg_%1_no_update").arg(table),
                                QStringLiteral("trg_%1_no_delete").arg(table),
                                QStringLiteral("Freigegebene Controlling-Daten sind unveränderbar"));
    }
}

} // namespace ZarnSchema
