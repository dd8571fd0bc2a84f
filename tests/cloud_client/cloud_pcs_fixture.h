#pragma once

#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/platform/session_store_io.h"
#include "core/util/zarn_task.h"
#include "support/cloud_test_server.h"
#include "support/database_fixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// One PC: a data folder of its own and a client signed in there.
struct SyncPc {
    QString appData;
    QString email;
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<CloudSync> sync;
};

// Two PCs A and B of different users on one shared project of A's company, against the test
// cloud. The database service follows the PC in use.
class CloudPcsFixture : public ZarnDatabaseFixture {
protected:
    static QString password() { return QStringLiteral("geheim-123"); }

    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        SessionStore::write(std::nullopt);
        server = CloudTestServer::info();
        if (!server)
            GTEST_SKIP() << "cloud_env is not running";
        qputenv("ZARNOVA_CLOUD_CA", server->ca.toUtf8());
        project = QStringLiteral("P-%1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QRandomGenerator::global()->generate(), 0, 16);
    }
    void TearDown() override
    {
        SessionStore::write(std::nullopt);
        ZarnDatabaseFixture::TearDown();
    }

    void use(SyncPc& pc)
    {
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        ZarnDatabase::instance().resetForTests();
        qputenv("APPDATA", pc.appData.toUtf8());
    }
    // A PC of a user named `name` ("Nutzer <tag>" without one), on `serverUrl` when it is set.
    void newPc(SyncPc& pc, const QString& tag, const QString& name = {})
    {
        pc.appData = ZarnTestEnv::freshDir(QStringLiteral("pc-") + tag);
        use(pc);
        pc.client = std::make_unique<CloudClient>();
        pc.client->saveConfig(serverUrl.isEmpty() ? server->url : serverUrl, server->anonKey);
        pc.client->load();
        pc.email = CloudTestServer::freshEmail(tag);
        pc.client->signUp(pc.email, password(), name.isEmpty() ? QStringLiteral("Nutzer ") + tag : name);
        pc.client->signIn(pc.email, password());
        pc.sync = std::make_unique<CloudSync>(*pc.client);
        ZarnTestDatabase::insertProject(project);
        pc.sync->setEnabled(true);
    }
    // A owns the company and shares the project; B joins it in `role`.
    void team(const QString& role = QStringLiteral("member"))
    {
        newPc(a, QStringLiteral("a"));
        newPc(b, QStringLiteral("b"));
        use(a);
        company = ZarnJson::textForm(*a.client->rpc(QStringLiteral("zarn_create_company"), {{"p_name", "Bau GmbH"}}));
        a.client->rpc(QStringLiteral("zarn_share_project"), {{"p_project", project.toStdString()},
                                                             {"p_company", company.toStdString()},
                                                             {"p_number", "2026-07"},
                                                             {"p_name", "Kita"}});
        a.client->rpc(QStringLiteral("zarn_invite"), {{"p_email", b.email.toStdString()},
                                                      {"p_company", company.toStdString()},
                                                      {"p_project", project.toStdString()},
                                                      {"p_role", role.toStdString()}});
        use(b);
        b.client->rpc(QStringLiteral("zarn_accept_invitations"));
    }
    int push(SyncPc& pc)
    {
        use(pc);
        return pc.sync->push(std::nullopt, {project});
    }
    SyncPullResult pull(SyncPc& pc)
    {
        use(pc);
        SyncPullResult result = pc.sync->pull();
        pc.sync->confirmPull(result);
        return result;
    }
    qint64 historyCount(SyncPc& pc)
    {
        use(pc);
        return pc.client
            ->select(QStringLiteral("sync_history"),
                     QStringLiteral("select=id&scope_id=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(project)))
            .size();
    }
    // A probe command on the PC's data folder; its JSON answer, or none when it failed or did not
    // end by itself.
    std::optional<ordered_json> probe(SyncPc& pc, const QStringList& args, int killAfterMs = -1,
                                      const QString& command = QStringLiteral("cloud"))
    {
        use(pc);
        ZarnDatabase::instance().resetForTests();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), pc.appData);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // Its German error, should it fail, stands in the test's output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ZARN_PROBE_EXE), QStringList{command} + args);
        process.waitForStarted();
        if (killAfterMs >= 0 && !process.waitForFinished(killAfterMs)) {
            process.kill();
            process.waitForFinished(10000);
            return std::nullopt;
        }
        process.waitForFinished(120000);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        // Steps such as --shot print lines of their own before the answer.
        const QByteArray out = process.readAllStandardOutput().trimmed();
        const qsizetype answer = out.lastIndexOf("\n{");
        return ZarnJson::tryParse(answer < 0 ? out : out.mid(answer + 1));
    }
    QStringList writable() const { return {QStringLiteral("--writable"), project}; }

    std::optional<CloudTestServer::Info> server;
    // The server the new PCs use instead of the fixture's (a test's extra server).
    QString serverUrl;
    QString project;
    QString company;
    SyncPc a, b;
};
