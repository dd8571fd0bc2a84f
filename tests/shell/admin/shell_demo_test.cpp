/*
 * Drives the creation of the demo project through its question and the log dialog that follows.
 * The answer is arranged before the call that asks, by a timer that waits for a modal window.
 * Results are checked in the workspace, in the database and by counting backup files. The log is
 * searched among the application's top-level windows, so a test closes its log before it ends.
 */
#include "modules.h"
#include "shell/admin/shell_demo.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/zarn_database.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Returns a state whose workspace has finished loading. It uses EXPECT because ASSERT cannot leave
// a function that returns a value.
std::unique_ptr<ZarnovaShellState> demoState()
{
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    bool done = false;
    state->loadWorkspace([&] { done = true; });
    EXPECT_TRUE(ShellTest::settle([&] { return done; }));
    return state;
}

// Presses the button of that name in the next modal dialog.
void answerDemoWith(const QString& buttonName)
{
    // The timer has no parent and frees itself once the button is found. Until then it looks again
    // every 10 ms, since the dialog opens only after this function has returned.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, buttonName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* button = modal->findChild<QPushButton*>(buttonName)) {
            // deleteLater keeps the timer, and with it this lambda and its captures, alive until
            // control is back in the event loop, so the click can still run.
            timer->deleteLater();
            button->click();
        }
    });
    timer->start();
}

// Returns the log window or null. Hidden windows stay in the list of top-level widgets until they
// are destroyed, hence the check for visibility.
QDialog* shownLog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("demo.log") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

// Collects the lines by name prefix and keeps the bullets, which the tests compare as well.
QStringList logLines(QDialog* dialog)
{
    QStringList lines;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->objectName().startsWith(QStringLiteral("demo.log.line")))
            lines << label->text();
    return lines;
}

// Counts files, so a test can tell one backup from two. The wildcards allow further text before
// and after the fixed reason.
int demoBackups()
{
    return int(QDir(ZarnDatabase::instance().backupDirectory())
                   .entryList({QStringLiteral("zarnova_*_before_demo_project*.sqlite.bak")}, QDir::Files)
                   .size());
}

// The same call is answered first with cancel and then with create, so the unchanged state after
// the first is also the starting point of the second.
TEST(ShellDemo, CancelWritesNothingAndCreateShowsTheLogWithABulletPerLine)
{
    ShellTest::freshStart();
    auto state = demoState();
    state->setShown(true);
    const QString active = state->workspace().activeProjectId();

    answerDemoWith(QStringLiteral("demo.create.cancel"));
    bool done = false;
    ShellDemo::createDemoProject(*state, [&] { done = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return done; }));
    EXPECT_EQ(demoBackups(), 0);
    EXPECT_EQ(state->workspace().activeProjectId(), active);
    EXPECT_FALSE(state->workspace().findProject(QStringLiteral("demo-musterprojekt")));
    // Asks the database directly, because the workspace check above covers only what is held in
    // memory.
    EXPECT_EQ(ZarnDatabase::instance()
                  .database()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'demo-musterprojekt'"))
                  .toInt(),
              0);

    answerDemoWith(QStringLiteral("demo.create.ok"));
    done = false;
    ShellDemo::createDemoProject(*state, [&] { done = true; });
    ASSERT_TRUE(ShellTest::settle([&] { return done; }));
    EXPECT_EQ(demoBackups(), 1);
    EXPECT_EQ(state->workspace().activeProjectId(), QStringLiteral("demo-musterprojekt"));
    QDialog* log = shownLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Musterprojekt angelegt"));
    const QStringList lines = logLines(log);
    // Makes sure that first() and last() below have a line to return.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines.first(), QStringLiteral("• Firmen: Bauherr und Planer angelegt"));
    EXPECT_EQ(lines.last(), QStringLiteral("• Bautagebuch: Eintrag für heute"));
    log->close();
}

TEST(ShellDemo, AnEmptyLogShowsItsTitleAndTheButtonOnly)
{
    ShellTest::freshStart();
    auto state = demoState();
    ShellDemo::showDemoLog(*state, {}, QStringLiteral("Schulungsprojekt angelegt"));
    QDialog* log = nullptr;
    // The lambda stores the window it finds in log, so the wait also delivers the pointer used
    // below.
    ASSERT_TRUE(ShellTest::settle([&] { return (log = shownLog()) != nullptr; }));
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Schulungsprojekt angelegt"));
    EXPECT_TRUE(logLines(log).isEmpty());
    EXPECT_TRUE(log->findChild<QPushButton*>(QStringLiteral("demo.log.ok")));
    log->close();
}

} // namespace
