// Tables that tie the project records together: standards profiles, viewer assets and entity links.
#include "core/data/unified_core/unified_core_tables.h"

#include "core/data/zarn_schema_builders.h"

namespace ZarnSchema {

// Builds the project-linking part of the schema in one pass: extra columns on `projects`, then the
// profile, viewer asset and link tables with their indexes. Each CREATE carries IF NOT EXISTS and
// the PDF backfill ignores ids already present, so the step can run again on a database that has
// them. Order matters where a statement needs an earlier one: the indexes and the backfill come
// after their table. An existing table is left as it is, so a changed column list in a CREATE text
// reaches new databases only.
void createUnifiedCoreLinkSchema(ZarnExecutor& tx)
{
    // SQLite adds a NOT NULL column to an existing table only with a non-null default, and that
    // default is what the projects already stored will show.
    addMissingColumns(tx, QStringLiteral("projects"),
                      {
                          {QStringLiteral("country_profile"), QStringLiteral("TEXT NOT NULL DEFAULT 'LI'")},
                          {QStringLiteral("classification_system"), QStringLiteral("TEXT NOT NULL DEFAULT 'BKP'")},
                          {QStringLiteral("library_system"), QStringLiteral("TEXT NOT NULL DEFAULT 'NPK'")},
                          {QStringLiteral("exchange_format"), QStringLiteral("TEXT NOT NULL DEFAULT 'CRBX_IFA18'")},
                          {QStringLiteral("currency"), QStringLiteral("TEXT NOT NULL DEFAULT 'CHF'")},
                      },
                      false);
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_standard_profiles (
        project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
        country_code TEXT NOT NULL,
        classification_system TEXT NOT NULL,
        library_system TEXT NOT NULL,
        exchange_format TEXT NOT NULL,
        currency TEXT NOT NULL DEFAULT 'EUR',
        profile_version TEXT NOT NULL DEFAULT '1',
        updated_at TEXT NOT NULL))"));
    // Deleting a project removes its assets, while deleting a plan or a revision only clears the
    // reference and keeps the asset row.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS viewer_assets (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        plan_id TEXT REFERENCES plans(id) ON DELETE SET NULL,
        revision_id TEXT REFERENCES plan_revisions(id) ON DELETE SET NULL,
        asset_type TEXT NOT NULL CHECK(asset_type IN ('pdf','dwg','ifc')),
        title TEXT NOT NULL DEFAULT '',
        local_path TEXT NOT NULL DEFAULT '',
        storage_key TEXT NOT NULL DEFAULT '',
        checksum TEXT NOT NULL DEFAULT '',
        payload_json TEXT NOT NULL DEFAULT '{}',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_viewer_assets_project ON viewer_assets(project_id, asset_type, updated_at)"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_viewer_assets_plan ON viewer_assets(plan_id, revision_id)"));

    // Every PDF revision already stored becomes a viewer asset; the fixed ids keep a second run from adding any.
    const ZarnRows present = tx.rawQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('plans', 'plan_revisions')"));
    // The backfill joins both tables, so it runs only when both exist; with one missing, its
    // SELECT would fail.
    if (present.size() == 2) {
        // Revision `7` gets the id `pdf:7`. Number `A-101` with title `Grundriss` becomes `A-101 –
        // Grundriss`, and an empty or NULL title leaves just `A-101`. An asset deleted while its
        // revision remains is inserted again by the next run.
        tx.execute(QStringLiteral(
                       "INSERT OR IGNORE INTO viewer_assets (id, project_id, plan_id, revision_id, asset_type, title, "
                       "local_path, storage_key, checksum, payload_json, created_at, updated_at) "
                       "SELECT 'pdf:' || r.id, p.project_id, r.plan_id, r.id, 'pdf', "
                       "CASE WHEN p.title <> '' THEN p.number || ? || p.title ELSE p.number END, "
                       "r.local_path, '', COALESCE(r.checksum, ''), '{}', r.created_at, r.created_at "
                       "FROM plan_revisions r JOIN plans p ON p.id = r.plan_id "
                       "WHERE r.local_path IS NOT NULL AND r.local_path <> '' AND lower(r.local_path) LIKE '%.pdf'"),
                   {QStringLiteral(" \u2013 ")});
    }

    // Besides the project, only `zarn_id` is tied to a real row, and it falls to NULL when that
    // row goes. Source and target are plain type and id pairs without a foreign key, so deleting
    // such a record leaves its links in place.
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS zarn_entity_links (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        zarn_id TEXT REFERENCES zarn_cost_items(zarn_id) ON DELETE SET NULL,
        source_type TEXT NOT NULL,
        source_id TEXT NOT NULL,
        target_type TEXT NOT NULL,
        target_id TEXT NOT NULL,
        relation_type TEXT NOT NULL,
        metadata_json TEXT NOT NULL DEFAULT '{}',
        created_at TEXT NOT NULL,
        UNIQUE(project_id, source_type, source_id, target_type, target_id, relation_type)))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_zarn_links_project ON zarn_entity_links(project_id, relation_type)"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_zarn_links_zarn ON zarn_entity_links(zarn_id, project_id)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_zarn_links_source ON zarn_entity_links(project_id, source_type, source_id)"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_zarn_links_target ON zarn_entity_links(project_id, target_type, target_id)"));
}

} // namespace ZarnSchema
