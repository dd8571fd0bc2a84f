// Whole sync runs of the cloud service, as the program starts them (plan viewer states included), on a throw-away cloud
// of its own (scripts/cloud-dev): a run with nothing new over 20 shared projects with their workspace parts (target
// under 1 s), and a run that pushes 10,000 rows and pulls 10,000 others (target under 5 s).
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"
#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_cloud_states.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times whole sync runs between two simulated PCs, a and b, that live in one process and talk to
// one local cloud. Both share the database singleton and the APPDATA variable, so usePc has to
// switch the process over before code works for the other PC. startRunCloud signs both up, shares
// the projects and runs the first syncs, so the benchmarks begin from a settled state. main takes
// the services, the clients and the cloud down in that order.
constexpr int kProjects = 20;
constexpr int kRows = 10000;

struct RunPc {
    QString folder;
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<ClientCloudService> service;
};

struct RunCloud {
    ZarnCloudBench::Cloud cloud;
    RunPc a;
    RunPc b;
    CloudSyncInput workspaces;
    // Counts the iterations of cloud_run_rows_each_way for the whole process, so that no iteration
    // inserts ids an earlier one used.
    int batch = 0;
};

RunCloud& runCloud()
{
    static RunCloud instance;
    return instance;
}

QString projectId(int n)
{
    return QStringLiteral("bench-run-%1").arg(n);
}

// Background work of the previous PC finishes before the database singleton is reset, since it
// could otherwise carry on against the next PC's data. The database must be fetched anew through
// runDb() afterwards.
void usePc(RunPc& pc)
{
    ZarnTask::waitForIdle();
    ZarnAsync::waitForIdle();
    ZarnDatabase::instance().resetForTests();
    qputenv("APPDATA", pc.folder.toUtf8());
}

ZarnConnection& runDb()
{
    return ZarnDatabase::instance().database();
}

// Turns the asynchronous syncNow into a blocking call: the callback stores the answer and ends the
// local event loop. The answer has to arrive while exec() runs, as a quit() before it has no
// effect. An empty optional means the run gave no pull result.
std::optional<SyncPullResult> runOn(RunPc& pc, const CloudSyncInput& input)
{
    usePc(pc);
    QEventLoop loop;
    std::optional<SyncPullResult> answer;
    pc.service->syncNow(input, [&](std::optional<SyncPullResult> pull) {
        answer = std::move(pull);
        loop.quit();
    });
    loop.exec();
    // Without an answer there is nothing to confirm. The wait that follows keeps queued work
    // inside the measured run.
    if (answer)
        pc.service->confirmPull(*answer);
    ZarnAsync::waitForIdle();
    return answer;
}

// The project's issues from `first` on, recorded as changes.
void addIssues(int count, int first)
{
    // first + i serves as id and as sequence number, so the caller must pass a range not used
    // before: first = 1 and count = 10,000 give run-i1 to run-i10000.
    runDb().transaction([&](ZarnExecutor& tx) {
        for (int i = 0; i < count; ++i)
            tx.execute(QStringLiteral("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, "
                                      "created_at, updated_at) VALUES (?, ?, 'defect', ?, 'Mangel', '2026-01-01', "
                                      "'2026-01-01')"),
                       {QStringLiteral("run-i%1").arg(first + i), projectId(0), first + i});
    });
}

void cloud_run_nothing_new(benchmark::State& state)
{
    RunCloud& c = runCloud();
    QString summary;
    for (auto _ : state) {
        runOn(c.a, c.workspaces);
        summary = c.a.service->status().lastSummary;
    }
    // Compares the wording of the last status, so a changed summary text in the service turns the
    // benchmark into an error.
    if (summary != QStringLiteral("alles aktuell"))
        state.SkipWithError(qPrintable(QStringLiteral("Zusammenfassung: ") + summary));
    state.counters["projects"] = double(c.a.service->projects().size());
}
BENCHMARK(cloud_run_nothing_new)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void cloud_run_rows_each_way(benchmark::State& state)
{
    RunCloud& c = runCloud();
    int applied = 0;
    QString summary;
    for (auto _ : state) {
        state.PauseTiming();
        // Takes 2 * kRows numbers per iteration, the lower half for b and the upper for a: batch 0
        // gives b 1 to 10,000 and a 10,001 to 20,000, batch 1 starts at 20,001.
        const int first = 1 + c.batch++ * 2 * kRows;
        usePc(c.b);
        addIssues(kRows, first);
        // b's rows must be on the server before the timed run of a, and must be pushed while b's
        // database is still the current one.
        CloudSync(*c.b.client).push(std::nullopt, {projectId(0)});
        usePc(c.a);
        addIssues(kRows, first + kRows);
        state.ResumeTiming();
        const std::optional<SyncPullResult> pull = runOn(c.a, c.workspaces);
        // -1 keeps a missing answer apart from a pull that applied no rows; both end in the error
        // below.
        applied = pull ? pull->applied : -1;
        summary = c.a.service->status().lastSummary;
    }
    if (applied != kRows)
        state.SkipWithError(qPrintable(QStringLiteral("Zusammenfassung: ") + summary));
    state.counters["applied"] = applied;
}
BENCHMARK(cloud_run_rows_each_way)->Unit(benchmark::kMillisecond)->Iterations(2);

void newPc(RunPc& pc, const QString& name, const QString& email)
{
    static QTemporaryDir homes(ZarnBenchEnv::isolatedRoot + QStringLiteral("/run-XXXXXX"));
    pc.folder = homes.path() + QLatin1Char('/') + name;
    QDir().mkpath(pc.folder);
    usePc(pc);
    pc.client = std::make_unique<CloudClient>();
    pc.client->saveConfig(QStringLiteral("https://127.0.0.1:%1").arg(runCloud().cloud.port),
                          QString::fromStdString(runCloud().cloud.anonKey));
    pc.client->load();
    pc.client->signUp(email, QStringLiteral("geheim-123"), name);
    pc.client->signIn(email, QStringLiteral("geheim-123"));
    pc.service = std::make_unique<ClientCloudService>(*pc.client, PlanviewerCloudStates::standard());
    pc.service->start();
    for (int n = 0; n < kProjects; ++n)
        runDb().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, "
                                       "updated_at) VALUES (?, ?, 'Bench', 0, '2026-01-01', '2026-01-01')"),
                        {projectId(n), QStringLiteral("R-%1").arg(n)});
}

bool startRunCloud()
{
    RunCloud& c = runCloud();
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-run-XXXXXX"));
    if (!ZarnCloudBench::start(c.cloud, folder))
        return false;
    qputenv("ZARNOVA_CLOUD_CA", QByteArray::fromStdString(c.cloud.ca));
    newPc(c.a, QStringLiteral("a"), QStringLiteral("a@run.bench.zarnova.de"));
    newPc(c.b, QStringLiteral("b"), QStringLiteral("b@run.bench.zarnova.de"));
    // newPc(c.b) left the process on b, and the calls below act for a.
    usePc(c.a);
    const QString company =
        ZarnJson::textForm(*c.a.client->rpc(QStringLiteral("zarn_create_company"), {{"p_name", "Bench Bau GmbH"}}));
    for (int n = 0; n < kProjects; ++n) {
        c.a.client->rpc(QStringLiteral("zarn_share_project"),
                        {{"p_project", projectId(n).toStdString()},
                         {"p_company", company.toStdString()},
                         {"p_number", QStringLiteral("R-%1").arg(n).toStdString()},
                         {"p_name", "Bench"}});
        c.a.client->rpc(QStringLiteral("zarn_invite"), {{"p_email", "b@run.bench.zarnova.de"},
                                                        {"p_company", company.toStdString()},
                                                        {"p_project", projectId(n).toStdString()},
                                                        {"p_role", "member"}});
        // A workspace of a project record, a structure, ten plans and its folders.
        ordered_json parts = ordered_json::object();
        parts["project"] = {{"id", projectId(n).toStdString()}, {"number", "R"}, {"name", "Bench"}};
        parts["structure"] = {{"projectId", projectId(n).toStdString()}, {"buildings", ordered_json::array()}};
        // Ten plans, p0 to p9, stored as plan.p0 to plan.p9, make 13 parts per project with the
        // other three and 260 over the 20 projects.
        for (int plan = 0; plan < 10; ++plan) {
            const std::string planId = QStringLiteral("p%1").arg(plan).toStdString();
            parts[QStringLiteral("plan.p%1").arg(plan).toStdString()] = {{"planId", planId}, {"title", "Grundriss"}};
        }
        parts["folders"] = {{"items", ordered_json::array()}};
        c.workspaces.workspaces.insert(projectId(n), parts);
    }
    // The first runs upload the workspaces and settle both PCs.
    runOn(c.a, c.workspaces);
    runOn(c.b, {});
    runOn(c.a, c.workspaces);
    return c.a.service->projects().size() == kProjects;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool started = false;
    try {
        started = startRunCloud();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    int result = 1;
    if (started)
        result = ZarnBenchMain::runRegistered(argc, argv);
    else
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
    RunCloud& c = runCloud();
    ZarnTask::waitForIdle();
    ZarnAsync::waitForIdle();
    // The holder is a static that outlives app, so the objects are released here, while the
    // application object still exists. After a failed start some pointers may be null, and reset()
    // on them does nothing.
    c.a.service.reset();
    c.b.service.reset();
    c.a.client.reset();
    c.b.client.reset();
    ZarnCloudBench::stop(c.cloud);
    return result;
}
