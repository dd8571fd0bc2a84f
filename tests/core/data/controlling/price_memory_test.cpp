/*
 * Follows cost prices through the repository: prices are saved and summed up in statistics, fixed
 * into numbered snapshots, turned from a snapshot into a tender, and derived again from tender
 * positions. Direct SQL sets up states the tests need, such as equal timestamps, manual tenders or
 * deleted rows, and reads the results back. Column names, id patterns and number formats are
 * therefore part of what is checked. Each test starts with one project and two imported items.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;

class PriceMemoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{"ZRNV-000001", "Baugrube"}, {"ZRNV-000002", "Rohbau"}});
        fixture.project();
    }
    // Quantity and total may be left out, and nothing is calculated here to fill the gap. The day
    // picks a date in January 2026 and so controls which price counts as the newest.
    HistoricalCostPrice estimate(const QString& id, const QString& zarnId, double unitPrice,
                                 std::optional<double> quantity, std::optional<double> total, int day = 1)
    {
        HistoricalCostPrice price;
        price.id = id;
        price.zarnId = zarnId;
        price.projectId = project;
        price.priceType = QStringLiteral("estimate");
        price.unitPrice = unitPrice;
        price.quantity = quantity;
        price.totalPrice = total;
        price.priceDate = ZarnDateTime::utc(2026, 1, day, 8);
        return price;
    }
    // An LV position with quantity, unit price and total on the tender.
    void lv(const QString& tender, const QString& zarnId, QVariant quantity, QVariant unitPrice, QVariant total,
            const QString& kind = QStringLiteral("normal"))
    {
        // The counter gives each position its own id: n1, n2 and so on. Unit price and total are
        // passed separately, so a test can leave one at zero, and an empty QVariant stores a NULL
        // quantity.
        db().execute("INSERT INTO ava_lv_nodes (id, tender_id, zarn_id, node_type, unit, quantity, "
                     "calculation_unit_price, calculation_total, position_kind, created_at, updated_at) "
                     "VALUES (?, ?, ?, 'position', 'm3', ?, ?, ?, ?, '', '')",
                     {QStringLiteral("n%1").arg(++nodes), tender, zarnId, quantity, unitPrice, total, kind});
    }
    CostControllingRepository repo{service()};
    CostFixture fixture{service(), project};
    int nodes = 0;
};

TEST_F(PriceMemoryTest, StatsListsAndUtcPriceDate)
{
    // Without any price there are no statistics at all, rather than statistics full of zeros.
    EXPECT_FALSE(repo.statsFor("ZRNV-000001").has_value());
    HistoricalCostPrice one = estimate("a", "ZRNV-000001", 10, 1, 10, 1);
    one.priceType = "actual";
    one.priceDate = ZarnDateTime::local(2026, 1, 1, 8);
    repo.savePrice(one);
    const CostPriceStats single = *repo.statsFor("ZRNV-000001");
    EXPECT_EQ(single.count, 1);
    EXPECT_EQ(single.minimum, 10);
    EXPECT_EQ(single.maximum, 10);
    EXPECT_EQ(single.average, 10);
    EXPECT_EQ(single.latest, 10);
    // The price was given in local time. The trailing Z shows that it is stored as UTC.
    EXPECT_TRUE(repo.pricesFor("ZRNV-000001").first().text("price_date").endsWith("Z"));

    // Saved before c but dated a day later, so the latest price of 0.2 must come from the price
    // date and not from the order of saving.
    repo.savePrice(estimate("b", "ZRNV-000001", 0.2, 1, 0.2, 3));
    repo.savePrice(estimate("c", "ZRNV-000001", 0.1, 1, 0.1, 2));
    const CostPriceStats three = *repo.statsFor("ZRNV-000001");
    EXPECT_EQ(three.count, 3);
    EXPECT_EQ(three.minimum, 0.1);
    // 10 + 0.2 + 0.1 gives 10.3. The sum may carry a rounding error, so the average is compared
    // with tolerance, while the minimum is a stored value and must match exactly.
    EXPECT_DOUBLE_EQ(three.average, 10.3 / 3);
    EXPECT_EQ(three.latest, 0.2);
    EXPECT_EQ(repo.pricesFor("ZRNV-000001").first().text("id"), "b");
    EXPECT_EQ(repo.allPrices().first().text("item_name"), "Baugrube");
    // Saving under an id that already exists replaces that price, so the count stays at three.
    repo.savePrice(estimate("b", "ZRNV-000001", 5, 1, 5, 3));
    EXPECT_EQ(repo.pricesFor("ZRNV-000001").size(), 3);
}

TEST_F(PriceMemoryTest, FixingTakesTheNewestEstimatePerItemAndNumbersPastTechnicalSnapshots)
{
    // The fixture's draft snapshot and a technical snapshot of a manual tender are not counted.
    fixture.contract();
    db().execute("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, status, fixed_at) "
                 "VALUES ('man', 'p1', 0, 'MAN-LV01', 'ava_manual', '')");
    repo.savePrice(estimate("old", "ZRNV-000001", 99, 1, 99, 1));
    repo.savePrice(estimate("x1", "ZRNV-000001", 10, 3, std::nullopt, 5));
    repo.savePrice(estimate("x0", "ZRNV-000002", 10, std::nullopt, std::nullopt, 5));
    // Same price date and creation time: the greatest id wins, no unique-key failure.
    db().execute("UPDATE historical_cost_prices SET created_at = 'same' WHERE id IN ('x1', 'old')");
    // Now both prices of the first item tie on price date and creation time. "x1" sorts after
    // "old", so 10 × 3 goes into the snapshot and the 99 does not.
    db().execute("UPDATE historical_cost_prices SET price_date = (SELECT price_date FROM historical_cost_prices "
                 "WHERE id = 'x1') WHERE id = 'old'");

    const ZarnRow first = repo.fixCalculationSnapshot("Notiz", project, "Kalkulationsstand K01");
    EXPECT_EQ(first.text("revision_code"), "K01");
    EXPECT_EQ(first.text("id"), "calc-p1-1");
    // The item without a quantity is still counted, although it adds nothing to the total.
    EXPECT_EQ(first.int64("item_count"), 2);
    EXPECT_EQ(first.real("total_amount"), 30); // x1: 3 × 10; x0 without quantity: 0
    const ZarnRows items = db().rawQuery("SELECT * FROM calculation_snapshot_items WHERE snapshot_id = 'calc-p1-1' "
                                         "ORDER BY zarn_id");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].real("total_price"), 30);
    EXPECT_EQ(items[0].text("title"), "Baugrube");
    EXPECT_EQ(items[0].text("source_system"), "");
    // The unknown quantity stays NULL in the snapshot and does not turn into a zero.
    EXPECT_TRUE(items[1].value("quantity").isNull());

    // Adds 99 snapshots to the first one, to get past two-digit numbers.
    for (int i = 2; i <= 100; ++i)
        repo.fixCalculationSnapshot("", project, "K");
    const ZarnRows fixed = repo.calculationSnapshots(project);
    ASSERT_EQ(fixed.size(), 100);
    // The list runs from the highest revision number down. Sorted as text, K99 would come before
    // K100. Index 90 is revision 100 − 90 = 10.
    EXPECT_EQ(fixed[0].text("revision_code"), "K100");
    EXPECT_EQ(fixed[90].text("revision_code"), "K10");
}

TEST_F(PriceMemoryTest, TenderFromSnapshotTakesTheNextFreeNumber)
{
    repo.savePrice(estimate("x1", "ZRNV-000002", 10, 2, 20));
    repo.savePrice(estimate("x2", "ZRNV-000001", 5, 1, 5));
    const QString snapshot = repo.fixCalculationSnapshot("", project, "Kalkulationsstand K01").text("id");
    // The parameter ?1 is bound once and used in both rows. Two tenders now exist, so the next
    // number is 3, in the id as well as in the code.
    db().execute("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, created_at) VALUES "
                 "('t1', 'p1', ?1, 'LV01', ''), ('t2', 'p1', ?1, 'LV02', '')",
                 {snapshot});

    const ZarnRow tender = repo.createAvaFromSnapshot(project, snapshot);
    EXPECT_EQ(tender.text("id"), "ava-p1-3");
    EXPECT_EQ(tender.text("tender_code"), "LV03");
    EXPECT_EQ(tender.int64("item_count"), 2);
    EXPECT_EQ(tender.text("source_revision"), "K01");
    EXPECT_EQ(scalar("SELECT title FROM ava_tenders WHERE id = 'ava-p1-3'").toString(), "Ausschreibung aus K01");
    const ZarnRows items =
        db().rawQuery("SELECT * FROM ava_tender_items WHERE tender_id = 'ava-p1-3' ORDER BY position_no");
    ASSERT_EQ(items.size(), 2);
    // Positions follow the item id and not the order of saving: the price of ZRNV-000002 was saved
    // first, yet ZRNV-000001 gets 0001.
    EXPECT_EQ(items[0].text("position_no"), "0001");
    EXPECT_EQ(items[0].text("zarn_id"), "ZRNV-000001");
    EXPECT_EQ(items[1].real("calculation_total"), 20);

    // After a deletion and a manual tender with a higher code: no collision.
    db().execute("DELETE FROM ava_tender_items WHERE tender_id = 'ava-p1-3'");
    db().execute("DELETE FROM ava_tenders WHERE id IN ('t1', 'ava-p1-3')");
    db().execute("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, status, fixed_at) "
                 "VALUES ('man', 'p1', -4, 'MAN-LV07', 'ava_manual', '')");
    // Only t2 with LV02 is left, but the manual code ends in LV07, so the next one is 7 + 1.
    // Counting the remaining tenders would give LV02 a second time.
    EXPECT_EQ(repo.createAvaFromSnapshot(project, snapshot).text("tender_code"), "LV08");

    // An unknown snapshot raises an error instead of producing an empty tender.
    EXPECT_EQ(errorOf([&] { repo.createAvaFromSnapshot(project, "gibt-es-nicht"); }),
              "Der Kalkulationsstand wurde nicht gefunden.");
}

TEST_F(PriceMemoryTest, SyncRebuildsDerivedEstimatesFromTheLvs)
{
    const CostFixture::Chain chain = fixture.contract();
    lv(chain.tenderId, "ZRNV-000001", 2, 0, 20);
    // Optional positions count too. Together with the line above this makes quantity 2 + 3 = 5,
    // total 20 + 45 = 65 and unit price 65 / 5 = 13.
    lv(chain.tenderId, "ZRNV-000001", 3, 0, 45, "eventual");
    // If it were counted, the quantity would be 14 and the unit price would drop to about 4.64.
    lv(chain.tenderId, "ZRNV-000001", 9, 0, 0); // all zero: left out
    // Has neither quantity nor total. The unit price alone is enough for a derived estimate and is
    // taken over as it is.
    lv(chain.tenderId, "ZRNV-000002", QVariant(), 7, 0);
    HistoricalCostPrice manual = estimate("hand", "ZRNV-000001", 1, 1, 1);
    repo.savePrice(manual);

    repo.syncLvCalculationsToProject(project);
    // The id is made up of a fixed prefix, the project and the item, so each item has one derived
    // estimate per project that can be found again.
    const ZarnRow derived =
        db().rawQuery("SELECT * FROM historical_cost_prices WHERE id = 'ava-lv-est-p1-ZRNV-000001'").first();
    EXPECT_EQ(derived.real("quantity"), 5);
    EXPECT_EQ(derived.real("total_price"), 65);
    EXPECT_EQ(derived.real("unit_price"), 13);
    EXPECT_EQ(derived.text("source_system"), "AVA_LV");
    EXPECT_EQ(derived.text("source_code"), chain.tenderId);
    EXPECT_EQ(derived.text("price_date"), derived.text("created_at"));
    const ZarnRow noQuantity =
        db().rawQuery("SELECT * FROM historical_cost_prices WHERE id = 'ava-lv-est-p1-ZRNV-000002'").first();
    EXPECT_EQ(noQuantity.real("unit_price"), 7);

    db().execute("UPDATE ava_lv_nodes SET calculation_unit_price = 0 WHERE zarn_id = 'ZRNV-000002'");
    // The second run must remove the estimate whose position no longer has any price. The price
    // saved by hand belongs to the other item and has to survive both runs.
    repo.syncLvCalculationsToProject(project);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM historical_cost_prices WHERE zarn_id = 'ZRNV-000002'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM historical_cost_prices WHERE id = 'hand'").toInt(), 1);
}

} // namespace
