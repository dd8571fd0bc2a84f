// The three context reads of the cloud service for a user in 200 shared projects of 20 members
// each (target under 30 ms each): the own companies with their names, the projects in number
// order, all visible project members in e-mail order. Beside them lie 1,000 projects of other
// companies with 20 members each, which the rules must leave out. The case starts a throw-away
// cloud of its own (scripts/cloud-dev), fills it through psql as the cluster's administrator and
// stops it.
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"
#include "cloud_context_seed.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct ContextCloud {
    ZarnCloudBench::Cloud cloud;
    std::string userId;
    std::string access;
};

ContextCloud& contextCloud()
{
    static ContextCloud instance;
    return instance;
}

std::unique_ptr<httplib::SSLClient> newContextClient()
{
    return ZarnCloudBench::client(contextCloud().cloud);
}

bool startContextCloud()
{
    ContextCloud& c = contextCloud();
    // Beside, not below, the isolated home: as root the cluster's user postgres must reach it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-context-XXXXXX"));
    if (!ZarnCloudBench::start(c.cloud, folder))
        return false;
    const nlohmann::json session = ZarnCloudBench::signUp(c.cloud, "last@bench.zarnova.de");
    if (session.is_null())
        return false;
    c.access = session.value("access_token", "");
    c.userId = session["user"].value("id", "");
    return ZarnCloudBench::runAdminSql(c.cloud, ZarnCloudBench::contextSeedSql(c.userId));
}

// One read, request to the whole answer; the rows are counted once before (decoding the answer is
// the client's work, not the server's), then each answer must be as long as that one.
void readContext(benchmark::State& state, const std::string& target, std::size_t rows)
{
    const std::unique_ptr<httplib::SSLClient> client = newContextClient();
    const httplib::Headers sent = ZarnCloudBench::headers(contextCloud().cloud, contextCloud().access);
    const auto first = client->Get(target.c_str(), sent);
    const nlohmann::json answer = first ? nlohmann::json::parse(first->body, nullptr, false) : nlohmann::json();
    if (!first || first->status != 200 || !answer.is_array() || answer.size() != rows) {
        state.SkipWithError("Falsche Antwort");
        return;
    }
    for (auto _ : state) {
        const auto reply = client->Get(target.c_str(), sent);
        if (!reply || reply->status != 200 || reply->body.size() != first->body.size()) {
            state.SkipWithError("Lesen fehlgeschlagen");
            break;
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["kB"] = double(first->body.size()) / 1024.0;
}

void cloud_context_companies(benchmark::State& state)
{
    readContext(state, "/rest/v1/company_members?select=role,companies(id,name)&user_id=eq." + contextCloud().userId,
                1);
}
BENCHMARK(cloud_context_companies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void cloud_context_projects(benchmark::State& state)
{
    readContext(state, "/rest/v1/projects?select=id,company_id,number,name,meta&order=number.asc", 200);
}
BENCHMARK(cloud_context_projects)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void cloud_context_members(benchmark::State& state)
{
    readContext(state,
                "/rest/v1/project_members?select=project_id,user_id,email,display_name,role,firm,functions&order="
                "email.asc",
                4000);
}
BENCHMARK(cloud_context_members)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startContextCloud()) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        ZarnCloudBench::stop(contextCloud().cloud);
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    ZarnCloudBench::stop(contextCloud().cloud);
    return result;
}
