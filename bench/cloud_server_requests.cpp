// The cloud server under load: authenticated GET /auth/v1/user over 8 keep-alive connections at
// once (target at least 2,000 answers per second), and the time of one sign-in (bcrypt, for
// information). The case starts a throw-away cloud of its own (scripts/cloud-dev) and stops it.
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct BenchCloud {
    ZarnCloudBench::Cloud cloud;
    std::string email = "last@bench.zarnova.de";
    std::string access;
};

BenchCloud& cloud()
{
    static BenchCloud instance;
    return instance;
}

std::unique_ptr<httplib::SSLClient> newClient()
{
    return ZarnCloudBench::client(cloud().cloud);
}

httplib::Headers headers(const std::string& bearer)
{
    return ZarnCloudBench::headers(cloud().cloud, bearer);
}

bool startCloud()
{
    // Beside, not below, the isolated home: as root the cluster's user postgres must reach it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-cloud-XXXXXX"));
    if (!ZarnCloudBench::start(cloud().cloud, folder))
        return false;
    cloud().access = ZarnCloudBench::signUp(cloud().cloud, cloud().email).value("access_token", "");
    return !cloud().access.empty();
}

void cloud_user_requests(benchmark::State& state)
{
    const std::unique_ptr<httplib::SSLClient> client = newClient();
    const httplib::Headers sent = headers(cloud().access);
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto reply = client->Get("/auth/v1/user", sent);
        failed += !reply || reply->status != 200;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = double(failed);
}
BENCHMARK(cloud_user_requests)->Threads(8)->UseRealTime()->MinTime(3.0);

void cloud_sign_in(benchmark::State& state)
{
    const std::unique_ptr<httplib::SSLClient> client = newClient();
    const nlohmann::json body = {{"email", cloud().email}, {"password", "geheim-123"}};
    const std::string text = body.dump();
    for (auto _ : state) {
        const auto reply = client->Post("/auth/v1/token?grant_type=password", headers(cloud().cloud.anonKey), text,
                                        "application/json");
        if (!reply || reply->status != 200)
            state.SkipWithError("Anmeldung fehlgeschlagen");
    }
}
BENCHMARK(cloud_sign_in)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startCloud()) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        ZarnCloudBench::stop(cloud().cloud);
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    ZarnCloudBench::stop(cloud().cloud);
    return result;
}
