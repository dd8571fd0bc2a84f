/*
 * Tests the sync engine in two stages: first on the local SQLite database alone, then with two
 * PCs, a and b, that exchange rows through a test server. Local changes are recorded in
 * sync_outbox while recording is on; a push collapses and sends them, and a pull writes the other
 * side's rows without recording them again. The helpers at the top build local rows and hand-made
 * server rows. localDb() means whichever PC's database is open, so the two-PC tests call use()
 * before they touch it. The last tests stop pushes and pulls midway and check that a further run
 * completes the work.
 */
#include "cloud_client/cloud_pcs_fixture.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/sync_tables.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/platform/session_store_io.h"
#include "support/cloud_test_server.h"
#include "support/database_fixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Asks the singleton on each call instead of keeping a reference, because the two-PC tests switch
// databases between calls.
ZarnConnection& localDb()
{
    return ZarnDatabase::instance().database();
}

qint64 countOf(const QString& sql, const QVariantList& args = {})
{
    return localDb().scalar(sql, args).toLongLong();
}

QString issueTitle(const QString& id)
{
    return localDb().scalar(QStringLiteral("SELECT title FROM project_issues WHERE id = ?"), {id}).toString();
}

// The kind is fixed, so two issues with the same project and number clash; the conflict tests do
// this on purpose, and other callers must pass a free number. The insert lands in the outbox only
// while recording is on.
void addIssue(const QString& id, const QString& project, int number, const QString& title = QStringLiteral("Riss"))
{
    ZarnTestDatabase::insertRow(localDb(), QStringLiteral("project_issues"),
                                {{QStringLiteral("id"), id},
                                 {QStringLiteral("project_id"), project},
                                 {QStringLiteral("kind"), QStringLiteral("defect")},
                                 {QStringLiteral("sequence_number"), number},
                                 {QStringLiteral("title"), title}});
}

// A comment names its issue but no project, so the engine has to find the project through the
// issue. While foreign keys are checked, the issue must exist first.
void addComment(const QString& id, const QString& issue)
{
    ZarnTestDatabase::insertRow(localDb(), QStringLiteral("project_issue_comments"),
                                {{QStringLiteral("id"), id},
                                 {QStringLiteral("issue_id"), issue},
                                 {QStringLiteral("body"), QStringLiteral("Bitte prüfen")}});
}

// Many issues in one transaction, numbered from `first`.
void addIssues(const QString& project, int count, int first = 1)
{
    // One commit for the whole batch instead of one per row keeps the test with 20000 issues
    // quick. Project "p" with first = 1 and i = 2 gives the id "p-i3" and the number 3.
    localDb().transaction([&](ZarnExecutor& tx) {
        for (int i = 0; i < count; ++i)
            tx.execute(QStringLiteral("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, "
                                      "created_at, updated_at) VALUES (?, ?, 'defect', ?, 'Mangel', '2026-01-01', "
                                      "'2026-01-01')"),
                       {QStringLiteral("%1-i%2").arg(project).arg(first + i), project, first + i});
    });
}

// Builds a row in the shape the server delivers. A deleted row carries null whatever data the
// caller passes, so the engine has just the table and key to go by.
ordered_json serverRow(const QString& table, const QString& key, const ordered_json& data,
                       const QString& scope = QStringLiteral("p1"), bool deleted = false)
{
    const SyncTable* syncTable = syncTableOf(table);
    // A table that is not in the list yields a null pointer and counts as project-scoped. That
    // lets a test send a row such as "not_synced" whose only flaw is its table.
    return {{"scope_type", syncTable && syncTable->scope == SyncScope::company ? "company" : "project"},
            {"scope_id", scope.toStdString()},
            {"table_name", table.toStdString()},
            {"row_key", key.toStdString()},
            {"data", deleted ? ordered_json() : data},
            {"deleted", deleted},
            {"version", 1}};
}

// The default title differs from the local "Riss" and "Lokal", so the title alone tells which side
// a row came from. The id and project can be set against the row's key and scope to build
// contradictory rows.
ordered_json issueData(const QString& id, int number, const QString& project = QStringLiteral("p1"),
                       const QString& title = QStringLiteral("Vom Server"))
{
    return {{"id", id.toStdString()},    {"project_id", project.toStdString()}, {"kind", "defect"},
            {"sequence_number", number}, {"title", title.toStdString()},        {"created_at", "2026-01-01"},
            {"updated_at", "2026-01-01"}};
}

// The engine against the local database only: its bookkeeping and the apply rules.
class CloudSyncLocalTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        // The log is shared by the whole process, so later tests find it already set up. The apply
        // tests read its tail and need it to exist.
        if (!ErrorLog::current())
            ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    }
    // Declared before sync, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    CloudClient client;
    CloudSync sync{client};
};

TEST_F(CloudSyncLocalTest, BookkeepingCountsPairsAndKeepsMeta)
{
    EXPECT_EQ(sync.pendingCount(), 0);
    EXPECT_FALSE(sync.enabled());
    sync.setEnabled(true);
    addIssue(QStringLiteral("a"), QStringLiteral("p1"), 1);
    for (int i = 0; i < 9; ++i)
        localDb().execute(QStringLiteral("UPDATE project_issues SET title = ? WHERE id = 'a'"), {QString::number(i)});
    // Joined texts would take ("ab", "c") and ("a", "bc") for one row.
    localDb().execute(QStringLiteral("INSERT INTO sync_outbox (table_name, row_key, scope_id, created_at) VALUES "
                                     "('ab', 'c', '', 'x'), ('a', 'bc', '', 'x')"));
    // Issue "a" leaves ten entries, one insert and nine updates, and the hand-written rows add
    // two, which makes 12. pendingCount() counts distinct pairs of table and key, so the ten fall
    // together and 3 remain.
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 12);
    EXPECT_EQ(sync.pendingCount(), 3);

    // A key that was never set gives an empty optional rather than an empty text. Setting the same
    // key again replaces the value, so 8 is left and not 7.
    EXPECT_FALSE(sync.meta(QStringLiteral("cursor:u")));
    sync.setMeta(QStringLiteral("cursor:u"), QStringLiteral("7"));
    sync.setMeta(QStringLiteral("cursor:u"), QStringLiteral("8"));
    EXPECT_EQ(sync.meta(QStringLiteral("cursor:u")), QStringLiteral("8"));

    // No row, a row without columns and a NULL all mean "no number", which stays distinct from 0.
    // A real number is cut and not rounded, so 4.9 gives 4, and numeric text is converted.
    const struct {
        ZarnRows rows;
        std::optional<qint64> first;
    } cases[] = {
        {{}, std::nullopt},
        {{ZarnRow{}}, std::nullopt},
        {{ZarnRow{{QStringLiteral("n"), QVariant()}}}, std::nullopt},
        {{ZarnRow{{QStringLiteral("n"), 42}}}, 42},
        {{ZarnRow{{QStringLiteral("n"), 4.9}}}, 4},
        {{ZarnRow{{QStringLiteral("n"), QStringLiteral("12")}}}, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudSync::_firstInt(c.rows), c.first);
}

TEST_F(CloudSyncLocalTest, ApplyRulesDecideRowByRow)
{
    // Only "pending" is inserted while recording is on, so it alone has an unsent change that the
    // server's row must not overwrite. The other rows are made with recording off, which keeps the
    // queue at one entry for the count further down.
    sync.setEnabled(true);
    addIssue(QStringLiteral("pending"), QStringLiteral("p1"), 1, QStringLiteral("Lokal"));
    sync.setEnabled(false);
    addIssue(QStringLiteral("numbered"), QStringLiteral("p1"), 5, QStringLiteral("Lokal"));
    addIssue(QStringLiteral("other"), QStringLiteral("p1"), 6, QStringLiteral("Lokal"));
    // A frozen payment; its invoice does not matter here.
    localDb().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    ZarnTestDatabase::insertRow(localDb(), QStringLiteral("ava_invoice_payments"),
                                {{QStringLiteral("id"), QStringLiteral("pay")},
                                 {QStringLiteral("invoice_id"), QStringLiteral("inv")},
                                 {QStringLiteral("amount"), 100.0}});
    localDb().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    sync.setEnabled(true);
    ordered_json payment = ordered_json::object();
    // Copies the stored payment column by column, so that the server's version differs in the
    // amount alone. Its refusal can then be put down to the frozen row and not to a missing
    // column.
    localDb().forEach(
        QStringLiteral("SELECT * FROM ava_invoice_payments WHERE id = 'pay'"), {}, [&](const ZarnRowView& row) {
            for (int c = 0; c < row.columnCount(); ++c)
                payment[row.name(c)] = row.isNull(c) ? ordered_json() : ordered_json(row.text(c).toStdString());
        });
    payment["amount"] = 250.0;

    // A column the local table does not have is left out, and the rest of the row still applies.
    ordered_json extra = issueData(QStringLiteral("extra"), 9);
    extra["not_a_column"] = "weg";
    // Several rows contradict themselves: "other" carries the id "hijack", "foreign" names project
    // p2 under scope p1, and the first counter lacks the kind that its key "p1|defect" promises.
    // "dup" asks for number 5, which the local "numbered" holds. The orphan comment belongs to an
    // issue "later" that does not exist here.
    const QList<ordered_json> rows{
        serverRow(QStringLiteral("project_issues"), QStringLiteral("pending"), issueData(QStringLiteral("pending"), 1)),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("gone"), {}, QStringLiteral("p1"), true),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("extra"), extra),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("dup"), issueData(QStringLiteral("dup"), 5)),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("other"), issueData(QStringLiteral("hijack"), 6)),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("foreign"),
                  issueData(QStringLiteral("foreign"), 7, QStringLiteral("p2"))),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("wrongscope"),
                  issueData(QStringLiteral("wrongscope"), 8)),
        serverRow(QStringLiteral("project_issue_counters"), QStringLiteral("p1|defect"), {{"project_id", "p1"}}),
        serverRow(QStringLiteral("project_issue_counters"), QStringLiteral("p1|task"),
                  {{"project_id", "p1"}, {"kind", "task"}}),
        serverRow(QStringLiteral("project_issue_comments"), QStringLiteral("orphan"),
                  {{"id", "orphan"}, {"issue_id", "later"}, {"body", "Vor dem Vorgang"}, {"created_at", "x"}}),
        serverRow(QStringLiteral("ava_invoice_payments"), QStringLiteral("pay"), payment),
        serverRow(QStringLiteral("not_synced"), QStringLiteral("x"), {{"id", "x"}}),
        {{"scope_type", "project"},
         {"scope_id", "p1"},
         {"table_name", "ws.plan.a"},
         {"row_key", ""},
         {"data", {{"name", "Plan"}}},
         {"deleted", false},
         {"version", 2}},
    };
    // Index 6 is "wrongscope". serverRow() derives the matching scope type from the table, so a
    // wrong one has to be written in afterwards, on a copy because the list is const. A row
    // inserted further up would shift this index.
    ordered_json scoped = rows[6];
    scoped["scope_type"] = "company";
    QList<ordered_json> page = rows;
    page[6] = scoped;

    // The 13 rows split into 4 applied, 8 skipped and 1 workspace row handed back. "dup" is
    // counted as skipped and also listed as a conflict.
    const SyncPullResult result = sync.applyRows(page);
    // extra, gone, counters p1|task, orphan comment.
    EXPECT_EQ(result.applied, 4);
    // pending, dup, hijack, foreign, wrong scope, key-less counter, payment, unknown table.
    EXPECT_EQ(result.skipped, 8);
    ASSERT_EQ(result.conflicts.size(), 1);
    EXPECT_EQ(result.conflicts[0].table, QStringLiteral("project_issues"));
    EXPECT_EQ(result.conflicts[0].key, QStringLiteral("dup"));
    // Rows whose table name starts with "ws." go back to the caller instead of into a table. The
    // kind is the name without that prefix, so "ws.plan.a" becomes "plan.a".
    ASSERT_EQ(result.workspaceRows.size(), 1);
    EXPECT_EQ(result.workspaceRows[0].kind, QStringLiteral("plan.a"));
    EXPECT_EQ(result.workspaceRows[0].projectId, QStringLiteral("p1"));
    // The cursor belongs to a pull from the server; a page passed in by hand has none to store or
    // to confirm.
    EXPECT_TRUE(result.cursorKey.isEmpty());
    EXPECT_FALSE(result.pendingCursor);

    EXPECT_EQ(issueTitle(QStringLiteral("pending")), QStringLiteral("Lokal"));
    EXPECT_EQ(issueTitle(QStringLiteral("other")), QStringLiteral("Lokal"));
    EXPECT_EQ(issueTitle(QStringLiteral("extra")), QStringLiteral("Vom Server"));
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE id IN ('hijack', 'foreign', "
                                     "'wrongscope', 'dup')")),
              0);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issue_comments WHERE id = 'orphan'")), 1);
    EXPECT_EQ(localDb().scalar(QStringLiteral("SELECT amount FROM ava_invoice_payments WHERE id = 'pay'")).toDouble(),
              100.0);
    EXPECT_EQ(countOf(QStringLiteral("PRAGMA foreign_keys")), 1);
    EXPECT_TRUE(sync.enabled());
    // Only the change made before the apply waits; nothing applied travels back.
    EXPECT_EQ(sync.pendingCount(), 1);
    // The log names the table and key of a refused row but none of its content, so the server's
    // title must not turn up in it.
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("project_issues, Schlüssel other"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("project_issues, Schlüssel foreign"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Vom Server")));

    // Muted before, muted after.
    sync.setEnabled(false);
    // applyRows() mutes recording while it writes and then puts back the state it found. Simply
    // switching recording on at the end would pass the check above but fail here.
    sync.applyRows(
        {serverRow(QStringLiteral("project_issues"), QStringLiteral("late"), issueData(QStringLiteral("late"), 11))});
    EXPECT_FALSE(sync.enabled());
}

TEST_F(CloudSyncLocalTest, FailingRowRollsBackThePageAndIsNamed)
{
    ordered_json broken = issueData(QStringLiteral("broken"), 3);
    broken["title"] = nullptr; // NOT NULL
    const QList<ordered_json> page{
        serverRow(QStringLiteral("project_issues"), QStringLiteral("fine"), issueData(QStringLiteral("fine"), 2)),
        serverRow(QStringLiteral("project_issues"), QStringLiteral("broken"), broken)};
    // A page is one transaction: "fine" is valid and comes first, yet the missing title of
    // "broken" takes it back as well. The foreign key setting must be restored on this path too,
    // or later writes would go unchecked.
    EXPECT_THROW(sync.applyRows(page), ZarnSqlError);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issues")), 0);
    EXPECT_EQ(countOf(QStringLiteral("PRAGMA foreign_keys")), 1);
    EXPECT_FALSE(sync.enabled());
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("project_issues, Schlüssel broken"))) << log.toStdString();
}

// One row in every synchronised table, all of project p1 (a child names its parent's row
// "<parent>-1"); foreign keys and value checks off while filling.
void fillEverySyncedTable()
{
    // Finds the parent table and the child's column in a project expression. One that ends in
    // "FROM project_issues ... = X.issue_id)" yields "project_issues" and "issue_id", so the child
    // gets issue_id = "project_issues-1".
    const QRegularExpression parent(QStringLiteral(R"(FROM (\w+).*= X\.(\w+)\)$)"));
    localDb().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    localDb().execute(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    for (const SyncTable& syncTable : syncTables()) {
        const QString table = QString::fromLatin1(syncTable.table);
        QVariantMap values;
        // Unused places in the key list are null pointers and are passed over. A key column gets
        // "<table>-1", the very name that children use for their parent, except project_id, which
        // must be p1.
        for (const char* column : syncTable.keyColumns)
            if (column)
                values.insert(QString::fromLatin1(column), QString::fromLatin1(column) == QLatin1String("project_id")
                                                               ? QStringLiteral("p1")
                                                               : table + QStringLiteral("-1"));
        if (syncTable.scope == SyncScope::project) {
            const QString expr = QString::fromLatin1(syncTable.projectIdExpr);
            const QRegularExpressionMatch match = parent.match(expr);
            // Inserting into the map replaces a value already set. Where a key column also points
            // to the parent, the parent's row name therefore wins over "<table>-1".
            if (match.hasMatch())
                values.insert(match.captured(2), match.captured(1) + QStringLiteral("-1"));
            else
                values.insert(QStringLiteral("project_id"), QStringLiteral("p1"));
        }
        ZarnTestDatabase::insertRow(localDb(), table, values);
    }
    localDb().execute(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
    localDb().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

QStringList queuedTables(const QString& scope)
{
    QStringList tables;
    // The query sorts the names because the tests compare whole lists; the expected lists have to
    // be in the same order.
    localDb().forEach(QStringLiteral("SELECT DISTINCT table_name FROM sync_outbox WHERE scope_id = ? ORDER BY 1"),
                      {scope}, [&](const ZarnRowView& row) { tables << row.text(0); });
    return tables;
}

TEST_F(CloudSyncLocalTest, NewTablesAreQueuedOnceForWritableProjectsAndTheCompany)
{
    // Recording is still off, so filling the tables queues nothing. Project p2 gets no rows and
    // adds nothing to the counts below, although it is passed as writable.
    fillEverySyncedTable();
    ZarnTestDatabase::insertProject(QStringLiteral("p2"));
    QStringList all;
    QStringList projectTables;
    for (const SyncTable& syncTable : syncTables()) {
        all << QString::fromLatin1(syncTable.table);
        if (syncTable.scope == SyncScope::project && !CloudSync::builtInSyncedTables().contains(all.last()))
            projectTables << all.last();
    }
    projectTables.sort();
    // Fails as soon as a project table is added to the list. The totals below, 70 and 81 among
    // them, then have to change with it.
    ASSERT_EQ(projectTables.size(), 66);

    // One row in each of 66 project tables and 4 company tables makes 70. No list of registered
    // tables is stored yet, so the built-in ones count as known and are left out.
    const int count = sync.enqueueNewTables({QStringLiteral("p1"), QStringLiteral("p2")}, true);
    EXPECT_EQ(count, 70);
    EXPECT_EQ(queuedTables(QStringLiteral("p1")), projectTables);
    EXPECT_EQ(queuedTables(QString()),
              QStringList({QStringLiteral("ava_libraries"), QStringLiteral("ava_library_nodes"),
                           QStringLiteral("cost_benchmark_libraries"), QStringLiteral("cost_benchmarks")}));
    // The stored list names the built-in tables as well, in the order of syncTables(). The next
    // run compares against it and therefore finds nothing new.
    EXPECT_EQ(sync.meta(QStringLiteral("synced_tables")), all.join(QLatin1Char(',')));
    // Registered, nothing is queued again.
    EXPECT_EQ(sync.enqueueNewTables({QStringLiteral("p1")}, true), 0);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 70);

    // Sharing queues every row of the project, each time it is asked.
    localDb().execute(QStringLiteral("DELETE FROM sync_outbox"));
    // The 66 newer project tables and 15 built-in ones hold one row each, which makes 81. The
    // result counts what is queued for the project and not what the call added, so the second call
    // gives 2 × 81 = 162.
    EXPECT_EQ(sync.enqueueProject(QStringLiteral("p1")), 81);
    EXPECT_EQ(sync.enqueueProject(QStringLiteral("p1")), 162);
    // Unlike the run for new tables, this takes in the built-in company tables: 2 of them join the
    // 4 above.
    sync.enqueueCompanyTables();
    EXPECT_EQ(queuedTables(QString()).size(), 6);
}

TEST_F(CloudSyncLocalTest, WithoutCompanyOrTableTheNewTablesAreRegisteredAllTheSame)
{
    fillEverySyncedTable();
    localDb().execute(QStringLiteral("DROP TABLE cost_benchmarks"));
    // A comment whose issue is gone belongs to no project.
    localDb().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    addComment(QStringLiteral("orphan"), QStringLiteral("gone"));
    localDb().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Stores a list in which "rooms" and one company table are already registered. Of the 66 newer
    // project tables 65 are left to queue.
    sync.setMeta(QStringLiteral("synced_tables"), CloudSync::builtInSyncedTables().join(QLatin1Char(',')) +
                                                      QStringLiteral(",rooms,cost_benchmark_libraries"));

    EXPECT_EQ(sync.enqueueNewTables({QStringLiteral("p1")}, false), 65);
    EXPECT_TRUE(queuedTables(QString()).isEmpty());
    EXPECT_FALSE(queuedTables(QStringLiteral("p1")).contains(QStringLiteral("rooms")));
    // 81 project tables and 6 company tables make 87. The dropped table and the company tables
    // that were not queued are registered too, so a later call passes over them.
    EXPECT_EQ(sync.meta(QStringLiteral("synced_tables"))->split(QLatin1Char(',')).size(), 87);

    localDb().execute(QStringLiteral("DELETE FROM sync_outbox"));
    // The count stays at 81 although the comments table now holds two rows: no project can be
    // found for the orphan through its issue.
    EXPECT_EQ(sync.enqueueProject(QStringLiteral("p1")), 81);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE row_key = 'orphan'")), 0);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE scope_id <> 'p1'")), 0);
}

using CloudSyncTest = CloudPcsFixture;

TEST_F(CloudSyncTest, PushSendsPagesInChunksAndDropsWhatMayNotGo)
{
    team();
    use(a);
    ZarnTestDatabase::insertProject(QStringLiteral("not-shared"));
    addIssues(QStringLiteral("not-shared"), 5);
    ZarnTestDatabase::insertRow(localDb(), QStringLiteral("trades"), {{QStringLiteral("id"), QStringLiteral("t1")}});
    // Neither the issues of an unshared project nor the trades row may go up, so no request is
    // made at all. The entries leave the queue instead of waiting there, which is why the pending
    // count is 0.
    EXPECT_EQ(push(a), 0);
    EXPECT_EQ(a.sync->pushCalls(), 0);
    EXPECT_EQ(a.sync->pendingCount(), 0);

    // A composite key read back by its parts; a row gone before the push goes as a delete.
    ZarnTestDatabase::insertRow(localDb(), QStringLiteral("project_issue_counters"),
                                {{QStringLiteral("project_id"), project},
                                 {QStringLiteral("kind"), QStringLiteral("defect")},
                                 {QStringLiteral("last_number"), 7}});
    // The insert and the delete are two entries for one key and go up as one change. The delete
    // also frees number 99 before addIssues() below takes 1 to 901.
    addIssue(QStringLiteral("short-lived"), project, 99);
    localDb().execute(QStringLiteral("DELETE FROM project_issues WHERE id = 'short-lived'"));
    EXPECT_EQ(push(a), 2);
    const QList<ordered_json> stored =
        a.client->select(QStringLiteral("sync_rows"), QStringLiteral("select=row_key,data,deleted&scope_id=eq.") +
                                                          QString::fromLatin1(QUrl::toPercentEncoding(project)) +
                                                          QStringLiteral("&order=row_key.asc"));
    // The counter sorts before "short-lived". Its row key joins the two key columns with "|", and
    // the push had to split it again to read the row.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(ZarnJson::readText(stored[0], "row_key"), project + QStringLiteral("|defect"));
    EXPECT_EQ(ZarnJson::readInt(stored[0]["data"], "last_number"), 7);
    EXPECT_EQ(ZarnJson::readText(stored[1], "row_key"), QStringLiteral("short-lived"));
    EXPECT_TRUE(ZarnJson::readBool(stored[1], "deleted"));

    addIssues(project, 901);
    EXPECT_EQ(push(a), 901);
    // The calls are counted for each push anew: the request for the two rows before is not among
    // these 4.
    EXPECT_EQ(a.sync->pushCalls(), 4); // 300, 300, 300 and 1
    EXPECT_TRUE(a.sync->denied().isEmpty());
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    // The server keeps one history entry for each accepted change: 2 from the first push and 901
    // from the second.
    EXPECT_EQ(historyCount(a), 903);
}

TEST_F(CloudSyncTest, TwoPcsConverge)
{
    team();
    use(a);
    addIssue(QStringLiteral("i1"), project, 1);
    addComment(QStringLiteral("c1"), QStringLiteral("i1"));
    EXPECT_EQ(push(a), 2);

    SyncPullResult got = pull(b);
    EXPECT_EQ(got.applied, 2);
    EXPECT_EQ(issueTitle(QStringLiteral("i1")), QStringLiteral("Riss"));
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issue_comments WHERE id = 'c1'")), 1);
    // Pulled rows must not enter B's own queue, or the two PCs would send the same rows back and
    // forth.
    EXPECT_EQ(b.sync->pendingCount(), 0);

    // Both change the issue offline; A, B, A push and pull.
    use(a);
    localDb().execute(QStringLiteral("UPDATE project_issues SET title = 'von A' WHERE id = 'i1'"));
    use(b);
    localDb().execute(QStringLiteral("UPDATE project_issues SET title = 'von B' WHERE id = 'i1'"));
    // A sends "von A", then B sends "von B" before it pulls, so B's text reaches the server last
    // and wins. A's second turn has nothing to send and just fetches it. The order of this list
    // decides the title expected below.
    for (SyncPc* pc : {&a, &b, &a}) {
        push(*pc);
        pull(*pc);
    }
    for (SyncPc* pc : {&a, &b}) {
        use(*pc);
        EXPECT_EQ(issueTitle(QStringLiteral("i1")), QStringLiteral("von B"));
        EXPECT_EQ(pc->sync->pendingCount(), 0);
    }

    // B's unsent change survives A's newer row and goes up next.
    use(a);
    localDb().execute(QStringLiteral("UPDATE project_issues SET title = 'A zwei' WHERE id = 'i1'"));
    push(a);
    use(b);
    localDb().execute(QStringLiteral("UPDATE project_issues SET title = 'B zwei' WHERE id = 'i1'"));
    // This time B pulls before it pushes. The server's row meets an unsent change and is skipped;
    // B's text then goes up as the later one, and A takes it over.
    got = pull(b);
    EXPECT_EQ(got.skipped, 1);
    EXPECT_EQ(issueTitle(QStringLiteral("i1")), QStringLiteral("B zwei"));
    EXPECT_EQ(push(b), 1);
    pull(a);
    EXPECT_EQ(issueTitle(QStringLiteral("i1")), QStringLiteral("B zwei"));

    // The same number on both: a conflict, while the rest of the page applies.
    use(a);
    addIssue(QStringLiteral("i5a"), project, 5);
    addComment(QStringLiteral("c5"), QStringLiteral("i5a"));
    push(a);
    use(b);
    // B now holds number 5 itself, so i5a cannot be stored and is reported as a conflict. Its
    // comment c5 still goes in without its issue, which is the one applied row.
    addIssue(QStringLiteral("i5b"), project, 5);
    got = pull(b);
    ASSERT_EQ(got.conflicts.size(), 1);
    EXPECT_EQ(got.conflicts[0].table, QStringLiteral("project_issues"));
    EXPECT_EQ(got.conflicts[0].key, QStringLiteral("i5a"));
    EXPECT_EQ(got.applied, 1);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issue_comments WHERE id = 'c5'")), 1);
    EXPECT_EQ(countOf(QStringLiteral("PRAGMA foreign_keys")), 1);
    EXPECT_TRUE(b.sync->enabled());
    EXPECT_EQ(b.sync->pendingCount(), 1); // its own issue i5b
}

TEST_F(CloudSyncTest, CursorWaitsForTheShellWhileWorkspaceRowsArrive)
{
    team();
    use(a);
    addIssue(QStringLiteral("i1"), project, 1);
    push(a);
    // Writes a workspace row straight to the server, past the engine's queue. The call expects the
    // names "table" and "key", while stored rows use "table_name" and "row_key". p_changes is an
    // array, here with one change.
    a.client->rpc(QStringLiteral("zarn_push"), {{"p_changes",
                                                 {{{"scope_type", "project"},
                                                   {"scope_id", project.toStdString()},
                                                   {"table", "ws.plan.a"},
                                                   {"key", "plan.a"},
                                                   {"data", {{"name", "Grundriss EG"}}},
                                                   {"deleted", false}}}}});
    use(b);
    // Calls the engine directly, so the test decides when the page is confirmed. The engine only
    // hands workspace rows over; if it stored the cursor at once, rows the caller had not yet
    // saved would not come again.
    const SyncPullResult first = b.sync->pull();
    ASSERT_EQ(first.workspaceRows.size(), 1);
    EXPECT_EQ(first.workspaceRows[0].kind, QStringLiteral("plan.a"));
    EXPECT_EQ(first.workspaceRows[0].projectId, project);
    EXPECT_EQ(ZarnJson::readText(*first.workspaceRows[0].data, "name"), QStringLiteral("Grundriss EG"));
    ASSERT_TRUE(first.pendingCursor);
    EXPECT_FALSE(b.sync->meta(first.cursorKey));
    // Unconfirmed, the page comes again; the table row is applied once more, unchanged.
    const SyncPullResult again = b.sync->pull();
    EXPECT_EQ(again.workspaceRows.size(), 1);
    EXPECT_EQ(again.pendingCursor, first.pendingCursor);
    b.sync->confirmPull(again);
    EXPECT_EQ(b.sync->meta(first.cursorKey), QString::number(*first.pendingCursor));
    // The confirmed cursor lies behind the page, so this pull finds no rows and has no cursor to
    // wait for.
    const SyncPullResult last = b.sync->pull();
    EXPECT_TRUE(last.workspaceRows.isEmpty());
    EXPECT_EQ(last.applied, 0);
    EXPECT_FALSE(last.pendingCursor);
}

TEST_F(CloudSyncTest, ViewerChangeIsDeniedAndRestored)
{
    team(QStringLiteral("viewer"));
    use(a);
    addIssue(QStringLiteral("i1"), project, 1, QStringLiteral("Stand Server"));
    push(a);
    pull(b);
    // The pull has left B's database open, so this changes B's copy.
    localDb().execute(QStringLiteral("UPDATE project_issues SET title = 'Nur lesen' WHERE id = 'i1'"));
    // A refusal is not an error: the push counts accepted rows, here 0, and lists the refused ones
    // in denied().
    EXPECT_EQ(push(b), 0);
    ASSERT_EQ(b.sync->denied().size(), 1);
    const SyncDenied denied = b.sync->denied().first();
    EXPECT_EQ(denied.table, QStringLiteral("project_issues"));
    EXPECT_EQ(denied.key, QStringLiteral("i1"));
    EXPECT_EQ(denied.scopeId, project);
    EXPECT_FALSE(denied.area);
    // Puts the server's title back over the refused one. Nothing waits afterwards, so the restored
    // row was not recorded as a new change.
    EXPECT_EQ(b.sync->restoreDenied(b.sync->denied()), 1);
    EXPECT_EQ(issueTitle(QStringLiteral("i1")), QStringLiteral("Stand Server"));
    EXPECT_EQ(b.sync->pendingCount(), 0);
}

TEST_F(CloudSyncTest, DeletedIssueTakesItsCommentsAlongAtThePeer)
{
    team();
    use(a);
    addIssue(QStringLiteral("i1"), project, 1);
    for (const char* id : {"c1", "c2", "c3"})
        addComment(QString::fromLatin1(id), QStringLiteral("i1"));
    push(a);
    pull(b);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issue_comments")), 3);

    use(a);
    localDb().execute(QStringLiteral("DELETE FROM project_issues WHERE id = 'i1'"));
    // The comments went by cascade, after their issue: recorded without a project.
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'project_issue_comments' "
                                     "AND scope_id = ''")),
              3);
    // One issue and three comments. An empty scope must not be taken for a project that is not
    // shared, or the comments would be dropped from the queue and stay at the peer.
    EXPECT_EQ(push(a), 4);
    EXPECT_EQ(pull(b).applied, 4);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issue_comments")), 0);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issues")), 0);
}

TEST_F(CloudSyncTest, KilledPushAndPullResumeWithoutRepeats)
{
    team();
    use(a);
    addIssues(project, 950);
    // Three chunks of 300 have reached the server when the process ends, which explains the 900
    // history entries; the queue has not been cleared for them yet.
    EXPECT_FALSE(probe(a, QStringList{QStringLiteral("push")} + writable() +
                              QStringList{QStringLiteral("--die-at"), QStringLiteral("push.sent")}));
    EXPECT_EQ(historyCount(a), 900);
    std::optional<ordered_json> out = probe(a, QStringList{QStringLiteral("push")} + writable());
    ASSERT_TRUE(out);
    // The repeated push sends all 950 rows and the server accepts them, yet the history grows by
    // just 50. A row sent again unchanged leaves no second entry.
    EXPECT_EQ(ZarnJson::readInt(*out, "accepted"), 950);
    EXPECT_EQ(historyCount(a), 950);
    use(a);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);

    // Stops once the first page of 500 rows is committed. The second run applies 450 and not 950,
    // so the cursor has to be stored together with the page.
    EXPECT_FALSE(probe(b, {QStringLiteral("pull"), QStringLiteral("--die-at"), QStringLiteral("pull.committed")}));
    use(b);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issues")), 500);
    out = probe(b, {QStringLiteral("pull")});
    ASSERT_TRUE(out);
    EXPECT_EQ(ZarnJson::readInt(*out, "applied"), 450);
    use(b);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issues")), 950);
}

TEST_F(CloudSyncTest, TwentyKillsThenACleanRunConverge)
{
    team();
    use(a);
    addIssues(project, 20000);
    // The fixed seed gives the same series of delays in each run, from 200 up to 2499. Where a
    // delay hits still depends on the machine's speed.
    QRandomGenerator random(20261220);
    for (int kill = 0; kill < 20; ++kill) {
        const int after = int(random.bounded(200, 2500));
        // Even turns push from A and odd turns pull at B, ten each. The results are ignored, since
        // a run may be cut off anywhere.
        if (kill % 2 == 0)
            probe(a, QStringList{QStringLiteral("push")} + writable(), after);
        else
            probe(b, {QStringLiteral("pull")}, after);
    }
    // The push has to finish first, because B can only fetch what is on the server. Both must
    // return a result, unlike the runs above.
    ASSERT_TRUE(probe(a, QStringList{QStringLiteral("push")} + writable()));
    ASSERT_TRUE(probe(b, {QStringLiteral("pull")}));

    use(a);
    const QList<ordered_json> onServer = a.client->select(
        QStringLiteral("sync_rows"), QStringLiteral("select=row_key&table_name=eq.project_issues&scope_id=eq.") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(project)));
    EXPECT_EQ(onServer.size(), 20000);
    // As many history entries as rows: however often a chunk was repeated after a kill, no issue
    // was entered twice.
    EXPECT_EQ(historyCount(a), 20000);
    for (SyncPc* pc : {&a, &b}) {
        use(*pc);
        EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = ?"), {project}),
                  20000);
        EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
        EXPECT_EQ(countOf(QStringLiteral("PRAGMA foreign_keys")), 1);
    }
}

} // namespace
