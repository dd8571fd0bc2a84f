// The bridge program against a real IMAP server of the test run (fixture imap_env).
#include "core/mail/mail_bridge.h"
#include "support/imap_server/imap_server.h"
#include "support/saved_env.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Runs the bridge program against a mail server. Each test keeps to a top folder of its own
// (Projekte, Liste, Sichern, Abgelehnt, Wege), so that folders or mails left by one cannot upset
// the counts of another. Keep to this when adding a test.
class ImapBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = ZarnImapServer::find(QStringLiteral(ZARN_IMAP_ENV_DIR));
        // A skip in SetUp also keeps the test body from running, which is why the tests use
        // m_server without checking it.
        if (!m_server)
            GTEST_SKIP() << "kein Test-Mailserver (dovecot-imapd fehlt)";
        // Both variables hold for the whole process, so they also reach bridges that a test builds
        // without the bridge() helper.
        qputenv("ZARNOVA_MAIL_BRIDGE", ZARN_MAIL_BRIDGE_EXE);
        qputenv("SSL_CERT_FILE", m_server->ca().toUtf8());
        m_tools = QDir(ZarnTestEnv::freshDir(QStringLiteral("imap"))).filePath(QStringLiteral("tools"));
    }

    // Each call builds a new bridge object, so a second call can only know of earlier work through
    // the server or the files under m_tools.
    PowerShellOutlookBridge bridge(const QString& address = QStringLiteral("bauleitung@example.org")) const
    {
        return PowerShellOutlookBridge(m_tools, m_server->account(address));
    }

    // Members are built before SetUp runs, so this one exists before the two variables are
    // overwritten. A further variable set in a test belongs in this list too.
    ZarnSavedEnv m_env{"ZARNOVA_MAIL_BRIDGE", "SSL_CERT_FILE"};
    std::optional<ZarnImapServer> m_server;
    QString m_tools;
};

QByteArray crlf(QByteArray text)
{
    // Line ends are first brought down to LF, so that text already holding CRLF is not doubled:
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n". The second step alone would turn the
    // first end into "\r\r\n".
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

// The mailbox names of LIST or LSUB lines, as the server spells them (quoted or not).
QString failureOf(const std::function<void()>& call)
{
    // Only OutlookException is turned into text; any other exception passes through and fails the
    // test.
    try {
        call();
    } catch (const OutlookException& error) {
        return error.message();
    }
    // A call that throws nothing gives this text, which matches none of the expected sentence
    // starts and shows up in the failure output.
    return QStringLiteral("(kein Fehler)");
}

TEST_F(ImapBridge, EnsureCreatesTheMissingFoldersOnceAndSubscribesThem)
{
    // Another mail program left the top folder in lower case.
    m_server->makeFolder(QStringLiteral("projekte"));
    const QStringList root{QStringLiteral("Projekte"), QStringLiteral("P-12 Schule")};
    const QList<QStringList> folders{{QStringLiteral("01 Allgemein")},
                                     {QStringLiteral("06 Behörden")},
                                     {QStringLiteral("05 Gewerke")},
                                     {QStringLiteral("05 Gewerke"), QStringLiteral("Elektro – Meier")}};
    const OutlookFolderResult first = bridge().ensureFolders(root, folders);
    // The number matches the four paths asked for; the project folder "P-12 Schule" above them
    // adds nothing to it.
    EXPECT_EQ(first.created, 4);
    // The answer carries the server's spelling: "Projekte" was asked for, but the existing
    // "projekte" is used.
    EXPECT_EQ(first.root, QStringLiteral("projekte/P-12 Schule"));
    EXPECT_EQ(first.rootId, QString());
    EXPECT_EQ(first.storeId, QStringLiteral("imap://%1@127.0.0.1:%2").arg(m_server->user()).arg(m_server->tlsPort()));
    // The same request again finds every folder in place and creates none.
    EXPECT_EQ(bridge().ensureFolders(root, folders).created, 0);

    // Raw answers carry the names in IMAP's modified UTF-7: "ö" (U+00F6) is written "&APY-" and
    // the dash "–" (U+2013) "&IBM-". The expected names here and below are therefore in that form.
    const QStringList listed = ZarnImapServer::mailboxNames(m_server->raw({QStringLiteral("LIST \"\" \"*\"")}));
    EXPECT_TRUE(listed.contains(QStringLiteral("projekte/P-12 Schule/06 Beh&APY-rden")))
        << listed.join(QLatin1Char('\n')).toStdString();
    // No second top folder may appear beside the lower-case one.
    EXPECT_FALSE(listed.contains(QStringLiteral("Projekte")));
    const QStringList subscribed = ZarnImapServer::mailboxNames(m_server->raw({QStringLiteral("LSUB \"\" \"*\"")}));
    // The parents are checked as well as the leaves, up to the top folder that was there before
    // the call.
    for (const char* name : {"projekte", "projekte/P-12 Schule", "projekte/P-12 Schule/01 Allgemein",
                             "projekte/P-12 Schule/06 Beh&APY-rden", "projekte/P-12 Schule/05 Gewerke",
                             "projekte/P-12 Schule/05 Gewerke/Elektro &IBM- Meier"})
        EXPECT_TRUE(subscribed.contains(QLatin1String(name))) << name << "\n"
                                                              << subscribed.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ImapBridge, ListReadsTheMailsOfEveryFolderBreadthFirst)
{
    const QStringList root{QStringLiteral("Liste"), QStringLiteral("P-20 Halle")};
    bridge().ensureFolders(root, {{QStringLiteral("05 Gewerke"), QStringLiteral("Elektro – Meier")}});
    const QString folder = QStringLiteral("Liste/P-20 Halle/05 Gewerke/Elektro – Meier");
    // With "Grüße " in front the text has 706 characters, more than the 600 expected in the
    // preview. The limit counts characters, not bytes: "ü" and "ß" take two bytes each in UTF-8.
    const QByteArray body = QByteArray(700, 'x');
    const QByteArray offer = crlf("From: =?UTF-8?Q?J=C3=BCrgen_Meier?= <Meier@Elektro.example>\n"
                                  "To: Bauleitung <bauleitung@example.org>\n"
                                  "Subject: =?UTF-8?Q?Angebot_Fenster_/_T=C3=BCren?=\n"
                                  "Message-ID: <angebot-1@elektro.example>\n"
                                  "MIME-Version: 1.0\n"
                                  "Content-Type: multipart/mixed; boundary=\"b1\"\n"
                                  "\n"
                                  "--b1\n"
                                  "Content-Type: text/plain; charset=utf-8\n"
                                  "Content-Transfer-Encoding: 8bit\n"
                                  "\n" +
                                  QByteArray("Grüße ") + body +
                                  "\n"
                                  "--b1\n"
                                  "Content-Type: application/pdf; name=\"Plan A.pdf\"\n"
                                  "Content-Disposition: attachment; filename=\"Plan A.pdf\"\n"
                                  "Content-Transfer-Encoding: base64\n"
                                  "\n"
                                  "JVBERi0xLjQK\n"
                                  "--b1--\n");
    // 09:05 at one hour east of UTC is 08:05 UTC, the time expected for the offer; the mail
    // delivered a day later has the same time on 8 March.
    const QDateTime received(QDate(2025, 3, 7), QTime(9, 5, 0), QTimeZone(3600));
    m_server->deliver(folder, offer, received);
    // The sender is the account's own address in other letter case, and the mail is still expected
    // as sent. It lies in the project folder itself, so it is listed before the offer two levels
    // further down, although it was delivered after it.
    m_server->deliver(QStringLiteral("Liste/P-20 Halle"),
                      crlf("From: Bauleitung <Bauleitung@Example.org>\nTo: Meier <meier@elektro.example>\n"
                           "Subject: Termin\n\nMorgen um 8.\n"),
                      received.addDays(1));
    // Before "since": not listed.
    m_server->deliver(QStringLiteral("Liste/P-20 Halle"), crlf("From: a@b.example\nSubject: Alt\n\nalt\n"),
                      QDateTime(QDate(1999, 6, 1), QTime(12, 0), QTimeZone::utc()));

    const std::vector<OutlookMail> mails = bridge().listMails(root, {}, {});
    ASSERT_EQ(mails.size(), 2u);
    // Folders are given relative to the project folder, so a mail lying directly in it has an
    // empty one.
    EXPECT_EQ(mails[0].folder, QString());
    EXPECT_EQ(mails[0].subject, QStringLiteral("Termin"));
    EXPECT_TRUE(mails[0].sent);
    const OutlookMail& mail = mails[1];
    EXPECT_EQ(mail.folder, QStringLiteral("05 Gewerke/Elektro – Meier"));
    // The subject went out as an encoded word, in which "_" stands for a space and "=C3=BC" for
    // "ü".
    EXPECT_EQ(mail.subject, QStringLiteral("Angebot Fenster / Türen"));
    EXPECT_EQ(mail.senderName, QStringLiteral("Jürgen Meier"));
    EXPECT_EQ(mail.senderEmail, QStringLiteral("meier@elektro.example"));
    // A recipient with a display name is listed by that name, without the address.
    EXPECT_EQ(mail.to, QStringLiteral("Bauleitung"));
    EXPECT_EQ(mail.messageId, QStringLiteral("<angebot-1@elektro.example>"));
    EXPECT_EQ(mail.attachments, QStringList{QStringLiteral("Plan A.pdf")});
    EXPECT_EQ(mail.preview.size(), 600);
    EXPECT_TRUE(mail.preview.startsWith(QStringLiteral("Grüße xxx")));
    EXPECT_FALSE(mail.sent);
    EXPECT_EQ(mail.received, ZarnDateTime::utc(2025, 3, 7, 8, 5));
    EXPECT_FALSE(mail.entryId.isEmpty());

    // The raw answer: received in UTC with seven decimals.
    const ordered_json raw = bridge().run(
        {{"action", "list"}, {"root", {"Liste", "P-20 Halle"}}, {"since", "2000-01-01T00:00:00.000Z"}, {"max", 1}});
    // Two mails are recent enough, but max is 1, so only the first in folder order comes back: the
    // one in the project folder, received on 8 March.
    ASSERT_EQ(raw["mails"].size(), 1u);
    EXPECT_EQ(raw["mails"][0]["received"], "2025-03-08T08:05:00.0000000Z");
    // A project folder that is not there lists nothing.
    EXPECT_TRUE(bridge().listMails({QStringLiteral("Liste"), QStringLiteral("P-99")}, {}, {}).empty());
}

TEST_F(ImapBridge, SaveManyWritesTheWholeMessageAndNeverOverwrites)
{
    const QStringList root{QStringLiteral("Sichern"), QStringLiteral("P-30")};
    bridge().ensureFolders(root, {});
    // The returned bytes are the measure for every file written below: saved and opened copies
    // must equal them byte for byte.
    const QByteArray message =
        m_server->deliver(QStringLiteral("Sichern/P-30"),
                          crlf("From: x@y.example\nSubject: Protokoll\nContent-Type: text/plain; charset=iso-8859-1\n"
                               "Content-Transfer-Encoding: quoted-printable\n\nStra=DFe gesperrt.\n"),
                          QDateTime::currentDateTimeUtc());
    const std::vector<OutlookMail> mails = bridge().listMails(root, {}, {});
    ASSERT_EQ(mails.size(), 1u);
    // The preview is decoded, unlike the files: "=DF" is "ß" in ISO 8859-1. Its line end is a
    // plain LF, although the message was delivered with CRLF.
    EXPECT_EQ(mails[0].preview, QStringLiteral("Straße gesperrt.\n"));
    const QString target = QDir(ZarnTestEnv::freshDir(QStringLiteral("archiv")))
                               .filePath(QStringLiteral("P-30/01 Allgemein/2025-03-07_0905_Protokoll.msg"));
    const auto saved = bridge().saveMany(
        {{mails[0].entryId, target}, {mails[0].entryId, target}, {QStringLiteral("unlesbar"), target}});
    // Three requests but two different ids, and the result is keyed by id.
    ASSERT_EQ(saved.size(), 2);
    // One entry id twice: the map keeps the last answer, which went beside the first.
    const QString second =
        QDir(QFileInfo(target).absolutePath()).filePath(QStringLiteral("2025-03-07_0905_Protokoll_2.msg"));
    EXPECT_EQ(saved.value(mails[0].entryId).second, second);
    // The first part of an answer holds the error, if there is one. An id that cannot be read gets
    // its own there, so saveMany does not throw and the other mails are still saved.
    EXPECT_TRUE(saved.value(QStringLiteral("unlesbar")).first.has_value());
    // The map no longer holds the answer for the first copy, so both paths are looked up on disk.
    for (const QString& path : {target, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll(), message);
    }
    const ordered_json opened = bridge().open(mails[0].entryId);
    const QString copy = ZarnJson::toQString(opened["path"].get<std::string>());
    // Opening works on a copy that the bridge writes below its tools directory, in "open".
    EXPECT_TRUE(copy.startsWith(QDir(m_tools).filePath(QStringLiteral("open/"))));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), message);
    EXPECT_FALSE(failureOf([&] { bridge().showFolder(root, {}, {}); }).isEmpty());
}

// Each way of not getting in gives its own sentence.
TEST_F(ImapBridge, RefusalsGiveTheirSentences)
{
    // Each case changes one thing about a working login. Only the start of the sentence is
    // compared, because further text can follow, as after the colon in the password case.
    struct Case {
        const char* what;
        std::function<void(MailAccount&)> change;
        QString expectedStart;
    };
    // The certificate case has to stay last: it points SSL_CERT_FILE at an empty file for the
    // whole process and the loop does not set it back, so a case after it would meet the
    // certificate error instead of its own.
    const std::vector<Case> cases = {
        {"password", [](MailAccount& a) { a.protectedPassword = Dpapi::protect(QStringLiteral("falsch")); },
         QStringLiteral("Die Anmeldung am E-Mail-Postfach wurde abgelehnt: ")},
        {"port", [](MailAccount& a) { a.port = 1; },
         QStringLiteral("Der Mailserver „127.0.0.1“ ist nicht erreichbar.")},
        {"certificate", [](MailAccount&) { qputenv("SSL_CERT_FILE", "/dev/null"); },
         QStringLiteral("Das Zertifikat des Mailservers „127.0.0.1“ ist nicht vertrauenswürdig.")},
    };
    for (const Case& c : cases) {
        // A new account for each case, so that a wrong password or port does not carry over into
        // the next.
        MailAccount account = m_server->account();
        c.change(account);
        const QString message = failureOf(
            [&] { PowerShellOutlookBridge(m_tools, account).ensureFolders({QStringLiteral("Abgelehnt")}, {}); });
        EXPECT_TRUE(message.startsWith(c.expectedStart)) << c.what << ": " << message.toStdString();
        // The port and certificate cases still carry the real password, which must not turn up in
        // a text shown to the user.
        EXPECT_FALSE(message.contains(m_server->password())) << c.what;
    }
}

TEST_F(ImapBridge, StartTlsAndPlainLoopbackReachTheSameMailbox)
{
    for (const char* security : {"starttls", "none"}) {
        MailAccount account = m_server->account();
        account.security = QLatin1String(security);
        // Both ways use this port rather than tlsPort(), since neither begins with TLS: "starttls"
        // switches to it after connecting and "none" stays plain.
        account.port = m_server->port();
        const OutlookFolderResult result = PowerShellOutlookBridge(m_tools, account)
                                               .ensureFolders({QStringLiteral("Wege"), QStringLiteral("P-40")}, {});
        // The second round meets the folder left by the first, so the path is compared and not the
        // number created.
        EXPECT_EQ(result.root, QStringLiteral("Wege/P-40")) << security;
    }
}

} // namespace
