/*
 * Runs the estimate repository against a test database, from creating an estimate with its lines
 * to passing its sums into project budgets. Benchmarks come in through an imported library, are
 * found by code or text, and then price a line with their net value. The budget tests calculate an
 * estimate in memory, map its lines to cost items through the code chain and write amounts per
 * project. Several checks read the tables directly, to prove that a failed or deleting call leaves
 * no rows behind. The project has to be stored before any estimate, because an unknown project
 * makes creation fail.
 */
#include "core/estimate/cost_estimate_repository.h"
#include "core/util/zarn_error.h"

#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;

class CostEstimateRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Stores the project row the estimates refer to; it needs the database that the base SetUp
        // has prepared.
        CostFixture(service(), project).project();
    }

    // With the defaults the estimate gets the 18 DIN starter lines but no quantities, as the basis
    // is empty.
    CostEstimate create(CostBasis basis = {}, bool withStarter = true, CostSystem system = CostSystem::din276)
    {
        return store.createEstimate("EUR", project, system, "Neubau", {.basis = basis, .withStarter = withStarter});
    }

    // Returns the id of the new library. The VAT rate belongs to the library as a whole and says
    // how much tax its figures contain.
    QString library(const QList<CostBenchmark>& benchmarks, double vatIncluded = 0,
                    CostSystem system = CostSystem::din276)
    {
        return store.importLibrary({.title = "BKI 2024",
                                    .source = "BKI",
                                    .system = system,
                                    .buildingType = "Bürogebäude",
                                    .vatIncludedPct = vatIncluded},
                                   benchmarks);
    }

    static CostBenchmark value(const QString& code, std::optional<double> low, std::optional<double> mid,
                               std::optional<double> high, const QString& title = {})
    {
        CostBenchmark benchmark;
        benchmark.code = code;
        benchmark.title = title;
        benchmark.unit = QStringLiteral("m² BGF");
        benchmark.low = low;
        benchmark.mid = mid;
        benchmark.high = high;
        return benchmark;
    }

    // Keeps the order of the query, so comparing the lists also checks the sorting.
    QStringList benchmarkCodes(const CostEstimateRepository::BenchmarkFilter& filter)
    {
        QStringList codes;
        for (const CostBenchmark& b : store.benchmarks(CostSystem::din276, filter))
            codes.append(b.code);
        return codes;
    }

    // Built together with the fixture object, hence before SetUp runs; service() must already be
    // usable then.
    CostEstimateRepository store{service()};
};

TEST_F(CostEstimateRepositoryTest, CreateWithStarterLines)
{
    // The area of 1200 becomes the quantity of every starter line, because they are all measured
    // in m² BGF.
    const CostEstimate estimate = create({.bgf = 1200});
    EXPECT_TRUE(QRegularExpression("^ke_\\d+_\\d+$").match(estimate.id).hasMatch()) << estimate.id.toStdString();
    const ZarnRows rows = db().rawQuery("SELECT id, code, quantity, unit, sort_order FROM cost_estimate_lines WHERE "
                                        "estimate_id = ? ORDER BY sort_order",
                                        {estimate.id});
    ASSERT_EQ(rows.size(), 18);
    EXPECT_EQ(rows.first().text("code"), "310");
    EXPECT_EQ(rows.last().text("code"), "490");
    for (int i = 0; i < rows.size(); ++i) {
        // Sort numbers run 10, 20 up to 180, which leaves gaps between neighbours.
        EXPECT_EQ(rows[i].int64("sort_order"), 10 * (i + 1));
        EXPECT_EQ(rows[i].real("quantity"), 1200);
        EXPECT_EQ(rows[i].text("unit"), QString::fromUtf8("m² BGF"));
        EXPECT_TRUE(rows[i].text("id").startsWith("kz_"));
    }
    const QList<CostEstimate> stored = store.estimates(project);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().basis.bgf, 1200);
    EXPECT_EQ(stored.first().stage, QString::fromUtf8("Kostenschätzung"));

    // Without an area the quantity stays null, so a missing value can be told from a real 0.
    const CostEstimate bare = create();
    EXPECT_TRUE(store.lines(bare.id).first().quantity == std::nullopt);
    EXPECT_TRUE(store.lines(create({}, false).id).isEmpty());
    EXPECT_EQ(store.estimates(project).size(), 3);
}

TEST_F(CostEstimateRepositoryTest, MissingProjectLeavesNothing)
{
    // Creation is all or nothing: the error must leave neither the estimate nor lines of it.
    EXPECT_THROW(store.createEstimate("EUR", "nope", CostSystem::din276, "X", {}), ZarnSqlError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cost_estimates").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cost_estimate_lines").toInt(), 0);
}

TEST_F(CostEstimateRepositoryTest, LinesInTextOrderAndRefresh)
{
    const CostEstimate estimate = create({}, false);
    // Added out of order, with the incomplete code "40" among them. Lines are sorted as text,
    // which puts "40" after "390"; by number it would come first.
    for (const char* code : {"40", "331.1", "300", "331", "310"})
        store.addLine(estimate.id, code, 1000, "", QString::fromUtf8("m² BGF"), {});
    const QString volume = store.addLine(estimate.id, "320", 50, "", QString::fromUtf8("m³ BRI"), {});
    const QString pieces = store.addLine(estimate.id, "390", {}, "", "Stk", {.unitPrice = 12, .source = "manuell"});
    QStringList order;
    for (const CostLine& l : store.lines(estimate.id))
        order.append(l.code);
    EXPECT_EQ(order, QStringList({"300", "310", "320", "331", "331.1", "390", "40"}));

    // Only the five m² BGF lines change, from 1000 to 1100. The new basis has no volume, so the m³
    // line keeps its 50, and pieces refer to no basis value. The second call returns 0 because
    // lines that already hold the value are not counted.
    EXPECT_EQ(store.refreshQuantities(estimate.id, {.bgf = 1100}), 5);
    EXPECT_EQ(store.refreshQuantities(estimate.id, {.bgf = 1100}), 0);
    for (const CostLine& l : store.lines(estimate.id)) {
        if (l.id == volume)
            EXPECT_EQ(l.quantity, 50);
        else if (l.id == pieces)
            EXPECT_EQ(l.unitPrice, 12);
        else
            EXPECT_EQ(l.quantity, 1100);
    }

    store.updateLine(pieces, {{"quantity", 3}});
    // The keys of the map name columns, and one that is not an editable column is refused with an
    // error.
    EXPECT_THROW(store.updateLine(pieces, {{"estimate_id; DROP TABLE projects", 1}}), ZarnError);
    store.deleteLine(volume);
    EXPECT_EQ(store.lines(estimate.id).size(), 6);
    // The lines go together with their estimate.
    store.deleteEstimate(estimate.id);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cost_estimate_lines").toInt(), 0);
    EXPECT_TRUE(store.estimates(project).isEmpty());
}

TEST_F(CostEstimateRepositoryTest, BenchmarkQueries)
{
    // The code "33_" is there because an underscore stands for any character in an SQL LIKE
    // pattern. It also sorts after the digits, hence behind "331.1".
    const QString older = library({value("331", 1, 2, 3), value("300", 1, 2, 3), value("352", 1, 2, 3, "Deckenbelag"),
                                   value("331.1", 1, 2, 3), value("410", 1, 2, 3), value("33_", 1, 2, 3)});
    // A group finds everything below it: 300 covers codes beginning with 3, 330 those beginning
    // with 33, and 331 itself and its subcodes.
    EXPECT_EQ(benchmarkCodes({.code = "300"}), QStringList({"300", "331", "331.1", "33_", "352"}));
    EXPECT_EQ(benchmarkCodes({.code = "330"}), QStringList({"331", "331.1", "33_"}));
    EXPECT_EQ(benchmarkCodes({.code = "331"}), QStringList({"331", "331.1"}));
    // A search of blanks counts as no search and returns all six values.
    EXPECT_EQ(benchmarkCodes({.search = "   "}).size(), 6);
    EXPECT_EQ(benchmarkCodes({.search = "decken"}), QStringList({"352"}));
    EXPECT_EQ(benchmarkCodes({.search = "_"}), QStringList({"33_"})); // literally, not any character
    EXPECT_TRUE(store.benchmarks(CostSystem::ebkpH, {}).isEmpty());

    const QString newer = library({value("331", 4, 5, 6)});
    const QList<CostBenchmark> both = store.benchmarks(CostSystem::din276, {.code = "331"});
    // The two 331 values of both libraries and the older 331.1.
    ASSERT_EQ(both.size(), 3);
    EXPECT_EQ(both[0].mid, 5); // the newer library first within a code
    EXPECT_EQ(both[0].source, "BKI");
    EXPECT_EQ(both[0].buildingType, QString::fromUtf8("Bürogebäude"));
    EXPECT_EQ(benchmarkCodes({.libraryId = newer}), QStringList({"331"}));

    const ZarnRows libraries = store.libraries(CostSystem::din276);
    ASSERT_EQ(libraries.size(), 2);
    EXPECT_EQ(libraries[0].text("id"), newer);
    EXPECT_EQ(libraries[1].int64("count"), 6);
    // Takes its six values along, which leaves the single one of the newer library.
    store.deleteLibrary(older);
    EXPECT_EQ(store.libraries(CostSystem::din276).size(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cost_benchmarks").toInt(), 1);
    // A library without values must still be listed, with a count of 0.
    const QString empty = library({});
    EXPECT_EQ(store.libraries(CostSystem::din276).first().int64("count"), 0);
    EXPECT_EQ(store.libraries(CostSystem::din276).first().text("id"), empty);
}

TEST_F(CostEstimateRepositoryTest, ManyBenchmarksStopAt2000ByCode)
{
    QList<CostBenchmark> values;
    // Codes are stored backwards, from 32099 down to 30000. The limit has to apply after sorting:
    // cutting the first 2000 as stored would leave 30100 to 32099 instead of 30000 to 31999.
    for (int i = 0; i < 2100; ++i)
        values.append(value(QStringLiteral("3%1").arg(2099 - i, 4, 10, QLatin1Char('0')), 1, 2, 3));
    library(values);
    const QList<CostBenchmark> found = store.benchmarks(CostSystem::din276, {});
    ASSERT_EQ(found.size(), 2000);
    EXPECT_EQ(found.first().code, "30000");
    EXPECT_EQ(found.last().code, "31999");
}

TEST_F(CostEstimateRepositoryTest, ApplyBenchmarkLevels)
{
    const CostEstimate estimate = create({}, false);
    // One line lacks quantity and title, the other has a quantity of 0 and its own title. Applying
    // a value may fill gaps but not overwrite what was entered.
    const QString noQuantity = store.addLine(estimate.id, "331", {}, "", "", {});
    const QString zero = store.addLine(estimate.id, "332", 0, "Eigener Titel", "", {});
    // The figures contain 19 % VAT, so the middle value 2380 gives a net price of 2380 / 1.19 =
    // 2000. There is no upper value.
    library({value("331", 2000, 2380, {}, QString::fromUtf8("Außenwände"))}, 19);
    const CostBenchmark benchmark = store.benchmarks(CostSystem::din276, {}).first();
    // Reads the line afresh on each call, as applyBenchmark writes to the database and leaves the
    // passed copy alone. An unknown id gives an empty line.
    const auto lineOf = [&](const QString& id) {
        for (const CostLine& l : store.lines(estimate.id)) {
            if (l.id == id)
                return l;
        }
        return CostLine{};
    };

    store.applyBenchmark(lineOf(noQuantity), benchmark, {.bgf = 900}, "mid");
    CostLine priced = lineOf(noQuantity);
    EXPECT_EQ(priced.unitPrice, 2000);
    EXPECT_EQ(priced.quantity, 900);
    EXPECT_EQ(priced.title, QString::fromUtf8("Außenwände"));
    EXPECT_EQ(priced.source, QString::fromUtf8("BKI · Bürogebäude · Mittel (netto)"));
    EXPECT_EQ(scalar("SELECT benchmark_id FROM cost_estimate_lines WHERE id = ?", {noQuantity}).toString(),
              benchmark.id);

    store.applyBenchmark(lineOf(zero), benchmark, {.bgf = 900}, "high");
    priced = lineOf(zero);
    EXPECT_EQ(priced.unitPrice, 2000); // no upper value: the middle one
    // A quantity of 0 is an entry, so the area of 900 does not replace it.
    EXPECT_EQ(priced.quantity, 0);
    EXPECT_EQ(priced.title, "Eigener Titel");
    // The source names the level that was asked for, even though the price came from the middle
    // one.
    EXPECT_EQ(priced.source, QString::fromUtf8("BKI · Bürogebäude · bis (netto)"));

    store.applyBenchmark(lineOf(zero), benchmark, {}, "low");
    // The lower value is 2000 / 1.19, about 1680.67, and is kept unrounded, hence the tolerance.
    EXPECT_NEAR(*lineOf(zero).unitPrice, 2000 / 1.19, 1e-9);
    EXPECT_TRUE(lineOf(zero).source.endsWith(QString::fromUtf8("· von (netto)")));

    // Without upper and middle values the price is cleared; the lower value, still present, is not
    // used instead. At 0 % VAT nothing is deducted, and the source loses its "(netto)".
    CostBenchmark none = benchmark;
    none.mid.reset();
    none.high.reset();
    none.vatIncludedPct = 0;
    store.applyBenchmark(lineOf(zero), none, {}, "high");
    EXPECT_EQ(lineOf(zero).unitPrice, std::nullopt);
    EXPECT_TRUE(lineOf(zero).source.endsWith(QString::fromUtf8(" · bis")));
}

// Adds three cost items with the DIN codes 300, 330 and 400, the targets that the estimate codes
// can reach.
class CostEstimateBudgetTest : public CostEstimateRepositoryTest {
protected:
    void SetUp() override
    {
        CostEstimateRepositoryTest::SetUp();
        CostFixture::importItems(service(), {{"ZRNV-000001", "Rohbau", "300", "Baukonstruktionen"},
                                             {"ZRNV-000002", "Wände", "330", "Außenwände"},
                                             {"ZRNV-000003", "Technik", "400", "Technik"}});
    }

    // The estimate lives only in memory and passes through the calculator first, since the mapping
    // works on calculated lines.
    QList<BudgetMapItem> mapping(CostSystem system, const QList<CostLine>& lines, double riskPct, bool withRisk)
    {
        CostEstimate estimate;
        estimate.system = system;
        estimate.riskPct = riskPct;
        return store.budgetMapping(CostCalculator::calculate(estimate, lines), withRisk);
    }

    // A null result reads as 0 here.
    double budget(const QString& zarnId)
    {
        return scalar("SELECT budget FROM project_cost_control WHERE project_id = ? AND zarn_id = ?", {project, zarnId})
            .toDouble();
    }
};

TEST_F(CostEstimateBudgetTest, MappingFollowsTheCodeChain)
{
    // Each code climbs its chain to the first one that has a cost item: 331.1 goes over 331 to
    // 330, 352 over 350 to 300, and 410 to 400. For 590 neither it nor 500 has an item, so the
    // entry stays in the list without a target.
    const QList<BudgetMapItem> items = mapping(CostSystem::din276,
                                               {{"a", "331.1", "Wand", 1, {}, 50000, {}},
                                                {"b", "410", "Wasser", 1, {}, 100, {}},
                                                {"c", "352", "Decke", 2, {}, 10, {}},
                                                {"d", "360", "Dach", 0, {}, 10, {}},
                                                {"e", "590", "", 1, {}, 1, {}}},
                                               10, true);
    ASSERT_EQ(items.size(), 4); // the line of 0 is left out
    EXPECT_EQ(items[0].code, "331.1");
    // 50,000 plus 10 % risk. The same rate is ignored further down, where the risk is switched
    // off.
    EXPECT_EQ(items[0].amount, 55000);
    EXPECT_EQ(items[0].zarnId, "ZRNV-000002");
    EXPECT_EQ(items[0].refCode, "330");
    EXPECT_EQ(items[0].name, QString::fromUtf8("Wände"));
    EXPECT_EQ(items[1].zarnId, "ZRNV-000001");
    EXPECT_EQ(items[1].refCode, "300");
    EXPECT_EQ(items[2].zarnId, "ZRNV-000003");
    EXPECT_EQ(items[3].zarnId, std::nullopt);
    EXPECT_EQ(items[3].refCode, "");

    EXPECT_EQ(mapping(CostSystem::din276, {{"a", "331", "", 1, {}, 50000, {}}}, 10, false).first().amount, 50000);
    // The chain C1, C meets none of the DIN codes, and the entry is kept unassigned.
    const QList<BudgetMapItem> swiss = mapping(CostSystem::ebkpH, {{"a", "C1", "", 1, {}, 10, {}}}, 0, false);
    ASSERT_EQ(swiss.size(), 1);
    EXPECT_EQ(swiss.first().zarnId, std::nullopt);
    EXPECT_EQ(store.budgetTargets().size(), 3);
}

TEST_F(CostEstimateBudgetTest, ApplyAddsReplacesOrUndoesAll)
{
    EXPECT_EQ(store.applyBudget(project, {{"ZRNV-000001", 500}, {"ZRNV-000003", 70}}, false), 570);
    // Without replacing, amounts are added: 500 + 1000 = 1500, and items not named keep theirs.
    // The result is the sum of this call alone.
    EXPECT_EQ(store.applyBudget(project, {{"ZRNV-000001", 1000}}, false), 1000);
    EXPECT_EQ(budget("ZRNV-000001"), 1500);
    EXPECT_EQ(budget("ZRNV-000003"), 70);

    // The total must be rounded, as 0.1 + 0.2 in binary floating point is not exactly 0.3.
    EXPECT_EQ(store.applyBudget(project, {{"ZRNV-000002", 0.1}, {"ZRNV-000001", 0.2}}, true), 0.3);
    EXPECT_EQ(budget("ZRNV-000001"), 0.2);
    EXPECT_EQ(budget("ZRNV-000003"), 0); // not in the map: replaced by 0

    // The second item does not exist, so the whole call is undone, including the 9 for the first
    // and the clearing of the others.
    EXPECT_THROW(store.applyBudget(project, {{"ZRNV-000001", 9}, {"ZRNV-999999", 1}}, true), ZarnSqlError);
    EXPECT_EQ(budget("ZRNV-000001"), 0.2);
    EXPECT_EQ(budget("ZRNV-000002"), 0.1);

    EXPECT_FALSE(store.hasApprovedBudget(project));
    ZarnTestDatabase::insertRow(db(), "project_budget_revisions",
                                {{"id", "b1"}, {"project_id", project}, {"revision_no", 1}});
    EXPECT_TRUE(store.hasApprovedBudget(project));
}

TEST_F(CostEstimateRepositoryTest, SchemaStepRunsTwice)
{
    const QVariant before = scalar("SELECT COUNT(*) FROM sqlite_master");
    // Running the step on a finished schema must neither fail nor add a table or index.
    db().transaction([](ZarnExecutor& tx) { CostEstimateRepository::upgradeSchema(tx); });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master"), before);
}

} // namespace
