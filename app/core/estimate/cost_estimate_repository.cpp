#include "core/estimate/cost_estimate_repository.h"

void CostEstimateRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_benchmark_libraries (
        id TEXT PRIMARY KEY,
        title TEXT NOT NULL,
        source TEXT NOT NULL DEFAULT '',
        system TEXT NOT NULL,
        building_type TEXT NOT NULL DEFAULT '',
        price_date TEXT NOT NULL DEFAULT '',
        currency TEXT NOT NULL DEFAULT 'EUR',
        vat_included_pct REAL NOT NULL DEFAULT 0,
        file_name TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_benchmarks (
        id TEXT PRIMARY KEY,
        library_id TEXT NOT NULL REFERENCES cost_benchmark_libraries(id) ON DELETE CASCADE,
        system TEXT NOT NULL,
        code TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        unit TEXT NOT NULL DEFAULT '',
        low REAL,
        mid REAL,
        high REAL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cost_benchmarks_code ON cost_benchmarks(system, code)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_estimates (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        title TEXT NOT NULL DEFAULT '',
        system TEXT NOT NULL,
        stage TEXT NOT NULL DEFAULT 'Kostenschätzung',
        bgf REAL,
        bri REAL,
        nuf REAL,
        region_factor REAL NOT NULL DEFAULT 1,
        index_factor REAL NOT NULL DEFAULT 1,
        fx_rate REAL NOT NULL DEFAULT 1,
        currency TEXT NOT NULL DEFAULT 'EUR',
        vat_pct REAL NOT NULL DEFAULT 19,
        risk_pct REAL NOT NULL DEFAULT 0,
        note TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cost_estimate_lines (
        id TEXT PRIMARY KEY,
        estimate_id TEXT NOT NULL REFERENCES cost_estimates(id) ON DELETE CASCADE,
        code TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        quantity REAL,
        unit TEXT NOT NULL DEFAULT '',
        unit_price REAL,
        source TEXT NOT NULL DEFAULT '',
        benchmark_id TEXT,
        note TEXT NOT NULL DEFAULT '',
        sort_order INTEGER NOT NULL DEFAULT 0))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cost_estimate_lines ON cost_estimate_lines(estimate_id, code)"));
}
