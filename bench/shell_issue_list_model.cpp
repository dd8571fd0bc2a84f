// A long list in the table's look: 20,000 issue-like rows (number, title, status chip, assignee, due
// date, cost) in a ZarnTableView of 1280 × 800. Targets: the first frame (model filled, view shown in
// the window, frame painted and rendered into an image) under 100 ms; one changed row (no reset, dataChanged for that
// row only, its repaint) under 2 ms. Scrolling one page and a refresh diff of the whole list with one change are
// reported alongside. Each figure is the median of its repetitions.
#include "bench_env.h"
#include "bench_main.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

// Measures a table view over a typed list model, from filling it to painting single changes. One
// cached set of synthetic rows feeds the benchmarks, each working on its own copy. The first-paint
// benchmark builds model and view inside its timed span; the others start from a list already
// filled, shown and painted. Signal counters on the model check how a change arrived: a changed
// row must cause no reset and touch one row, or the benchmark reports an error.
constexpr int rowCount = 20000;
constexpr int viewWidth = 1280;
constexpr int viewHeight = 800;

struct IssueListRow {
    QString id;
    int number = 0;
    QString title;
    QString status;
    ZarnTone tone = ZarnTone::neutral;
    QString assignee;
    QDate due;
    double cost = 0.0;
    // Compares all fields, so a row with a new cost is unequal to its former self although the id
    // is the same. A field added later joins the comparison by itself.
    bool operator==(const IssueListRow&) const = default;
};

class IssueListModel : public ZarnListModel<IssueListRow> {
public:
    // Number columns take two functions, one for the raw number and one for its text; the chip
    // column takes its text and its tone.
    IssueListModel()
        : ZarnListModel({
              Column::ofNumber(
                  QStringLiteral("Nr."), {.width = 70}, [](const IssueListRow& r) { return r.number; },
                  [](const IssueListRow& r) { return QString::number(r.number); }),
              Column::ofText(QStringLiteral("Titel"), {.flex = 4}, [](const IssueListRow& r) { return r.title; }),
              Column::ofChip(
                  QStringLiteral("Status"), {.width = 150}, [](const IssueListRow& r) { return r.status; },
                  [](const IssueListRow& r) { return r.tone; }),
              Column::ofText(QStringLiteral("Zuständig"), {.flex = 2},
                             [](const IssueListRow& r) { return r.assignee; }),
              Column::ofText(QStringLiteral("Fällig"), {.width = 110},
                             [](const IssueListRow& r) { return ZarnFormat::date(QVariant(r.due)); }),
              Column::ofNumber(
                  QStringLiteral("Kosten"), {.width = 130}, [](const IssueListRow& r) { return r.cost; },
                  [](const IssueListRow& r) { return ZarnFormat::money(r.cost); }),
          })
    {
    }
};

std::vector<IssueListRow> issueRows()
{
    static const char* statuses[] = {"Offen", "In Bearbeitung", "Erledigt", "Abgelehnt"};
    static const ZarnTone tones[] = {ZarnTone::critical, ZarnTone::info, ZarnTone::success, ZarnTone::neutral};
    static const char* people[] = {"Max Muster", "Erika Beispiel", "Jonas Bauer", "Lea Schmidt"};
    std::vector<IssueListRow> rows;
    rows.reserve(rowCount);
    const QDate start(2026, 1, 5);
    // Status and tone use the same index, so they always match. Row 5 is number 6, "In
    // Bearbeitung" with the info tone, due on 10 January and costing 125 × 5 + 0.5 = 625.5.
    for (int i = 0; i < rowCount; ++i)
        rows.push_back({QStringLiteral("issue-%1").arg(i), i + 1,
                        QStringLiteral("Putzriss an der Nordwand im Erdgeschoss, Achse %1").arg(i % 40),
                        QString::fromUtf8(statuses[i % 4]), tones[i % 4], QString::fromUtf8(people[i % 4]),
                        start.addDays(i % 300), 125.0 * (i % 977) + 0.5});
    return rows;
}

const std::vector<IssueListRow>& sharedRows()
{
    static const std::vector<IssueListRow> rows = issueRows();
    return rows;
}

void showAndPaint(ZarnTableView& view)
{
    view.resize(viewWidth, viewHeight);
    view.show();
    // Delivers the queued show and paint events, so that the first frame does not fall into a
    // later measurement.
    QApplication::processEvents();
}

// A page opening in the program's window: the window and its frame buffer exist already.
void shell_issue_list_first_paint(benchmark::State& state)
{
    QWidget window;
    window.resize(viewWidth, viewHeight);
    window.show();
    QApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The copy is made before the timer starts, and the first call, which builds the cached
        // rows, falls here too.
        std::vector<IssueListRow> rows = sharedRows(); // as handed over by the loader
        QElapsedTimer timer;
        timer.start();
        IssueListModel model;
        model.replaceAll(std::move(rows));
        // Declared after the model, so it is destroyed first and never outlives the model it
        // shows. It also goes before the window, which therefore does not delete it a second time.
        // Both are torn down after the time is recorded.
        ZarnTableView view(&model, &window);
        view.setGeometry(window.rect());
        view.show();
        QApplication::processEvents();
        view.render(&frame);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(shell_issue_list_first_paint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The model stands before the view because members are destroyed in reverse order: the view must
// go while its model still exists. The model is filled before the view gets it, so the view starts
// with the complete list.
struct ShownList {
    IssueListModel model;
    ZarnTableView view{nullptr};
    ShownList()
    {
        model.replaceAll(sharedRows());
        view.setModel(&model);
        showAndPaint(view);
    }
};

void shell_issue_list_scroll_page(benchmark::State& state)
{
    ShownList list;
    QScrollBar* bar = list.view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        // Jumps back to the top when a whole page no longer fits. With a page step of 20 and a
        // maximum of 100, value 90 would lead to 110 and so becomes 0.
        bar->setValue(next > bar->maximum() ? 0 : next);
        // repaint() paints at once, inside the timed loop; update() would only queue the painting.
        list.view.viewport()->repaint();
    }
    state.counters["rows"] = list.model.rowCount();
}
BENCHMARK(shell_issue_list_scroll_page)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void shell_issue_list_change_row(benchmark::State& state)
{
    ShownList list;
    int resets = 0;
    int widestChange = 0;
    QObject::connect(&list.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list.model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // Both ends are inclusive, so a change from row 5 to row 5 counts as 1
                         // and from 5 to 7 as 3. The largest span of the run is kept; without a
                         // signal it stays 0, which fails the check below as well.
                         widestChange = std::max(widestChange, to.row() - from.row() + 1);
                     });
    // A copy that carries its changes from round to round while its id stays the same.
    IssueListRow row = list.model.at(5);
    for (auto _ : state) {
        row.cost += 1.0;
        // Row 5 starts with the info tone, turns critical in the first round and then alternates
        // with success, so the chip has to be painted anew each time.
        row.tone = row.tone == ZarnTone::critical ? ZarnTone::success : ZarnTone::critical;
        list.model.changeRow(row);
        // Paints the one dirty row.
        QApplication::processEvents();
    }
    state.counters["model_resets"] = resets;
    state.counters["rows_per_change"] = widestChange;
    if (resets != 0 || widestChange != 1)
        state.SkipWithError("the change was not one row");
}
BENCHMARK(shell_issue_list_change_row)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A refresh from the database: the whole list again with one row changed, diffed by id.
void shell_issue_list_refresh_diff(benchmark::State& state)
{
    ShownList list;
    int resets = 0;
    QObject::connect(&list.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    std::vector<IssueListRow> next = sharedRows();
    for (auto _ : state) {
        state.PauseTiming();
        // Kept in `next`, so each list differs from the one before in this cost alone: 875.5, then
        // 876.5, then 877.5. The change and the copy are made with the clock stopped, as setRows
        // consumes its list.
        next[7].cost += 1.0;
        std::vector<IssueListRow> copy = next;
        state.ResumeTiming();
        list.model.setRows(std::move(copy));
        QApplication::processEvents();
    }
    // Resets are only reported here; unlike in the changed-row benchmark, they do not turn the run
    // into an error.
    state.counters["model_resets"] = resets;
}
BENCHMARK(shell_issue_list_refresh_diff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(
        argc, argv, [](QApplication&) { ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0); });
}
