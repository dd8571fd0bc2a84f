// 100,000 rows written through the connection's prepared statements in one transaction and read
// back into structs by the issue repository, against one hand-prepared sqlite3 statement doing
// the same work on the same database.
//
//   bench_database_rows                  both, in turn, with the times and their ratio
//   bench_database_rows --repo | --raw   one of them, so whole processes can be timed side by side
//   --phase=insert                       only the inserts
//   --phase=select                       the rows are written by a raw statement on a third
//                                        connection in either mode
//   --rows=N                             rows to write (default 100000)
//   --rounds=N                           reads, the median counts (default 5)
#include "bench_env.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {

// The defaults give the full run. Switching insert off does not skip the writing, since the reads
// need rows: it only hands the writing to a separate connection. Switching select off ends a
// side's run after its writes.
struct Options {
    bool repo = true;
    bool raw = true;
    bool insert = true;
    bool select = true;
    int rows = 100000;
    int rounds = 5;
};

// Parameters are bound by position, so the value list in insertRepo and the array in Raw::insert
// must both keep this column order.
const QString insertSql = QStringLiteral("INSERT INTO project_issue_history (id, issue_id, actor, action, details, "
                                         "created_at) VALUES (?, ?, ?, ?, ?, ?)");
// Raw::select reads these columns by index, 0 to 3; a change of order here has to be made there
// too.
const QString selectSql = QStringLiteral("SELECT actor, action, details, created_at FROM project_issue_history WHERE "
                                         "issue_id = ? ORDER BY created_at DESC");

// The values of row i: the same for both ways of writing.
struct Values {
    QString id;
    QString actor;
    QString action;
    QString details;
    QString createdAt;
};

// The result depends only on prefix and i, so the sides differ in their ids alone. For i = 4, the
// remainder 4 % 3 is 1 and gives "Geändert", the day is 1 + 4 % 28 = 5, and the time lies 4
// seconds after the start.
Values valuesOf(const QString& prefix, int i)
{
    // Static, so the text is parsed once and not again for every row.
    static const ZarnDateTime start = *ZarnDateTime::parse(QStringLiteral("2024-05-01T08:00:00.000Z"));
    return {prefix + QString::number(i), QStringLiteral("Anna Muster"),
            i % 3 ? QStringLiteral("Geändert") : QStringLiteral("Kommentar"),
            QStringLiteral("Status: Offen → In Bearbeitung\nFrist: 2024-06-%1").arg(1 + i % 28),
            start.addMicros(qint64(i) * 1000000).toIso8601()};
}

// Puts in the parent rows that the history rows refer to. The project comes first because the
// issue names it.
void addIssue(ZarnConnection& c, const QString& issueId, int number)
{
    const QString t = QStringLiteral("2024-05-01T08:00:00.000Z");
    // main calls this twice with the same project id; ignoring the conflict lets the second call
    // pass over the existing row.
    c.insert(QStringLiteral("projects"),
             {{"id", "bench"}, {"number", "B-1"}, {"name", "Bench"}, {"created_at", t}, {"updated_at", t}},
             ZarnConflict::ignore);
    c.insert(QStringLiteral("project_issues"), {{"id", issueId},
                                                {"project_id", "bench"},
                                                {"kind", "task"},
                                                {"sequence_number", number},
                                                {"title", "Bench"},
                                                {"created_at", t},
                                                {"updated_at", t}});
}

// A step succeeds with SQLITE_ROW or SQLITE_DONE, other calls with SQLITE_OK, so one helper
// accepts all three. The message belongs to the connection's latest failed call, so check right
// after the call.
void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw ZarnSqlError(QString::fromUtf8(sqlite3_errmsg(db)), rc);
}

// ---- the project's way -----------------------------------------------------------------------------

void insertRepo(ZarnConnection& c, const QString& issueId, int rows)
{
    // One transaction around the loop pays for the commit once rather than for each row. The
    // inserts go through tx to be part of it.
    c.transaction([&](ZarnExecutor& tx) {
        for (int i = 0; i < rows; ++i) {
            const Values v = valuesOf(QStringLiteral("history-b-"), i);
            tx.execute(insertSql, {v.id, issueId, v.actor, v.action, v.details, v.createdAt});
        }
    });
}

// The repository is built inside the call, so its construction counts in each timed round. The
// size goes back to measure, which compares it with the rows written.
qsizetype selectRepo(const QString& issueId)
{
    ProjectIssueRepository repository;
    return repository.listHistory(issueId).size();
}

// ---- one hand-prepared statement --------------------------------------------------------------------

class Raw {
public:
    // Opens without the create flag: the file must exist already, so main makes the copy first.
    explicit Raw(const QString& file)
    {
        check(m_db, sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr));
        // SQLite keeps this setting per connection, normally off, so it has to be set after every
        // open.
        check(m_db, sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr));
        // As the program's connection: a copy made by VACUUM INTO starts in rollback mode.
        check(m_db, sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr));
        // Two connections share each file here; a lock held by the other is waited for up to 5
        // seconds before a call fails.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Raw() { sqlite3_close_v2(m_db); }

    void insert(const QString& issueId, const QString& idPrefix, int rows)
    {
        // Prepared once and bound anew for each row, which spares parsing the SQL again.
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = insertSql.toUtf8();
        check(m_db, sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr));
        // Takes the write lock at the start, so a competing writer shows here and not midway
        // through the rows.
        check(m_db, sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
        const QByteArray issue = issueId.toUtf8();
        for (int i = 0; i < rows; ++i) {
            const Values v = valuesOf(idPrefix, i);
            // SQLITE_STATIC means SQLite keeps only the pointers. The array must therefore live
            // until the row's step is done. Parameters count from 1, hence k + 1 below.
            const QByteArray texts[] = {
                v.id.toUtf8(), issue, v.actor.toUtf8(), v.action.toUtf8(), v.details.toUtf8(), v.createdAt.toUtf8()};
            for (int k = 0; k < 6; ++k)
                sqlite3_bind_text(stmt, k + 1, texts[k].constData(), static_cast<int>(texts[k].size()), SQLITE_STATIC);
            check(m_db, sqlite3_step(stmt));
            // Without the reset, the next row's binds would be refused as misuse.
            sqlite3_reset(stmt);
        }
        check(m_db, sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr));
        sqlite3_finalize(stmt);
    }

    // Builds the same list of structs as a caller of the repository receives, so the comparison
    // covers the conversion to objects and not just SQLite's reading. The statement is prepared
    // anew in each round.
    qsizetype select(const QString& issueId)
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = selectSql.toUtf8();
        check(m_db, sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr));
        // Bound without a copy, so it has to outlive the whole step loop.
        const QByteArray issue = issueId.toUtf8();
        sqlite3_bind_text(stmt, 1, issue.constData(), static_cast<int>(issue.size()), SQLITE_STATIC);
        // Valid only while the statement stands on a row. The text is fetched before its length,
        // so that the byte count is that of the UTF-8 form.
        const auto text = [&](int column) {
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return QString::fromUtf8(data, sqlite3_column_bytes(stmt, column));
        };
        QList<ProjectIssueHistoryEntry> entries;
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // The time stays empty here until the text in column 3 has been parsed.
            ProjectIssueHistoryEntry entry{text(0), text(1), text(2), {}};
            const QString created = text(3);
            const std::optional<ZarnDateTime> time = ZarnDateTime::parse(created);
            if (!time)
                throw ZarnError(QStringLiteral("Ungültige Zeitangabe „%1“ in created_at.").arg(created));
            entry.createdAt = *time;
            entries.append(std::move(entry));
        }
        // The loop ends on SQLITE_DONE or on an error; only the error throws, so a broken read
        // does not pass as a short result.
        check(m_db, rc);
        sqlite3_finalize(stmt);
        return entries.size();
    }

private:
    sqlite3* m_db = nullptr;
};

// ---- the runs -----------------------------------------------------------------------------------------

struct Times {
    // With --phase=select this is the time of the separate loading connection.
    double insertMs = 0;
    double selectMs = 0; // median of the rounds
};

// Times one write, then the reads, in that order because each read must find exactly the rows just
// written.
template <class Insert, class Select> Times measure(const Options& o, Insert&& insert, Select&& select)
{
    Times times;
    QElapsedTimer timer;
    timer.start();
    insert();
    times.insertMs = double(timer.nsecsElapsed()) / 1e6;
    // selectMs stays 0 here; neither report nor main prints it when select is off.
    if (!o.select)
        return times;
    std::vector<double> rounds;
    for (int r = 0; r < o.rounds; ++r) {
        timer.restart();
        const qsizetype n = select();
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The round's time is already taken, so this check does not count in it. A wrong row count
        // ends the program, as its times would not be comparable.
        if (n != o.rows) {
            std::fprintf(stderr, "read %lld rows, wrote %d\n", static_cast<long long>(n), o.rows);
            std::exit(1);
        }
    }
    std::sort(rounds.begin(), rounds.end());
    // Five rounds give index 2, the middle one; four also give index 2, the upper of the two
    // middle values. parse keeps at least one round, so the list is not empty.
    times.selectMs = rounds[rounds.size() / 2];
    return times;
}

void report(const char* side, const Times& times, const Options& o)
{
    std::printf("%-5s %s %8.1f ms", side, o.insert ? "inserts" : "rows written", times.insertMs);
    if (o.select)
        std::printf("   select %8.1f ms (median of %d)", times.selectMs, o.rounds);
    std::printf("\n");
}

Options parse(int argc, char** argv)
{
    Options o;
    bool repoOnly = false;
    bool rawOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--repo")
            repoOnly = true;
        else if (a == "--raw")
            rawOnly = true;
        else if (a == "--phase=insert")
            o.select = false;
        else if (a == "--phase=select")
            o.insert = false;
        else if (a.startsWith("--rows="))
            o.rows = a.mid(7).toInt();
        else if (a.startsWith("--rounds="))
            o.rounds = std::max(1, a.mid(9).toInt());
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            std::exit(2);
        }
    }
    // Naming one side switches the other off. With neither or both named, the defaults stand and
    // both run.
    if (repoOnly != rawOnly) {
        o.repo = repoOnly;
        o.raw = rawOnly;
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    ZarnConnection& c = ZarnDatabase::instance().database();
    const QString repoIssue = QStringLiteral("issue-b");
    const QString rawIssue = QStringLiteral("issue-a");
    // Both issues go in before the copy is made, so each file holds the parent row its history
    // needs.
    addIssue(c, repoIssue, 1);
    addIssue(c, rawIssue, 2);
    // The raw side works on a copy of the fresh file, so neither side writes into or reads past
    // the other's rows and both start from the same empty tables.
    const QString rawFile = ZarnDatabase::instance().databaseFile() + QStringLiteral(".raw");
    // VACUUM INTO fails on a target that already has content, such as a copy left by an earlier
    // run.
    QFile::remove(rawFile);
    c.execute(QStringLiteral("VACUUM INTO ?"), {rawFile});
    Raw raw(rawFile);
    // Rows for a select alone come from a connection of their own, so neither reader wrote them.
    Raw rawLoader(rawFile);
    // Works on the program's own file, next to connection c, and is used only when the inserts are
    // not measured.
    Raw loader(ZarnDatabase::instance().databaseFile());

    Times repoTimes;
    Times rawTimes;
    // The sides run one after the other, so they do not compete for the processor or the disk.
    if (o.raw) {
        rawTimes = measure(
            o,
            [&] {
                if (o.insert)
                    raw.insert(rawIssue, QStringLiteral("history-a-"), o.rows);
                else
                    rawLoader.insert(rawIssue, QStringLiteral("history-a-"), o.rows);
            },
            [&] { return raw.select(rawIssue); });
        report("raw", rawTimes, o);
    }
    if (o.repo) {
        repoTimes = measure(
            o,
            [&] {
                if (o.insert)
                    insertRepo(c, repoIssue, o.rows);
                else
                    loader.insert(repoIssue, QStringLiteral("history-b-"), o.rows);
            },
            [&] { return selectRepo(repoIssue); });
        report("repo", repoTimes, o);
    }
    // A ratio needs both times. Above 1 the repository is the slower side: 600 ms against 400 ms
    // prints 1.50.
    if (o.repo && o.raw) {
        if (o.insert)
            std::printf("repo/raw inserts %.2f\n", repoTimes.insertMs / rawTimes.insertMs);
        if (o.select)
            std::printf("repo/raw select  %.2f\n", repoTimes.selectMs / rawTimes.selectMs);
    }
    return 0;
}
