// The issue center's rows: 5,000 issues in the painted list of a 1600 × 1000 page. Target: a refresh
// (the whole list again with one issue changed, diffed by key, no reset) with the repaint of a
// screen of rows, rendered into an image, under 16 ms; of 80,000 issues under 150 ms. Reported alongside: the first
// fill (rows put in, list laid out and painted) and a refresh whose changed row changes its height (an expanded
// description), which lays the list out again. Each figure is the median of its repetitions.
#include "bench_env.h"
#include "bench_main.h"
#include "core/theme/zarn_theme_context.h"
#include "shell/issues/issue_center_logic.h"
#include "shell/issues/issue_center_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Measures an issue list view from the rows handed over to pixels in an image. Synthetic rows are
// built once per list size and cached, then copied for each benchmark, so building them stays out
// of the timings. A page shows its window first and only then opens a view in it. The first fill
// opens a new view and times it by hand, while the refreshes keep one view and give it a list that
// differs in one row. A refresh that resets the model ends in an error instead of a figure.
constexpr int issueCount = 5000;
constexpr int largeIssueCount = 80000;
constexpr int pageWidth = 1600;
constexpr int pageHeight = 1000;

std::vector<IssueCenterRow> issueRows(int count)
{
    static const char* people[] = {"Petra Keller", "Jonas Bauer", "Lea Schmidt", "", "Max Muster"};
    static const char* firms[] = {"Bau AG", "Maler GmbH", "", "Fliesen Huber"};
    static const ProjectIssueStatus statuses[] = {ProjectIssueStatus::open, ProjectIssueStatus::inProgress,
                                                  ProjectIssueStatus::review, ProjectIssueStatus::waiting,
                                                  ProjectIssueStatus::done};
    const ZarnDateTime start = ZarnDateTime::local(2026, 1, 5);
    std::vector<IssueCenterRow> rows;
    rows.reserve(size_t(count));
    // Fields cycle with the index, so each run paints the same mix. Issue 3, the one the refreshes
    // change, has the long description (3 % 3 == 0) and no due date (3 % 4 == 3).
    for (int i = 0; i < count; ++i) {
        ProjectIssue issue;
        issue.id = QStringLiteral("issue-%1").arg(i);
        issue.projectId = QStringLiteral("p1");
        issue.kind = ProjectIssueKind::defect;
        issue.number = i + 1;
        issue.title = QStringLiteral("Putzriss an der Nordwand im Erdgeschoss, Achse %1").arg(i % 40);
        issue.description = i % 3 == 0 ? QStringLiteral("Riss über der Tür, etwa 40 cm lang, Putz hohl; vor dem "
                                                        "Streichen ausbessern und Haftgrund auftragen.")
                                       : QStringLiteral("Fuge offen");
        issue.status = statuses[i % 5];
        issue.priority = static_cast<ProjectIssuePriority>(i % 4);
        issue.responsible = QString::fromUtf8(people[i % 5]);
        issue.trade = QStringLiteral("Maler");
        // Due dates run from 5 January over 90 days: issue 5 is due on 10 January, issue 90 again
        // on the 5th. The cast to qint64 comes first because 89 days are about 7.7e12
        // microseconds, far beyond 32 bits.
        if (i % 4 != 3)
            issue.dueAt = start.addMicros(qint64(i % 90) * 24 * 3600 * 1000 * 1000);
        issue.updatedAt = ZarnDateTime::utc(2026, 1, 2, 9);
        // An empty firm name leaves the key out of the payload instead of storing an empty text.
        if (const char* firm = firms[i % 4]; *firm)
            issue.payload["company"] = firm;
        if (i % 2 == 0) {
            ProjectIssueLocation location;
            location.id = QStringLiteral("loc-%1").arg(i);
            location.sourceType = QStringLiteral("plan");
            location.label = QStringLiteral("B");
            location.payload["planNumber"] = "A-101";
            issue.locations.append(location);
            issue.legacySource = QStringLiteral("planviewer");
        }
        IssueCenterRow row;
        // The key must be put together before the next line moves the issue away. Issue 2 becomes
        // "planviewer:issue-2"; an odd one has no source, so its key starts with the colon.
        row.id = issue.legacySource + QLatin1Char(':') + issue.id;
        row.issue = std::make_shared<const ProjectIssue>(std::move(issue));
        row.kindColor = IssueCenterLogic::defectColor;
        row.comments = i % 7;
        row.attachments = i % 5;
        row.roomText = i % 6 == 0 ? QStringLiteral("EG 0.14 Küche") : QString();
        rows.push_back(std::move(row));
    }
    return rows;
}

// The rows share their issues, as the page's rows share the loaded list.
const std::vector<IssueCenterRow>& sharedRows(int count = issueCount)
{
    // Map entries keep their address when another size is added, so a reference returned earlier
    // stays valid.
    static std::map<int, std::vector<IssueCenterRow>> rows;
    auto it = rows.find(count);
    if (it == rows.end())
        it = rows.emplace(count, issueRows(count)).first;
    return it->second;
}

// The window is the parent of the view and deletes it at the end, unless the benchmark has deleted
// it before. A second open without that delete would leave the old view in the window.
struct Page {
    QWidget window;
    IssueCenterView* view = nullptr;
    QImage frame{QSize(pageWidth, pageHeight), QImage::Format_ARGB32_Premultiplied};
    Page()
    {
        window.resize(pageWidth, pageHeight);
        window.show();
        QApplication::processEvents();
    }
    void open(std::vector<IssueCenterRow> rows)
    {
        view = new IssueCenterView(&window);
        view->setGeometry(window.rect());
        // A fixed day keeps the painted rows independent of the date of the run; due dates lie on
        // both sides of it.
        view->setToday(QDate(2026, 2, 1));
        view->setRows(std::move(rows));
        view->show();
        // Showing only queues events; this delivers them, so layout and painting fall within the
        // caller's timing. The render then draws the view into the image as well.
        QApplication::processEvents();
        view->render(&frame);
    }
};

void shell_issue_center_first_fill(benchmark::State& state)
{
    Page page;
    for (auto _ : state) {
        std::vector<IssueCenterRow> rows = sharedRows(); // as handed over by the page
        QElapsedTimer timer;
        timer.start();
        page.open(std::move(rows));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // Comes after the time is recorded, so tearing the view down is not measured.
        delete page.view;
    }
}
// One iteration per repetition means that each of the seven figures comes from a new page and a
// single fill.
BENCHMARK(shell_issue_center_first_fill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// One refresh: the page's new list with one issue changed, put in by key, then a screen repainted.
void refresh(benchmark::State& state, const std::function<void(IssueCenterRow&, int)>& change)
{
    const int count = int(state.range(0));
    Page page;
    page.open(sharedRows(count));
    int resets = 0;
    // Connected after the page is open, so only resets caused by the refreshes count.
    QObject::connect(page.view->issueModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    std::vector<IssueCenterRow> next = sharedRows(count);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The change stays in `next`, so each list differs from the one shown before it in row 3
        // alone. The round starts at 1 and makes each new title different from the last.
        change(next[3], ++round);
        // setRows takes the list by move, so each round needs its own copy, made while the clock
        // is stopped.
        std::vector<IssueCenterRow> copy = next;
        state.ResumeTiming();
        page.view->setRows(std::move(copy));
        QApplication::processEvents();
        page.view->render(&page.frame);
    }
    state.counters["rows"] = page.view->issueModel()->rowCount();
    state.counters["model_resets"] = resets;
    if (resets != 0)
        state.SkipWithError("the refresh reset the list");
}

void shell_issue_center_refresh(benchmark::State& state)
{
    refresh(state, [](IssueCenterRow& row, int round) {
        // The issue is const and shared with the cached rows, so the change goes into a copy and
        // only this row is pointed at it. The other rows keep their issue pointers.
        auto issue = std::make_shared<ProjectIssue>(*row.issue);
        issue->title = QStringLiteral("Putzriss, geändert %1").arg(round);
        issue->updatedAt = issue->updatedAt.addMicros(1000);
        row.issue = std::move(issue);
    });
}
BENCHMARK(shell_issue_center_refresh)
    ->Arg(issueCount)
    ->Arg(largeIssueCount)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void shell_issue_center_refresh_new_height(benchmark::State& state)
{
    // The issue itself stays the same; the row opens in one round and closes in the next, so
    // growing and shrinking are both in the figure.
    refresh(state, [](IssueCenterRow& row, int) { row.expanded = !row.expanded; });
}
BENCHMARK(shell_issue_center_refresh_new_height)
    ->Arg(issueCount)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // The theme is set in the callback because it receives the application object, which must
    // exist before widgets are made.
    return ZarnBenchMain::run<QApplication>(
        argc, argv, [](QApplication&) { ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0); });
}
