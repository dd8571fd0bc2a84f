/*
 * Checks how BimQuantityRepository keeps quantities taken from model elements and brings them into
 * the positions of a bill of quantities. Each assignment is one row whose id is built from
 * position, model and element GUID, so assigning again replaces it, and removing only marks it as
 * deleted. Position sums, the write-back into the position and the move to a new model version
 * work on the live rows. The fixture mixes in take-offs from plans, a second project and deleted
 * rows to show what each sum includes. Where timestamps are checked, the clock is fixed.
 */
#include "core/data/bim/bim_quantity_repository.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using ZarnTestDatabase::insertRow;

// Project p1 with tenders T2 (made first, no title) and T1, and a position of project p2.
class BimQuantityStore : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
        // The empty title makes the list fall back to the tender code. The earlier creation date
        // puts this tender first, although its code sorts after LV01.
        tender("t2", "p1", "LV02", "", "2025-01-01T00:00:00Z");
        tender("t1", "p1", "LV01", "Rohbau", "2025-02-01T00:00:00Z");
        tender("tx", "p2", "LV01", "Fremd", "2025-01-01T00:00:00Z");
        // Inserted before n1 but sorted after it, so the list cannot pass by returning rows in
        // insertion order. It has a price and no quantity, and n1 is the reverse.
        node("n3", "t1", 2, "02", QVariant(), 10.0);
        node("n1", "t1", 1, "01", 4.5, QVariant());
        node("n2", "t2", 5, "", QVariant(), QVariant());
        // A heading, not a position. With sort order 0 it would come first within its tender if it
        // were not filtered out by type.
        node("title", "t1", 0, "1", QVariant(), QVariant(), "title");
        node("nx", "tx", 0, "99", QVariant(), QVariant());
    }

    static void tender(const QString& id, const QString& project, const QString& code, const QString& title,
                       const QString& created)
    {
        // Counts on across all calls in the run and is not reset for each test, so that no two
        // snapshots share a revision number.
        static int revision = 0;
        // The snapshot goes in first, because the tender refers to it by id.
        insertRow(db(), "calculation_snapshots",
                  {{"id", "snap-" + id}, {"project_id", project}, {"revision_code", id}, {"revision_no", ++revision}});
        insertRow(db(), "ava_tenders",
                  {{"id", id},
                   {"project_id", project},
                   {"source_snapshot_id", "snap-" + id},
                   {"tender_code", code},
                   {"title", title},
                   {"created_at", created}});
    }

    // An empty QVariant for quantity or price is stored as NULL, which is different from zero for
    // the position list.
    static void node(const QString& id, const QString& tender, int sort, const QString& number,
                     const QVariant& quantity, const QVariant& price, const QString& type = "position")
    {
        insertRow(db(), "ava_lv_nodes",
                  {{"id", id},
                   {"tender_id", tender},
                   {"node_type", type},
                   {"position_no", number},
                   {"short_text", "Text " + id},
                   {"unit", "m3"},
                   {"quantity", quantity},
                   {"calculation_unit_price", price},
                   {"calculation_total", 0},
                   {"sort_order", sort}});
    }

    // A take-off from a plan.
    static void planItem(const QString& id, const QString& node, const QVariant& value, bool deleted = false)
    {
        insertRow(db(), "quantity_items",
                  {{"id", id},
                   {"project_id", "p1"},
                   {"lv_node_id", node},
                   {"source_type", "plan"},
                   {"source_id", id},
                   {"value", value},
                   {"plan_path", "plan.pdf"},
                   {"deleted_at", deleted ? QVariant("2025-01-01T00:00:00Z") : QVariant()}});
    }

    // Reads the position as the repository delivers it. An unknown id marks the test as failed but
    // returns an empty position, so the caller goes on. Only project p1 is searched.
    static BimLvPosition position(const QString& id)
    {
        for (const BimLvPosition& p : BimQuantityRepository().positions("p1"))
            if (p.id == id)
                return p;
        ADD_FAILURE() << "no position " << id.toStdString();
        return {};
    }

    // Looks up the position first, so its number and data match the database at that moment. The
    // return value is the number of rows written.
    static qint64 assign(const QString& node, const QString& model, const QList<BimQuantityInput>& inputs,
                         BimQuantityKind kind = BimQuantityKind::volume, std::optional<double> deduct = std::nullopt)
    {
        return BimQuantityRepository().assign(inputs, kind, model, "Modell " + model, position(node), "p1", deduct);
    }

    // Also returns rows that are marked as deleted, which the tests on removing need. A missing id
    // gives an empty row.
    static ZarnRow row(const QString& id)
    {
        const ZarnRows rows = db().rawQuery("SELECT * FROM quantity_items WHERE id = ?", {id});
        return rows.isEmpty() ? ZarnRow() : rows.first();
    }

    static ZarnRow lvNode(const QString& id)
    {
        return db()
            .rawQuery("SELECT quantity, calculation_total, updated_at FROM ava_lv_nodes WHERE id = ?", {id})
            .value(0);
    }

    BimQuantityRepository repo;
};

// The text has to be a valid ISO time, since the parsed value is taken without a check.
ZarnDateTime at(const char* iso)
{
    return ZarnDateTime::parse(QString::fromLatin1(iso)).value();
}

} // namespace

TEST_F(BimQuantityStore, PositionsListEveryNodeOfTheProjectWithItsSums)
{
    // One live and one deleted take-off, and one without a value. Only the 2.5 may reach the sum.
    planItem("q1", "n1", 2.5);
    planItem("q2", "n1", 1.0, true);
    planItem("q3", "n1", QVariant());
    {
        // Plan take-offs only: no model count, all of them in the total.
        const BimLvPosition n1 = position("n1");
        EXPECT_EQ(n1.modelCount, 0);
        EXPECT_EQ(n1.modelQty, 0);
        EXPECT_EQ(n1.allQty, 2.5);
    }
    assign("n1", "m1", {{"G1", "Wand", 1.25, "EG"}});
    assign("n1", "m2", {{"G1", "Wand", 2.0, "EG"}, {"G2", "Decke", 0.5, "OG"}});
    // Empties the value of G2 in the second model, a row that is present but has no amount.
    db().execute("UPDATE quantity_items SET value = NULL WHERE id = ?",
                 {BimQuantityRepository::rowId("n1", "m2", "G2")});

    const QList<BimLvPosition> list = repo.positions("p1");
    // Collects the ids so that order and completeness are checked in one comparison. The position
    // of project p2 must not turn up.
    QStringList order;
    for (const BimLvPosition& p : list)
        order.append(p.id);
    // By tender creation (t2 first), then sort order; the title node is not a position.
    EXPECT_EQ(order, (QStringList{"n2", "n1", "n3"}));
    const BimLvPosition& n2 = list[0];
    EXPECT_EQ(n2.tenderTitle, QStringLiteral("LV02")); // the code stands in for an empty title
    EXPECT_EQ(n2.positionNo, QString());
    EXPECT_EQ(n2.quantity, std::nullopt);
    EXPECT_EQ(n2.modelCount, 0);
    EXPECT_EQ(n2.allQty, 0);
    const BimLvPosition& n1 = list[1];
    EXPECT_EQ(n1.tenderTitle, QStringLiteral("Rohbau"));
    EXPECT_EQ(n1.quantity, 4.5);
    // Both models count; a take-off without value counts but adds nothing.
    EXPECT_EQ(n1.modelCount, 3);
    // The model sum is 1.25 + 2.0 = 3.25, as the emptied row adds nothing. With the 2.5 from the
    // plan the total is 5.75.
    EXPECT_DOUBLE_EQ(n1.modelQty, 3.25);
    EXPECT_DOUBLE_EQ(n1.allQty, 5.75);
}

TEST_F(BimQuantityStore, AssignWritesOneRowPerElementAndReplacesItLater)
{
    {
        // The block limits the fixed clock to this assignment, so the next one can run a day
        // later.
        ZarnClock::Override clock(at("2025-03-01T08:00:00Z"));
        // The last argument is the deduction limit. It becomes part of the stored kind, as
        // "volume|net:0.5", and is read back from there.
        EXPECT_EQ(assign("n1", "bim_1", {{"G1", "Wand Süd", 1.23456, "EG"}, {"G2", "Wand Nord", 2, ""}},
                         BimQuantityKind::volume, 0.5),
                  2);
    }
    const QString id = BimQuantityRepository::rowId("n1", "bim_1", "G1");
    EXPECT_EQ(id, QStringLiteral("bimq:n1:bim_1:G1"));
    ZarnRow first = row(id);
    EXPECT_EQ(first.text("source_type"), QStringLiteral("bim"));
    EXPECT_EQ(first.text("source_id"), QStringLiteral("bim_1:G1"));
    EXPECT_EQ(first.text("kind"), QStringLiteral("volume|net:0.5"));
    EXPECT_EQ(first.text("unit"), QStringLiteral("m³"));
    // 1.23456 is rounded to four decimal places before it is stored.
    EXPECT_EQ(first.real("value"), 1.2346);
    EXPECT_EQ(first.text("plan_path"), QStringLiteral("Modell bim_1"));
    EXPECT_EQ(first.text("lv_position_no"), QStringLiteral("01"));
    EXPECT_EQ(first.text("comment"), QStringLiteral("EG"));
    EXPECT_EQ(first.text("name"), QStringLiteral("Wand Süd"));
    EXPECT_EQ(first.text("created_at"), first.text("updated_at"));

    {
        ZarnClock::Override clock(at("2025-03-02T08:00:00Z"));
        // The same element with another kind and no deduction. Unit and kind both have to follow,
        // and nothing of the old "net" part may remain.
        assign("n1", "bim_1", {{"G1", "Wand Süd", 3.0, "EG"}}, BimQuantityKind::mainArea);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM quantity_items WHERE source_id = 'bim_1:G1'").toInt(), 1);
    const ZarnRow later = row(id);
    EXPECT_EQ(later.real("value"), 3.0);
    EXPECT_EQ(later.text("kind"), QStringLiteral("mainArea"));
    EXPECT_EQ(later.text("unit"), QStringLiteral("m²"));
    // The row is replaced as a whole, so created_at also takes the second day and does not keep
    // the first.
    EXPECT_TRUE(later.text("created_at").startsWith("2025-03-02"));
    EXPECT_EQ(later.text("created_at"), later.text("updated_at"));

    // Removed, then assigned again: the same row is live again.
    EXPECT_EQ(repo.remove("n1", "bim_1", {"G1", "G9"}), 1);
    EXPECT_FALSE(row(id).text("deleted_at").isEmpty());
    EXPECT_EQ(repo.remove("n1", "bim_1", {"G1", "G9"}), 0);
    // G2 is assigned to n1, not to n3. Removing looks at the position as well as the element.
    EXPECT_EQ(repo.remove("n3", "bim_1", {"G2"}), 0);
    assign("n1", "bim_1", {{"G1", "Wand Süd", 4.0, "EG"}});
    EXPECT_TRUE(row(id).optText("deleted_at") == std::nullopt);
    // One row each for G1 and G2. Replacing, removing and reviving have added none.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM quantity_items").toInt(), 2);
}

TEST_F(BimQuantityStore, ApplyWritesTheRoundedSumIntoTheLv)
{
    // In the first case 1.2344 + 2.0002 = 3.2346, rounded to 3.235, and with a unit price of 10
    // the total is 32.35. Without a price the total is 0. A position without take-offs gets a
    // quantity of 0, not an empty one.
    struct Case {
        const char* node;
        std::vector<double> values;
        double quantity;
        double total;
    };
    // n3 has EP 10, n1 none.
    const Case cases[] = {
        {"n3", {1.2344, 2.0002}, 3.235, 32.35},
        {"n1", {1.2344, 2.0002}, 3.235, 0},
        {"n2", {}, 0, 0},
    };
    for (const Case& c : cases) {
        QList<BimQuantityInput> inputs;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            inputs.append({QStringLiteral("G%1").arg(i), "Bauteil", c.values[i], ""});
        if (!inputs.isEmpty())
            assign(c.node, "m1", inputs);
        // Set after the assignment, so the checked updated_at can come only from applyToLv.
        ZarnClock::Override clock(at("2025-04-01T10:00:00Z"));
        EXPECT_EQ(repo.applyToLv(c.node), c.quantity) << c.node;
        const ZarnRow node = lvNode(c.node);
        EXPECT_EQ(node.real("quantity"), c.quantity) << c.node;
        EXPECT_EQ(node.real("calculation_total"), c.total) << c.node;
        EXPECT_TRUE(node.text("updated_at").startsWith("2025-04-01")) << c.node;
    }
    // Plan take-offs count too; removed ones do not.
    planItem("q1", "n2", 0.5);
    // Deleted, and large enough that the result would be 7.5 instead of 0.5 if it were counted.
    planItem("q2", "n2", 7.0, true);
    EXPECT_EQ(repo.applyToLv("n2"), 0.5);
}

TEST_F(BimQuantityStore, ApplyOfAGoneNodeAnswersNoneAndWritesNothing)
{
    planItem("q1", "n1", 2.0);
    // A snapshot of the whole table in one text. Rows with a NULL quantity drop out of it, so a
    // quantity written to one of them would show up as an additional entry.
    const QVariant before = scalar("SELECT group_concat(quantity || '/' || calculation_total) FROM ava_lv_nodes");
    EXPECT_EQ(repo.applyToLv("gone"), std::nullopt);
    EXPECT_EQ(scalar("SELECT group_concat(quantity || '/' || calculation_total) FROM ava_lv_nodes"), before);
}

TEST_F(BimQuantityStore, ItemsOfAModelCarryTheirLvDataAndSpec)
{
    // A deduction limit of exactly 0 is something other than none. It has to be stored and come
    // back as 0.0 in the spec.
    assign("n3", "bim_1", {{"G3", "Stütze", 0.5, "OG"}}, BimQuantityKind::volume, 0.0);
    assign("n1", "bim_1", {{"G1", "Wand", 1.5, "EG"}, {"G2", "Wand", 2.5, "EG"}}, BimQuantityKind::length);
    // Two models whose ids are close to bim_1: "_" stands for any character in LIKE, and LIKE
    // ignores the case of ASCII letters.
    assign("n1", "bimX1", {{"G9", "Fremd", 1, ""}});
    assign("n1", "BIM_1", {{"G8", "Fremd", 1, ""}});
    repo.remove("n1", "bim_1", {"G2"});

    const QList<BimModelItem> items = repo.itemsOfModel("bim_1");
    ASSERT_EQ(items.size(), 2);
    // By the node's sort order; another model whose id the LIKE wildcard "_" or letter case would match is left out.
    EXPECT_EQ(items[0].guid, QStringLiteral("G1"));
    EXPECT_EQ(items[0].spec.kind, BimQuantityKind::length);
    EXPECT_EQ(items[0].positionNo, QStringLiteral("01"));
    // The position n1 has no price, which is read here as 0.
    EXPECT_EQ(items[0].unitPrice, 0);
    EXPECT_EQ(items[0].comment, QStringLiteral("EG"));
    EXPECT_EQ(items[1].guid, QStringLiteral("G3"));
    EXPECT_EQ(items[1].spec, (BimQuantitySpec{BimQuantityKind::volume, 0.0, std::nullopt}));
    EXPECT_EQ(items[1].unitPrice, 10);
    EXPECT_EQ(items[1].shortText, QStringLiteral("Text n3"));
    EXPECT_EQ(items[1].projectId, QStringLiteral("p1"));

    // The first call is limited to one position, the second covers all positions of the model. The
    // removed G2 is missing from both.
    EXPECT_EQ(repo.assignedGuids("n1", "bim_1"), QSet<QString>{"G1"});
    EXPECT_EQ(repo.allAssignedGuids("bim_1"), (QSet<QString>{"G1", "G3"}));

    // A stored kind with a malformed number fails the read.
    db().execute("UPDATE quantity_items SET kind = 'volume|net:x' WHERE source_id = 'bim_1:G3'");
    EXPECT_THROW(repo.itemsOfModel("bim_1"), ZarnError);
}

TEST_F(BimQuantityStore, MoveCarriesTakeOffsOntoTheNewVersion)
{
    // Three take-offs on one position, to be sent to a new model in which two elements have become
    // one.
    assign("n1", "m1", {{"A", "Wand", 1.0, "EG"}, {"B", "Wand", 2.0, "EG"}, {"C", "Fenster", 3.0, "EG"}});
    const QList<BimModelItem> items = repo.itemsOfModel("m1");
    ASSERT_EQ(items.size(), 3);

    // Nothing matches: every old row goes, nothing is written.
    const BimMoveResult none = repo.moveToModel(
        items, "m2", "Modell m2", [](const BimModelItem&) { return std::optional<std::pair<QString, double>>(); });
    // An element without a counterpart is dropped, not left behind at the old model. Afterwards
    // neither model has a live row.
    EXPECT_EQ(none.dropped, 3);
    EXPECT_EQ(none.moved, 0);
    EXPECT_TRUE(repo.itemsOfModel("m1").isEmpty());
    EXPECT_TRUE(repo.itemsOfModel("m2").isEmpty());

    // A and B both land on one new element: one row, both counted; C is gone.
    assign("n1", "m1", {{"A", "Wand", 1.0, "EG"}, {"B", "Wand", 2.0, "EG"}, {"C", "Fenster", 3.0, "EG"}});
    // Fixed for the rest of the test, so the stored times can be compared exactly with
    // nowUtcIso().
    ZarnClock::Override clock(at("2025-05-01T00:00:00Z"));
    const BimMoveResult moved =
        repo.moveToModel(repo.itemsOfModel("m1"), "m2", "Modell m2",
                         [](const BimModelItem& item) -> std::optional<std::pair<QString, double>> {
                             if (item.guid == u"C")
                                 return std::nullopt;
                             // Both items get the same target GUID and therefore the same row id,
                             // so the second write replaces the first and the values are not
                             // added. For B, 2.0 * 1.000049 = 2.000098, which is stored as 2.0001.
                             return std::pair{QStringLiteral("N"), item.value * 1.000049};
                         });
    EXPECT_EQ(moved.dropped, 1);
    // Counts the items that found a target, not the rows written: two moved, one row.
    EXPECT_EQ(moved.moved, 2);
    EXPECT_TRUE(repo.itemsOfModel("m1").isEmpty());
    const QList<BimModelItem> now = repo.itemsOfModel("m2");
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].id, QStringLiteral("bimq:n1:m2:N"));
    EXPECT_EQ(now[0].value, 2.0001); // the later item, to four places
    const ZarnRow stored = row(now[0].id);
    EXPECT_EQ(stored.text("plan_path"), QStringLiteral("Modell m2"));
    EXPECT_EQ(stored.text("created_at"), ZarnClock::nowUtcIso());
    // The old row stays in the table, marked as deleted with the time of the move.
    EXPECT_EQ(row("bimq:n1:m1:A").text("deleted_at"), ZarnClock::nowUtcIso());
}

TEST_F(BimQuantityStore, AFailedMoveLeavesTheTakeOffsAsTheyWere)
{
    assign("n1", "m1", {{"A", "Wand", 1.0, "EG"}, {"B", "Wand", 2.0, "EG"}});
    const QList<BimModelItem> items = repo.itemsOfModel("m1");
    // The callback throws in the middle of the move. Everything has to be undone, including rows
    // already written or deleted for A, so both items stay live at m1 and m2 stays empty.
    EXPECT_THROW(repo.moveToModel(items, "m2", "Modell m2",
                                  [](const BimModelItem& item) -> std::optional<std::pair<QString, double>> {
                                      if (item.guid == u"B")
                                          throw ZarnError("Abbruch");
                                      return std::pair{item.guid, item.value};
                                  }),
                 ZarnError);
    EXPECT_EQ(repo.itemsOfModel("m1").size(), 2);
    EXPECT_TRUE(repo.itemsOfModel("m2").isEmpty());
}

TEST_F(BimQuantityStore, CountryOfTheProject)
{
    // Only p1 is changed, so p2 shows the value a project has without that. An unknown project
    // gives no value at all, not a default country.
    db().execute("UPDATE projects SET country_profile = 'AT' WHERE id = 'p1'");
    EXPECT_EQ(repo.countryOf("p1"), QStringLiteral("AT"));
    EXPECT_EQ(repo.countryOf("p2"), QStringLiteral("LI"));
    EXPECT_EQ(repo.countryOf("nope"), std::nullopt);
}
