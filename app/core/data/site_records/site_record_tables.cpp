// Tables of the site records: print orders, daily reports, protocols and the project schedule.
#include "core/data/site_records/site_record_tables.h"

#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

// Creates the SQLite tables and indexes for print orders, daily reports, protocols and the
// schedule, and adds later columns to the protocols. The create statements use IF NOT EXISTS, so
// they leave an existing table as it is; a new column therefore needs an upgrade step like the two
// for project_protocols. Most tables hang on projects and lose their rows with the project, while
// schedule baselines block its deletion instead. Foreign keys act only on connections where SQLite
// has them switched on.
void createPrintOrdersSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS print_order_counters (
        project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
        last_number INTEGER NOT NULL DEFAULT 0))"));
    // Sequence numbers are unique within a project, so two projects can each have an order 1, but
    // a second order 1 in the same project is rejected.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS print_orders (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        sequence_number INTEGER NOT NULL,
        status TEXT NOT NULL DEFAULT 'draft',
        provider TEXT NOT NULL DEFAULT '',
        contact TEXT NOT NULL DEFAULT '',
        delivery_type TEXT NOT NULL DEFAULT 'pickup',
        delivery_address TEXT NOT NULL DEFAULT '',
        requested_date TEXT,
        notes TEXT NOT NULL DEFAULT '',
        created_by TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(project_id, sequence_number)))"));
    // The column order suits a lookup by project, narrowed by status and sorted by last change; a
    // search by status alone gains little from it.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_print_orders_project ON print_orders(project_id, status, updated_at)"));
    // source_type and source_id carry no foreign key, so the database does not tie an item to its
    // source. Title, revision label and file name are stored on the item itself and stay readable
    // without it. Items go when their order is deleted.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS print_order_items (
        id TEXT PRIMARY KEY,
        order_id TEXT NOT NULL REFERENCES print_orders(id) ON DELETE CASCADE,
        source_type TEXT NOT NULL,
        source_id TEXT NOT NULL,
        revision_id TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL,
        revision_label TEXT NOT NULL DEFAULT '',
        file_name TEXT NOT NULL DEFAULT '',
        local_path TEXT NOT NULL DEFAULT '',
        copies INTEGER NOT NULL DEFAULT 1,
        paper_format TEXT NOT NULL DEFAULT 'Originalformat',
        color_mode TEXT NOT NULL DEFAULT 'Farbe',
        scale_mode TEXT NOT NULL DEFAULT 'Originalgröße',
        folded INTEGER NOT NULL DEFAULT 0 CHECK(folded IN (0,1)),
        cut_to_size INTEGER NOT NULL DEFAULT 0 CHECK(cut_to_size IN (0,1)),
        include_markups INTEGER NOT NULL DEFAULT 1 CHECK(include_markups IN (0,1)),
        notes TEXT NOT NULL DEFAULT ''))"));
    // SQLite does not index foreign key columns by itself. This index serves both reading the
    // items of an order and the cascade when the order is deleted.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_print_order_items_order ON print_order_items(order_id)"));
}

void createDailyReportsSchema(ZarnExecutor& tx)
{
    // A project has at most one report per date; a second insert for the same day fails.
    // weather_json may be null, while the two JSON list columns start as '[]', so a fresh row
    // already holds a valid empty list.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS daily_reports (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        report_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'Entwurf',
        weather_json TEXT,
        work_performed TEXT NOT NULL DEFAULT '',
        workforce TEXT NOT NULL DEFAULT '',
        workforce_entries_json TEXT NOT NULL DEFAULT '[]',
        work_start TEXT NOT NULL DEFAULT '',
        work_end TEXT NOT NULL DEFAULT '',
        photo_paths_json TEXT NOT NULL DEFAULT '[]',
        incidents TEXT NOT NULL DEFAULT '',
        notes TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(project_id, report_date)))"));
    // Dates are text and sort as text, so the newest report comes first only if they are written
    // year first, as in 2024-03-10 before 2024-03-09.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_daily_reports_project_date ON daily_reports(project_id, report_date DESC)"));
}

void createProjectProtocolsSchema(ZarnExecutor& tx)
{
    // Nothing is unique besides the id, so a project can have several protocols on the same day.
    // payload_json and deleted_at are not part of this table definition; the upgrade functions
    // below add them.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_protocols (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        protocol_type TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        protocol_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'Entwurf',
        location TEXT NOT NULL DEFAULT '',
        participants TEXT NOT NULL DEFAULT '',
        summary TEXT NOT NULL DEFAULT '',
        decisions TEXT NOT NULL DEFAULT '',
        open_points TEXT NOT NULL DEFAULT '',
        next_meeting TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_project_protocols_project_date ON "
                              "project_protocols(project_id, protocol_date DESC)"));
}

void upgradeProjectProtocolsPayload(ZarnExecutor& tx)
{
    // SQLite adds a NOT NULL column to an existing table only with a default that is not null.
    // '{}' also gives the protocols already stored a valid empty object.
    addMissingColumns(tx, QStringLiteral("project_protocols"),
                      {
                          {QStringLiteral("payload_json"), QStringLiteral("TEXT NOT NULL DEFAULT '{}'")},
                      },
                      true);
}

void upgradeProjectProtocolsDeletedAt(ZarnExecutor& tx)
{
    // Nullable and without default, so protocols stored before the upgrade hold null here.
    addMissingColumns(tx, QStringLiteral("project_protocols"),
                      {
                          {QStringLiteral("deleted_at"), QStringLiteral("TEXT")},
                      },
                      true);
}

// Tables come in order of reference: tasks first, then the dependencies and baselines, then the
// baseline items that point to both tasks and baselines. The triggers follow last because they
// need their tables to exist.
void createProjectScheduleSchema(ZarnExecutor& tx)
{
    // A task code is unique within its project only. Progress is a percentage, so 100 is accepted
    // and 100.5 is rejected.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS schedule_tasks (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        title TEXT NOT NULL,
        trade TEXT NOT NULL DEFAULT '',
        building TEXT NOT NULL DEFAULT '',
        responsible TEXT NOT NULL DEFAULT '',
        start_date TEXT NOT NULL,
        end_date TEXT NOT NULL,
        actual_start TEXT,
        actual_end TEXT,
        progress REAL NOT NULL DEFAULT 0 CHECK(progress >= 0 AND progress <= 100),
        status TEXT NOT NULL DEFAULT 'planned',
        is_milestone INTEGER NOT NULL DEFAULT 0 CHECK(is_milestone IN (0, 1)),
        notes TEXT NOT NULL DEFAULT '',
        sort_order INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE(project_id, code)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_schedule_tasks_project ON schedule_tasks(project_id, start_date, sort_order)"));
    // A task cannot depend on itself, and a predecessor and successor pair can be stored once
    // whatever its relation type: after A to B as FS, A to B as SS is rejected. Deleting either
    // task removes the dependency.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS schedule_dependencies (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        predecessor_id TEXT NOT NULL REFERENCES schedule_tasks(id) ON DELETE CASCADE,
        successor_id TEXT NOT NULL REFERENCES schedule_tasks(id) ON DELETE CASCADE,
        relation_type TEXT NOT NULL DEFAULT 'FS' CHECK(relation_type IN ('FS','SS','FF','SF')),
        lag_workdays INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL,
        CHECK(predecessor_id <> successor_id),
        UNIQUE(predecessor_id, successor_id)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_schedule_dependencies_project ON "
                              "schedule_dependencies(project_id, successor_id)"));
    // RESTRICT makes the database refuse to delete a project that has a baseline, unlike the
    // cascades of the other tables here.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS schedule_baselines (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE RESTRICT,
        baseline_no INTEGER NOT NULL,
        title TEXT NOT NULL,
        cutoff_date TEXT NOT NULL,
        created_at TEXT NOT NULL,
        created_by TEXT NOT NULL DEFAULT 'Lokaler Benutzer',
        UNIQUE(project_id, baseline_no)))"));
    // Code, title, dates and progress are copies, so later edits to the task do not change the
    // baseline. A task that appears in a baseline cannot be deleted while its item exists.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS schedule_baseline_items (
        id TEXT PRIMARY KEY,
        baseline_id TEXT NOT NULL REFERENCES schedule_baselines(id) ON DELETE RESTRICT,
        task_id TEXT NOT NULL REFERENCES schedule_tasks(id) ON DELETE RESTRICT,
        task_code TEXT NOT NULL,
        task_title TEXT NOT NULL,
        start_date TEXT NOT NULL,
        end_date TEXT NOT NULL,
        progress REAL NOT NULL DEFAULT 0,
        UNIQUE(baseline_id, task_id)))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_schedule_baselines_project ON "
                              "schedule_baselines(project_id, baseline_no DESC)"));
    // Both baseline tables need their triggers: guarding only the head row would still let the
    // copied dates of its items change.
    createWriteOnceTriggers(
        tx, QStringLiteral("schedule_baselines"), QStringLiteral("trg_schedule_baselines_no_update"),
        QStringLiteral("trg_schedule_baselines_no_delete"), QStringLiteral("Basispläne sind unveränderbar"));
    createWriteOnceTriggers(
        tx, QStringLiteral("schedule_baseline_items"), QStringLiteral("trg_schedule_baseline_items_no_update"),
        QStringLiteral("trg_schedule_baseline_items_no_delete"), QStringLiteral("Basispläne sind unveränderbar"));
}

} // namespace ZarnSchema
