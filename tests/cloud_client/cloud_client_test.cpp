#include "cloud_client/cloud_client_fixture.h"
#include "core/cloud/cloud_client.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/platform/session_store_io.h"
#include "core/util/zarn_clock.h"
#include "support/cloud_test_server.h"
#include "support/database_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString testPassword = QStringLiteral("geheim-123");

WorkspaceRepository cloudSettings()
{
    return WorkspaceRepository(ZarnDatabase::instance());
}

template <class Call> CloudException cloudFailureOf(Call call)
{
    try {
        call();
    } catch (const CloudException& error) {
        return error;
    }
    ADD_FAILURE() << "no CloudException";
    return CloudException(QString(), -1);
}

QString jwtWithPayload(const QByteArray& payload)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

class CloudClientTest : public CloudClientFixture {};

#define REQUIRE_CLOUD()                                                                                                \
    if (!server)                                                                                                       \
    GTEST_SKIP() << "cloud_env is not running"

TEST_F(CloudClientTest, LoadsTheDefaultOnlyWhenBothSettingsAreEmpty)
{
    CloudClient client;
    client.load();
    EXPECT_TRUE(client.isConfigured());
    EXPECT_EQ(client.config()->url, CloudClient::defaultConfig().url);
    EXPECT_EQ(client.config()->anonKey, CloudClient::defaultConfig().anonKey);

    cloudSettings().write(CloudClient::keySetting, QStringLiteral("zarn_publishable_0123456789abcdef"));
    client.load();
    EXPECT_FALSE(client.isConfigured());
    const QString notSetUp =
        QStringLiteral("Die Cloud ist noch nicht eingerichtet (Projekt-URL und Schlüssel fehlen).");
    CloudException failure = cloudFailureOf([&] { client.select(QStringLiteral("projects"), QString()); });
    EXPECT_EQ(failure.message(), notSetUp);
    EXPECT_EQ(failure.status(), 0);

    // A real server with a key one character short: still nothing goes out.
    if (!server)
        return;
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    client.saveConfig(extra.url(), QString(20, QLatin1Char('k')));
    for (const auto& call :
         std::initializer_list<std::function<void()>>{[&] { client.signIn(QStringLiteral("a@b.de"), testPassword); },
                                                      [&] { client.listObjects(QStringLiteral("p/")); }}) {
        failure = cloudFailureOf(call);
        EXPECT_EQ(failure.message(), notSetUp);
        EXPECT_EQ(failure.status(), 0);
    }
    EXPECT_TRUE(extra.accessLines().isEmpty());
}

TEST_F(CloudClientTest, SaveConfigTrimsSlashesAndRefusesSecretKeys)
{
    CloudClient client;
    client.saveConfig(QStringLiteral("  https://127.0.0.1:4711/// "), QStringLiteral(" zarn_publishable_12345 "));
    EXPECT_EQ(cloudSettings().read(CloudClient::urlSetting), QStringLiteral("https://127.0.0.1:4711"));
    EXPECT_EQ(cloudSettings().read(CloudClient::keySetting), QStringLiteral("zarn_publishable_12345"));
    EXPECT_EQ(client.config()->url, QStringLiteral("https://127.0.0.1:4711"));

    const QString refusal = QStringLiteral("Das ist ein geheimer Schlüssel (service_role / secret) – bitte den anon- "
                                           "bzw. publishable-Schlüssel verwenden.");
    for (const QString& secret :
         {QStringLiteral("zarn_secret_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug9"),
          QStringLiteral("abc-service_role-0123456789xyz"), jwtWithPayload(R"({"iss":"x","role":"service_role"})")}) {
        const CloudException failure =
            cloudFailureOf([&] { client.saveConfig(QStringLiteral("https://other.example"), secret); });
        EXPECT_EQ(failure.message(), refusal) << secret.toStdString();
        EXPECT_EQ(failure.status(), 0);
    }
    EXPECT_EQ(
        cloudFailureOf([&] { client.saveConfig(QStringLiteral("http://x.example"), QStringLiteral("k")); }).message(),
        QStringLiteral("Die Project URL beginnt mit https://"));
    EXPECT_EQ(cloudSettings().read(CloudClient::urlSetting), QStringLiteral("https://127.0.0.1:4711"));
    EXPECT_EQ(cloudSettings().read(CloudClient::keySetting), QStringLiteral("zarn_publishable_12345"));

    // Three parts that do not decode, or a payload of another role, are no secret.
    EXPECT_FALSE(CloudClient::isSecretKey(QStringLiteral("aaa.!!!not-base64!!!.ccc")));
    EXPECT_FALSE(CloudClient::isSecretKey(jwtWithPayload(R"({"role":"anon"})")));
    EXPECT_FALSE(CloudClient::isSecretKey(QStringLiteral("a.b.c.d")));
}

TEST_F(CloudClientTest, KeyOfTwentyCharactersIsIncomplete)
{
    EXPECT_FALSE((CloudConfig{QStringLiteral("https://x"), QString(20, QLatin1Char('k'))}.isComplete()));
    EXPECT_TRUE((CloudConfig{QStringLiteral("https://x"), QString(21, QLatin1Char('k'))}.isComplete()));
    EXPECT_FALSE((CloudConfig{QStringLiteral("http://x"), QString(21, QLatin1Char('k'))}.isComplete()));
}

TEST_F(CloudClientTest, StoredSecretKeyCountsAsNotConfiguredAndStaysOutOfTheLog)
{
    ErrorLog* log = ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    const QString secret = QStringLiteral("zarn_secret_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug9");
    cloudSettings().write(CloudClient::urlSetting, QStringLiteral("https://127.0.0.1:1"));
    cloudSettings().write(CloudClient::keySetting, secret);
    CloudClient client;
    client.load();
    EXPECT_FALSE(client.isConfigured());
    EXPECT_TRUE(client.config()->anonKey.isEmpty());
    const QString tail = log->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(tail.contains(QStringLiteral("geheimer Schlüssel"))) << tail.toStdString();
    EXPECT_FALSE(tail.contains(secret));
}

TEST_F(CloudClientTest, SessionJsonRoundTripAndLenientReading)
{
    const ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 1, 10));
    CloudSession session{QStringLiteral("u1"),   QStringLiteral("a@b.de"),
                         QStringLiteral("Anna"), QStringLiteral("acc"),
                         QStringLiteral("ref"),  QDateTime::fromMSecsSinceEpoch(ZarnClock::nowMillis()).addSecs(3600)};
    const ordered_json json = session.toJson();
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "refresh_token", "expires_at", "user_id", "email",
                                              "display_name"}));
    EXPECT_EQ(json["expires_at"], "2026-03-01T11:00:00.000Z");
    const std::optional<CloudSession> back = CloudSession::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->expiresAt, session.expiresAt);
    EXPECT_FALSE(back->expiresSoon());

    // Without an expiry the session counts as expiring, so the first request refreshes it.
    const std::optional<CloudSession> noExpiry = CloudSession::fromJson(ordered_json{{"access_token", "t"}});
    ASSERT_TRUE(noExpiry);
    EXPECT_TRUE(noExpiry->expiresSoon());
    EXPECT_FALSE(CloudSession::fromJson(ordered_json{{"access_token", ""}}));
    EXPECT_FALSE(CloudSession::fromJson(ordered_json{{"access_token", nullptr}}));

    // 60 s left is within the 90 s margin.
    EXPECT_TRUE(
        CloudSession::fromAuthResponse(ordered_json{{"access_token", "t"}, {"expires_in", 60.9}})->expiresSoon());
    const std::optional<CloudSession> answer = CloudSession::fromAuthResponse(ordered_json::parse(
        R"({"access_token":"t","user":{"id":"u","email":"e@x.de","user_metadata":{"display_name":42}}})"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->expiresAt.toMSecsSinceEpoch() - ZarnClock::nowMillis(), 3600 * 1000);
    EXPECT_EQ(answer->displayName, QStringLiteral("42"));
    EXPECT_EQ(answer->refreshToken, QString());
}

TEST_F(CloudClientTest, PlainStoredSessionIsRewrittenProtected)
{
    const QString plain =
        QStringLiteral(R"({"access_token":"a","refresh_token":"r","expires_at":"2099-01-01T00:00:00Z","user_id":"u"})");
    cloudSettings().write(CloudClient::sessionSetting, plain);
    CloudClient client;
    client.load();
    ASSERT_TRUE(client.session());
    EXPECT_EQ(client.session()->userId, QStringLiteral("u"));
    EXPECT_TRUE(cloudSettings().read(CloudClient::sessionSetting).startsWith(QStringLiteral("dpapi:")));

    // A protected value that does not decrypt leaves the client signed out, the value in place.
    cloudSettings().write(CloudClient::sessionSetting, QStringLiteral("dpapi:AAAA"));
    client.load();
    EXPECT_FALSE(client.session());
    EXPECT_EQ(cloudSettings().read(CloudClient::sessionSetting), QStringLiteral("dpapi:AAAA"));
}

TEST_F(CloudClientTest, ErrorTextsOfFailedRequests)
{
    struct Case {
        int status;
        const char* body; // null: no body; not JSON: kept as text
        QString text;
    };
    const Case cases[] = {
        {400, R"({"msg":"Invalid LOGIN credentials"})", QStringLiteral("E-Mail oder Passwort stimmt nicht.")},
        {400, R"({"error_description":"Email not confirmed"})",
         QStringLiteral("Die E-Mail-Adresse ist noch nicht bestätigt – bitte den Link in der Bestätigungs-Mail "
                        "öffnen.")},
        {422, R"({"message":"User already registered"})",
         QStringLiteral("Für diese E-Mail gibt es schon ein Konto – bitte anmelden.")},
        {422, R"({"error":"Password should be at least 8 characters"})",
         QStringLiteral("Das Passwort ist zu kurz (mindestens 8 Zeichen).")},
        {401, R"({"msg":"jwt expired"})", QStringLiteral("Die Anmeldung ist abgelaufen – bitte neu anmelden.")},
        {500, R"({"detail":"x"})", QStringLiteral("Cloud-Fehler 500")},
        {502, "<html>Bad gateway</html>", QStringLiteral("Cloud-Fehler 502")},
        {404, nullptr, QStringLiteral("Cloud-Fehler 404")},
        {403, R"({"msg":null,"message":"Keine Rechte."})", QStringLiteral("Keine Rechte.")},
    };
    for (const Case& c : cases) {
        std::optional<ordered_json> body;
        if (c.body)
            body = ZarnJson::tryParse(QByteArray(c.body)).value_or(ordered_json(c.body));
        EXPECT_EQ(CloudClient::_errorText(c.status, body), c.text) << c.status << " " << (c.body ? c.body : "");
    }
}

TEST_F(CloudClientTest, ObjectKeysAreEncodedPartByPart)
{
    EXPECT_EQ(CloudClient::_encodeKey(QStringLiteral("a b/c d.pdf")), QStringLiteral("a%20b/c%20d.pdf"));
    EXPECT_EQ(CloudClient::_encodeKey(QStringLiteral("P 1/Plan (alt)#1?.pdf")),
              QStringLiteral("P%201/Plan%20(alt)%231%3F.pdf"));
    EXPECT_EQ(CloudClient::_encodeKey(QStringLiteral("Ä/ß")), QStringLiteral("%C3%84/%C3%9F"));
}

TEST_F(CloudClientTest, SignInIsProtectedAndSurvivesANewProcess)
{
    REQUIRE_CLOUD();
    ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    auto client = clientOn(server->url);
    const QString email = signedIn(*client, QStringLiteral("remember"));
    EXPECT_TRUE(cloudSettings().read(CloudClient::sessionSetting).startsWith(QStringLiteral("dpapi:")));
    EXPECT_TRUE(client->remembered());
    EXPECT_EQ(client->session()->email, email);

    // What a new process finds: the protected setting, nothing in memory.
    SessionStore::write(std::nullopt);
    CloudClient next;
    next.load();
    ASSERT_TRUE(next.session());
    EXPECT_EQ(next.session()->email, email);
    EXPECT_EQ(next.select(QStringLiteral("company_members"), QStringLiteral("select=role")).size(), 0);

    client->updateDisplayName(QStringLiteral("  Neu  "));
    EXPECT_EQ(client->session()->displayName, QStringLiteral("Neu"));

    EXPECT_EQ(cloudFailureOf([&] { client->signIn(email, QStringLiteral("falsch-123")); }).message(),
              QStringLiteral("E-Mail oder Passwort stimmt nicht."));

    client->signOut();
    EXPECT_FALSE(client->session());
    EXPECT_EQ(cloudSettings().read(CloudClient::sessionSetting), QString());
    const CloudException signedOut = cloudFailureOf([&] { client->rpc(QStringLiteral("zarn_accept_invitations")); });
    EXPECT_EQ(signedOut.message(), QStringLiteral("Nicht angemeldet."));
    EXPECT_EQ(signedOut.status(), 401);

    QDirIterator logs(ZarnPlatform::dataDirectory() + QStringLiteral("/logs"), QDir::Files,
                      QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains("access_token")) << file.fileName().toStdString();
        EXPECT_FALSE(text.contains("Bearer")) << file.fileName().toStdString();
    }
}

TEST_F(CloudClientTest, SignedOutRequestSendsNothing)
{
    REQUIRE_CLOUD();
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    auto client = clientOn(extra.url());
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { client->select(QStringLiteral("projects"), QStringLiteral("select=id")); },
             [&] { client->uploadObject(QStringLiteral("p/a.txt"), "x", QStringLiteral("text/plain")); },
             [&] { client->listObjects(QStringLiteral("p/")); }}) {
        const CloudException failure = cloudFailureOf(call);
        EXPECT_EQ(failure.message(), QStringLiteral("Nicht angemeldet."));
        EXPECT_EQ(failure.status(), 401);
    }
    EXPECT_TRUE(extra.accessLines().isEmpty());
    // Signing out without a session sends nothing either.
    client->signOut();
    EXPECT_TRUE(extra.accessLines().isEmpty());
}

TEST_F(CloudClientTest, ParallelRequestsShareOneRefresh)
{
    REQUIRE_CLOUD();
    CloudTestServer::ExtraServer extra({QStringLiteral("access_token_lifetime=60")});
    ASSERT_GT(extra.port(), 0);
    auto client = clientOn(extra.url());
    signedIn(*client, QStringLiteral("refresh"));
    const QString before = client->session()->accessToken;
    ASSERT_TRUE(client->session()->expiresSoon());

    std::vector<std::exception_ptr> failures(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            try {
                client->select(QStringLiteral("projects"), QStringLiteral("select=id"));
            } catch (...) {
                failures[std::size_t(i)] = std::current_exception();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        EXPECT_FALSE(failure) << ErrorLog::describe(failure).toStdString();
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/auth/v1/token?grant_type=refresh_token")), 1);
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/projects")), 2);
    EXPECT_NE(client->session()->accessToken, before);
    EXPECT_TRUE(cloudSettings().read(CloudClient::sessionSetting).startsWith(QStringLiteral("dpapi:")));
}

TEST_F(CloudClientTest, RefreshStartsFromTheSessionAnotherWindowStored)
{
    REQUIRE_CLOUD();
    // A used refresh token ends the session at once here.
    CloudTestServer::ExtraServer extra(
        {QStringLiteral("access_token_lifetime=60"), QStringLiteral("refresh_reuse_interval=0")});
    ASSERT_GT(extra.port(), 0);
    auto window = clientOn(extra.url());
    signedIn(*window, QStringLiteral("windows"));
    CloudClient viewer;
    viewer.load();
    ASSERT_TRUE(viewer.select(QStringLiteral("projects"), QStringLiteral("select=id")).isEmpty());
    ASSERT_EQ(extra.requestsTo(QStringLiteral("/auth/v1/token?grant_type=refresh_token")), 1);

    // The window still holds the token the viewer spent; it reads the stored session first.
    EXPECT_TRUE(window->select(QStringLiteral("projects"), QStringLiteral("select=id")).isEmpty());
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/auth/v1/token?grant_type=refresh_token")), 2);
    EXPECT_TRUE(window->session().has_value());
    viewer.load();
    EXPECT_EQ(viewer.session()->accessToken, window->session()->accessToken);
}

TEST_F(CloudClientTest, RevokedSessionSignsOutOnRefresh)
{
    REQUIRE_CLOUD();
    CloudTestServer::ExtraServer extra({QStringLiteral("access_token_lifetime=60")});
    ASSERT_GT(extra.port(), 0);
    auto client = clientOn(extra.url());
    const QString email = signedIn(*client, QStringLiteral("revoked"));
    ASSERT_EQ(CloudTestServer::cloudDev({QStringLiteral("user"), QStringLiteral("revoke"), email}), 0);

    const CloudException failure =
        cloudFailureOf([&] { client->select(QStringLiteral("projects"), QStringLiteral("select=id")); });
    EXPECT_TRUE(failure.status() == 400 || failure.status() == 401) << failure.status();
    EXPECT_FALSE(client->session());
    EXPECT_EQ(cloudSettings().read(CloudClient::sessionSetting), QString());
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/projects")), 0);
}

TEST_F(CloudClientTest, StoppedServerMeansNoConnection)
{
    REQUIRE_CLOUD();
    auto extra = std::make_unique<CloudTestServer::ExtraServer>();
    ASSERT_GT(extra->port(), 0);
    auto client = clientOn(extra->url());
    signedIn(*client, QStringLiteral("stopped"));
    extra->stop();
    const CloudException failure =
        cloudFailureOf([&] { client->select(QStringLiteral("projects"), QStringLiteral("select=id")); });
    EXPECT_EQ(failure.message(),
              QStringLiteral("Keine Verbindung zur Cloud – Internet prüfen. Es wird lokal weitergearbeitet."));
    EXPECT_EQ(failure.status(), 0);
    // Signing out still works on this computer.
    client->signOut();
    EXPECT_FALSE(client->session());
    EXPECT_EQ(cloudSettings().read(CloudClient::sessionSetting), QString());
}

TEST_F(CloudClientTest, FrozenServerTimesOutAfterTwentySeconds)
{
    REQUIRE_CLOUD();
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    auto client = clientOn(extra.url());
    signedIn(*client, QStringLiteral("frozen"));
    extra.freeze();
    QElapsedTimer timer;
    timer.start();
    const CloudException failure =
        cloudFailureOf([&] { client->select(QStringLiteral("projects"), QStringLiteral("select=id")); });
    const qint64 waited = timer.elapsed();
    extra.thaw();
    EXPECT_EQ(failure.message(), QStringLiteral("Die Cloud antwortet nicht (Zeitüberschreitung)."));
    EXPECT_EQ(failure.status(), 0);
    EXPECT_GE(waited, 19500);
    EXPECT_LT(waited, 40000);
}

TEST_F(CloudClientTest, RestAnswersAndEmptyBodies)
{
    REQUIRE_CLOUD();
    auto client = clientOn(server->url);
    signedIn(*client, QStringLiteral("rest"));
    const std::optional<ordered_json> company =
        client->rpc(QStringLiteral("zarn_create_company"), ordered_json{{"p_name", "Bau Test GmbH"}});
    ASSERT_TRUE(company && company->is_string());
    const QList<ordered_json> members =
        client->select(QStringLiteral("company_members"),
                       QStringLiteral("select=role,companies(id,name)&user_id=eq.") + client->session()->userId);
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.front()["role"], "owner");

    const CloudReply patched =
        client->update(QStringLiteral("company_members"), QStringLiteral("user_id=eq.") + client->session()->userId,
                       ordered_json{{"display_name", "X"}});
    EXPECT_FALSE(patched.body.has_value());
    EXPECT_LT(patched.status, 300);

    const CloudException unknown =
        cloudFailureOf([&] { client->select(QStringLiteral("no_such_table"), QStringLiteral("select=id")); });
    EXPECT_EQ(unknown.status(), 404);
    EXPECT_FALSE(unknown.message().isEmpty());
}

TEST_F(CloudClientTest, StorageKeysArriveEncoded)
{
    REQUIRE_CLOUD();
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    auto client = clientOn(extra.url());
    signedIn(*client, QStringLiteral("storage"));
    try {
        client->uploadObject(QStringLiteral("a b/c d.pdf"), "%PDF-1.4", QStringLiteral("application/pdf"));
    } catch (const CloudException&) {
        // Refused for the rights or a missing project: what arrived is the point here.
    }
    bool found = false;
    for (const ordered_json& line : extra.accessLines())
        found = found || ZarnJson::readString(line, "path") ==
                             QStringLiteral("/storage/v1/object/projektdateien/a%20b/c%20d.pdf");
    EXPECT_TRUE(found);
}

} // namespace

namespace {

int cloudRequestsSince(const CloudTestServer::ExtraServer& server, int from, const char* method, const QString& path)
{
    const QList<ordered_json> lines = server.accessLines();
    int count = 0;
    for (qsizetype i = from; i < lines.size(); ++i)
        count += ZarnJson::readString(lines[i], "method") == QLatin1String(method) &&
                 ZarnJson::readString(lines[i], "path") == path;
    return count;
}

// A signed-in owner of a company with one shared project whose files may be stored, or a
// reason to skip when the server keeps no files.
std::optional<QString> sharedProjectWithStorage(CloudClient& client)
{
    const std::optional<ordered_json> company =
        client.rpc(QStringLiteral("zarn_create_company"), ordered_json{{"p_name", "Datei GmbH"}});
    const QString project = QStringLiteral("P-") + client.session()->userId.left(8);
    client.rpc(QStringLiteral("zarn_share_project"), ordered_json{{"p_project", ZarnJson::toStd(project)},
                                                                  {"p_company", company.value_or(ordered_json())},
                                                                  {"p_number", "2026-01"},
                                                                  {"p_name", "Kita"}});
    try {
        client.listObjects(project + QLatin1Char('/'));
    } catch (const CloudException& error) {
        if (error.status() == 404)
            return std::nullopt;
        throw;
    }
    return project;
}

} // namespace

TEST_F(CloudClientTest, StorageUploadListAndDeleteUnder)
{
    REQUIRE_CLOUD();
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    auto client = clientOn(extra.url());
    signedIn(*client, QStringLiteral("files"));
    const std::optional<QString> project = sharedProjectWithStorage(*client);
    if (!project)
        GTEST_SKIP() << "the server keeps no files";

    const QString key = *project + QStringLiteral("/a b/c d.pdf");
    EXPECT_TRUE(client->uploadObject(key, "%PDF-1.4 eins", QStringLiteral("application/pdf")));
    EXPECT_FALSE(client->uploadObject(key, "%PDF-1.4 zwei", QStringLiteral("application/pdf")));
    EXPECT_EQ(client->downloadObject(key), QByteArray("%PDF-1.4 eins"));
    EXPECT_EQ(client->listObjects(*project + QStringLiteral("/a b/")), QStringList{QStringLiteral("c d.pdf")});
    EXPECT_EQ(cloudFailureOf([&] { client->downloadObject(*project + QStringLiteral("/fehlt.pdf")); }).message(),
              QStringLiteral("Datei nicht geladen (404)."));

    // 1,234 files in one folder: two listing pages, three deletions of 500, 500 and 234.
    const QString folder = *project + QStringLiteral("/viele");
    std::vector<std::thread> uploaders;
    std::atomic<int> stored{0};
    for (int t = 0; t < 8; ++t)
        uploaders.emplace_back([&, t] {
            for (int i = t; i < 1234; i += 8)
                stored += client->uploadObject(folder + QStringLiteral("/%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                                               QByteArray::number(i), QStringLiteral("text/plain"))
                              ? 1
                              : 0;
        });
    for (std::thread& uploader : uploaders)
        uploader.join();
    ASSERT_EQ(stored.load(), 1234);
    const int mark = int(extra.accessLines().size());
    EXPECT_EQ(client->deleteObjectsUnder(folder), 1234);
    EXPECT_EQ(cloudRequestsSince(extra, mark, "POST", QStringLiteral("/storage/v1/object/list/projektdateien")), 2);
    EXPECT_EQ(cloudRequestsSince(extra, mark, "DELETE", QStringLiteral("/storage/v1/object/projektdateien")), 3);
    EXPECT_TRUE(client->listObjects(folder + QLatin1Char('/')).isEmpty());
}
