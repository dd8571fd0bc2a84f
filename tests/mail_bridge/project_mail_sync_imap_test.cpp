// The filing of a project's mail against the test run's IMAP server (fixture imap_env).
#include "core/domain/id_factory.h"
#include "core/mail/project_mail_sync.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/imap_server/imap_server.h"
#include "support/mail_filing.h"
#include "support/saved_env.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The database fixture gets a project and the firm Meier on top, plus an archive folder on disk
// and a project folder in the shared mailbox. A test puts mail on the server with deliver, runs
// fetch, and compares the summary, the project_mails rows and the archived files. Call ensure
// before folder, because folder builds on the root that ensure stores.
class ImapMailFiling : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        m_server = ZarnImapServer::find(QStringLiteral(ZARN_IMAP_ENV_DIR));
        // Skipping leaves SetUp here, but TearDown still runs, so it has to test m_server before
        // using it.
        if (!m_server)
            GTEST_SKIP() << "kein Test-Mailserver (dovecot-imapd fehlt)";
        qputenv("ZARNOVA_MAIL_BRIDGE", ZARN_MAIL_BRIDGE_EXE);
        // OpenSSL reads its trusted certificates from this variable, so the server's own test
        // authority is accepted.
        qputenv("SSL_CERT_FILE", m_server->ca().toUtf8());
        const QDir dir(ZarnTestEnv::freshDir(QStringLiteral("imapfiling")));
        m_tools = dir.filePath(QStringLiteral("tools"));
        m_archive = dir.filePath(QStringLiteral("Schriftverkehr"));
        // A project folder of its own on the shared account, also when the test is repeated.
        m_name = QStringLiteral("Ablage %1").arg(ZarnIdFactory::uniqueMicros());
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        db().execute(QStringLiteral("UPDATE projects SET number = 'P-12', name = ? WHERE id = 'p1'"), {m_name});
        // The short name and the trade together form the firm's mail folder "05 Gewerke/Elektro –
        // Meier", and the address is what the sent mails are matched by. Changing one of them
        // changes the expectations below.
        m_meier = ZarnMailFiling::addFirm(QStringLiteral("p1"), QStringLiteral("Meier Elektro GmbH"),
                                          QStringLiteral("Meier"), QStringLiteral("info@meier-elektro.de"),
                                          ProjectCompanyRole::contractor, QStringLiteral("Elektro"));
    }

    void TearDown() override
    {
        // The shared account keeps no project folder of this test: others expect none there.
        if (m_server && !m_root.isEmpty())
            m_server->removeFolderTree(m_root, m_root.section(QLatin1Char('/'), 0, 0));
        ZarnDatabaseFixture::TearDown();
    }

    ProjectMailSync filing(std::optional<MailAccount> account = std::nullopt) const
    {
        // In ensure and fetch this object is a temporary that ends with the calling statement, so
        // the answer has to arrive through the done and failed callbacks. Another account can be
        // passed to try a server that does not answer.
        return ProjectMailSync(
            std::make_shared<PowerShellOutlookBridge>(m_tools, account.value_or(m_server->account())), m_archive);
    }

    MailEnsureResult ensure()
    {
        // await turns the two callbacks into a return value or an exception. If it throws, m_root
        // keeps its former value.
        MailEnsureResult result =
            ZarnMailFiling::await<MailEnsureResult>([&](QObject* context, auto done, auto failed) {
                filing().ensureFolders(context, QStringLiteral("p1"), QStringLiteral("P-12"), m_name, done, failed);
            });
        m_root = result.folders.root;
        return result;
    }

    MailSyncResult fetch(std::optional<MailAccount> account = std::nullopt) const
    {
        // A failed sync leaves here as a ZarnError. Number and name must be the ones ensure used,
        // or the sync would be asked about another project folder.
        return ZarnMailFiling::await<MailSyncResult>([&](QObject* context, auto done, auto failed) {
            filing(account).sync(context, QStringLiteral("p1"), QStringLiteral("P-12"), m_name, done, failed);
        });
    }

    // The mailbox folder of a path below the project folder, as the server spells the root (an
    // earlier test may have left "projekte").
    QString folder(const QString& below) const { return below.isEmpty() ? m_root : m_root + QLatin1Char('/') + below; }

    static QByteArray message(const QByteArray& from, const QByteArray& to, const QByteArray& subject,
                              const QByteArray& id)
    {
        return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
               "@zarn.test>\r\n\r\nText.\r\n";
    }

    static QVariant column(const QString& key, const char* name)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text and must be
        // a literal from the test. The key is bound.
        return scalar(QStringLiteral("SELECT %1 FROM project_mails WHERE message_key = ?").arg(QLatin1String(name)),
                      {key});
    }

    QStringList archivedFiles() const
    {
        QStringList files;
        QDirIterator it(m_archive, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(m_archive).relativeFilePath(it.next());
        // The directory iterator promises no order, so the list is sorted to be comparable with
        // the expected one.
        files.sort();
        return files;
    }

    // Built together with the fixture, thus before SetUp overwrites these two variables.
    ZarnSavedEnv m_env{"ZARNOVA_MAIL_BRIDGE", "SSL_CERT_FILE"};
    std::optional<ZarnImapServer> m_server;
    QString m_tools;
    QString m_archive;
    QString m_name;
    // The project folder's path in the mailbox, empty until ensure has succeeded.
    QString m_root;
    QString m_meier;
};

TEST_F(ImapMailFiling, FiledMailIsArchivedOnceAndFollowsTheUsersSorting)
{
    // The count relies on the project folder being new, which the unique m_name ensures.
    EXPECT_EQ(ensure().folders.created, 8);
    EXPECT_EQ(fetch().summary(), QStringLiteral("keine neuen Mails"));

    const QString meierFolder = folder(QStringLiteral("05 Gewerke/Elektro – Meier"));
    // A fixed offset of UTC+1. The loop adds i hours, so the mails are dated 10:05 to 14:05 in
    // that zone.
    const QDateTime first(QDate(2025, 3, 7), QTime(9, 5), QTimeZone(3600));
    QStringList expected;
    QByteArray offer1;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray bytes =
            m_server->deliver(meierFolder,
                              message("Meier <info@meier-elektro.de>", "Bauleitung <bauleitung@example.org>",
                                      "Angebot: Los " + n, "angebot-" + n),
                              first.addSecs(i * 3600));
        if (i == 1)
            offer1 = bytes;
        // The archive name uses local time and drops the colon of the subject. On a machine at
        // UTC+1 the first is "2025-03-07_1005_Angebot Los 1.eml". Rising times keep this list in
        // sorted order.
        expected << QStringLiteral("P-12/05 Gewerke/Elektro – Meier/%1_Angebot Los %2.eml")
                        .arg(first.addSecs(i * 3600).toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmm")))
                        .arg(i);
    }
    const MailSyncResult added = fetch();
    EXPECT_EQ(added.summary(), QStringLiteral("5 neu"));
    EXPECT_TRUE(added.errors.isEmpty()) << added.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(archivedFiles(), expected);
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM project_mails WHERE category = 'gewerke' AND company_id = ?", {m_meier}).toInt(),
        5);
    QFile saved(QDir(m_archive).filePath(expected.first()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The archive has to hold the delivered message byte for byte.
    EXPECT_EQ(saved.readAll(), offer1);
    EXPECT_EQ(column("<angebot-1@zarn.test>", "msg_path").toString(), QDir(m_archive).filePath(expected.first()));

    // The user moves two of them in the mail program.
    const QDir source(QDir(m_server->maildir()).filePath(meierFolder + QStringLiteral("/cur")));
    // The target folder must exist before its cur directory can take the files. Renaming a file
    // from one cur directory to another is what a move looks like in a Maildir.
    m_server->makeFolder(folder(QStringLiteral("04 Fachplaner")));
    const QDir target(QDir(m_server->maildir()).filePath(folder(QStringLiteral("04 Fachplaner")) + "/cur"));
    int moved = 0;
    // File names do not tell the messages apart, so each is read and searched for its Message-ID.
    // entryList is a finished list, so renaming inside the loop does not disturb it.
    for (const QString& name : source.entryList(QDir::Files)) {
        QFile file(source.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        if (bytes.contains("<angebot-2@") || bytes.contains("<angebot-4@")) {
            ASSERT_TRUE(QFile::rename(source.filePath(name), target.filePath(name)));
            ++moved;
        }
    }
    ASSERT_EQ(moved, 2);
    EXPECT_EQ(fetch().summary(), QStringLiteral("2 umsortiert"));
    for (const char* key : {"<angebot-2@zarn.test>", "<angebot-4@zarn.test>"}) {
        EXPECT_EQ(column(QLatin1String(key), "category").toString(), QStringLiteral("fachplaner")) << key;
        EXPECT_EQ(column(QLatin1String(key), "outlook_folder").toString(), QStringLiteral("04 Fachplaner")) << key;
        // Category and folder follow the move, while the firm found earlier stays although the new
        // folder names none.
        EXPECT_EQ(column(QLatin1String(key), "company_id").toString(), m_meier) << key;
    }
    // Re-sorting changes the rows only: the archived files keep their first path.
    EXPECT_EQ(archivedFiles(), expected);
    EXPECT_EQ(fetch().summary(), QStringLiteral("keine neuen Mails"));

    // A deleted archive file is written again.
    ASSERT_TRUE(QFile::remove(QDir(m_archive).filePath(expected[2])));
    // The removed file is that of offer 3. Writing it again is not counted, so the summary reports
    // nothing new.
    EXPECT_EQ(fetch().summary(), QStringLiteral("keine neuen Mails"));
    EXPECT_EQ(archivedFiles(), expected);
}

TEST_F(ImapMailFiling, SentMailFindsItsFirmByTheFirstRecipientAddressOnly)
{
    ensure();
    const QDateTime at(QDate(2025, 4, 1), QTime(10, 0), QTimeZone::utc());
    const QByteArray me = "Bauleitung <bauleitung@example.org>";
    // An empty name gives the project folder itself. The first recipient is Meier's bare address,
    // which decides the firm; the second recipient plays no part.
    m_server->deliver(folder({}), message(me, "info@meier-elektro.de, Bauherr <b@x.example>", "Termin", "sent-1"), at);
    m_server->deliver(folder(QStringLiteral("01 Allgemein")),
                      message(me, "Meier Elektro <info@meier-elektro.de>", "Rechnung", "sent-2"), at);
    // Same recipient as sent-2, but in Meier's folder. sent-2 ends without a firm and this one
    // with Meier, so here the folder supplies it.
    m_server->deliver(folder(QStringLiteral("05 Gewerke/Elektro – Meier")),
                      message(me, "Meier Elektro <info@meier-elektro.de>", "Auftrag", "sent-3"), at);
    const MailSyncResult result = fetch();
    EXPECT_EQ(result.summary(), QStringLiteral("3 neu"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mails WHERE is_sent = 1").toInt(), 3);
    EXPECT_EQ(column("<sent-1@zarn.test>", "company_id").toString(), m_meier);
    EXPECT_EQ(column("<sent-1@zarn.test>", "category").toString(), QStringLiteral("allgemein"));
    EXPECT_TRUE(column("<sent-2@zarn.test>", "company_id").isNull());
    EXPECT_EQ(column("<sent-3@zarn.test>", "company_id").toString(), m_meier);

    // The server out of reach: its sentence, and the last fetch stays as it was.
    const std::optional<ProjectMailSettings> before = ProjectMailRepository().settings(QStringLiteral("p1"));
    MailAccount away = m_server->account();
    // No mail server is expected on port 1, so only the connection fails and the other account
    // data stay valid.
    away.port = 1;
    // Stays empty if fetch does not throw, and then the check of the message fails.
    QString failure;
    try {
        fetch(away);
    } catch (const ZarnError& error) {
        failure = error.message();
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Der Mailserver „127.0.0.1“ ist nicht erreichbar.")))
        << failure.toStdString();
    const std::optional<ProjectMailSettings> after = ProjectMailRepository().settings(QStringLiteral("p1"));
    EXPECT_EQ(after->lastSyncAt, before->lastSyncAt);
    EXPECT_EQ(after->lastNote, QStringLiteral("3 neu"));
}

} // namespace
