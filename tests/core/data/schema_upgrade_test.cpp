/*
 * Opens database files written at older schema versions and checks that the upgrade leaves them
 * with the tables and columns of a newly created file. The real steps are replaced by wrappers
 * that note their version in ran and then call the real step, so a test sees both the order of the
 * steps and their effect on rows. A test writes the old file, edits it over a separate connection
 * where it needs rows, and only then calls db(), because that call opens the file and upgrades it.
 * The installed step list outlives a single test, so the fixture resets it afterwards.
 */
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema.h"
#include "core/data/zarn_schema_builders.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/old_schema.h"
#include "support/test_env.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using ZarnSchema::UpgradeSlot;

// The steps that ran, in order, recorded by wrappers around the real steps.
std::vector<int> ran;
// Filled by recordingSteps(). The wrappers are plain functions without captures, so this is where
// they look up the step they stand for.
QList<UpgradeSlot> realSteps;

// The version is a template argument so that each one gets its own function with the signature of
// a step. The version is noted before the real step runs, so a step that throws still shows up in
// ran.
template <int V> void recordStep(ZarnExecutor& tx)
{
    ran.push_back(V);
    for (const UpgradeSlot& slot : realSteps) {
        if (slot.version == V)
            slot.run(tx);
    }
}

template <int... V>
constexpr std::array<ZarnSchema::SchemaStep, sizeof...(V)> recorders(std::integer_sequence<int, V...>)
{
    return {&recordStep<V>...};
}

// The sequence runs from 0 to its argument minus 1, hence the + 1: the index is the version
// itself, up to and including currentVersion. Entries without a real step, such as 0, 1 and 37,
// are never picked by recordingSteps().
constexpr auto stepRecorders = recorders(std::make_integer_sequence<int, ZarnSchema::currentVersion + 1>{});

QList<UpgradeSlot> recordingSteps(const QList<int>& leaveOut = {})
{
    // Back to the real list before it is read. Otherwise a second call in one test would store the
    // wrappers in realSteps, and recordStep would then call itself without end.
    ZarnSchema::setUpgradeSlotsForTests(std::nullopt);
    realSteps = ZarnSchema::upgradeSlots();
    QList<UpgradeSlot> steps;
    for (const UpgradeSlot& slot : realSteps) {
        // A version left out is only absent from the returned list; the others keep the order of
        // the real one.
        if (!leaveOut.contains(slot.version))
            steps.append({slot.version, slot.name, stepRecorders[slot.version]});
    }
    return steps;
}

constexpr int latest = ZarnSchema::currentVersion;

// Both ends are included: range(38, 38) is {38}, and from > to gives an empty vector.
std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int v = from; v <= to; ++v)
        out.push_back(v);
    return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Table name -> its column names, without the order: an added column stands last in an
// upgraded file.
QMap<QString, QSet<QString>> tablesOf(ZarnExecutor& db)
{
    QMap<QString, QSet<QString>> tables;
    // SQLite's own tables, such as sqlite_sequence, are left out because they are not part of the
    // schema being compared.
    for (const ZarnRow& row : db.rawQuery("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                          "'sqlite_%'")) {
        const QString table = row.text("name");
        tables.insert(table, ZarnSchema::tableColumns(db, table));
    }
    return tables;
}

QMap<QString, QSet<QString>> freshTables()
{
    // Built on the first call and kept for the rest of the run, so the many comparisons create
    // only one new file.
    static const QMap<QString, QSet<QString>> tables = [] {
        ZarnConnection fresh(ZarnTestEnv::freshDir("fresh") + "/fresh.sqlite");
        fresh.transaction([](ZarnExecutor& tx) { ZarnSchema::createSchema(tx); });
        return tablesOf(fresh);
    }();
    return tables;
}

class SchemaUpgradeTest : public ZarnDatabaseFixture {
protected:
    void TearDown() override
    {
        ZarnSchema::setUpgradeSlotsForTests(std::nullopt);
        ZarnDatabaseFixture::TearDown();
    }

    static void writeOld(int version, bool sample = false)
    {
        // SQLite creates a missing file but not a missing directory. This has to happen before the
        // first db() of a test, which would open the file.
        QDir().mkpath(service().dataDirectory());
        ZarnOldSchema::write(service().databaseFile(), version, sample);
    }

    // Changes the old file before the program opens it.
    template <class F> static void editOld(F&& edit)
    {
        // A separate connection, since db() would upgrade the file before the edit. It is closed
        // again so that the program's open finds the rows committed and no second connection on
        // the file.
        ZarnConnection c(service().databaseFile());
        c.transaction([&](ZarnExecutor& tx) { edit(tx); });
        c.close();
    }

    // Opens the file through the program's own open and checks what every upgrade must leave.
    static void upgradeAndCheck(const std::vector<int>& expectedSteps)
    {
        // A test may come here more than once, and each pass must see only its own steps.
        ran.clear();
        ZarnSchema::setUpgradeSlotsForTests(recordingSteps());
        db();
        EXPECT_EQ(ran, expectedSteps);
        // Counted on its own, because reading the value below would not reveal a second row with
        // the same key.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM app_metadata WHERE key = 'schema_version'").toInt(), 1);
        EXPECT_EQ(scalar("SELECT value FROM app_metadata WHERE key = 'schema_version'").toString(),
                  QString::number(ZarnSchema::currentVersion));
        // The version is kept in two places, the metadata row and the file header, and both have
        // to move together.
        EXPECT_EQ(scalar("PRAGMA user_version").toInt(), ZarnSchema::currentVersion);
        EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), "ok");
        // One row comes back per broken reference, so empty means none. integrity_check does not
        // look at foreign keys.
        EXPECT_TRUE(db().rawQuery("PRAGMA foreign_key_check").isEmpty());
        EXPECT_EQ(tablesOf(db()), freshTables());
    }

    // One contract of the old file's project, for invoices to refer to.
    static void insertContract(ZarnExecutor& tx)
    {
        using ZarnTestDatabase::insertRow;
        const QString p = ZarnOldSchema::projectId;
        // Parents go in before the rows that name them: snapshot, tender, bidder, offer, award,
        // contract.
        insertRow(tx, "calculation_snapshots", {{"id", "s1"}, {"project_id", p}});
        insertRow(tx, "ava_tenders", {{"id", "t1"}, {"project_id", p}, {"source_snapshot_id", "s1"}});
        insertRow(tx, "ava_bidders", {{"id", "b1"}, {"project_id", p}, {"name", "Bieter AG"}});
        insertRow(tx, "ava_offers", {{"id", "o1"}, {"tender_id", "t1"}, {"bidder_id", "b1"}});
        insertRow(tx, "ava_awards", {{"id", "a1"}, {"tender_id", "t1"}, {"offer_id", "o1"}, {"bidder_id", "b1"}});
        insertRow(tx, "ava_contracts",
                  {{"id", "c1"}, {"project_id", p}, {"tender_id", "t1"}, {"award_id", "a1"}, {"bidder_id", "b1"}});
    }
};

TEST(SchemaUpgradeSteps, EveryVersionButThirtySevenHasOneStepAndThirtyNineRunsLast)
{
    const QList<UpgradeSlot> steps = ZarnSchema::upgradeSlots();
    std::vector<int> order;
    for (const UpgradeSlot& slot : steps) {
        EXPECT_NE(slot.run, nullptr) << slot.version;
        order.push_back(slot.version);
    }
    // The list order is the run order, not the order of the numbers: 39 stands behind the latest
    // version, and 37 is absent.
    EXPECT_EQ(order, range(2, 36) + range(38, 38) + range(40, latest) + range(39, 39));
    EXPECT_TRUE(ZarnSchema::canUpgrade(1, latest));
    // The way from 36 to 38 passes 37, which has no step and must not be reported as missing.
    EXPECT_FALSE(ZarnSchema::missingUpgradeStep(36, 38));
}

TEST_F(SchemaUpgradeTest, OldVersionsRunTheirDueStepsAndEndLikeANewFile)
{
    // Due are the steps above the file's version, in list order. A file at 48 therefore skips 39
    // although it stands last, while one at 38 runs 40 up to the latest and then 39.
    const struct {
        int version;
        std::vector<int> steps;
    } cases[] = {
        {latest - 1, {latest}},
        {48, range(49, latest)},
        {38, range(40, latest) + range(39, 39)},
        {28, range(29, 36) + range(38, 38) + range(40, latest) + range(39, 39)},
        {5, range(6, 36) + range(38, 38) + range(40, latest) + range(39, 39)},
        {2, range(3, 36) + range(38, 38) + range(40, latest) + range(39, 39)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ZarnTestDatabase::fresh();
        writeOld(c.version);
        upgradeAndCheck(c.steps);
    }
}

TEST_F(SchemaUpgradeTest, InvoiceStepsFillAmountsNumberPerContractAndRenameStatuses)
{
    writeOld(19);
    editOld([](ZarnExecutor& tx) {
        insertContract(tx);
        // Two invoices share a date and the later id is inserted first. Numbering goes by date and
        // then id, so i-0 gets 1, i-a 2 and i-b 3; insertion order would give a different result.
        for (const auto& [id, created, status] :
             {std::tuple{"i-b", "2020-02-01", "checked"}, std::tuple{"i-a", "2020-02-01", "rejected"},
              std::tuple{"i-0", "2020-01-01", "received"}})
            ZarnTestDatabase::insertRow(tx, "ava_invoices",
                                        {{"id", id},
                                         {"project_id", ZarnOldSchema::projectId},
                                         {"contract_id", "c1"},
                                         {"amount", 1000.0},
                                         {"status", status},
                                         {"created_at", created}});
    });
    upgradeAndCheck(range(20, 36) + range(38, 38) + range(40, latest) + range(39, 39));
    // The inner ORDER BY fixes the order in which the rows are joined into the text.
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || invoice_sequence || ':' || status, ',') FROM (SELECT * FROM "
                     "ava_invoices ORDER BY id)")
                  .toString(),
              "i-0:1:received,i-a:2:cancelled,i-b:3:in_review");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_invoices WHERE performance_net = 1000 AND approved_net = 1000 AND "
                     "gross_amount = 1000 AND payable_gross = 1000")
                  .toInt(),
              3);
}

TEST_F(SchemaUpgradeTest, VersionTwentyTwoWithItsSequenceRenamesWithoutRenumbering)
{
    writeOld(22);
    editOld([](ZarnExecutor& tx) {
        // The file already has the column that the upgrade would otherwise add. SQLite accepts a
        // new NOT NULL column only with a default that is not null.
        tx.execute("ALTER TABLE ava_invoices ADD COLUMN invoice_sequence INTEGER NOT NULL DEFAULT 1");
        insertContract(tx);
        // 7 and 9 are deliberately not consecutive: numbering afresh would turn them into 1 and 2.
        for (const auto& [id, sequence, status] : {std::tuple{"i1", 7, "checked"}, std::tuple{"i2", 9, "rejected"}})
            ZarnTestDatabase::insertRow(tx, "ava_invoices",
                                        {{"id", id},
                                         {"project_id", ZarnOldSchema::projectId},
                                         {"contract_id", "c1"},
                                         {"invoice_sequence", sequence},
                                         {"status", status}});
    });
    upgradeAndCheck(range(23, 36) + range(38, 38) + range(40, latest) + range(39, 39));
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || invoice_sequence || ':' || status, ',') FROM (SELECT * FROM "
                     "ava_invoices ORDER BY id)")
                  .toString(),
              "i1:7:in_review,i2:9:cancelled");
}

TEST_F(SchemaUpgradeTest, SampleOfVersionTwentyEightFindsOneFirmForEverySpelling)
{
    writeOld(28, true);
    upgradeAndCheck(range(29, 36) + range(38, 38) + range(40, latest) + range(39, 39));
    // A second firm would show up as another entry in this text, so the check also proves there is
    // only one.
    EXPECT_EQ(scalar("SELECT group_concat(name || '|' || email, ',') FROM companies").toString(),
              "Muster Bau AG|info@muster-bau.example");
    const QString firm = scalar("SELECT id FROM companies").toString();
    // IS NOT also counts rows whose company_id is NULL; with <> they would drop out unnoticed.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues WHERE company_id IS NOT ?", {firm}).toInt(), 0);
    // Without this, the count of 0 above would also hold for an empty table.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 2);
    EXPECT_EQ(scalar("SELECT company_id FROM ava_bidders").toString(), firm);
    EXPECT_EQ(scalar("SELECT trade_id FROM schedule_tasks").toString(), "trade_drywall");
    // The bidder's row without trade took the trade; the role stays the bidder's.
    EXPECT_EQ(scalar("SELECT group_concat(company_id || '|' || role || '|' || trade_id, ',') FROM project_companies")
                  .toString(),
              firm + "|bidder|trade_drywall");
}

TEST_F(SchemaUpgradeTest, MissingStepLeavesTheFileAtItsVersionAndNamesTheStep)
{
    writeOld(30);
    ErrorLog::initWindow(service().dataDirectory());
    // 31 is the first step a file at 30 needs. That ran stays empty shows that the later steps,
    // which are present, were not started either.
    ZarnSchema::setUpgradeSlotsForTests(recordingSteps({31}));
    ran.clear();
    EXPECT_THROW(db(), ZarnError);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(service().versionRefusal().has_value());
    const QStringList log = ErrorLog::current()->tail();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.contains("FEHLER") && line.contains("step 31");
    })) << log.join('\n').toStdString();
    service().resetForTests();
    // Read over a read-only connection after the service is reset, since db() would try the
    // upgrade again.
    ZarnConnection file(service().databaseFile(), ZarnConnection::Mode::readOnly);
    EXPECT_EQ(file.scalar("PRAGMA user_version").toInt(), 30);
    EXPECT_EQ(file.scalar("SELECT value FROM app_metadata WHERE key = 'schema_version'").toString(), "30");
}

TEST_F(SchemaUpgradeTest, MigrateRefusesInsideTheTransactionWhenAStepIsMissing)
{
    // The same rule holds for a caller that skips the open's early refusal.
    ZarnSchema::setUpgradeSlotsForTests(recordingSteps({31}));
    ran.clear();
    // Stays empty if nothing is thrown, and then the check on the message fails.
    const QString message = [] {
        try {
            // db() opens a file that needs no upgrade, so the gap at 31 does not stop it; the
            // versions passed here are what makes step 31 due.
            db().transaction([](ZarnExecutor& tx) { ZarnSchema::migrateSchema(tx, 30, 49); });
        } catch (const ZarnError& e) {
            return e.message();
        }
        return QString();
    }();
    EXPECT_TRUE(message.contains("Version 30") && message.contains("31")) << message.toStdString();
    EXPECT_TRUE(ran.empty());
}

TEST_F(SchemaUpgradeTest, AnOlderFilesTakeOffIndexComesToCoverTheSumsPerPosition)
{
    writeOld(latest - 1);
    editOld([](ZarnExecutor& tx) {
        // Puts the index back to a single column under the same name, so the one step due has to
        // replace it and not merely find that it exists.
        tx.execute("DROP INDEX idx_quantity_items_lv");
        tx.execute("CREATE INDEX idx_quantity_items_lv ON quantity_items(lv_node_id)");
    });
    QStringList columns;
    for (const ZarnRow& row :
         db().rawQuery("SELECT name FROM pragma_index_info('idx_quantity_items_lv') ORDER BY seqno"))
        columns.append(row.text("name"));
    EXPECT_EQ(columns, QStringList({"lv_node_id", "deleted_at", "source_type", "value"}));
    QString plan;
    // EXPLAIN QUERY PLAN describes the access path without running the query, so no rows are
    // needed and the bound value does not matter.
    for (const ZarnRow& row :
         db().rawQuery("EXPLAIN QUERY PLAN " + BimQuantityRepository::positionsStatement(), {QStringLiteral("p")}))
        plan += row.text("detail") + '\n';
    // COVERING means that SQLite answers from the index alone without fetching table rows. SCAN
    // would mean reading q from end to end instead of looking up entries.
    EXPECT_TRUE(plan.contains("COVERING INDEX idx_quantity_items_lv")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("SCAN q")) << plan.toStdString();
}

} // namespace
