// The workspace save after one of 200 projects (50 plans with a revision each, a small structure,
// two folders and two documents) was archived: the rows written and the time of the rewrite of
// every project's rows against the rewrite of the changed project's rows only.
//
//   bench_workspace_save [--rounds=N]   the median of N runs of each (default 5)
//
// "tables" times the rewrite inside its transaction (and beside it with that transaction's own
// commit); "save" is the whole repository save (project signatures, the snapshot row of the
// document, the rewrite and the commit that the snapshot and the rows share).
#include "bench_env.h"
#include "bench_timing.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/workspace/workspace_tables.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int projectCount = 200;
constexpr int plansPerProject = 50;
// An index into the generated projects, so it must stay below `projectCount`.
constexpr int archivedProject = 117;

// Pads the index to six digits: p = 117 gives "project-1741161600000117", 24 characters, which fit
// the buffer with their terminator.
std::string projectId(int p)
{
    char id[32];
    std::snprintf(id, sizeof id, "project-1741161600%06d", p);
    return id;
}

// Builds the same document on each call. The ids of plans, levels, folders and documents are
// derived from the project id, so the references between them resolve and no id occurs in two
// projects.
ordered_json benchWorkspace()
{
    ordered_json ws = {{"schemaVersion", 4},
                       {"savedAt", "2025-03-05T08:00:00.000"},
                       {"activeProjectId", projectId(0)},
                       {"projects", ordered_json::array()},
                       {"plans", ordered_json::array()},
                       {"projectStructures", ordered_json::array()},
                       {"documentFolders", ordered_json::array()},
                       {"documents", ordered_json::array()}};
    for (int p = 0; p < projectCount; ++p) {
        const std::string id = projectId(p);
        ws["projects"].push_back({{"id", id},
                                  {"number", "P-" + std::to_string(1000 + p)},
                                  {"name", "Wohnanlage " + std::to_string(p)},
                                  {"location", "Vaduz"},
                                  {"client", "Bauherr AG"},
                                  {"type", "Neubau"},
                                  {"phase", "Ausführung"},
                                  {"status", "Aktiv"},
                                  {"projectManager", "Anna Muster"},
                                  {"startDate", "2025-01-01"},
                                  {"endDate", "2026-06-30"},
                                  {"description", "Drei Häuser mit Tiefgarage"},
                                  {"imagePath", ""},
                                  {"colorValue", 4279662546LL}});
        // One building, two levels and three rooms on each level make 1 + 2 + 6 = 9 structure
        // rows, the number that main prints; change both together.
        ordered_json levels = ordered_json::array();
        for (int l = 0; l < 2; ++l) {
            ordered_json rooms = ordered_json::array();
            for (int r = 0; r < 3; ++r)
                rooms.push_back({{"id", id + "-room-" + std::to_string(l) + std::to_string(r)},
                                 {"number", std::to_string(l) + ".0" + std::to_string(r)},
                                 {"name", "Raum"},
                                 {"usage", "Wohnen"}});
            levels.push_back({{"id", id + "-level-" + std::to_string(l)},
                              {"code", l == 0 ? "EG" : "OG"},
                              {"name", l == 0 ? "Erdgeschoss" : "Obergeschoss"},
                              {"rooms", rooms}});
        }
        ws["projectStructures"].push_back(
            {{"projectId", id},
             {"buildings", ordered_json::array(
                               {{{"id", id + "-building"}, {"code", "A"}, {"name", "Haus A"}, {"levels", levels}}})}});
        // Even plans lie on level 0 and odd ones on level 1, in the floor name as well as in the
        // level id: n = 3 gives "Obergeschoss" and an id ending in "-level-1".
        for (int n = 0; n < plansPerProject; ++n) {
            const std::string plan = id + "-plan-" + std::to_string(n);
            ws["plans"].push_back({{"projectId", id},
                                   {"planId", plan},
                                   {"number", "A-" + std::to_string(100 + n)},
                                   {"title", "Grundriss " + std::to_string(n)},
                                   {"discipline", "Architektur"},
                                   {"planType", "Grundriss"},
                                   {"planStatus", "Freigegeben"},
                                   {"description", ""},
                                   {"building", "Haus A"},
                                   {"floor", n % 2 ? "Obergeschoss" : "Erdgeschoss"},
                                   {"buildingId", id + "-building"},
                                   {"levelId", id + "-level-" + std::to_string(n % 2)},
                                   {"sortOrder", n},
                                   {"revisions", ordered_json::array({{{"id", plan + "-rev-a"},
                                                                       {"revision", "A"},
                                                                       {"date", "2025-02-01"},
                                                                       {"status", "Aktuell"},
                                                                       {"isCurrent", true},
                                                                       {"localPath", "C:/Projekte/" + plan + "_A.pdf"},
                                                                       {"fileName", plan + "_A.pdf"}}})}});
        }
        // Folder 0 is the system folder at the top, with a null parent, and folder 1 lies inside
        // it. Both branches of the parent are wrapped in ordered_json because null and a string
        // have no common type otherwise.
        for (int f = 0; f < 2; ++f)
            ws["documentFolders"].push_back(
                {{"id", id + "-folder-" + std::to_string(f)},
                 {"projectId", id},
                 {"parentId", f == 0 ? ordered_json(nullptr) : ordered_json(id + "-folder-0")},
                 {"name", f == 0 ? "Pläne" : "Eingang"},
                 {"isSystem", f == 0},
                 {"sortOrder", f}});
        // The two documents point at plans 0 and 1 of their project, so `plansPerProject` must be
        // at least 2 for these references to resolve.
        for (int d = 0; d < 2; ++d)
            ws["documents"].push_back({{"id", id + "-doc-" + std::to_string(d)},
                                       {"projectId", id},
                                       {"title", "Protokoll " + std::to_string(d)},
                                       {"status", "Entwurf"},
                                       {"planId", id + "-plan-" + std::to_string(d)}});
    }
    return ws;
}

// SQLite counts the rows inserted, updated and deleted since the connection was opened. Only the
// difference of two readings on the same connection tells what a run wrote, and a row deleted and
// inserted again counts twice.
qint64 totalChanges()
{
    return ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
}

// The result of one measured series. The times are medians over the rounds, while the row count
// comes from the last round alone.
struct Figures {
    // The median time of the whole call, with the commit where the call makes one.
    double ms = 0;
    double innerMs = 0; // what `run` reported as the part inside its transaction
    qint64 rows = 0;
};

// Goes through nanoseconds to keep the fraction, which elapsed() would drop: 1,250,000 ns give
// 1.25 ms.
double millis(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The median times of `rounds` runs and the rows the last one wrote; `prepare` runs untimed first.
Figures measureInner(int rounds, const std::function<double()>& run, const std::function<void()>& prepare = {})
{
    // Two separate series: the time around the call and the time that the call itself returned.
    // Each gets its own median, so the two medians may stem from different rounds.
    std::vector<double> times, inner;
    Figures figures;
    // `rounds` must be at least 1, or the medians would be taken of empty lists; main clamps the
    // argument for that reason.
    for (int round = 0; round < rounds; ++round) {
        // Must come before the reading of the row counter: a `prepare` that opens a new connection
        // starts that counter again, and a reading from the old connection would spoil the
        // difference.
        if (prepare)
            prepare();
        const qint64 before = totalChanges();
        QElapsedTimer timer;
        timer.start();
        inner.push_back(run());
        times.push_back(millis(timer));
        figures.rows = totalChanges() - before;
    }
    figures.ms = ZarnBenchTiming::median(times);
    figures.innerMs = ZarnBenchTiming::median(inner);
    return figures;
}

// For runs without an inner part: the wrapper reports 0 for it, so `innerMs` is meaningless here
// and the result belongs in `line`, not in `tablesLine`.
Figures measure(int rounds, const std::function<void()>& run, const std::function<void()>& prepare = {})
{
    return measureInner(
        rounds,
        [&] {
            run();
            return 0.0;
        },
        prepare);
}

void line(const char* label, const Figures& f)
{
    std::printf("%-48s %9.2f ms %8lld rows\n", label, f.ms, static_cast<long long>(f.rows));
}

// Puts the time inside the transaction first, as that is the figure compared with the target, and
// the time including the commit in brackets.
void tablesLine(const char* label, const Figures& f)
{
    std::printf("%-48s %9.2f ms %8lld rows   (%.2f ms with its commit)\n", label, f.innerMs,
                static_cast<long long>(f.rows), f.ms);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            // The 9 skips "--rounds=". atoi gives 0 for text that is no number, which the lower
            // bound turns into a single round.
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            // An unknown argument ends the program before the workspace is built or saved.
            return 2;
        }
    }

    ZarnDatabase& database = ZarnDatabase::instance();
    const ordered_json active = benchWorkspace();
    // A full copy, so that the change below leaves `active` alone and the two documents differ in
    // one status only.
    ordered_json archived = active;
    // The array index equals the project number because benchWorkspace appends the projects in
    // ascending order; `changedId` below relies on the same match.
    archived["projects"][archivedProject]["status"] = "Archiviert";
    // Every run goes from the document stored to the other one: a change of the one project.
    bool storedArchived = false;
    // Hands out the two prepared documents in turn, by reference, so no copy falls into the timed
    // part. The first call returns `archived`, since `active` is what the first save stores.
    const auto next = [&]() -> const ordered_json& {
        storedArchived = !storedArchived;
        return storedArchived ? archived : active;
    };
    const QString changedId = ZarnJson::toQString(projectId(archivedProject));
    // Taken once, so the rewrites of the tables in all rounds get the same time stamp.
    const QString timestamp = ZarnClock::nowUtc().toIso8601();
    std::printf("%d projects with %d plans, one revision, 9 structure rows, 2 folders and 2 documents each; "
                "snapshot %.1f MB\n",
                projectCount, plansPerProject, static_cast<double>(ZarnJson::writeUtf8(active).size()) / 1e6);

    // Runs a single round, because a second one would no longer be a first save. It also brings
    // the stored document in line with `storedArchived` being false.
    line("first save (every project)", measure(1, [&] { WorkspaceRepository(database).saveWorkspace(active); }));

    // The rewrite alone, inside its transaction, and with the commit of that transaction.
    const auto tables = [&](const WorkspaceTables::IdSet* only) {
        // Switches the document once per call, before the transaction starts. With 5 rounds,
        // series (a) ends on `archived` and series (b) begins with `active`, so the switching
        // carries over from one series to the next.
        const ordered_json& document = next();
        double inner = 0;
        database.database().transaction([&](ZarnExecutor& tx) {
            QElapsedTimer timer;
            timer.start();
            if (only)
                WorkspaceTables::replaceNormalizedProjects(tx, document, timestamp, *only);
            else
                WorkspaceTables::replaceNormalizedWorkspace(tx, document, timestamp);
            // Read while still inside the transaction's callback, so the commit is not in this
            // figure; it shows up only in the time that measureInner takes around the call.
            inner = millis(timer);
        });
        return inner;
    };
    const WorkspaceTables::IdSet changed = {changedId};
    // A null set stands for the rewrite of the whole workspace. This series runs first and leaves
    // complete tables, on which the rewrite of the one project can then build.
    const Figures full = measureInner(rounds, [&] { return tables(nullptr); });
    tablesLine("(a) tables, every project rewritten", full);
    const Figures incremental = measureInner(rounds, [&] { return tables(&changed); });
    tablesLine("(b) tables, the archived project rewritten", incremental);

    // A new connection forgets what the saves before it wrote, so each of these rewrites everything.
    line("save, every project rewritten (new connection)",
         measure(
             rounds, [&] { WorkspaceRepository(database).saveWorkspace(next()); },
             [&] {
                 // The reset drops the connection, and asking for the database right after it
                 // keeps the cost of opening a new one in the untimed preparation.
                 database.resetForTests();
                 database.database();
             }));
    // No `prepare` here: the runs stay on the connection of the save before them, which is what
    // lets the repository limit itself to the changed project.
    line("save, the archived project rewritten",
         measure(rounds, [&] { WorkspaceRepository(database).saveWorkspace(next()); }));
    // Times the signatures by themselves, as each save pays for them too. This run gets the
    // document and no database.
    line("project signatures of the document",
         measure(rounds, [&] { (void)WorkspaceTables::projectSignatures(archived).size(); }));

    // The share in percent, with 0 in place of a division by zero when (a) wrote nothing. For
    // example, 120 rows against 24,000 give 0.5, which is within the target of 1.
    const double share = full.rows > 0 ? 100.0 * static_cast<double>(incremental.rows) / full.rows : 0;
    // The verdict uses the time inside the transaction, without the commit, and both targets must
    // be met.
    std::printf("(b) writes %.2f %% of the rows of (a) in %.2f ms, %.2f %% of the time of (a); "
                "targets under 10 ms and under 1 %% of the rows: %s\n",
                share, incremental.innerMs, full.innerMs > 0 ? 100.0 * incremental.innerMs / full.innerMs : 0,
                incremental.innerMs < 10 && share < 1 ? "met" : "missed");
    // The exit code is 0 for "met" and "missed" alike; the verdict stands only in the printed
    // text.
    return 0;
}
