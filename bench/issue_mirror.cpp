// The mirror run after every plan viewer save: 1,000 pins that are already in the store and unchanged.
#include "bench_env.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Setup compares the first run's return value with this number. It has to be a multiple of the ten
// plans, because each plan gets pinCount / 10 pins and integer division would drop a remainder.
constexpr int pinCount = 1000;

// Builds ten plans with 100 pins each. One path string ties a plan together: it is stored in the
// plan record, in each pin's planPath and as the key in projectObjectsByPlan, so the three must
// stay equal.
ordered_json benchState()
{
    const char* types[] = {"task", "defect", "rfi"};
    ordered_json state = ordered_json::object();
    state["version"] = 16;
    state["planRecords"] = ordered_json::array();
    state["projectObjectsByPlan"] = ordered_json::object();
    for (int plan = 0; plan < 10; ++plan) {
        const std::string path = "C:/Projekte/Bench/Plan_" + std::to_string(plan) + ".pdf";
        state["planRecords"].push_back({{"id", "rec-" + std::to_string(plan)},
                                        {"path", path},
                                        {"planId", "plan-" + std::to_string(plan)},
                                        {"revisionId", "rev-" + std::to_string(plan)},
                                        {"planNumber", "P-" + std::to_string(plan)},
                                        {"title", "Grundriss"}});
        ordered_json pins = ordered_json::array();
        for (int i = 0; i < pinCount / 10; ++i) {
            // Numbers the pins across all plans, which keeps their ids distinct. Plan 3 with i = 7
            // gives n = 307: id 1700000000000307, type "defect" (307 % 3 = 1) and status "open",
            // since only multiples of 5 are "inProgress".
            const int n = plan * (pinCount / 10) + i;
            pins.push_back({{"id", std::to_string(1700000000000000LL + n)},
                            {"type", types[n % 3]},
                            {"projectNumber", 0},
                            {"planPath", path},
                            {"planRevision", "Index A"},
                            {"position", {{"dx", 10.0 + i}, {"dy", 20.5 + plan}}},
                            {"title", "Mangel " + std::to_string(n) + " an der Nordwand"},
                            {"description", "Putzriss, ca. 40 cm lang, bitte prüfen"},
                            {"status", n % 5 ? "open" : "inProgress"},
                            {"priority", "normal"},
                            {"responsible", "Max Muster"},
                            {"company", "Muster Bau AG"},
                            {"trade", "Maler"},
                            {"dueDate", "2024-06-30T00:00:00.000"},
                            {"resolvedAt", nullptr},
                            {"completedAt", nullptr},
                            {"lvPositionId", nullptr},
                            {"attachmentPaths", ordered_json::array()},
                            {"comments", ordered_json::array()},
                            {"history", ordered_json::array()}});
        }
        state["projectObjectsByPlan"][path] = pins;
    }
    return state;
}

struct Setup {
    QTemporaryDir dir;
    Setup()
    {
        // Set ahead of the database call below, so that code reading APPDATA from here on gets the
        // temporary directory, which lasts as long as this object.
        qputenv("APPDATA", dir.path().toUtf8());
        ZarnExecutor& db = ZarnDatabase::instance().database();
        const QString t = QStringLiteral("2024-05-01T08:00:00.000Z");
        db.insert(QStringLiteral("projects"),
                  {{"id", "bench"}, {"number", "B-1"}, {"name", "Bench"}, {"created_at", t}, {"updated_at", t}});
        db.insert(QStringLiteral("planviewer_states"),
                  {{"project_id", "bench"}, {"state_json", ZarnJson::writeString(benchState())}, {"updated_at", t}});
        // This untimed run puts the pins in the store. Any count other than 1,000 ends the
        // process, since the timed runs would then not start from a complete mirror.
        if (ProjectIssueRepository().syncFromPlanviewer(QStringLiteral("bench")) != pinCount)
            qFatal("first mirror run did not write every pin");
    }
};

void BM_SyncFromPlanviewerUnchanged(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count. The rows are inserted once, on the first call and outside the timed loop.
    static Setup setup;
    ProjectIssueRepository repo;
    for (auto _ : state) {
        // Nothing changes between runs, so the expected count is 0. Any other result is reported
        // as an error, as its time would include writes.
        if (repo.syncFromPlanviewer(QStringLiteral("bench")) != 0)
            state.SkipWithError("an unchanged run wrote issues");
    }
}
BENCHMARK(BM_SyncFromPlanviewerUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
