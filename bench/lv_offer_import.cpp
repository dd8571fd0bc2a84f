// A bidder's offer read into a large LV, and the rows of a large LV as drafts for a copy.
//
// Goals: an offer file of 10,000 prices (CSV) read, its numbers matched and stored as the bidder's
// offer on an LV of 10,000 positions under 1 s (what follows the bidder dialog, file reading
// included); draftsFromTender of a source LV of 10,130 rows under 150 ms.
#include "bench_env.h"
#include "bench_lv_seed.h"
#include "bench_main.h"
#include "bench_sqlite_shell.h"
#include "bench_timing.h"
#include "core/ava/lv_offer_rules.h"
#include "core/ava/offer_files.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-lv-offer");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    CostControllingRepository costs(database);
    const QString tenderId =
        costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("LV")).text(QStringLiteral("id"));
    db.transaction([&](ZarnExecutor& tx) { BenchLvSeed::seedLv(tx, tenderId, 5, 5, 4, 100); });
    AvaLvStructureRepository structure(database);
    const ZarnRows rows = AvaLvNode::toRows(structure.ordered(tenderId));

    QByteArray csv = "OZ;Kurztext;EP\n";
    int prices = 0;
    for (const ZarnRow& row : rows)
        if (row.text(QStringLiteral("node_type")) == u"position") {
            csv += row.text(QStringLiteral("position_no")).toUtf8() + ";Mauerwerk;" +
                   QByteArray::number(40 + prices % 17) + ",25\n";
            ++prices;
        }
    std::printf("LV of %lld rows, offer of %d prices\n", qlonglong(rows.size()), prices);

    int round = 0;
    LvOfferImport result;
    const auto importOnce = [&](const QString& bidder) {
        const OfferFile file = OfferFiles::read(QStringLiteral("Angebot.csv"), csv);
        const OfferPrices matched = LvOfferRules::pricesForLv(file, rows, QStringLiteral("LV"));
        result =
            structure.importOfferPrices(bidder, file.discountPercent, file.summary, matched, project, tenderId, costs);
    };
    const double first = ZarnBenchTiming::timedMs(
        3, [&] { importOnce(QStringLiteral("Bieter %1").arg(++round)); }, [] {});
    std::printf("offer read and stored for a new bidder (%d prices taken): median %.1f ms (goal < 1000 ms)\n",
                result.matched, first);
    const double again = ZarnBenchTiming::timedMs(
        3, [&] { importOnce(QStringLiteral("BIETER 1")); }, [] {});
    std::printf("offer read again for the same bidder (%d prices taken, %d missing): median %.1f ms (goal < 1000 ms)\n",
                result.matched, result.missing, again);

    qsizetype drafts = 0;
    // In turns with its SELECT in the shell, so that a change of the machine's speed falls on both.
    const ShellPairing copy = pairedWithShell(
        db.path(),
        QStringLiteral("SELECT node_type, hierarchy_level, position_no, short_text, long_text, unit, quantity, "
                       "calculation_unit_price FROM ava_lv_nodes WHERE tender_id = '%1' ORDER BY sort_order, id;")
            .arg(tenderId),
        9, [&] { drafts = structure.draftsFromTender(tenderId, true, true).size(); });
    std::printf("draftsFromTender with positions and prices (%lld drafts): median %.1f ms (goal < 150 ms)\n",
                qlonglong(drafts), copy.programMs);
    printShellPairing("draftsFromTender", copy, "its SELECT");
    return 0;
}
