/*
 * Checks how a project's controlling rows are put together. Amounts from contracts, change orders,
 * daywork and invoices take precedence over values kept for a position, and forecast and variance
 * are worked out from the result. Rows come first from the listing of a classification system,
 * narrowed by search and limit, and then from positions outside it that carry figures. The tests
 * build their data with the cost fixture and read the rows back as maps, so they also see which
 * keys a row holds.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;

// The items differ on purpose: ZRNV-000003 has no DIN code, and ZRNV-000002 has a code but no DIN
// title. The DIN listing tests depend on both gaps.
class CostControllingRowsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{"ZRNV-000001", "Baugrube", "210", "Herrichten"},
                                             {"ZRNV-000002", "Rohbau", "300", ""},
                                             {"ZRNV-000003", "Ausbau"},
                                             {"ZRNV-000004", "Technik", "400", "Technische Anlagen"}});
        fixture.project();
    }
    // The default limit of 100 is far above the four items, so a test that does not pass its own
    // limit gets the whole listing.
    ControllingRows records(const QString& system = QStringLiteral("ZARNOVA"), const QString& search = {},
                            int limit = 100)
    {
        return CostControllingRepository(service()).controllingRows(limit, project, system, search);
    }
    // The rows by key, as the snapshot and the probe read them: only the keys a row holds.
    ZarnRows rows(const QString& system = QStringLiteral("ZARNOVA"), const QString& search = {}, int limit = 100)
    {
        ZarnRows maps;
        for (const ControllingRow& record : records(system, search, limit)) {
            ZarnRow map;
            record.forEachValue([&](const QString& key, const QVariant& value) { map.insert(key, value); });
            maps.append(map);
        }
        return maps;
    }
    // A missing id is recorded as a failure and gives an empty row, so the test goes on to its
    // other checks instead of stopping.
    ZarnRow row(const QString& id, const QString& system = QStringLiteral("ZARNOVA"))
    {
        for (const ZarnRow& r : rows(system)) {
            if (r.text("zarn_id") == id)
                return r;
        }
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
    CostFixture fixture{service(), project};
};

// A source row counts by being there, not by its amount. The contract item of 0 replaces the kept
// 5000, so the forecast is 0, the variance 0 - 1000 = -1000 and the percentage -100.
TEST_F(CostControllingRowsTest, LiveSourceWinsOverKeptValueEvenAtZero)
{
    const CostFixture::Chain chain = fixture.contract();
    fixture.contractItem(chain, "ZRNV-000001", 0);
    fixture.kept("ZRNV-000001", {{"contract_amount", 5000}, {"budget", 1000}});
    // No source row exists for this position, so its kept values are used: 5000 + 70 + 30 = 5100.
    fixture.kept("ZRNV-000002", {{"contract_amount", 5000}, {"open_changes", 70}, {"provision", 30}});
    // With a budget of 0 the percentage is given as 0 instead of dividing by it; the variance is
    // still 250 - 0 = 250.
    fixture.kept("ZRNV-000003", {{"budget", 0}, {"remaining_cost", 250}, {"status", "kritisch"}});

    const ZarnRow withItem = row("ZRNV-000001");
    EXPECT_EQ(withItem.real("contract_amount"), 0);
    EXPECT_EQ(withItem.real("forecast"), 0);
    EXPECT_EQ(withItem.real("variance"), -1000);
    EXPECT_EQ(withItem.real("variance_pct"), -100);

    const ZarnRow keptOnly = row("ZRNV-000002");
    EXPECT_EQ(keptOnly.real("contract_amount"), 5000);
    EXPECT_EQ(keptOnly.real("forecast"), 5100);

    const ZarnRow noBudget = row("ZRNV-000003");
    EXPECT_EQ(noBudget.real("variance_pct"), 0);
    EXPECT_EQ(noBudget.real("variance"), 250);
    EXPECT_EQ(noBudget.text("status"), "kritisch");

    // A listed item with neither source rows nor kept values still has a row, with zero figures
    // and an empty comment.
    const ZarnRow untouched = row("ZRNV-000004");
    EXPECT_EQ(untouched.real("forecast"), 0);
    EXPECT_EQ(untouched.text("comment"), "");
}

// Draft and submitted changes are both open: 20 + 5 = 25. The forecast is 40 daywork + 100
// approved + 25 open = 165, so the LV amount of 10 is not part of it.
TEST_F(CostControllingRowsTest, DayworkHasNoKeptFallbackAndRejectedNeverCounts)
{
    const CostFixture::Chain chain = fixture.contract();
    fixture.daywork(chain, "approved", "ZRNV-000001", 40);
    fixture.daywork(chain, "rejected", "ZRNV-000001", 1000);
    fixture.changeOrder(chain, "approved", "ZRNV-000001", 100);
    fixture.changeOrder(chain, "submitted", "ZRNV-000001", 20);
    fixture.changeOrder(chain, "draft", "ZRNV-000001", 5);
    fixture.changeOrder(chain, "rejected", "ZRNV-000001", 900);
    const CostFixture::Chain cancelled = fixture.contract("cancelled");
    fixture.contractItem(cancelled, "ZRNV-000002", 700);
    fixture.lvPosition(chain, "ZRNV-000001", 10);
    // Optional and alternative positions stay out of both the LV sum and the position count.
    fixture.lvPosition(chain, "ZRNV-000001", 300, "eventual");
    fixture.lvPosition(chain, "ZRNV-000001", 300, "alternative");

    const ZarnRow r = row("ZRNV-000001");
    EXPECT_EQ(r.real("daywork_amount"), 40);
    EXPECT_EQ(r.real("approved_changes"), 100);
    EXPECT_EQ(r.real("open_changes"), 25);
    EXPECT_EQ(r.real("lv_amount"), 10);
    EXPECT_EQ(r.int64("lv_position_count"), 1);
    EXPECT_EQ(r.real("forecast"), 165);
    // The cancelled contract's item still counts its award, never its contract amount.
    EXPECT_EQ(row("ZRNV-000002").real("contract_amount"), 0);

    fixture.kept("ZRNV-000003", {{"budget", 10}});
    // The kept table gets a daywork column just for this check. Its 500 must be ignored: without
    // daywork rows the figure is 0.
    service().database().execute("ALTER TABLE project_cost_control ADD COLUMN daywork_amount REAL");
    service().database().execute("UPDATE project_cost_control SET daywork_amount = 500");
    EXPECT_EQ(row("ZRNV-000003").real("daywork_amount"), 0);
}

// An approved credit lowers the checked amount by its net 100, from 1000 to 900, and both sides of
// the paid share by its gross 120. With 660 paid of 1200 the share is (660 - 120) / (1200 - 120) =
// 0.5, so 450 counts as paid. Status "paid" counts in full whatever the share would be: the first
// case gives 900, not the 800 that 960 / 1080 would yield.
TEST_F(CostControllingRowsTest, InvoiceItemsLessApprovedCreditsAndPaidByShare)
{
    // payable and paidAmount are gross figures of the invoice; checked and paid are the expected
    // amounts on the cost position.
    struct Case {
        const char* status;
        const char* creditStatus;
        double payable, paidAmount;
        double checked, paid;
    };
    const Case cases[] = {
        {"paid", "approved", 1200, 1080, 900, 900},
        {"partially_paid", "approved", 1200, 660, 900, 450},
        {"approved", "draft", 1200, 600, 1000, 500},
        {"partially_paid", "approved", 1200, 5000, 900, 900}, // share limited to 1
        {"partially_paid", "approved", 1200, 50, 900, 0},     // negative share
        {"approved", "approved", 120, 0, 900, 0},             // nothing payable after the credit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.paidAmount));
        // Each case needs a new database, as the invoices of earlier cases would otherwise add up
        // on the same position. The items and the project have to be made again for it.
        ZarnTestDatabase::fresh();
        CostFixture::importItems(service(), {{"ZRNV-000001", "Baugrube"}});
        CostFixture f(service(), project);
        f.project();
        const CostFixture::Chain chain = f.contract();
        const QString invoice = f.invoice(chain, c.status, "ZRNV-000001", 1000,
                                          {{"payable_gross", c.payable}, {"paid_amount", c.paidAmount}});
        f.creditNote(invoice, c.creditStatus, 100, 120);
        // Invoices in these states must not count. Their 777 fits none of the expected amounts, so
        // a leak would show at once.
        for (const char* ignored : {"received", "in_review", "corrected", "cancelled"})
            f.invoice(chain, ignored, "ZRNV-000001", 777, {{"payable_gross", 777}, {"paid_amount", 777}});
        const ZarnRow r = row("ZRNV-000001");
        EXPECT_DOUBLE_EQ(r.real("invoices_checked"), c.checked);
        EXPECT_DOUBLE_EQ(r.real("paid"), c.paid);
    }
}

// A credit is split over the items of its invoice by their amounts, an item without a cost position
// counting in the total; an invoice whose items sum to 0 puts all of it on its first item.
TEST_F(CostControllingRowsTest, ApprovedCreditIsSplitOverTheItemsOfItsInvoice)
{
    // The items sum to 600 + 300 + 100 = 1000, so the credit of 100 takes 60, 30 and 10. This
    // leaves 540 and 270; the last 10 falls on the item without a position and shows in no row.
    const CostFixture::Chain chain = fixture.contract();
    const QString split = fixture.invoice(chain, "paid", "ZRNV-000001", 600, {{"payable_gross", 1190}});
    fixture.invoiceItem(split, "ZRNV-000002", 300);
    service().database().execute(QStringLiteral("INSERT INTO ava_invoice_items (id, invoice_id, zarn_id, amount) "
                                                "VALUES ('item-without-position', ?, NULL, 100)"),
                                 {split});
    fixture.creditNote(split, "approved", 100, 119);
    // Amounts of 0 offer no ratio to split by, so the first item takes the whole credit, 0 - 50 =
    // -50, and the second stays at 0.
    const QString zero = fixture.invoice(chain, "paid", "ZRNV-000003", 0, {{"payable_gross", 0}});
    fixture.invoiceItem(zero, "ZRNV-000004", 0);
    fixture.creditNote(zero, "approved", 50, 59.5);
    struct Case {
        const char* id;
        double checked;
    };
    const Case cases[] = {{"ZRNV-000001", 540}, {"ZRNV-000002", 270}, {"ZRNV-000003", -50}, {"ZRNV-000004", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ZarnRow r = row(c.id);
        EXPECT_DOUBLE_EQ(r.real("invoices_checked"), c.checked);
        EXPECT_DOUBLE_EQ(r.real("paid"), c.checked);
    }
}

// Search and limit narrow the listing but must not hide money: a position with figures is added
// behind the listed rows even if it does not match.
TEST_F(CostControllingRowsTest, PositionsWithFiguresOutsideTheListingAreAppended)
{
    const CostFixture::Chain chain = fixture.contract();
    fixture.changeOrder(chain, "approved", "ZRNV-000003", 30);
    fixture.contractItem(chain, "ZRNV-000004", 200);
    fixture.kept("ZRNV-000002", {{"budget", 50}});
    // An id the master list does not know (older files kept such rows).
    service().database().execute("PRAGMA foreign_keys = OFF");
    fixture.changeOrder(chain, "submitted", "ALT-17", 12);
    service().database().execute("PRAGMA foreign_keys = ON");

    const ZarnRows found = rows("ZARNOVA", "Baugrube");
    ASSERT_EQ(found.size(), 5);
    QStringList ids;
    for (const ZarnRow& r : found)
        ids << r.text("zarn_id");
    // Listed first, then in the order of the sources: contract, approved, open, kept.
    EXPECT_EQ(ids, QStringList({"ZRNV-000001", "ZRNV-000004", "ZRNV-000003", "ALT-17", "ZRNV-000002"}));
    EXPECT_EQ(found[1].real("contract_amount"), 200);
    EXPECT_EQ(found[1].text("display_title"), "Technik");
    EXPECT_EQ(found[1].int64("level"), 2);
    // An id without a master item is shown as its own code, with a fixed title and level 3.
    EXPECT_EQ(found[3].text("display_code"), "ALT-17");
    EXPECT_EQ(found[3].text("display_title"), "Nicht zugeordnete ZARNOVA-Kostenposition");
    EXPECT_EQ(found[3].int64("level"), 3);
    EXPECT_EQ(found[3].real("open_changes"), 12);
    EXPECT_EQ(found[4].real("budget"), 50);

    // In DIN (in any case) the appended item shows its DIN code and title; beyond the limit
    // counts as unlisted.
    const ZarnRows din = rows("din", {}, 1);
    ASSERT_GE(din.size(), 2);
    EXPECT_EQ(din[0].text("display_code"), "210");
    EXPECT_EQ(din[1].text("zarn_id"), "ZRNV-000004");
    EXPECT_EQ(din[1].text("display_code"), "400");
    EXPECT_EQ(din[1].text("display_title"), "Technische Anlagen");
}

// Listed rows hold every controlling key, appended ones the four they know and the figures; each
// value keeps the type the statement or the sum gave it.
TEST_F(CostControllingRowsTest, EachRowHoldsTheKeysOfItsKindWithTheirTypes)
{
    const CostFixture::Chain chain = fixture.contract();
    fixture.contractItem(chain, "ZRNV-000004", 200); // with its LV position
    fixture.lvPosition(chain, "ZRNV-000004", 10);
    const ZarnRows found = rows("ZARNOVA", "Baugrube");
    ASSERT_EQ(found.size(), 2);

    QStringList all = ControllingRow::keyNames();
    all.sort();
    // A listed row holds even the keys that have no value, as the null mapping_type below shows.
    // Both lists are sorted because the map returns its keys in sorted order.
    EXPECT_EQ(found[0].keys(), all);
    // Relies on the order of keyNames(): the first fifteen names describe the position and the
    // figures follow. A descriptive key added there moves this boundary, and the 15 must change
    // with it.
    QStringList appended = ControllingRow::keyNames().mid(15);
    appended << "zarn_id"
             << "display_code"
             << "display_title"
             << "level";
    appended.sort();
    EXPECT_EQ(found[1].keys(), appended);

    EXPECT_TRUE(found[0].value("mapping_type").isNull());
    EXPECT_EQ(found[0].value("zarn_id").typeId(), QMetaType::QString);
    EXPECT_EQ(found[0].value("level").typeId(), QMetaType::LongLong);
    EXPECT_EQ(found[1].value("level").typeId(), QMetaType::LongLong);
    // The contract item brings an LV position of its own and the test adds another, hence 2.
    EXPECT_EQ(found[1].value("lv_position_count"), QVariant(qint64(2)));
    EXPECT_EQ(found[1].value("contract_amount"), QVariant(200.0));
    EXPECT_EQ(found[0].value("status"), QVariant(QString()));

    // The record's fields and its accessor by key agree; a missing key reads as none.
    const ControllingRows typed = records("ZARNOVA", "Baugrube");
    ASSERT_EQ(typed.size(), 2);
    EXPECT_TRUE(typed[0].listed);
    EXPECT_FALSE(typed[1].listed);
    // An appended row does not hold these keys at all, which differs from holding them with a null
    // value: value() then gives an invalid QVariant.
    EXPECT_FALSE(typed[1].has(ControllingRow::sortOrderKey));
    EXPECT_FALSE(typed[1].value("unit").isValid());
    EXPECT_TRUE(typed[1].has(ControllingRow::levelKey));
    EXPECT_EQ(typed[1].lvPositionCount, 2);
    EXPECT_EQ(typed[1].contractAmount, 200.0);
    EXPECT_EQ(typed[1].value("display_code"), QVariant(typed[1].displayCode));
    EXPECT_FALSE(ControllingRow::keyOf("no_such_key"));
}

// The search looks at codes and titles, and finds an item by its DIN code in the ZARNOVA listing
// too.
TEST_F(CostControllingRowsTest, ListingBySystemAndLiteralSearch)
{
    CostControllingRepository repository(service());
    const ZarnRows din = repository.classificationRows(10, {}, "DIN");
    ASSERT_EQ(din.size(), 3); // the item without a DIN code is not listed
    EXPECT_EQ(din[1].text("display_code"), "300");
    EXPECT_EQ(din[1].text("display_title"), "Rohbau"); // no title: the item's name
    EXPECT_EQ(repository.classificationRows(10, "Technische", "DIN").size(), 1);
    EXPECT_EQ(repository.classificationRows(10, "400", "ZARNOVA").size(), 1); // by a national code
    // "%" is searched as a plain character; taken as an SQL wildcard it would match each item.
    EXPECT_EQ(repository.classificationRows(10, "%", "ZARNOVA").size(), 0);
    EXPECT_EQ(repository.classificationRows(2, {}, "ZARNOVA").size(), 2);
}

// The second call must put back the deleted row and leave the others as they are. Four rows, one
// for each item, show that nothing was doubled, and the custom title shows that nothing was
// overwritten.
TEST_F(CostControllingRowsTest, CostStructureIsCompletedOnceAndKeepsCustomText)
{
    CostControllingRepository repository(service());
    repository.ensureProjectCostStructure(project);
    service().database().execute(
        "UPDATE project_cost_structure SET custom_title = 'Eigen' WHERE zarn_id = 'ZRNV-000002'");
    service().database().execute("DELETE FROM project_cost_structure WHERE zarn_id = 'ZRNV-000003'");
    repository.ensureProjectCostStructure(project);
    EXPECT_EQ(
        service().database().scalar("SELECT COUNT(*) FROM project_cost_structure WHERE project_id = 'p1'").toInt(), 4);
    EXPECT_EQ(service()
                  .database()
                  .scalar("SELECT custom_title FROM project_cost_structure WHERE zarn_id = 'ZRNV-000002'")
                  .toString(),
              "Eigen");
}

} // namespace
