/*
 * Sends support reports through SupportSender to a running cloud server and reads from the
 * server's access log what arrived and in which order. The sender takes its random number and its
 * clock as functions, so a test can fix the folder a report goes into. A report is a series of
 * uploads followed by one procedure call, and the second test runs against a database without that
 * procedure to see what happens when the last step fails.
 */
#include "cloud_client/cloud_client_fixture.h"
#include "core/cloud/cloud_client.h"
#include "core/help/support_sender.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class SupportSenderCloudTest : public CloudClientFixture {
protected:
    std::unique_ptr<CloudClient> signedInOn(const QString& url, const QString& tag)
    {
        auto client = clientOn(url);
        signedIn(*client, tag);
        return client;
    }
    // The paths of the requests since `from`, with their methods.
    static QStringList requests(const CloudTestServer::ExtraServer& extra, int from)
    {
        QStringList out;
        const QList<ordered_json> lines = extra.accessLines();
        // The argument from is a number of log lines counted earlier, so everything logged before
        // that point is left out. An entry reads like "POST /rest/v1/rpc/zarn_support_senden".
        for (qsizetype i = from; i < lines.size(); ++i)
            out.append(ZarnJson::readString(lines[i], "method") + QLatin1Char(' ') +
                       ZarnJson::readString(lines[i], "path"));
        return out;
    }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on.
#define REQUIRE_SUPPORT_CLOUD()                                                                                        \
    if (!server)                                                                                                       \
    GTEST_SKIP() << "cloud_env is not running"

TEST_F(SupportSenderCloudTest, UploadsIntoANewFolderThenRecordsTheReport)
{
    REQUIRE_SUPPORT_CLOUD();
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    auto client = signedInOn(extra.url(), QStringLiteral("support"));
    const QString uid = client->session()->userId;

    // Two files share a name and one has blanks and brackets, so both rules for object names are
    // put to use.
    const QList<SupportAnhang> files = {{QStringLiteral("bild.png"), "png-1"},
                                        {QStringLiteral("Foto 1 (2).jpg"), "jpeg"},
                                        {QStringLiteral("bild.png"), "png-3"}};
    QList<std::pair<int, int>> progress;
    // Taken after the sign-in, whose requests would otherwise count as part of the report.
    const int mark = int(extra.accessLines().size());
    // The fixed number appears in hex as the last part of the folder name, abc123.
    SupportSender sender(*client, [] { return quint32(0xabc123); });
    const QString answer = sender.senden(
        files, QStringLiteral(" Plan bleibt weiß "),
        [&progress](int done, int total) {
            progress.append({done, total});
        },
        QStringLiteral("Eva"), QStringLiteral("Pläne"));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Meldung "))) << answer.toStdString();
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    const QStringList sent = requests(extra, mark);
    // Three uploads and one procedure call; anything more would be a request the sender should not
    // need.
    ASSERT_EQ(sent.size(), 4) << sent.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression folder(QStringLiteral("^POST /storage/v1/object/support/") + uid +
                                    QStringLiteral("/(\\d{8}-\\d{6}-abc123)/(.+)$"));
    QStringList names;
    QString first;
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch match = folder.match(sent[i]);
        ASSERT_TRUE(match.hasMatch()) << sent[i].toStdString();
        // Keeps the folder of the first upload, which the other two then have to share.
        first = first.isEmpty() ? match.captured(1) : first;
        EXPECT_EQ(match.captured(1), first);
        names.append(match.captured(2));
    }
    // In the second name the blank and the opening bracket next to each other become a single
    // underscore. The third file would clash with the first and gets its position, 3, in front.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("bild.png"), QStringLiteral("Foto_1_2_.jpg"), QStringLiteral("3_bild.png")}));
    EXPECT_EQ(sent[3], QStringLiteral("POST /rest/v1/rpc/zarn_support_senden"));
    const QString stored = uid + QLatin1Char('/') + first + QStringLiteral("/3_bild.png");
    EXPECT_EQ(client->downloadObject(stored, QStringLiteral("support")), QByteArray("png-3"));

    // An object that exists already counts as stored; the report still goes out.
    SupportSender again(
        *client, [] { return quint32(0xabc123); }, [] { return ZarnDateTime::utc(2026, 3, 5, 7, 8, 9); });
    // Occupies the exact path the second sender will use. Its clock gives 20260305-070809 and its
    // number abc123, so the upload of bild.png meets an existing object.
    EXPECT_TRUE(client->uploadObject(uid + QStringLiteral("/20260305-070809-abc123/bild.png"), "vorher",
                                     QStringLiteral("image/png"), QStringLiteral("support")));
    EXPECT_TRUE(again.senden({files[0]}, QString(), {}, QString(), QString()).startsWith(QStringLiteral("Meldung ")));
}

// A backend whose database lacks the support procedure: a database of its own on the fixture's
// cluster, migrated without that step, and a storage folder of its own.
TEST_F(SupportSenderCloudTest, AMissingProcedureAnswers404AfterTheUploads)
{
    REQUIRE_SUPPORT_CLOUD();
    const QString database = QStringLiteral("zarn_ohne_support");
    QProcess migrate;
    // Works on a database of its own, so the one the other tests use keeps the procedure.
    migrate.start(QStringLiteral(ZARN_CLOUD_SERVER_BIN),
                  {QStringLiteral("migrate"), QStringLiteral("--config"), server->dir + QStringLiteral("/server.conf"),
                   QStringLiteral("--set"), QStringLiteral("pg_database=") + database, QStringLiteral("--skip"),
                   QStringLiteral("9")});
    ASSERT_TRUE(migrate.waitForFinished(120000));
    ASSERT_EQ(migrate.exitCode(), 0) << migrate.readAllStandardError().toStdString();

    QTemporaryDir storage;
    CloudTestServer::ExtraServer extra(
        {QStringLiteral("pg_database=") + database, QStringLiteral("storage_dir=") + storage.path()});
    ASSERT_GT(extra.port(), 0);
    auto client = signedInOn(extra.url(), QStringLiteral("support404"));
    SupportSender sender(*client);
    // EXPECT_THROW would show only that something was thrown; the status has to be read from the
    // exception.
    try {
        sender.senden({{QStringLiteral("a.png"), "png"}}, QStringLiteral("x"), {}, QString(), QString());
        ADD_FAILURE() << "no failure";
    } catch (const CloudException& error) {
        EXPECT_EQ(error.status(), 404) << error.message().toStdString();
    }
    // The upload had already reached the server when the report failed, and it was not tried
    // again.
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/storage/v1/object/support/")), 1);
}

} // namespace
