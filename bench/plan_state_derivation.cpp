// Plan rooms and quantity items derived from a plan viewer state on one plan, at 1×, 4× and 16×
// of 2,000 rooms and 10,000 measurements (the rooms a grid of squares, the measurements spread
// over it at random, half of them count points). The program ends with each size's time
// against the one before: a linear derivation stays near 4. Each size runs three
// times; the median counts.
#include "bench_env.h"
#include "bench_ratios.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_room_sync.h"
#include "core/plan/planviewer_state_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {

// At 1×: 50 × 40 rooms; each 4× doubles both sides.
constexpr int baseColumns = 50;
constexpr int baseRows = 40;
constexpr int baseMeasurements = 10000;
constexpr double cell = 20.0;
const char* const planPath = "C:\\Projekte\\Haus\\EG.pdf";

void ensureAppData()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zarnova-bench-XXXXXX"));
    qputenv("APPDATA", dir.path().toUtf8());
}

ordered_json point(double x, double y)
{
    return {{"dx", x}, {"dy", y}};
}

ordered_json makeState(int scale)
{
    const int side = scale == 16 ? 4 : scale == 4 ? 2 : 1;
    const int columns = baseColumns * side;
    const int rows = baseRows * side;
    ordered_json rooms = ordered_json::array();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double x = c * cell;
            const double y = r * cell;
            const std::string id = "room-" + std::to_string(r * columns + c);
            rooms.push_back({{"id", id},
                             {"planPath", planPath},
                             {"number", std::to_string(r) + "." + std::to_string(c)},
                             {"name", "Raum"},
                             {"areaSquareMeters", 16.0},
                             {"perimeterMeters", 16.0},
                             {"boundary", ordered_json::array({point(x, y), point(x + cell, y),
                                                               point(x + cell, y + cell), point(x, y + cell)})},
                             {"createdAt", "2024-05-01T08:00:00.000"}});
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> across(0, columns * cell);
    std::uniform_real_distribution<double> down(0, rows * cell);
    ordered_json list = ordered_json::array();
    for (int i = 0; i < baseMeasurements * scale; ++i) {
        const std::string id = "m-" + std::to_string(i);
        const double x = across(random);
        const double y = down(random);
        if (i % 2 == 0) {
            list.push_back({{"id", id},
                            {"kind", "count"},
                            {"planPath", planPath},
                            {"quantityName", "Dosen"},
                            {"count", 2},
                            {"position", point(x, y)},
                            {"lvPositionId", "lv1"}});
        } else {
            list.push_back({{"id", id},
                            {"kind", "length"},
                            {"planPath", planPath},
                            {"quantityName", "Sockel"},
                            {"start", point(x - 2, y)},
                            {"end", point(x + 2, y)},
                            {"lengthMeters", 1.5}});
        }
    }
    return ordered_json{{"planRecords", ordered_json::array({{{"path", planPath}, {"revision", "A"}}})},
                        {"roomsByPlan", {{planPath, rooms}}},
                        {"measurementsByPlan", {{planPath, list}}},
                        {"lvPositions", ordered_json::array({{{"id", "lv1"}, {"number", "01"}, {"unit", "Stk"}}})}};
}

const ordered_json& stateOf(int scale)
{
    static std::map<int, ordered_json> states;
    auto it = states.find(scale);
    if (it == states.end())
        it = states.emplace(scale, makeState(scale)).first;
    return it->second;
}

ZarnConnection& freshDatabase()
{
    ensureAppData();
    ZarnDatabase& db = ZarnDatabase::instance();
    ZarnConnection& c = db.database();
    c.execute(QStringLiteral("DELETE FROM projects"));
    c.execute(QStringLiteral("INSERT INTO projects (id, number, name, created_at, updated_at) "
                             "VALUES ('p1', '1', 'Bench', 'x', 'x')"));
    return c;
}

void clearDerived(ZarnConnection& c)
{
    c.execute(QStringLiteral("DELETE FROM quantity_items"));
    c.execute(QStringLiteral("DELETE FROM plan_rooms"));
}

// One round per run, three runs per size, their median reported.
void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    b->ReportAggregatesOnly(true);
}

// Every row new: at 1×, 2,000 plan rooms and 10,000 quantity items inserted.
void BM_DerivationFirstSave(benchmark::State& state)
{
    ZarnConnection& c = freshDatabase();
    const ordered_json& doc = stateOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        clearDerived(c);
        state.ResumeTiming();
        c.transaction([&](ZarnExecutor& tx) { PlanRoomSync::syncPlanRooms(tx, QStringLiteral("p1"), doc); });
    }
    state.counters["quantity_items"] = c.scalar(QStringLiteral("SELECT COUNT(*) FROM quantity_items")).toDouble();
}
BENCHMARK(BM_DerivationFirstSave)->Apply(sizes);

// The usual save: nothing changed, so nothing is written.
void BM_DerivationUnchanged(benchmark::State& state)
{
    ZarnConnection& c = freshDatabase();
    clearDerived(c);
    const ordered_json& doc = stateOf(int(state.range(0)));
    c.transaction([&](ZarnExecutor& tx) { PlanRoomSync::syncPlanRooms(tx, QStringLiteral("p1"), doc); });
    for (auto _ : state)
        c.transaction([&](ZarnExecutor& tx) { PlanRoomSync::syncPlanRooms(tx, QStringLiteral("p1"), doc); });
}
BENCHMARK(BM_DerivationUnchanged)->Apply(sizes);

// The whole save road: state row, then the derivation.
void BM_SavePlanviewerStateUnchanged(benchmark::State& state)
{
    freshDatabase();
    PlanviewerStateStore store(ZarnDatabase::instance());
    const ordered_json& doc = stateOf(int(state.range(0)));
    store.save(QStringLiteral("p1"), doc);
    for (auto _ : state)
        store.save(QStringLiteral("p1"), doc);
}
BENCHMARK(BM_SavePlanviewerStateUnchanged)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ZarnBenchRatios reporter;
    for (const char* name : {"BM_DerivationFirstSave", "BM_DerivationUnchanged", "BM_SavePlanviewerStateUnchanged"}) {
        const std::string n = name;
        reporter.add(n + " 4x/1x", n + "/4", n + "/1");
        reporter.add(n + " 16x/4x", n + "/16", n + "/4");
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
