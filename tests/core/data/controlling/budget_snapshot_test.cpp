/*
 * Tests the frozen records of cost controlling and the live values they are taken from.
 * saveProjectCostControl and CostFixture write live rows; approveCurrentBudget and
 * createControllingSnapshot copy them into numbered records with a checksum, which the database
 * then refuses to change. Further tests cover what saving keeps or resets, stored table
 * preferences and the exact sums of invoices and credits. Three cost items are imported before
 * each test, and snapshots count them even where they have no figures.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;
const ZarnDateTime march = ZarnDateTime::local(2026, 3, 31);
// Searched for with contains, so the database error may carry other text around it.
const QString immutable = QStringLiteral("Freigegebene Controlling-Daten sind unveränderbar");

// Hashes the UTF-8 bytes and gives lower-case hex. Titles such as "März" only match if both sides
// use the same encoding.
QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

class BudgetSnapshotTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(),
                                 {{"ZRNV-000001", "Baugrube"}, {"ZRNV-000002", "Rohbau"}, {"ZRNV-000003", "Ausbau"}});
        fixture.project();
    }
    qint64 count(const char* table)
    {
        // A table name cannot be bound as a parameter, so it is put into the text; pass only fixed
        // names.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }
    // Members are initialised before SetUp runs, so service() is already called while the fixture
    // is being constructed.
    CostControllingRepository repo{service()};
    CostFixture fixture{service(), project};
};

TEST_F(BudgetSnapshotTest, ApprovalsAreNumberedChecksummedAndFrozen)
{
    // Saved before item 000001 on purpose: the checksum text lists the items by zarn_id, not in
    // the order of saving.
    repo.saveProjectCostControl("ZRNV-000002", project, {{"budget", 80000.0}});
    repo.saveProjectCostControl("ZRNV-000001", project, {{"budget", 120000.0}});
    repo.saveProjectCostControl("ZRNV-000003", project, {{"budget", 0.0}, {"provision", 50.0}});

    // The reason comes before the title in this call. Both are stored without their outer blanks.
    const QString firstId = repo.approveCurrentBudget(project, "  Kostenberechnung ", "  Budget 1  ");
    const ZarnRow first = repo.budgetRevisions(project).first();
    EXPECT_EQ(first.text("id"), firstId);
    EXPECT_TRUE(firstId.startsWith("budget-p1-1-"));
    EXPECT_EQ(first.text("revision_code"), "B-001");
    EXPECT_EQ(first.text("title"), "Budget 1");
    EXPECT_EQ(first.text("reason"), "Kostenberechnung");
    EXPECT_EQ(first.text("approved_by"), "Lokaler Benutzer");
    // 80000 + 120000 + 0 = 200000. There is no earlier revision, so the previous total is 0 and
    // the whole amount counts as change.
    EXPECT_EQ(first.real("total_budget"), 200000);
    EXPECT_EQ(first.real("previous_total"), 0);
    EXPECT_EQ(first.real("change_amount"), 200000);
    // Rebuilt by hand from the rule, not through the code under test.
    const QString input = QStringLiteral(
        R"({"project_id":"p1","revision_no":1,"title":"Budget 1","reason":"Kostenberechnung",)"
        R"("total_budget":200000.0,"previous_total":0.0,"items":[{"zarn_id":"ZRNV-000001","budget":120000.0},)"
        R"({"zarn_id":"ZRNV-000002","budget":80000.0}]})");
    // The hash depends on every character: the order of the keys, no spaces, and amounts written
    // with a decimal, as in 200000.0. Any change in how the JSON is written makes this fail.
    EXPECT_EQ(first.text("checksum"), sha256(input));
    const ZarnRows items = db().rawQuery("SELECT id, zarn_id, budget FROM project_budget_revision_items "
                                         "WHERE revision_id = ? ORDER BY zarn_id",
                                         {firstId});
    ASSERT_EQ(items.size(), 2); // the position with budget 0 gets no item
    EXPECT_EQ(items[0].text("id"), firstId + "-ZRNV-000001");
    EXPECT_EQ(items[1].real("budget"), 80000);

    // The budget has not moved, yet a new revision is made, with a change of 200000 - 200000 = 0.
    repo.approveCurrentBudget(project, "Bestätigung", "Budget 2");
    const ZarnRows revisions = repo.budgetRevisions(project);
    ASSERT_EQ(revisions.size(), 2);
    // The newest revision comes first.
    EXPECT_EQ(revisions[0].text("revision_code"), "B-002");
    EXPECT_EQ(revisions[0].real("previous_total"), 200000);
    EXPECT_EQ(revisions[0].real("change_amount"), 0);
    EXPECT_NE(revisions[0].text("checksum"), revisions[1].text("checksum"));

    // Plain SQL goes round the repository, so the refusal has to come from the database itself.
    for (const char* sql :
         {"UPDATE project_budget_revisions SET title = 'x'", "DELETE FROM project_budget_revisions",
          "UPDATE project_budget_revision_items SET budget = 1", "DELETE FROM project_budget_revision_items"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(errorOf([&] { db().execute(sql); }).contains(immutable));
    }
    EXPECT_EQ(count("project_budget_revisions"), 2);
}

TEST_F(BudgetSnapshotTest, ApprovalRefusalsLeaveTheDatabaseAsItWas)
{
    // The fields hold the title before the reason, the reverse of the order in the call below.
    struct Case {
        const char* title;
        const char* reason;
        bool withBudget;
        const char* message;
    };
    const Case cases[] = {
        {"   ", "Grund", true, "Titel und Freigabegrund sind erforderlich."},
        {"Titel", "", true, "Titel und Freigabegrund sind erforderlich."},
        {"Titel", "Grund", false, "Es ist noch kein Budget erfasst."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case writes the budget anew, so the 0 of the last case replaces the 5 left by the
        // ones before.
        repo.saveProjectCostControl("ZRNV-000001", project, {{"budget", c.withBudget ? 5.0 : 0.0}});
        EXPECT_EQ(errorOf([&] { repo.approveCurrentBudget(project, c.reason, c.title); }), c.message);
        EXPECT_EQ(count("project_budget_revisions"), 0);
        // Items are counted too, so a half-written approval would not go unnoticed.
        EXPECT_EQ(count("project_budget_revision_items"), 0);
    }
}

TEST_F(BudgetSnapshotTest, SnapshotFreezesRowsWithChecksumAndTotals)
{
    // A title of blanks counts as none. The note stands before the project and the title after it.
    EXPECT_EQ(errorOf([&] { repo.createControllingSnapshot(march, "", project, "  "); }),
              "Eine Bezeichnung für den Stichtag ist erforderlich.");
    repo.saveProjectCostControl("ZRNV-000001", project, {{"budget", 1000.0}, {"remaining_cost", 300.0}});
    const CostFixture::Chain chain = fixture.contract();
    // Item 000002 has a contract but no budget, while item 000001 has a budget but no contract, so
    // the totals have to gather figures from different rows.
    fixture.contractItem(chain, "ZRNV-000002", 900);

    const QString id = repo.createControllingSnapshot(march, " Monat ", project, " März ");
    const ZarnRows snapshots = repo.controllingSnapshots(project);
    ASSERT_EQ(snapshots.size(), 1);
    const ZarnRow s = snapshots.first();
    EXPECT_EQ(s.text("id"), id);
    EXPECT_EQ(s.text("snapshot_code"), "KS-001");
    EXPECT_EQ(s.text("title"), "März");
    EXPECT_EQ(s.text("note"), "Monat");
    EXPECT_EQ(s.text("cutoff_date"), "2026-03-31T00:00:00.000");
    // All three items give a row, including 000003, which has no figures.
    EXPECT_EQ(s.int64("row_count"), 3);
    EXPECT_EQ(s.real("budget_total"), 1000);
    EXPECT_EQ(s.real("contract_total"), 900);
    // 900 from the contract plus 300 remaining cost gives 1200; less the budget of 1000, the
    // variance is 200.
    EXPECT_EQ(s.real("forecast_total"), 1200);
    EXPECT_EQ(s.real("variance_total"), 200);
    // Taken over the stored text itself, so the JSON has to be saved exactly as it was hashed.
    EXPECT_EQ(s.text("checksum"), sha256(s.text("snapshot_json")));
    const ordered_json json = ZarnJson::parse(s.text("snapshot_json").toUtf8());
    // ordered_json keeps the keys as written, so begin() shows which key was put first.
    EXPECT_EQ(json.begin().key(), "project_id");
    EXPECT_EQ(json["title"], "März");
    ASSERT_EQ(json["rows"].size(), 3u);
    EXPECT_EQ(json["rows"][0].begin().key(), "zarn_id");
    EXPECT_EQ(json["rows"][0]["budget"], 1000.0);
    EXPECT_TRUE(errorOf([&] { db().execute("DELETE FROM project_controlling_snapshots"); }).contains(immutable));

    // Budget total 0: variance total 0, though the forecast is not.
    repo.saveProjectCostControl("ZRNV-000001", project, {{"remaining_cost", 300.0}});
    // The save above leaves the budget out, which sets it to 0. Contract and remaining cost are
    // unchanged, so the forecast is still 900 + 300 = 1200.
    repo.createControllingSnapshot(ZarnDateTime::local(2026, 4, 30), "", project, "April");
    const ZarnRow april = repo.controllingSnapshots(project).first();
    EXPECT_EQ(april.text("snapshot_code"), "KS-002");
    EXPECT_EQ(april.real("forecast_total"), 1200);
    EXPECT_EQ(april.real("variance_total"), 0);
}

TEST_F(BudgetSnapshotTest, SnapshotWithoutMasterItemsIsRefused)
{
    db().execute("DELETE FROM cost_classification_refs");
    db().execute("DELETE FROM project_cost_structure");
    db().execute("DELETE FROM zarn_cost_items");
    // Rows come from the cost items, so without items there is nothing to freeze, although the
    // project exists.
    EXPECT_EQ(errorOf([&] { repo.createControllingSnapshot(march, "", project, "März"); }),
              "Es sind noch keine Controlling-Daten vorhanden.");
    EXPECT_EQ(count("project_controlling_snapshots"), 0);
}

TEST_F(BudgetSnapshotTest, KeptValuesResetWhatIsLeftOutAndUpsertKeepsThem)
{
    repo.saveProjectCostControl("ZRNV-000001", project,
                                {{"budget", 10.0}, {"paid", 4.0}, {"status", "kritisch"}, {"comment", "x"}});
    // A save writes the whole row: paid, status and comment are missing here and fall back to 0 or
    // empty text, and the null progress is stored as 0. A caller that wants to keep a value has to
    // send it again.
    repo.saveProjectCostControl("ZRNV-000001", project, {{"budget", 12.5}, {"progress", QVariant()}});
    const ZarnRow kept = db().rawQuery("SELECT * FROM project_cost_control WHERE zarn_id = 'ZRNV-000001'").first();
    EXPECT_EQ(kept.real("budget"), 12.5);
    EXPECT_EQ(kept.real("paid"), 0);
    EXPECT_EQ(kept.real("progress"), 0);
    EXPECT_EQ(kept.text("status"), "");
    EXPECT_EQ(kept.text("comment"), "");

    // Creates the structure entry before the upsert, so the count further down shows whether the
    // upsert lost or doubled it.
    repo.ensureProjectCostStructure(project);
    // Options that are not named keep their defaults, so master_version ends up empty.
    repo.upsertCostItem("ZRNV-000001", "Baugrube neu", {.parentZarnId = "ZRNV-000002", .unit = "m3", .level = 3});
    repo.upsertCostItem("ZRNV-000009", "Neu");
    const ZarnRow item = db().rawQuery("SELECT * FROM zarn_cost_items WHERE zarn_id = 'ZRNV-000001'").first();
    EXPECT_EQ(item.text("name"), "Baugrube neu");
    EXPECT_EQ(item.text("parent_zarn_id"), "ZRNV-000002");
    EXPECT_EQ(item.int64("level"), 3);
    EXPECT_EQ(item.text("master_version"), "");
    // The upsert changes the item in place; the budget saved earlier for the project has to
    // survive it.
    EXPECT_EQ(scalar("SELECT budget FROM project_cost_control WHERE zarn_id = 'ZRNV-000001'").toDouble(), 12.5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_cost_structure WHERE zarn_id = 'ZRNV-000001'").toInt(), 1);
    // An item without a parent stores NULL and not an empty text.
    const QVariant parent = scalar("SELECT parent_zarn_id FROM zarn_cost_items WHERE zarn_id = 'ZRNV-000009'");
    EXPECT_TRUE(parent.isNull());
}

TEST_F(BudgetSnapshotTest, TablePreferenceRoundTripAndUnsavedKeyIsNone)
{
    EXPECT_FALSE(repo.loadTablePreference(project, "controlling_main_v1").has_value());
    repo.saveTablePreference(project, "controlling_main_v1", R"({"order":["budget"]})");
    // A second save under the same key replaces the first instead of adding to it.
    repo.saveTablePreference(project, "controlling_main_v1", R"({"order":["paid"]})");
    EXPECT_EQ(repo.loadTablePreference(project, "controlling_main_v1").value_or("none"), R"({"order":["paid"]})");
    // Same project, different key: one table's preference must not answer for another.
    EXPECT_FALSE(repo.loadTablePreference(project, "controlling_settings_v1").has_value());
}

TEST_F(BudgetSnapshotTest, InvoiceFiguresAreExactDecimalSums)
{
    const CostFixture::Chain chain = fixture.contract();
    const QString tenths = fixture.invoice(chain, "approved", "ZRNV-000001", 0.1);
    // The invoice brings the first item and the loop adds nine, ten times 0.1 in all. Added as
    // doubles this gives 0.9999999999999999.
    for (int i = 1; i < 10; ++i)
        fixture.invoiceItem(tenths, "ZRNV-000001", 0.1);
    // A credit of 100 on items of 600 and 400: shared 60 and 40, not 100 off each.
    const QString split = fixture.invoice(chain, "approved", "ZRNV-000002", 600);
    fixture.invoiceItem(split, "ZRNV-000002", 400);
    // 600 + 400 - 100 = 900. Taking the full 100 off each item would leave 500 + 300 = 800. The
    // first amount is the one that counts here, not the 120.
    fixture.creditNote(split, "approved", 100, 120);
    // Items summing to 0: the whole credit on the first.
    const QString zero = fixture.invoice(chain, "approved", "ZRNV-000003", 50);
    // 50 - 50 = 0 leaves no total to share by, so a proportional split would divide by zero. With
    // the credit on the first item the result is 40 - 50 = -10.
    fixture.invoiceItem(zero, "ZRNV-000003", -50);
    fixture.creditNote(zero, "approved", 10, 12);

    QHash<QString, double> checked;
    for (const ControllingRow& r : repo.controllingRows(100, project, "ZARNOVA"))
        checked.insert(r.zarnId, r.invoicesChecked);
    // EXPECT_EQ is needed for an exact match; EXPECT_DOUBLE_EQ allows a few units in the last
    // place and would accept 0.9999999999999999. A missing row would read as 0 and fail as well.
    EXPECT_EQ(checked.value("ZRNV-000001"), 1.0);
    EXPECT_EQ(checked.value("ZRNV-000002"), 900.0);
    EXPECT_EQ(checked.value("ZRNV-000003"), -10.0);
}

} // namespace
