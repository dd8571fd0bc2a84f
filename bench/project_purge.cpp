// Purge of one project from a generated database of about 200 MB (20 projects).
#include "core/data/workspace/project_purge.h"
#include "bench_env.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Generates a database once, keeps it as a template file and copies it back before each timed
// round, because a purge uses up its own input. Everything lives in a temporary home, which
// benchHome() sets through the environment before the database singleton is first used.
// ensureTemplate() keeps that order, so each case calls it first. freshCopy() then swaps the live
// file while the timer is paused, which leaves just the purge or the backup in the measured time.
constexpr int projectCount = 20;
// Gives 28,000 issues in all. Each brings 500 characters of description and four comments of
// 1,000, so the random text alone comes to 126 MB before keys and indexes.
constexpr int issuesPerProject = 1400;

// Removed again when the program ends.
QTemporaryDir& benchHome()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zarnova-bench-XXXXXX"));
    // A static initialiser sets the variables once, after dir exists, since it needs the path.
    // APPDATA serves Windows and HOME the other platforms.
    static const bool pointed = [] {
        qputenv("APPDATA", dir.path().toUtf8());
        qputenv("HOME", dir.path().toUtf8());
        return true;
    }();
    (void)pointed;
    return dir;
}

QString templateFile()
{
    return QDir(benchHome().path()).filePath(QStringLiteral("template.sqlite"));
}

QString projectId(int i)
{
    return QStringLiteral("projekt-%1").arg(i);
}

void fillProject(ZarnExecutor& tx, const QString& id)
{
    const QString stamp = QStringLiteral("2024-01-01T00:00:00.000Z");
    // Numbered parameters can be used again, so two bound values fill five columns: the id also
    // serves as number and name.
    tx.execute(
        QStringLiteral("INSERT INTO projects (id, number, name, created_at, updated_at) VALUES (?1, ?1, ?1, ?2, ?2)"),
        {id, stamp});
    // The recursive query counts from 1 to 1,400 and yields one issue per number, such as
    // projekt-7:i12. Qt's arg() puts the limit into the text, while ?1 and ?2 are bound by SQLite.
    // hex() doubles the 250 random bytes to 500 characters.
    tx.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO project_issues (id, project_id, kind, sequence_number, title, description, "
                              "created_at, updated_at) "
                              "SELECT ?1 || ':i' || i, ?1, 'defect', i, 'Mangel ' || i, hex(randomblob(250)), ?2, ?2 "
                              "FROM n")
                   .arg(issuesPerProject),
               {id, stamp});
    // Joining without a condition on n gives each issue four comments, 5,600 per project. It reads
    // the issues just inserted, so it must come after them.
    tx.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4) "
                              "INSERT INTO project_issue_comments (id, issue_id, author, body, created_at) "
                              "SELECT x.id || ':c' || n.i, x.id, 'Anna', hex(randomblob(500)), ?2 "
                              "FROM project_issues x, n WHERE x.project_id = ?1"),
               {id, stamp});
    tx.execute(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('ws:' || ?1 || ':project', 'x')"), {id});
}

// Generated once; every run starts from a copy of it.
void ensureTemplate()
{
    static bool done = false;
    if (done)
        return;
    benchHome();
    ZarnDatabase& db = ZarnDatabase::instance();
    ZarnConnection& c = db.database();
    c.execute(QStringLiteral("UPDATE sync_control SET muted = 0 WHERE id = 1"));
    for (int i = 0; i < projectCount; ++i)
        c.transaction([&](ZarnExecutor& tx) { fillProject(tx, projectId(i)); });
    // Moves what is still in the write-ahead log into the main file. Only that file is copied to
    // the template, so rows left in the log would be missing from it.
    c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString file = db.databaseFile();
    db.resetForTests();
    // QFile::copy() does not overwrite an existing file, so the target has to be removed first.
    QFile::remove(templateFile());
    QFile::copy(file, templateFile());
    done = true;
}

void freshCopy()
{
    ZarnDatabase& db = ZarnDatabase::instance();
    db.resetForTests();
    // The side files go too, because a log left from the last round does not belong to the new
    // main file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(db.databaseFile() + suffix);
    QFile::copy(templateFile(), db.databaseFile());
    db.database(); // the open and its "before_open" backup are not part of the purge
    // Comes after the open, which itself makes a backup, so each round starts with an empty backup
    // directory and the disk does not fill up.
    QDir(db.backupDirectory()).removeRecursively();
}

void BM_PurgeOneProject(benchmark::State& state)
{
    ensureTemplate();
    ZarnDatabase& db = ZarnDatabase::instance();
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        state.ResumeTiming();
        rows = ProjectPurge(db).purge({projectId(7)}, QStringLiteral("vor_projekt_loeschen")).rowsChanged;
    }
    state.counters["MB"] = static_cast<double>(QFileInfo(templateFile()).size()) / 1e6;
    state.counters["rows"] = static_cast<double>(rows);
}
// The fixed count of three keeps the library from adding rounds to reach its minimum time; each
// one costs an untimed copy of the whole database.
BENCHMARK(BM_PurgeOneProject)->Unit(benchmark::kMillisecond)->Iterations(3);

// The backup that the purge makes first, alone, to tell it from the delete script.
void BM_BackupBeforePurge(benchmark::State& state)
{
    ensureTemplate();
    ZarnDatabase& db = ZarnDatabase::instance();
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.backupDatabase(QStringLiteral("vor_projekt_loeschen")));
    }
}
BENCHMARK(BM_BackupBeforePurge)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PurgeAllProjects(benchmark::State& state)
{
    ensureTemplate();
    ZarnDatabase& db = ZarnDatabase::instance();
    // The set is made ahead of the loop, so its cost is not timed. It covers all 28,000 issues and
    // their 112,000 comments.
    QSet<QString> all;
    for (int i = 0; i < projectCount; ++i)
        all.insert(projectId(i));
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ProjectPurge(db).purge(all, QStringLiteral("vor_alle_projekte_loeschen")));
    }
}
BENCHMARK(BM_PurgeAllProjects)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
