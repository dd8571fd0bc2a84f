// "3D auswerfen" and "3D zurückholen" on the 3D workspace page, with a fake browser; the test
// speaks to the window's socket as the viewer page in the browser would.
#include "bim/bim_3d_view.h"
#include "bim/bim_3d_window.h"
#include "bim/ifc_3d_page.h"

#include "core/platform/detached_process.h"
#include "support/bim_page_driver.h"
#include "support/fake_browser.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"
#include "support/viewer_socket.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace {

struct DetachHouse {
    QString ifc;
    QString cache;
};

// The lambda runs once per process, on the first call. The tests therefore share one written model
// and one cache folder, and a test must not change these files.
const DetachHouse& detachHouse()
{
    static const DetachHouse files = [] {
        const QString dir = ZarnTestEnv::freshDir(QStringLiteral("detach"));
        IfcFixture::writeAll(dir);
        return DetachHouse{dir + QStringLiteral("/haus_ifc2x3.ifc"), dir + QStringLiteral("/cache/ifc3d")};
    }();
    return files;
}

class Ifc3dDetachTest : public ::testing::Test {
protected:
    // The check for OpenGL runs once for the suite; each SetUp() then only looks at the stored
    // text, where empty means that the view can be shown.
    static void SetUpTestSuite() { problem = BimPageDriver::glProblem(); }

    void SetUp() override
    {
        // A skip leaves SetUp() at once with page and state still null. TearDown() runs all the
        // same, which is fine because it only resets them.
        if (!problem.isEmpty())
            GTEST_SKIP() << "the page's view needs an X display with GLX: " << problem.toStdString();
        Ifc3dPageArgs args;
        args.ifcPath = detachHouse().ifc;
        args.cacheFolder = detachHouse().cache;
        args.modelName = QStringLiteral("Haus A");
        state = std::make_shared<Ifc3dPageState>(args);
        QObject::connect(state.get(), &Ifc3dPageState::sending, state.get(),
                         [this](const QJsonObject& message) { sent.push_back(message); });
        Ifc3dPageHost host;
        host.snack = [this](const QString& text) { snacks << text; };
        page = std::make_unique<Ifc3dPage>(state, host);
        page->resize(1024, 700);
        page->show();
        // Waits for the mesh or for an error, so a failed load ends the wait early and the ASSERT
        // below prints its text instead of running into the 90 seconds.
        BimPageDriver::waitUntil([&] { return state->meshKey() || !state->errorText().isEmpty(); }, 90000);
        ASSERT_TRUE(state->meshKey()) << state->errorText().toStdString();
    }

    void TearDown() override
    {
        // The page goes before the test lets go of the state, so the state is still there while
        // the page takes itself down.
        page.reset();
        state.reset();
    }

    // Runs pending events first, so that a change just triggered has reached the widgets. Several
    // may carry the same name, and only a visible one counts; null means that none is on screen.
    QWidget* shown(const QString& name) const
    {
        QCoreApplication::processEvents();
        for (QWidget* w : page->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    void press(const QString& name)
    {
        auto* button = qobject_cast<QAbstractButton*>(shown(name));
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }

    // Returns a socket only when both ends know of the connection: the client has opened it and
    // the window has taken it within 5 seconds. Otherwise the result is null, which the caller has
    // to check.
    std::unique_ptr<QWebSocket> connectWindow(Bim3dExternalWindow& window)
    {
        std::unique_ptr<QWebSocket> socket = openViewerSocket(window.port(), window.token());
        if (!socket || !QTest::qWaitFor([&] { return window.hasSocket(); }, 5000))
            return nullptr;
        return socket;
    }

    static inline QString problem;
    // Before the page: PATH is set before its worker threads start.
    FakeBrowser browser;
    std::shared_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dPage> page;
    std::vector<QJsonObject> sent;
    QStringList snacks;
};

TEST_F(Ifc3dDetachTest, TheViewMovesIntoTheWindowGetsTheStateAndComesBack)
{
    // Set before the view moves out, so that the new viewer has something to receive: the
    // measuring mode comes back as "measure" and the section as "clip".
    state->setMeasure(QStringLiteral("distance"));
    state->setSectionFromSlider(2.5);
    press(QStringLiteral("ifc3d.detach"));
    ASSERT_TRUE(state->detached()) << snacks.join(u'|').toStdString();
    // Detaching alone does not make the new viewer usable; the state counts as not ready until
    // that viewer reports itself over the socket.
    EXPECT_FALSE(state->ready());
    Bim3dExternalWindow* window = page->externalWindow();
    ASSERT_NE(window, nullptr);
    const QStringList args = browser.arguments();
    ASSERT_FALSE(args.isEmpty());
    // The title is percent-encoded as UTF-8: a space becomes %20 and the dash %E2%80%93.
    EXPECT_TRUE(args[0].endsWith(QStringLiteral("&title=Haus%20A%20%E2%80%93%20ZARNOVA%203D")))
        << args[0].toStdString();

    // The notice stands in the viewer area, the embedded view is gone and the panel is wider.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->view() == nullptr; }, 5000));
    ASSERT_NE(shown(QStringLiteral("ifc3d.detachedNotice")), nullptr);
    QStringList texts;
    for (QLabel* label : shown(QStringLiteral("ifc3d.detachedNotice"))->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Das 3D-Modell ist im eigenen Fenster."));
    EXPECT_TRUE(texts.contains("Auswahl dort erscheint hier bei den Mengen."));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("ifc3d.panel"))->width(), Ifc3dPage::detachedPanelWidth);
    auto* detachButton = qobject_cast<QAbstractButton*>(shown(QStringLiteral("ifc3d.detach")));
    ASSERT_NE(detachButton, nullptr);
    EXPECT_EQ(detachButton->text(), "3D zurückholen");

    // The window's viewer reports "ready" and gets the page's state.
    std::unique_ptr<QWebSocket> viewer = connectWindow(*window);
    ASSERT_TRUE(viewer);
    QStringList commands;
    QObject::connect(viewer.get(), &QWebSocket::textMessageReceived, viewer.get(), [&](const QString& text) {
        commands << QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("cmd")).toString();
    });
    viewer->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
    // Only "measure" is waited for. The checks after it do not wait, so "view" has to arrive first
    // and "clip" before "measure".
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands.contains(QStringLiteral("measure")); }, 5000));
    EXPECT_TRUE(state->ready());
    EXPECT_TRUE(commands.contains(QStringLiteral("clip")));
    EXPECT_EQ(commands.first(), "view");
    // Every command of the page now goes to the window.
    commands.clear();
    press(QStringLiteral("ifc3d.view.fit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands.contains(QStringLiteral("fit")); }, 5000));

    // "3D zurückholen" in the notice: the window is told to close and the embedded view returns.
    const qint64 pid = browser.pid();
    // Emptied so that the wait below can only be met by commands sent after the button was
    // pressed.
    commands.clear();
    press(QStringLiteral("ifc3d.attach"));
    EXPECT_FALSE(state->detached());
    EXPECT_FALSE(DetachedProcess::running(pid));
    // The process is already gone at this point, but the message travels over the test's own
    // socket and arrives only once the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands.contains(QStringLiteral("closeWindow")); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->view() != nullptr; }, 5000));
    EXPECT_EQ(shown(QStringLiteral("ifc3d.detachedNotice")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("ifc3d.panel"))->width(), Ifc3dPage::panelWidth);
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
}

TEST_F(Ifc3dDetachTest, AWindowThatNeverCallsBackReturnsTheViewWithItsMessage)
{
    // The page takes the window it finds on its state.
    auto* window = new Bim3dExternalWindow(state->args().cacheFolder, state.get());
    // The fake browser does not connect to the window, so the timeout decides. At 300 ms it runs
    // out well within the 5 seconds of the wait below.
    window->setConnectTimeout(300);
    press(QStringLiteral("ifc3d.detach"));
    ASSERT_TRUE(state->detached());
    EXPECT_EQ(page->externalWindow(), window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->detached(); }, 5000));
    EXPECT_EQ(snacks, QStringList({"Das 3D-Fenster hat sich nicht gemeldet."}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->view() != nullptr; }, 5000));

    // A second detach starts anew: a new token and port.
    const QString firstToken = window->token();
    // Back to the normal timeout, or the second window could be given up before the checks below
    // have run.
    window->setConnectTimeout(Bim3dExternalWindow::connectTimeoutMs);
    press(QStringLiteral("ifc3d.detach"));
    ASSERT_TRUE(state->detached());
    EXPECT_NE(window->token(), firstToken);
    EXPECT_TRUE(window->isOpen());
}

TEST_F(Ifc3dDetachTest, ABrowserThatFailsKeepsThePageAttached)
{
    QFile script(browser.program());
    // Truncating keeps the file and its permissions, so the program is still found and executable;
    // only its interpreter is missing, and the start itself fails.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/nonexistent/sh\n");
    script.close();
    press(QStringLiteral("ifc3d.detach"));
    // Checked without a wait: the failed start has to be known by the time the click returns, and
    // the embedded view must not have been given up.
    EXPECT_FALSE(state->detached());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(
        snacks[0].startsWith(QStringLiteral("3D-Fenster konnte nicht geöffnet werden: chromium startet nicht: ")))
        << snacks[0].toStdString();
    EXPECT_NE(page->view(), nullptr);
}

TEST_F(Ifc3dDetachTest, ClosingThePageEndsTheBrowserAndTheServer)
{
    press(QStringLiteral("ifc3d.detach"));
    ASSERT_TRUE(state->detached());
    // Port and process id are read while the page still exists, since both are needed after it is
    // gone.
    const quint16 port = page->externalWindow()->port();
    // Shows that the server really listens beforehand; without this, the last check would also
    // pass if it had never started.
    ASSERT_TRUE(loopbackListening(port));
    const qint64 pid = browser.pid();
    ASSERT_GT(pid, 0);
    page.reset();
    // The test holds a share of the state as well, so it has to let go of it too before the
    // browser and the port are checked.
    state.reset();
    EXPECT_FALSE(DetachedProcess::running(pid));
    EXPECT_FALSE(loopbackListening(port));
}

} // namespace
