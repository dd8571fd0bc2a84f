// The issue center's list work on every redraw of the shell: 5,000 defects of the store and 400
// legacy issues (the plan pins and document records the store has mirrored, and pins of other
// kinds). Target: merge, sort, filter and figures together (`compute`) under 5 ms, and at 16× the
// issues (80,000) at most 20× that time. A redraw of lists already computed reuses their keys;
// the first redraw after a load (`first_*`: two equal lists taken in turn) makes them. Reported
// alongside: the same with 200 pins not mirrored yet (the merge then copies the list), the merge,
// the sort by each column, and the filters with the figures.
#include "bench_env.h"
#include "shell/issues/issue_center_logic.h"

#include <benchmark/benchmark.h>

using namespace IssueCenterLogic;

namespace {

constexpr int storeCount = 5000;
constexpr int largeStoreCount = 16 * storeCount;
constexpr int legacyCount = 400;

const QString projectId = QStringLiteral("bench");

const ZarnDateTime& benchNow()
{
    static const ZarnDateTime now = ZarnDateTime::local(2025, 3, 10, 14, 30);
    return now;
}

ProjectIssue makeIssue(int i)
{
    static const ProjectIssueStatus statuses[] = {ProjectIssueStatus::open,   ProjectIssueStatus::inProgress,
                                                  ProjectIssueStatus::review, ProjectIssueStatus::waiting,
                                                  ProjectIssueStatus::done,   ProjectIssueStatus::closed};
    static const char* bases[] = {"Vertraglich / manuell", "SIA 118", "ÖNORM B 2110", "VOB/B · DIN"};
    static const char* people[] = {"Max Muster", "Erika Beispiel", "Jonas Bauer", "Lea Schmidt", "Özlem Kaya"};
    ProjectIssue issue;
    issue.id = QStringLiteral("issue-%1").arg(i);
    issue.projectId = projectId;
    issue.kind = ProjectIssueKind::defect;
    issue.number = i + 1;
    issue.title = QStringLiteral("Putzriss an der Nordwand, Achse %1").arg((i * 37) % 101);
    issue.description = QStringLiteral("Riss ca. 40 cm lang, vom Fenster bis zur Decke");
    issue.status = statuses[i % 6];
    issue.priority = ProjectIssuePriority(i % 4);
    issue.responsible = QString::fromUtf8(people[i % 5]);
    issue.trade = i % 2 ? QStringLiteral("Maler") : QStringLiteral("Fenster");
    if (i % 7 != 0)
        issue.dueAt = ZarnDateTime::local(2025, 2, 1).addMicros(qint64((i * 7919) % 90) * 24 * 3600 * 1000 * 1000);
    issue.updatedAt = ZarnDateTime::utc(2025, 3, 1, 8);
    issue.payload["company"] = "Muster Bau AG";
    issue.payload["deadlineBase"] = bases[i % 4];
    if (i % 3 == 0)
        issue.payload["followUpDueAt"] = "2025-03-20T00:00:00.000";
    if (i % 2 == 0) {
        ProjectIssueLocation location;
        location.sourceType = QStringLiteral("plan");
        location.label = QStringLiteral("B");
        location.payload["planNumber"] = "A-101";
        issue.locations = {location};
    }
    return issue;
}

struct Lists {
    QList<ProjectIssue> store;
    QList<ProjectIssue> legacyPlan;
    QList<ProjectIssue> legacyDocument;

    // `unmirrored` legacy issues exist only in the plan viewer state or the document files.
    explicit Lists(int unmirrored, int count = storeCount)
    {
        for (int i = 0; i < count; ++i) {
            ProjectIssue issue = makeIssue(i);
            // Every 20th store issue came from a plan pin, every 50th from a document record;
            // the legacy lists hold the same issues under the same keys.
            if (i % 20 == 0 || i % 50 == 25) {
                issue.legacySource = i % 20 == 0 ? QStringLiteral("planviewer") : QStringLiteral("document");
                issue.legacyId = QStringLiteral("legacy-%1").arg(i);
                (i % 20 == 0 ? legacyPlan : legacyDocument).append(issue);
            }
            store.append(issue);
        }
        // Pins and records of the other kinds, which the defect page passes over.
        for (int i = 0; legacyPlan.size() + legacyDocument.size() < legacyCount; ++i) {
            ProjectIssue other = makeIssue(count + i);
            other.kind = i % 2 ? ProjectIssueKind::task : ProjectIssueKind::rfi;
            other.legacySource = QStringLiteral("planviewer");
            other.legacyId = QStringLiteral("other-%1").arg(i);
            legacyPlan.append(other);
        }
        for (int i = 0; i < unmirrored; ++i) {
            ProjectIssue pin = makeIssue(2 * count + i);
            pin.legacySource = QStringLiteral("planviewer");
            pin.legacyId = QStringLiteral("new-pin-%1").arg(i);
            legacyPlan.append(pin);
        }
    }
};

// The usual state: the shell's refresh has mirrored every pin and record into the store.
const Lists& lists()
{
    static const Lists l(0);
    return l;
}

// 16× the store's issues.
const Lists& largeLists()
{
    static const Lists l(0, largeStoreCount);
    return l;
}

// The same lists loaded once more: a redraw that takes these and the first in turn makes the keys
// of each list every time.
const Lists& listsAgain()
{
    static const Lists l(0);
    return l;
}

const Lists& largeListsAgain()
{
    static const Lists l(0, largeStoreCount);
    return l;
}

// Right after new pins, before the next refresh mirrors them.
const Lists& unmirroredLists()
{
    static const Lists l(200);
    return l;
}

Filters sortedBy(const char* column, bool ascending)
{
    Filters filters;
    filters.sortColumn = QString::fromUtf8(column);
    filters.sortAscending = ascending;
    return filters;
}

// The whole redraw: merge, figures, filter and sort.
void shell_issue_center_compute(benchmark::State& state, const Lists& (*source)(), Filters filters, QString search)
{
    const Lists& l = source();
    const Now now = Now::at(benchNow());
    qsizetype visible = 0;
    for (auto _ : state) {
        const Result result =
            compute(l.store, l.legacyPlan, l.legacyDocument, projectId, ProjectIssueKind::defect, search, filters, now);
        visible = result.visible.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["visible"] = double(visible);
}
BENCHMARK_CAPTURE(shell_issue_center_compute, defaults, lists, Filters{}, QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_compute, defaults_16x, largeLists, Filters{}, QString())
    ->Unit(benchmark::kMillisecond);

// Every redraw the first on its lists.
void shell_issue_center_compute_first(benchmark::State& state, const Lists& (*source)(), const Lists& (*again)())
{
    const Lists* lists[] = {&source(), &again()};
    const Now now = Now::at(benchNow());
    size_t turn = 0;
    for (auto _ : state) {
        const Lists& l = *lists[turn++ % 2];
        benchmark::DoNotOptimize(
            compute(l.store, l.legacyPlan, l.legacyDocument, projectId, ProjectIssueKind::defect, {}, Filters{}, now));
    }
}
BENCHMARK_CAPTURE(shell_issue_center_compute_first, defaults, lists, listsAgain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_compute_first, defaults_16x, largeLists, largeListsAgain)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_compute, by_deadline_descending, lists, sortedBy("deadline", false), QString())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_compute, by_name, lists, sortedBy("name", true), QString())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_compute, search_by_status, lists, sortedBy("status", true),
                  QStringLiteral("fenster"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_compute, unmirrored_defaults, unmirroredLists, Filters{}, QString())
    ->Unit(benchmark::kMillisecond);

void shell_issue_center_merge(benchmark::State& state, const Lists& (*source)())
{
    const Lists& l = source();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            merge(l.store, l.legacyPlan, l.legacyDocument, projectId, ProjectIssueKind::defect, QString()));
}
BENCHMARK_CAPTURE(shell_issue_center_merge, mirrored, lists)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_merge, unmirrored, unmirroredLists)->Unit(benchmark::kMillisecond);

// In place, the direction flipping each time, so no copy is timed.
void shell_issue_center_sort(benchmark::State& state, const char* column)
{
    QList<ProjectIssue> issues =
        merge(lists().store, lists().legacyPlan, lists().legacyDocument, projectId, ProjectIssueKind::defect, {});
    issues.detach();
    const QString key = QString::fromUtf8(column);
    bool ascending = true;
    for (auto _ : state) {
        sort(issues, key, ascending);
        ascending = !ascending;
        benchmark::DoNotOptimize(issues);
    }
}
BENCHMARK_CAPTURE(shell_issue_center_sort, number, "number")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_sort, name, "name")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_sort, priority, "priority")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_sort, status, "status")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_sort, responsible, "responsible")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shell_issue_center_sort, deadline, "deadline")->Unit(benchmark::kMillisecond);

void shell_issue_center_filter_and_figures(benchmark::State& state)
{
    const QList<ProjectIssue> merged =
        merge(lists().store, lists().legacyPlan, lists().legacyDocument, projectId, ProjectIssueKind::defect, {});
    const Now now = Now::at(benchNow());
    Filters filters;
    filters.deadline = QStringLiteral("Nächste 7 Tage");
    filters.basis = QStringLiteral("Vertraglich");
    for (auto _ : state) {
        int shown = 0;
        for (const ProjectIssue& issue : merged)
            shown += passes(issue, filters, now) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(figures(merged, now));
    }
}
BENCHMARK(shell_issue_center_filter_and_figures)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
