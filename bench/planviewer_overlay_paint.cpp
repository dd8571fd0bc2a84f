// One frame of the plan overlays: 2,000 markups and 2,000 measurements painted over a 1600 × 1000
// view through the viewer's document → view mapping, all of them inside the view. Target: a frame
// under 16 ms, under 33 ms with mixed styles. Two scenes (the argument 0 or 1): "typical" keeps the
// records' default styles (opaque solid lines, no fill patterns) with mixed kinds and end symbols;
// "mixed" cycles every line style, end symbol and fill pattern at a stroke opacity of 0.9, the
// costliest case (translucent anti-aliased strokes cost the raster engine many times more than
// opaque ones).
//
// What each figure measures:
// - planviewer_overlay_markups / _measurements / _frame: the painters alone drawing every record
//   straight into the view, as the viewer did before its tile cache (the painters' own cost).
// - planviewer_overlay_cold_frame: the frame the viewer paints when records have just changed:
//   both layers' indexes rebuilt from the records, every tile of the view painted from the index
//   (records meeting the view only, each once) and the tiles drawn into the view.
// - planviewer_overlay_warm_still: a repaint with nothing changed: the cached tiles drawn.
// - planviewer_overlay_warm_pan: one frame of a pan at unchanged zoom and records, 24 px a frame
//   to the right and 12 px down, averaged over pans of 40 frames into parts not seen before: the
//   tiles it has are drawn, the columns and rows newly exposed are painted as they come into view.
// - planviewer_overlay_zoom_step: one frame of a zoom at unchanged records, each at a new zoom
//   (1 % apart): no tile can be reused, every visible one is painted from the index.
#include "bench_env.h"
#include "planviewer/controls/overlay_record_index.h"
#include "planviewer/controls/overlay_text.h"
#include "planviewer/controls/overlay_tile_cache.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/measurements/plan_overlay_painter.h"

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

// Both layers as the viewer keeps them: an index and a tile cache each.
struct CachedLayers {
    bool mixed = false;
    OverlayRecordIndex measurementIndex;
    OverlayRecordIndex markupIndex;
    OverlayTileCache measurementTiles;
    OverlayTileCache markupTiles;

    void rebuild()
    {
        QList<OverlayExtent> measurements;
        for (const PlanMeasurementPtr& m : scene(mixed).measurements)
            measurements.append(PlanOverlayPainter::extent(*m));
        measurementIndex.rebuild(std::move(measurements));
        QList<OverlayExtent> markups;
        for (const PlanMarkup& m : scene(mixed).markups)
            markups.append(MarkupOverlayPainter::extent(m));
        markupIndex.rebuild(std::move(markups));
        measurementTiles.clear();
        markupTiles.clear();
    }

    // One frame painted and dropped: the cache's memory is in use before timing, as in a viewer
    // that has shown its plan once (memory touched for the first time costs more than painting).
    void warmUp()
    {
        rebuild();
        QPainter p(&view());
        paint(p, toView);
    }

    void paint(QPainter& p, const QTransform& mapping)
    {
        const QRect exposed(0, 0, viewWidth, viewHeight);
        const double scale = mapping.m11();
        measurementTiles.paint(p, exposed, mapping, 1,
                               [&](QPainter& canvas, const QTransform& toCanvas, const QRectF& area) {
                                   PlanOverlayPainter::Inputs in;
                                   for (int i : measurementIndex.query(area, scale))
                                       in.measurements.append(scene(mixed).measurements[i]);
                                   in.showAllLabels = true;
                                   in.minTextPixels = OverlayText::readablePixels;
                                   PlanOverlayPainter(std::move(in), toCanvas).paint(canvas);
                               });
        markupTiles.paint(p, exposed, mapping, 1,
                          [&](QPainter& canvas, const QTransform& toCanvas, const QRectF& area) {
                              MarkupOverlayPainter::Inputs in;
                              for (int i : markupIndex.query(area, scale))
                                  in.markups.append(scene(mixed).markups[i]);
                              in.minTextPixels = OverlayText::readablePixels;
                              MarkupOverlayPainter(std::move(in), toCanvas).paint(canvas);
                          });
    }
};

void planviewer_overlay_cold_frame(benchmark::State& state)
{
    CachedLayers layers;
    layers.mixed = state.range(0) != 0;
    layers.warmUp();
    for (auto _ : state) {
        layers.rebuild();
        view().fill(Qt::white);
        QPainter p(&view());
        layers.paint(p, toView);
    }
}
BENCHMARK(planviewer_overlay_cold_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void planviewer_overlay_warm_still(benchmark::State& state)
{
    CachedLayers layers;
    layers.mixed = state.range(0) != 0;
    layers.rebuild();
    {
        QPainter p(&view());
        layers.paint(p, toView);
    }
    for (auto _ : state) {
        view().fill(Qt::white);
        QPainter p(&view());
        layers.paint(p, toView);
    }
}
BENCHMARK(planviewer_overlay_warm_still)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void planviewer_overlay_warm_pan(benchmark::State& state)
{
    CachedLayers layers;
    layers.mixed = state.range(0) != 0;
    layers.rebuild();
    int frame = 0;
    const auto mapping = [&] { return QTransform::fromTranslate(-24.0 * frame, -12.0 * frame) * toView; };
    for (auto _ : state) {
        // Every 40 frames the pan starts again from a view painted afresh (not timed), so each
        // timed frame moves into parts not seen before.
        if (frame % 40 == 0) {
            state.PauseTiming();
            frame = 0;
            layers.measurementTiles.clear();
            layers.markupTiles.clear();
            QPainter p(&view());
            layers.paint(p, mapping());
            state.ResumeTiming();
        }
        ++frame;
        view().fill(Qt::white);
        QPainter p(&view());
        layers.paint(p, mapping());
    }
}
BENCHMARK(planviewer_overlay_warm_pan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void planviewer_overlay_zoom_step(benchmark::State& state)
{
    CachedLayers layers;
    layers.mixed = state.range(0) != 0;
    layers.warmUp();
    int frame = 0;
    for (auto _ : state) {
        // Zooming in and out about the view's centre between 100 % and about 120 % of the scene's zoom.
        const int step = frame++ % 40;
        const double factor = std::pow(1.01, step < 20 ? step : 40 - step);
        const QPointF centre(viewWidth / 2.0, viewHeight / 2.0);
        const QTransform mapping = toView * QTransform::fromTranslate(-centre.x(), -centre.y()) *
                                   QTransform::fromScale(factor, factor) *
                                   QTransform::fromTranslate(centre.x(), centre.y());
        view().fill(Qt::white);
        QPainter p(&view());
        layers.paint(p, mapping);
    }
}
BENCHMARK(planviewer_overlay_zoom_step)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
