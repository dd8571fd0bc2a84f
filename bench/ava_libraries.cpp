// The standard book installation and the library detail over a large book.
//
//   bench_ava_libraries                 every figure with its median
//   --rounds=N                          repetitions, the median counts (default 3)
//
// Goals: installing a book of 20,000 nodes (unzip, read, store in one transaction; on a task
// worker, off the UI thread) under 3 s; the detail view of that library, from its nodes reaching
// the UI thread to the first paint of the node list, under 100 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_task.h"
#include "costs/ava_library_stage.h"
#include "costs/ava_page_state.h"
#include "costs/ava_standard_libraries.h"
#include "support/ava_book_fixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    // 20 LGs of 10 ULGs with 99 positions each: 20,020 nodes.
    const QByteArray archive =
        AvaBookFixture::archive(QStringLiteral("LB-HB-023-2021.onlb"), AvaBookFixture::book("Hochbau", 20, 10, 99));
    ZarnDatabase& database = ZarnDatabase::instance();
    const AvaStandardLibrary book = AvaStandardLibraries::books().first();
    std::vector<double> installs;
    for (int round = 0; round < rounds; ++round) {
        database.database().execute(QStringLiteral("DELETE FROM ava_library_nodes"));
        database.database().execute(QStringLiteral("DELETE FROM ava_libraries"));
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        QObject receiver;
        ZarnTask::run(
            &receiver,
            [archive, book] {
                return AvaStandardLibraries([archive](const QString&) { return std::optional<QByteArray>(archive); })
                    .install(book);
            },
            [&](bool) { done = true; }, [&](std::exception_ptr) { done = true; });
        ZarnBenchTiming::waitUntil([&] { return done; });
        installs.push_back(timer.nsecsElapsed() / 1e6);
    }
    const ZarnRow library = CostControllingRepository(database).avaLibraries().first();
    const qint64 nodes = library.int64(QStringLiteral("node_count"));

    std::vector<double> loads;
    std::vector<double> paints;
    for (int round = 0; round < rounds; ++round) {
        AvaPageState state({QStringLiteral("bench"), {}, {}});
        state.openLibraryDetail(library);
        QElapsedTimer timer;
        timer.start();
        AvaLibraryStage stage(state);
        stage.resize(1000, 760);
        stage.show();
        QListView* list = stage.nodeList();
        ZarnBenchTiming::waitUntil([&] { return list->model()->rowCount() == nodes; });
        loads.push_back(timer.nsecsElapsed() / 1e6);
        // From the rows in the model until the first rows are laid out and painted.
        QElapsedTimer paint;
        paint.start();
        ZarnBenchTiming::waitUntil([&] { return list->indexAt(QPoint(10, 10)).isValid(); });
        const QPixmap shown = list->viewport()->grab();
        paints.push_back(paint.nsecsElapsed() / 1e6);
        if (shown.isNull())
            std::fprintf(stderr, "nothing painted\n");
    }
    std::printf("install, %lld nodes: median %.0f ms (goal < 3000 ms)\n", static_cast<long long>(nodes),
                ZarnBenchTiming::median(installs));
    std::printf("detail, nodes read and handed over: median %.0f ms\n", ZarnBenchTiming::median(loads));
    std::printf("detail, first paint of the node list: median %.1f ms (goal < 100 ms)\n",
                ZarnBenchTiming::median(paints));
    return 0;
}
