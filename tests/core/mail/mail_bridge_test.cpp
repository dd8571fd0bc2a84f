/*
 * Exercises the mail bridge end to end against a fake helper program, and on their own the pieces
 * around it: the helper script, the error wording, the parsing of mails and the changes to an
 * account. A run hands its request to a child process through files in a tools folder and reads
 * the answer from there; the fixture points the bridge at the fake through environment variables,
 * and each test picks the fake's behaviour through further ones before calling run. The recurring
 * demand is that no request or result file outlives its call, whether the call succeeds, fails or
 * times out.
 */
#include "core/mail/mail_bridge.h"
#include "core/platform/child_run.h"
#include "core/platform/detached_process.h"
#include "core/security/dpapi_windows.h"
#include "support/saved_env.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// canonicalFilePath answers an empty string for a file that does not exist, so a missing fake
// shows up as the bridge's not-found message and not as a crash.
QString fakeMailBridge()
{
    return QFileInfo(ZarnTestEnv::fixture(QStringLiteral("../support/fake_mail_bridge"))).canonicalFilePath();
}

MailAccount testAccount()
{
    MailAccount account;
    account.host = QStringLiteral("127.0.0.1");
    account.port = 1143;
    account.security = QStringLiteral("none");
    account.user = QStringLiteral("bauleitung");
    account.address = QStringLiteral("bauleitung@example.org");
    account.protectedPassword = Dpapi::protect(QStringLiteral("Geheim-1234"));
    return account;
}

QStringList exchangeFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("request_*"), QStringLiteral("result_*")}, QDir::Files);
}

// Gives each test its own exchange folder, the fake as helper program and a clean set of FAKE_MAIL
// variables; the environment is shared by the whole process, so settings would otherwise reach the
// next test.
class MailBridgeExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tools folder is only named here, not created, so the tests also cover a bridge that
        // starts without its folder. A test that puts files there first has to create it.
        m_dir = QDir(ZarnTestEnv::freshDir(QStringLiteral("mail"))).filePath(QStringLiteral("tools"));
        qputenv("ZARNOVA_MAIL_BRIDGE", fakeMailBridge().toUtf8());
        for (const char* name :
             {"FAKE_MAIL_MODE", "FAKE_MAIL_ERROR", "FAKE_MAIL_COPY", "FAKE_MAIL_PIDS", "FAKE_MAIL_SLEEP"})
            qunsetenv(name);
    }

    PowerShellOutlookBridge bridge() const { return PowerShellOutlookBridge(m_dir, testAccount()); }

    // Turns the outcome of a run into a string that can be compared directly. Only
    // OutlookException is caught; any other exception leaves the method and fails the test, and a
    // run without failure gives a marker text that matches no expected sentence.
    QString failureOf(int limitMs = 20'000) const
    {
        try {
            bridge().run({{"action", "list"}}, limitMs);
        } catch (const OutlookException& error) {
            return error.message();
        }
        return QStringLiteral("(kein Fehler)");
    }

    // As a member this is constructed before SetUp runs, so it meets the variables before the
    // fixture changes them. A new FAKE_MAIL variable belongs both here and in the list that SetUp
    // unsets.
    ZarnSavedEnv m_env{"ZARNOVA_MAIL_BRIDGE", "FAKE_MAIL_MODE", "FAKE_MAIL_ERROR",
                       "FAKE_MAIL_COPY",      "FAKE_MAIL_PIDS", "FAKE_MAIL_SLEEP"};
    QString m_dir;
};

TEST_F(MailBridgeExchange, AnswersTheResultAndLeavesNoExchangeFiles)
{
    // With no mode set, the fake sends the request back inside its result, which lets the test
    // check that nested values such as the root list arrive unchanged.
    const ordered_json result = bridge().run({{"action", "ensure"}, {"root", {"Projekte"}}});
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["request"]["action"], "ensure");
    EXPECT_EQ(result["request"]["root"], ordered_json::array({"Projekte"}));
    EXPECT_TRUE(exchangeFiles(m_dir).isEmpty()) << exchangeFiles(m_dir).join(QLatin1Char(' ')).toStdString();
#ifndef Q_OS_WIN
    EXPECT_FALSE(QFileInfo::exists(QDir(m_dir).filePath(QLatin1String(PowerShellOutlookBridge::scriptName))));
#endif
}

// Each failure gives its own sentence, and no request or result file stays behind.
TEST_F(MailBridgeExchange, FailuresGiveTheirSentencesAndLeaveNoFiles)
{
    struct Case {
        const char* mode;
        const char* error;
        QString program;
        QString expected;
    };
    const QString missing = QDir(m_dir).filePath(QStringLiteral("gibt-es-nicht"));
    const QString notFound = QStringLiteral(
        "Das Mail-Hilfsprogramm wurde nicht gefunden – das E-Mail-Postfach kann nicht angesprochen werden.");
    // Text on stderr is shown behind a prefix, while a child that says nothing gets a general
    // sentence. An error from the result is passed through as it is, unless it holds a known code
    // such as 80040154. A path that does not exist and an empty program setting end in the same
    // message.
    const std::vector<Case> cases = {
        {"stderr", "", fakeMailBridge(), QStringLiteral("E-Mail-Postfach: boom")},
        {"silent", "", fakeMailBridge(), QStringLiteral("Das E-Mail-Postfach konnte nicht angesprochen werden.")},
        {"fail", "Ordner fehlt", fakeMailBridge(), QStringLiteral("Ordner fehlt")},
        {"fail", "0x80040154 Class not registered", fakeMailBridge(),
         QStringLiteral("Das klassische Outlook ist auf diesem PC nicht installiert (das neue Outlook wird noch nicht "
                        "unterstützt).")},
        {"echo", "", missing, notFound},
        {"echo", "", QString(), notFound},
    };
    // All three variables are set anew in every round, since the values of the previous case would
    // still be in force.
    for (const Case& c : cases) {
        qputenv("FAKE_MAIL_MODE", c.mode);
        qputenv("FAKE_MAIL_ERROR", c.error);
        qputenv("ZARNOVA_MAIL_BRIDGE", c.program.toUtf8());
        EXPECT_EQ(failureOf(), c.expected) << c.mode << " " << c.program.toStdString();
        EXPECT_TRUE(exchangeFiles(m_dir).isEmpty()) << c.mode;
    }
}

TEST_F(MailBridgeExchange, AResultThatIsNoJsonIsPassedOnAsItsError)
{
    // The parse failure is expected as a plain std::exception, not as an OutlookException, so
    // failureOf would not catch it. The files must go on this path as well.
    qputenv("FAKE_MAIL_MODE", "bad");
    EXPECT_THROW(bridge().run({{"action", "list"}}), std::exception);
    EXPECT_TRUE(exchangeFiles(m_dir).isEmpty());
}

// A child past its limit is ended with what it started before its files go, so it cannot write
// a late result beside the next call's.
TEST_F(MailBridgeExchange, ATimedOutChildIsEndedBeforeItsFilesGo)
{
    const QString pids = QDir(ZarnTestEnv::freshDir()).filePath(QStringLiteral("pids"));
    qputenv("FAKE_MAIL_MODE", "sleep");
    // The fake would sleep for 3 seconds, while the call gives up after 500 ms. Finishing below
    // 2.9 seconds therefore shows that the call did not simply wait for the child to end by
    // itself.
    qputenv("FAKE_MAIL_SLEEP", "3");
    qputenv("FAKE_MAIL_PIDS", pids.toUtf8());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf(500), QStringLiteral("Das E-Mail-Postfach antwortet nicht (Zeitüberschreitung)."));
    EXPECT_LT(timer.elapsed(), 2'900);
    QFile file(pids);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> pidList = file.readAll().trimmed().split(' ');
    // Two ids are expected, the child and the process it started, because ending only the child
    // would leave the other one able to write.
    ASSERT_EQ(pidList.size(), 2);
    // The end of a process can become visible with a delay, so each id is polled for up to a
    // second.
    for (const QByteArray& pid : pidList)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !DetachedProcess::running(pid.toLongLong()); }, 1'000))
            << "still running: " << pid.toStdString();
    // Waits past the full 3 seconds of sleep. A survivor would have written its late result by
    // then, so checking the folder any earlier would prove little.
    QThread::msleep(3'300);
    EXPECT_TRUE(exchangeFiles(m_dir).isEmpty());
}

TEST_F(MailBridgeExchange, TheRequestCarriesThePasswordOnlyProtected)
{
    const QString copy = QDir(ZarnTestEnv::freshDir()).filePath(QStringLiteral("request.json"));
    // Makes the fake keep a copy of the request, because the bridge removes the original before
    // run returns.
    qputenv("FAKE_MAIL_COPY", copy.toUtf8());
    bridge().run({{"action", "list"}});
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The request is plain UTF-8 without a byte order mark, unlike the script file, which is
    // written with one.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains("Geheim-1234"));
    const ordered_json request = ZarnJson::parse(bytes);
    EXPECT_EQ(request["action"], "list");
    const ordered_json& account = request["account"];
    EXPECT_EQ(account["host"], "127.0.0.1");
    EXPECT_EQ(account["port"], 1143);
    EXPECT_EQ(account["security"], "none");
    EXPECT_EQ(account["user"], "bauleitung");
    EXPECT_EQ(account["address"], "bauleitung@example.org");
    const QString secret = ZarnJson::toQString(account["secret"].get<std::string>());
    EXPECT_TRUE(secret.startsWith(QLatin1String("dpapi:")));
    // Unprotecting the value proves that it is the real password in protected form and not a
    // placeholder.
    EXPECT_EQ(Dpapi::unprotect(secret), QStringLiteral("Geheim-1234"));
}

TEST_F(MailBridgeExchange, WithoutAnAccountNothingIsStarted)
{
    // The counter is read before both calls, so an unchanged value covers the refusal without an
    // account as well as saveMany with an empty list, which returns early although an account is
    // set.
    const quint64 before = ChildRun::startedCount();
    try {
        PowerShellOutlookBridge(m_dir).run({{"action", "list"}});
        ADD_FAILURE() << "no failure";
    } catch (const OutlookException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Es ist noch kein E-Mail-Postfach verbunden."));
    }
    EXPECT_TRUE(bridge().saveMany({}).isEmpty());
    EXPECT_EQ(ChildRun::startedCount(), before);
}

TEST_F(MailBridgeExchange, FilesLeftByAnEarlierRunGoOnceTheyAreOld)
{
    QDir().mkpath(m_dir);
    // Both times keep a distance from the limit, so a slow test run does not tip a file over: the
    // old ones are 60 seconds past it, the young one is 120 seconds short of it.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-PowerShellOutlookBridge::staleSeconds - 60);
    const QDateTime young = QDateTime::currentDateTimeUtc().addSecs(-PowerShellOutlookBridge::staleSeconds + 120);
    for (const auto& [name, time] :
         {std::pair{QStringLiteral("request_1.json"), old}, std::pair{QStringLiteral("result_1.json"), old},
          std::pair{QStringLiteral("request_2.json"), young}}) {
        QFile file(QDir(m_dir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        // Bytes still in the buffer would be written on close and set the modification time back
        // to now, so they have to go out before the time is changed.
        file.flush();
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    bridge().run({{"action", "list"}});
    // The young file may belong to a call still under way and stays. The files of the run just
    // made are gone too, which is why exactly one name is left.
    EXPECT_EQ(exchangeFiles(m_dir), QStringList{QStringLiteral("request_2.json")});
}

TEST(MailBridgeScript, IsWrittenWhenMissingOrChanged)
{
    const QString dir = QDir(ZarnTestEnv::freshDir(QStringLiteral("script"))).filePath(QStringLiteral("tools"));
    const QString path = QDir(dir).filePath(QLatin1String(PowerShellOutlookBridge::scriptName));
    const QByteArray script = PowerShellOutlookBridge::scriptText();
    ASSERT_TRUE(script.contains("RequestFile"));
    // The return value tells whether the file was written: true for the missing file, false when
    // the content already matches, true again after the edit below.
    EXPECT_TRUE(PowerShellOutlookBridge::ensureScript(dir));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Windows PowerShell reads a script without a byte order mark in the ANSI code page, which
    // would garble umlauts, so the file starts with the mark although scriptText does not include
    // it.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") + script);
    file.close();
    EXPECT_FALSE(PowerShellOutlookBridge::ensureScript(dir));
    // A change by hand does not last: the next call replaces the whole file and does not just cut
    // off the added line.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("# von Hand\n");
    file.close();
    EXPECT_TRUE(PowerShellOutlookBridge::ensureScript(dir));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") + script);
}

TEST(MailBridgeFriendly, MapsTheKnownFailures)
{
    const QString notInstalled = QStringLiteral(
        "Das klassische Outlook ist auf diesem PC nicht installiert (das neue Outlook wird noch nicht unterstützt).");
    const QString otherRights = QStringLiteral(
        "Outlook läuft mit anderen Rechten (z. B. als Administrator) – Outlook normal starten und erneut versuchen.");
    // Codes are found with or without 0x and anywhere in the text, and phrases match regardless of
    // case. A text that fits no known failure comes back unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Retrieving the COM class factory failed: 80040154"), notInstalled},
        {QStringLiteral("CLASS NOT REGISTERED"), notInstalled},
        {QStringLiteral("Klasse nicht registriert"), notInstalled},
        {QStringLiteral("0x80080005"), otherRights},
        {QStringLiteral("Server execution failed"), otherRights},
        {QStringLiteral("Der Ordner fehlt."), QStringLiteral("Der Ordner fehlt.")},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(PowerShellOutlookBridge::friendly(error), expected) << error.toStdString();
}

TEST(OutlookMailFromJson, NormalisesTheFields)
{
    // The input mixes types on purpose. Numbers become text, as with entryId 7 and the attachment
    // 3, and a backslash in the folder becomes a slash. The string "true" does not count as sent;
    // only the JSON boolean does.
    const OutlookMail mail = OutlookMail::fromJson(ZarnJson::parse(QByteArray(
        R"({"entryId":7,"messageId":"  <a@b>  ","folder":"05 Gewerke\\Elektro","senderEmail":" Meier@Example.ORG ",)"
        R"("received":"2025-03-07T08:05:00.0000000Z","attachments":["a.pdf",3],"sent":"true"})")));
    EXPECT_EQ(mail.entryId, QStringLiteral("7"));
    EXPECT_EQ(mail.messageId, QStringLiteral("<a@b>"));
    EXPECT_EQ(mail.folder, QStringLiteral("05 Gewerke/Elektro"));
    EXPECT_EQ(mail.senderEmail, QStringLiteral("meier@example.org"));
    EXPECT_EQ(mail.received, ZarnDateTime::utc(2025, 3, 7, 8, 5));
    // The value equals 08:05 UTC and still does not report itself as UTC, so code that prints it
    // must not assume UTC fields.
    EXPECT_FALSE(mail.received.isUtc());
    EXPECT_EQ(mail.attachments, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("3")}));
    EXPECT_FALSE(mail.sent);
    EXPECT_TRUE(mail.subject.isEmpty());
    EXPECT_TRUE(OutlookMail::fromJson(ZarnJson::parse(QByteArray(R"({"sent":true})"))).sent);
}

TEST(MailAccountChanges, KeepThePasswordProtectedAndRefuseBadValues)
{
    const MailAccount account = MailAccount().changedBy(ZarnJson::parse(QByteArray(
        R"({"host":" imap.example.org ","security":"starttls","user":"bau","address":"bau@example.org","password":"Pw-9"})")));
    EXPECT_EQ(account.host, QStringLiteral("imap.example.org"));
    // No port was given; 143 is what the account ends up with alongside starttls.
    EXPECT_EQ(account.port, 143);
    EXPECT_TRUE(account.protectedPassword.startsWith(QLatin1String("dpapi:")));
    EXPECT_EQ(Dpapi::unprotect(account.protectedPassword), QStringLiteral("Pw-9"));
    const QByteArray shown = ZarnJson::writeUtf8(account.publicJson());
    EXPECT_FALSE(shown.contains("Pw-9"));
    EXPECT_FALSE(shown.contains("dpapi:"));
    EXPECT_EQ(account.publicJson()["hasPassword"], true);

    // The host is still imap.example.org here, so security none is refused because that host is
    // not the local machine. The others fail by themselves: an unknown security name, a port of 0,
    // a port given as text and a host given as a number.
    for (const char* bad :
         {R"({"security":"none"})", R"({"security":"tls"})", R"({"port":0})", R"({"port":"993"})", R"({"host":5})"})
        EXPECT_THROW(account.changedBy(ZarnJson::parse(QByteArray(bad))), ZarnError) << bad;
    // The same security value passes once the host in the same change is a loopback address, so
    // the rule looks at the account as it would be after the change, not at the old host.
    const MailAccount local =
        account.changedBy(ZarnJson::parse(QByteArray(R"({"host":"127.0.0.1","security":"none","port":1143})")));
    EXPECT_EQ(local.security, QStringLiteral("none"));
    EXPECT_TRUE(MailAccount::isLoopback(QStringLiteral("::1")));
    EXPECT_FALSE(MailAccount::isLoopback(QStringLiteral("10.0.0.1")));
}

} // namespace
