// The LV editor's grid on a tender of 10,030 rows in four levels, on the offscreen platform.
//
// Goals: a scroll frame (one page down and the grid drawn) under 16 ms; one ↓ step with the grid
// scrolled along and drawn under 8 ms; collapse all and expand all under 100 ms each; the heading
// subtotals under 30 ms; an inline commit with its reload under 100 ms.
#include "costs/lv_editor/lv_grid.h"
#include "bench_env.h"
#include "bench_lv_seed.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/ava/lv_editor_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "costs/lv_editor/lv_editor.h"
#include "costs/lv_editor/lv_editor_state.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin when it is constructed.
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-lv-grid");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    LvEditorInputs inputs;
    inputs.tender = CostControllingRepository(database).createManualAvaTender(project, QStringLiteral("DE_DIN"),
                                                                              QStringLiteral("LV"));
    inputs.projectId = project;
    inputs.defaultVatPercent = 19;
    // The rows and the mask are written before the editor is built, so its first load finds them.
    // The counts give 5 + 25 + 100 + 9,900 = 10,030 rows.
    db.transaction([&](ZarnExecutor& tx) { BenchLvSeed::seedLv(tx, inputs.tenderId(), 5, 5, 4, 99); });
    db.execute(QStringLiteral("UPDATE ava_tenders SET oz_mask = '112233PPPP/10' WHERE id = ?"), {inputs.tenderId()});

    LvEditor editor(inputs);
    editor.resize(1600, 1000);
    editor.show();
    LvEditorState& state = editor.state();
    // Waits until the background jobs are done and the state is neither busy nor loading, then
    // handles the events still queued. The idle wait is inside the condition because a finished
    // job may lead to another.
    const auto settle = [&] {
        ZarnBenchTiming::waitUntil([&] {
            ZarnAsync::waitForIdle();
            return !state.busy() && !state.loading();
        });
        QCoreApplication::processEvents();
    };
    settle();
    auto* grid = editor.findChild<LvGrid*>();
    std::printf("LV of %lld rows, grid %dx%d\n", qlonglong(state.rows().size()), grid->width(), grid->height());
    // Created after the first settle and reused for each drawing, so allocating the image is not
    // part of a frame's time.
    QImage frame(grid->size(), QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] {
        QPainter painter(&frame);
        grid->render(&painter);
    };

    QScrollBar* bar = grid->verticalScrollBar();
    const double scroll = ZarnBenchTiming::timedMs(31, [&] {
        // Moves one viewport height down and wraps near the end: with a maximum of 1000 and a page
        // of 300, 900 goes to 200. The max avoids a remainder by zero when there is nothing to
        // scroll.
        bar->setValue((bar->value() + grid->viewport()->height()) % std::max(1, bar->maximum()));
        draw();
    });
    std::printf("scroll frame: median %.2f ms (goal < 16 ms)\n", scroll);

    // Starts the down steps at the first row. front() needs a list that is not empty, which the
    // seeding provides.
    state.select(state.rows().front().text(QStringLiteral("id")));
    const double down = ZarnBenchTiming::timedMs(31, [&] {
        state.onKey(Qt::Key_Down, Qt::NoModifier);
        draw();
    });
    std::printf("one down step with scrolling: median %.2f ms (goal < 8 ms)\n", down);

    // The second function reverses the step between rounds, so that a collapse does not run on a
    // tree that is already collapsed.
    const double collapse = ZarnBenchTiming::timedMs(
        5, [&] { state.collapseAll(); }, [&] { state.expandAll(); });
    const double expand = ZarnBenchTiming::timedMs(
        5, [&] { state.expandAll(); }, [&] { state.collapseAll(); });
    // The expand series collapses the tree between its rounds, so it is opened here whatever state
    // that left.
    state.expandAll();
    std::printf("collapse all: median %.1f ms, expand all: median %.1f ms (goal < 100 ms each)\n", collapse, expand);

    const double subtotals = ZarnBenchTiming::timedMs(9, [&] { LvEditorRules::subtotals(state.rows()); });
    std::printf("subtotals: median %.1f ms (goal < 30 ms)\n", subtotals);

    // Finds the first row that is not a heading. Its id is kept instead of the row, because every
    // commit below is followed by a reload.
    QString positionId;
    for (const ZarnRow& row : state.rows())
        if (!LvStructure::isHeading(row)) {
            positionId = row.text(QStringLiteral("id"));
            break;
        }
    int round = 0;
    const double commit = ZarnBenchTiming::timedMs(7, [&] {
        state.startInline(positionId, QStringLiteral("quantity"));
        // The counter makes each round enter a new quantity, 21 to 27, so no round commits the
        // value of the one before. The settle after it puts the reload into the measured time.
        state.commitInline(QString::number(20 + ++round), false);
        settle();
    });
    std::printf("inline commit with its reload: median %.1f ms (goal < 100 ms)\n", commit);
    return 0;
}
