/*
 * Checks when a window system counts as reachable, judged from the display environment variables.
 * Each case sets up its own environment, asks ZarnPlatform::displayReachable() and puts the old
 * variables back. The Wayland side is played by a local socket the test opens itself, the X side
 * by a display number nobody serves or, where Xvfb is installed, by a real server started for the
 * test.
 */
#include "core/platform/display_probe.h"

#include "support/test_env.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>

namespace {

// A case may set only variables named here; another one would neither be cleared before the case
// nor put back after it.
const char* const displayVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                        "XDG_RUNTIME_DIR"};

// Sets exactly the given display variables for one case and puts the old ones back.
class DisplayEnvironment {
public:
    explicit DisplayEnvironment(const std::map<QByteArray, QByteArray>& values)
    {
        for (const char* name : displayVariables) {
            // Set but empty differs from not set, so an empty value is saved too and the
            // destructor restores it instead of removing the variable.
            if (qEnvironmentVariableIsSet(name))
                m_saved[name] = qgetenv(name);
            qunsetenv(name);
        }
        for (const auto& [name, value] : values)
            qputenv(name.constData(), value);
    }
    ~DisplayEnvironment()
    {
        for (const char* name : displayVariables) {
            auto it = m_saved.find(name);
            if (it != m_saved.end())
                qputenv(name, it->second);
            else
                qunsetenv(name);
        }
    }

private:
    std::map<QByteArray, QByteArray> m_saved;
};

// An X display number nobody serves.
QByteArray unservedDisplay()
{
    // Looks for both the socket and the lock file of each number from 99 up, so a server that left
    // just one of them also rules the number out.
    for (int n = 99;; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return ":" + QByteArray::number(n);
    }
}

} // namespace

TEST(DisplayProbe, ReachableOnlyWhenTheChosenWindowSystemAnswers)
{
    const QString runtime = ZarnTestEnv::freshDir(QStringLiteral("runtime"));
    QLocalServer compositor;
    ASSERT_TRUE(compositor.listen(runtime + QStringLiteral("/wayland-test")));
    const QByteArray socket = compositor.fullServerName().toUtf8();
    const QByteArray noX = unservedDisplay();
    struct Case {
        const char* what;
        std::map<QByteArray, QByteArray> env;
        bool reachable;
    };
    // A named platform decides alone: with xcb chosen, the open Wayland socket does not help. In a
    // list one entry that works is enough, as offscreen after xcb. The socket behind the Wayland
    // cases only listens and never speaks the protocol.
    const Case cases[] = {
        {"nothing set", {}, false},
        {"X display without a server", {{"DISPLAY", noX}}, false},
        {"xcb chosen, no server", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", noX}}, false},
        {"offscreen needs no server", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", noX}}, true},
        {"minimal with options", {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, true},
        {"Wayland socket by path", {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", noX}}, true},
        {"Wayland socket in the runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", runtime.toUtf8()}},
         true},
        {"Wayland name without a socket",
         {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime.toUtf8()}},
         false},
        {"Wayland socket handed over", {{"WAYLAND_SOCKET", "3"}}, true},
        {"list, none answers", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", noX}}, false},
        {"list falls back to offscreen", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", noX}}, true},
        {"xcb chosen, Wayland does not count", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", socket}}, false},
    };
    for (const Case& c : cases) {
        DisplayEnvironment env(c.env);
        EXPECT_EQ(ZarnPlatform::displayReachable(), c.reachable) << c.what;
    }
}

TEST(DisplayProbe, RunningXServerIsReachable)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess server;
    // The server picks a free display and writes its number to standard output once it listens.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    // Output may come in pieces, so the number is complete only with its newline; ten seconds
    // without new output end the wait.
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();
    {
        DisplayEnvironment env({{"DISPLAY", ":" + number.trimmed()}});
        EXPECT_TRUE(ZarnPlatform::displayReachable());
    }
    server.terminate();
    server.waitForFinished(5000);
}
