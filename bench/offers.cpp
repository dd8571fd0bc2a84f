// Offers, awards, contracts and libraries at the sizes of a large tender.
//
//   bench_offers        every figure, medians of a few rounds
//
// Goals: an offer made from an LV of 10,000 positions under 400 ms; the offer list of a tender with
// 20 offers of 10,000 items under 200 ms; an award and a contract of 10,000 items under 600 ms each;
// replacing a library of 20,000 rows under 800 ms; the library list over 50 such libraries under 150 ms.
// The two lists are timed in turns with their statements in the sqlite3 shell (ratio to the shell).
#include "bench_env.h"
#include "bench_sqlite_shell.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Median milliseconds of `body`, with `reset` (untimed) after each round.
double timed(int rounds, const std::function<void()>& body, const std::function<void()>& reset = {})
{
    // Needs at least one round, since the median is read from the list without an emptiness check.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        // The time is taken before reset runs, so clean-up stays out of the figure. Nanoseconds
        // divided by 1e6 give milliseconds.
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (reset)
            reset();
    }
    std::sort(times.begin(), times.end());
    // With 5 rounds this is index 2, the third smallest. An even count gives the upper of the two
    // middle values, not their mean.
    return times[times.size() / 2];
}

ZarnRows positions(int count)
{
    ZarnRows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The width of 5 is a minimum, not a limit: i = 0 gives 01.00010, while i = 9999 gives
        // 01.100000 with six digits. Quantities cycle from 12.5 to 51.5. Every 50th row is an
        // eventual position, 200 among 10,000, and the offer list's statement in main leaves those
        // out of its sum.
        rows.append(ZarnRow{
            {QStringLiteral("position_no"), QStringLiteral("01.%1").arg(10 * (i + 1), 5, 10, QLatin1Char('0'))},
            {QStringLiteral("short_text"), QStringLiteral("Mauerwerk KS 17,5 cm")},
            {QStringLiteral("quantity"), 12.5 + i % 40},
            {QStringLiteral("unit"), QStringLiteral("m2")},
            {QStringLiteral("calculation_unit_price"), 48.2},
            {QStringLiteral("hierarchy_level"), 1},
            {QStringLiteral("position_kind"), i % 50 == 0 ? QStringLiteral("eventual") : QStringLiteral("normal")}});
    }
    return rows;
}

ZarnRows libraryRows(int count)
{
    ZarnRows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Rows 0, 100, 200 and so on are headings, so 20,000 rows hold 200 titles and 19,800
        // positions. Headings sit at level 0 with a null quantity and an empty unit.
        const bool heading = i % 100 == 0;
        rows.append(
            ZarnRow{{QStringLiteral("node_type"), heading ? QStringLiteral("title") : QStringLiteral("position")},
                    {QStringLiteral("position_no"), QString::number(i)},
                    {QStringLiteral("short_text"), QStringLiteral("Beton C25/30 für Fundamente")},
                    {QStringLiteral("long_text"), QStringLiteral("Ortbeton nach Angabe, Schalung gesondert.")},
                    {QStringLiteral("quantity"), heading ? QVariant() : QVariant(1.0)},
                    {QStringLiteral("unit"), heading ? QString() : QStringLiteral("m3")},
                    {QStringLiteral("hierarchy_level"), heading ? 0 : 1}});
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZarnDatabase& database = ZarnDatabase::instance();
    ZarnConnection& db = database.database();
    const QString project = QStringLiteral("bench-offers");
    const QString now = ZarnClock::nowUtcIso();
    db.execute(QStringLiteral("INSERT INTO projects (id, number, name, color_value, created_at, updated_at) "
                              "VALUES (?, 'B-1', 'Bench', 0, ?, ?)"),
               {project, now, now});
    CostControllingRepository costs(database);
    const QString tenderId =
        costs.createManualAvaTender(project, QStringLiteral("DE_DIN"), QStringLiteral("LV")).text(QStringLiteral("id"));
    costs.replaceAvaLvNodesFromImport(tenderId, positions(10000));

    // Counted up before each use, so every offer gets a bidder name of its own. The timed rounds
    // leave their offers in place: bidders 1 to 5 come from them, and the loop after the printout
    // adds 6 to 20 untimed. That loop drops the returned ids, so offerId still names the fifth
    // bidder's offer, which is the one awarded later.
    int bidder = 0;
    QString offerId;
    const double offer = timed(
        5, [&] { offerId = costs.createAvaOfferFromLv(QStringLiteral("Bieter %1").arg(++bidder), project, tenderId); });
    std::printf("offer from an LV of 10,000 positions: median %.1f ms (goal < 400 ms)\n", offer);
    while (bidder < 20)
        costs.createAvaOfferFromLv(QStringLiteral("Bieter %1").arg(++bidder), project, tenderId);
    qsizetype listed = 0;
    // The list's statement, its decimal sum as the shell's SUM.
    const QString offersSql =
        QStringLiteral("SELECT o.*, b.name AS bidder_name, COALESCE((SELECT SUM(i.total_price) FROM ava_offer_items i "
                       "WHERE i.offer_id = o.id AND i.lv_node_id NOT IN (SELECT n.id FROM ava_lv_nodes n WHERE "
                       "n.tender_id = '%1' AND n.position_kind IN ('eventual', 'alternative'))), 0.0) AS gross_total "
                       "FROM ava_offers o LEFT JOIN ava_bidders b ON b.id = o.bidder_id WHERE o.tender_id = '%1';")
            .arg(tenderId);
    // The pairing receives only the statement's text, so the tender id is written into it; one arg
    // call fills both places. The lambda stores the row count, so the printed number of offers
    // comes from the list itself.
    const ShellPairing list =
        pairedWithShell(db.path(), offersSql, 7, [&] { listed = costs.avaOffersForTender(tenderId).size(); });
    std::printf("offer list, %lld offers of 10,000 items: median %.1f ms (goal < 200 ms)\n", qlonglong(listed),
                list.programMs);
    printShellPairing("offer list", list, "the list's statement with SUM");

    QString awardId;
    // There is no reset here: all five rounds award the same offer, and awardId keeps what the
    // last round returned. The contract rounds below build on that award.
    const double award = timed(5, [&] { awardId = costs.awardAvaOffer(offerId); });
    std::printf("award of 10,000 items: median %.1f ms (goal < 600 ms)\n", award);
    const double contract = timed(
        5, [&] { costs.createContractFromAward(awardId); },
        [&] {
            // Undoes a round: the contract row goes and the award returns to its earlier status,
            // so each round starts from an award without a contract. It also runs after the last
            // round.
            db.execute(QStringLiteral("DELETE FROM ava_contracts WHERE award_id = ?"), {awardId});
            db.execute(QStringLiteral("UPDATE ava_awards SET status = 'awarded' WHERE id = ?"), {awardId});
        });
    std::printf("contract of 10,000 items: median %.1f ms (goal < 600 ms)\n", contract);

    // Built once outside the timing and reused for all 50 libraries, so the figure below covers
    // the import and not the making of the rows.
    const ZarnRows rows = libraryRows(20000);
    QStringList libraries;
    for (int i = 0; i < 50; ++i)
        libraries << costs
                         .createAvaLibrary({}, QStringLiteral("onlb"), QStringLiteral("Buch%1.onlb").arg(i),
                                           QStringLiteral("AT_OENORM"), QStringLiteral("Buch %1").arg(i))
                         .text(QStringLiteral("id"));
    // The first round meets a newly created library; the second and third replace the 20,000 rows
    // left by the round before.
    const double replace = timed(3, [&] { costs.replaceAvaLibraryNodesFromImport(libraries.front(), rows); });
    std::printf("library replaced by 20,000 rows: median %.1f ms (goal < 800 ms)\n", replace);
    // The first library already has its rows from the timed rounds. Filling the other 49 brings
    // the node table to 1,000,000 rows from these libraries before the list is timed.
    for (const QString& id : libraries.mid(1))
        costs.replaceAvaLibraryNodesFromImport(id, rows);
    qsizetype count = 0;
    // The inner query first reduces the nodes to one row per library and node type, and the outer
    // one spreads those counts over the columns. For a library filled here that means 20,000
    // nodes, 19,800 positions, 200 titles and 0 subtitles. The left join with COALESCE keeps a
    // library without nodes in the list, with zeros.
    const ShellPairing listing = pairedWithShell(
        db.path(),
        QStringLiteral("SELECT l.*, COALESCE(SUM(c.n), 0) AS node_count, "
                       "COALESCE(SUM(CASE WHEN c.node_type = 'position' THEN c.n ELSE 0 END), 0) AS position_count, "
                       "COALESCE(SUM(CASE WHEN c.node_type = 'title' THEN c.n ELSE 0 END), 0) AS lg_count, "
                       "COALESCE(SUM(CASE WHEN c.node_type = 'subtitle' THEN c.n ELSE 0 END), 0) AS ulg_count "
                       "FROM ava_libraries l LEFT JOIN (SELECT library_id, node_type, COUNT(*) AS n FROM "
                       "ava_library_nodes GROUP BY library_id, node_type) c ON c.library_id = l.id WHERE "
                       "l.is_active = 1 GROUP BY l.id ORDER BY l.title COLLATE NOCASE ASC;"),
        7, [&] { count = costs.avaLibraries().size(); });
    std::printf("library list, %lld libraries of 20,000 rows: median %.1f ms (goal < 150 ms)\n", qlonglong(count),
                listing.programMs);
    printShellPairing("library list", listing, "the list's statement");
    return 0;
}
