#include "core/plans/plan_reading_repository.h"

#include "core/data/zarn_schema_builders.h"

void PlanReadingRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS plan_readings (
        file_path TEXT PRIMARY KEY,
        project_id TEXT NOT NULL DEFAULT '',
        plan_id TEXT NOT NULL DEFAULT '',
        file_size INTEGER NOT NULL DEFAULT 0,
        file_mtime TEXT NOT NULL DEFAULT '',
        scale INTEGER,
        source TEXT NOT NULL,
        candidates TEXT NOT NULL DEFAULT '',
        in_title_block INTEGER NOT NULL DEFAULT 0,
        rooms_json TEXT NOT NULL DEFAULT '',
        read_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_readings_project ON plan_readings(project_id)"));
    ZarnSchema::addMissingColumns(tx, QStringLiteral("plan_readings"),
                                  {
                                      {QStringLiteral("reader_version"), QStringLiteral("INTEGER NOT NULL DEFAULT 1")},
                                      {QStringLiteral("contours_json"), QStringLiteral("TEXT")},
                                      {QStringLiteral("contour_scale"), QStringLiteral("REAL")},
                                  },
                                  false);
}
