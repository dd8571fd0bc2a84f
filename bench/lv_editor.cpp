// The LV editor's commands on a tender of 10,030 rows in four levels, as its state runs them on
// the database worker.
//
// Goals: a reload (the rows, mask, status and quantity line counts read back, and the levels
// placed) under 300 ms; an undo step, an insert at the top with its suggested number and the
// reload under 1 s; 30 undo steps, each after one changed row, under twice the memory of one copy
// of the rows (reported as a ratio).
#include "bench_env.h"
#include "bench_lv_seed.h"
#include "bench_timing.h"
#include "core/ava/lv_undo_history.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <cstdio>
#include <malloc.h>

namespace {

// Bytes the allocator has handed out now.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-lv-editor");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    const QString tenderId = CostControllingRepository(database)
                                 .createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("LV"))
                                 .text(QStringLiteral("id"));
    db.transaction([&](ZarnExecutor& tx) { BenchLvSeed::seedLv(tx, tenderId, 5, 5, 4, 99); });
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    LvEditorCommands commands(database);
    std::printf("LV of %lld rows\n", qlonglong(commands.load(tenderId).rows.size()));

    const double reload = ZarnBenchTiming::timedMs(9, [&] {
        const LvEditorLoad load = commands.load(tenderId);
        const QList<LvPlacement> placements = LvStructure::normalize(load.rows);
        if (placements.isEmpty())
            std::printf("no rows\n");
    });
    std::printf("reload with placements: median %.1f ms (goal < 300 ms)\n", reload);

    LvEditCommand insert;
    insert.kind = LvEditCommand::Kind::insertDrafts;
    insert.mask = OzMask::parse(QStringLiteral("112233PPPP/10"));
    insert.atIndex = 0;
    LvDraft draft;
    draft.shortText = QStringLiteral("Baustelleneinrichtung");
    draft.quantity = 1.0;
    draft.unit = QStringLiteral("psch");
    insert.drafts = {draft};
    const double insertTop = ZarnBenchTiming::timedMs(5, [&] {
        const LvEditResult result = commands.run(tenderId, insert);
        if (result.error || !result.snapshot)
            std::printf("insert failed\n");
    });
    std::printf("undo step + insert at the top + reload: median %.1f ms (goal < 1000 ms)\n", insertTop);

    // One copy of the rows, then 30 steps with one row changed before each.
    const std::size_t empty = heapInUse();
    std::size_t oneCopy = 0;
    {
        const LvUndoSnapshot one = commands.snapshot(tenderId);
        oneCopy = heapInUse() - empty;
    }
    const ZarnRows rows = commands.load(tenderId).rows;
    const std::size_t before = heapInUse();
    {
        LvUndoHistory history;
        for (int i = 0; i < LvUndoHistory::capacity; ++i) {
            db.execute(QStringLiteral("UPDATE ava_lv_nodes SET short_text = ? WHERE id = ?"),
                       {QStringLiteral("Geändert %1").arg(i), rows[i * 97].value(QStringLiteral("id"))});
            history.push(commands.snapshot(tenderId));
        }
        const std::size_t thirty = heapInUse() - before;
        std::printf("memory: one copy %.1f MB, 30 undo steps %.1f MB, ratio %.2f (goal < 2.00)\n",
                    double(oneCopy) / 1e6, double(thirty) / 1e6, double(thirty) / double(oneCopy));
    }
    return 0;
}
