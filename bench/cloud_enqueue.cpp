// Queueing the existing rows of a shared project: enqueueProject over 100,000 rows, half of them
// child rows that find their project through their parent (target under 2 s). Loading the cloud
// context for a user in 200 shared projects of 20 members each, beside 1,000 projects of other
// companies (target under 300 ms): the three reads and the building of the projects with their
// members, roles and functions. The case starts a throw-away cloud of its own
// (scripts/cloud-dev), fills it through psql and stops it.
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"
#include "cloud_context_seed.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/cloud_team.h"
#include "core/data/zarn_database.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kIssues = 50000;
const QString kEnqueueProject = QStringLiteral("bench-enqueue-project");

struct EnqueueCloud {
    ZarnCloudBench::Cloud cloud;
    std::unique_ptr<CloudClient> client;
};

EnqueueCloud& enqueueCloud()
{
    static EnqueueCloud instance;
    return instance;
}

ZarnConnection& enqueueDb()
{
    return ZarnDatabase::instance().database();
}

// 50,000 issues of the project with one comment each.
void fillProject()
{
    enqueueDb().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, "
                                       "updated_at) VALUES (?, 'E-1', 'Einreihen', 0, '2026-01-01', '2026-01-01')"),
                        {kEnqueueProject});
    enqueueDb().transaction([](ZarnExecutor& tx) {
        for (int i = 0; i < kIssues; ++i) {
            const QString issue = QStringLiteral("e-i%1").arg(i);
            tx.execute(QStringLiteral("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, "
                                      "created_at, updated_at) VALUES (?, ?, 'defect', ?, 'Mangel', '2026-01-01', "
                                      "'2026-01-01')"),
                       {issue, kEnqueueProject, i + 1});
            tx.execute(QStringLiteral("INSERT INTO project_issue_comments (id, issue_id, body, created_at) VALUES "
                                      "(?, ?, 'Bitte prüfen', '2026-01-01')"),
                       {QStringLiteral("e-c%1").arg(i), issue});
        }
    });
}

void cloud_enqueue_project(benchmark::State& state)
{
    static const bool filled = (fillProject(), true);
    (void)filled;
    CloudSync sync(*enqueueCloud().client);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        enqueueDb().execute(QStringLiteral("DELETE FROM sync_outbox"));
        state.ResumeTiming();
        rows = sync.enqueueProject(kEnqueueProject);
    }
    if (rows != 2 * kIssues)
        state.SkipWithError("Falsche Zahl eingereihter Zeilen");
    state.counters["rows"] = rows;
}
BENCHMARK(cloud_enqueue_project)->Unit(benchmark::kMillisecond)->Iterations(3);

void cloud_enqueue_load_context(benchmark::State& state)
{
    CloudClient& client = *enqueueCloud().client;
    const QString userId = client.session()->userId;
    qsizetype projects = 0;
    qsizetype members = 0;
    for (auto _ : state) {
        CloudTeam::Context context;
        CloudTeam::loadContext(client, userId, context);
        projects = context.projects->size();
        members = 0;
        for (const CloudProject& project : *context.projects)
            members += project.members.size();
    }
    if (projects != 200 || members != 4000)
        state.SkipWithError("Falscher Kontext");
    state.counters["projects"] = double(projects);
    state.counters["members"] = double(members);
}
BENCHMARK(cloud_enqueue_load_context)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool startEnqueueCloud()
{
    EnqueueCloud& c = enqueueCloud();
    // Beside, not below, the isolated home: as root the cluster's user postgres must reach it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-enqueue-XXXXXX"));
    if (!ZarnCloudBench::start(c.cloud, folder))
        return false;
    const nlohmann::json session = ZarnCloudBench::signUp(c.cloud, "last@bench.zarnova.de");
    if (session.is_null() ||
        !ZarnCloudBench::runAdminSql(c.cloud, ZarnCloudBench::contextSeedSql(session["user"].value("id", ""))))
        return false;
    qputenv("ZARNOVA_CLOUD_CA", QByteArray::fromStdString(c.cloud.ca));
    qputenv("APPDATA", (ZarnBenchEnv::isolatedRoot + QStringLiteral("/enqueue")).toUtf8());
    ZarnDatabase::instance().resetForTests();
    c.client = std::make_unique<CloudClient>();
    c.client->saveConfig(QStringLiteral("https://127.0.0.1:%1").arg(c.cloud.port),
                         QString::fromStdString(c.cloud.anonKey));
    c.client->load();
    c.client->signIn(QStringLiteral("last@bench.zarnova.de"), QStringLiteral("geheim-123"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool started = false;
    try {
        started = startEnqueueCloud();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    if (!started) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        ZarnCloudBench::stop(enqueueCloud().cloud);
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    enqueueCloud().client.reset();
    ZarnCloudBench::stop(enqueueCloud().cloud);
    return result;
}
