// The LV store on a tender of 10,030 rows in four levels (5 titles, 5 subtitles each, 4 sections
// each, 99 positions each, long texts of ~400 characters), as the LV editor drives it.
//
//   bench_lv_store        every figure, medians of several rounds
//   --ordered-only        the reading figures alone (for a profiler)
//   --positions-only      the AVA source's positions alone (for a profiler)
//
// Goals: `ordered` under 60 ms (with its ratio to the sqlite3 shell on the same SELECT, the two
// timed in turns); an insert at the top under 400 ms; renumber under 500 ms; restore under 1 s;
// deleting a title of 2,006 rows under 300 ms; the AVA source's positions of 20 tenders × 2,000
// positions under 150 ms (with its ratio to the shell in turns as well).
#include "bench_env.h"
#include "bench_lv_seed.h"
#include "bench_sqlite_shell.h"
#include "bench_timing.h"
#include "core/ava/oz_mask.h"
#include "core/data/ava/ava_lv_source.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using BenchLvSeed::longText;
using BenchLvSeed::seedLv;
using ZarnBenchTiming::timedMs;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool orderedOnly = argc > 1 && std::strcmp(argv[1], "--ordered-only") == 0;
    const bool positionsOnly = argc > 1 && std::strcmp(argv[1], "--positions-only") == 0;
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-lv");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    CostControllingRepository costs(database);
    AvaLvStructureRepository structure(database);
    const QString tenderId =
        costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("LV")).text(QStringLiteral("id"));
    db.transaction([&](ZarnExecutor& tx) { seedLv(tx, tenderId, 5, 5, 4, 99); });
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const ZarnRows snapshot = AvaLvNode::toRows(structure.ordered(tenderId));
    std::printf("LV of %lld rows\n", qlonglong(snapshot.size()));

    if (!positionsOnly) {
        const QString select =
            QStringLiteral("SELECT * FROM ava_lv_nodes WHERE tender_id = '%1' ORDER BY sort_order, id;").arg(tenderId);
        // In turns with the shell on the same SELECT, so that a change of the machine's speed falls on both.
        const ShellPairing ordered = pairedWithShell(db.path(), select, 9, [&] { structure.ordered(tenderId); });
        AvaLvNodes kept;
        const double orderedKept = timedMs(
            9, [&] { kept = structure.ordered(tenderId); }, [&] { kept.clear(); });
        // What a caller pays that still wants the rows as maps (the undo snapshots, the probe's JSON).
        const double orderedRows = timedMs(9, [&] { AvaLvNode::toRows(structure.ordered(tenderId)); });
        // The same statement stepped with every value read, but into no row maps.
        const double stepped = timedMs(9, [&] {
            qsizetype bytes = 0;
            db.forEach(QStringLiteral("SELECT * FROM ava_lv_nodes WHERE tender_id = ? ORDER BY sort_order, id"),
                       {tenderId}, [&](const ZarnRowView& row) {
                           for (int i = 0; i < row.columnCount(); ++i)
                               bytes += row.value(i).isNull() ? 0 : 1;
                       });
            if (bytes == 0)
                std::printf("no values\n");
        });
        std::printf("ordered: median %.1f ms (goal < 60 ms); without freeing the rows %.1f ms; the statement's "
                    "values without row maps %.1f ms; ordered as row maps %.1f ms\n",
                    ordered.programMs, orderedKept, stepped, orderedRows);
        printShellPairing("ordered", ordered);

        if (orderedOnly)
            return 0;

        LvDraft draft;
        draft.shortText = QStringLiteral("Neue Position");
        draft.longText = longText;
        draft.quantity = 1;
        draft.unit = QStringLiteral("m2");
        QString inserted;
        const double insertTop = timedMs(
            5, [&] { inserted = structure.insert(tenderId, 0, {draft}).front(); },
            [&] { structure.deleteBlock(tenderId, inserted); });
        std::printf("insert at the top: median %.1f ms (goal < 400 ms)\n", insertTop);

        const OzMask tens = OzMask::parse(QStringLiteral("112233PPPP/10"));
        const OzMask fives = OzMask::parse(QStringLiteral("112233PPPP/5"));
        int round = 0;
        const double renumber = timedMs(5, [&] { structure.renumber(tenderId, ++round % 2 ? fives : tens); });
        std::printf("renumber, every number changing: median %.1f ms (goal < 500 ms)\n", renumber);
        structure.restore(tenderId, snapshot);

        const QString firstTitle = snapshot.front().text(QStringLiteral("id"));
        int deleted = 0;
        const double deleteTitle = timedMs(
            5, [&] { deleted = structure.deleteBlock(tenderId, firstTitle); },
            [&] { structure.restore(tenderId, snapshot); });
        std::printf("delete a title of %d rows: median %.1f ms (goal < 300 ms)\n", deleted, deleteTitle);

        const double restore = timedMs(
            5, [&] { structure.restore(tenderId, snapshot); }, [&] { structure.deleteBlock(tenderId, firstTitle); });
        std::printf("restore after deleting a title: median %.1f ms (goal < 1000 ms)\n", restore);
        structure.restore(tenderId, snapshot);
    }

    // The plan viewer's AVA source: 20 tenders of 2,000 positions each (one title, 20 sections of 99).
    const QString sourceProject = QStringLiteral("bench-source");
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-2', 'Quelle', 0, ?, ?)"),
               {sourceProject, now, now});
    db.transaction([&](ZarnExecutor& tx) {
        for (int t = 0; t < 20; ++t) {
            const QString id =
                CostControllingRepository(database)
                    .createManualAvaTender(sourceProject, QStringLiteral("DE_DIN"), QStringLiteral("Los %1").arg(t))
                    .text(QStringLiteral("id"));
            seedLv(tx, id, 1, 1, 20, 100);
        }
    });
    StoredAvaLvSource source(database);
    qsizetype count = 0;
    // The source's statement as it runs it, in turns with the source.
    const ShellPairing positions = pairedWithShell(
        db.path(),
        QStringLiteral("SELECT n.id, n.position_no, n.short_text, n.long_text, n.unit, n.quantity, "
                       "COALESCE(n.tender_unit_price, n.calculation_unit_price) AS unit_price, "
                       "t.tender_code, t.title AS tender_title, n.sort_order FROM ava_lv_nodes n JOIN "
                       "ava_tenders t ON t.id = n.tender_id WHERE t.project_id = '%1' AND n.node_type = "
                       "'position' ORDER BY t.tender_code, n.sort_order, n.id;")
            .arg(sourceProject),
        7, [&] { count = source.positions(sourceProject).size(); });
    std::printf("positions of the project, %lld rows: median %.1f ms (goal < 150 ms)\n", qlonglong(count),
                positions.programMs);
    printShellPairing("positions", positions);
    return 0;
}
