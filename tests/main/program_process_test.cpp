/*
 * Runs the built program as a child process on non-Windows systems and judges it from outside: by
 * exit status, standard error, log text and files on disk. Each start gets a fresh app data
 * directory through APPDATA and an environment stripped of the test run's display settings, to
 * which a test adds back the one it needs. The signal test follows the log to learn when the
 * program is up, since the two processes share nothing but files and pipes.
 */
#include "core/plan/planviewer_storage.h"
#include "core/platform/window_launch.h"
#include "core/util/base64url.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN

// The program itself, started as the user's desktop would start it.
namespace {

QProcessEnvironment environmentWith(const QString& appData)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // HOME and XDG of this test run
    env.insert(QStringLiteral("APPDATA"), appData);
    // An inherited platform or display would decide the outcome: with offscreen left in place, the
    // start without a display would find a platform after all.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Reads the files anew on each call, so it can be polled while the program writes. Before the log
// directory exists the result is simply empty.
QString logText(const QString& appData)
{
    QString text;
    QDirIterator it(appData + QStringLiteral("/ZARNOVA/logs"), {QStringLiteral("*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

TEST(ProgramProcess, UnreachableDisplayEndsWithOneAndSaysSoInGerman)
{
    // An X server on display 99 listens at this socket; with one there the display would be
    // reachable.
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X99")))
        GTEST_SKIP() << "a server runs on :99";
    QProcess program;
    QProcessEnvironment env = environmentWith(ZarnTestEnv::freshAppData());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZARN_APP_EXE), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()),
              "ZARNOVA: Kein Bildschirm gefunden, das Hauptfenster kann nicht geöffnet werden.\n");
}

TEST(ProgramProcess, SigtermEndsTheMainWindowAndTheDetachedViewerInOrder)
{
    // The JSON has 24 bytes, which Base64 turns into 32 characters without padding; an id of
    // another length could need '=' at the end, which is taken off here.
    const QString payload =
        QString::fromLatin1(Base64Url::encode(R"({"projectId":"p-signal"})")).remove(QLatin1Char('='));
    struct Case {
        QStringList arguments;
        QString readyLine; // the log line after which the window is up
        bool viewer;
    };
    const Case cases[] = {
        {{}, QStringLiteral("ZARNOVA entry arguments"), false},
        {{QString::fromLatin1(WindowLaunch::planViewerFlag), payload},
         QStringLiteral("Planviewer: Zustand gelesen"),
         true},
    };
    for (const Case& c : cases) {
        const QString appData = ZarnTestEnv::freshAppData();
        QProcess program;
        QProcessEnvironment env = environmentWith(appData);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ZARN_APP_EXE), c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return logText(appData).contains(c.readyLine); }, 30000))
            << logText(appData).toStdString();
        const QString stateFile =
            appData + QStringLiteral("/ZARNOVA/") + PlanviewerStorage::stateFileName(QStringLiteral("p-signal"));
        ASSERT_FALSE(QFile::exists(stateFile)) << "nothing was edited before the signal";
        program.terminate(); // SIGTERM, as at log-out
        ASSERT_TRUE(program.waitForFinished(30000)) << c.viewer;
        // A process killed by the signal itself would be reported as CrashExit, so a normal exit
        // shows that the program handled SIGTERM.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << c.viewer;
        EXPECT_TRUE(logText(appData).contains("Beenden angefordert (Signal 15)")) << c.viewer;
        // The viewer's closing save ran: its state is on disk.
        if (c.viewer) {
            EXPECT_TRUE(QFile::exists(stateFile));
        }
    }
}

#endif
