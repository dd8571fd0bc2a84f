/*
 * Brings the database up to the state of a folder of numbered SQL files. migrate() compares the
 * sorted list from listMigrations() with the versions recorded in public.zarn_migrations and runs
 * the rest in ascending order. It works over two administrator connections: one holds a lock in
 * the maintenance database, the other runs the scripts in the target database. The lock must come
 * first, since creating the database and reading the records both rely on no other migrating
 * process being at work.
 */
#include "migrations.h"

#include "cloud_server.h"
#include "pg.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace ZarnCloud {

std::vector<MigrationFile> listMigrations(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error code, a folder that cannot be examined gives false here instead of a
    // filesystem exception, so it gets the same message as a missing one.
    if (!fs::is_directory(folder, error))
        throw std::runtime_error("Der Ordner der Migrationen " + folder + " fehlt.");
    // The whole name must match: "0002_auth.sql" gives version 2, while "12_x.sql" and
    // "0002_auth.sql.bak" are passed over silently.
    static const std::regex form("([0-9]{4})_[A-Za-z0-9_]+\\.sql");
    std::vector<MigrationFile> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::smatch match;
        if (entry.is_regular_file() && std::regex_match(name, match, form))
            files.push_back({std::stoi(match[1].str()), name, entry.path().string()});
    }
    // A directory is read in no particular order. Sorting also puts equal versions side by side,
    // so comparing neighbours finds every duplicate.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.version < b.version; });
    for (std::size_t i = 1; i < files.size(); ++i)
        if (files[i].version == files[i - 1].version)
            throw std::runtime_error("Zwei Migrationen tragen die Nummer " + files[i].name.substr(0, 4) + ".");
    return files;
}

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Die Migration " + path + " lässt sich nicht lesen.");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ensureDatabase(PgConnection& admin, const Settings& settings)
{
    // At most 63 characters, PostgreSQL's usual limit for names. It would cut a longer one, and
    // the lookup below would then miss the existing database.
    static const std::regex plain("[a-z_][a-z0-9_]{0,62}");
    if (!std::regex_match(settings.pgDatabase, plain))
        throw std::runtime_error("Der Datenbankname " + settings.pgDatabase +
                                 " darf nur Kleinbuchstaben, Ziffern und \"_\" enthalten.");
    // CREATE DATABASE has no IF NOT EXISTS and takes no parameters, hence the lookup first and the
    // quoted name. template0 allows UTF8 whatever encoding the cluster's default template has.
    if (admin.exec("SELECT 1 FROM pg_database WHERE datname = $1", {settings.pgDatabase}).rows() == 0)
        admin.execScript("CREATE DATABASE " + admin.identifier(settings.pgDatabase) +
                         " TEMPLATE template0 ENCODING 'UTF8'");
}

// Tries a real login and closes it at once. Any connection error counts as no, not just a wrong
// password.
bool serverLoginWorks(const Settings& settings)
{
    try {
        PgConnection probe(serverConnectParams(settings));
        return true;
    } catch (const PgError&) {
        return false;
    }
}

} // namespace

MigrationReport migrate(const Settings& settings, const std::set<int>& skip)
{
    const std::vector<MigrationFile> files = listMigrations(settings.sqlDir);
    // Two migrating processes wait for each other, also for two databases of one cluster: the
    // roles are the cluster's. The lock is held in the maintenance database until the end.
    PgConnection admin(adminConnectParams(settings, "postgres"));
    // A session lock: it goes when admin is closed, so an exception releases it too.
    admin.execScript("SELECT pg_advisory_lock(7305)");
    ensureDatabase(admin, settings);
    PgConnection db(adminConnectParams(settings, settings.pgDatabase));
    db.execScript("CREATE TABLE IF NOT EXISTS public.zarn_migrations (version integer PRIMARY KEY, name text NOT "
                  "NULL, applied_at timestamptz NOT NULL DEFAULT now());"
                  "REVOKE ALL ON public.zarn_migrations FROM PUBLIC");
    std::set<int> done;
    // Read under the lock, so it includes what a process that held the lock before has recorded.
    const PgResult applied = db.exec("SELECT version FROM public.zarn_migrations");
    for (int row = 0; row < applied.rows(); ++row)
        done.insert(std::stoi(applied.text(row, 0)));

    MigrationReport report;
    for (const MigrationFile& file : files) {
        if (done.count(file.version))
            continue;
        // A skipped file gets no record, so a later run without --skip applies it.
        if (skip.count(file.version)) {
            report.skipped.push_back(file.name);
            continue;
        }
        const std::string script = readAll(file.path);
        try {
            // Script and record commit together. If 0003 fails, 0001 and 0002 stay applied and the
            // next run starts again at 0003. A script with its own COMMIT would break this.
            db.execScript("BEGIN");
            db.execScript(script);
            // A file may switch role and search path for itself; the record is the runner's.
            db.execScript("RESET ROLE; RESET search_path");
            db.exec("INSERT INTO public.zarn_migrations (version, name) VALUES ($1, $2)",
                    {std::to_string(file.version), file.name});
            db.execScript("COMMIT");
        } catch (const PgError& error) {
            db.execScript("ROLLBACK");
            throw std::runtime_error("Die Migration " + file.name + " ist fehlgeschlagen: " + error.what());
        }
        report.applied.push_back(file.name);
    }

    // The password is changed only when the role exists and its login fails, so a repeated run
    // leaves a working login alone. ALTER ROLE takes no parameters, hence the quoting.
    if (!settings.pgPasswordFile.empty() &&
        db.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {settings.pgUser}).rows() > 0 &&
        !serverLoginWorks(settings)) {
        const std::string verifier = db.scramVerifier(readSecretFile(settings.pgPasswordFile), settings.pgUser);
        db.execScript("ALTER ROLE " + db.identifier(settings.pgUser) + " PASSWORD " + db.literal(verifier));
    }
    return report;
}

} // namespace ZarnCloud
