// The model take-off store: positions of a project with 10,000 LV positions and 100,000 take-offs
// (half from models, half from plans; target at most 150 ms, the take-offs reached through
// idx_quantity_items_lv) and assign of 5,000 elements to one position (at most 300 ms).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Both benchmarks work on this one project: seeded() fills it, positions() reads it and assign()
// is called for it. They share one database, so what an earlier benchmark wrote is still there for
// a later one in the same process.
const QString project = QStringLiteral("bench-bimq");

// The tender's id; nodes "bq-<n>" with ten take-offs each.
QString seeded()
{
    // The static is initialised on the first call only, so both benchmarks can call seeded() while
    // the inserts with their fixed ids run once per process.
    static const QString tenderId = [] {
        ZarnDatabase& database = ZarnDatabase::instance();
        ZarnConnection& db = database.database();
        const QString now = ZarnClock::nowUtcIso();
        db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                                  "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
                   {project, now, now});
        // The project row has to be inserted before this call, which creates the tender for it;
        // the id it returns becomes tender_id of the nodes below.
        const QString tender = CostControllingRepository(database)
                                   .createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("LV"))
                                   .text(QStringLiteral("id"));
        // One transaction around all 110,000 inserts; without it each insert would be a commit of
        // its own and the seeding would dominate the run.
        db.transaction([&](ZarnExecutor& tx) {
            for (int n = 0; n < 10000; ++n) {
                const QString node = QStringLiteral("bq-%1").arg(n);
                tx.execute(QStringLiteral("INSERT INTO ava_lv_nodes (id, tender_id, node_type, position_no, "
                                          "short_text, unit, quantity, calculation_unit_price, sort_order, created_at, "
                                          "updated_at) VALUES (?, ?, 'position', ?, 'Beton C25/30', 'm3', 1.5, 180, "
                                          "?, ?, ?)"),
                           {node, tender, QStringLiteral("01.%1").arg(n), n, now, now});
                for (int k = 0; k < 10; ++k) {
                    // Even k are model take-offs, odd k plan take-offs, five of each per node. The
                    // row with k = 9 carries deleted_at, so a node keeps five model rows (0.25 +
                    // 0.75 + 1.25 + 1.75 + 2.25 = 6.25) and four plan rows (0.5 + 1 + 1.5 + 2 = 5)
                    // that are not deleted.
                    const bool model = k % 2 == 0;
                    const QString guid = QStringLiteral("G%1-%2").arg(n).arg(k);
                    // Model rows take their id from the repository's own rowId, plan rows use the
                    // guid itself. For n = 3 and k = 4 the guid is "G3-4", source_id is "m1:G3-4"
                    // and the value 1.25.
                    tx.execute(QStringLiteral("INSERT INTO quantity_items (id, project_id, lv_node_id, source_type, "
                                              "source_id, kind, value, unit, plan_path, created_at, updated_at, "
                                              "deleted_at) VALUES (?, ?, ?, ?, ?, 'volume', ?, 'm³', ?, ?, ?, ?)"),
                               {model ? BimQuantityRepository::rowId(node, QStringLiteral("m1"), guid) : guid, project,
                                node, model ? QStringLiteral("bim") : QStringLiteral("plan"),
                                model ? QStringLiteral("m1:") + guid : guid, 0.25 * (k + 1),
                                model ? QStringLiteral("Modell") : QStringLiteral("plan.pdf"), now, now,
                                k == 9 ? QVariant(now) : QVariant()});
                }
            }
        });
        // Runs after the inserts, because the statistics it gathers for the query planner describe
        // the rows present at that moment.
        db.execute(QStringLiteral("ANALYZE"));
        return tender;
    }();
    return tenderId;
}

void BM_PositionsOf10000Nodes(benchmark::State& state)
{
    seeded();
    QString plan;
    // Asks for the plan of the repository's own statement, so the index check follows any change
    // to it. Column 3 of the answer is the readable step; all this happens before the timed loop.
    ZarnDatabase::instance().database().forEach(
        QStringLiteral("EXPLAIN QUERY PLAN ") + BimQuantityRepository::positionsStatement(), {project},
        [&](const ZarnRowView& r) { plan += r.text(3) + QLatin1Char('\n'); });
    std::fprintf(stderr, "%s", qPrintable(plan));
    qsizetype count = 0;
    for (auto _ : state)
        count = BimQuantityRepository().positions(project).size();
    state.counters["positions"] = double(count);
    state.counters["usesLvIndex"] = plan.contains(QStringLiteral("idx_quantity_items_lv")) ? 1 : 0;
}
BENCHMARK(BM_PositionsOf10000Nodes)->Unit(benchmark::kMillisecond);

void BM_Assign5000(benchmark::State& state)
{
    seeded();
    // Filled by hand to match seeded node 42; id and number have to agree with what seeded()
    // generates.
    BimLvPosition position;
    position.id = QStringLiteral("bq-42");
    position.positionNo = QStringLiteral("01.42");
    QList<BimQuantityInput> inputs;
    // Five characters and 17 zero-padded digits make 22, the length of an IFC GUID. The values run
    // from 1.25 to 6.249.
    for (int i = 0; i < 5000; ++i)
        inputs.append({QStringLiteral("3Zarn%1").arg(i, 17, 10, QLatin1Char('0')), QStringLiteral("Wand %1").arg(i),
                       1.25 + i * 0.001, QStringLiteral("EG")});
    int round = 0;
    // The model id alternates "m1", "m0", "m1", so the third round repeats the input of the first.
    for (auto _ : state)
        benchmark::DoNotOptimize(BimQuantityRepository().assign(inputs, BimQuantityKind::volume,
                                                                QStringLiteral("m%1").arg(++round % 2),
                                                                QStringLiteral("Modell"), position, project, 0.5));
    state.counters["inputs"] = double(inputs.size());
}
BENCHMARK(BM_Assign5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
