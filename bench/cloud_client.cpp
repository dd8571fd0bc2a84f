// The cloud client: 1,000 authenticated selects one after the other over the client's own
// request layer, each through the session check (target at least 300 per second). The case
// starts a throw-away cloud of its own (scripts/cloud-dev) and stops it.
#include "core/cloud/cloud_client.h"
#include "bench_env.h"
#include "bench_main.h"
#include "cloud_bench_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

ZarnCloudBench::Cloud& benchCloud()
{
    static ZarnCloudBench::Cloud cloud;
    return cloud;
}

bool startClientCloud()
{
    // Beside, not below, the isolated home: as root the cluster's user postgres must reach it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-cloud-XXXXXX"));
    if (!ZarnCloudBench::start(benchCloud(), folder))
        return false;
    qputenv("ZARNOVA_CLOUD_CA", QByteArray::fromStdString(benchCloud().ca));
    CloudClient& client = CloudClient::instance();
    client.saveConfig(QStringLiteral("https://127.0.0.1:%1").arg(benchCloud().port),
                      QString::fromStdString(benchCloud().anonKey));
    client.load();
    const QString email = QStringLiteral("client@bench.zarnova.de");
    client.signUp(email, QStringLiteral("geheim-123"), QStringLiteral("Bench"));
    client.signIn(email, QStringLiteral("geheim-123"));
    return client.session().has_value();
}

void cloud_client_selects(benchmark::State& state)
{
    CloudClient& client = CloudClient::instance();
    std::int64_t failed = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(client.select(QStringLiteral("company_members"), QStringLiteral("select=role")));
        } catch (const std::exception&) {
            ++failed;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = double(failed);
    state.counters["selects_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(cloud_client_selects)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startClientCloud()) {
        std::fprintf(stderr, "Die Bench-Cloud startet nicht.\n");
        ZarnCloudBench::stop(benchCloud());
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    ZarnCloudBench::stop(benchCloud());
    return result;
}
