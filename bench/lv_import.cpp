// The structure import and the norm profile change on LVs of 10,000 positions.
//
// Goals: parsing a pasted text of 10,000 lines under 400 ms (it runs off the UI thread); one
// keystroke in the import dialog's text area holding that text under 16 ms (the parse it starts
// runs elsewhere); a profile change of 10,000 positions (units and quantities adapted in one
// transaction, with its undo step and the reload) under 500 ms.
#include "bench_env.h"
#include "bench_lv_seed.h"
#include "bench_timing.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_norm_rules.h"
#include "core/ava/lv_structure_import.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "costs/lv_editor/structure_import_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdio>

namespace {

// 100 titles of 9 subtitles, each with 10 positions: 10,000 lines with ordinal numbers.
QString pastedText()
{
    QStringList lines;
    for (int t = 1; lines.size() < 10000; ++t) {
        lines << QStringLiteral("%1\tTitel %1").arg(t, 2, 10, QLatin1Char('0'));
        for (int s = 1; s <= 9 && lines.size() < 10000; ++s) {
            lines
                << QStringLiteral("%1.%2\tUntertitel").arg(t, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
            for (int p = 1; p <= 10 && lines.size() < 10000; ++p)
                lines << QStringLiteral("%1.%2.%3\tMauerwerk KS 17,5 cm\t12,345\tm2\t48,20")
                             .arg(t, 2, 10, QLatin1Char('0'))
                             .arg(s, 2, 10, QLatin1Char('0'))
                             .arg(p * 10, 4, 10, QLatin1Char('0'));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Parsing.
    const QString text = pastedText();
    LvImportInput input;
    input.text = text;
    qsizetype drafts = 0;
    const double parse = ZarnBenchTiming::timedMs(5, [&] { drafts = input.parse(OzMask()).size(); });
    std::printf("parse a paste of 10,000 lines (%lld drafts): median %.1f ms (goal < 400 ms)\n", qlonglong(drafts),
                parse);

    // A keystroke in the text area that holds the paste.
    {
        auto* view = new StructureImportDialog(nullptr, OzMask(), text, false);
        QDialog* dialog = view->dialog();
        dialog->show();
        auto* area = dialog->findChild<QPlainTextEdit*>(QStringLiteral("lv.import.text"));
        QTextCursor cursor = area->textCursor();
        cursor.movePosition(QTextCursor::End);
        area->setTextCursor(cursor);
        const double key = ZarnBenchTiming::timedMs(15, [&] { area->insertPlainText(QStringLiteral("x")); });
        std::printf("keystroke in a text area of 10,000 lines: median %.2f ms (goal < 16 ms)\n", key);
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
        delete dialog;
    }

    // A profile change of 10,000 positions.
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-lv-import");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    const QString tenderId = CostControllingRepository(database)
                                 .createManualAvaTender(project, QStringLiteral("ZARNOVA"), QStringLiteral("LV"))
                                 .text(QStringLiteral("id"));
    db.transaction([&](ZarnExecutor& tx) { BenchLvSeed::seedLv(tx, tenderId, 5, 5, 4, 100); });
    const auto reset = [&] {
        db.execute(QStringLiteral("UPDATE ava_lv_nodes SET quantity = 12.345, unit = 'm2' WHERE tender_id = ? AND "
                                  "node_type = 'position'"),
                   {tenderId});
    };
    reset();
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    LvEditorCommands commands(database);
    int changed = 0;
    // The rows the editor shows are in memory already.
    const ZarnRows shown = commands.load(tenderId).rows;
    const double change = ZarnBenchTiming::timedMs(
        5,
        [&] {
            LvEditCommand command;
            command.kind = LvEditCommand::Kind::adaptToNorm;
            command.shown = shown;
            command.rowChanges = LvNormRules::adaptRows(command.shown, LvNorm::AT_OENORM);
            changed = int(command.rowChanges.size());
            const LvEditResult result = commands.run(tenderId, command);
            if (result.error)
                std::printf("profile change failed\n");
        },
        reset);
    std::printf(
        "profile change of %d positions (adapted, undo step, written in one transaction, reloaded): median %.1f ms "
        "(goal < 500 ms)\n",
        changed, change);
    return 0;
}
