// The quantity take-off of one position with 200 lines.
//
// Goals: recomputing every line's value and the sum after a keystroke under 5 ms; saving the 200
// lines with the position's quantity under 50 ms; a save of the detail editor in an LV of 10,000
// rows with the reload the screen takes over (undo step, row update, rows read back, placements
// and subtotals) under 300 ms.
#include "core/ava/lv_takeoff.h"
#include "bench_env.h"
#include "bench_timing.h"
#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_structure.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <cstdio>

// Three measurements run one after another: the first is pure calculation on lines in memory, the
// second writes those same lines to a position, and the third works on a second, much larger
// tender. The order of the first two matters, since the formula edited in the first ends up in the
// records saved by the second.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    const QString project = QStringLiteral("bench-lv-takeoff");
    const QString now = ZarnClock::nowUtcIso();
    database.database().execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, "
                                               "updated_at) VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
                                {project, now, now});
    const QString tenderId = CostControllingRepository(database)
                                 .createManualAvaTender(project, QStringLiteral("AT_OENORM"), QStringLiteral("LV"))
                                 .text(QStringLiteral("id"));
    AvaLvStructureRepository structure(database);
    LvDraft draft;
    draft.shortText = QStringLiteral("Wand");
    draft.quantity = 1.0;
    draft.calculationUnitPrice = 12.5;
    const QString nodeId = structure.insert(tenderId, 0, {draft}).value(0);

    QList<LvTakeoff::Line> lines;
    for (int i = 0; i < 200; ++i)
        lines.append({QStringLiteral("Wand Achse %1").arg(i),
                      QStringLiteral("%1,25 x 2,75 [Höhe] - 0,9 x 2,1 + (3,5 - 0,2) / 2").arg(i % 17 + 1)});

    int round = 0;
    const double keystroke = ZarnBenchTiming::timedMs(51, [&] {
        lines[100].formula = QStringLiteral("%1,5 x 2,8").arg(++round % 9 + 1);
        double checksum = 0.0;
        for (const LvTakeoff::Line& line : lines)
            checksum += LvTakeoff::value(line.formula).value_or(0.0) + (LvTakeoff::broken(line.formula) ? 1 : 0);
        // The sum goes over the lines a second time, on top of the value and broken checks above.
        // The test of the checksum below gives the results a visible use, so the compiler can't
        // drop the calculation.
        checksum += LvTakeoff::sum(lines);
        if (checksum == 0.0)
            std::printf("-");
    });
    std::printf("keystroke in a take-off of 200 lines: median %.2f ms (goal < 5 ms)\n", keystroke);

    // Built outside the timed part, so the figure covers the saving alone. The value is handed on
    // as returned, without the 0.0 default used above, so a line without a value stays distinct
    // from one that is zero.
    QList<LvQuantityLine> records;
    for (const LvTakeoff::Line& line : lines)
        records.append({line.label, line.formula, LvTakeoff::value(line.formula)});
    // The norm has to be the one the small tender was created with, as it decides the rounding
    // passed along with the lines.
    const auto rounding = LvTakeoff::rounding(LvNorm::of(QStringLiteral("AT_OENORM")));
    const double save = ZarnBenchTiming::timedMs(15, [&] { structure.saveQuantityLines(nodeId, records, rounding); });
    std::printf("saving 200 lines with the quantity: median %.1f ms (goal < 50 ms)\n", save);

    // An LV of 10,000 rows: 100 headings of 99 positions.
    const QString bigTender = CostControllingRepository(database)
                                  .createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("Groß"))
                                  .text(QStringLiteral("id"));
    QList<LvDraft> drafts;
    // A heading is followed directly by its positions, which sit one level deeper. 100 x (1 + 99)
    // makes 10,000 drafts, with quantities from 1.5 to 99.5 under each heading.
    for (int h = 0; h < 100; ++h) {
        LvDraft heading;
        heading.heading = true;
        heading.shortText = QStringLiteral("Titel %1").arg(h);
        drafts.append(heading);
        for (int p = 0; p < 99; ++p) {
            LvDraft position;
            position.hierarchyLevel = 1;
            position.shortText = QStringLiteral("Position %1.%2").arg(h).arg(p);
            position.quantity = p + 1.5;
            position.unit = QStringLiteral("m2");
            position.calculationUnitPrice = 12.345;
            drafts.append(position);
        }
    }
    structure.insert(bigTender, 0, drafts);
    LvEditorCommands commands(database);
    LvEditorLoad shown = commands.load(bigTender);
    // A copy, not a reference: `shown` is replaced in each round below, which would leave a
    // reference dangling.
    const ZarnRow edited = shown.rows[5000];
    int edit = 0;
    const double detailSave = ZarnBenchTiming::timedMs(15, [&] {
        LvEditorRules::DetailFields fields = LvEditorRules::detailFields(edited);
        // The counter gives a new text per round, and the change is computed against the untouched
        // copy in `edited`, so there is a difference to save each time.
        fields.shortText = QStringLiteral("Geändert %1").arg(++edit);
        LvEditCommand command;
        command.kind = LvEditCommand::Kind::updateRow;
        command.selectedId = edited.text(QStringLiteral("id"));
        command.changes = LvEditorRules::detailChange(edited, fields, fields.ep, QStringLiteral("DE_DIN")).changes;
        command.shown = shown.rows;
        LvEditResult result = commands.run(bigTender, command);
        // The rows returned by this save become the ones passed as `shown` in the next round, as
        // on a screen that takes over the reload. The dereference needs `run` to have returned a
        // load.
        shown = std::move(*result.load);
        const QList<LvPlacement> placements = LvStructure::normalize(shown.rows);
        const QHash<QString, double> subtotals = LvEditorRules::subtotals(shown.rows);
        if (placements.isEmpty() || subtotals.isEmpty())
            std::printf("-");
    });
    std::printf("detail save with reload in 10,000 rows: median %.1f ms (goal < 300 ms)\n", detailSave);
    return 0;
}
