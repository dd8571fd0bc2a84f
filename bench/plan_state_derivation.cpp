// Plan rooms and quantity items derived from a plan viewer state on one plan, at 1×, 4× and 16×
// of 2,000 rooms and 10,000 measurements (the rooms a grid of squares, the measurements spread
// over it at random, half of them count points). The program ends with each size's time
// against the one before: a linear derivation stays near 4. Each size runs three
// times; the median counts. The first save's growth from 4× to 16× is then timed once more with
// the two sizes in turns, so that a change of the machine's speed falls on both alike.
#include "bench_env.h"
#include "bench_ratios.h"
#include "bench_timing.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_room_sync.h"
#include "core/plan/planviewer_state_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <vector>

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

// The derivation of one save, in a transaction of its own as the state store runs it.
void derive(ZarnConnection& c, const ordered_json& doc)
{
    c.transaction([&](ZarnExecutor& tx) { PlanRoomSync::syncPlanRooms(tx, QStringLiteral("p1"), doc); });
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
        derive(c, doc);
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
    derive(c, doc);
    for (auto _ : state)
        derive(c, doc);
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

// The first save at 4× and 16× in turns (which comes first alternates), after one untimed round
// of each: the median of the rounds' own 16×/4× ratios and their spread.
void pairedFirstSaveGrowth(int rounds)
{
    ZarnConnection& c = freshDatabase();
    const auto firstSave = [&](int scale) {
        const ordered_json& doc = stateOf(scale);
        clearDerived(c);
        return ZarnBenchTiming::timed([&] { derive(c, doc); });
    };
    firstSave(4);
    firstSave(16);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double small = 0, large = 0;
        if (round % 2 == 0) {
            small = firstSave(4);
            large = firstSave(16);
        } else {
            large = firstSave(16);
            small = firstSave(4);
        }
        ratios.push_back(large / small);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("first save 16x/4x in turns, median of %d pairs %.2f (%.2f to %.2f; linear stays near 4)\n", rounds,
                ZarnBenchTiming::median(ratios), ratios.front(), ratios.back());
}

} // namespace

int main(int argc, char** argv)
{
    // A filter that leaves out the first save leaves out its pairing too.
    bool firstSave = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) {
            try {
                firstSave = std::regex_search("BM_DerivationFirstSave/16", std::regex(argv[i] + 19));
            } catch (const std::regex_error&) {
                firstSave = false;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    ZarnBenchRatios reporter;
    for (const char* name : {"BM_DerivationFirstSave", "BM_DerivationUnchanged", "BM_SavePlanviewerStateUnchanged"}) {
        const std::string n = name;
        reporter.add(n + " 4x/1x", n + "/4", n + "/1");
        reporter.add(n + " 16x/4x", n + "/16", n + "/4");
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (firstSave)
        pairedFirstSaveGrowth(5);
    return 0;
}
