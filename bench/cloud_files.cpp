// The cloud files and the plan viewer states on a throw-away cloud of their own
// (scripts/cloud-dev): uploadPending scanning 20,000 file rows whose 20,000 keys are known
// (target under 2 s), and syncProjects over 20 projects with 5 MB states when nothing is new
// (under 1 s).
#include "core/cloud/cloud_files.h"
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/planviewer_cloud.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_cloud_states.h"
#include "core/plan/planviewer_state_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFileRows = 20000;
constexpr int kStateProjects = 20;

// Shared by main and both benchmarks. The client is created only once the cloud is up, since its
// address needs the port.
struct FilesBench {
    ZarnCloudBench::Cloud cloud;
    std::unique_ptr<CloudClient> client;
    QStringList projects;
};

FilesBench& filesBench()
{
    static FilesBench instance;
    return instance;
}

ZarnConnection& filesBenchDb()
{
    return ZarnDatabase::instance().database();
}

void filesBenchProject(const QString& id)
{
    // OR IGNORE lets a project that is already there stand, so a repeated call does no harm. The
    // id doubles as the project number.
    filesBenchDb().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, "
                                          "updated_at) VALUES (?, ?, 'Bench', 0, '2026-01-01', '2026-01-01')"),
                           {id, id});
}

// About 5 MB: 25,000 markups on 50 plans.
ordered_json fiveMegabyteState()
{
    ordered_json byPlan = ordered_json::object();
    for (int plan = 0; plan < 50; ++plan) {
        ordered_json markups = ordered_json::array();
        // Ids carry plan and position and the points shift with i, so no two markups are equal:
        // the third on a plan starts at x = 102.5.
        for (int i = 0; i < 500; ++i)
            markups.push_back({{"id", QStringLiteral("m-%1-%2").arg(plan).arg(i).toStdString()},
                               {"type", "cloud"},
                               {"points", {{100.5 + i, 200.25}, {140.5 + i, 200.25}, {140.5 + i, 260.75}}},
                               {"color", 4294198070},
                               {"text", "Bitte Anschlussdetail prüfen und Maße bestätigen"},
                               {"author", "Bench"}});
        byPlan[QStringLiteral("plan-%1").arg(plan).toStdString()] = std::move(markups);
    }
    return {{"markupsByPlan", std::move(byPlan)}, {"scale", 100}};
}

bool startFilesCloud()
{
    // Static, because the server uses the folder long after this function returns. It is removed
    // only when the process ends, after main has stopped the cloud.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-files-XXXXXX"));
    if (!ZarnCloudBench::start(filesBench().cloud, folder))
        return false;
    // Both variables are set before the database is reset and the client made, so whatever these
    // read from the environment afterwards is already the bench's own.
    qputenv("ZARNOVA_CLOUD_CA", QByteArray::fromStdString(filesBench().cloud.ca));
    qputenv("APPDATA", (ZarnBenchEnv::isolatedRoot + QStringLiteral("/pc")).toUtf8());
    ZarnDatabase::instance().resetForTests();
    auto client = std::make_unique<CloudClient>();
    client->saveConfig(QStringLiteral("https://127.0.0.1:%1").arg(filesBench().cloud.port),
                       QString::fromStdString(filesBench().cloud.anonKey));
    client->load();
    const QString email = QStringLiteral("files@bench.zarnova.de");
    client->signUp(email, QStringLiteral("geheim-123"), QStringLiteral("Bench"));
    client->signIn(email, QStringLiteral("geheim-123"));
    filesBench().client = std::move(client);
    // The session decides whether the start succeeded; without one, main stops the cloud again and
    // ends with 1.
    return filesBench().client->session().has_value();
}

void cloud_files_upload_scan(benchmark::State& state)
{
    const QString project = QStringLiteral("bench-files");
    filesBenchProject(project);
    const QString dir = ZarnBenchEnv::isolatedRoot + QStringLiteral("/dateien");
    QDir().mkpath(dir);
    filesBenchDb().execute(
        QStringLiteral("INSERT OR IGNORE INTO plans (id, project_id, number, title, created_at, "
                       "updated_at) VALUES ('bench-plan', ?, 'A', 'Plan', '2026-01-01', '2026-01-01')"),
        {project});
    // Made here because the known keys are written before the CloudFiles object below exists.
    filesBenchDb().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cloud_files (object_key TEXT PRIMARY KEY, "
                                          "local_path TEXT NOT NULL, uploaded_at TEXT NOT NULL)"));
    const CloudFileSpec* revisions = CloudFiles::fileSpecOf(QStringLiteral("plan_revisions"));
    // One transaction for all 40,000 inserts; otherwise each would be committed on its own and the
    // setup would take far longer.
    filesBenchDb().transaction([&](ZarnExecutor& tx) {
        for (int i = 0; i < kFileRows; ++i) {
            const QString id = QStringLiteral("rev-%1").arg(i);
            const QString path = dir + QStringLiteral("/Plan %1.pdf").arg(i);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("%PDF-1.4 Bench");
            // Closed before its size and time are read below: unwritten data would still show the
            // wrong size and so give another key.
            file.close();
            tx.execute(QStringLiteral("INSERT INTO plan_revisions (id, plan_id, revision, local_path, created_at) "
                                      "VALUES (?, 'bench-plan', 'A', ?, '2026-01-01')"),
                       {id, path});
            const QFileInfo info(path);
            // The key is built from the row together with the file's size and modification time,
            // so the files must stay untouched between here and the scan.
            const CloudFileRow row{path, project, id, id, revisions};
            tx.execute(QStringLiteral("INSERT INTO cloud_files VALUES (?, ?, '2026-01-01T00:00:00Z')"),
                       {CloudFiles::objectKey(row, info.size(), info.lastModified().toMSecsSinceEpoch()), path});
        }
    });
    // Every key is known: nothing goes up, so the scan is all there is.
    CloudFiles files(ZarnDatabase::instance(), *filesBench().client);
    int uploaded = 0;
    for (auto _ : state)
        uploaded = files.uploadPending({project});
    // "uploaded" belongs at 0. Any other number means that the run also timed uploads and says
    // little about the scan.
    state.counters["rows"] = kFileRows;
    state.counters["uploaded"] = uploaded;
    // Clears the 20,000 files once timing is over; the database rows stay.
    QDir(dir).removeRecursively();
}
// The fixed count keeps the library from calling the function repeatedly to find one, which would
// repeat the whole setup. Real time is used because waiting for the server costs no CPU time.
BENCHMARK(cloud_files_upload_scan)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void cloud_files_planviewer_unchanged(benchmark::State& state)
{
    CloudClient& client = *filesBench().client;
    const QString company =
        ZarnJson::textForm(*client.rpc(QStringLiteral("zarn_create_company"), {{"p_name", "Bench GmbH"}}));
    const ordered_json big = fiveMegabyteState();
    QStringList projects;
    // Each project is shared with the company on the server, entered in the local database and
    // given its state in the local store, all before the first sync.
    for (int i = 0; i < kStateProjects; ++i) {
        const QString id = QStringLiteral("bench-pv-%1").arg(i);
        client.rpc(QStringLiteral("zarn_share_project"),
                   {{"p_project", id.toStdString()}, {"p_company", company.toStdString()}});
        filesBenchProject(id);
        // A copy of the big state with the project's id added, so the 20 states differ from each
        // other.
        ordered_json own = big;
        own["project"] = id.toStdString();
        PlanviewerStateStore(ZarnDatabase::instance()).save(id, own);
        projects.append(id);
    }
    const QSet<QString> writable(projects.begin(), projects.end());
    CloudSync sync(client);
    PlanviewerCloud cloud(sync, client, PlanviewerCloudStates::standard());
    // The first run uploads, the second brings the uploads back as the base: then nothing is new.
    cloud.syncProjects(projects, writable);
    cloud.syncProjects(projects, writable);
    PlanviewerSyncResult result;
    for (auto _ : state)
        result = cloud.syncProjects(projects, writable);
    state.counters["projects"] = kStateProjects;
    // Size of the common state before the project id is added, in millions of bytes rather than
    // binary megabytes.
    state.counters["state_mb"] = double(ZarnJson::writeUtf8(big).size()) / 1e6;
    // Both counts come from the last timed pass and belong at 0; otherwise states were still
    // moving and the time is not that of an unchanged sync.
    state.counters["down"] = result.down;
    state.counters["up"] = result.up;
}
BENCHMARK(cloud_files_planviewer_unchanged)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startFilesCloud()) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        // Needed after a failed start as well: the server may already be running when only the
        // sign-in went wrong.
        ZarnCloudBench::stop(filesBench().cloud);
        return 1;
    }
    // The result is kept rather than returned at once, so that the database is reset and the cloud
    // stopped before the process ends with it.
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    ZarnDatabase::instance().resetForTests();
    ZarnCloudBench::stop(filesBench().cloud);
    return result;
}
