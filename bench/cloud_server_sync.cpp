// The row sync of the cloud server: 100,000 changes pushed in 334 calls of at most 300 (target at
// least 10,000 rows/s), read back by another PC in pages of 500 with version=gt. (at least 20,000
// rows/s), and a newcomer joining a project of 100,000 rows, whose rows all get new versions in
// the accepting call (under 3 s). The case starts a throw-away cloud of its own (scripts/cloud-dev)
// and stops it.
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Measures the server's row sync over plain REST calls, without the PC's sync engine.
// startSyncCloud signs up one owner, opens a second session for the same account, creates a
// company and fills one project with kRows rows. The pull reads that project through the second
// session and the newcomers join it, while the push benchmark shares a project of its own in each
// iteration. Tokens and ids are kept in syncCloud(), so the start has to succeed before main runs
// the benchmarks.
constexpr int kRows = 100000;
constexpr int kChunk = 300;

struct SyncCloud {
    ZarnCloudBench::Cloud cloud;
    std::string ownerToken;
    std::string readerToken; // a second session of the owner: another PC
    std::string company;
    std::string project; // the project of 100,000 rows
    int newcomers = 0;
};

SyncCloud& syncCloud()
{
    static SyncCloud instance;
    return instance;
}

// Failure shows in two ways: status is 0 without a reply and the HTTP status otherwise, and the
// result is null JSON unless the status is 200. A 200 with an unreadable body gives a discarded
// value, since the parser is told not to throw. Test the status or the type before using the
// result.
nlohmann::json post(httplib::SSLClient& client, const std::string& path, const nlohmann::json& body,
                    const std::string& token, int* status = nullptr)
{
    const auto reply =
        client.Post(path.c_str(), ZarnCloudBench::headers(syncCloud().cloud, token), body.dump(), "application/json");
    if (status)
        *status = reply ? reply->status : 0;
    return reply && reply->status == 200 ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
}

// The project's rows as the PC sends them: a defect with a few texts and numbers each.
bool pushRows(httplib::SSLClient& client, const std::string& project, int count, int* calls = nullptr)
{
    nlohmann::json chunk = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const std::string key = "issue-" + std::to_string(i);
        chunk.push_back({{"scope_type", "project"},
                         {"scope_id", project},
                         {"table", "project_issues"},
                         {"key", key},
                         {"data",
                          {{"id", key},
                           {"project_id", project},
                           {"number", i + 1},
                           {"title", "Mangel " + std::to_string(i + 1) + " Fliesen Bad OG"},
                           {"status", "offen"},
                           {"cost", 1500.25 + i}}},
                         {"deleted", false}});
        // A chunk leaves when it is full or when the last row is in it. With 100,000 rows, 333
        // full chunks carry 99,900 and the last one 100, which makes 334 calls. A count of 0 sends
        // nothing and returns true.
        if (static_cast<int>(chunk.size()) == kChunk || i == count - 1) {
            int status = 0;
            const nlohmann::json answer =
                post(client, "/rest/v1/rpc/zarn_push", {{"p_changes", chunk}}, syncCloud().ownerToken, &status);
            // The status comes first, because value() on the null JSON of a failed call would
            // throw. A call that applies fewer rows than were sent counts as failed.
            if (status != 200 || answer.value("applied", 0) != static_cast<int>(chunk.size()))
                return false;
            if (calls)
                ++*calls;
            chunk = nlohmann::json::array();
        }
    }
    return true;
}

// Returns the id again, or an empty string when the call failed. The company must already be in
// syncCloud().
std::string shareProject(httplib::SSLClient& client, const std::string& id)
{
    int status = 0;
    post(client, "/rest/v1/rpc/zarn_share_project",
         {{"p_project", id}, {"p_company", syncCloud().company}, {"p_name", id}}, syncCloud().ownerToken, &status);
    return status == 200 ? id : std::string();
}

bool startSyncCloud()
{
    SyncCloud& c = syncCloud();
    // Beside, not below, the isolated home: as root the cluster's user postgres must reach it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-sync-XXXXXX"));
    if (!ZarnCloudBench::start(c.cloud, folder))
        return false;
    const nlohmann::json owner = ZarnCloudBench::signUp(c.cloud, "inhaber@bench.zarnova.de");
    if (owner.is_null())
        return false;
    c.ownerToken = owner.value("access_token", "");
    const auto client = ZarnCloudBench::client(c.cloud);
    // Signing in again to the same account yields a second token. The password has to match the
    // one ZarnCloudBench::signUp uses.
    const auto signedIn = client->Post(
        "/auth/v1/token?grant_type=password", ZarnCloudBench::headers(c.cloud, c.cloud.anonKey),
        nlohmann::json({{"email", "inhaber@bench.zarnova.de"}, {"password", "geheim-123"}}).dump(), "application/json");
    if (!signedIn || signedIn->status != 200)
        return false;
    c.readerToken = nlohmann::json::parse(signedIn->body).value("access_token", "");
    const nlohmann::json company =
        post(*client, "/rest/v1/rpc/zarn_create_company", {{"p_name", "Bench Bau GmbH"}}, c.ownerToken);
    // The call answers with the bare id as a JSON string, so this test also catches the null of a
    // failed post.
    if (!company.is_string())
        return false;
    c.company = company.get<std::string>();
    c.project = shareProject(*client, "projekt-gross");
    return !c.project.empty() && pushRows(*client, c.project, kRows);
}

void cloud_sync_push(benchmark::State& state)
{
    const auto client = ZarnCloudBench::client(syncCloud().cloud);
    int round = 0;
    int calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh project per iteration makes the server store new rows instead of overwriting
        // those of the last round; sharing it is kept out of the time.
        const std::string project = shareProject(*client, "push-" + std::to_string(round++));
        state.ResumeTiming();
        calls = 0;
        if (project.empty() || !pushRows(*client, project, kRows, &calls)) {
            state.SkipWithError("Push fehlgeschlagen");
            break;
        }
    }
    state.counters["calls"] = calls;
    // This flag multiplies the value by the iterations before dividing by the time, so two rounds
    // count as 200,000 rows.
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(cloud_sync_push)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void cloud_sync_pull(benchmark::State& state)
{
    const auto client = ZarnCloudBench::client(syncCloud().cloud);
    const httplib::Headers sent = ZarnCloudBench::headers(syncCloud().cloud, syncCloud().readerToken);
    std::size_t read = 0;
    for (auto _ : state) {
        // Pages by version instead of by offset: each request asks for versions above the last one
        // read. This needs a distinct version per row, because rows sharing the version at a
        // page's end would be passed over.
        long long cursor = 0;
        read = 0;
        for (;;) {
            const std::string target = "/rest/v1/sync_rows?select=scope_type,scope_id,table_name,row_key,data,deleted,"
                                       "version&scope_id=eq." +
                                       syncCloud().project + "&version=gt." + std::to_string(cursor) +
                                       "&order=version.asc&limit=500";
            const auto reply = client->Get(target.c_str(), sent);
            const nlohmann::json page =
                reply && reply->status == 200 ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
            if (!page.is_array()) {
                state.SkipWithError("Lesen fehlgeschlagen");
                return;
            }
            read += page.size();
            // 100,000 rows fill 200 pages exactly, and the last of them is not shorter than 500,
            // so a further, empty page ends the loop. It must be caught here, before back() is
            // called on it.
            if (page.empty())
                break;
            cursor = page.back()["version"].get<long long>();
            if (page.size() < 500)
                break;
        }
        if (read != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("Nicht alle Zeilen gelesen");
            return;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(cloud_sync_pull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A new member accepts the invitation into the project of 100,000 rows: the accepting call gives
// them all new versions.
void cloud_sync_late_sight(benchmark::State& state)
{
    SyncCloud& c = syncCloud();
    const auto client = ZarnCloudBench::client(c.cloud);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string email = "neu" + std::to_string(++c.newcomers) + "@bench.zarnova.de";
        const nlohmann::json newcomer = ZarnCloudBench::signUp(c.cloud, email);
        int status = 0;
        post(*client, "/rest/v1/rpc/zarn_invite",
             {{"p_email", email}, {"p_company", c.company}, {"p_project", c.project}, {"p_role", "viewer"}},
             c.ownerToken, &status);
        if (newcomer.is_null() || status != 200) {
            state.SkipWithError("Einladung fehlgeschlagen");
            break;
        }
        state.ResumeTiming();
        const nlohmann::json accepted = post(*client, "/rest/v1/rpc/zarn_accept_invitations", nlohmann::json::object(),
                                             newcomer.value("access_token", ""), &status);
        // The answer is the number of accepted invitations, and the new user has exactly one.
        if (status != 200 || accepted != 1) {
            state.SkipWithError("Annahme fehlgeschlagen");
            break;
        }
    }
    state.counters["rows"] = kRows;
}
// Each iteration adds another viewer to the same project and none is removed, so later ones run
// with more members.
BENCHMARK(cloud_sync_late_sight)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A start that fails halfway may leave the cloud running, so this path stops it too.
    if (!startSyncCloud()) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        ZarnCloudBench::stop(syncCloud().cloud);
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    ZarnCloudBench::stop(syncCloud().cloud);
    return result;
}
