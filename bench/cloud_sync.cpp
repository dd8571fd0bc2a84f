// The row sync engine on a throw-away cloud of its own (scripts/cloud-dev): 100,000 changed rows
// over five tables (two of them child tables) pushed from PC A (target under 20 s, the local
// read-back reported apart) and pulled into the database of PC B (under 15 s); 100,000 outbox
// rows of only 100 changed rows pushed; pendingCount over 100,000 outbox rows in both forms.
#include "core/cloud/cloud_sync.h"
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"
#include "core/cloud/cloud_client.h"
#include "core/data/zarn_database.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Drives the CloudSync engine with two PCs of one user, whose folders take turns behind the
// database singleton through usePc. The benchmarks build on each other in the order of their
// registration: the push from A puts the rows on the server that B then pulls, and the repeated
// push changes rows that the first one left in A's database. The pending count stands apart, with
// a folder of its own and outbox rows written by hand. A benchmark moved or run alone may
// therefore find no rows.
constexpr int kPerTable = 20000;
const QString kProject = QStringLiteral("bench-sync-project");

struct SyncPcs {
    ZarnCloudBench::Cloud cloud;
    QString folderA;
    QString folderB;
    QString folderC;
    std::unique_ptr<CloudClient> clientA;
    std::unique_ptr<CloudClient> clientB;
};

SyncPcs& pcs()
{
    static SyncPcs instance;
    return instance;
}

ZarnConnection& benchDb()
{
    return ZarnDatabase::instance().database();
}

// Callers must fetch benchDb() again after the switch and must not hold on to a connection from
// before.
void usePc(const QString& folder)
{
    ZarnDatabase::instance().resetForTests();
    qputenv("APPDATA", folder.toUtf8());
}

// OR IGNORE lets it run again on a database that has the project. A and B both get the row before
// issues are inserted or pulled for it.
void insertProjectRow()
{
    benchDb().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, "
                                     "updated_at) VALUES (?, 'B-1', 'Bench', 0, '2026-01-01', '2026-01-01')"),
                      {kProject});
}

// Leaves the process switched to the given folder. signUp is true for the first PC alone; the
// second signs in to the account the first created. Port and key come from the running cloud.
std::unique_ptr<CloudClient> signedInClient(const QString& folder, bool signUp)
{
    usePc(folder);
    auto client = std::make_unique<CloudClient>();
    client->saveConfig(QStringLiteral("https://127.0.0.1:%1").arg(pcs().cloud.port),
                       QString::fromStdString(pcs().cloud.anonKey));
    client->load();
    const QString email = QStringLiteral("sync@bench.zarnova.de");
    if (signUp)
        client->signUp(email, QStringLiteral("geheim-123"), QStringLiteral("Bench"));
    client->signIn(email, QStringLiteral("geheim-123"));
    insertProjectRow();
    return client;
}

bool startSyncCloud()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-cloud-XXXXXX"));
    if (!ZarnCloudBench::start(pcs().cloud, folder))
        return false;
    // Set before the first client is created, because the clients talk https to the local cloud.
    qputenv("ZARNOVA_CLOUD_CA", QByteArray::fromStdString(pcs().cloud.ca));
    const QString root = ZarnBenchEnv::isolatedRoot;
    pcs().folderA = root + QStringLiteral("/pc-a");
    pcs().folderB = root + QStringLiteral("/pc-b");
    pcs().folderC = root + QStringLiteral("/pc-c");
    // A and B: two PCs of the same user, so B reads what A's session wrote.
    pcs().clientA = signedInClient(pcs().folderA, true);
    const QString company =
        ZarnJson::textForm(*pcs().clientA->rpc(QStringLiteral("zarn_create_company"), {{"p_name", "Bench GmbH"}}));
    pcs().clientA->rpc(QStringLiteral("zarn_share_project"),
                       {{"p_project", kProject.toStdString()}, {"p_company", company.toStdString()}});
    pcs().clientB = signedInClient(pcs().folderB, false);
    return pcs().clientA->session() && pcs().clientB->session();
}

// 20,000 rows each of issues, their comments and locations, daily reports and schedule tasks.
void seedChangedRows()
{
    // Parents go in before their children, and one transaction covers all 5 * 20,000 = 100,000
    // rows. Comments and locations name just their issue, not the project.
    benchDb().transaction([](ZarnExecutor& tx) {
        for (int i = 0; i < kPerTable; ++i) {
            const QString n = QString::number(i);
            // sequence_number runs from 1 to 20,000; cloud_sync_push_repeated picks i0 to i99 by
            // it.
            tx.execute(QStringLiteral("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, "
                                      "created_at, updated_at) VALUES (?, ?, 'defect', ?, ?, '2026-01-01', "
                                      "'2026-01-01')"),
                       {QStringLiteral("i") + n, kProject, i + 1, QStringLiteral("Mangel ") + n});
            tx.execute(QStringLiteral("INSERT INTO project_issue_comments (id, issue_id, body, created_at) "
                                      "VALUES (?, ?, 'Bitte prüfen', '2026-01-01')"),
                       {QStringLiteral("c") + n, QStringLiteral("i") + n});
            tx.execute(QStringLiteral("INSERT INTO project_issue_locations (id, issue_id, source_type, label) "
                                      "VALUES (?, ?, 'plan', 'Achse B')"),
                       {QStringLiteral("l") + n, QStringLiteral("i") + n});
            // One report per day keeps the dates distinct: i = 0 gives 2000-01-01, i = 31 gives
            // 2000-02-01 and the last, i = 19,999, gives 2054-10-03.
            tx.execute(QStringLiteral("INSERT INTO daily_reports (id, project_id, report_date, created_at, "
                                      "updated_at) VALUES (?, ?, ?, '2026-01-01', '2026-01-01')"),
                       {QStringLiteral("d") + n, kProject, QDate(2000, 1, 1).addDays(i).toString(Qt::ISODate)});
            tx.execute(QStringLiteral("INSERT INTO schedule_tasks (id, project_id, code, title, start_date, "
                                      "end_date, created_at, updated_at) VALUES (?, ?, ?, 'Rohbau', '2026-01-01', "
                                      "'2026-02-01', '2026-01-01', '2026-01-01')"),
                       {QStringLiteral("s") + n, kProject, QStringLiteral("T") + n});
        }
    });
}

void cloud_sync_push(benchmark::State& state)
{
    usePc(pcs().folderA);
    CloudSync sync(*pcs().clientA);
    // Switched on before the seeding, so that the inserts count as changes to push.
    sync.setEnabled(true);
    seedChangedRows();
    const int outbox = sync.pendingCount();
    int accepted = 0;
    for (auto _ : state)
        accepted = sync.push(std::nullopt, {kProject});
    state.counters["outbox"] = outbox;
    state.counters["accepted"] = accepted;
    state.counters["calls"] = sync.pushCalls();
    state.counters["read_back_ms"] = double(sync.pushReadBackMs());
    // kIsRate divides the value by the whole time without regard to the iterations, which fits
    // because there is just one.
    state.counters["rows_per_s"] = benchmark::Counter(double(accepted), benchmark::Counter::kIsRate);
}
BENCHMARK(cloud_sync_push)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void cloud_sync_pull(benchmark::State& state)
{
    usePc(pcs().folderB);
    CloudSync sync(*pcs().clientB);
    SyncPullResult result;
    // B starts without A's rows, so a single pull has them all to fetch; a repeat would find
    // nothing new.
    for (auto _ : state)
        result = sync.pull();
    state.counters["applied"] = result.applied;
    state.counters["skipped"] = result.skipped;
    state.counters["rows_per_s"] = benchmark::Counter(double(result.applied), benchmark::Counter::kIsRate);
}
BENCHMARK(cloud_sync_pull)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Outbox rows of 100 rows changed 1,000 times each: deduplicated per page of 900.
void cloud_sync_push_repeated(benchmark::State& state)
{
    usePc(pcs().folderA);
    CloudSync sync(*pcs().clientA);
    sync.setEnabled(true);
    // 1,000 rounds over 100 rows write 100,000 outbox entries for 100 distinct rows. The title
    // differs per round, so each update changes the value.
    benchDb().transaction([](ZarnExecutor& tx) {
        for (int round = 0; round < 1000; ++round)
            tx.execute(QStringLiteral("UPDATE project_issues SET title = ? WHERE sequence_number <= 100"),
                       {QStringLiteral("Runde %1").arg(round)});
    });
    // Counts raw entries, whereas pendingCount() counts a row once however often it changed.
    const qint64 rows = benchDb().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong();
    int accepted = 0;
    for (auto _ : state)
        accepted = sync.push(std::nullopt, {kProject});
    state.counters["outbox"] = double(rows);
    state.counters["accepted"] = accepted;
    state.counters["calls"] = sync.pushCalls();
}
BENCHMARK(cloud_sync_push_repeated)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// pendingCount over 100,000 outbox rows of 100,000 rows: the pair form and the joined-text form.
void cloud_sync_pending_count(benchmark::State& state)
{
    usePc(pcs().folderC);
    // A's client is reused, as the count works on the local outbox of the current database.
    CloudSync sync(*pcs().clientA);
    benchDb().transaction([](ZarnExecutor& tx) {
        for (int i = 0; i < 100000; ++i)
            tx.execute(QStringLiteral("INSERT INTO sync_outbox (table_name, row_key, scope_id, created_at) "
                                      "VALUES ('project_issues', ?, 'p', '2026-01-01')"),
                       {QStringLiteral("k%1").arg(i)});
    });
    const bool joined = state.range(0) == 1;
    qint64 count = 0;
    for (auto _ : state) {
        // Joined text can merge different pairs, such as 'ab' + 'c' and 'a' + 'bc'. Here the table
        // is the same throughout and the keys are distinct, so both forms give 100,000.
        if (joined)
            count = benchDb()
                        .scalar(QStringLiteral("SELECT COUNT(DISTINCT table_name || row_key) FROM sync_outbox"))
                        .toLongLong();
        else
            count = sync.pendingCount();
    }
    state.SetLabel(joined ? "COUNT(DISTINCT table_name || row_key)" : "COUNT(*) FROM (SELECT DISTINCT …)");
    state.counters["pending"] = double(count);
    // The function runs once per Arg. Without the delete the second run would add the same keys
    // again and count over 200,000 entries, though the result would stay 100,000.
    benchDb().execute(QStringLiteral("DELETE FROM sync_outbox"));
}
BENCHMARK(cloud_sync_pending_count)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startSyncCloud()) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        ZarnCloudBench::stop(pcs().cloud);
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    // The database is reset while the application object still exists, not during the destruction
    // of statics.
    ZarnDatabase::instance().resetForTests();
    ZarnCloudBench::stop(pcs().cloud);
    return result;
}
