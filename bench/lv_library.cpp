// The LV editor's library panel over a library of 20,080 rows, and taking rows with structure
// into a large LV.
//
// Goals: opening the panel (the rows read, placed and shown) with its first paint under 300 ms; a
// search with its rebuilt tree under 60 ms; taking 200 positions in 20 groups with structure into
// an LV of 10,030 rows (the undo step, the groups each read anew and inserted, the reload) under 2 s.
#include "bench_env.h"
#include "bench_lv_seed.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "costs/lv_editor/lv_editor_host.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "costs/lv_library_panel.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <memory>

namespace {

struct QuietHost : LvEditorHost {
    bool confirm(const LvEditorRules::Question&) override { return true; }
    void toast(const QString&) override {}
    void setClipboardText(const QString&) override {}
};

// 80 titles of 5 subtitles with 49 positions each, as an imported book stores them.
ZarnRows bookRows()
{
    ZarnRows rows;
    const auto add = [&](const char* type, int level, const QString& number, const QString& text) {
        ZarnRow row;
        row.insert(QStringLiteral("node_type"), QString::fromLatin1(type));
        row.insert(QStringLiteral("hierarchy_level"), level);
        row.insert(QStringLiteral("position_no"), number);
        row.insert(QStringLiteral("short_text"), text);
        if (level > 1) {
            row.insert(QStringLiteral("long_text"), BenchLvSeed::longText);
            row.insert(QStringLiteral("quantity"), 1.0);
            row.insert(QStringLiteral("unit"), QStringLiteral("m2"));
        }
        rows << row;
    };
    for (int t = 1; t <= 80; ++t) {
        const QString title = QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'));
        add("title", 0, title, QStringLiteral("Leistungsgruppe %1").arg(t));
        for (int s = 1; s <= 5; ++s) {
            const QString sub = title + QStringLiteral(".%1").arg(s, 2, 10, QLatin1Char('0'));
            add("subtitle", 1, sub, QStringLiteral("Unterleistungsgruppe %1.%2").arg(t).arg(s));
            for (int p = 1; p <= 49; ++p)
                add("position", 2, sub + QStringLiteral(".%1A").arg(p, 2, 10, QLatin1Char('0')),
                    QStringLiteral("Position %1 Wand %2").arg(p).arg(t * 100 + s));
        }
    }
    return rows;
}

void settle(const LvEditorState& state)
{
    ZarnBenchTiming::waitUntil([&] {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        return !state.busy() && !state.loading();
    });
}

// Shows the panel at the width the editor gives it and runs the jobs until `ready`.
void showUntil(LvLibraryPanel& panel, const std::function<bool()>& ready)
{
    panel.resize(440, 900);
    panel.show();
    ZarnBenchTiming::waitUntil([&] {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        return ready();
    });
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-lv-library");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    CostControllingRepository costs(database);
    const QString libraryId =
        costs
            .createAvaLibraryWithNodes(QStringLiteral("Bench"), QStringLiteral("onorm"), QStringLiteral("bench.onlb"),
                                       QStringLiteral("DE_DIN"), QStringLiteral("LB Bench"), {}, bookRows())
            .text(QStringLiteral("id"));
    const ZarnRow tender = costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("LV"));
    const QString tenderId = tender.text(QStringLiteral("id"));
    db.transaction([&](ZarnExecutor& tx) { BenchLvSeed::seedLv(tx, tenderId, 5, 5, 4, 99); });
    // The LV's five titles bear the texts of five of the library's titles taken from, so those
    // groups are filed inside the LV (rows after them move on) and the others go to its end.
    const ZarnRows lvTitles = db.rawQuery(
        QStringLiteral("SELECT id FROM ava_lv_nodes WHERE tender_id = ? AND node_type = 'title' ORDER BY sort_order"),
        {tenderId});
    for (int k = 0; k < int(lvTitles.size()); ++k)
        db.execute(QStringLiteral("UPDATE ava_lv_nodes SET short_text = ? WHERE id = ?"),
                   {QStringLiteral("Leistungsgruppe %1").arg(k * 4 + 1), lvTitles[k].value(QStringLiteral("id"))});
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    QuietHost host;
    LvEditorInputs inputs;
    inputs.tender = tender;
    inputs.projectId = project;
    LvEditorState state(inputs, host);
    state.start();
    settle(state);
    std::printf("library of %lld rows, LV of %lld rows\n",
                qlonglong(AvaLvStructureRepository(database).libraryNodes(libraryId).size()),
                qlonglong(state.rows().size()));

    // Each round starts on an idle database worker: the panel's search texts of the round before
    // (read after its first paint) are made before the next panel opens.
    std::unique_ptr<LvLibraryPanel> opened;
    const double open = ZarnBenchTiming::timedMs(
        5,
        [&] {
            opened = std::make_unique<LvLibraryPanel>(state);
            showUntil(*opened, [&] { return !opened->loading(); });
            const QPixmap shot = opened->grab();
            if (shot.isNull() || opened->visible().isEmpty())
                std::printf("panel not shown\n");
        },
        [&] {
            showUntil(*opened, [&] { return opened->searchPrepared(); });
            opened.reset();
        });
    std::printf("panel opened, rows read and placed, first paint: median %.1f ms (goal < 300 ms)\n", open);

    LvLibraryPanel panel(state);
    showUntil(panel, [&] { return panel.searchPrepared(); });
    // Typing the search text rebuilds the tree; the shown rows are painted.
    const auto searchMs = [&](const QString& text, int* hits) {
        return ZarnBenchTiming::timedMs(
            9,
            [&] {
                panel.setSearch(text);
                *hits = int(panel.visible().size());
                panel.tree()->viewport()->repaint();
            },
            [&] { panel.setSearch({}); });
    };
    int hits = 0;
    const double rare = searchMs(QStringLiteral("wand 4003"), &hits);
    std::printf("search with few hits (%d rows shown) and its paint: median %.1f ms (goal < 60 ms)\n", hits, rare);
    const double many = searchMs(QStringLiteral("wand"), &hits);
    std::printf("search hitting every position (%d rows shown, the scan stops past 3,000): median %.1f ms "
                "(goal < 60 ms)\n",
                hits, many);

    // Ten positions of one subtitle in each of 20 titles (a title block is 251 rows, a subtitle's 50).
    const ZarnRows rows = AvaLvStructureRepository(database).libraryNodes(libraryId);
    QSet<QString> ticked;
    for (int group = 0; group < 20; ++group) {
        const int subtitle = group * 4 * 251 + 1 + (group % 5) * 50;
        for (int p = 1; p <= 10; ++p)
            ticked.insert(rows[subtitle + p].text(QStringLiteral("id")));
    }
    LvEditorCommands commands(database);
    LvEditCommand take;
    take.kind = LvEditCommand::Kind::takeLibrary;
    take.libraryId = libraryId;
    take.libraryRows = rows;
    take.tickedIds = ticked;
    // As the editor sends it: the rows it shows.
    take.shown = state.rows();
    std::optional<LvUndoSnapshot> before;
    int made = 0;
    const double taking = ZarnBenchTiming::timedMs(
        3,
        [&] {
            const LvEditResult result = commands.run(tenderId, take);
            if (result.error)
                std::printf("take failed\n");
            made = int(result.newIds.size());
            before = result.snapshot;
        },
        [&] { AvaLvStructureRepository(database).restore(tenderId, before->rows, before->quantityLines); });
    std::printf("take with structure of %lld positions in 20 groups (%d new rows) with undo step and reload: "
                "median %.1f ms (goal < 2000 ms)\n",
                qlonglong(ticked.size()), made, taking);
    return 0;
}
