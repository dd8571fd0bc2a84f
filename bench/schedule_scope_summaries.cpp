// The per-task scope counts the schedule screen loads with its tasks.
//
//   bench_schedule_scope_summaries      median of the rounds
//   --tasks=N                           scoped tasks (default 300), each with a position, a room
//                                       and a level
//   --rounds=N                          repetitions, the median counts (default 15)
//
// Goal: summaries of 300 tasks with three links each under 300 ms.
#include "bench_env.h"
#include "core/data/site_records/schedule_scope_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Twelve levels of 40 rooms make 480 rooms. 3,000 issues go round them six times with 120 left
// over, so rooms 0 to 119 hold seven issues and the others six.
constexpr int levelCount = 12;
constexpr int roomsPerLevel = 40;
constexpr int issueCount = 3000;

// Takes a copy because it sorts. The list must not be empty; with an even count the upper of the
// two middle values is returned, for 15 rounds the eighth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The one place that forms a room's id, so that rooms, plan rooms, issue locations and scope links
// agree on it.
QString roomId(int i)
{
    return QStringLiteral("room-%1").arg(i);
}

// One house of twelve levels with forty rooms each, a plan room per room, open and finished
// issues pinned in them, one tender with a position per task, and the tasks' scopes.
void fill(ZarnExecutor& db, ScheduleScopeRepository& repository, int tasks)
{
    const QString t = QStringLiteral("2025-05-01T08:00:00.000Z");
    // One transaction for all the rows, which spares a commit per insert. Rows go in after the
    // ones they name: project, building, level, room, plan room.
    db.transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("projects"),
                  {{"id", "bench"}, {"number", "B-1"}, {"name", "Bench"}, {"created_at", t}, {"updated_at", t}});
        tx.insert(QStringLiteral("buildings"), {{"id", "house"}, {"project_id", "bench"}, {"name", "Haus A"}});
        for (int l = 0; l < levelCount; ++l) {
            const QString level = QStringLiteral("level-%1").arg(l);
            tx.insert(QStringLiteral("levels"),
                      {{"id", level}, {"building_id", "house"}, {"name", QStringLiteral("%1.OG").arg(l)}});
            for (int r = 0; r < roomsPerLevel; ++r) {
                // Room number across the whole house, 0 to 479: level 2, r 5 gives 85. The level
                // of a room is therefore i / 40.
                const int i = l * roomsPerLevel + r;
                tx.insert(QStringLiteral("rooms"), {{"id", roomId(i)},
                                                    {"project_id", "bench"},
                                                    {"building_id", "house"},
                                                    {"level_id", level},
                                                    {"number", QString::number(i)},
                                                    {"name", "Büro"}});
                // Issues are pinned to this row and not to the room itself, so the way from an
                // issue to a room leads through room_id here.
                tx.insert(QStringLiteral("plan_rooms"), {{"id", "plan-" + roomId(i)},
                                                         {"project_id", "bench"},
                                                         {"room_id", roomId(i)},
                                                         {"created_at", t},
                                                         {"updated_at", t}});
            }
        }
        const char* kinds[] = {"task", "defect", "rfi"};
        const char* statuses[] = {"open", "inProgress", "done", "closed"};
        // Kind repeats every 3 and status every 4 issues, so all 12 pairs occur, 250 times each.
        // As 480 is a multiple of 12, the issues of one room share the same pair: room 0 holds
        // issues 0, 480 and so on to 2880, all open tasks. A level's 40 rooms mix them.
        for (int i = 0; i < issueCount; ++i) {
            const QString id = QStringLiteral("issue-%1").arg(i);
            // The sequence number runs separately for each kind: issues 0, 1 and 2 get 1, issues
            // 3, 4 and 5 get 2, up to 1000.
            tx.insert(QStringLiteral("project_issues"), {{"id", id},
                                                         {"project_id", "bench"},
                                                         {"kind", kinds[i % 3]},
                                                         {"sequence_number", i / 3 + 1},
                                                         {"title", QStringLiteral("Mangel %1").arg(i)},
                                                         {"status", statuses[i % 4]},
                                                         {"created_at", t},
                                                         {"updated_at", t}});
            tx.insert(QStringLiteral("project_issue_locations"),
                      {{"id", "loc-" + id},
                       {"issue_id", id},
                       {"source_type", "plan"},
                       {"room_id", "plan-" + roomId(i % (levelCount * roomsPerLevel))}});
        }
        // The tender below names this snapshot as its source, so it goes in first.
        tx.insert(
            QStringLiteral("calculation_snapshots"),
            {{"id", "snap"}, {"project_id", "bench"}, {"revision_code", "A"}, {"revision_no", 1}, {"fixed_at", t}});
        tx.insert(QStringLiteral("ava_tenders"), {{"id", "tender"},
                                                  {"project_id", "bench"},
                                                  {"source_snapshot_id", "snap"},
                                                  {"tender_code", "T-01"},
                                                  {"title", "Ausbau"},
                                                  {"created_at", t}});
        for (int i = 0; i < tasks; ++i)
            tx.insert(QStringLiteral("ava_lv_nodes"), {{"id", QStringLiteral("node-%1").arg(i)},
                                                       {"tender_id", "tender"},
                                                       {"position_no", QStringLiteral("01.%1").arg(i)},
                                                       {"quantity", 10.0},
                                                       {"created_at", t},
                                                       {"updated_at", t}});
    });
    // Runs after the transaction has ended, when the positions, rooms and levels the links name
    // are stored. Task i gets its own position. The step of 7 shares no factor with 480, so the
    // first 480 tasks get different rooms: task 1 gets room 7, task 70 room 10. Levels go round by
    // 12, which puts 25 of 300 tasks on each. Task 0 links room 0 and also level 0, which contains
    // that room, so the same issues are reachable by both links.
    for (int i = 0; i < tasks; ++i)
        repository.setScope("bench", QStringLiteral("schedule-task-%1").arg(i),
                            {{ScheduleScopeKind::lvNode, QStringLiteral("node-%1").arg(i), {}, {}},
                             {ScheduleScopeKind::room, roomId((i * 7) % (levelCount * roomsPerLevel)), {}, {}},
                             {ScheduleScopeKind::level, QStringLiteral("level-%1").arg(i % levelCount), {}, {}}});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int tasks = 300;
    int rounds = 15;
    // Unknown arguments are skipped without a message, and the last of a repeated option wins.
    // Text that is no number reads as 0 and is raised to 1; at least one round is needed because
    // median() cannot take an empty list.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tasks=", 8) == 0)
            tasks = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    // The repository and fill() work on the same database object, so the summaries see the
    // generated rows.
    ZarnDatabase& database = ZarnDatabase::instance();
    ScheduleScopeRepository repository(database);
    fill(database.database(), repository, tasks);

    std::vector<double> times;
    qsizetype entries = 0;
    int openIssues = 0;
    // Only the call to summaries() lies between start and reading the timer; the figures for the
    // printout are taken afterwards. The data stays the same between rounds, so keeping the last
    // round's figures is enough.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QHash<QString, ScheduleScopeSummary> summaries = repository.summaries("bench");
        times.push_back(timer.nsecsElapsed() / 1e6);
        entries = summaries.size();
        // For a missing key QHash::value gives a default-constructed summary, so look at the entry
        // count as well when this figure seems odd.
        openIssues = summaries.value("schedule-task-0").openIssueCount;
    }
    std::printf("summaries, %d tasks with 3 links each (%lld entries, %d open issues for the first): median "
                "%.1f ms over %d rounds (goal < 300 ms)\n",
                tasks, static_cast<long long>(entries), openIssues, median(times), rounds);
    database.resetForTests();
    // The exit code does not depend on the goal; whoever checks it has to read the printed median.
    return 0;
}
