// The training action as the administration's entry runs it, on a fresh data folder each round:
// the backup, the setting, the copied files, the workspace save and the whole seeding of the
// packed scenario, up to the dialog with the last log line.
//
//   bench_core training_project [--rounds=N]   the median of N runs (default 3)
//
// Target: under 30 s.
#include "bench_env.h"
#include "bench_timing.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/training/training_project_seeder.h"
#include "core/util/zarn_task.h"
#include "modules.h"
#include "shell/admin/shell_training.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int roundsFrom(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            return std::max(1, std::atoi(argv[i] + 9));
    return 3;
}

// The lines of the log dialog on screen.
int shownLines()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"demo.log" && widget->isVisible())
            return int(widget->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^demo\\.log\\.line"))).size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZARNOVA_UI_TEST", "1");
    QApplication app(argc, argv);
    if (!TrainingProjectSeeder::installBundled(QCoreApplication::applicationDirPath())) {
        std::printf("schulung.rcc is not beside the benchmark\n");
        return 1;
    }
    const int rounds = roundsFrom(argc, argv);
    std::vector<double> times;
    int lines = 0;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir(ZarnBenchEnv::isolatedRoot + QStringLiteral("/training-XXXXXX"));
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        ZarnDatabase::instance().resetForTests();
        qputenv("APPDATA", dir.path().toUtf8());
        auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
        bool loaded = false;
        state->loadWorkspace([&] { loaded = true; });
        if (!ZarnBenchTiming::waitUntil([&] { return loaded; })) {
            std::printf("the workspace did not load\n");
            return 1;
        }
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        ShellTraining::createTrainingProject(*state, [&] { done = true; });
        if (!ZarnBenchTiming::waitUntil([&] { return done; })) {
            std::printf("the training project was not built in time\n");
            return 1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        lines = shownLines();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"demo.log")
                widget->close();
        state.reset();
        ZarnAsync::waitForIdle();
    }
    const double ms = ZarnBenchTiming::median(times);
    std::printf("training project from the backup to the log (%d lines): %8.1f ms (median of %d)\n", lines, ms, rounds);
    const bool met = ms < 30000 && lines > 0;
    std::printf("  target (under 30 s, the log shown): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
