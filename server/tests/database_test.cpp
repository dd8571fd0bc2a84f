/*
 * Checks the test cloud's database directly over its socket: what the tables store, what the roles
 * may do, and how migrations behave when repeated or skipped. The admin connection opened in
 * SetUp() does the looking, while clients and the migration code produce the state to look at.
 * Tests that switch role do so inside a transaction that is rolled back, and the skip test works
 * in a database of its own, so the shared one keeps its schema.
 */
#include "cloud_env.h"
#include "migrations.h"
#include "pg.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class CloudDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves admin null, and the test body is not run.
        if (!CloudEnv::info())
            GTEST_SKIP() << "Die Test-Cloud (cloud_env) läuft nicht.";
        admin = std::make_unique<ZarnCloud::PgConnection>(
            ZarnCloud::PgConnectParams{{"host", CloudEnv::info()->pgSocket},
                                       {"dbname", CloudEnv::info()->pgDatabase},
                                       {"user", CloudEnv::info()->pgUser}});
    }
    std::unique_ptr<ZarnCloud::PgConnection> admin;
};

TEST_F(CloudDatabase, NoTokenTextInAnyTable)
{
    CloudEnv::Client client(CloudEnv::info()->port);
    const nlohmann::json first = CloudEnv::signUp(client, CloudEnv::freshEmail("tokens"));
    // Refreshing gives a second pair of tokens, so the search covers the used refresh token as
    // well as the current one.
    const nlohmann::json second =
        client.send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first["refresh_token"]}})
            .body;
    ASSERT_TRUE(second.contains("access_token")) << second.dump();

    const ZarnCloud::PgResult tables = admin->exec(
        "SELECT format('%I.%I', schemaname, tablename) FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', "
        "'information_schema')");
    // With an empty table list the loops would pass without having searched anything.
    ASSERT_GT(tables.rows(), 3);
    for (const nlohmann::json* answer : {&first, &second}) {
        for (const char* key : {"access_token", "refresh_token"}) {
            const std::string token = (*answer)[key];
            for (int row = 0; row < tables.rows(); ++row) {
                const std::string table = tables.text(row, 0);
                // Casting the whole row to text searches all columns at once. Binary columns show
                // up as hex there, hence the second pattern: a token "ab" would appear as 6162. An
                // underscore in a token matches any character in LIKE, which can only widen the
                // search.
                const std::string hits =
                    admin
                        ->exec("SELECT count(*) FROM " + table +
                                   " t WHERE t::text LIKE '%' || "
                                   "$1 || '%' OR t::text LIKE '%' || encode(convert_to($1, 'UTF8'), "
                                   "'hex') || '%'",
                               {token})
                        .scalar();
                EXPECT_EQ(hits, "0") << table << " holds " << key;
            }
        }
    }
}

TEST_F(CloudDatabase, RequestRoleReachesAccountsOnlyThroughFunctions)
{
    // Row level security holds for every table of the schema, the owner's too.
    EXPECT_EQ(admin
                  ->exec("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                         "n.nspname = 'zarn' AND c.relkind = 'r' AND NOT (c.relrowsecurity AND c.relforcerowsecurity)")
                  .scalar(),
              "0");
    // A role with BYPASSRLS would ignore the policies whatever the table flags say.
    EXPECT_EQ(admin->exec("SELECT rolbypassrls::text FROM pg_roles WHERE rolname = 'zarn_api'").scalar(), "false");

    // Each statement under the role; the SQLSTATE it fails with, empty when it runs.
    const auto refusal = [this](const char* role, const char* sql) {
        admin->execScript(std::string("BEGIN; SET LOCAL ROLE ") + role);
        std::string state;
        try {
            admin->exec(sql);
        } catch (const ZarnCloud::PgError& error) {
            state = error.sqlState();
        }
        // After an error the transaction accepts nothing but its end; the rollback also drops the
        // role, so the next call starts as the admin again.
        admin->execScript("ROLLBACK");
        return state;
    };
    // 42501 is PostgreSQL's code for insufficient privilege; another error, such as a missing
    // table, would not pass.
    EXPECT_EQ(refusal("zarn_api", "SELECT count(*) FROM zarn.auth_users"), "42501");
    EXPECT_EQ(refusal("zarn_api", "SELECT zarn.auth_admin_confirm('x@y.de')"), "42501");
    // Only the right to call the function counts here; its result is not looked at.
    EXPECT_EQ(refusal("zarn_api", "SELECT zarn.auth_resolve('\\x00')"), "");
    // The server's login holds no right of its own until a request switches role.
    EXPECT_EQ(refusal("zarn_server", "SELECT zarn.auth_resolve('\\x00')"), "42501");
}

TEST_F(CloudDatabase, MigrationsApplyOnce)
{
    std::string names;
    for (const ZarnCloud::MigrationFile& file : ZarnCloud::listMigrations(ZARN_CLOUD_SQL_DIR))
        names += (names.empty() ? "" : ",") + file.name;
    // The recorded names, ordered by version, must equal the files in the order listMigrations()
    // returns them.
    EXPECT_EQ(admin->exec("SELECT string_agg(name, ',' ORDER BY version) FROM public.zarn_migrations").scalar(), names);
    // Runs the real command against the migrated database. Since stderr is merged into the output,
    // even a stray warning breaks the exact comparison below.
    const std::string command =
        std::string(ZARN_CLOUD_SERVER_BIN) + " migrate --config '" + CloudEnv::info()->dir + "/server.conf' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    // fread() collects until the end of output or 511 bytes; a longer report is cut and fails the
    // comparison.
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, got), "{\"applied\":[],\"skipped\":[]}\n");
}

TEST_F(CloudDatabase, SkippedMigrationIsAppliedByTheNextRun)
{
    // A database of its own on the same cluster; the roles of the first migration exist already.
    ZarnCloud::Settings settings;
    settings.readFile(CloudEnv::info()->dir + "/server.conf");
    // Set after readFile(), which could otherwise put the shared database's name back.
    settings.pgDatabase = "zarn_skip_" + std::to_string(::getpid());
    const std::vector<ZarnCloud::MigrationFile> files = ZarnCloud::listMigrations(settings.sqlDir);
    ASSERT_GE(files.size(), 2u);

    // Leaves out the last file. With three files, the first run applies 1 and 2 and skips 3, and
    // the second applies only 3.
    const ZarnCloud::MigrationReport first = ZarnCloud::migrate(settings, {files.back().version});
    ZarnCloud::MigrationReport second;
    // An exception is recorded as a failure without leaving the test, so the database is still
    // dropped.
    EXPECT_NO_THROW(second = ZarnCloud::migrate(settings, {}));
    // PostgreSQL cannot drop the database a session is connected to, so this connects to another
    // one; FORCE ends sessions still open on the target.
    ZarnCloud::PgConnection postgres(ZarnCloud::PgConnectParams{
        {"host", CloudEnv::info()->pgSocket}, {"dbname", "postgres"}, {"user", CloudEnv::info()->pgUser}});
    postgres.execScript("DROP DATABASE " + postgres.identifier(settings.pgDatabase) + " WITH (FORCE)");

    std::vector<std::string> before;
    // Writing i + 1 < size() leaves out the last file without subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        before.push_back(files[i].name);
    EXPECT_EQ(first.applied, before);
    EXPECT_EQ(first.skipped, std::vector<std::string>{files.back().name});
    EXPECT_EQ(second.applied, std::vector<std::string>{files.back().name});
    EXPECT_TRUE(second.skipped.empty());
}

} // namespace
