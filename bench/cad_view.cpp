// The CAD viewer page on the 64 MB test drawing (about a million entities): from `open` to the
// ready page with its first picture, every tile delivered (target at most 2 s).
//   bench_core cad_view --open [F.dxf]   opens F (default the 64 MB drawing) once as the viewer
//                                        does and prints {"ms": …, "segments": …, "peakRssMb": …}
//   bench_core cad_view --frames [F.dxf] the canvas at 1600 × 1000 on F: the first complete frame
//                                        at fit (target ≤ 200 ms), pans of 40 px (p95 ≤ 16 ms), a
//                                        1.2× zoom step and a layer switched off (every frame
//                                        ≤ 16 ms, sharp within 300 ms), 3,000 texts in view and a
//                                        move preview of 100,000 segments following the pointer
//                                        (frames ≤ 16 ms); tile memory (under 200 MB)
//   bench_core cad_view --hover [F.dxf]  the canvas widget at 1600 × 1000: pointer moves with the
//                                        distance tool's snapping, each with its repaint (≤ 4 ms)
//   bench_core cad_view --pick [F.dxf]   select clicks with their repaint (≤ 5 ms) and a Shift box
//                                        over a quarter of the drawing until its highlight is on
//                                        screen (≤ 150 ms)
//   bench_core cad_view --edit [F.dxf]   the move tool on 100,000 selected entities: from the
//                                        target click to the repainted frame with every tile and
//                                        the highlight (≤ 150 ms), and its undo (≤ 150 ms)
//   bench_core cad_view --save [F.dxf]   1,000 edits (deletes, moves, new lines) on F, then
//                                        "Speichern unter …" as DXF: from the target chosen to the
//                                        message "Gespeichert: …" (target ≤ 2 s)
//   bench_core cad_view --panels         a drawing of 10,000 layers: keystrokes in the layer
//                                        filter with the list's repaint (≤ 16 ms each), and the
//                                        markups panel over 2,000 markups to its first frame (≤ 30 ms)
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "cad/cad_canvas.h"
#include "cad/cad_panels.h"
#include "cad/cad_viewer_page.h"
#include "cad/painting/cad_painter.h"
#include "cad/painting/cad_tiled_painter.h"
#include "core/cad/cad_edit_session.h"
#include "core/cad/cad_markup_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_task.h"
#include "support/cad_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// Writes the test drawing on the first call and hands the same path to later callers. Both statics
// live until the process ends, so the temporary directory and its file stay there for each mode
// and iteration that asks for them.
const QString& cadViewGross()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("gross.dxf"));
        QSaveFile file(p);
        // The size is about 67 million bytes, built in memory and written through a temporary file
        // that commit() renames. A short write or failed commit therefore leaves no half drawing
        // under the final name.
        const QByteArray bytes = CadFixture::gross(64 * 1024 * 1024);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            std::fprintf(stderr, "Die Datei %s konnte nicht geschrieben werden.\n", qPrintable(p));
        return p;
    }();
    return path;
}

// Opens the page over a window and waits for its drawing and first picture; the milliseconds.
qint64 cadViewOpenOnce(QWidget& window, const QString& path, qint64* segments = nullptr)
{
    // The clock starts before the page exists, so building the page counts as part of the opening.
    QElapsedTimer timer;
    timer.start();
    // A QPointer, because the loop below runs events and one of them may destroy the page. The
    // pointer then turns null, and both conditions test it before use.
    QPointer<CadViewerPage> page =
        CadViewerPage::open(&window, CadViewerArgs{QDir::tempPath(), path, std::nullopt, QString()}, [] {});
    // Ready once the fitted drawing is on screen: every tile of the first frame delivered.
    const auto ready = [&] {
        if (!page || !page->state()->scene() || !page->state()->fitted())
            return false;
        const auto* canvas = page->findChild<CadCanvas*>();
        // Asking for pending tiles alone would not do: before the first paint there may be nothing
        // pending although nothing is on screen. At least one painted tile rules that out.
        return canvas && canvas->tiles().tilesPainted() > 0 && !canvas->tiles().pending();
    };
    // Ends the wait at once on an error, a missing converter or a vanished page, instead of using
    // up the 60 s.
    const auto failed = [&] { return !page || page->state()->error() || page->state()->converterMissing(); };
    while (!ready() && !failed() && timer.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() returns as soon as the queue is empty, so the short sleep keeps this
        // loop from spinning and taking a processor from the workers that load and paint.
        if (!ready() && !failed())
            QThread::msleep(1);
    }
    // Read before the checks and the teardown, so neither counts as opening time.
    const qint64 ms = timer.elapsed();
    if (!ready())
        throw ZarnError(QStringLiteral("Die Zeichnung wurde nicht geöffnet: %1")
                            .arg(page ? page->state()->error().value_or(QStringLiteral("?")) : QStringLiteral("?")));
    // Read while the page still lives, since the scene is reached through its state.
    if (segments)
        *segments = page->state()->scene()->segmentCount();
    // The page goes first, then its background work is waited for, so that nothing left over from
    // this opening runs into the timing of the next one.
    delete page;
    ZarnAsync::waitForIdle();
    return ms;
}

void BM_CadViewOpenGross64MB(benchmark::State& state)
{
    // Fetched before the loop, so writing the 64 MB file is not part of a measured iteration.
    const QString& path = cadViewGross();
    QWidget window;
    window.resize(1024, 700);
    window.show();
    for (auto _ : state) {
        const qint64 ms = cadViewOpenOnce(window, path);
        // The library expects seconds: 1,850 ms are passed on as 1.85. Teardown stays out because
        // the value comes from cadViewOpenOnce and not from the loop's own clock.
        state.SetIterationTime(double(ms) / 1000.0);
    }
    state.counters["peakRssMb"] = ZarnBenchMemory::peakRssMb();
}
// UseManualTime makes the report use the times set in the loop. The count is fixed at three, so
// the library does not choose its own number of these long openings.
BENCHMARK(BM_CadViewOpenGross64MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Frames of the tiled canvas as the interface thread has them: the deliveries of the workers,
// then the paint; one frame every 16 ms.
struct CadFrameRun {
    // Stands before the image because members are initialised in the order of declaration, and the
    // image takes its size from here.
    const QSize size{1600, 1000};
    // Held by reference, with in.scene pointing at the same object: the scene must outlive the
    // run, and a layer switched off by the caller shows in the next frame.
    CadScene& scene;
    CadTiledPainter tiles;
    QImage image{size, QImage::Format_RGB32};
    CadPaintInput in;
    qint64 peakBytes = 0;

    explicit CadFrameRun(CadScene& s) : scene(s)
    {
        in.scene = &scene;
        fit(1);
    }

    void fit(double zoom)
    {
        // Pixels per drawing unit, the smaller ratio of the two axes so that both fit, with 20 px
        // free at each edge at zoom 1. A drawing of 3120 × 960 units gives min(1560 / 3120, 960 /
        // 960) = 0.5.
        in.scale = zoom * std::min((size.width() - 40) / (scene.maxX() - scene.minX()),
                                   (size.height() - 40) / (scene.maxY() - scene.minY()));
        const QPointF c((scene.minX() + scene.maxX()) / 2, (scene.minY() + scene.maxY()) / 2);
        // Puts the drawing's centre on the image's centre. Drawing y points up and image y down,
        // so x maps to offset.x + x · scale but y to offset.y − y · scale, hence the differing
        // signs.
        in.offset = QPointF(size.width() / 2.0 - c.x() * in.scale, size.height() / 2.0 + c.y() * in.scale);
    }

    // The interface thread's processor time of the frames: on a loaded machine the wall time
    // also holds the waits for a processor.
    std::vector<double> cpu;

    static double threadCpuMs()
    {
        // The clock counts the calling thread alone and starts at no useful zero, so just the
        // difference of two readings means anything. Worker threads do not show up in it.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    // One frame's milliseconds.
    double frame()
    {
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = threadCpuMs();
        // Events run first and inside the timing: tiles that workers have delivered are taken in
        // here and can already appear in the paint below.
        QApplication::processEvents(QEventLoop::AllEvents);
        {
            // The inner scope ends the painter before the processor time is read, so finishing the
            // painting is counted too.
            QPainter p(&image);
            tiles.paint(p, in, size);
        }
        // One entry for each frame, those of settle() included. Callers that want their own frames
        // take as many entries from the end as they have just made.
        cpu.push_back(threadCpuMs() - cpu0);
        peakBytes = std::max(peakBytes, tiles.bytes());
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // Frames every 16 ms until the picture is sharp: its milliseconds; frame times into times.
    double settle(std::vector<double>* times = nullptr, qint64 limitMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        // Paints at least once, because a change of view or scene is noticed by the paint, and
        // pending() tells something about it afterwards.
        do {
            QElapsedTimer slot;
            slot.start();
            const double ms = frame();
            if (times)
                times->push_back(ms);
            // Leaves before the rest of the slot is waited out, so a picture that is sharp at once
            // is reported with its frame time and not with 16 ms.
            if (!tiles.pending())
                break;
            // Fills up the slot: after a frame of 5 ms about 11 ms remain for events, while a
            // frame over 16 ms is followed directly by the next. Deliveries handled here are not
            // in the frame times but do count in the returned total.
            while (slot.elapsed() < 16)
                QApplication::processEvents(QEventLoop::AllEvents, 2);
        } while (clock.elapsed() < limitMs);
        // Also reached when the limit runs out with tiles still pending. The result is then
        // roughly limitMs, with no other sign of it.
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

// Nearest rank on a sorted copy, so the caller's order stays. With 30 values ceil(28.5) − 1 = 28
// picks the second largest. With fewer than 20 values the result is the maximum.
double cadP95(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(0.95 * double(v.size())) - 1))];
}

double cadMax(const std::vector<double>& v)
{
    // max_element of an empty vector gives end(), which must not be dereferenced.
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double cadRound(double v)
{
    // One decimal: 12.34 becomes 123.4, then 123, then 12.3.
    return std::round(v * 10) / 10;
}

// Runs its steps on one scene and one CadFrameRun, so view, tiles and peak memory carry over from
// step to step. A step that changes the view or a layer decides what the next one starts from;
// keep that in mind when reordering them.
nlohmann::ordered_json cadViewFrames(const QString& path)
{
    CadScene scene = CadScene::open(path);
    nlohmann::ordered_json out;
    out["segments"] = scene.segmentCount();
    out["texts"] = scene.texts().size();
    CadFrameRun run(scene);
    // The painter is new and holds no tiles yet, so this covers the whole way to a complete
    // picture at fit.
    out["firstFrameMs"] = cadRound(run.settle());

    // Pans of 40 px at fit and at 4×: the frames' own time, tiles arriving in between.
    for (const double zoom : {1.0, 4.0}) {
        run.fit(zoom);
        // Starts the pans from a complete picture, so their times hold just the tiles that the
        // movement brings in.
        run.settle();
        std::vector<double> times;
        for (int i = 0; i < 60; ++i) {
            // Thirty steps to the right and thirty back: the view travels 1,200 px and ends where
            // it began, returning over ground it has already shown.
            run.in.offset += QPointF(i < 30 ? 40 : -40, 0);
            QElapsedTimer slot;
            slot.start();
            times.push_back(run.frame());
            // Keeps the 16 ms rhythm outside the measured frame and lets deliveries arrive in
            // between, as a user's panning would.
            while (slot.elapsed() < 16)
                QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        const std::string key = zoom == 1 ? "panFit" : "pan4x";
        // The processor times also hold the settling frames, so just the last 60, those of the
        // pans, are taken.
        out[key] = {{"p95Ms", cadRound(cadP95(times))},
                    {"maxMs", cadRound(cadMax(times))},
                    {"cpuMaxMs", cadRound(cadMax(std::vector<double>(run.cpu.end() - 60, run.cpu.end())))}};
    }

    // A zoom step of 1.2 about the middle.
    run.fit(1);
    run.settle();
    {
        const QPointF m(run.size.width() / 2.0, run.size.height() / 2.0);
        // The drawing point under the middle, by the inverse of the mapping in fit(). With the new
        // scale the offset is chosen so that this point stays put: at offset 100 and scale 2, x =
        // 800 is drawing 350; at scale 2.4 the offset becomes 800 − 840 = −40.
        const QPointF w((m.x() - run.in.offset.x()) / run.in.scale, (run.in.offset.y() - m.y()) / run.in.scale);
        run.in.scale *= 1.2;
        run.in.offset = QPointF(m.x() - w.x() * run.in.scale, m.y() + w.y() * run.in.scale);
        std::vector<double> times;
        // The zoom is not timed by itself. Its cost appears in the first frame that settle()
        // paints with the new scale, and that frame is in times as well.
        const double sharp = run.settle(&times);
        out["zoom12"] = {
            {"maxFrameMs", cadRound(cadMax(times))},
            {"cpuMaxMs", cadRound(cadMax(std::vector<double>(run.cpu.end() - qsizetype(times.size()), run.cpu.end())))},
            {"sharpMs", cadRound(sharp)}};
    }

    // The layer with the most segments switched off.
    {
        // Counts segments per layer over the batches. A batch whose layer number is negative or
        // beyond the layer list is left out, as it has no slot here.
        std::vector<qint64> perLayer(scene.layers().size());
        for (const CadBatch& b : scene.batches())
            if (b.layer >= 0 && size_t(b.layer) < perLayer.size())
                perLayer[size_t(b.layer)] += b.segmentCount();
        // The first of the largest if several tie. The list of layers must not be empty, since the
        // index is used on it directly.
        const int layer = int(std::max_element(perLayer.begin(), perLayer.end()) - perLayer.begin());
        scene.setLayerVisible(layer, false);
        std::vector<double> times;
        const double sharp = run.settle(&times);
        out["layerOff"] = {
            {"layer", scene.layers()[size_t(layer)].name.toStdString()},
            {"segments", perLayer[size_t(layer)]},
            {"maxFrameMs", cadRound(cadMax(times))},
            {"cpuMaxMs", cadRound(cadMax(std::vector<double>(run.cpu.end() - qsizetype(times.size()), run.cpu.end())))},
            {"sharpMs", cadRound(sharp)}};
        // Shown again and settled, so the later steps work on the full drawing with its tiles in
        // place.
        scene.setLayerVisible(layer, true);
        run.settle();
    }

    // The drawing with 3,000 texts of 6 pixels over the fitted view: 2,500 are drawn; then pans.
    {
        // Read from the file anew, because the texts have to go into the drawing before a scene is
        // built from it. The first scene stays as it is.
        DxfDrawing drawing = DxfReader::readFile(path);
        const double fitScale = run.in.scale;
        const double w = drawing.maxX - drawing.minX, h = drawing.maxY - drawing.minY;
        // Texts refer to their entity by index. Each round appends one text and one entity, so
        // text i belongs to entity first + i; adding one without the other would shift the rest.
        const qint64 first = qint64(drawing.entities.size());
        for (int i = 0; i < 3000; ++i) {
            DxfText t;
            t.entity = first + i;
            // A grid of 60 columns and 50 rows, each text starting from the middle of its cell.
            // Text 61 is in column 1, row 1, at 1.5 / 60 of the width and 1.5 / 50 of the height.
            // The row relies on the integer division i / 60.
            t.x = drawing.minX + w * ((i % 60) + 0.5) / 60;
            t.y = drawing.minY + h * ((i / 60) + 0.5) / 50;
            t.height = 6 / fitScale;
            t.text = QStringLiteral("T%1").arg(i);
            t.layer = QStringLiteral("Text");
            drawing.texts.push_back(t);
            drawing.entities.push_back(DxfEntityRef{});
        }
        CadScene texted = CadScene::build(std::move(drawing));
        // A run of its own with an empty painter, so the first sharp picture includes painting
        // each tile it needs.
        CadFrameRun textRun(texted);
        const double sharp = textRun.settle();
        std::vector<double> times;
        for (int i = 0; i < 30; ++i) {
            textRun.in.offset += QPointF(i < 15 ? 40 : -40, 0);
            QElapsedTimer slot;
            slot.start();
            times.push_back(textRun.frame());
            while (slot.elapsed() < 16)
                QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        out["texts3000"] = {
            {"textsDrawn", textRun.tiles.textsDrawn()},
            {"firstSharpMs", cadRound(sharp)},
            {"p95Ms", cadRound(cadP95(times))},
            {"maxMs", cadRound(cadMax(times))},
            {"cpuMaxMs", cadRound(cadMax(std::vector<double>(textRun.cpu.end() - 30, textRun.cpu.end())))}};
        // Takes the larger of the two peaks; they are not added up.
        run.peakBytes = std::max(run.peakBytes, textRun.peakBytes);
    }

    // 100,000 selected segments at fit and their move preview following the pointer.
    {
        run.fit(1);
        run.settle();
        CadEditSession session(scene);
        const double cx = (scene.minX() + scene.maxX()) / 2, cy = (scene.minY() + scene.maxY()) / 2;
        // Searches for a box about the middle with enough segments. Half the side starts at 1/64
        // of the width and grows by a quarter before each query: a width of 640 gives 12.5, then
        // 15.6 and so on. The search ends at the full width even with fewer than 100,000, so the
        // report states the count reached.
        double half = (scene.maxX() - scene.minX()) / 64;
        std::vector<float> segments;
        while (segments.size() / 4 < 100000 && half < scene.maxX() - scene.minX()) {
            half *= 1.25;
            segments = session.selectionSegments(scene.entitiesInRect(cx - half, cy - half, cx + half, cy + half));
        }
        // Four floats make one segment. The list is moved into a shared constant vector, so
        // 100,000 segments are handed over without a copy, and `segments` is not to be used
        // afterwards.
        run.in.selectionSegments = std::make_shared<const std::vector<float>>(std::move(segments));
        run.in.tool = CadTool::move;
        // The highlight standing still is timed by itself, before the offset is set, so that its
        // cost does not mix with that of the preview.
        const double selectedSharp = run.settle();
        run.in.moveOffset = QPointF(0, 0);
        const double previewSharp = run.settle();
        std::vector<double> times;
        for (int i = 0; i < 60; ++i) {
            // The offset is in drawing units, so pixels are divided by the scale. The preview goes
            // 3 px and 2 px further with each frame, up to 177 px and 118 px in the last.
            run.in.moveOffset = QPointF(i * 3 / run.in.scale, i * 2 / run.in.scale);
            QElapsedTimer slot;
            slot.start();
            times.push_back(run.frame());
            while (slot.elapsed() < 16)
                QApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        out["moveSelection"] = {{"segments", run.in.selectionSegments->size() / 4},
                                {"selectionSharpMs", cadRound(selectedSharp)},
                                {"previewSharpMs", cadRound(previewSharp)},
                                {"p95Ms", cadRound(cadP95(times))},
                                {"maxMs", cadRound(cadMax(times))},
                                {"cpuMaxMs", cadRound(cadMax(std::vector<double>(run.cpu.end() - 60, run.cpu.end())))}};
    }
    out["peakTileMb"] = cadRound(double(run.peakBytes) / (1 << 20));
    out["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    return out;
}

// The canvas widget alone over a loaded state, fitted and with every tile of its first picture.
struct CadCanvasRun {
    // Declared before the canvas and so destroyed after it, since the canvas works on this state.
    CadViewerState state;
    std::unique_ptr<CadCanvas> canvas;

    explicit CadCanvasRun(const QString& path) : state(CadViewerArgs{QDir::tempPath(), path, std::nullopt, {}}, nullptr)
    {
        state.load();
        QElapsedTimer clock;
        clock.start();
        // Loading goes on while events are processed, so this loop has to run them until a scene
        // or an error appears.
        while (!state.scene() && !state.error() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!state.scene())
            throw ZarnError(QStringLiteral("Die Zeichnung wurde nicht geöffnet: %1").arg(state.error().value_or("?")));
        // The state is a member, so the shared pointer gets a deleter that does nothing; a normal
        // one would free memory it does not own. The canvas keeps the member's address, so the run
        // must stay where it was built.
        canvas = std::make_unique<CadCanvas>(std::shared_ptr<CadViewerState>(&state, [](CadViewerState*) {}));
        // Sized before it is shown, so that the fit happens at the measured 1600 × 1000.
        canvas->resize(1600, 1000);
        canvas->show();
        // The clock was not restarted: loading and fitting share the 60 s.
        while (!state.fitted() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    }

    // Repaints until no tile is missing and the highlight is there: the milliseconds.
    double settle()
    {
        QElapsedTimer clock;
        clock.start();
        do {
            // repaint() paints before it returns, unlike update(), which would merely queue it.
            // The conditions below therefore speak of the picture just painted.
            canvas->repaint();
            if (!canvas->tiles().pending() && !state.selectionPending())
                break;
            // Lets finished tiles and the selection's result come in before the next paint. After
            // 20 s the loop gives up and the time so far is returned.
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        } while (clock.elapsed() < 20000);
        return double(clock.nsecsElapsed()) / 1e6;
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        // Qt names the button that caused the event, which a move does not have. `buttons` is the
        // state after the event: the left button for a press, none for its release, and the left
        // one again for moves during a drag.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, mods);
        // Delivered directly and not through the queue, so the canvas has handled the event when
        // this returns and callers can time it.
        QApplication::sendEvent(canvas.get(), &event);
    }
};

nlohmann::ordered_json cadTimes(std::vector<double> times)
{
    // Sorts its own copy, as the median needs it. With an even count the upper of the two middle
    // values is taken: index 200 of 400. The result is an object to which callers add further
    // keys.
    std::sort(times.begin(), times.end());
    return {{"n", times.size()},
            {"medianMs", cadRound(times.empty() ? 0 : times[times.size() / 2])},
            {"p95Ms", cadRound(cadP95(times))},
            {"maxMs", cadRound(cadMax(times))}};
}

nlohmann::ordered_json cadViewHover(const QString& path)
{
    CadCanvasRun run(path);
    run.state.setTool(CadTool::distance);
    std::vector<double> times;
    int snapped = 0;
    for (int i = 0; i < 400; ++i) {
        // Steps that scatter the points over the canvas in the same way on each run, 20 px clear
        // of the edges: i = 50 gives 20 + 290 = 310 and 20 + 730 = 750. Jumps this wide keep one
        // move from profiting from the last one's place.
        const QPointF at(20 + (i * 37) % 1560, 20 + (i * 53) % 960);
        QElapsedTimer clock;
        clock.start();
        run.send(QEvent::MouseMove, at, Qt::NoButton);
        run.canvas->repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Counted so that the report shows how many of the moves really found a point to snap to.
        snapped += run.state.snapped() ? 1 : 0;
        // Outside the timing, so that what a move left in the queue is cleared before the next.
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    nlohmann::ordered_json out;
    out["segments"] = run.state.scene()->segmentCount();
    out["hover"] = cadTimes(times);
    out["hover"]["snapped"] = snapped;
    out["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    return out;
}

nlohmann::ordered_json cadViewPick(const QString& path)
{
    CadCanvasRun run(path);
    run.state.setTool(CadTool::select);
    std::vector<double> clicks;
    std::vector<double> states;
    int hits = 0;
    for (int i = 0; i < 100; ++i) {
        const QPointF at(20 + (i * 131) % 1560, 20 + (i * 97) % 960);
        QElapsedTimer clock;
        clock.start();
        // Press and release at the same point make a click, without Shift.
        run.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        run.send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        // Same clock, read twice: here after the handlers alone, below with the repaint added. The
        // first value is contained in the second.
        states.push_back(double(clock.nsecsElapsed()) / 1e6);
        run.canvas->repaint();
        clicks.push_back(double(clock.nsecsElapsed()) / 1e6);
        hits += run.state.selection().isEmpty() ? 0 : 1;
        // Not timed. Without it the highlight of this click could still be under way during the
        // next one.
        run.settle();
    }
    // Clears the last click's selection, so that entities and highlight reported for the box come
    // from the box alone.
    run.state.setSelection({});
    run.settle();

    // A quarter of the drawing: its upper left quarter.
    const CadScene& scene = *run.state.scene();
    // Drawing y points up, so the upper left corner is minX with maxY. The drag ends in the middle
    // of the drawing.
    const QPointF from = run.state.screen({scene.minX(), scene.maxY()});
    const QPointF to = run.state.screen({(scene.minX() + scene.maxX()) / 2, (scene.minY() + scene.maxY()) / 2});
    run.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ShiftModifier);
    // Eight equal moves, the last one exactly on `to`. The drag itself is not timed, as the clock
    // starts just before the release.
    for (int i = 1; i <= 8; ++i)
        run.send(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton, Qt::ShiftModifier);
    QElapsedTimer clock;
    clock.start();
    run.send(QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ShiftModifier);
    const double selectedMs = double(clock.nsecsElapsed()) / 1e6;
    // Waits for the selection's highlight as well as for the tiles, so the reading below is the
    // moment when both are on screen.
    run.settle();
    const double highlightedMs = double(clock.nsecsElapsed()) / 1e6;

    nlohmann::ordered_json out;
    out["segments"] = scene.segmentCount();
    out["click"] = cadTimes(clicks);
    out["click"]["hits"] = hits;
    out["click"]["withoutPaint"] = cadTimes(states);
    out["box"] = {{"entities", run.state.selection().size()},
                  {"segments", run.state.selectionSegments()->size() / 4},
                  {"selectedMs", cadRound(selectedMs)},
                  {"highlightedMs", cadRound(highlightedMs)}};
    out["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    return out;
}

nlohmann::ordered_json cadViewEdit(const QString& path)
{
    CadCanvasRun run(path);
    const CadScene& scene = *run.state.scene();
    // A box about the middle that holds at least 100,000 entities.
    const double cx = (scene.minX() + scene.maxX()) / 2, cy = (scene.minY() + scene.maxY()) / 2;
    // Widens a box as in the frames run, but counts entities instead of segments. Here too it may
    // stop at the full width with fewer than 100,000.
    double half = (scene.maxX() - scene.minX()) / 64;
    std::vector<qint32> ids;
    while (ids.size() < 100000 && half < scene.maxX() - scene.minX()) {
        half *= 1.25;
        ids = scene.entitiesInRect(cx - half, cy - half, cx + half, cy + half);
    }
    run.state.setTool(CadTool::select);
    // The set drops duplicates, so the size check after each move holds only as long as the query
    // names an entity once.
    run.state.setSelection(QSet<qint32>(ids.begin(), ids.end()));
    run.settle();

    std::vector<double> moves;
    std::vector<double> moveStates;
    std::vector<double> undos;
    std::vector<double> undoStates;
    for (int round = 0; round < 3; ++round) {
        // Chosen anew in each round, because a completed move is expected to return to the select
        // tool.
        run.state.setTool(CadTool::move);
        const QPointF base(800, 500);
        // The first click sets the base point. The second, on the target, carries out the move and
        // is the one that is timed.
        run.send(QEvent::MouseButtonPress, base, Qt::LeftButton);
        run.send(QEvent::MouseButtonRelease, base, Qt::NoButton);
        run.settle();
        // Another distance in each round: 40, 47 and 54 px to the right, 25 px down.
        const QPointF target = base + QPointF(40 + round * 7, 25);
        run.send(QEvent::MouseMove, target, Qt::NoButton);
        // The preview at the target is finished before the clock starts, so its tiles do not count
        // as part of the move.
        run.settle();
        QElapsedTimer clock;
        clock.start();
        run.send(QEvent::MouseButtonPress, target, Qt::LeftButton);
        run.send(QEvent::MouseButtonRelease, target, Qt::NoButton);
        moveStates.push_back(double(clock.nsecsElapsed()) / 1e6);
        run.settle();
        moves.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Makes sure that a move was measured at all: the tool must have returned to select with
        // the selection still complete. Otherwise the times would be worthless, and the run ends
        // with an error.
        if (run.state.tool() != CadTool::select || run.state.selection().size() != qsizetype(ids.size()))
            throw ZarnError(QStringLiteral("Die Verschiebung hat die Auswahl nicht behalten."));

        clock.restart();
        // Besides being measured, the undo puts the entities back, so that each round starts from
        // the same drawing.
        run.state.undo();
        undoStates.push_back(double(clock.nsecsElapsed()) / 1e6);
        run.settle();
        undos.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    nlohmann::ordered_json out;
    out["segments"] = scene.segmentCount();
    out["selected"] = ids.size();
    out["highlightSegments"] = run.state.selectionSegments()->size() / 4;
    out["move"] = cadTimes(moves);
    out["move"]["withoutPaint"] = cadTimes(moveStates);
    out["undo"] = cadTimes(undos);
    out["undo"]["withoutPaint"] = cadTimes(undoStates);
    out["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    return out;
}

// Answers the save dialog with its target and notes when the message comes.
struct CadSaveBenchHost : CadViewerHost {
    // Must be set before saveAs() is called, as askSaveAs answers with it straight away.
    QString target;
    QStringList toasts;
    void askLeave(const QString&, const QString&, std::function<void(CadLeaveChoice)> answer) override
    {
        // Answers at once without a dialog; a run with nobody at the screen would otherwise wait
        // for ever.
        answer(CadLeaveChoice::stay);
    }
    void toast(const QString& text) override { toasts << text; }
    void leave() override {}
    void askSaveAs(const CadSaveAsRequest&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(target);
    }
};

nlohmann::ordered_json cadViewSave(const QString& path)
{
    // The order of these three matters: the state holds a pointer to the host and works with this
    // directory, so it is declared last and destroyed first.
    QTemporaryDir out;
    CadSaveBenchHost host;
    CadViewerState state(CadViewerArgs{out.path(), path, std::nullopt, {}}, &host);
    state.load();
    QElapsedTimer open;
    open.start();
    while (!state.scene() && !state.error() && open.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!state.scene())
        throw ZarnError(QStringLiteral("Die Zeichnung wurde nicht geöffnet: %1").arg(state.error().value_or("?")));
    CadEditSession& session = *state.session();
    // Entity numbers are i · base / 1000, worked out in 64 bits because the product can exceed 32.
    // With a base of 1,000,000 the deletes take 0 to 399,000 and the moves 400,000 to 699,000.
    // From 1,000 entities on the numbers are distinct, so no move hits a deleted entity.
    const qint32 base = session.baseCount();
    // 1,000 steps spread over the drawing: 400 deletes, 300 moves, 300 new lines.
    for (int i = 0; i < 400; ++i)
        session.remove({qint32(qint64(i) * base / 1000)});
    for (int i = 400; i < 700; ++i)
        session.move({qint32(qint64(i) * base / 1000)}, 10, 5);
    // Upright lines of 100 units, one unit apart, on a layer of their own.
    for (int i = 0; i < 300; ++i)
        session.addPolyline({{double(i), 0}, {double(i), 100}}, QStringLiteral("ZARNOVA"));
    // The edits went straight to the session, past the state, so the state is told of them before
    // it saves.
    state.notifyEdited();
    host.target = QDir(out.path()).filePath(QStringLiteral("gross_ZARNOVA.dxf"));
    std::vector<double> saves;
    for (int round = 0; round < 3; ++round) {
        // Emptied for each round; otherwise the message of an earlier save could pass for this
        // one's.
        host.toasts.clear();
        QElapsedTimer clock;
        clock.start();
        state.saveAs();
        // The host answers inside saveAs(), so the wait here is for the writing and not for a
        // choice of target. The three rounds write to the same file.
        while (state.saving() && clock.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        saves.push_back(double(clock.nsecsElapsed()) / 1e6);
        // A round counts just when the last message reports success. If none came, value(-1) gives
        // an empty string for the error text instead of reading past the list.
        if (host.toasts.isEmpty() || !host.toasts.back().startsWith(QStringLiteral("Gespeichert: ")))
            throw ZarnError(QStringLiteral("Die Zeichnung wurde nicht gespeichert: %1")
                                .arg(host.toasts.value(host.toasts.size() - 1)));
    }
    nlohmann::ordered_json result;
    result["segments"] = state.scene()->segmentCount();
    result["changes"] = session.changeCount();
    result["message"] = host.toasts.back().toStdString();
    result["writtenMb"] = cadRound(double(QFileInfo(host.target).size()) / (1024.0 * 1024.0));
    result["save"] = cadTimes(saves);
    result["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    return result;
}

// 10,000 layers of one line each, named "Layer 00000" … in a millimetre drawing.
QString cadPanelsDrawing(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("layers.dxf"));
    QByteArray records;
    for (int i = 0; i < 10000; ++i) {
        // A grid of 100 × 100 short lines, 10 units apart: layer 1234 starts at x = 120, y = 340.
        // The end is made by appending ".5" to the same digits, giving 120.5 and 340.5. The
        // zero-padded number makes the names equally long.
        const QByteArray y = QByteArray::number((i % 100) * 10), x = QByteArray::number((i / 100) * 10);
        records += "0\nLINE\n8\nLayer " + QByteArray::number(i).rightJustified(5, '0') + "\n10\n" + x + "\n20\n" + y +
                   "\n11\n" + x + ".5\n21\n" + y + ".5\n";
    }
    QSaveFile file(path);
    // DXF is a sequence of pairs, a group code on one line and its value on the next. The header
    // sets the unit, and the entities need no table of layers before them.
    const QByteArray bytes = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                             records + "0\nENDSEC\n0\nEOF\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ZarnError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(path));
    return path;
}

nlohmann::ordered_json cadViewPanels()
{
    QTemporaryDir dir;
    const QString path = cadPanelsDrawing(dir);
    {
        // 2,000 markups of the drawing, stored before the page opens.
        ZarnConnection& db = ZarnDatabase::instance().database();
        // One transaction for all 2,000, so there is one commit instead of one for each. They are
        // keyed by the drawing's path, the same one the page opens. Kinds rotate, each third
        // markup has text, and the times are a minute apart.
        db.transaction([&](ZarnExecutor& tx) {
            for (int i = 0; i < 2000; ++i)
                CadMarkupRepository::save(
                    tx,
                    CadMarkup(CadMarkup::newId(), QString(), ZarnDatabase::pathKey(path), QStringLiteral("layers.dxf"),
                              CadMarkupKinds::all[size_t(i) % CadMarkupKinds::all.size()], CadMarkup::defaultColor,
                              {double(i), double(i), double(i + 50), double(i + 30)},
                              i % 3 ? QString() : QStringLiteral("Markierung Nummer %1 mit etwas Text").arg(i),
                              QStringLiteral("Bauleitung"),
                              ZarnDateTime::fromMicrosSinceEpoch(1741334700000000LL + qint64(i) * 60000000LL, false)));
        });
    }
    QWidget window;
    window.resize(1024, 700);
    window.show();
    QPointer<CadViewerPage> page =
        CadViewerPage::open(&window, CadViewerArgs{QDir::tempPath(), path, std::nullopt, QString()}, [] {});
    QElapsedTimer wait;
    wait.start();
    // Ends on a fitted drawing, an error, a vanished page or after 60 s; the check below tells
    // whether there is a scene.
    while (page && !(page->state()->scene() && page->state()->fitted()) && !page->state()->error() &&
           wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!page || !page->state()->scene())
        throw ZarnError(QStringLiteral("Die Zeichnung wurde nicht geöffnet."));
    // Valid until the page is deleted, so the counts are copied out before that.
    CadViewerState& state = *page->state();
    // The opening's tiles and repaints end before the first keystroke is timed.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Found by its object name, which must stay the same in the layer panel. The list is found by
    // its type.
    auto* filter = page->findChild<QLineEdit*>(QStringLiteral("cad.layers.filter"));
    auto* layers = page->findChild<CadLayerListView*>();
    if (!filter || !layers)
        throw ZarnError(QStringLiteral("Der Layerbereich fehlt."));
    // Typed in, then taken back letter by letter: narrowing and widening the list.
    const QString typed = QStringLiteral("layer 012");
    // Three rounds of nine letters in and nine out give 54 times. Apart from case, the full text
    // begins 100 layer names, 01200 to 01299.
    std::vector<double> keys;
    const auto key = [&](const std::function<void()>& change) {
        QElapsedTimer clock;
        clock.start();
        change();
        // Painted at once; a queued update might be merged with others and escape the timing.
        layers->viewport()->repaint();
        // Whatever the keystroke left queued counts too.
        QApplication::processEvents();
        keys.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    for (int round = 0; round < 3; ++round) {
        for (const QChar c : typed)
            key([&] { filter->insert(QString(c)); });
        // As many steps back as letters typed, so the filter is empty again for the next round.
        for (qsizetype i = 0; i < typed.size(); ++i)
            key([&] { filter->backspace(); });
    }
    const qsizetype used = qsizetype(state.usedLayers().size());

    // The markups panel's first frame: built over the state's 2,000 markups, laid out and painted.
    const qsizetype markups = state.markups().size();
    std::vector<double> panels;
    for (int i = 0; i < 5; ++i) {
        // A new host each time, so each panel is built, laid out and painted from nothing. The
        // panel is its child and is deleted with it at the end of the round.
        QWidget host;
        host.resize(CadMarkupPanel::panelWidth, 640);
        QElapsedTimer clock;
        clock.start();
        auto* panel = new CadMarkupPanel(page->state(), &host);
        panel->resize(CadMarkupPanel::panelWidth, 640);
        host.show();
        host.repaint();
        // The list's viewport is a widget of its own, so it is repainted explicitly before the
        // clock is read.
        panel->list()->viewport()->repaint();
        panels.push_back(double(clock.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }
    delete page;
    ZarnAsync::waitForIdle();
    nlohmann::ordered_json out;
    out["layers"] = used;
    out["filterKey"] = cadTimes(keys);
    // Each keystroke of the last round in order: typed in, then taken back.
    nlohmann::ordered_json last = nlohmann::ordered_json::array();
    // The last 18 of the 54 values. They come from `keys` itself, which is still in typing order
    // because cadTimes sorted a copy.
    for (size_t i = keys.size() - size_t(2 * typed.size()); i < keys.size(); ++i)
        last.push_back(cadRound(keys[i]));
    out["filterKey"]["lastRoundMs"] = last;
    out["markups"] = markups;
    out["markupPanelFirstFrame"] = cadTimes(panels);
    out["peakRssMb"] = ZarnBenchMemory::peakRssMb();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which chooses its platform when it is constructed.
    ZarnBenchMain::offscreenUnlessNamed();
    QApplication app(argc, argv);
    // Taken from the application, which has already removed the options meant for Qt, and without
    // the program name. value(0) gives an empty string when nothing is left, so no mode matches.
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    // Handled apart from the other modes, as it builds its own drawing and takes no file.
    if (mode == QLatin1String("--panels")) {
        try {
            std::printf("%s\n", cadViewPanels().dump(2).c_str());
            return 0;
        } catch (const ZarnError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
    }
    if (mode == QLatin1String("--frames") || mode == QLatin1String("--hover") || mode == QLatin1String("--pick") ||
        mode == QLatin1String("--edit") || mode == QLatin1String("--save")) {
        try {
            // The large drawing is written only if no file was named.
            const QString path = args.size() > 1 ? args[1] : cadViewGross();
            const nlohmann::ordered_json out = mode == QLatin1String("--frames")  ? cadViewFrames(path)
                                               : mode == QLatin1String("--hover") ? cadViewHover(path)
                                               : mode == QLatin1String("--edit")  ? cadViewEdit(path)
                                               : mode == QLatin1String("--save")  ? cadViewSave(path)
                                                                                  : cadViewPick(path);
            std::printf("%s\n", out.dump(2).c_str());
            return 0;
        } catch (const ZarnError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
    }
    // Without one of the modes above the arguments go to the benchmark library, which runs what is
    // registered.
    if (args.value(0) != QLatin1String("--open"))
        return ZarnBenchMain::runRegistered(argc, argv);
    try {
        QWidget window;
        window.resize(1024, 700);
        window.show();
        qint64 segments = 0;
        const qint64 ms = cadViewOpenOnce(window, args.size() > 1 ? args[1] : cadViewGross(), &segments);
        // The casts match %lld on platforms where qint64 is another type than long long.
        std::printf("{\"ms\": %lld, \"segments\": %lld, \"peakRssMb\": %.1f}\n", static_cast<long long>(ms),
                    static_cast<long long>(segments), ZarnBenchMemory::peakRssMb());
        return 0;
    } catch (const ZarnError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
