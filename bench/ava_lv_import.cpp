// The AVA page's LV list: storing a large file import and showing many LVs.
//
//   bench_ava_lv_import                 every figure with its median
//   --rounds=N                          repetitions, the median counts (default 3)
//
// Goals: storing a read file of 10,000 positions (the new LV, its rows, its mask and the archived
// file with its record, in one transaction on the database worker) under 2 s; the LV list of 500
// LVs, from the list's query until its table is painted, under 100 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/controlling/ava_lv_import_store.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_lv_list_stage.h"
#include "costs/ava_page_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// 20 titles of 10 subtitles with 50 positions each.
AvaImportResult largeFile()
{
    // The nodes form one flat list in file order: a title, its first subtitle, that subtitle's
    // positions, then the next subtitle. That makes 20 + 200 + 10,000 = 10,220 nodes, the row
    // count printed at the end.
    AvaImportResult result;
    result.maskSpec = QStringLiteral("1122PPPP/10");
    result.standardProfileCode = QStringLiteral("DE_DIN");
    result.formatCode = QStringLiteral("GAEB_DA_XML");
    result.formatLabel = QStringLiteral("GAEB DA XML");
    result.title = QStringLiteral("LV 7 - Rohbau");
    for (int t = 1; t <= 20; ++t) {
        result.nodes.append({QStringLiteral("title"),
                             QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')),
                             QStringLiteral("Titel %1").arg(t),
                             {},
                             std::nullopt,
                             {},
                             std::nullopt,
                             0,
                             QStringLiteral("normal")});
        for (int s = 1; s <= 10; ++s) {
            result.nodes.append({QStringLiteral("subtitle"),
                                 QStringLiteral("%1.%2").arg(t).arg(s),
                                 QStringLiteral("Untertitel %1").arg(s),
                                 {},
                                 std::nullopt,
                                 {},
                                 std::nullopt,
                                 1,
                                 QStringLiteral("normal")});
            // Numbers rise in tens: the third position of title 2, subtitle 4 is 2.4.30, with
            // quantity 3 and 45.5 after the unit. The number before "normal" follows the nesting:
            // 0 for titles, 1 for subtitles, 2 here.
            for (int p = 1; p <= 50; ++p)
                result.nodes.append(
                    {QStringLiteral("position"), QStringLiteral("%1.%2.%3").arg(t).arg(s).arg(p * 10),
                     QStringLiteral("Mauerwerk aus Hochlochziegeln, Wandstärke 25 cm, Position %1").arg(p),
                     QStringLiteral("Langtext der Position mit Angaben zu Material und Ausführung."), double(p),
                     QStringLiteral("m2"), 42.5 + p, 2, QStringLiteral("normal")});
        }
    }
    result.diagnostics.append({QStringLiteral("info"), QStringLiteral("STRUCTURAL_CHECK"), QStringLiteral("geprüft")});
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, because Qt chooses its platform plugin while that object
    // is constructed.
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    int rounds = 3;
    // The 9 is the length of "--rounds=". Text that is no number makes atoi return 0, which max
    // lifts to 1, so the medians have at least one time to work on. If the option is repeated, the
    // last one counts.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    ZarnDatabase& database = ZarnDatabase::instance();
    const QString project = QStringLiteral("bench");
    // Ignoring a conflict lets the program start again on a database that already has the project.
    database.database().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, "
                                               "created_at, updated_at) VALUES (?, '26-001', 'Bench', 0, 'x', 'x')"),
                                {project});
    const AvaImportResult file = largeFile();
    // These 4 MiB stand beside the rows in the request. They need not parse, since the rows are
    // handed over ready made.
    const QByteArray bytes(4 * 1024 * 1024, 'x');
    std::vector<double> stores;
    QObject receiver;
    for (int round = 0; round < rounds; ++round) {
        const AvaLvImportRequest request{project, QStringLiteral("rohbau.x83"), bytes,
                                         file,    QStringLiteral("DE_DIN"),     std::nullopt};
        bool done = false;
        QElapsedTimer timer;
        // Started before the job is queued, so the figure covers the hand-over, the store and the
        // way back to this thread.
        timer.start();
        // The job captures the request by value and so has its own copy on the worker. The
        // callbacks refer to done in this round's scope, so the round must not end before one of
        // them has run.
        ZarnAsync::run(
            &receiver, [request] { return AvaLvImportStore(ZarnDatabase::instance()).store(request); },
            [&](ZarnRow) { done = true; },
            [&](std::exception_ptr) {
                std::fprintf(stderr, "storing failed\n");
                // Failure sets the flag too; otherwise the wait below would not end.
                done = true;
            });
        ZarnBenchTiming::waitUntil([&] { return done; });
        // Dividing nanoseconds keeps the fraction of a millisecond that elapsed() would drop.
        stores.push_back(timer.nsecsElapsed() / 1e6);
    }

    // 500 LVs of the project, each with a few rows.
    CostControllingRepository costs(database);
    // Counts what the project already holds, the imports stored above included. With 3 LVs present
    // the loop runs from 3 to 499 and adds 497, which gives the exact 500 rows the wait on the
    // table looks for.
    const qint64 before = costs.avaTenders(project).size();
    database.database().transaction([&](ZarnExecutor&) {
        for (qint64 i = before; i < 500; ++i) {
            const QString id = costs
                                   .createManualAvaTender(project, QStringLiteral("DE_DIN"),
                                                          QStringLiteral("Leistungsverzeichnis %1").arg(i))
                                   .text(QStringLiteral("id"));
            for (int p = 0; p < 3; ++p)
                costs.createAvaLvNode(id, QStringLiteral("position"), QString::number(p), QStringLiteral("Pos"), 2.0,
                                      QStringLiteral("m"), 10.0);
        }
    });
    std::vector<double> lists;
    for (int round = 0; round < rounds; ++round) {
        // Each round gets a fresh state and stage, so none starts with a list loaded earlier. The
        // state is declared first and therefore outlives the stage built on it.
        AvaPageState state({project, QStringLiteral("26-001"), QStringLiteral("Bench")});
        QElapsedTimer timer;
        timer.start();
        AvaLvListStage stage(state);
        stage.resize(1280, 800);
        stage.show();
        ZarnBenchTiming::waitUntil([&] { return stage.table() && stage.table()->model()->rowCount() == 500; });
        // Rows in the model are not enough: a valid index at this point shows that the view has
        // laid out a row there.
        ZarnBenchTiming::waitUntil([&] { return stage.table()->indexAt(QPoint(10, 10)).isValid(); });
        // grab() renders the widget before it returns, so the time taken next includes the
        // painting even when no screen is attached.
        const QPixmap shown = stage.grab();
        lists.push_back(timer.nsecsElapsed() / 1e6);
        if (shown.isNull())
            std::fprintf(stderr, "nothing painted\n");
    }
    std::printf("store an import of %lld rows (10,000 positions): median %.0f ms (goal < 2000 ms)\n",
                static_cast<long long>(file.nodes.size()), ZarnBenchTiming::median(stores));
    std::printf("LV list of 500 LVs, query to painted table: median %.1f ms (goal < 100 ms)\n",
                ZarnBenchTiming::median(lists));
    return 0;
}
