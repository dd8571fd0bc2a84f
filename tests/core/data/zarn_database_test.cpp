/*
 * Exercises the SQLite data layer against real files in a fresh folder: opening and creating,
 * transactions, settings rows, backups, retention, restore and recovery. Most tests follow one
 * path: service().database() opens the file, restart() closes the connection, and the next call
 * goes through the opening steps again, so what those steps did is read from the database or the
 * backups folder. Settings go through WorkspaceRepository, retention is tested on a folder of
 * made-up file names, and a child process plays a second program holding the lock. Tests change
 * the files by hand after restart(), while the service has no connection open.
 */
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_backup_files.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema.h"
#include "core/data/zarn_schema_builders.h"
#include "core/platform/process_lock.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

// Each test gets a fresh data folder and a service that has not opened anything yet.
class ZarnDatabaseTest : public ZarnDatabaseFixture {
protected:
    // Closes the connection so the next database() runs the whole open sequence again.
    static void restart() { service().resetForTests(); }

    // Every file of the backups folder but the record of the start-up copy.
    static QStringList backupNames()
    {
        // Sorting by name also sorts by age for the database backups, because the time stamp
        // follows a common prefix. Later tests rely on this when they take names.last() as the
        // newest.
        QStringList names = QDir(service().backupDirectory()).entryList(QDir::Files, QDir::Name);
        names.removeAll(QFileInfo(ZarnBackupFiles::startBackupRecordFile(service().backupDirectory())).fileName());
        return names;
    }

    // Opens the file with a connection of its own, past the service, so looking into a backup or
    // an unopened database does not start the open sequence. The connection ends with the call.
    static QVariant peek(const QString& file, const QString& sql)
    {
        ZarnConnection c(file, ZarnConnection::Mode::readWrite);
        return c.scalar(sql);
    }
};

// With no file on disk there is nothing to save, so the first open must not even create the
// backups folder.
TEST_F(ZarnDatabaseTest, FirstOpenCreatesTheBaseSchemaWithoutBackup)
{
    ZarnConnection& c = service().database();
    EXPECT_TRUE(QFileInfo::exists(service().databaseFile()));
    EXPECT_EQ(c.scalar("PRAGMA user_version").toInt(), ZarnSchema::currentVersion);
    EXPECT_EQ(c.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(c.scalar("PRAGMA foreign_keys").toInt(), 1);
    // A new database holds exactly one metadata row. Later tests count on it: one added row makes
    // 2, two added rows make 3.
    const ZarnRows meta = c.rawQuery("SELECT key, value FROM app_metadata");
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta[0]["key"].toString(), "schema_version");
    EXPECT_EQ(meta[0]["value"].toString(), QString::number(ZarnSchema::currentVersion));
    EXPECT_FALSE(QFileInfo::exists(service().backupDirectory()));

    // Five tables (tasks, defects, rfis, quantities, documents) have the same columns, so they
    // share one list.
    const QStringList shared = {"id",     "project_id", "plan_id",      "revision_id", "room_id",
                                "status", "title",      "payload_json", "created_at",  "updated_at"};
    const QList<QPair<QString, QStringList>> tables = {
        {"app_metadata", {"key", "value"}},
        {"projects",
         {"id",
          "number",
          "name",
          "location",
          "client",
          "type",
          "phase",
          "status",
          "project_manager",
          "start_date",
          "end_date",
          "description",
          "image_path",
          "color_value",
          "country_profile",
          "classification_system",
          "library_system",
          "exchange_format",
          "currency",
          "created_at",
          "updated_at"}},
        {"buildings", {"id", "project_id", "code", "name", "sort_order"}},
        {"levels", {"id", "building_id", "code", "name", "sort_order"}},
        {"rooms",
         {"id", "project_id", "building_id", "level_id", "number", "name", "usage", "target_area_m2", "sort_order"}},
        {"plans",
         {"id", "project_id", "building_id", "level_id", "number", "title", "discipline", "plan_type", "status",
          "description", "building_label", "level_label", "sort_order", "created_at", "updated_at"}},
        {"plan_revisions",
         {"id", "plan_id", "revision", "revision_date", "status", "is_current", "local_path", "file_name", "checksum",
          "created_at"}},
        {"tasks", shared},
        {"defects", shared},
        {"rfis", shared},
        {"quantities", shared},
        {"documents", shared},
        {"planviewer_states", {"project_id", "state_json", "updated_at"}},
        {"workspace_snapshots", {"id", "state_json", "updated_at"}},
    };
    // Ordering by cid gives the columns as declared, so the comparison fails on a missing or extra
    // column and also on a changed order.
    for (const auto& [table, columns] : tables) {
        QStringList actual;
        for (const ZarnRow& row : c.rawQuery("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}))
            actual.append(row["name"].toString());
        EXPECT_EQ(actual, columns) << table.toStdString();
    }
    // The name notnull is a keyword in SQLite and has to be quoted to be read as a column.
    const ZarnRow color = c.rawQuery("SELECT type, \"notnull\", dflt_value FROM pragma_table_info('projects') "
                                     "WHERE name = 'color_value'")
                              .first();
    EXPECT_EQ(color["type"].toString(), "INTEGER");
    EXPECT_EQ(color["notnull"].toInt(), 1);
    // dflt_value is the text of the default, so it is compared as a string. As a number,
    // 4280121298 is above 2147483647 and would not fit a signed 32-bit int.
    EXPECT_EQ(color["dflt_value"].toString(), "4280121298");
    for (const char* index : {"idx_projects_number", "idx_buildings_project", "idx_levels_building", "idx_rooms_scope",
                              "idx_plans_project", "idx_revisions_plan", "idx_tasks_project", "idx_defects_project",
                              "idx_rfis_project", "idx_quantities_project", "idx_documents_project"})
        EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {index}).toInt(), 1)
            << index;
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(ZarnDatabaseTest, BaseTableConstraintsHold)
{
    ZarnConnection& c = service().database();
    const QString now = "2025-01-01T00:00:00.000";
    c.execute("INSERT INTO projects (id, number, name, created_at, updated_at) VALUES ('p1', '1', 'A', ?, ?)",
              {now, now});
    EXPECT_EQ(c.scalar("SELECT currency FROM projects").toString(), "CHF");
    // Runs a statement and returns the SQLite code of its failure, or 0 if it went through. A
    // statement that wrongly succeeds therefore fails the comparison instead of passing unnoticed.
    auto code = [&](const QString& sql, const QVariantList& args) {
        try {
            c.execute(sql, args);
        } catch (const ZarnSqlError& e) {
            return e.code();
        }
        return 0;
    };
    // The id is new but the number '1' is taken by p1, so it is the project number that must be
    // unique here.
    EXPECT_EQ(code("INSERT INTO projects (id, number, name, created_at, updated_at) VALUES ('p2', '1', 'B', ?, ?)",
                   {now, now}),
              SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(code("INSERT INTO workspace_snapshots (id, state_json, updated_at) VALUES (2, '{}', ?)", {now}),
              SQLITE_CONSTRAINT_CHECK);
    c.execute("INSERT INTO plans (id, project_id, number, title, created_at, updated_at) VALUES ('pl', 'p1', '1', "
              "'P', ?, ?)",
              {now, now});
    EXPECT_EQ(code("INSERT INTO plan_revisions (id, plan_id, revision, is_current, created_at) VALUES "
                   "('r', 'pl', 'A', 2, ?)",
                   {now}),
              SQLITE_CONSTRAINT_CHECK);
    // The project 'missing' does not exist. This is refused only because foreign keys are switched
    // on for the connection, which SQLite does not do by default.
    EXPECT_EQ(
        code("INSERT INTO tasks (id, project_id, created_at, updated_at) VALUES ('t', 'missing', ?, ?)", {now, now}),
        SQLITE_CONSTRAINT_FOREIGNKEY);
    // The task points to both the project and the plan, so deleting the project has to clear two
    // dependent tables without being blocked by the link between them.
    c.execute("INSERT INTO tasks (id, project_id, plan_id, created_at, updated_at) VALUES ('t', 'p1', 'pl', ?, ?)",
              {now, now});
    c.execute("DELETE FROM projects WHERE id = 'p1'");
    EXPECT_EQ(c.scalar("SELECT count(*) FROM tasks").toInt(), 0);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM plans").toInt(), 0);
    // A syntax error is no constraint failure, and it must reach the caller with its own code too.
    EXPECT_EQ(code("SELEKT 1", {}), SQLITE_ERROR);
}

TEST_F(ZarnDatabaseTest, ValuesRoundTripThroughBoundParameters)
{
    ZarnConnection& c = service().database();
    // Columns without a declared type convert nothing, so typeof() below shows the type that was
    // really bound. A temporary table also leaves the database file alone.
    c.execute("CREATE TEMP TABLE v (a, b, c, d, e, f, g)");
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    const QByteArray blob("\x00\x01\xff", 3);
    // One value per kind: null, int, a number beyond 32 bits (2^40 = 1099511627776), double, bool,
    // text with an umlaut and quotes, and bytes. The bool comes back as the integer 1, since
    // SQLite has no type of its own for it.
    c.execute("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?, ?)",
              {QVariant(), 7, qint64(1) << 40, 2.5, true, QString("Grösse 'x'"), blob});
    const ZarnRow row =
        c.rawQuery("SELECT a, typeof(a) ta, b, c, d, e, typeof(e) te, f, g, typeof(g) tg FROM v").first();
    EXPECT_TRUE(row["a"].isNull());
    EXPECT_EQ(row["ta"].toString(), "null");
    EXPECT_EQ(row["b"].toLongLong(), 7);
    EXPECT_EQ(row["c"].toLongLong(), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(row["d"].toDouble(), 2.5);
    EXPECT_EQ(row["e"].toLongLong(), 1);
    EXPECT_EQ(row["te"].toString(), "integer");
    EXPECT_EQ(row["f"].toString(), "Grösse 'x'");
    EXPECT_EQ(row["g"].toByteArray(), blob);
    EXPECT_EQ(row["tg"].toString(), "blob");

    // The table now has two rows: the first with a = NULL, this one with a = 1. The update and the
    // removal below each match one of them, hence the count of 1 both times.
    const qint64 rowId = c.insert("v", {{"a", 1}});
    EXPECT_EQ(rowId, c.scalar("SELECT max(rowid) FROM v").toLongLong());
    EXPECT_EQ(c.update("v", {{"b", 8}}, "a = ?", {1}), 1);
    EXPECT_EQ(c.query("v", {{"b"}, "a = ?", {1}}).first()["b"].toInt(), 8);
    EXPECT_EQ(c.remove("v", "a IS NULL"), 1);
    // The number of values must match the placeholders exactly. SQLite alone would take a missing
    // value as NULL, so without this check a forgotten argument would be stored silently.
    EXPECT_THROW(c.execute("INSERT INTO v (a) VALUES (?)", {}), ZarnSqlError);
    EXPECT_THROW(c.execute("INSERT INTO v (a) VALUES (?)", {1, 2}), ZarnSqlError);
}

// The first open creates the file and has nothing to copy; the second finds a file and copies it
// before opening.
TEST_F(ZarnDatabaseTest, SecondStartLeavesOneBeforeOpenBackup)
{
    service().database();
    restart();
    service().database();
    const QStringList names = backupNames();
    ASSERT_EQ(names.size(), 1);
    // The three optional digits are microseconds, which the stamp carries when the time has them.
    // Colons cannot stand in the time part, as they are not allowed in file names on every
    // platform.
    EXPECT_TRUE(
        QRegularExpression(R"(^zarnova_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}(\d{3})?Z_before_open\.sqlite\.bak$)")
            .match(names.first())
            .hasMatch())
        << names.first().toStdString();
    EXPECT_TRUE(ZarnBackupFiles::passesQuickCheck(QDir(service().backupDirectory()).filePath(names.first())));
}

TEST_F(ZarnDatabaseTest, ConcurrentCallersShareOneOpen)
{
    // The file has to exist before the race, otherwise the open under test would be a first start
    // and leave no backup to count.
    service().database();
    restart();
    std::vector<std::thread> threads;
    std::vector<ZarnConnection*> seen(8, nullptr);
    // The threads spin on this flag until every one has been created, so their calls overlap
    // instead of running one after another.
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            // Each thread writes its own element and the vector does not grow, so no lock is
            // needed. The results are read after join().
            seen[i] = &service().database();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (ZarnConnection* c : seen)
        EXPECT_EQ(c, seen.front());
    EXPECT_EQ(backupNames().size(), 1); // one open, one "before_open" backup
}

// The cases share one connection and run in turn, each on the state the former left. The starting
// point is two rows, schema_version and k = 'before', and each case has to end there.
TEST_F(ZarnDatabaseTest, ErrorsInsideTransactionsLeaveTablesUnchanged)
{
    ZarnConnection& c = service().database();
    c.execute("INSERT INTO app_metadata (key, value) VALUES ('k', 'before')");
    // Makes one new row and changes an old one, so a rollback that undoes just one kind of write
    // is noticed.
    auto write = [](ZarnExecutor& tx, const QString& key) {
        tx.insert("app_metadata", {{"key", key}, {"value", "x"}});
        tx.update("app_metadata", {{"value", "changed"}}, "key = 'k'");
    };
    struct Case {
        const char* name;
        std::function<void(ZarnConnection&)> run;
    };
    const std::vector<Case> cases = {
        {"error in the outer transaction",
         [&](ZarnConnection& con) {
             con.transaction([&](ZarnExecutor& tx) {
                 write(tx, "a");
                 throw ZarnError("stop");
             });
         }},
        {"error in the inner transaction passes the outer one",
         [&](ZarnConnection& con) {
             // The outer body does not catch the inner error, so both levels have to be undone:
             // neither 'a' nor 'b' may remain.
             con.transaction([&](ZarnExecutor& tx) {
                 write(tx, "a");
                 tx.transaction([&](ZarnExecutor& inner) {
                     write(inner, "b");
                     throw ZarnError("stop");
                 });
             });
         }},
        {"outer error after a committed inner transaction",
         [&](ZarnConnection& con) {
             // The end of the inner transaction is not final. Its row 'b' still depends on the
             // outer one and must vanish with it.
             con.transaction([&](ZarnExecutor& tx) {
                 tx.transaction([&](ZarnExecutor& inner) { write(inner, "b"); });
                 write(tx, "a");
                 throw ZarnError("stop");
             });
         }},
        {"failing statement inside a batch",
         [&](ZarnConnection& con) {
             // The third statement repeats key 'a' and fails, after the first two went through.
             // Both must be taken back, so a batch counts as one unit.
             con.batch({{"INSERT INTO app_metadata (key, value) VALUES ('a', 'x')", {}},
                        {"UPDATE app_metadata SET value = 'changed' WHERE key = 'k'", {}},
                        {"INSERT INTO app_metadata (key, value) VALUES ('a', 'again')", {}}});
         }},
    };
    for (const Case& tc : cases) {
        // The cases throw different types, ZarnError from the bodies and an SQL error from the
        // batch, so any exception will do here.
        EXPECT_ANY_THROW(tc.run(c)) << tc.name;
        // A depth above 0 would mean that a transaction was left open, and the next case would run
        // as a nested one inside it.
        EXPECT_EQ(c.transactionDepth(), 0) << tc.name;
        EXPECT_EQ(c.scalar("SELECT count(*) FROM app_metadata").toInt(), 2) << tc.name;
        EXPECT_EQ(c.scalar("SELECT value FROM app_metadata WHERE key = 'k'").toString(), "before") << tc.name;
    }

    // An inner failure the outer body handles undoes only the inner part.
    c.transaction([&](ZarnExecutor& tx) {
        write(tx, "a");
        try {
            tx.transaction([&](ZarnExecutor& inner) {
                // The second insert repeats the key and fails, which also takes back the first
                // 'b'. The outer transaction goes on and commits 'a', so the keys at the end are
                // a, k and schema_version.
                inner.insert("app_metadata", {{"key", "b"}, {"value", "x"}});
                inner.insert("app_metadata", {{"key", "b"}, {"value", "x"}});
            });
        } catch (const ZarnSqlError&) {
        }
    });
    // The inner query sorts first so that the joined text has a fixed order to compare with.
    EXPECT_EQ(c.scalar("SELECT group_concat(key) FROM (SELECT key FROM app_metadata ORDER BY key)").toString(),
              "a,k,schema_version");
}

TEST_F(ZarnDatabaseTest, TransactionHoldsTheConnectionAgainstOtherThreads)
{
    ZarnConnection& c = service().database();
    std::atomic<bool> inside{false};
    // -1 stands for "no answer yet", a value a row count cannot have.
    std::atomic<int> seenByOther{-1};
    std::thread other;
    c.transaction([&](ZarnExecutor& tx) {
        tx.execute("INSERT INTO app_metadata (key, value) VALUES ('a', 'x')");
        other = std::thread([&] {
            inside = true;
            // Waits for the commit; must not run inside the transaction of the other thread.
            seenByOther = c.scalar("SELECT count(*) FROM app_metadata").toInt();
        });
        // The flag is set just before the other thread asks for the count; the pause then gives
        // that query time to reach the connection and wait.
        while (!inside)
            std::this_thread::yield();
        QThread::msleep(50);
        EXPECT_EQ(seenByOther.load(), -1);
        // This second insert tells the moments apart: a count of 2 would be a look into the
        // running transaction, while 3 (schema_version, a, b) is the committed state.
        tx.execute("INSERT INTO app_metadata (key, value) VALUES ('b', 'x')");
    });
    // The join has to come after the transaction. Inside it, this thread would wait for the other
    // one while that one waits for the connection.
    other.join();
    EXPECT_EQ(seenByOther.load(), 3);
}

// Settings share app_metadata with other rows and are told apart by the key prefix "setting:".
TEST_F(ZarnDatabaseTest, AppSettingsUseThePrefixedRows)
{
    WorkspaceRepository repo(service());
    // A setting that was not written reads as nullopt, while one stored as an empty text, like
    // support.email below, reads as an empty text. Callers can tell the two apart.
    EXPECT_EQ(repo.readAppSetting("backup.second_location"), std::nullopt);
    repo.writeAppSetting("user.display_name", "Anna");
    // A second write to the same key replaces the value; the count below shows that no second row
    // appears.
    repo.writeAppSetting("user.display_name", "Berta");
    repo.writeAppSetting("project_start.hidden.p-1.x", "1");
    repo.writeAppSetting("support.email", "");
    EXPECT_EQ(repo.readAppSetting("user.display_name"), QString("Berta"));
    EXPECT_EQ(repo.readAppSetting("project_start.hidden.p-1.x"), QString("1"));
    EXPECT_EQ(repo.readAppSetting("support.email"), QString(""));
    ZarnConnection& c = service().database();
    EXPECT_EQ(c.scalar("SELECT count(*) FROM app_metadata WHERE key = 'setting:user.display_name'").toInt(), 1);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM app_metadata WHERE key = 'setting:project_start.hidden.p-1.x'").toInt(),
              1);
    // This row has no prefix, so reading a setting of the same name must not find it.
    c.execute("INSERT INTO app_metadata (key, value) VALUES ('master_classification_version', 'V2')");
    EXPECT_EQ(repo.readAppSetting("master_classification_version"), std::nullopt);
}

TEST_F(ZarnDatabaseTest, BackupAndSideFileNames)
{
    const ZarnDateTime micro = ZarnDateTime::utc(2025, 3, 14, 9, 26, 53, 589, 793);
    EXPECT_EQ(ZarnBackupFiles::timeStampText(micro), "2025-03-14T09-26-53.589793Z");
    EXPECT_EQ(ZarnBackupFiles::timeStampText(ZarnDateTime::utc(2025, 3, 14, 9, 26, 53, 589)),
              "2025-03-14T09-26-53.589Z");
    // In the reason, each character unfit for a name becomes one underscore: the space, the ö and
    // the slash turn "vor löschen/alle" into "vor_l_schen_alle".
    EXPECT_EQ(ZarnBackupFiles::databaseBackupName("S", "vor löschen/alle"), "zarnova_S_vor_l_schen_alle.sqlite.bak");
    // Side files are treated differently: the reason is taken over as it is, space included, and
    // in the file name the spaces change while the dots stay.
    EXPECT_EQ(ZarnBackupFiles::sideFileBackupName("S", "before json", "my work space.v1.json"),
              "S_before json_my_work_space.v1.json");

    WorkspaceRepository repo(service());
    // Asking for a backup must not create the database as a side effect, nor the backups folder,
    // as the next check shows.
    EXPECT_EQ(repo.backupDatabase("manual"), std::nullopt); // no database file yet
    EXPECT_FALSE(QFileInfo::exists(service().backupDirectory()));
    EXPECT_EQ(repo.backupLegacyFile(service().dataDirectory() + "/missing.json", "before_json_migration"),
              std::nullopt);

    // With the clock fixed, both backups below get the same known stamp, so their whole names can
    // be compared.
    const ZarnClock::Override fixed(micro);
    service().database().execute("INSERT INTO app_metadata (key, value) VALUES ('k', 'v')");
    const auto backup = repo.backupDatabase("a b");
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(QFileInfo(*backup).fileName(), "zarnova_2025-03-14T09-26-53.589793Z_a_b.sqlite.bak");
    // The database is still open in WAL mode, so the new row may be in the log and not yet in the
    // main file. The backup must contain it all the same.
    EXPECT_EQ(peek(*backup, "SELECT value FROM app_metadata WHERE key = 'k'").toString(), "v");

    const QString side = service().dataDirectory() + "/workspace v1.json";
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    const auto copy = repo.backupLegacyFile(side, "before_json_migration");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(QFileInfo(*copy).fileName(), "2025-03-14T09-26-53.589793Z_before_json_migration_workspace_v1.json");
    EXPECT_TRUE(QFileInfo::exists(*copy));
}

// Retention over a folder of pre-made files, with a fixed "now".
class ZarnBackupRetentionTest : public ::testing::Test {
protected:
    void SetUp() override { folder = ZarnTestEnv::freshDir("backups"); }

    void make(const QString& name) const
    {
        // Opening for writing creates an empty file. That is enough here, as these tests depend on
        // names and file times, not on content.
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Builds the name with the same functions the backup uses, so the tests follow a change of the
    // name format.
    static QString nameAt(const ZarnDateTime& t, const QString& reason = "auto")
    {
        return ZarnBackupFiles::databaseBackupName(ZarnBackupFiles::timeStampText(t), reason);
    }
    QStringList remaining() const
    {
        QStringList names = QDir(folder).entryList(QDir::Files);
        // Descending order puts the newest first, the same order in which the tests build their
        // expected lists.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return b < a; });
        return names;
    }

    QString folder;
    // Noon UTC keeps every local day text within a day of the UTC one.
    const ZarnDateTime now = ZarnDateTime::utc(2025, 6, 15, 12, 0, 0);
};

// The backups lie one minute apart, from 12:00 back to 11:49. The ten from 12:00 to 11:51 stay;
// 11:50 and 11:49 go, because their day is already represented by a newer one.
TEST_F(ZarnBackupRetentionTest, TwelveOfTodayKeepTheTenNewest)
{
    QStringList made;
    for (int i = 0; i < 12; ++i) {
        made.append(nameAt(now.addMicros(-qint64(i) * 60'000'000)));
        make(made.last());
    }
    ZarnBackupFiles::prune(folder, now);
    EXPECT_EQ(remaining(), made.mid(0, 10));
}

TEST_F(ZarnBackupRetentionTest, FortyDaysKeepTenNewestAndOnePerDayInsideThirtyDays)
{
    // One day in microseconds, the unit of addMicros and microsSinceEpoch.
    const qint64 day = 24LL * 3600 * 1000000;
    QStringList expected;
    for (int i = 1; i <= 40; ++i) {
        const ZarnDateTime t = now.addMicros(-i * day);
        const QString name = nameAt(t);
        make(name);
        // A companion file has to share the fate of its backup; the last loop of the test checks
        // this for each day.
        make(name + "-wal");
        const QDate d = t.toUtc().date();
        const qint64 midnight = ZarnDateTime::local(d.year(), d.month(), d.day()).microsSinceEpoch();
        // Outside the ten newest, a day counts while its local midnight is less than 30 days back.
        // With local time equal to UTC, day 29 is 17 May, whose midnight is after the limit of 16
        // May 12:00, so it stays; day 30 is 16 May, whose midnight is before it, so it goes.
        if (i <= 10 || midnight > now.microsSinceEpoch() - 30 * day)
            expected.append(name);
    }
    // Three names that resemble backups but miss the pattern: no time stamp, a side file copy, and
    // an ending in capitals. They must survive although two of them carry old dates.
    make("zarnova_notes.sqlite.bak");
    make("2025-01-01T00-00-00.000Z_before_json_migration_workspace.json");
    make("zarnova_2020-01-01T00-00-00.000Z_auto.sqlite.BAK");
    ZarnBackupFiles::prune(folder, now);

    QStringList kept;
    for (const QString& name : remaining()) {
        // The comparison is case-sensitive, so the .BAK file drops out here, as do the "-wal"
        // companions and the side file.
        if (name.endsWith(".sqlite.bak") && name != "zarnova_notes.sqlite.bak")
            kept.append(name);
    }
    EXPECT_EQ(kept, expected);
    // Guards the expected list itself: it must reach beyond the ten newest and must also leave
    // something to delete, or the comparison above would prove little.
    EXPECT_GE(expected.size(), 29);
    EXPECT_LT(expected.size(), 40);
    const QStringList all = remaining();
    EXPECT_TRUE(all.contains("zarnova_notes.sqlite.bak"));
    EXPECT_TRUE(all.contains("2025-01-01T00-00-00.000Z_before_json_migration_workspace.json"));
    EXPECT_TRUE(all.contains("zarnova_2020-01-01T00-00-00.000Z_auto.sqlite.BAK"));
    for (int i = 1; i <= 40; ++i) {
        const QString name = nameAt(now.addMicros(-i * day));
        EXPECT_EQ(all.contains(name + "-wal"), expected.contains(name)) << name.toStdString();
    }
}

TEST_F(ZarnBackupRetentionTest, SecondBackupOfADayGoesOnceOutOfTheTenNewest)
{
    for (int i = 0; i < 11; ++i)
        make(nameAt(now.addMicros(-qint64(i) * 60'000'000)));
    // Ten minutes back is 11:50, the last name made by the loop and so the eleventh newest.
    const QString second = QDir(folder).filePath(nameAt(now.addMicros(-10LL * 60'000'000)));
    ZarnBackupFiles::prune(folder, now, second); // spared
    EXPECT_TRUE(QFileInfo::exists(second));
    // Without the spared path the usual rule applies: the file is no longer among the ten newest,
    // and newer ones cover its day.
    ZarnBackupFiles::prune(folder, now);
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(ZarnBackupRetentionTest, CopiesLeftBehindByAnInterruptedBackupGoWhenOlderThanTheProcess)
{
    const QString base = nameAt(now, "before_open");
    // Temporary copies are named after the backup, then a random part, then .tmp, possibly with
    // the suffix of an SQLite side file.
    const QStringList stale{base + ".k3x9q2.tmp", base + ".k3x9q2.tmp-journal", base + ".a0.tmp-wal"};
    // Written by this process: a backup still under way.
    const QString running = base + ".zz81.tmp";
    // Not names of the backup's temporary copies.
    const QStringList others{"zarnova_notes.tmp", "before_open.json", base + ".tmp", "other.sqlite.bak.k3x9q2.tmp"};
    // File times follow the real clock, not the fixed `now`. Two days back is well before this
    // test process started.
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-2);
    for (const QString& name : stale + others) {
        make(name);
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    // Made last and with its time left alone, so it counts as written during this process although
    // its name fits the pattern.
    make(running);
    ZarnBackupFiles::prune(folder, now);
    const QStringList left = remaining();
    for (const QString& name : stale)
        EXPECT_FALSE(left.contains(name)) << name.toStdString();
    for (const QString& name : others + QStringList{running})
        EXPECT_TRUE(left.contains(name)) << name.toStdString();
}

// A second holder of the lock: a child process keeping a shared flock on the lock file.
class LockHolder {
public:
    explicit LockHolder(const QString& lockFile)
    {
        // The shell becomes `sleep` with the locked descriptor, so killing it ends the lock.
        process.start("sh", {"-c", "exec 9>>\"$1\" && flock -s 9 && exec sleep 30", "sh", lockFile});
        process.waitForStarted();
        // Wait until the child holds the lock: our own exclusive attempt starts failing.
        for (int i = 0; i < 200; ++i) {
            // Tries up to 200 times with 10 ms between, about two seconds in all. After that the
            // constructor returns even if the child did not get the lock.
            ProcessLock probe(lockFile);
            if (!probe.tryExclusive())
                return;
            // The probe has to let go at once, because holding the exclusive lock would keep the
            // child from getting its shared one.
            probe.unlock();
            QThread::msleep(10);
        }
    }
    // Waiting for the end makes sure the lock is gone when the block closes, so the next open in
    // the test is not refused by a dying process.
    ~LockHolder()
    {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
};

// The backup holds x = 'old' and the live database x = 'new', so each read below tells which file
// is in use.
TEST_F(ZarnDatabaseTest, PendingRestoreReplacesTheDatabaseAtTheNextOpen)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "old");
    const QString chosen = *repo.backupDatabase("manual");
    repo.writeAppSetting("x", "new");
    restart();

    // Writes the path of the wanted backup into the file that the next open looks for. QFile
    // closes at the end of the lambda, so the text is on disk before that open.
    auto stage = [](const QString& text) {
        QFile f(service().pendingRestoreFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };

    // A stale path and white space only: the file goes, the database stays.
    for (const QString& text : {QString("  \n"), service().backupDirectory() + "/zarnova_missing.sqlite.bak"}) {
        stage(text);
        // Reading a setting opens the database, and the pending restore is handled on the way.
        EXPECT_EQ(repo.readAppSetting("x"), QString("new"));
        EXPECT_FALSE(QFileInfo::exists(service().pendingRestoreFile()));
        restart();
    }

    // Another process has the database open: the restore stays staged.
    stage("  " + chosen + "\n");
    {
        LockHolder other(service().lockFile());
        EXPECT_EQ(repo.readAppSetting("x"), QString("new"));
        EXPECT_TRUE(QFileInfo::exists(service().pendingRestoreFile()));
        // Closes the connection while the holder still runs, so the open after this block starts
        // anew and finds the lock free.
        restart();
    }

    const int before = backupNames().size();
    // Now nobody else holds the lock, so the staged restore runs before the value is read. The
    // path was written with blanks and a line end around it, which must not matter.
    EXPECT_EQ(repo.readAppSetting("x"), QString("old"));
    EXPECT_FALSE(QFileInfo::exists(service().pendingRestoreFile()));
    const QStringList names = backupNames();
    // This one open adds two copies; the "before_restore" one is checked next.
    EXPECT_EQ(names.size(), before + 2);
    EXPECT_EQ(names.filter("_before_restore.sqlite.bak").size(), 1);
    // The "before_restore" copy holds the state that was replaced.
    const QString beforeRestore = QDir(service().backupDirectory()).filePath(names.filter("_before_restore").first());
    EXPECT_EQ(peek(beforeRestore, "SELECT value FROM app_metadata WHERE key = 'setting:x'").toString(), "new");
}

TEST_F(ZarnDatabaseTest, PendingRestoreSurvivesTheRetentionOfItsOwnBackup)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "chosen");
    ZarnDateTime clock = ZarnDateTime::utc(2025, 6, 15, 8, 0, 0);
    // The clock reads the variable by reference, so moving `clock` moves the time of all later
    // backups.
    const ZarnClock::Override fixed([&clock] { return clock.microsSinceEpoch(); });
    const QString chosen = *repo.backupDatabase("manual");
    repo.writeAppSetting("x", "later");
    // The chosen backup is from 08:00 and the nine others run to 08:09. They share its day, so the
    // one-per-day rule would not save it either.
    for (int i = 1; i <= 9; ++i) { // the chosen one is the 10th; the next backup would push it out
        clock = clock.addMicros(60'000'000);
        repo.backupDatabase("auto");
    }
    ASSERT_TRUE(QFileInfo::exists(chosen));
    restart();
    // Each look at the clock now moves it on by a minute, so backups made during the open are
    // newer than 08:09 and get different names.
    const ZarnClock::Override ticking([&clock] { return (clock = clock.addMicros(60'000'000)).microsSinceEpoch(); });
    QFile f(service().pendingRestoreFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(chosen.toUtf8());
    f.close();
    EXPECT_EQ(repo.readAppSetting("x"), QString("chosen"));
}

TEST_F(ZarnDatabaseTest, DamagedFileIsRecoveredFromTheNewestSoundBackup)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "good");
    restart();
    service().database(); // leaves a sound "before_open" copy
    restart();
    {
        // ReadWrite does not cut the file. Just the first 100 bytes, the SQLite header, are
        // overwritten, and the rest keeps its old content.
        QFile f(service().databaseFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(100, '\x5a'));
    }
    // The open that meets the damage still reports it to the caller; the next call, without any
    // restart(), then works on the recovered data.
    EXPECT_THROW(service().database(), ZarnSqlError);
    // The damaged file's own copy is the newest and fails the check.
    const QStringList names = backupNames();
    ASSERT_EQ(names.size(), 2);
    EXPECT_FALSE(ZarnBackupFiles::passesQuickCheck(QDir(service().backupDirectory()).filePath(names.last())));
    EXPECT_EQ(repo.readAppSetting("x"), QString("good"));
    EXPECT_EQ(service().database().scalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(ZarnDatabaseTest, RecoveryIsSkippedWhileAnotherProcessHoldsTheDatabase)
{
    // Two opens leave a sound "before_open" copy, so recovery has a source and the lock is what
    // holds it back.
    service().database();
    restart();
    service().database();
    restart();
    {
        QFile f(service().databaseFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(100, '\x5a'));
    }
    {
        LockHolder other(service().lockFile());
        EXPECT_THROW(service().database(), ZarnSqlError);
        // The damaged file must still be in place: swapping it while another process has it open
        // would leave that process working on a file that is gone.
        EXPECT_FALSE(ZarnBackupFiles::passesQuickCheck(service().databaseFile()));
        restart();
    }
}

TEST_F(ZarnDatabaseTest, NewerVersionIsStampedWithoutRunningAnything)
{
    // The service has not opened anything yet, so the folder has to be made by hand before a file
    // can be put there.
    QDir().mkpath(service().dataDirectory());
    {
        ZarnConnection c(service().databaseFile());
        // Version 60 is above the current one. The table lets the test see that the file is taken
        // over and not rebuilt.
        c.execute("CREATE TABLE keep (a); PRAGMA user_version = 60;");
    }
    ZarnConnection& c = service().database();
    EXPECT_EQ(c.scalar("PRAGMA user_version").toInt(), ZarnSchema::currentVersion);
    // The base table is absent although the open succeeded, which shows that no creation step ran;
    // only the version number was set to the current one.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'app_metadata'").toInt(), 0);
}

TEST_F(ZarnDatabaseTest, FailedCreateLeavesTheFileAsItWas)
{
    QDir().mkpath(service().dataDirectory());
    {
        ZarnConnection c(service().databaseFile());
        // The file has version 0, like a new one, but already contains a projects table with just
        // an id. Creating the schema runs into it and fails.
        c.execute("CREATE TABLE projects (id TEXT PRIMARY KEY)");
    }
    EXPECT_THROW(service().database(), ZarnSqlError);
    EXPECT_EQ(peek(service().databaseFile(), "PRAGMA user_version").toInt(), 0);
    // The list shows the table made above and the index SQLite adds for its text primary key.
    // Anything more would be a leftover of the failed creation.
    EXPECT_EQ(peek(service().databaseFile(), "SELECT group_concat(name) FROM sqlite_master").toString(),
              "projects,"
              "sqlite_autoindex_projects_1");
}

TEST_F(ZarnDatabaseTest, ColumnCheckAddsOnlyMissingColumns)
{
    ZarnConnection& c = service().database();
    c.transaction([](ZarnExecutor& tx) {
        // "name" exists already and is passed over; "extra" is added. SQLite accepts a new NOT
        // NULL column only with a default other than NULL, hence the DEFAULT in its definition.
        ZarnSchema::addMissingColumns(tx, "buildings", {{"name", "TEXT"}, {"extra", "TEXT NOT NULL DEFAULT ''"}},
                                      false);
        // The last argument decides about a missing table: true passes over it without creating
        // it, false throws, as the final check shows.
        ZarnSchema::addMissingColumns(tx, "no_such_table", {{"extra", "TEXT"}}, true);
    });
    EXPECT_TRUE(ZarnSchema::tableColumns(c, "buildings").contains("extra"));
    EXPECT_TRUE(ZarnSchema::tableColumns(c, "no_such_table").isEmpty());
    EXPECT_THROW(ZarnSchema::addMissingColumns(c, "no_such_table", {{"extra", "TEXT"}}, false), ZarnSqlError);
}

// Fingerprint of a whole file, used to show that not one byte changed. A file that cannot be
// opened gives an empty array, not an exception.
QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A crash at any step of a restore leaves the next start with the backup or the old file.
TEST_F(ZarnDatabaseTest, RestoreCutOffAfterAnyStepEndsWithTheBackupNeverAnEmptyDatabase)
{
    for (int failAfter = 1; failAfter <= 3; ++failAfter) {
        SCOPED_TRACE(failAfter);
        // Each round needs its own empty data folder; otherwise backups and files of the previous
        // round could decide the result.
        ZarnTestEnv::freshAppData();
        restart();
        WorkspaceRepository repo(service());
        repo.writeAppSetting("x", "backup");
        const QString chosen = *repo.backupDatabase("manual");
        repo.writeAppSetting("x", "old");
        restart();
        QFile pending(service().pendingRestoreFile());
        ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
        pending.write(chosen.toUtf8());
        pending.close();

        // The hook gets the number of each step of the file replacement, and throwing from it
        // stops the work at that point, as a crash would.
        service().setReplaceStepHookForTests([failAfter](int step) {
            if (step == failAfter)
                throw std::runtime_error("abgestürzt");
        });
        EXPECT_ANY_THROW(service().database());
        restart(); // the next start, without the hook
        // Wherever the cut was, the next start must finish the restore: "old" would mean it was
        // lost, and no value at all that an empty database had been created.
        EXPECT_EQ(repo.readAppSetting("x"), QString("backup"));
        // The copy waiting beside the database has to be used up or removed, or a later start
        // could take it for an unfinished restore.
        EXPECT_FALSE(QFileInfo::exists(service().databaseFile() + ".restoring"));
    }
}

TEST_F(ZarnDatabaseTest, DamagedStagedCopyWithoutDatabaseIsRolledBackToTheNewestBackup)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "gesichert");
    repo.backupDatabase("manual");
    restart();
    // Leaves the state of a restore broken off midway: no database, just a staged copy beside it,
    // filled below with bytes that are no database.
    ASSERT_TRUE(QFile::remove(service().databaseFile()));
    QFile staged(service().databaseFile() + ".restoring");
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write(QByteArray(4096, '\x17')); // cut off by an older program that copied in place
    staged.close();

    // The staged copy must be checked before use. As it is unusable, the value comes from the
    // manual backup instead of from a new empty database.
    EXPECT_EQ(repo.readAppSetting("x"), QString("gesichert"));
    EXPECT_FALSE(QFileInfo::exists(service().databaseFile() + ".restoring"));
}

TEST_F(ZarnDatabaseTest, OlderVersionWithoutUpgradeStepsIsNeitherStampedNorBackedUp)
{
    // A program whose list lacks step 31.
    QList<ZarnSchema::UpgradeSlot> steps = ZarnSchema::upgradeSlots();
    // Without step 31 there is a gap right above version 30, so a file of that version cannot be
    // brought up to date.
    steps.removeIf([](const ZarnSchema::UpgradeSlot& slot) { return slot.version == 31; });
    ZarnSchema::setUpgradeSlotsForTests(steps);
    // The list of steps is shared by the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early, so later tests do not run with the gap.
    struct Restore {
        ~Restore() { ZarnSchema::setUpgradeSlotsForTests(std::nullopt); }
    } restore;
    QDir().mkpath(service().dataDirectory());
    {
        ZarnConnection c(service().databaseFile());
        c.execute("CREATE TABLE projects (id TEXT PRIMARY KEY); PRAGMA user_version = 30;");
    }
    const QByteArray before = sha256Of(service().databaseFile());
    // The second try must be refused like the first, so a refusal may not leave anything behind
    // that lets the next open through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            service().database();
            ADD_FAILURE() << "opened";
        } catch (const ZarnError& e) {
            EXPECT_TRUE(e.message().contains("älteren Programmversion")) << e.message().toStdString();
        }
    }
    ASSERT_TRUE(service().versionRefusal().has_value());
    EXPECT_TRUE(service().versionRefusal()->contains("Version 30"));
    // A refused file stays byte for byte as it was, and no backup is made of it.
    EXPECT_EQ(sha256Of(service().databaseFile()), before);
    EXPECT_TRUE(backupNames().isEmpty());
    // From 30 the missing step 31 blocks the way. From the current version to itself no step is
    // needed, so the answer is true even with the shortened list.
    EXPECT_FALSE(ZarnSchema::canUpgrade(30, 49));
    EXPECT_TRUE(ZarnSchema::canUpgrade(ZarnSchema::currentVersion, ZarnSchema::currentVersion));

    // The current version opens as before.
    ZarnTestEnv::freshAppData();
    restart();
    service().database();
    restart();
    EXPECT_EQ(service().database().scalar("PRAGMA user_version").toInt(), ZarnSchema::currentVersion);
    // The earlier refusal must not stick to the service once a usable database is open.
    EXPECT_FALSE(service().versionRefusal().has_value());
}

// Backups cut off by a crash (empty, or not a database at all) are passed over by recovery.
TEST_F(ZarnDatabaseTest, RecoveryPassesOverEmptyAndForeignBackups)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "gut");
    repo.backupDatabase("manual");
    restart();
    const QString folder = service().backupDirectory();
    // The year 2099 makes both names newer than the manual backup, so recovery meets them first
    // and has to go on to the third.
    for (const auto& [name, bytes] :
         {std::pair<QString, QByteArray>{"zarnova_2099-01-02T00-00-00Z_before_open.sqlite.bak", {}},
          {"zarnova_2099-01-01T00-00-00Z_auto.sqlite.bak", QByteArray(8192, 'x')}}) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        EXPECT_FALSE(ZarnBackupFiles::passesQuickCheck(f.fileName()));
    }
    {
        QFile f(service().databaseFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(100, '\x5a'));
    }
    EXPECT_THROW(service().database(), ZarnSqlError);
    EXPECT_EQ(repo.readAppSetting("x"), QString("gut"));
}

TEST_F(ZarnDatabaseTest, EmptyDatabaseFileIsRecoveredFromTheNewestSoundBackup)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "gut");
    repo.backupDatabase("manual");
    restart();
    // The empty suffix removes the database itself, the others its log and shared memory file, so
    // nothing of the old content is left beside the new empty file.
    for (const char* companion : {"", "-wal", "-shm"})
        QFile::remove(service().databaseFile() + companion);
    QFile(service().databaseFile()).open(QIODevice::WriteOnly); // 0 bytes
    // SQLite takes a file of 0 bytes for a valid new database, so no error would show the loss.
    // Here the first read already gives the saved value, without the exception seen for a damaged
    // header.
    EXPECT_EQ(repo.readAppSetting("x"), QString("gut"));

    // Without any backup an empty file is a first start: a new database, no copy of nothing.
    ZarnTestEnv::freshAppData();
    restart();
    QDir().mkpath(service().dataDirectory());
    QFile(service().databaseFile()).open(QIODevice::WriteOnly);
    EXPECT_EQ(service().database().scalar("PRAGMA user_version").toInt(), ZarnSchema::currentVersion);
    EXPECT_TRUE(backupNames().isEmpty());
}

TEST_F(ZarnDatabaseTest, BackupLeavesOnlyCompleteFilesUnderBackupNames)
{
    WorkspaceRepository repo(service());
    repo.writeAppSetting("x", "1");
    const QString copy = *repo.backupDatabase("manual");
    EXPECT_TRUE(ZarnBackupFiles::passesQuickCheck(copy));
    // backupNames() lists any file in the folder, so a forgotten temporary copy or side file would
    // fail this comparison.
    EXPECT_EQ(backupNames(), QStringList({QFileInfo(copy).fileName()}));
}

// A database written, closed and left alone for a while, and the copy its next start took.
class ZarnStartBackupTest : public ZarnDatabaseTest {
protected:
    // The first open creates the file and makes no backup; the second, after the ageing, makes the
    // one copy and its record. The final restart() leaves the files closed, ready to be changed by
    // a test.
    void SetUp() override
    {
        ZarnDatabaseTest::SetUp();
        WorkspaceRepository(service()).writeAppSetting("x", "1");
        restart();
        age(service().databaseFile());
        service().database();
        restart();
        ASSERT_EQ(backupNames().size(), 1);
        ASSERT_TRUE(QFileInfo::exists(recordFile()));
    }

    static QString recordFile() { return ZarnBackupFiles::startBackupRecordFile(service().backupDirectory()); }
    // SetUp leaves exactly one backup, so the first name is the one that the record describes.
    static QString firstBackup() { return QDir(service().backupDirectory()).filePath(backupNames().first()); }

    static std::filesystem::file_time_type timeOf(const QString& path)
    {
        return std::filesystem::last_write_time(std::filesystem::path(path.toStdString()));
    }
    static void setTime(const QString& path, std::filesystem::file_time_type time)
    {
        std::filesystem::last_write_time(std::filesystem::path(path.toStdString()), time);
    }
    // Older than the few seconds within which a file time cannot tell two writes apart.
    static void age(const QString& path)
    {
        setTime(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    }

    // Overwrites bytes of the database and puts the old file time back, so the time does not give
    // the change away. An offset equal to the file size appends.
    static void patch(qint64 offset, const QByteArray& bytes)
    {
        const auto time = timeOf(service().databaseFile());
        QFile f(service().databaseFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        f.write(bytes);
        // The file must be closed before the time is set, because the buffered bytes are written
        // on closing and would renew the time.
        f.close();
        setTime(service().databaseFile(), time);
    }

    // WriteOnly empties an existing file first, and empty bytes leave a file of length 0.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ZarnStartBackupTest, UnchangedFileTakesNoSecondCopyAlsoInTheDetachedViewer)
{
    const QString record = recordFile();
    QFile in(record);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();
    // Reading changes nothing in the file, so neither of the two starts may add a copy.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(WorkspaceRepository(service()).readAppSetting("x"), QString("1"));
        restart();
    }
    // An empty log, as a reader leaves it, holds nothing.
    writeFile(service().databaseFile() + "-wal", {});
    service().database();
    restart();
    {
        // The viewer's process opens while the main program holds the file.
        LockHolder other(service().lockFile());
        ZarnDatabase::setProcessKind(ZarnProcessKind::planViewer);
        service().database();
        // The process kind is shared by the whole test program, so it is set back before other
        // code runs.
        ZarnDatabase::setProcessKind(ZarnProcessKind::main);
        restart();
    }
    EXPECT_EQ(backupNames().size(), 1);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The record must also be untouched; a rewritten one would mean that a start had treated the
    // file as changed.
    EXPECT_EQ(in.readAll(), before);
}

TEST_F(ZarnStartBackupTest, AnyChangeOrAMissingPieceTakesANewCopy)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"content",
         [] {
             WorkspaceRepository(service()).writeAppSetting("x", "2");
             // Closing and then ageing leaves the changed content as the difference, and not a
             // file time that is too recent to be trusted.
             restart();
             age(service().databaseFile());
         }},
        {"change counter", [] { patch(24, QByteArray("\x7f\x00\x00\x01", 4)); }},
        {"size", [] { patch(QFileInfo(service().databaseFile()).size(), QByteArray(4096, '\0')); }},
        {"time", [] { setTime(service().databaseFile(), timeOf(service().databaseFile()) - std::chrono::seconds(3)); }},
        {"log with content", [] { writeFile(service().databaseFile() + "-wal", QByteArray(4096, '\x01')); }},
        {"record missing", [] { QFile::remove(recordFile()); }},
        {"record damaged", [] { writeFile(recordFile(), "{\"backup\": "); }},
        {"record of wrong types", [] { writeFile(recordFile(), "{\"backup\": 5, \"size\": \"gross\"}"); }},
        {"backup deleted", [] { QFile::remove(firstBackup()); }},
        {"backup cut off", [] { QFile(firstBackup()).resize(QFileInfo(firstBackup()).size() / 2); }},
        {"newer backup",
         [] {
             WorkspaceRepository(service()).backupDatabase("manual");
             restart();
         }},
    };
    for (const Case& c : cases) {
        // The cases share one test, so the fixture is taken down and set up by hand to give each
        // its own folder, backup and record.
        TearDown();
        SetUp();
        const QStringList before = backupNames();
        c.change();
        service().database();
        restart();
        const QStringList after = backupNames();
        QStringList added = after;
        // Looks at the names that are new instead of comparing counts, since one case deletes a
        // backup. In "newer backup" the manual copy is new as well, so the filter counts just the
        // one made at the start.
        for (const QString& name : before)
            added.removeAll(name);
        EXPECT_EQ(added.filter("_before_open.sqlite.bak").size(), 1) << c.what;
    }
}

TEST_F(ZarnStartBackupTest, FailedOpenAfterASkippedCopyPutsTheIdenticalCopyBack)
{
    // Damage that leaves size, time and change counter as they were: the page size field.
    patch(16, QByteArray("\x00\x07\x09\x09", 4));
    EXPECT_THROW(service().database(), ZarnSqlError);
    // The signs the start compares all match, so the damaged file was not copied, and the copy
    // from SetUp is still the only one.
    EXPECT_EQ(backupNames().size(), 1);
    restart();
    EXPECT_EQ(WorkspaceRepository(service()).readAppSetting("x"), QString("1"));
    EXPECT_EQ(service().database().scalar("PRAGMA integrity_check").toString(), "ok");
}

// Pins the number of creation steps and the places of five of them, including both ends. A step
// added, removed or moved across one of these places fails here.
TEST(ZarnSchemaTest, CreateSlotsAreInTheirFixedOrder)
{
    const QList<ZarnSchema::CreateSlot> list = ZarnSchema::createSlots();
    // Has to stop the test on failure, because a shorter list would make the access to index 39
    // invalid.
    ASSERT_EQ(list.size(), 40);
    EXPECT_STREQ(list[0].name, "createDocumentFoldersTable");
    EXPECT_STREQ(list[21].name, "createQuantityItemsSchema");
    EXPECT_STREQ(list[22].name, "CompanyDirectorySchema::create");
    EXPECT_STREQ(list[38].name, "AvaTenderingRepository::upgradeSchema");
    EXPECT_STREQ(list[39].name, "ControllingWorkflowRepository::upgradeActorKeys");
}

} // namespace
