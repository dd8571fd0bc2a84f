// The document manager page over 5,000 documents in 300 folders: a whole rebuild (counts, tree,
// filters, sort and the list model) and one search keystroke. Targets: a rebuild within 30 ms, a
// keystroke within 16 ms. Mode cards (--benchmark_filter=cards): a scroll frame of the grid over
// 5,000 cards within 16 ms, and the first paint of 500 photo cards within 300 ms, the pictures
// following on workers (their time is the counter "picturesMs").
#include "bench_env.h"
#include "bench_main.h"
#include "documents/document_items_view.h"
#include "documents/document_manager_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// Folders, documents and the page inputs carry this one id, so the generated data belongs to the
// project the page is opened for.
const QString benchProject = QStringLiteral("p1");

// Builds ten levels of 30 folders. Folders 0 to 29 have no parent and each later one hangs under
// the folder 30 places before it: folder_299 sits under folder_269 and so on up to folder_29. A
// parent stands in the list before its children.
QList<DocumentFolder> benchFolders()
{
    QList<DocumentFolder> folders;
    for (int i = 0; i < 300; ++i) {
        DocumentFolder folder;
        folder.id = QStringLiteral("folder_%1").arg(i);
        folder.projectId = benchProject;
        // 30 top folders, each level below hangs off the one before.
        if (i >= 30)
            folder.parentId = QStringLiteral("folder_%1").arg(i - 30);
        folder.name = QStringLiteral("Ordner %1").arg(i);
        folder.sortOrder = i;
        folders.append(folder);
    }
    return folders;
}

// Spreads the documents over the folders by i % 300, so folders 0 to 199 hold 17 and the rest 16.
// Revision numbers run from 1 to 4, which gives the sort by version many ties as well as
// differences. The revision path stays empty, so no file lies behind these documents.
QList<ManagedDocument> benchDocuments()
{
    QList<ManagedDocument> documents;
    for (int i = 0; i < 5000; ++i) {
        ManagedDocument document(QStringLiteral("document_%1").arg(i), benchProject,
                                 QStringLiteral("folder_%1").arg(i % 300), QStringLiteral("Dokument %1").arg(i),
                                 {DocumentRevision{QStringLiteral("docrev_%1").arg(i),
                                                   1 + i % 4,
                                                   QStringLiteral("datei_%1.pdf").arg(i),
                                                   {},
                                                   1000 + i,
                                                   {}}});
        // Documents 0, 50 and so on up to 4950 get a deletion stamp, 100 of the 5,000, so the page
        // also has deleted documents to tell apart.
        if (i % 50 == 0)
            document.deletedAt = document.createdAt;
        documents.append(document);
    }
    return documents;
}

// The lists are built once and captured by value. Each call hands out a cheap, implicitly shared
// copy, so a rebuild does not pay for making the test data, and the lambdas stay valid after this
// function returns.
DocumentManagerInputs benchInputs()
{
    DocumentManagerInputs inputs;
    inputs.projectId = benchProject;
    inputs.projectLabel = QStringLiteral("P-1 · Messung");
    const QList<DocumentFolder> folders = benchFolders();
    const QList<ManagedDocument> documents = benchDocuments();
    inputs.folders = [folders] { return folders; };
    inputs.documents = [documents] { return documents; };
    return inputs;
}

// The page is built once before the loop, so its construction is not part of the time.
void document_page_rebuild(benchmark::State& state)
{
    DocumentManagerPage page(benchInputs());
    page.resize(1280, 800);
    // Both are top folders with children (folder_30 and folder_31), so the tree has more than its
    // top level to show.
    page.state().expandedFolderIds = {QStringLiteral("folder_0"), QStringLiteral("folder_1")};
    bool byName = true;
    for (auto _ : state) {
        // Another sort each round, so the list really changes.
        page.state().sortOrder = byName ? QStringLiteral("Name") : QStringLiteral("Version");
        byName = !byName;
        page.rebuild();
    }
    // Read after the loop has ended, so the call adds nothing to the measured time.
    state.counters["visible"] = double(page.state().visibleDocuments().size());
}
BENCHMARK(document_page_rebuild)->Unit(benchmark::kMillisecond);

// The texts go round in a circle and neighbours always differ, also from "dokument 1" back to "d".
// QLineEdit emits textChanged only for a changed text, so a repeated one would measure nothing.
void document_page_keystroke(benchmark::State& state)
{
    DocumentManagerPage page(benchInputs());
    page.resize(1280, 800);
    // The lookup goes by object name and gives null when no such child exists, so this string must
    // follow the name the page sets.
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("documents.search"));
    const QStringList texts{QStringLiteral("d"), QStringLiteral("do"), QStringLiteral("dok"),
                            QStringLiteral("dokument 1")};
    int round = 0;
    for (auto _ : state)
        search->setText(texts[round++ % texts.size()]);
}
BENCHMARK(document_page_keystroke)->Unit(benchmark::kMillisecond);

void document_page_cards_scroll(benchmark::State& state)
{
    DocumentManagerInputs inputs = benchInputs();
    DocumentManagerPage page(std::move(inputs));
    page.state().chooseView(QStringLiteral("Kacheln"));
    page.resize(1280, 800);
    page.show();
    page.rebuild();
    DocumentItemsView* view = page.itemsView();
    // Pending layout work runs here, before the loop, so the first timed frame does not carry it
    // and the scroll bar has its range.
    QCoreApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();
    // Counts wheel steps of 120. The remainder wraps the position to the top: with a maximum of
    // 1000, step 9 gives 1080 and lands at 80. The lower bound of 1 keeps the remainder from
    // dividing by zero when nothing can be scrolled.
    int step = 0;
    for (auto _ : state) {
        // One frame: the grid moves by a wheel step and paints what is shown then.
        bar->setValue((step++ * 120) % std::max(1, bar->maximum()));
        // repaint() paints before it returns, while update() would only queue the paint and leave
        // it outside the iteration.
        view->viewport()->repaint();
    }
    state.counters["cards"] = double(view->model()->rowCount());
}
BENCHMARK(document_page_cards_scroll)->Unit(benchmark::kMillisecond);

// 500 documents whose picture is a 6,000 × 4,000 photo, each under its own name.
QList<ManagedDocument> photoDocuments()
{
    // The static initialiser runs once per process, so a repeated call reuses the pictures. One
    // photo is encoded and 500 links point to it, which gives 500 different paths without 500
    // large files.
    static const QString folder = [] {
        const QString dir = ZarnBenchEnv::isolatedRoot + QStringLiteral("/photos");
        QDir().mkpath(dir);
        const QString photo = dir + QStringLiteral("/photo.jpg");
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); x += 50)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        image.save(photo, "JPEG", 85);
        for (int i = 0; i < 500; ++i)
            QFile::link(photo, dir + QStringLiteral("/foto_%1.jpg").arg(i));
        return dir;
    }();
    QList<ManagedDocument> documents;
    for (int i = 0; i < 500; ++i)
        documents.append(ManagedDocument(QStringLiteral("document_%1").arg(i), benchProject, QStringLiteral("folder_0"),
                                         QStringLiteral("Foto %1").arg(i),
                                         {DocumentRevision{QStringLiteral("docrev_%1").arg(i),
                                                           1,
                                                           QStringLiteral("foto_%1.jpg").arg(i),
                                                           folder + QStringLiteral("/foto_%1.jpg").arg(i),
                                                           1,
                                                           {}}}));
    return documents;
}

void document_page_cards_first_paint(benchmark::State& state)
{
    const QList<ManagedDocument> documents = photoDocuments();
    // Declared outside the loop, so the counters report the values of the last iteration.
    double picturesMs = 0;
    int requested = 0;
    for (auto _ : state) {
        DocumentManagerInputs inputs;
        inputs.projectId = benchProject;
        inputs.documents = [documents] { return documents; };
        // Runs beside the benchmark's own timer and is not paused with it, so it covers the way
        // from building the page to the last picture.
        QElapsedTimer clock;
        clock.start();
        DocumentManagerPage page(std::move(inputs));
        page.state().chooseView(QStringLiteral("Kacheln"));
        page.resize(1280, 800);
        page.show();
        page.rebuild();
        // The grid lays its items out from the event loop, then the frame is painted.
        QCoreApplication::processEvents();
        page.repaint();
        // Waiting for the pictures is kept out of the first paint's time.
        state.PauseTiming();
        // The number of pictures still pending right after the first paint, taken before the wait
        // below brings it down to zero.
        requested = page.itemsView()->thumbnails()->pending();
        DocumentItemsView* view = page.itemsView();
        // Events are processed while waiting so that finished work can reach the page. The limit
        // of 60 seconds counts from the start of the page and ends the wait if a picture never
        // comes.
        while (view->thumbnails()->pending() > 0 && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        picturesMs = double(clock.elapsed());
        state.ResumeTiming();
    }
    state.counters["picturesMs"] = picturesMs;
    state.counters["shown"] = requested;
}
// A fixed count, as one iteration also waits for its pictures and would make the automatic choice
// of a count slow.
BENCHMARK(document_page_cards_first_paint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
