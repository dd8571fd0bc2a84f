/*
 * Tests the directory of firms, trades and project participants on two levels: the static
 * functions of CompanyDirectorySchema, which turn free text from bidders, issues and schedule
 * tasks into linked rows, and CompanyDirectoryRepository, which the later tests use for adding,
 * listing and importing. Source rows are inserted raw and without links; a link or import call
 * then finds or creates the firm and the trade and enters the firm in project_companies. Results
 * are mostly checked directly in the tables, and dump() shows that a repeated or refused call
 * changed nothing.
 */
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/company_directory_schema.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <QStringList>

namespace {

using ZarnTestDatabase::insertRow;

// The helpers write source rows past the code under test, so that a test decides when linking
// happens.
class CompanyDirectoryTest : public ZarnDatabaseFixture {
protected:
    // Two projects, so that tests can show that a call for one leaves the other alone.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
    }

    static int count(const QString& sql, const QVariantList& args = {}) { return scalar(sql, args).toInt(); }

    // Every directory row and bidder link as text, to see that nothing changed.
    static QStringList dump()
    {
        QStringList lines;
        // Sorting by id makes two dumps comparable line by line. With updated_at among the
        // columns, a row rewritten with the same values at a later time would show as well.
        for (const char* sql : {"SELECT id, name, email, phone, updated_at, deleted_at FROM companies ORDER BY id",
                                "SELECT id, project_id, company_id, role, trade_id, updated_at FROM project_companies "
                                "ORDER BY id",
                                "SELECT id, name, code, updated_at FROM trades ORDER BY id",
                                "SELECT id, company_id FROM ava_bidders ORDER BY id"}) {
            for (const ZarnRow& row : db().rawQuery(QString::fromLatin1(sql))) {
                QStringList cells;
                for (auto it = row.begin(); it != row.end(); ++it)
                    cells.append(it.value().toString());
                lines.append(cells.join(QLatin1Char('|')));
            }
        }
        return lines;
    }

    // Adds the calculation snapshot first, because the tender refers to it by source_snapshot_id.
    static void insertTender(const QString& id, const QString& projectId, const QString& title)
    {
        // Static, so the revision number goes on counting from call to call and no two snapshots
        // share one.
        static int revision = 0;
        insertRow(
            db(), "calculation_snapshots",
            {{"id", "snap-" + id}, {"project_id", projectId}, {"revision_code", id}, {"revision_no", ++revision}});
        insertRow(db(), "ava_tenders",
                  {{"id", id},
                   {"project_id", projectId},
                   {"source_snapshot_id", "snap-" + id},
                   {"tender_code", id},
                   {"title", title}});
    }

    // Leaves company_id unset: the bidder is known by its name text until linkBidder or an import
    // links it.
    static void insertBidder(const QString& id, const QString& projectId, const QString& name,
                             const QString& email = {}, const QString& phone = {})
    {
        insertRow(db(), "ava_bidders",
                  {{"id", id}, {"project_id", projectId}, {"name", name}, {"email", email}, {"phone", phone}});
    }

    // Without a number the issue takes the next one of a counter that runs on across calls. An
    // empty companyId is stored as NULL, not as empty text.
    static void insertIssue(const QString& id, const QString& projectId, const QString& status,
                            const QString& companyId = {}, int number = 0)
    {
        static int next = 0;
        insertRow(db(), "project_issues",
                  {{"id", id},
                   {"project_id", projectId},
                   {"kind", "defect"},
                   {"sequence_number", number ? number : ++next},
                   {"status", status},
                   {"company_id", companyId.isEmpty() ? QVariant() : QVariant(companyId)}});
    }

    // Finds or creates, so a test that expects an existing firm has to compare ids or count rows;
    // a call alone proves nothing.
    static std::optional<QString> firm(const QString& name)
    {
        return CompanyDirectorySchema::findOrCreateCompany(db(), name);
    }
};

TEST_F(CompanyDirectoryTest, NameKeysFindTheSameFirmAndTrade)
{
    // Letter case, outer blanks and the kind or length of inner whitespace do not count when firms
    // are compared. This spelling comes first and is the one that gets stored.
    const std::optional<QString> first = firm("  Muster  Bau AG ");
    ASSERT_TRUE(first);
    EXPECT_EQ(firm("muster bau ag"), first);
    // A tab and a no-break space count as ordinary blanks between words.
    EXPECT_EQ(firm("MUSTER\tBAU\u00a0AG"), first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), 1);
    // The stored name is trimmed at its ends only; the double space inside stays.
    EXPECT_EQ(scalar("SELECT name FROM companies").toString(), "Muster  Bau AG");
    const std::optional<QString> umlaut = firm(" Bäcker\n Söhne ");
    // Upper-case umlauts must match too. SQLite's built-in lower() folds ASCII letters only, so
    // the comparison cannot rest on it alone.
    EXPECT_EQ(firm("BÄCKER SÖHNE"), umlaut);
    EXPECT_NE(umlaut, first);
    // A name of nothing but whitespace gives no id and adds no row, so the count below stays at
    // two.
    EXPECT_FALSE(firm(" \t "));
    EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), 2);

    // A trade is found by its code as well as by its name, in both cases without regard to case.
    EXPECT_EQ(CompanyDirectorySchema::findOrCreateTrade(db(), "zrnv-4000"), QString("trade_drywall"));
    EXPECT_EQ(CompanyDirectorySchema::findOrCreateTrade(db(), " trockenbau "), QString("trade_drywall"));
    const std::optional<QString> own = CompanyDirectorySchema::findOrCreateTrade(db(), " Steinmetz ");
    ASSERT_TRUE(own);
    // In SQL, joining with NULL makes the whole text NULL. The trailing separator with nothing
    // behind it therefore shows that a user's own trade has an empty code, not a null one.
    EXPECT_EQ(scalar("SELECT name || '|' || group_name || '|' || sort_order || '|' || is_custom || '|' || code FROM "
                     "trades WHERE id = ?",
                     {*own})
                  .toString(),
              "Steinmetz|Eigene Gewerke|9000|1|");
    EXPECT_EQ(CompanyDirectorySchema::findOrCreateTrade(db(), "steinmetz"), own);
    EXPECT_FALSE(CompanyDirectorySchema::findOrCreateTrade(db(), ""));
}

TEST_F(CompanyDirectoryTest, CatalogueIsSeededOnceAndKeepsTheUsersChanges)
{
    // The catalogue's size, code range and highest sort order in one text. The filter on is_custom
    // keeps trades added by users out of it.
    const QString sql = "SELECT count(*) || '|' || min(code) || '|' || max(code) || '|' || max(sort_order) FROM trades "
                        "WHERE is_custom = 0";
    EXPECT_EQ(scalar(sql).toString(), "41|ZRNV-1000|ZRNV-9900|410");
    db().execute("UPDATE trades SET name = 'Trockenbau und Akustik' WHERE id = 'trade_drywall'");
    db().execute("UPDATE trades SET deleted_at = '2024-01-01' WHERE id = 'trade_other'");
    // Creating the schema again must add no second catalogue, must not put back the renamed
    // trade's old name and must not revive the deleted one.
    db().transaction([](ZarnExecutor& tx) { CompanyDirectorySchema::create(tx); });
    EXPECT_EQ(scalar(sql).toString(), "41|ZRNV-1000|ZRNV-9900|410");
    EXPECT_EQ(scalar("SELECT name FROM trades WHERE id = 'trade_drywall'").toString(), "Trockenbau und Akustik");
    EXPECT_FALSE(scalar("SELECT deleted_at FROM trades WHERE id = 'trade_other'").isNull());
}

TEST_F(CompanyDirectoryTest, ParticipantRowsPerTrade)
{
    const QString company = *firm("Holz AG");
    // Firm, project and role stay fixed, so the calls below differ in the trade alone.
    const auto ensure = [&](const std::optional<QString>& trade) {
        return CompanyDirectorySchema::ensureProjectCompany(db(), company, "p1", ProjectCompanyRole::planner, trade);
    };
    const QString bare = ensure(std::nullopt);
    EXPECT_EQ(ensure(QString("trade_timber")), bare); // the row without trade takes the first trade asked for
    EXPECT_EQ(scalar("SELECT trade_id FROM project_companies WHERE id = ?", {bare}).toString(), "trade_timber");
    // The first row now holds the timber trade and is no longer free, so a second trade needs a
    // row of its own.
    const QString roofing = ensure(QString("trade_roofing"));
    EXPECT_NE(roofing, bare);
    // Asking without a trade is satisfied by a row the firm already has; no further row without
    // trade is added.
    EXPECT_EQ(ensure(std::nullopt), bare);
    EXPECT_EQ(ensure(QString("trade_roofing")), roofing);
    EXPECT_NE(ensure(QString("trade_facade")), roofing);
    // One row each for timber, roofing and facade; the repeated calls added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies WHERE project_id = 'p1'"), 3);
    // The role is written on insert only.
    CompanyDirectorySchema::ensureProjectCompany(db(), company, "p1", ProjectCompanyRole::client);
    // The call with the client role found an existing row and left its role as planner.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies WHERE role <> 'planner'"), 0);
}

TEST_F(CompanyDirectoryTest, TradeForTenderTitles)
{
    // A second trade beginning with "Trockenbau" makes titles possible that fit two trades at
    // once.
    db().execute("INSERT INTO trades (id, name, created_at, updated_at) VALUES ('t-ta', 'Trockenbau Akustik', '', '')");
    // A title gets a trade if it equals the trade's name or begins with it, and the match may end
    // inside a word: "Malerarbeiten 2. OG" begins with "Maler". If two names fit and neither is
    // the whole title, no trade is chosen.
    const struct {
        const char* title;
        const char* trade; // "" for none
    } cases[] = {
        {"Trockenbau Haus A", "trade_drywall"},
        {"  trockenbau  ", "trade_drywall"},
        {"Maler", "trade_painting"},
        {"Malerarbeiten 2. OG", "trade_painting"},
        {"Trockenbau Akustik Haus B", ""}, // begins with two trade names
        {"Trockenbau akustik", "t-ta"},    // the exact name wins over the shorter beginning
        {"OG", ""},
        {"Rohbau", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::optional<QString> trade = CompanyDirectorySchema::tradeForTitle(db(), c.title);
        // No trade becomes an empty string here, so both outcomes can stand in one table.
        EXPECT_EQ(trade.value_or(QString()), QString(c.trade)) << c.title;
    }
}

TEST_F(CompanyDirectoryTest, BidderWithAContractBecomesAContractor)
{
    insertTender("t1", "p1", "Trockenbau Haus A");
    insertTender("t2", "p1", "Malerarbeiten");
    insertBidder("b1", "p1", "Wand GmbH");
    // The offer ties the bidder to the drywall tender. The painting tender has no offer and is
    // handed to linkBidder directly, so the two trades arrive by different ways.
    insertRow(db(), "ava_offers", {{"id", "o1"}, {"tender_id", "t1"}, {"bidder_id", "b1"}});
    db().transaction([](ZarnExecutor& tx) { CompanyDirectorySchema::linkBidder(tx, "b1", QString("t2")); });

    const QString company = scalar("SELECT company_id FROM ava_bidders WHERE id = 'b1'").toString();
    // Had linkBidder not created the firm, firm() would do so now and its id would differ from the
    // one stored with the bidder.
    EXPECT_EQ(company, *firm("wand gmbh"));
    // The inner query sorts by trade so that the joined text has an order to compare with.
    EXPECT_EQ(scalar("SELECT group_concat(trade_id || ':' || role, ',') FROM (SELECT trade_id, role FROM "
                     "project_companies ORDER BY trade_id)")
                  .toString(),
              "trade_drywall:bidder,trade_painting:bidder");

    insertRow(db(), "ava_awards", {{"id", "a1"}, {"tender_id", "t1"}, {"offer_id", "o1"}, {"bidder_id", "b1"}});
    // The contract covers the drywall tender only.
    insertRow(db(), "ava_contracts",
              {{"id", "c1"}, {"project_id", "p1"}, {"tender_id", "t1"}, {"award_id", "a1"}, {"bidder_id", "b1"}});
    db().transaction([](ZarnExecutor& tx) { CompanyDirectorySchema::linkBidder(tx, "b1"); });
    // Both rows become contractor, the painting one too: the contract counts for the firm's rows
    // in the project, not just for the trade it was signed for. Unlike ensureProjectCompany,
    // linkBidder changes the role of existing rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies WHERE role = 'contractor'"), 2);
    // The rows were changed in place; no contractor rows were added beside the bidder rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies"), 2);
    // An unknown bidder id must pass without an error.
    CompanyDirectorySchema::linkBidder(db(), "missing"); // nothing to link
}

TEST_F(CompanyDirectoryTest, ImportFillsTheDirectoryOnceAndCountsAgain)
{
    // The blanks around the name and the e-mail are there to be trimmed by the import.
    insertBidder("b1", "p1", " Muster Bau AG ", " info@muster.example ", "");
    insertBidder("b2", "p2", "Leer GmbH", "", " 071 000 ");
    // A bidder without a usable name creates no firm and is not counted.
    insertBidder("b3", "p1", "   ");
    db().execute("INSERT INTO companies (id, name, email, created_at, updated_at) VALUES ('c-kept', 'Alt AG', "
                 "'alt@example', '', '')");
    // The firm Alt AG already has an e-mail, which the bidder's other address must not replace.
    insertBidder("b4", "p1", "Alt AG", "neu@example");
    // The first issue names the firm of b1 in lower case, the second has a trade but no firm, the
    // third holds text that is not JSON and must not stop the import, and the fourth is deleted
    // yet still counts.
    db().execute(R"(INSERT INTO project_issues (id, project_id, kind, sequence_number, trade, payload_json, created_at,
                    updated_at, deleted_at) VALUES
                    ('i1', 'p1', 'defect', 1, 'Trockenbau', '{"company":"muster bau ag"}', '', '', NULL),
                    ('i2', 'p1', 'defect', 2, 'Fliesenleger', '{"company":""}', '', '', NULL),
                    ('i3', 'p1', 'defect', 3, '', 'kein json', '', '', NULL),
                    ('i4', 'p2', 'defect', 1, '', '{"company":"Muster Bau AG"}', '', '', '2024-01-01'))");
    // Has a trade but no company, so it adds a trade to the directory and nothing to the count.
    insertRow(db(), "schedule_tasks", {{"id", "s1"}, {"project_id", "p1"}, {"code", "A"}, {"trade", "Gerüst Plus"}});

    // Without a project the import covers all projects; with one it is limited to that project.
    const auto run = [](const std::optional<QString>& project) {
        return db().transaction(
            [&](ZarnExecutor& tx) { return CompanyDirectorySchema::importFromProjectData(tx, project); });
    };
    EXPECT_EQ(run(std::nullopt), 5); // three bidders with a name, two issues with a firm (one deleted)
    EXPECT_EQ(scalar("SELECT email FROM companies WHERE name = 'Muster Bau AG'").toString(), "info@muster.example");
    EXPECT_EQ(scalar("SELECT phone FROM companies WHERE name = 'Leer GmbH'").toString(), "071 000");
    EXPECT_EQ(scalar("SELECT email FROM companies WHERE id = 'c-kept'").toString(), "alt@example");
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE name IN ('Fliesenleger', 'Gerüst Plus')"), 2);
    // Leer GmbH comes from bidder b2 and Muster Bau AG from the deleted issue i4.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies WHERE project_id = 'p2'"), 2);

    const QStringList before = dump();
    // The result counts the source rows that name a firm, not the firms newly created, so a second
    // run reports five again while the dump stays the same.
    EXPECT_EQ(run(std::nullopt), 5);
    EXPECT_EQ(dump(), before);
    // Project p2 has one such bidder, b2, and one such issue, i4.
    EXPECT_EQ(run(QString("p2")), 2);
    EXPECT_EQ(dump(), before);
}

TEST_F(CompanyDirectoryTest, ScheduleTasksAreLinkedOneByOne)
{
    insertRow(db(), "schedule_tasks",
              {{"id", "s1"}, {"project_id", "p1"}, {"code", "A"}, {"trade", "Trockenbau"}, {"company", "Wand AG"}});
    insertRow(db(), "schedule_tasks",
              {{"id", "s2"}, {"project_id", "p1"}, {"code", "B"}, {"trade", "Maler"}, {"company", "Farbe AG"}});
    // Makes the linking of s2 fail at the moment its trade is written, while s1 passes.
    db().execute("CREATE TRIGGER fail_s2 BEFORE UPDATE OF trade_id ON schedule_tasks WHEN NEW.id = 's2' "
                 "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");

    db().transaction([](ZarnExecutor& tx) {
        CompanyDirectorySchema::linkAllScheduleTasks(tx);
        // This statement shows that the transaction is still usable after the failure: the error
        // of one task is caught inside linkAllScheduleTasks and does not reach the caller.
        tx.execute("UPDATE schedule_tasks SET notes = 'weiter' WHERE id = 's1'");
    });
    EXPECT_EQ(scalar("SELECT trade_id FROM schedule_tasks WHERE id = 's1'").toString(), "trade_drywall");
    EXPECT_EQ(scalar("SELECT notes FROM schedule_tasks WHERE id = 's1'").toString(), "weiter");
    // Only s2 stays unlinked; the work done for s1 is kept.
    EXPECT_TRUE(scalar("SELECT trade_id FROM schedule_tasks WHERE id = 's2'").isNull());
    // The failing task's firm went with its savepoint.
    EXPECT_EQ(count("SELECT COUNT(*) FROM companies WHERE name = 'Farbe AG'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_companies WHERE trade_id = 'trade_drywall'"), 1);

    // With both texts blank, linking again has to clear the trade and firm set before, or the task
    // would go on pointing to them.
    db().execute("UPDATE schedule_tasks SET trade = '', company = ' ' WHERE id = 's1'");
    CompanyDirectorySchema::linkScheduleTask(db(), "s1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_tasks WHERE id = 's1' AND trade_id IS NULL AND company_id IS "
                    "NULL"),
              1);
}

TEST(ProjectCompanyRoleTest, NamesLabelsAndFallback)
{
    // The names are the stored form and the labels the German display text. A changed name would
    // no longer match the rows already in a database.
    const struct {
        ProjectCompanyRole role;
        const char* name;
        const char* label;
    } roles[] = {
        {ProjectCompanyRole::contractor, "contractor", "Ausführende Firma"},
        {ProjectCompanyRole::planner, "planner", "Planer"},
        {ProjectCompanyRole::client, "client", "Bauherr"},
        {ProjectCompanyRole::authority, "authority", "Behörde"},
        {ProjectCompanyRole::supplier, "supplier", "Lieferant"},
        {ProjectCompanyRole::other, "other", "Sonstige"},
        {ProjectCompanyRole::bidder, "bidder", "Bieter"},
    };
    for (const auto& r : roles) {
        EXPECT_EQ(name(r.role), QString(r.name));
        EXPECT_EQ(label(r.role), QString::fromUtf8(r.label));
        // Parsing the name must lead back to the same role, which also shows that no two roles
        // share a name.
        EXPECT_EQ(parseProjectCompanyRole(r.name), r.role);
    }
    // Unknown and empty names fall back to contractor instead of raising an error.
    EXPECT_EQ(parseProjectCompanyRole("architect"), ProjectCompanyRole::contractor);
    EXPECT_EQ(parseProjectCompanyRole(""), ProjectCompanyRole::contractor);
}

// ---- the repository -------------------------------------------------------------------------

TEST_F(CompanyDirectoryTest, ParticipantsAreListedByTradeThenNameWithTheirOpenIssues)
{
    CompanyDirectoryRepository repo;
    const Company zeta = repo.addCompany("zeta Bau");
    const Company alpha = repo.addCompany("Alpha Bau");
    const Company beta = repo.addCompany("beta Elektro");
    const Company gone = repo.addCompany("Weg AG");
    // Positional arguments: an empty optional leaves that field as it was, so only the short name
    // and the notes change.
    repo.saveCompany(alpha.copyWith(std::nullopt, QString("AB"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    QString("Firmennotiz")));
    repo.addToProject("p1", zeta.id, ProjectCompanyRole::contractor, std::nullopt);
    const QString alphaPaint = repo.addToProject("p1", alpha.id, ProjectCompanyRole::contractor, "trade_painting");
    repo.addToProject("p1", alpha.id, ProjectCompanyRole::contractor, "trade_drywall");
    // Adds no second row for this firm, since its row without trade is filled in.
    repo.addToProject("p1", zeta.id, ProjectCompanyRole::contractor, "trade_drywall");
    const QString betaRow = repo.addToProject("p1", beta.id, ProjectCompanyRole::contractor, std::nullopt);
    repo.addToProject("p1", gone.id, ProjectCompanyRole::contractor, std::nullopt);
    repo.addToProject("p2", beta.id, ProjectCompanyRole::contractor, std::nullopt);
    // The blanks around the contact name and the notes are expected to be trimmed before they are
    // stored.
    repo.updateProjectCompany(alphaPaint, " Frau Muster ", " Teilnehmernotiz ", ProjectCompanyRole::supplier,
                              QString("trade_painting"), "muster@alpha.example");
    // Written by SQL because the enum has no such role; reading the row must still work.
    db().execute("UPDATE project_companies SET role = 'architect' WHERE id = ?", {betaRow});
    // The firm's participant row is not removed by the test, so the list itself has to leave out
    // rows of deleted firms.
    repo.deleteCompany(gone.id);

    // Of the first five issues two count as open for Alpha in p1: "open" and "waiting" count,
    // "done" and "closed" do not, and i5 belongs to p2. Zeta's only issue is deleted, which leaves
    // it with none.
    insertIssue("i1", "p1", "open", alpha.id);
    insertIssue("i2", "p1", "waiting", alpha.id);
    insertIssue("i3", "p1", "done", alpha.id);
    insertIssue("i4", "p1", "closed", alpha.id);
    insertIssue("i5", "p2", "open", alpha.id);
    insertIssue("i6", "p1", "open", zeta.id);
    db().execute("UPDATE project_issues SET deleted_at = '2024-01-01' WHERE id = 'i6'");

    const QList<ProjectCompany> rows = repo.projectCompanies("p1");
    QStringList seen;
    // Packs firm, trade and open issues into one text per row, so one comparison checks the order
    // and the values together.
    for (const ProjectCompany& row : rows)
        seen.append(row.company.name + "/" + (row.trade ? row.trade->id : "-") + "/" + QString::number(row.openIssues));
    // Zeta's row without trade took the drywall trade; Weg AG is deleted.
    EXPECT_EQ(seen, QStringList({"Alpha Bau/trade_drywall/2", "zeta Bau/trade_drywall/0", "Alpha Bau/trade_painting/2",
                                 "beta Elektro/-/0"}));
    // Stops the test here if a row is missing, since fixed positions are read below.
    ASSERT_EQ(rows.size(), 4);
    const ProjectCompany& painted = rows[2];
    EXPECT_EQ(painted.id, alphaPaint);
    EXPECT_EQ(painted.role, ProjectCompanyRole::supplier);
    EXPECT_EQ(painted.contactName, "Frau Muster");
    EXPECT_EQ(painted.contactEmail, "muster@alpha.example");
    EXPECT_EQ(painted.notes, "Teilnehmernotiz");
    // Firm and participant have notes of their own, and neither may show up in place of the other.
    EXPECT_EQ(painted.company.notes, "Firmennotiz");
    EXPECT_EQ(painted.company.shortName, "AB");
    EXPECT_EQ(painted.trade->name, "Maler");
    EXPECT_EQ(rows[3].role, ProjectCompanyRole::contractor); // an unknown stored role

    repo.removeFromProject(alphaPaint);
    // Only the painting row goes; Alpha's drywall row and the firm itself stay.
    EXPECT_EQ(repo.projectCompanies("p1").size(), 3);
    QStringList names;
    for (const Company& c : repo.companies())
        names.append(c.name);
    // Sorted without regard to case: in plain byte order "Alpha" and then the lower-case names
    // would come out right by chance only as long as no capital follows a small letter.
    EXPECT_EQ(names, QStringList({"Alpha Bau", "beta Elektro", "zeta Bau"}));
}

TEST_F(CompanyDirectoryTest, BlankFirmNamesAreRefusedAndWriteNothing)
{
    CompanyDirectoryRepository repo;
    const QString message = "Bitte einen Firmennamen eingeben.";
    const Company first = repo.addCompany("  Muster  Bau AG ");
    EXPECT_EQ(first.name, "Muster  Bau AG");
    // Adding a firm that is already known returns the existing one instead of an error or a
    // duplicate.
    EXPECT_EQ(repo.addCompany("muster bau ag").id, first.id);
    const QStringList before = dump();
    EXPECT_EQ(errorOf([&] { repo.addCompany("   "); }), message);
    EXPECT_EQ(errorOf([&] { repo.saveCompany(first.copyWith(QString(" "))); }), message);
    // The trade "Neu" does not exist yet. As the dump covers the trades too, it would reveal a
    // trade created before the firm name was refused.
    EXPECT_EQ(errorOf([&] { repo.addParticipant("p1", "", "a@b.example", ProjectCompanyRole::planner, "Neu"); }),
              message);
    EXPECT_EQ(dump(), before);
}

TEST_F(CompanyDirectoryTest, AddParticipantByNames)
{
    CompanyDirectoryRepository repo;
    // A new firm takes over the trimmed e-mail, and an empty trade text means no trade.
    const QString row = repo.addParticipant("p1", "Plan AG", " plan@example ", ProjectCompanyRole::planner, "");
    EXPECT_EQ(scalar("SELECT email FROM companies WHERE name = 'Plan AG'").toString(), "plan@example");
    EXPECT_TRUE(scalar("SELECT trade_id FROM project_companies WHERE id = ?", {row}).isNull());

    // An existing e-mail stays; the existing row takes the new role.
    EXPECT_EQ(repo.addParticipant("p1", "plan ag", "anders@example", ProjectCompanyRole::client, " "), row);
    EXPECT_EQ(scalar("SELECT email FROM companies WHERE name = 'Plan AG'").toString(), "plan@example");
    EXPECT_EQ(scalar("SELECT role FROM project_companies WHERE id = ?", {row}).toString(), "client");

    // The trade field accepts a code as well as a name.
    const QString drywall = repo.addParticipant("p1", "Plan AG", "", ProjectCompanyRole::other, "ZRNV-4000");
    EXPECT_EQ(drywall, row); // the row without trade took it
    EXPECT_EQ(scalar("SELECT trade_id FROM project_companies WHERE id = ?", {row}).toString(), "trade_drywall");
}

TEST_F(CompanyDirectoryTest, OwnTradesAreAlwaysNewAndSortAfterTheCatalogue)
{
    CompanyDirectoryRepository repo;
    const Trade a = repo.addTrade(" Steinmetz ");
    // Unlike findOrCreateTrade, addTrade does not look for an equal name, so two trades called
    // Steinmetz exist until one is renamed.
    const Trade b = repo.addTrade("Steinmetz");
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.isCustom);
    EXPECT_EQ(a.groupName, "Eigene Gewerke");
    repo.renameTrade(b.id, " abbruch ");
    repo.deleteTrade("trade_other");
    const QList<Trade> trades = repo.trades();
    // The catalogue's 41 trades less the deleted one, plus the two own ones.
    ASSERT_EQ(trades.size(), 42);
    EXPECT_EQ(trades.first().id, "trade_site_setup");
    EXPECT_FALSE(trades.first().isCustom);
    // The 40 remaining catalogue trades take positions 0 to 39, so this is the last of them and
    // the own trades follow.
    EXPECT_EQ(trades[39].id, "trade_cleaning");
    EXPECT_EQ(trades[40].name, "abbruch"); // same sort order: by name without regard to case
    EXPECT_EQ(trades[41].name, "Steinmetz");
}

TEST_F(CompanyDirectoryTest, RepositoryImportIsRestrictedToItsProject)
{
    insertBidder("b1", "p1", "Eins AG");
    insertBidder("b2", "p2", "Zwei AG");
    CompanyDirectoryRepository repo;
    // Counts b2 alone. The directory then holds one firm, so b1 of the other project was not read.
    EXPECT_EQ(repo.importFromProjectData("p2"), 1);
    EXPECT_EQ(repo.companies().size(), 1);
    // A bidder without a contract takes part as a bidder.
    EXPECT_EQ(repo.projectCompanies("p2").first().role, ProjectCompanyRole::bidder);
}

} // namespace
