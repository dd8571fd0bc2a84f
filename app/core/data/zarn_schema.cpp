/*
 * Builds the database schema and brings older files up to a newer version. A new file gets the
 * base tables, then whatever the create slots add, then the current version number in
 * app_metadata. An older file runs the upgrade slots between its version and the target, after a
 * check that none is missing, and is stamped last. The work runs on the executor passed in and
 * opens no transaction here, so a caller that wants all or nothing has to wrap the call in one.
 */
#include "core/data/zarn_schema.h"

#include "core/data/zarn_schema_builders.h"
#include "core/util/zarn_error.h"

#include <algorithm>

namespace ZarnSchema {

namespace {

// The five tables of one layout, in the order they are created.
const char* const sharedLayoutTables[] = {"tasks", "defects", "rfis", "quantities", "documents"};

} // namespace

QSet<QString> tableColumns(ZarnExecutor& tx, const QString& table)
{
    QSet<QString> names;
    const ZarnRows rows = tx.rawQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    for (const ZarnRow& row : rows)
        names.insert(row.value(QStringLiteral("name")).toString());
    return names;
}

// Can be repeated, as columns already there are skipped. The names are compared case-sensitively,
// whereas SQLite ignores case in column names, so the list has to spell them as the table does.
void addMissingColumns(ZarnExecutor& tx, const QString& table, const QList<ZarnColumn>& columns, bool guarded)
{
    const QSet<QString> existing = tableColumns(tx, table);
    // No columns means no table. With `guarded` that is accepted and nothing happens; without it
    // the first ALTER TABLE fails.
    if (guarded && existing.isEmpty())
        return;
    for (const ZarnColumn& column : columns) {
        // `existing` is not refreshed in the loop, so a name listed twice would fail the second
        // time. SQLite adds a NOT NULL column only with a default that is not NULL, which the
        // definition has to supply.
        if (!existing.contains(column.name))
            tx.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column.name, column.definition));
    }
}

// Makes rows of a table permanent once inserted: an UPDATE or DELETE that hits a row fails with
// `message` and its changes are undone, while INSERT stays possible. The delete trigger also fires
// for rows a foreign key cascade would remove, so deleting the parent fails too. IF NOT EXISTS
// keeps a trigger already present under that name, so a changed message does not reach such a
// file.
void createWriteOnceTriggers(ZarnExecutor& tx, const QString& table, const QString& updateTrigger,
                             const QString& deleteTrigger, const QString& message)
{
    // The messages are fixed German texts without quotes, so they can stand in the SQL.
    tx.execute(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE UPDATE ON %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
            .arg(updateTrigger, table, message));
    tx.execute(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE DELETE ON %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
            .arg(deleteTrigger, table, message));
}

// For an empty file only: without IF NOT EXISTS, a table that is already there makes the call
// fail. Tables come after those they refer to. SQLite applies the CASCADE and SET NULL rules only
// on a connection that has foreign keys switched on.
void createBaseTables(ZarnExecutor& tx)
{
    // The key is the primary key, which lets migrateSchema() replace the version row instead of
    // adding a second one.
    tx.execute(QStringLiteral("CREATE TABLE app_metadata ("
                              "key TEXT PRIMARY KEY, "
                              "value TEXT NOT NULL)"));

    // The defaults fill in columns an insert leaves out. id, number, name and the two timestamps
    // have none and must be given, while the start and end dates may stay NULL.
    tx.execute(QStringLiteral("CREATE TABLE projects ("
                              "id TEXT PRIMARY KEY, "
                              "number TEXT NOT NULL, "
                              "name TEXT NOT NULL, "
                              "location TEXT NOT NULL DEFAULT '', "
                              "client TEXT NOT NULL DEFAULT '', "
                              "type TEXT NOT NULL DEFAULT '', "
                              "phase TEXT NOT NULL DEFAULT '', "
                              "status TEXT NOT NULL DEFAULT '', "
                              "project_manager TEXT NOT NULL DEFAULT '', "
                              "start_date TEXT, "
                              "end_date TEXT, "
                              "description TEXT NOT NULL DEFAULT '', "
                              "image_path TEXT NOT NULL DEFAULT '', "
                              "color_value INTEGER NOT NULL DEFAULT 4280121298, "
                              "country_profile TEXT NOT NULL DEFAULT 'LI', "
                              "classification_system TEXT NOT NULL DEFAULT 'BKP', "
                              "library_system TEXT NOT NULL DEFAULT 'NPK', "
                              "exchange_format TEXT NOT NULL DEFAULT 'CRBX_IFA18', "
                              "currency TEXT NOT NULL DEFAULT 'CHF', "
                              "created_at TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL)"));
    // Unique, so a second project with the same number is rejected.
    tx.execute(QStringLiteral("CREATE UNIQUE INDEX idx_projects_number ON projects(number)"));

    tx.execute(QStringLiteral("CREATE TABLE buildings ("
                              "id TEXT PRIMARY KEY, "
                              "project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, "
                              "code TEXT NOT NULL DEFAULT '', "
                              "name TEXT NOT NULL, "
                              "sort_order INTEGER NOT NULL DEFAULT 0)"));
    // Serves both the listing of a project's buildings in sort order and the search for child rows
    // when a project is deleted.
    tx.execute(QStringLiteral("CREATE INDEX idx_buildings_project ON buildings(project_id, sort_order)"));

    tx.execute(QStringLiteral("CREATE TABLE levels ("
                              "id TEXT PRIMARY KEY, "
                              "building_id TEXT NOT NULL REFERENCES buildings(id) ON DELETE CASCADE, "
                              "code TEXT NOT NULL DEFAULT '', "
                              "name TEXT NOT NULL, "
                              "sort_order INTEGER NOT NULL DEFAULT 0)"));
    tx.execute(QStringLiteral("CREATE INDEX idx_levels_building ON levels(building_id, sort_order)"));

    // A room names its project and building besides its level. Each reference is checked on its
    // own, so the table does not verify that the level belongs to that building.
    tx.execute(QStringLiteral("CREATE TABLE rooms ("
                              "id TEXT PRIMARY KEY, "
                              "project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, "
                              "building_id TEXT NOT NULL REFERENCES buildings(id) ON DELETE CASCADE, "
                              "level_id TEXT NOT NULL REFERENCES levels(id) ON DELETE CASCADE, "
                              "number TEXT NOT NULL DEFAULT '', "
                              "name TEXT NOT NULL, "
                              "usage TEXT NOT NULL DEFAULT '', "
                              "target_area_m2 REAL, "
                              "sort_order INTEGER NOT NULL DEFAULT 0)"));
    // Helps queries by project, by project and building, or by all three, but not those by level
    // alone.
    tx.execute(QStringLiteral("CREATE INDEX idx_rooms_scope ON rooms(project_id, building_id, level_id)"));

    // A plan goes with its project but outlives its building or level: those references become
    // NULL, while the two label columns keep their text.
    tx.execute(QStringLiteral("CREATE TABLE plans ("
                              "id TEXT PRIMARY KEY, "
                              "project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, "
                              "building_id TEXT REFERENCES buildings(id) ON DELETE SET NULL, "
                              "level_id TEXT REFERENCES levels(id) ON DELETE SET NULL, "
                              "number TEXT NOT NULL, "
                              "title TEXT NOT NULL, "
                              "discipline TEXT NOT NULL DEFAULT '', "
                              "plan_type TEXT NOT NULL DEFAULT '', "
                              "status TEXT NOT NULL DEFAULT '', "
                              "description TEXT NOT NULL DEFAULT '', "
                              "building_label TEXT NOT NULL DEFAULT '', "
                              "level_label TEXT NOT NULL DEFAULT '', "
                              "sort_order INTEGER NOT NULL DEFAULT 0, "
                              "created_at TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL)"));
    tx.execute(QStringLiteral("CREATE INDEX idx_plans_project ON plans(project_id, sort_order)"));

    // The check restricts is_current to 0 or 1 within a row. The index below is not unique, so the
    // table itself accepts several current revisions of one plan.
    tx.execute(QStringLiteral("CREATE TABLE plan_revisions ("
                              "id TEXT PRIMARY KEY, "
                              "plan_id TEXT NOT NULL REFERENCES plans(id) ON DELETE CASCADE, "
                              "revision TEXT NOT NULL, "
                              "revision_date TEXT, "
                              "status TEXT NOT NULL DEFAULT '', "
                              "is_current INTEGER NOT NULL DEFAULT 0 CHECK(is_current IN (0, 1)), "
                              "local_path TEXT, "
                              "file_name TEXT NOT NULL DEFAULT '', "
                              "checksum TEXT, "
                              "created_at TEXT NOT NULL)"));
    tx.execute(QStringLiteral("CREATE INDEX idx_revisions_plan ON plan_revisions(plan_id, is_current)"));

    for (const char* name : sharedLayoutTables) {
        const QString table = QString::fromLatin1(name);
        // Rows go with their project, but losing the plan, revision or room only clears that
        // reference. The default '{}' keeps payload_json readable as a JSON object when an insert
        // omits it.
        tx.execute(QStringLiteral("CREATE TABLE %1 ("
                                  "id TEXT PRIMARY KEY, "
                                  "project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, "
                                  "plan_id TEXT REFERENCES plans(id) ON DELETE SET NULL, "
                                  "revision_id TEXT REFERENCES plan_revisions(id) ON DELETE SET NULL, "
                                  "room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL, "
                                  "status TEXT NOT NULL DEFAULT '', "
                                  "title TEXT NOT NULL DEFAULT '', "
                                  "payload_json TEXT NOT NULL DEFAULT '{}', "
                                  "created_at TEXT NOT NULL, "
                                  "updated_at TEXT NOT NULL)")
                       .arg(table));
        // %1 is filled in at both places: "tasks" gives idx_tasks_project ON tasks(project_id).
        tx.execute(QStringLiteral("CREATE INDEX idx_%1_project ON %1(project_id)").arg(table));
    }

    // With project_id as the primary key there is at most one state per project, and it is deleted
    // with the project.
    tx.execute(QStringLiteral("CREATE TABLE planviewer_states ("
                              "project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE, "
                              "state_json TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL)"));
    // The check on id allows a single row, so saving again means replacing row 1.
    tx.execute(QStringLiteral("CREATE TABLE workspace_snapshots ("
                              "id INTEGER PRIMARY KEY CHECK(id = 1), "
                              "state_json TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL)"));
}

void createSchema(ZarnExecutor& tx)
{
    createBaseTables(tx);
    for (const CreateSlot& slot : createSlots()) {
        // A slot may be empty and is then passed over.
        if (slot.run)
            slot.run(tx);
    }
    // Stamped after the tables exist, and as a plain insert: a version row already present would
    // make it fail rather than be overwritten.
    tx.insert(QStringLiteral("app_metadata"), {{QStringLiteral("key"), QStringLiteral("schema_version")},
                                               {QStringLiteral("value"), QString::number(currentVersion)}});
}

void migrateSchema(ZarnExecutor& tx, int oldVersion, int newVersion)
{
    // A file is never stamped with a version whose steps did not all run.
    if (const std::optional<int> missing = missingUpgradeStep(oldVersion, newVersion))
        throw ZarnError(QStringLiteral("Die Datenbank (Version %1) kann nicht auf Version %2 gebracht werden: der "
                                       "Aktualisierungsschritt %3 fehlt.")
                            .arg(oldVersion)
                            .arg(newVersion)
                            .arg(*missing));
    for (const UpgradeSlot& slot : upgradeSlots()) {
        // The old version is excluded and the new one included: from 35 to 38 the slots 36 to 38
        // qualify and 35 does not. They run in the order upgradeSlots() lists them; nothing sorts
        // them here.
        if (oldVersion < slot.version && slot.version <= newVersion)
            slot.run(tx);
    }
    // Replaces the row holding the old version, or adds it if there was none.
    tx.insert(QStringLiteral("app_metadata"),
              {{QStringLiteral("key"), QStringLiteral("schema_version")},
               {QStringLiteral("value"), QString::number(newVersion)}},
              ZarnConflict::replace);
}

// Returns the lowest version in the range that has no runnable step, so with 33 and 35 absent an
// upgrade from 30 to 40 reports 33. If oldVersion is not below newVersion, the range is empty and
// nothing is missing.
std::optional<int> missingUpgradeStep(int oldVersion, int newVersion)
{
    const QList<UpgradeSlot> steps = upgradeSlots();
    for (int version = oldVersion + 1; version <= newVersion; ++version) {
        // Version 37 is accepted without a step, so its absence from the slots does not block an
        // upgrade.
        if (version == 37)
            continue;
        const bool present = std::any_of(steps.begin(), steps.end(), [version](const UpgradeSlot& slot) {
            // A slot that is listed but has nothing to run counts as missing.
            return slot.version == version && slot.run;
        });
        if (!present)
            return version;
    }
    return std::nullopt;
}

// Applies the same check as migrateSchema() but changes nothing, so a caller can ask before
// touching the file.
bool canUpgrade(int oldVersion, int newVersion)
{
    return !missingUpgradeStep(oldVersion, newVersion);
}

} // namespace ZarnSchema
