// The document workspace's shared files: a reload of 10,000 markups and 2,000 records (the UI
// thread's part, taking the read lists over; target at most 20 ms), a tick with both files
// unchanged (at most 1 ms) and a save of 10,000 markups (at most 50 ms).
// With --draw: a pen stroke of 1,000 points on a 20-page PDF in the shown workspace (every frame,
// the move and its repaint, at most 16 ms) and a select tap over 2,000 markups (at most 2 ms).
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/data/issues/document_workspace_files.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/util/zarn_error.h"
#include "documents/workspace/preview_workspace_dialog.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "support/pdf_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

namespace {

// Spreads the markups over 400 documents and 20 projects. As 400 is a multiple of 20, a document
// stays within one project: document_45 always belongs to project-5. With 10,000 markups each
// document gets 25.
QList<DocumentMarkup> workspaceBenchMarkups(int count)
{
    QList<DocumentMarkup> markups;
    markups.reserve(count);
    for (int i = 0; i < count; ++i) {
        DocumentMarkup markup;
        markup.id = QStringLiteral("markup-%1").arg(1700000000000000LL + i);
        markup.projectId = QStringLiteral("project-%1").arg(i % 20);
        markup.documentId = QStringLiteral("document_%1").arg(i % 400);
        markup.revisionId = QStringLiteral("docrev_%1").arg(i % 400);
        markup.type = i % 5 == 0 ? QStringLiteral("defect") : QStringLiteral("pen");
        markup.points = {QPointF(0.125, 0.25), QPointF(0.375, 0.5), QPointF(0.625, 0.75)};
        // Every fifth markup is a defect tied to a record, counted without gaps: markup 10 points
        // to workspace-2 and is labelled "3". So 10,000 markups refer to exactly 2,000 records.
        if (i % 5 == 0) {
            markup.recordId = QStringLiteral("workspace-%1").arg(i / 5);
            markup.label = QString::number(i / 5 + 1);
        }
        markups.append(markup);
    }
    return markups;
}

// The ids workspace-0 onwards are those the defect markups refer to. Every third record is closed,
// 667 of 2,000.
QList<ordered_json> workspaceBenchRecords(int count)
{
    QList<ordered_json> records;
    for (int i = 0; i < count; ++i)
        records.append(ordered_json{{"id", QStringLiteral("workspace-%1").arg(i).toStdString()},
                                    {"projectId", "project-1"},
                                    {"type", "Mangel"},
                                    {"title", "Putzriss im Treppenhaus"},
                                    {"status", i % 3 ? "Offen" : "Geschlossen"},
                                    {"note", "Prüfen und nachbessern"}});
    return records;
}

// The order of the members matters: the store is constructed from the directory's path, so the
// directory must come first. Destruction runs the other way round, and the store is gone before
// the temporary directory is removed.
struct WorkspaceBenchFiles {
    QTemporaryDir dir;
    DocumentWorkspaceStore store{dir.path()};
    WorkspaceBenchFiles()
    {
        // Both files are written by path and not through the store's own lists, so a benchmark
        // that needs those lists filled calls reloadNow() first.
        DocumentWorkspaceFiles::write(store.markupsFile(), DocumentMarkups::toJsonList(workspaceBenchMarkups(10000)));
        DocumentWorkspaceFiles::write(store.recordsFile(), workspaceBenchRecords(2000));
    }
};

// The files are read once and the same snapshot is applied in each round. A new store per round
// starts without the lists of the round before, and building it stays outside the timer.
void BM_DocumentWorkspaceReloadOnTheUiThread(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    // What the worker reads; only taking it over runs on the UI thread.
    const DocumentWorkspaceStore::Snapshot read =
        DocumentWorkspaceStore::readChanged(files.store.markupsFile(), files.store.recordsFile(), {}, {});
    // Without both lists in the snapshot, apply() would have less to take over and the time would
    // look better than it is.
    if (!read.markups || read.markups->size() != 10000 || !read.records) {
        state.SkipWithError("files not read");
        return;
    }
    for (auto _ : state) {
        DocumentWorkspaceStore store(files.dir.path());
        QElapsedTimer timer;
        timer.start();
        store.apply(read);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_DocumentWorkspaceReloadOnTheUiThread)->Unit(benchmark::kMillisecond)->UseManualTime();

// Times the read that the reload benchmark leaves out. It is called directly on the benchmark's
// thread, and freeing the result counts as part of the iteration.
void BM_DocumentWorkspaceReadOnTheWorker(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DocumentWorkspaceStore::readChanged(files.store.markupsFile(), files.store.recordsFile(), {}, {}));
}
BENCHMARK(BM_DocumentWorkspaceReadOnTheWorker)->Unit(benchmark::kMillisecond);

// The first load makes the store know the files, and nothing writes them afterwards, so each
// reload in the loop meets them unchanged.
void BM_DocumentWorkspaceUnchangedTick(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    files.store.reloadNow();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // No event loop runs between the call and the check, so the flag is set only if reload()
        // answers before it returns. An answer that has to wait for a read leaves it false and
        // ends the benchmark with an error.
        bool answered = false;
        files.store.reload(nullptr, [&answered](bool) { answered = true; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!answered) {
            state.SkipWithError("an unchanged tick started a read");
            return;
        }
    }
}
BENCHMARK(BM_DocumentWorkspaceUnchangedTick)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_DocumentWorkspaceSave(benchmark::State& state)
{
    WorkspaceBenchFiles files;
    files.store.reloadNow();
    int round = 0;
    for (auto _ : state) {
        // A copy of an existing markup under a new id gives each timed save a real change to
        // write.
        DocumentMarkup added = files.store.markups().first();
        added.id = QStringLiteral("markup-neu-%1").arg(++round);
        files.store.addMarkup(added);
        QElapsedTimer timer;
        timer.start();
        files.store.save();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Taking the markup out again and saving is not timed. It brings the store back to 10,000,
        // so each timed save writes 10,001 markups and the file does not grow from round to round.
        files.store.removeMarkups({added.id});
        files.store.save();
    }
}
BENCHMARK(BM_DocumentWorkspaceSave)->Unit(benchmark::kMillisecond)->UseManualTime();

// Takes the times by value because it sorts them. A share picks an element without interpolation:
// of 50 times, 0.5 takes index 25 and 0.95 index 47. The index is capped at the last element, and
// an empty list gives zeros.
nlohmann::ordered_json workspaceDrawTimes(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&times](double share) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(share * double(times.size())))];
    };
    return {
        {"n", times.size()}, {"medianMs", at(0.5)}, {"p95Ms", at(0.95)}, {"maxMs", times.empty() ? 0 : times.back()}};
}

// Returns both when the condition holds and when the time is up, without telling which, so a
// caller that depends on the condition has to test it again.
void workspaceDrawSettle(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

// Follows Qt's rules for mouse events: a move names no button but reports the left one as held,
// and a release names the left button but no longer reports it as held. sendEvent() delivers at
// once, so the handler's work falls into the caller's timing, and the event may live on the stack.
void workspaceDrawMouse(QWidget* widget, QEvent::Type type, const QPointF& global)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

nlohmann::ordered_json workspaceDraw()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    // The drawing function captures i by value because it is kept in the list beyond its loop
    // round. The line ends drop by i, so the pages differ: flat on the first, 19 units lower at
    // the right on the last.
    QList<ZarnPdfFixture::Page> pages;
    for (int i = 0; i < 20; ++i)
        pages.append({QSizeF(842, 595), [i](QPainter& p) {
                          for (int line = 0; line < 40; ++line)
                              p.drawLine(QPointF(20, 20 + line * 14), QPointF(820, 20 + line * 14 + i));
                      }});
    ZarnPdfFixture::write(pdf, pages);
    const ManagedDocument document(
        QStringLiteral("plan"), QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("Plan"),
        {DocumentRevision{QStringLiteral("plan-r1"), 1, QStringLiteral("plan.pdf"), pdf, QFileInfo(pdf).size(), {}}});
    // 2,000 markups on the first page, in the file before the workspace opens.
    QList<DocumentMarkup> markups = workspaceBenchMarkups(2000);
    // Lays the markups out as a grid of 50 columns and 40 rows in page fractions, with i / 50 as a
    // whole-number division. Markup 51 starts at (0.02, 0.025) and the last one at (0.98, 0.975).
    for (qsizetype i = 0; i < markups.size(); ++i) {
        markups[i].documentId = document.id;
        markups[i].revisionId = QStringLiteral("plan-r1");
        const double x = double(i % 50) / 50.0;
        const double y = double(i / 50) / 40.0;
        markups[i].points = {QPointF(x, y), QPointF(x + 0.01, y + 0.01)};
    }
    DocumentWorkspaceStore store(dir.path());
    DocumentWorkspaceFiles::write(store.markupsFile(), DocumentMarkups::toJsonList(markups));
    store.reloadNow();
    // The dialog gets pointers to the controller and the store, so both have to outlive it; it is
    // deleted before this function returns.
    DocumentWorkspaceController controller;
    PreviewWorkspaceInputs inputs;
    inputs.document = document;
    inputs.documents = {document};
    inputs.controller = &controller;
    inputs.store = &store;
    auto* dialog = new PreviewWorkspaceDialog(inputs);
    dialog->resize(1024, 700);
    dialog->show();
    workspaceDrawSettle(
        [dialog] { return dialog->pdfMarkupViewer() && dialog->pdfMarkupViewer()->viewer()->isReady(); }, 10000);
    PdfMarkupViewer* markup = dialog->pdfMarkupViewer();
    // The wait above may have ended by its time limit, and the viewer may not exist yet, so both
    // are tested before use.
    if (!markup || !markup->viewer()->isReady())
        throw ZarnError(QStringLiteral("Das PDF wurde nicht bereit."));
    PdfViewerWidget* viewer = markup->viewer();
    viewer->goToPage(10, 0);
    // Gives the visible tiles up to ten seconds to be drawn, so that their first rendering does
    // not mix with the frames of the stroke.
    workspaceDrawSettle([viewer] { return viewer->visibleTilesComplete(); }, 10000);

    PreviewWorkspaceState& state = dialog->state();
    state.activateMarkupTool(QStringLiteral("pen"));
    QCoreApplication::processEvents();
    std::vector<double> frames;
    // Maps the stroke's progress from 0 to 1 onto page 10, the one gone to above. It runs from 0.1
    // to 0.9 of the width in a sine wave that stays between 0.05 and 0.35 of the height.
    const auto globalOf = [markup](double t) {
        return *markup->globalOf(PdfMarkupPoint{10, QPointF(0.1 + 0.8 * t, 0.2 + 0.15 * std::sin(t * 12))});
    };
    workspaceDrawMouse(viewer, QEvent::MouseButtonPress, globalOf(0));
    QElapsedTimer clock;
    // One frame is the handled move plus an immediate repaint, so the cost of a growing draft
    // shows in the later frames.
    for (int i = 1; i <= 1000; ++i) {
        clock.restart();
        workspaceDrawMouse(viewer, QEvent::MouseMove, globalOf(i / 1000.0));
        viewer->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // Read while the button is still down, as the release ends the stroke.
    const qsizetype drafted = state.draftPoints.size();
    clock.restart();
    workspaceDrawMouse(viewer, QEvent::MouseButtonRelease, globalOf(1));
    const double finishMs = double(clock.nsecsElapsed()) / 1e6;

    std::vector<double> selects;
    // The taps step through ten columns, each in the middle of a markup's width, while the height
    // grows by a sixtieth and does not always meet a row. Tap 3 at (0.305, 0.05) meets one; tap 7
    // at (0.705, 0.117) falls between two.
    for (int i = 0; i < 50; ++i) {
        clock.restart();
        state.selectPdfMarkupAt(1, QPointF(double(i % 10) / 10.0 + 0.005, double(i) / 60.0));
        selects.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    nlohmann::ordered_json out;
    out["pages"] = viewer->pageCount();
    out["draftPoints"] = drafted;
    // Counted after the stroke, so a number above the 2,000 loaded markups shows that the stroke
    // was stored.
    out["stored"] = store.markups().size();
    out["frame"] = workspaceDrawTimes(frames);
    out["finishMs"] = finishMs;
    out["selectOver"] = state.pageMarkups(1).size();
    out["select"] = workspaceDrawTimes(selects);
    out["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    // The viewer and the state belong to the dialog, so their figures are read before it goes.
    delete dialog;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    // The switch counts only as the first argument. value(1) gives an empty string when there is
    // none, so no length check is needed.
    if (app.arguments().value(1) == QLatin1String("--draw")) {
        try {
            std::printf("%s\n", workspaceDraw().dump(2).c_str());
            return 0;
        } catch (const ZarnError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
    }
    return ZarnBenchMain::runRegistered(argc, argv);
}
