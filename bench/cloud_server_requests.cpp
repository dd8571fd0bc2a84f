// The cloud server under load: authenticated GET /auth/v1/user over 8 keep-alive connections at
// once (target at least 2,000 answers per second), and the time of one sign-in (bcrypt, for
// information). The case starts a throw-away cloud of its own (scripts/cloud-dev) and stops it.
#include "bench_env.h"
#include "bench_main.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct BenchCloud {
    QString dir;
    int port = 0;
    std::string ca;
    std::string anonKey;
    std::string email = "last@bench.zarnova.de";
    std::string access;
};

BenchCloud& cloud()
{
    static BenchCloud instance;
    return instance;
}

bool runCloudDev(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARN_CLOUD_SERVER"), QStringLiteral(ZARN_CLOUD_SERVER_BIN));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZARN_CLOUD_DEV), arguments);
    if (!process.waitForFinished(120000))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::unique_ptr<httplib::SSLClient> newClient()
{
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", cloud().port);
    client->set_ca_cert_path(cloud().ca.c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    return client;
}

httplib::Headers headers(const std::string& bearer)
{
    return {{"apikey", cloud().anonKey}, {"Authorization", "Bearer " + bearer}};
}

bool startCloud()
{
    BenchCloud& c = cloud();
    // Beside, not below, the isolated home: as root the cluster's user postgres must reach it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zarnova-bench-cloud-XXXXXX"));
    c.dir = folder.path();
    QByteArray line;
    if (!runCloudDev({QStringLiteral("start"), QStringLiteral("--fresh"), QStringLiteral("--dir"), c.dir,
                      QStringLiteral("--port"), QStringLiteral("0")},
                     &line))
        return false;
    const nlohmann::json info = nlohmann::json::parse(line.toStdString(), nullptr, false);
    if (!info.is_object())
        return false;
    const std::string url = info.value("url", "");
    c.port = std::stoi(url.substr(url.rfind(':') + 1));
    c.ca = info.value("ca", "");
    c.anonKey = info.value("anonKey", "");
    const nlohmann::json body = {{"email", c.email}, {"password", "geheim-123"}};
    const auto reply = newClient()->Post("/auth/v1/signup", headers(c.anonKey), body.dump(), "application/json");
    if (!reply || reply->status != 200)
        return false;
    c.access = nlohmann::json::parse(reply->body).value("access_token", "");
    return !c.access.empty();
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
        const auto reply =
            client->Post("/auth/v1/token?grant_type=password", headers(cloud().anonKey), text, "application/json");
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
        runCloudDev({QStringLiteral("stop"), QStringLiteral("--dir"), cloud().dir});
        return 1;
    }
    const int result = ZarnBenchMain::runRegistered(argc, argv);
    runCloudDev({QStringLiteral("stop"), QStringLiteral("--dir"), cloud().dir});
    return result;
}
