// The mail page against the test run's IMAP server (fixture imap_env): folders, fetches and
// opening, through the program's own bridge.
#include "mail_page_support.h"

#include "core/domain/id_factory.h"
#include "support/imap_server/imap_server.h"
#include "support/saved_env.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class MailPageImapTest : public MailPageFixture {
protected:
    void SetUp() override
    {
        MailPageFixture::SetUp();
        // Without a server the test body is skipped, but TearDown still runs, which is why it asks
        // for m_server first.
        m_server = ZarnImapServer::find(QStringLiteral(ZARN_IMAP_ENV_DIR));
        if (!m_server)
            GTEST_SKIP() << "kein Test-Mailserver (dovecot-imapd fehlt)";
        qputenv("ZARNOVA_MAIL_BRIDGE", ZARN_MAIL_BRIDGE_EXE);
        qputenv("SSL_CERT_FILE", m_server->ca().toUtf8());
        // A project folder of its own on the shared account, also when the test is repeated.
        m_name = QStringLiteral("Schule %1").arg(ZarnIdFactory::uniqueMicros());
        m_tools = QFileInfo(m_openDir).absolutePath();
        // Tools folder and account are captured by value, so the maker does not reach back into
        // the fixture. Each call gives a new bridge.
        m_makeBridge = [tools = m_tools, account = m_server->account()] {
            return std::make_shared<PowerShellOutlookBridge>(tools, account);
        };
    }

    void TearDown() override
    {
        // The shared account keeps no project folder of this test: others expect none there.
        if (m_server && !m_root.isEmpty())
            m_server->removeFolderTree(m_root, m_root.section(QLatin1Char('/'), 0, 0));
        MailPageFixture::TearDown();
    }

    void put(const QString& folder, const QByteArray& subject, const QByteArray& id)
    {
        m_server->deliver(m_root + QLatin1Char('/') + folder,
                          "From: Meier <info@meier-elektro.de>\r\nTo: bauleitung@example.org\r\nSubject: " + subject +
                              "\r\nMessage-ID: <" + id + "@zarn.test>\r\n\r\nText.\r\n",
                          QDateTime::currentDateTime());
    }

    // Built with the fixture and so before SetUp overwrites these two variables.
    ZarnSavedEnv m_env{"ZARNOVA_MAIL_BRIDGE", "SSL_CERT_FILE"};
    std::optional<ZarnImapServer> m_server;
    QString m_name;
    QString m_tools;
    // Full path of the project folder, empty until the test has read it from the banner.
    QString m_root;
};

TEST_F(MailPageImapTest, FoldersThenQuietAndAskedFetchesAndOpeningTheMailsCopy)
{
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    const MailPageProject project{"p1", "P-12", m_name};
    openProject(state, project);
    ensureNow(state);
    ASSERT_TRUE(state.settings());
    ASSERT_TRUE(state.banner());
    const QString created = QStringLiteral("7 Ordner im E-Mail-Postfach angelegt: ");
    // Has to hold before the path is cut out below, since that cut relies on the length of this
    // text.
    ASSERT_TRUE(state.banner()->text.startsWith(created)) << state.banner()->text.toStdString();
    // The root as the account spells it: the top folder may stand there already as "projekte".
    m_root = state.banner()->text.mid(created.size());
    EXPECT_EQ(m_root.toLower(), "projekte/p-12 " + m_name.toLower());
    // Creating the folders is not a fetch, so no time of a last one is set yet.
    EXPECT_FALSE(state.settings()->lastSyncAt);

    // Three mails in two different folders, one of them without a subject. The fetch has to find
    // all three.
    put(QStringLiteral("01 Allgemein"), "Termin", "a1");
    put(QStringLiteral("01 Allgemein"), "", "a2");
    put(QStringLiteral("05 Gewerke"), "Angebot", "a3");
    // Read before the project is opened, because opening starts the fetch that the wait below
    // looks for.
    const int fetches = state.fetchesEnded();
    openProject(state, project);
    waitFor([&] { return state.fetchesEnded(); }, fetches);
    settleAll();
    EXPECT_EQ(state.banner()->text, "Abgeholt: 3 neu");
    ASSERT_EQ(state.mails().size(), 3);

    // False is a fetch the user asked for, which reports even when nothing is new. True is a quiet
    // one, which then leaves the closed banner closed.
    fetchNow(state, false);
    EXPECT_EQ(state.banner()->text, "Abgeholt: keine neuen Mails");
    EXPECT_FALSE(state.banner()->error);
    state.closeBanner();
    fetchNow(state, true);
    EXPECT_FALSE(state.banner());

    const int actions = state.actionsEnded();
    state.openMail(state.mails().first());
    waitFor([&] { return state.actionsEnded(); }, actions);
    ASSERT_EQ(m_opened->size(), 1) << (state.banner() ? state.banner()->text.toStdString() : std::string());
    // What is opened is a copy as an .eml file in the folder meant for that.
    EXPECT_TRUE(m_opened->first().endsWith(".eml"));
    EXPECT_TRUE(m_opened->first().startsWith(m_openDir));
}

} // namespace
