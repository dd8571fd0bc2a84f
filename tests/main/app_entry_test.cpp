/*
 * Runs the program's entry function inside the test process and checks which window opens, whether
 * the database is seeded and what is left on disk. Each run of the entry starts from a fresh data
 * folder and a reset database singleton, because the singleton outlives a run. A timer set before
 * the entry is called fires inside its event loop, where it inspects the windows and ends the
 * program. The signal test uses timers of its own and ends the program with SIGTERM instead.
 */
#include "main.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/plan/planviewer_storage.h"
#include "core/platform/window_launch.h"
#include "core/util/base64url.h"
#include "planviewer/page/plan_viewer_page.h"
#include "planviewer/support/session_state_access.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Runs the entry and notes the top-level windows it showed before its event loop ends.
QStringList runEntry(const QStringList& arguments)
{
    QStringList shown;
    QTimer::singleShot(100, [&] {
        // The windows are noted before any is closed. An entry reads "objectName|ClassName", so a
        // test can check its start or its end.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QMainWindow*>(w))
                shown << w->objectName() + QLatin1Char('|') + w->metaObject()->className();
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::quit();
    });
    zarnAppMain(arguments);
    return shown;
}

TEST(AppEntry, PlanViewerPayloadOpensTheDetachedWindowWithoutSeeding)
{
    ZarnTestEnv::freshAppData();
    ZarnDatabase::instance().resetForTests();
    // The payload is Base64url without padding. These 18 bytes need none, but another project id
    // could.
    const QString payload = QString::fromLatin1(Base64Url::encode(R"({"projectId":"p1"})")).remove(QLatin1Char('='));
    const QStringList shown = runEntry({QString::fromLatin1(WindowLaunch::planViewerFlag), payload});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith("detachedPlanViewer|"));
    EXPECT_EQ(ZarnDatabase::processKind(), ZarnProcessKind::planViewer);
    // The viewer loads the project's state from the database, but nothing is seeded.
    EXPECT_TRUE(ZarnDatabase::instance()
                    .database()
                    .scalar("SELECT value FROM app_metadata WHERE key = 'master_classification_version'")
                    .isNull());
    ZarnDatabase::instance().resetForTests();
}

TEST(AppEntry, UnreadablePayloadOpensTheSeededMainWindow)
{
    ZarnTestEnv::freshAppData();
    ZarnDatabase::instance().resetForTests();
    // Brackets are no Base64url characters, so the payload cannot be decoded and the start falls
    // back to the main window, which does seed.
    const QStringList shown = runEntry({QString::fromLatin1(WindowLaunch::planViewerFlag), QStringLiteral("[]")});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().endsWith("|ZarnovaMainWindow")) << shown.first().toStdString();
    EXPECT_EQ(ZarnDatabase::processKind(), ZarnProcessKind::main);
    EXPECT_EQ(ZarnDatabase::instance()
                  .database()
                  .scalar("SELECT value FROM app_metadata WHERE key = 'master_classification_version'")
                  .toString(),
              "V2");
    ZarnDatabase::instance().resetForTests();
}

TEST(AppEntry, SeedingFailureIsLoggedAndTheMainWindowStillOpens)
{
    ZarnTestEnv::freshAppData();
    ZarnDatabase::instance().resetForTests();
    // With a directory at that path SQLite cannot open the file, so seeding fails. The reset has
    // to come first, so that the path belongs to the new data folder.
    QDir().mkpath(ZarnDatabase::instance().databaseFile()); // a folder where the database belongs
    const QStringList shown = runEntry({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().endsWith("|ZarnovaMainWindow"));
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains("FEHLER") && log.contains("Masterklassifikation beim Start")) << log.toStdString();
    ZarnDatabase::instance().resetForTests();
}

TEST(AppEntry, SameProcessWindowOpensOnlyForKnownTypes)
{
    EXPECT_EQ(zarnOpenWindow(QStringLiteral("{\"type\":\"x\"}")), nullptr);
    QWidget* window = zarnOpenWindow(QStringLiteral(R"({"type":"documentWorkspace"})"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "detachedDocumentWorkspace");
    // No event loop runs here to close the window, so the test deletes it.
    delete window;
}

#ifndef Q_OS_WIN
// The edit timer changes the loaded document and schedules a save, and 100 ms later the process
// signals itself. The name can then be in the state file only if ending the program writes the
// waiting save.
TEST(AppEntry, TerminationSignalWritesTheSaveStillWaitingInItsTimer)
{
    ZarnTestEnv::freshAppData();
    ZarnDatabase::instance().resetForTests();
    const QString projectId = QStringLiteral("p-signal");
    const QString payload =
        QString::fromLatin1(Base64Url::encode(R"({"projectId":"p-signal"})")).remove(QLatin1Char('='));
    bool pendingAtSignal = false;
    QTimer edit;
    edit.setInterval(10);
    QObject::connect(&edit, &QTimer::timeout, [&] {
        PlanViewerPage* page = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!page)
                page = w->findChild<PlanViewerPage*>();
        }
        // The page appears and loads only after the entry has started, so the timer keeps polling
        // until both are done.
        if (!page || !page->session().state().loaded)
            return;
        edit.stop();
        arrangeDocument(page->session()).projectDisplayName = QStringLiteral("Schule Nord");
        page->session().scheduleSave();
        // The page could be gone after the delay, hence the QPointer.
        QTimer::singleShot(100, [&pendingAtSignal, page = QPointer<PlanViewerPage>(page)] {
            // Proves that the save was still waiting. Had its timer fired within the 100 ms, the
            // file would say nothing about the signal.
            pendingAtSignal = page && page->session().savePending();
            ::kill(::getpid(), SIGTERM);
        });
    });
    edit.start();
    QTimer giveUp; // a signal that never arrives must not hang the run
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QApplication::quit(); });
    giveUp.start(15000);

    EXPECT_EQ(zarnAppMain({QString::fromLatin1(WindowLaunch::planViewerFlag), payload}), 0);
    // A single-shot timer is inactive once it has fired, so an active one means the run ended
    // before the 15 seconds were up.
    EXPECT_TRUE(giveUp.isActive()) << "the run ended without the signal";
    EXPECT_TRUE(pendingAtSignal);
    QFile state(ZarnDatabase::instance().dataDirectory() + QLatin1Char('/') +
                PlanviewerStorage::stateFileName(projectId));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(ZarnJson::parse(state.readAll())["projectDisplayName"], "Schule Nord");
    ZarnDatabase::instance().resetForTests();
}
#endif

} // namespace
