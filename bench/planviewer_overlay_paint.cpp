// One frame of the plan overlays: 2,000 markups and 2,000 measurements painted over a 1600 × 1000
// view through the viewer's document → view mapping, all of them inside the view. Target: a frame
// under 16 ms, under 33 ms with mixed styles. Two scenes (the argument 0 or 1): "typical" keeps the
// records' default styles (opaque solid lines, no fill patterns) with mixed kinds and end symbols;
// "mixed" cycles every line style, end symbol and fill pattern at a stroke opacity of 0.9, the
// costliest case (translucent anti-aliased strokes cost the raster engine many times more than
// opaque ones).
//
// What each figure measures (the cached figures go through the viewer's own pieces: the records
// shown by each layer, its index and its tile cache, with the frame budget where it says so):
// - planviewer_overlay_markups / _measurements / _frame: the painters alone drawing every record
//   straight into the view, as the viewer did before its tile cache (the painters' own cost).
// - planviewer_overlay_full_repaint: all the painting a view needs from scratch (another plan, or
//   most records changed): both layers' records followed afresh, every tile of the view painted
//   from the index in one go, without a budget. The viewer spreads this over several frames.
// - planviewer_overlay_warm_still: a repaint with nothing changed: the cached tiles drawn.
// - planviewer_overlay_warm_pan: one frame of a pan at unchanged zoom and records, 24 px a frame
//   to the right and 12 px down, averaged over pans of 40 frames into parts not seen before: the
//   tiles it has are drawn, the columns and rows newly exposed are painted as they come into view.
// - planviewer_overlay_pan_frame: the same under the budget at 96 px right and 48 down a frame;
//   "pending" is the share of frames that left tiles for the next one.
// - planviewer_overlay_edit_frame: the frame after one record was edited (a markup moved, or a
//   measurement's first point moved), the change followed first: the records compared, the areas
//   of the edited record before and after repainted in the tiles that show them ("tiles" a frame).
// - planviewer_overlay_zoom_step: one frame of a zoom at unchanged records, each at a new zoom
//   (1 % apart); x/0 paints every visible tile in the frame (no tile can be reused), x/1 paints
//   under the budget and draws the last zoom's tiles scaled where new ones are missing.
// - planviewer_overlay_zoom_until_sharp: a zoom by 25 % until every visible tile is sharp: the
//   time of all its frames, each under the budget, and how many frames ("frames").
//
// The budget is the viewer's: about 8 ms of tile painting a frame for both layers together, at
// least one tile a frame; tiles an edit touched are painted whatever it takes.
#include "bench_env.h"
#include "bench_main.h"
#include "core/plan/markup_service.h"
#include "planviewer/controls/overlay_record_index.h"
#include "planviewer/controls/overlay_text.h"
#include "planviewer/controls/overlay_tile_cache.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/measurements/plan_overlay_painter.h"
#include "planviewer/page/overlay_shown_records.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int viewWidth = 1600;
constexpr int viewHeight = 1000;
// The view shows a part of an A0 page at 60 %: document → view.
const QTransform toView = QTransform::fromTranslate(-400, -300).scale(0.6, 0.6);

struct Scene {
    QList<PlanMarkup> markups;
    QList<PlanMeasurementPtr> measurements;
};

Scene build(bool mixed)
{
    {
        Scene out;
        std::mt19937 rng(7);
        const QTransform toDocument = toView.inverted();
        std::uniform_real_distribution<double> vx(0, viewWidth), vy(0, viewHeight), d(-90, 90);
        auto docPoint = [&] { return toDocument.map(QPointF(vx(rng), vy(rng))); };
        auto near = [&](const QPointF& c) { return QPointF(c.x() + d(rng), c.y() + d(rng)); };
        const ZarnDateTime t = ZarnDateTime::local(2026, 1, 1);
        const PlanMarkupKind kinds[] = {PlanMarkupKind::rectangle, PlanMarkupKind::cloud,   PlanMarkupKind::arrow,
                                        PlanMarkupKind::line,      PlanMarkupKind::note,    PlanMarkupKind::text,
                                        PlanMarkupKind::pen,       PlanMarkupKind::ellipse, PlanMarkupKind::callout,
                                        PlanMarkupKind::height,    PlanMarkupKind::angle,   PlanMarkupKind::star};
        for (int i = 0; i < 2000; ++i) {
            const QPointF c = docPoint();
            PlanMarkup m(QString::number(i), QStringLiteral("plan.pdf"), kinds[i % 12], t, c, mixed ? 0.9 : 1.0);
            m.end = near(c);
            if (mixed) {
                m.lineStyle = static_cast<MeasurementLineStyle>(i % PlanEnum::count<MeasurementLineStyle>());
                m.fillPattern = static_cast<AreaFillPattern>(i % PlanEnum::count<AreaFillPattern>());
            }
            m.endSymbol = static_cast<EndpointSymbol>(i % PlanEnum::count<EndpointSymbol>());
            m.text = i % 3 ? QStringLiteral("Prüfen %1").arg(i) : QString();
            if (m.kind == PlanMarkupKind::pen || m.kind == PlanMarkupKind::angle)
                m.points = {near(c), c, near(c), near(c)};
            out.markups.append(m);
        }
        for (int i = 0; i < 2000; ++i) {
            const QPointF c = docPoint();
            PlanMeasurementPtr m;
            switch (i % 4) {
            case 0: {
                auto l = std::make_shared<LengthMeasurement>();
                l->start = c;
                l->end = near(c);
                l->lengthMeters = 3.25;
                l->endSymbol = EndpointSymbol::architecturalTick;
                m = l;
                break;
            }
            case 1: {
                auto a = std::make_shared<AreaMeasurement>();
                a->points = {c, near(c), near(c), near(c)};
                a->areaSquareMeters = 12.5;
                if (mixed)
                    a->fillPattern = i % 8 == 1 ? AreaFillPattern::diagonal : AreaFillPattern::solid;
                m = a;
                break;
            }
            case 2: {
                auto p = std::make_shared<PerimeterMeasurement>();
                p->points = {c, near(c), near(c)};
                p->perimeterMeters = 8.4;
                m = p;
                break;
            }
            default: {
                auto n = std::make_shared<CountMeasurement>();
                n->position = c;
                n->count = i;
                n->symbol = static_cast<CountSymbol>(i % PlanEnum::count<CountSymbol>());
                m = n;
                break;
            }
            }
            m->id = QStringLiteral("m%1").arg(i);
            if (mixed)
                m->lineStyle = static_cast<MeasurementLineStyle>(i % 3);
            out.measurements.append(m);
        }
        return out;
    }
}

const Scene& scene(bool mixed)
{
    static const Scene typical = build(false);
    static const Scene all = build(true);
    return mixed ? all : typical;
}

QImage& view()
{
    static QImage image(viewWidth, viewHeight, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void paintMarkups(QPainter& p, bool mixed)
{
    MarkupOverlayPainter::Inputs in;
    in.markups = scene(mixed).markups;
    MarkupOverlayPainter(std::move(in), toView).paint(p);
}

void paintMeasurements(QPainter& p, bool mixed, bool labels)
{
    PlanOverlayPainter::Inputs in;
    in.measurements = scene(mixed).measurements;
    in.showAllLabels = labels;
    PlanOverlayPainter(std::move(in), toView).paint(p);
}

// Argument: 0 the typical scene, 1 the mixed one.
void planviewer_overlay_markups(benchmark::State& state)
{
    const bool mixed = state.range(0) != 0;
    scene(mixed);
    for (auto _ : state) {
        view().fill(Qt::white);
        QPainter p(&view());
        paintMarkups(p, mixed);
    }
}
BENCHMARK(planviewer_overlay_markups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: scene, then whether all labels are shown.
void planviewer_overlay_measurements(benchmark::State& state)
{
    const bool mixed = state.range(0) != 0;
    scene(mixed);
    for (auto _ : state) {
        view().fill(Qt::white);
        QPainter p(&view());
        paintMeasurements(p, mixed, state.range(1) != 0);
    }
}
BENCHMARK(planviewer_overlay_measurements)->Args({0, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

// The frame of the target: both layers, all labels shown.
void planviewer_overlay_frame(benchmark::State& state)
{
    const bool mixed = state.range(0) != 0;
    scene(mixed);
    for (auto _ : state) {
        view().fill(Qt::white);
        QPainter p(&view());
        paintMeasurements(p, mixed, true);
        paintMarkups(p, mixed);
    }
}
BENCHMARK(planviewer_overlay_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both layers as the viewer keeps them: the records shown, indexed, and a tile cache each; the
// lists are the scene's, copied so that edits can change them.
struct CachedLayers {
    bool mixed = false;
    std::vector<PlanMeasurementPtr> measurementList;
    std::vector<PlanMarkup> markupList;
    OverlayShownRecords<PlanMeasurementPtr> measurements;
    OverlayShownRecords<PlanMarkup> markups;
    OverlayTileCache measurementTiles;
    OverlayTileCache markupTiles;

    explicit CachedLayers(bool mixedScene) : mixed(mixedScene)
    {
        for (const PlanMeasurementPtr& m : scene(mixed).measurements)
            measurementList.push_back(m);
        for (const PlanMarkup& m : scene(mixed).markups)
            markupList.push_back(m);
    }

    // The records followed afresh and every tile dropped, as for another plan.
    void rebuild()
    {
        measurements.clear();
        markups.clear();
        measurements.follow(measurementList, {}, {});
        markups.follow(markupList, {}, {});
        measurementTiles.clear();
        markupTiles.clear();
    }

    // The lists followed after an edit, as the viewer does on the change notice.
    void follow()
    {
        const auto apply = [](const auto& changes, OverlayTileCache& tiles) {
            if (changes.most)
                tiles.clear();
            else
                for (const OverlayExtent& area : changes.areas)
                    tiles.invalidate(area.document, area.reach);
        };
        apply(measurements.follow(measurementList, {}, {}), measurementTiles);
        apply(markups.follow(markupList, {}, {}), markupTiles);
    }

    // One frame painted and dropped: the cache's memory is in use before timing, as in a viewer
    // that has shown its plan once (memory touched for the first time costs more than painting).
    void warmUp()
    {
        rebuild();
        QPainter p(&view());
        paint(p, toView);
    }

    bool pending() const { return measurementTiles.pending() || markupTiles.pending(); }

    // A frame as the viewer paints it: with a budget both layers share its deadline.
    void paint(QPainter& p, const QTransform& mapping, bool budget = false)
    {
        OverlayTileCache::Budget frame{QDeadlineTimer(std::chrono::milliseconds(8), Qt::PreciseTimer), 0};
        OverlayTileCache::Budget* deadline = budget ? &frame : nullptr;
        const QRect exposed(0, 0, viewWidth, viewHeight);
        const double scale = mapping.m11();
        measurementTiles.paint(
            p, exposed, mapping, 1,
            [&](QPainter& canvas, const QTransform& toCanvas, const QRectF& area) {
                PlanOverlayPainter::Inputs in;
                for (int i : measurements.query(area, scale))
                    in.measurements.append(measurements.at(i));
                in.showAllLabels = true;
                in.minTextPixels = OverlayText::readablePixels;
                PlanOverlayPainter(std::move(in), toCanvas).paint(canvas);
            },
            deadline);
        markupTiles.paint(
            p, exposed, mapping, 1,
            [&](QPainter& canvas, const QTransform& toCanvas, const QRectF& area) {
                MarkupOverlayPainter::Inputs in;
                for (int i : markups.query(area, scale))
                    in.markups.append(markups.at(i));
                in.minTextPixels = OverlayText::readablePixels;
                MarkupOverlayPainter(std::move(in), toCanvas).paint(canvas);
            },
            deadline);
    }

    void frame(const QTransform& mapping, bool budget)
    {
        view().fill(Qt::white);
        QPainter p(&view());
        paint(p, mapping, budget);
    }
};

// The mapping zoomed by factor about the view's centre.
QTransform zoomedBy(double factor)
{
    const QPointF centre(viewWidth / 2.0, viewHeight / 2.0);
    return toView * QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(factor, factor) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void planviewer_overlay_full_repaint(benchmark::State& state)
{
    CachedLayers layers(state.range(0) != 0);
    layers.warmUp();
    for (auto _ : state) {
        layers.rebuild();
        layers.frame(toView, false);
    }
}
BENCHMARK(planviewer_overlay_full_repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void planviewer_overlay_warm_still(benchmark::State& state)
{
    CachedLayers layers(state.range(0) != 0);
    layers.warmUp();
    for (auto _ : state)
        layers.frame(toView, true);
}
BENCHMARK(planviewer_overlay_warm_still)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Frames of pans by dx, dy view pixels a frame. Every frames frames the pan starts again from a
// view painted afresh (not timed), so each timed frame moves into parts not seen before.
void pan(benchmark::State& state, double dx, double dy, int frames, bool budget)
{
    CachedLayers layers(state.range(0) != 0);
    layers.rebuild();
    int frame = 0;
    qint64 pendingFrames = 0;
    const auto mapping = [&] { return QTransform::fromTranslate(-dx * frame, -dy * frame) * toView; };
    for (auto _ : state) {
        if (frame % frames == 0) {
            state.PauseTiming();
            frame = 0;
            layers.measurementTiles.clear();
            layers.markupTiles.clear();
            QPainter p(&view());
            layers.paint(p, mapping());
            state.ResumeTiming();
        }
        ++frame;
        layers.frame(mapping(), budget);
        pendingFrames += layers.pending() ? 1 : 0;
    }
    if (budget)
        state.counters["pending"] = benchmark::Counter(double(pendingFrames), benchmark::Counter::kAvgIterations);
}

// 24 px a frame to the right and 12 down, every exposed tile painted in its frame.
void planviewer_overlay_warm_pan(benchmark::State& state)
{
    pan(state, 24, 12, 40, false);
}
BENCHMARK(planviewer_overlay_warm_pan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A fast pan under the budget, 96 px a frame to the right and 48 down: what a frame cannot paint
// in its time comes in the next ones.
void planviewer_overlay_pan_frame(benchmark::State& state)
{
    pan(state, 96, 48, 20, true);
}
BENCHMARK(planviewer_overlay_pan_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame after one record was edited: the change followed (records compared, the tiles of its
// areas before and after dropped) and the frame painted. Second argument: 0 a markup moved by
// 30 document units and back, each time another one; 1 a measurement's first point moved, the
// measurement replaced by a copy as the viewer's edits do.
void planviewer_overlay_edit_frame(benchmark::State& state)
{
    CachedLayers layers(state.range(0) != 0);
    const bool measurement = state.range(1) != 0;
    layers.warmUp();
    int edit = 0;
    qint64 tiles = 0;
    for (auto _ : state) {
        const QPointF delta = edit % 2 ? QPointF(-30, -20) : QPointF(30, 20);
        const size_t which = size_t((edit / 2 * 97) % 2000);
        ++edit;
        if (measurement) {
            PlanMeasurementPtr& m = layers.measurementList[which];
            PlanMeasurementPtr moved = m->copy();
            switch (moved->kind()) {
            case MeasurementKind::length:
                static_cast<LengthMeasurement&>(*moved).start += delta;
                break;
            case MeasurementKind::area:
                static_cast<AreaMeasurement&>(*moved).points[0] += delta;
                break;
            case MeasurementKind::perimeter:
                static_cast<PerimeterMeasurement&>(*moved).points[0] += delta;
                break;
            case MeasurementKind::count:
                static_cast<CountMeasurement&>(*moved).position += delta;
                break;
            }
            m = moved;
        } else {
            MarkupService::translate(layers.markupList[which], delta);
        }
        const qint64 before = layers.measurementTiles.tilesPainted() + layers.markupTiles.tilesPainted();
        layers.follow();
        layers.frame(toView, true);
        tiles += layers.measurementTiles.tilesPainted() + layers.markupTiles.tilesPainted() - before;
    }
    state.counters["tiles"] = benchmark::Counter(double(tiles), benchmark::Counter::kAvgIterations);
}
BENCHMARK(planviewer_overlay_edit_frame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Zooming in and out about the view's centre between 100 % and about 120 % of the scene's zoom,
// each frame at a new zoom (1 % apart). Second argument: 0 paints every visible tile in the frame
// (the work a zoom frame did before the budget), 1 the frame under the budget, the last zoom's
// tiles drawn scaled where new ones are missing.
void planviewer_overlay_zoom_step(benchmark::State& state)
{
    CachedLayers layers(state.range(0) != 0);
    const bool budget = state.range(1) != 0;
    layers.warmUp();
    int frame = 0;
    for (auto _ : state) {
        const int step = frame++ % 40;
        layers.frame(zoomedBy(std::pow(1.01, step < 20 ? step : 40 - step)), budget);
    }
}
BENCHMARK(planviewer_overlay_zoom_step)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// One zoom (by 25 %, to one of three zooms in turn, so neither the current nor the last zoom's
// tiles can be reused) until every visible tile is sharp: the time of all its frames, each
// under the budget, and their number.
void planviewer_overlay_zoom_until_sharp(benchmark::State& state)
{
    CachedLayers layers(state.range(0) != 0);
    layers.warmUp();
    int zoom = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        const QTransform mapping = zoomedBy(std::pow(1.25, ++zoom % 3));
        do {
            layers.frame(mapping, true);
            ++frames;
        } while (layers.pending());
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(planviewer_overlay_zoom_until_sharp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One area over a whole A1 page at zoom 4 with the densest dot pattern: only the visible cells are drawn.
void planviewer_overlay_zoomed_pattern(benchmark::State& state)
{
    auto area = std::make_shared<AreaMeasurement>();
    area->points = {{0, 0}, {2384, 0}, {2384, 1684}, {0, 1684}};
    area->fillPattern = AreaFillPattern::dotsDense;
    PlanOverlayPainter::Inputs in;
    in.measurements = {area};
    const QTransform zoomed = QTransform::fromTranslate(-3000, -2000).scale(4, 4);
    for (auto _ : state) {
        QPainter p(&view());
        PlanOverlayPainter(in, zoomed).paint(p);
    }
}
BENCHMARK(planviewer_overlay_zoomed_pattern)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
