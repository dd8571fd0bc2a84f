// The cost structure page over a large master classification.
//
//   bench_cost_structure                the reload in each system and the opening, with medians
//   --rounds=N                          repetitions, the median counts (default 5)
//
// Goals: with 2,000 master items, 20,000 classification references and 20,000 price memory
// entries, the table in each of the four systems (the reload's rows with their "Ref.-EP" from the
// one grouped average, and the table's rows built from them) under 150 ms; the opening (cost
// structure, LV price sync over 20,000 LV positions, profile and the first reload) under 600 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "bench_timing.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/cost_structure_read.h"
#include "core/data/zarn_database.h"
#include "costs/structure/cost_structure_page_state.h"
#include "costs/structure/cost_structure_table.h"
#include "support/cost_fixture.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Builds a classification with references, LV positions and a price memory, then times two things
// on it: what opening the page does, and the table in each system. The fill runs once; its parts
// are tied together by itemId, which turns the same index into the same item everywhere. Both
// measurements repeat their block and print the median, the table with its row counts as a check
// that data was found. The work is called directly on this thread, without showing the page.
const QString project = QStringLiteral("bench-project");
constexpr int items = 2000;
constexpr int references = 20000;
constexpr int prices = 20000;
constexpr int lvPositions = 20000;

QString itemId(int i)
{
    // Six digits with leading zeros: 42 becomes ZRNV-000042.
    return QStringLiteral("ZRNV-%1").arg(i, 6, 10, QLatin1Char('0'));
}

// A code of the system for the n-th reference of an item: DIN three digits, BKP up to a point,
// ÖNORM with a letter, so every display level occurs.
QString codeOf(const char* system, int item, int n)
{
    // The leading digit runs from 1 to 9 with the item. For item 12 it is 4, so DIN with n = 3
    // gives 487, BKP with n = 4 gives 42.6 and ÖNORM with n = 2 gives 4C2.
    const int group = item % 9 + 1;
    if (std::strcmp(system, "DIN") == 0)
        return n == 0 ? QString::number(group * 100) : QString::number(group * 100 + (item * 7 + n) % 100);
    if (std::strcmp(system, "BKP") == 0)
        return n == 0 ? QString::number(group)
                      : QStringLiteral("%1%2.%3").arg(group).arg(item % 10).arg((item + n) % 10);
    return n == 0 ? QString::number(group)
                  : QStringLiteral("%1%2%3").arg(group).arg(QChar('A' + n % 26)).arg(item % 10);
}

void fill()
{
    ZarnDatabase& database = ZarnDatabase::instance();
    QList<CostFixture::Item> list;
    for (int i = 0; i < items; ++i)
        list.append({itemId(i), QStringLiteral("Kostenposition %1").arg(i)});
    CostFixture::importItems(database, list);
    database.database().transaction([&](ZarnExecutor& tx) {
        // Clears references that the item import may have written, so the table holds just the
        // rows inserted below.
        tx.execute(QStringLiteral("DELETE FROM cost_classification_refs"));
        const char* systems[] = {"DIN", "BKP", "OENORM"};
        for (int r = 0; r < references; ++r) {
            // The remainder picks the item and the quotient its n-th reference, 0 to 9. The system
            // follows n, so each item gets four DIN, three BKP and three ÖNORM references: r =
            // 4001 is item 1, n = 2, with the code 2C1.
            const int item = r % items;
            const int n = r / items;
            const char* system = systems[n % 3];
            const QString code = codeOf(system, item, n);
            tx.execute(QStringLiteral("INSERT OR REPLACE INTO cost_classification_refs (id, zarn_id, system, code, "
                                      "title, mapping_type, mapping_confidence) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("ref-%1").arg(r), itemId(item), QString::fromLatin1(system), code,
                        QStringLiteral("Titel %1").arg(code), QStringLiteral("partial"), 0.5 + (r % 50) / 100.0});
        }
        CostFixture fixture(database, project);
        fixture.project();
        // The price entries below are spread over these 40 projects by i % 40, so both numbers
        // have to change together.
        for (int p = 0; p < 40; ++p)
            CostFixture(database, QStringLiteral("project-%1").arg(p)).project(QStringLiteral("B-%1").arg(p));
        CostFixture::Chain chain = fixture.contract();
        // 20,000 positions over 2,000 items give each item ten, all in the one contract of the
        // measured project.
        for (int i = 0; i < lvPositions; ++i)
            fixture.lvPosition(chain, itemId(i % items), 10.0 + i % 13);
    });
    CostControllingRepository repository(database);
    // A single transaction again, as savePrice is called 20,000 times.
    database.database().transaction([&](ZarnExecutor&) {
        for (int i = 0; i < prices; ++i) {
            HistoricalCostPrice price;
            price.id = QStringLiteral("price-%1").arg(i);
            price.zarnId = itemId(i % items);
            price.projectId = QStringLiteral("project-%1").arg(i % 40);
            price.priceType = QStringLiteral("offer");
            price.unitPrice = 50.0 + i % 97;
            // Days stop at 28, so each date exists in every month, February included: i = 59 gives
            // 4 December 2025.
            price.priceDate = ZarnDateTime::utc(2020 + i % 6, 1 + i % 12, 1 + i % 28);
            repository.savePrice(price);
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which fixes the platform when it is constructed.
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    fill();
    ZarnDatabase& database = ZarnDatabase::instance();

    const double opening = ZarnBenchTiming::timedMs(rounds, [&] {
        // prepare runs before load inside the timed block, so the reload reads the state the
        // preparation leaves behind.
        const auto profile = CostStructureRead::prepare(database, project);
        CostStructureRead::load(database, CostStructurePageState::rowLimit, project, QStringLiteral("ZARNOVA"),
                                QString(), std::nullopt);
    });
    std::printf("opening (structure, LV price sync over %d LV positions, profile, first reload): median %.1f ms "
                "(goal < 600 ms)\n",
                lvPositions, opening);

    for (const QString& system : CostStructurePageState::systems) {
        // Both counts are overwritten in each round; the line printed below shows those of the
        // last one.
        size_t shown = 0;
        size_t priced = 0;
        const double table = ZarnBenchTiming::timedMs(rounds, [&] {
            const CostStructureRead read = CostStructureRead::load(database, CostStructurePageState::rowLimit, project,
                                                                   system, QString(), std::nullopt);
            // An item without an average yields nullopt instead of a price of 0. The constant
            // lookup adds no entry for a missing id, as operator[] on a mutable hash or map would.
            const std::vector<CostStructureTableRow> rows =
                CostStructureTable::rowsOf(read.rows, system, [&](const QString& id) -> std::optional<double> {
                    const auto found = read.averages.constFind(id);
                    return found == read.averages.constEnd() ? std::nullopt : std::optional<double>(*found);
                });
            shown = rows.size();
            // This count is one pass over the rows and lies inside the timed block, so it is part
            // of the median.
            priced = size_t(std::count_if(rows.begin(), rows.end(),
                                          [](const CostStructureTableRow& row) { return row.referenceValue > 0; }));
        });
        std::printf("table in %s, %d items, %d references, %d prices: %zu rows (%zu with Ref.-EP), median %.1f ms "
                    "(goal < 150 ms)\n",
                    qPrintable(system), items, references, prices, shown, priced, table);
    }
    return 0;
}
