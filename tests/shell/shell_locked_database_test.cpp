#include "assistant/project_ask_panel.h"
#include "shell/admin/shell_training.h"
#include "shell/shell_main_window.h"
#include "shell/training_test_support.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/workspace/workspace_repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace ShellTest;
using namespace TrainingTest;

namespace {

using Clock = std::chrono::steady_clock;

// Another connection to the database file holds its write lock for a while, as a second program
// on the same file would.
class WriteLock {
public:
    explicit WriteLock(std::chrono::milliseconds hold)
        : m_thread([this, hold, file = ZarnDatabase::instance().databaseFile().toStdString()] {
              sqlite3* db = nullptr;
              if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                  m_locked = true;
                  std::this_thread::sleep_for(hold);
                  m_releasing = Clock::now();
                  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
              }
              sqlite3_close(db);
              m_done = true;
          })
    {
        while (!m_locked && !m_done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WriteLock() { m_thread.join(); }

    bool locked() const { return m_locked; }
    // When the lock began to end; read after done().
    Clock::time_point releasing() const { return m_releasing; }
    bool done() const { return m_done; }

private:
    std::atomic<bool> m_locked{false};
    std::atomic<bool> m_done{false};
    Clock::time_point m_releasing;
    std::thread m_thread;
};

// The longest pause between two ticks of a 15 ms timer on the UI thread.
class TickGaps {
public:
    TickGaps()
    {
        m_timer.setInterval(15);
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start();
    }
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Runs the event loop (never waiting on a worker) until `done` holds or 15 s pass.
bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

ProjectAskPanel* askPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<ProjectAskPanel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

bool lists(const ProjectAskPanel& panel, const QString& title)
{
    return std::any_of(panel.items().begin(), panel.items().end(),
                       [&](const AskItem& item) { return item.title == title; });
}

int trainingProjects(const ZarnovaShellState& state)
{
    return int(std::count_if(state.projects.begin(), state.projects.end(),
                             [](const ProjectInfo& p) { return p.id == TrainingProjectSeeder::projectId(); }));
}

// Half the two seconds a window waiting on the lock would stand still: a machine at twice its
// cores' load stretches the redraws after the creation past 300 ms (seen once in 20 runs), while a
// wait on the lock would still show as the whole hold.
constexpr qint64 longestPauseMs = 1000;
constexpr std::chrono::milliseconds holdLock{2000};

} // namespace

TEST(ShellLockedDatabase, QuestionsAndTrainingWaitForTheLockWhileTheWindowKeepsRunning)
{
    freshStart();
    SeederInstalled seeder;
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    WorkspaceRepository settings(ZarnDatabase::instance());
    ProjectIssueRepository issues(ZarnDatabase::instance());
    settings.writeAppSetting(QStringLiteral("cloud.not_auto_shared"), QStringLiteral(R"(["p-a"])"));
    NewProjectIssue defect;
    defect.projectId = state.activeProjectId;
    defect.kind = ProjectIssueKind::defect;
    defect.title = QStringLiteral("Riss in Wand");
    issues.create(defect);
    ZarnAsync::waitForIdle();

    // A creation: its writes wait for the lock.
    {
        WriteLock lock(holdLock);
        ASSERT_TRUE(lock.locked());
        TickGaps gaps;
        std::optional<Clock::time_point> created;
        ShellTraining::createTrainingProject(state, [&] { created = Clock::now(); });
        ASSERT_TRUE(pumpUntil([&] { return created && lock.done(); }));
        EXPECT_LT(gaps.longest(), longestPauseMs);
        EXPECT_GT(*created, lock.releasing());
    }
    EXPECT_EQ(trainingProjects(state), 1);
    EXPECT_EQ(state.activeProjectId, TrainingProjectSeeder::projectId());
    EXPECT_EQ(settings.readAppSetting(QStringLiteral("cloud.not_auto_shared")),
              QStringLiteral(R"(["p-a","zarnova-schulung"])"));

    // A reset, then the question panel on the first project: the panel's read queues behind the
    // purge, which waits for the lock; then the training project is built again.
    const QString first = state.projects.first().id;
    state.redraw([&] { state.activeProjectId = first; });
    defect.projectId = TrainingProjectSeeder::projectId();
    defect.title = QStringLiteral("Übung");
    issues.create(defect);
    ZarnAsync::waitForIdle();
    const int reports = reportsShown();
    {
        WriteLock lock(holdLock);
        ASSERT_TRUE(lock.locked());
        TickGaps gaps;
        answerWith(QStringLiteral("training.reset"));
        ShellTraining::openTrainingProject(state);
        ProjectAskPanel::openProjectAsk(state, QStringLiteral(" Offene Mängel "));
        std::optional<Clock::time_point> asked;
        std::optional<Clock::time_point> rebuilt;
        ASSERT_TRUE(pumpUntil([&] {
            if (!asked && askPanel())
                asked = Clock::now();
            if (!rebuilt && reportsShown() > reports)
                rebuilt = Clock::now();
            return asked && rebuilt && lock.done();
        }));
        EXPECT_LT(gaps.longest(), longestPauseMs);
        EXPECT_GT(*asked, lock.releasing());
        EXPECT_GT(*rebuilt, lock.releasing());
    }
    ProjectAskPanel* panel = askPanel();
    EXPECT_EQ(panel->question(), "Offene Mängel");
    EXPECT_TRUE(lists(*panel, QStringLiteral("Riss in Wand")));
    delete panel;
    EXPECT_EQ(trainingProjects(state), 1);
    EXPECT_EQ(state.activeProjectId, TrainingProjectSeeder::projectId());
    EXPECT_TRUE(issues.list(TrainingProjectSeeder::projectId()).isEmpty()) << "the old exercise is gone";
}
