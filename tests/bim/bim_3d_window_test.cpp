// The detached 3D window with a fake browser that records its arguments and never loads the page;
// the tests connect to the page's socket themselves.
#include "bim/bim_3d_window.h"

#include "core/platform/detached_process.h"
#include "core/util/zarn_error.h"
#include "support/fake_browser.h"
#include "support/test_env.h"
#include "support/viewer_socket.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Collects what the window's closing callback delivered. Read calls first: reason is also empty
// while nothing has been reported, so an empty reason means an ending without a reason only once
// calls is above 0.
struct Closing {
    int calls = 0;
    std::optional<QString> reason;
};

class Bim3dWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = ZarnTestEnv::freshDir(QStringLiteral("ifc3d"));
        window = std::make_unique<Bim3dExternalWindow>(cache);
    }

    QString open(const QString& title = QStringLiteral("Haus A – ZARNOVA 3D"))
    {
        // Each window opened in a test reports into the same closing and events members, so a late
        // report from a replaced window would be counted too.
        return window->open(
            QStringLiteral("0123456789abcdef"),
            [this](const std::optional<QString>& reason) {
                ++closing.calls;
                closing.reason = reason;
            },
            [this](const QJsonObject& event) { events.push_back(event); }, title);
    }

    // The viewer page's socket as the browser would open it.
    std::unique_ptr<QWebSocket> connectPage()
    {
        std::unique_ptr<QWebSocket> socket = openViewerSocket(window->port(), window->token());
        // A socket opened on the page's side does not prove that the window has taken it over, so
        // the helper also waits for hasSocket(). Null means that one of the two steps failed.
        if (!socket || !QTest::qWaitFor([&] { return window->hasSocket(); }, 5000))
            return nullptr;
        return socket;
    }

    // Declared before the window and so destroyed after it: the fake browser is in place for the
    // window's whole life.
    FakeBrowser browser;
    QString cache;
    std::unique_ptr<Bim3dExternalWindow> window;
    Closing closing;
    std::vector<QJsonObject> events;
};

TEST_F(Bim3dWindowTest, TheBrowserGetsTheAppAddressAndItsOwnProfile)
{
    QSignalSpy launched(window.get(), &Bim3dExternalWindow::launched);
    const QString address = open(QStringLiteral("A & B? 1 – ZARNOVA 3D"));
    const QStringList args = browser.arguments();
    // The address and six fixed switches make seven arguments. The check guards args[0] and leaves
    // room for the eighth that is expected when running as root.
    ASSERT_GE(args.size(), 7);
    EXPECT_EQ(args[0], QStringLiteral("--app=") + address);
    // Chained arg() calls fill the lowest numbered marker first: the port takes %1, then the token
    // takes %2. The percent codes of the title also read as markers (%20, %26, %3), but stay as
    // they are because no third arg() follows.
    EXPECT_EQ(address, QStringLiteral("http://127.0.0.1:%1/%2/viewer.html?bin=0123456789abcdef.bin&meta="
                                      "0123456789abcdef.json&ws=ws&title=A%20%26%20B%3F%201%20%E2%80%93%20ZARNOVA%203D")
                           .arg(window->port())
                           .arg(window->token()));
    // A bare & in the title would start a new query parameter; decoded again, the title must come
    // back whole.
    EXPECT_EQ(QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
              "A & B? 1 – ZARNOVA 3D");
    QStringList expected = {QStringLiteral("--user-data-dir=") + cache + QStringLiteral("/edge-3d"),
                            "--no-first-run",
                            "--no-default-browser-check",
                            "--disable-features=Translate",
                            "--window-size=1280,860",
                            "--enable-unsafe-swiftshader"};
#ifndef Q_OS_WIN
    // Chromium refuses to run as root with its sandbox on. The exact comparison below also fails
    // if the switch turns up for an ordinary user.
    if (::geteuid() == 0)
        expected << "--no-sandbox";
#endif
    EXPECT_EQ(args.mid(1), expected);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].toString(), browser.program());
    EXPECT_EQ(launched[0][1].toStringList(), args);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(window->token()).hasMatch());
    // The viewer page is there for the window to load.
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/viewer.html")));
}

TEST_F(Bim3dWindowTest, WithoutAConnectionTheWindowGivesUpWithItsReason)
{
    window->setConnectTimeout(1000);
    open();
    // Pid and port are noted while the window is open, so that the checks after the timeout ask
    // about the process and the port that were really in use.
    const qint64 pid = browser.pid();
    const quint16 port = window->port();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.calls > 0; }, 5000));
    EXPECT_EQ(closing.calls, 1);
    EXPECT_EQ(closing.reason, "Das 3D-Fenster hat sich nicht gemeldet.");
    EXPECT_FALSE(window->isOpen());
    EXPECT_FALSE(window->hasProcess());
    EXPECT_FALSE(DetachedProcess::running(pid));
    EXPECT_FALSE(loopbackListening(port));
}

TEST_F(Bim3dWindowTest, EventsAndCommandsTravelOnThePagesSocket)
{
    // Shorter than the 500 ms waited below, so a timer still armed after the connection would show
    // up as a closing call.
    window->setConnectTimeout(300);
    open();
    std::unique_ptr<QWebSocket> page = connectPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(window->connected());
    // Connected in time: the connect timer no longer fires.
    QTest::qWait(500);
    EXPECT_EQ(closing.calls, 0);

    page->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events[0].value(QStringLiteral("type")).toString(), "ready");
    // The spy has to exist before send(), since it records only signals emitted after its
    // creation.
    QSignalSpy received(page.get(), &QWebSocket::textMessageReceived);
    window->send(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("fit")}});
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(QJsonDocument::fromJson(received[0][0].toString().toUtf8()).object().value(QStringLiteral("cmd")), "fit");
}

TEST_F(Bim3dWindowTest, AReloadKeepsTheWindowAndAClosedPageEndsItWithoutAReason)
{
    open();
    const qint64 pid = browser.pid();
    std::unique_ptr<QWebSocket> page = connectPage();
    ASSERT_TRUE(page);
    // A reload: the old socket ends, a new one comes within the reconnect time.
    page->close();
    // Gives the window time to notice the end of the old socket. Otherwise hasSocket() in
    // connectPage() could still be answered by the old one.
    QTest::qWait(300);
    std::unique_ptr<QWebSocket> reloaded = connectPage();
    ASSERT_TRUE(reloaded);
    // Outlasts a reconnect timer started by the first close, which would have reported by now if
    // the new socket had not stopped it.
    QTest::qWait(Bim3dExternalWindow::reconnectMs + 300);
    EXPECT_EQ(closing.calls, 0);
    EXPECT_TRUE(window->isOpen());

    // The user closes the window: after the reconnect time it finishes without a reason.
    QElapsedTimer clock;
    clock.start();
    reloaded->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.calls > 0; }, 5000));
    // Timers may fire a little early.
    EXPECT_GE(clock.elapsed(), Bim3dExternalWindow::reconnectMs * 9 / 10);
    EXPECT_FALSE(closing.reason.has_value());
    EXPECT_FALSE(DetachedProcess::running(pid));
}

TEST_F(Bim3dWindowTest, OpeningAgainEndsTheEarlierWindowAndCloseNeverReports)
{
    open();
    // The same window object is opened again below and then answers for the second browser, so the
    // first one's values are copied here.
    const qint64 firstPid = browser.pid();
    const quint16 firstPort = window->port();
    const QString firstToken = window->token();
    std::unique_ptr<QWebSocket> page = connectPage();
    ASSERT_TRUE(page);
    QSignalSpy received(page.get(), &QWebSocket::textMessageReceived);
    // Both spies are set up before the second open(), because that call is what ends this page's
    // socket.
    QSignalSpy ended(page.get(), &QWebSocket::disconnected);

    browser.reset();
    open();
    EXPECT_NE(window->token(), firstToken);
    EXPECT_NE(window->port(), firstPort);
    EXPECT_FALSE(DetachedProcess::running(firstPid));
    EXPECT_FALSE(loopbackListening(firstPort));
    // The earlier page was told to close its window before its socket ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 5000));
    // Messages on one socket arrive in order, so once the disconnect is seen the command must
    // already be there and needs no wait of its own.
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received[0][0].toString(), "{\"cmd\":\"closeWindow\"}");

    const qint64 secondPid = browser.pid();
    const quint16 secondPort = window->port();
    ASSERT_GT(secondPid, 0);
    window->close();
    EXPECT_FALSE(DetachedProcess::running(secondPid));
    EXPECT_FALSE(loopbackListening(secondPort));
    // Waits out the reconnect time for the replaced window and the closed one; the shared counter
    // must still be 0 after both.
    QTest::qWait(Bim3dExternalWindow::reconnectMs + 200);
    EXPECT_EQ(closing.calls, 0);
}

TEST_F(Bim3dWindowTest, ABrowserThatDoesNotStartLeavesNothingRunning)
{
    // Found on PATH, but its interpreter is missing.
    QFile script(browser.program());
    // Truncating swaps the content but keeps the file and its permissions, so the browser is still
    // found and fails only when it is executed.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/nonexistent/sh\n");
    script.close();
    try {
        open();
        FAIL() << "opened without a browser";
    } catch (const ZarnError& e) {
        // Only the fixed beginning is compared; the text after the colon may vary.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("chromium startet nicht: "))) << e.message().toStdString();
    }
    EXPECT_FALSE(window->isOpen());
    EXPECT_FALSE(window->hasProcess());
    // No connect timer is left to report later.
    window->setConnectTimeout(100);
    QTest::qWait(300);
    EXPECT_EQ(closing.calls, 0);
}

} // namespace
