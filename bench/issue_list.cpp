// The issue center's list and the shell's 3 s change-stamp poll over a project with 5,000 issues.
//
// The list and the search are each timed against the raw SQL: the same two statements (the
// issues, then the project's issue locations) prepared once on a second sqlite3 connection to
// the same file and stepped through the C API, every column of every row read as text, as
// the sqlite3 shell reads a value before printing it, but without building any record. After
// the benchmarks the program calls each side in turn, one call at a time, and prints both
// medians and the median of the pairs' ratios.
#include "bench_env.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace {

// The first call of setup() fills one project in a temporary directory, and all benchmarks and the
// paired comparison afterwards read that same data. The repository side goes through the program's
// own database connection, the raw side through RawStatements, which opens the finished file and
// so must be created after setup(). Everything timed here only reads, so the order of the
// benchmarks does not change what they find.
constexpr int issueCount = 5000;

void fillProject(ZarnExecutor& db)
{
    const QString t = QStringLiteral("2024-05-01T08:00:00.000Z");
    // A single transaction for all rows, as a commit for each would make the setup very slow.
    // Parents go in before the rows that name them: project, issue, then location and comment.
    db.transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("projects"),
                  {{"id", "bench"}, {"number", "B-1"}, {"name", "Bench"}, {"created_at", t}, {"updated_at", t}});
        const char* kinds[] = {"task", "defect", "rfi"};
        for (int i = 0; i < issueCount; ++i) {
            const QString id = QStringLiteral("issue-%1").arg(i);
            // Kinds rotate and each counts its own numbers: i = 0, 1, 2 are task 1, defect 1 and
            // rfi 1, i = 3 is task 2, and the last, i = 4999, is defect 1667. Kind and number
            // together are thus unique, which makes the list's sort order definite. The trade
            // alternates, so a search for "fenster" finds the even half, 2,500 issues, through
            // that column alone.
            tx.insert(QStringLiteral("project_issues"),
                      {{"id", id},
                       {"project_id", "bench"},
                       {"kind", kinds[i % 3]},
                       {"sequence_number", i / 3 + 1},
                       {"title", QStringLiteral("Mangel Nummer %1 im Erdgeschoss").arg(i)},
                       {"description", "Putzriss an der Nordwand, ca. 40 cm lang"},
                       {"responsible", "Max Muster"},
                       {"trade", i % 2 ? "Maler" : "Fenster"},
                       {"created_at", t},
                       {"updated_at", t},
                       {"payload_json", R"({"company":"Muster Bau AG","followUpDueAt":null})"}});
            // Exactly one location per issue, so the locations statement returns 5,000 rows too.
            // The points form a grid without duplicates: i = 1234 lies at x = 244, y = 22.
            tx.insert(QStringLiteral("project_issue_locations"), {{"id", "loc-" + id},
                                                                  {"issue_id", id},
                                                                  {"source_type", "plan"},
                                                                  {"plan_path", "C:/Plaene/EG.pdf"},
                                                                  {"x", 10.0 + i % 500},
                                                                  {"y", 20.0 + i / 500},
                                                                  {"label", "Rev A"}});
            // Every tenth issue gets a comment, 500 in all. The raw statements don't read them.
            if (i % 10 == 0)
                tx.insert(QStringLiteral("project_issue_comments"), {{"id", "c-" + id},
                                                                     {"issue_id", id},
                                                                     {"author", "Anna"},
                                                                     {"body", "Bitte prüfen"},
                                                                     {"created_at", t}});
        }
    });
}

// Holds the temporary directory for as long as the database is used; QTemporaryDir removes it when
// destroyed, at the end of the program.
struct Setup {
    QTemporaryDir dir;
    Setup()
    {
        // Must come before the first ZarnDatabase::instance(), which is the next line: a path
        // taken from the environment once the database is open would come too late.
        qputenv("APPDATA", dir.path().toUtf8());
        fillProject(ZarnDatabase::instance().database());
    }
};

// The static is built on the first call, and later calls just return it. Each benchmark calls this
// itself because a filter on the command line may leave out any of the others, and it does so
// before its loop, so filling is not timed.
Setup& setup()
{
    static Setup s;
    return s;
}

void BM_IssueList(benchmark::State& state)
{
    setup();
    ProjectIssueRepository repo;
    for (auto _ : state) {
        const QList<ProjectIssue> issues = repo.list(QStringLiteral("bench"));
        if (issues.size() != issueCount)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(issues);
    }
}
BENCHMARK(BM_IssueList)->Unit(benchmark::kMillisecond);

void BM_IssueListSearch(benchmark::State& state)
{
    setup();
    ProjectIssueRepository repo;
    // The search text is lower case while the stored trade is "Fenster"; SQLite's LIKE ignores
    // case for ASCII letters.
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.list(QStringLiteral("bench"), std::nullopt, QStringLiteral("fenster")));
}
BENCHMARK(BM_IssueListSearch)->Unit(benchmark::kMillisecond);

void BM_ChangeStamp(benchmark::State& state)
{
    setup();
    ProjectIssueRepository repo;
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.changeStamp(QStringLiteral("bench")));
}
BENCHMARK(BM_ChangeStamp)->Unit(benchmark::kMicrosecond);

// The statements the repository runs for the list and the search.
const char* const listSql = "SELECT * FROM project_issues WHERE project_id = ? AND deleted_at IS NULL ORDER BY kind, "
                            "sequence_number";
// Five parameters: the project, then the same pattern four times, once per searched column.
const char* const searchSql = "SELECT * FROM project_issues WHERE project_id = ? AND deleted_at IS NULL AND (title "
                              "LIKE ? OR description LIKE ? OR responsible LIKE ? OR trade LIKE ?) ORDER BY kind, "
                              "sequence_number";
// Filters by project only. A search therefore still reads the locations of all 5,000 issues, not
// just those of its hits.
const char* const locationsSql = "SELECT l.* FROM project_issue_locations l JOIN project_issues i ON i.id = "
                                 "l.issue_id WHERE i.project_id = ?";

// Owns the second connection and its three prepared statements. Preparing happens once in the
// constructor, so a timed run contains only binding, stepping and reading.
class RawStatements {
public:
    RawStatements()
    {
        const QByteArray file = ZarnDatabase::instance().databaseFile().toUtf8();
        // Read-only without the create flag: a missing file is an error here, not a new empty
        // database.
        check(sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr));
        for (const char* sql : {listSql, searchSql, locationsSql}) {
            sqlite3_stmt* stmt = nullptr;
            // The persistent flag tells SQLite that the statement will be kept and reused many
            // times.
            check(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
            // The key is the pointer, not the text. run() must be given the same constants; an
            // equal string at another address is not found, and at() throws.
            m_statements[sql] = stmt;
        }
    }
    ~RawStatements()
    {
        // Statements are finalized before the connection closes; sqlite3_close_v2 would otherwise
        // keep it open until the last one is gone.
        for (auto& [sql, stmt] : m_statements)
            sqlite3_finalize(stmt);
        sqlite3_close_v2(m_db);
    }

    // Rows and text bytes of the statement's result with `args` bound as text.
    std::pair<int, qint64> run(const char* sql, std::initializer_list<const char*> args)
    {
        sqlite3_stmt* stmt = m_statements.at(sql);
        int position = 0;
        // SQLite counts parameters from 1, hence the increment before use. SQLITE_STATIC means the
        // text is not copied, so it must stay valid while the statement is stepped; the callers
        // pass literals.
        for (const char* arg : args)
            sqlite3_bind_text(stmt, ++position, arg, -1, SQLITE_STATIC);
        int rows = 0;
        qint64 bytes = 0;
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++rows;
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                // Text first, length second: reading as text converts numbers, and the byte count
                // then refers to that text. A NULL column counts 0 bytes.
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                bytes += sqlite3_column_bytes(stmt, c);
            }
        }
        // The loop also ends on an error. SQLITE_DONE is the normal end but differs from
        // SQLITE_OK, so check() would throw on it and has to be skipped.
        if (rc != SQLITE_DONE)
            check(rc);
        // Ends the statement's read and makes it ready for the next run; the old bindings stay
        // until the next call overwrites them.
        sqlite3_reset(stmt);
        return {rows, bytes};
    }

private:
    // The message is that of the connection's latest failure, so it has to be read before another
    // call on m_db.
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw ZarnSqlError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }
    sqlite3* m_db = nullptr;
    std::map<const char*, sqlite3_stmt*> m_statements;
};

void BM_RawIssueList(benchmark::State& state)
{
    setup();
    RawStatements raw;
    for (auto _ : state) {
        // Same count check as on the repository side, so both figures stand for 5,000 issues.
        if (raw.run(listSql, {"bench"}).first != issueCount)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(raw.run(locationsSql, {"bench"}));
    }
}
BENCHMARK(BM_RawIssueList)->Unit(benchmark::kMillisecond);

void BM_RawIssueListSearch(benchmark::State& state)
{
    setup();
    RawStatements raw;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(searchSql, {"bench", "%fenster%", "%fenster%", "%fenster%", "%fenster%"}));
        benchmark::DoNotOptimize(raw.run(locationsSql, {"bench"}));
    }
}
BENCHMARK(BM_RawIssueListSearch)->Unit(benchmark::kMillisecond);

// The list's issues as the connection's row maps, the way the list read them before it read
// straight from the statement.
void BM_IssueRowMaps(benchmark::State& state)
{
    // Runs the issue statement alone, without the locations. Set against the raw list, it shows
    // what building a map per row costs.
    setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM project_issues WHERE project_id = ? AND deleted_at IS NULL ORDER BY kind, "
                           "sequence_number"),
            {QStringLiteral("bench")}));
}
BENCHMARK(BM_IssueRowMaps)->Unit(benchmark::kMillisecond);

// With the 31 rounds used below, index 15 is the true middle value. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One call of each side in turn, `rounds` times: the medians and the median of the pairs' ratios.
void comparePairs(const char* label, int rounds, const std::function<void()>& repository,
                  const std::function<void()>& raw)
{
    std::vector<double> repositoryMs, rawMs, ratios;
    QElapsedTimer timer;
    for (int r = 0; r < rounds; ++r) {
        timer.start();
        repository();
        repositoryMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        raw();
        rawMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The ratio is taken within each pair, so a slow phase of the machine hits both sides of
        // it. For 20/10, 30/15 and 24/8 ms the median ratio is 2, while the ratio of the medians
        // would be 24/10 = 2.4.
        ratios.push_back(repositoryMs.back() / rawMs.back());
    }
    std::printf("%-14s %7.1f ms   raw SQL %7.1f ms   ratio %.2f (median of %d pairs)\n", label, median(repositoryMs),
                median(rawMs), median(ratios), rounds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Needed even after the benchmarks: if a filter let none run, the project does not exist yet,
    // and RawStatements needs the finished file.
    setup();
    ProjectIssueRepository repo;
    RawStatements raw;
    comparePairs(
        "issue list", 31, [&] { benchmark::DoNotOptimize(repo.list(QStringLiteral("bench"))); },
        [&] {
            benchmark::DoNotOptimize(raw.run(listSql, {"bench"}));
            benchmark::DoNotOptimize(raw.run(locationsSql, {"bench"}));
        });
    // The pattern's percent signs are written out on the raw side, while the repository gets the
    // bare word.
    comparePairs(
        "issue search", 31,
        [&] { benchmark::DoNotOptimize(repo.list(QStringLiteral("bench"), std::nullopt, QStringLiteral("fenster"))); },
        [&] {
            benchmark::DoNotOptimize(raw.run(searchSql, {"bench", "%fenster%", "%fenster%", "%fenster%", "%fenster%"}));
            benchmark::DoNotOptimize(raw.run(locationsSql, {"bench"}));
        });
    return 0;
}
