/*
 * Runs the cloud script as a child process and keeps what is needed to talk to the server it
 * leaves running. start() reads the script's JSON answer into a Cloud; client(), headers() and
 * signUp() then work from its port, CA and key, while stop() needs only the folder. Call start()
 * before the others, and stop() while the folder still exists.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

// A throw-away cloud for one benchmark case (scripts/cloud-dev): started fresh in a temporary
// folder of the case, reached over HTTPS with the test CA, stopped by the case.
namespace ZarnCloudBench {

struct Cloud {
    QString dir;
    int port = 0;
    std::string ca;
    std::string anonKey;
    std::string pgSocket;
};

inline bool runCloudDev(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARN_CLOUD_SERVER"), QStringLiteral(ZARN_CLOUD_SERVER_BIN));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZARN_CLOUD_DEV), arguments);
    // False also when the script cannot be started. After 120 seconds without an end, the QProcess
    // destructor kills it.
    if (!process.waitForFinished(120000))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Starts the cloud in `folder`, which the caller keeps until stop().
inline bool start(Cloud& cloud, const QTemporaryDir& folder)
{
    // Set before anything can fail, so that stop() can be called after a failed start too.
    cloud.dir = folder.path();
    QByteArray line;
    if (!runCloudDev({QStringLiteral("start"), QStringLiteral("--fresh"), QStringLiteral("--dir"), cloud.dir,
                      QStringLiteral("--port"), QStringLiteral("0")},
                     &line))
        return false;
    // Parsing without exceptions: broken output gives a discarded value, which is not an object
    // and ends the start as failed.
    const nlohmann::json info = nlohmann::json::parse(line.toStdString(), nullptr, false);
    if (!info.is_object())
        return false;
    const std::string url = info.value("url", "");
    cloud.port = std::stoi(url.substr(url.rfind(':') + 1));
    cloud.ca = info.value("ca", "");
    cloud.anonKey = info.value("anonKey", "");
    cloud.pgSocket = info.value("pgSocket", "");
    return cloud.port > 0;
}

inline void stop(const Cloud& cloud)
{
    runCloudDev({QStringLiteral("stop"), QStringLiteral("--dir"), cloud.dir});
}

inline std::unique_ptr<httplib::SSLClient> client(const Cloud& cloud)
{
    auto made = std::make_unique<httplib::SSLClient>("127.0.0.1", cloud.port);
    made->set_ca_cert_path(cloud.ca.c_str());
    made->enable_server_certificate_verification(true);
    made->set_keep_alive(true);
    made->set_tcp_nodelay(true);
    made->set_read_timeout(60);
    return made;
}

inline httplib::Headers headers(const Cloud& cloud, const std::string& bearer)
{
    return {{"apikey", cloud.anonKey}, {"Authorization", "Bearer " + bearer}};
}

// The session answer of a new account (password "geheim-123"), or null.
inline nlohmann::json signUp(const Cloud& cloud, const std::string& email)
{
    const nlohmann::json body = {{"email", email}, {"password", "geheim-123"}};
    const auto reply =
        client(cloud)->Post("/auth/v1/signup", headers(cloud, cloud.anonKey), body.dump(), "application/json");
    if (!reply || reply->status != 200)
        return nullptr;
    // A body that is no JSON is discarded and contains nothing, so it ends as null like a refused
    // request; callers need only test is_null().
    const nlohmann::json session = nlohmann::json::parse(reply->body, nullptr, false);
    return session.contains("access_token") ? session : nlohmann::json();
}

} // namespace ZarnCloudBench
