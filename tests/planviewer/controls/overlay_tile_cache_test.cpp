#include "planviewer/controls/overlay_record_index.h"
#include "planviewer/controls/overlay_tile_cache.h"

#include "planviewer/support/overlay_image.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

using namespace OverlayImage;

namespace {

constexpr int viewW = 900;
constexpr int viewH = 600;

// Filled squares in document units, drawn as a layer's painter draws its records.
struct Squares {
    QList<QRectF> rects;

    void operator()(QPainter& p, const QTransform& toCanvas, const QRectF& area) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(20, 20, 200), 2));
        p.setBrush(QColor(200, 0, 0, 180));
        for (const QRectF& r : rects)
            if (r.adjusted(-2, -2, 2, 2).intersects(area))
                p.drawRect(toCanvas.mapRect(r));
    }
};

Squares grid()
{
    Squares s;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            s.rects.append(QRectF(x * 70 + 5, y * 60 + 7, 31.5, 22.25));
    return s;
}

// Premultiplied, as the tiles are: a tile drawn over transparency is then copied exactly.
QImage view(const std::function<void(QPainter&)>& draw)
{
    QImage image(viewW, viewH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

QImage direct(const Squares& squares, const QTransform& toView)
{
    return view([&](QPainter& p) { squares(p, toView, toView.inverted().mapRect(QRectF(0, 0, viewW, viewH))); });
}

QImage cached(OverlayTileCache& cache, const Squares& squares, const QTransform& toView)
{
    return view([&](QPainter& p) { cache.paint(p, QRect(0, 0, viewW, viewH), toView, 1, std::cref(squares)); });
}

QTransform mapping(double scale, double dx, double dy)
{
    return QTransform(scale, 0, 0, scale, dx, dy);
}

} // namespace

TEST(OverlayTileCacheTest, PanReusesTilesAndPaintsOnlyWhatComesIntoView)
{
    const Squares squares = grid();
    OverlayTileCache cache;
    const QTransform first = mapping(1.5, -40, -30);
    EXPECT_EQ(cached(cache, squares, first), direct(squares, first));
    const qint64 full = cache.tilesPainted();
    ASSERT_GT(full, 8);

    // 100 px to the left and 40 up: a column and a row of tiles at most are new.
    const QTransform panned = mapping(1.5, -140, -70);
    EXPECT_EQ(cached(cache, squares, panned), direct(squares, panned));
    const qint64 added = cache.tilesPainted() - full;
    EXPECT_GT(added, 0);
    EXPECT_LE(added, 4 + 6);

    // Back where it was: everything is in the cache.
    const qint64 before = cache.tilesPainted();
    EXPECT_EQ(cached(cache, squares, first), direct(squares, first));
    EXPECT_EQ(cache.tilesPainted(), before);
}

TEST(OverlayTileCacheTest, ZoomPaintsAtTheNewScale)
{
    Squares one;
    one.rects = {QRectF(100, 100, 50, 50)};
    OverlayTileCache cache;
    const QImage small = cached(cache, one, mapping(1.5, 0, 0)); // 150..225
    EXPECT_GT(alphaAt(small, 160, 160), 100);
    const QImage large = cached(cache, one, mapping(2, 0, 0)); // 200..300
    EXPECT_EQ(alphaAt(large, 160, 160), 0);
    EXPECT_GT(alphaAt(large, 250, 250), 100);
    EXPECT_EQ(large, direct(one, mapping(2, 0, 0)));
}

TEST(OverlayTileCacheTest, InvalidatedAreaIsRepaintedAndTheRestKept)
{
    Squares squares = grid();
    OverlayTileCache cache;
    const QTransform at = mapping(1.25, -20, -10);
    cached(cache, squares, at);
    const qint64 full = cache.tilesPainted();

    // A square moves; until its area is invalidated the cache still shows it where it was.
    const QRectF old = squares.rects[20];
    squares.rects[20].translate(30, 25);
    EXPECT_NE(cached(cache, squares, at), direct(squares, at));
    cache.invalidate(old.united(squares.rects[20]), 2);
    EXPECT_EQ(cached(cache, squares, at), direct(squares, at));
    const qint64 repainted = cache.tilesPainted() - full;
    EXPECT_GE(repainted, 1);
    EXPECT_LE(repainted, 4);

    // A change over most of the view is painted again as whole tiles.
    for (QRectF& r : squares.rects)
        r.translate(3, 2);
    cache.invalidate(QRectF(0, 0, 1200, 800), 4);
    EXPECT_EQ(cached(cache, squares, at), direct(squares, at));

    cache.clear();
    EXPECT_EQ(cache.tileCount(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(OverlayTileCacheTest, ByteLimitDropsTheTilesShownLongestAgo)
{
    const Squares squares = grid();
    const qint64 tileBytes = qint64(OverlayTileCache::tileSize) * OverlayTileCache::tileSize * 4;
    OverlayTileCache cache(tileBytes * 6);
    const QTransform first = mapping(1, 0, 0);
    cached(cache, squares, first);
    // The frame shown keeps its tiles over the limit.
    const qsizetype shown = cache.tileCount();
    EXPECT_GT(shown, 6);
    const QTransform far = mapping(1, -600, 0);
    EXPECT_EQ(cached(cache, squares, far), direct(squares, far));
    // Only the tiles of the frame just shown are left.
    EXPECT_LE(cache.tileCount(), shown + 3);
    EXPECT_EQ(cache.bytes(), cache.tileCount() * tileBytes);
    // What went first is the old view, so it is painted again.
    const qint64 before = cache.tilesPainted();
    EXPECT_EQ(cached(cache, squares, first), direct(squares, first));
    EXPECT_GT(cache.tilesPainted(), before);
}

namespace {

// A frame with no time left: it paints one missing tile, or the edited ones.
QImage hurried(OverlayTileCache& cache, const Squares& squares, const QTransform& toView)
{
    OverlayTileCache::Budget budget{QDeadlineTimer(0), 0};
    return view(
        [&](QPainter& p) { cache.paint(p, QRect(0, 0, viewW, viewH), toView, 1, std::cref(squares), &budget); });
}

// The view point of a square's middle.
QPoint middleOf(const QRectF& square, const QTransform& toView)
{
    return toView.map(square.center()).toPoint();
}

} // namespace

TEST(OverlayTileCacheTest, NewZoomShowsTheLastOneScaledUntilEveryTileIsSharp)
{
    const Squares squares = grid();
    OverlayTileCache cache;
    cached(cache, squares, mapping(1, -10, -5));
    const qint64 before = cache.tilesPainted();

    // The first frame at the new zoom paints one pass (a square of four tiles at most); the
    // squares of the others still show, from the last zoom's tiles drawn scaled, where they are
    // at the new zoom.
    const QTransform zoomed = mapping(1.3, -40, -30);
    const QImage first = hurried(cache, squares, zoomed);
    EXPECT_GE(cache.tilesPainted() - before, 1);
    EXPECT_LE(cache.tilesPainted() - before, 4);
    EXPECT_TRUE(cache.pending());
    int shown = 0;
    for (const QRectF& square : squares.rects) {
        const QPoint at = middleOf(square, zoomed);
        if (first.rect().contains(at)) {
            EXPECT_GT(alphaAt(first, at.x(), at.y()), 100) << at.x() << "," << at.y();
            ++shown;
        }
    }
    EXPECT_GT(shown, 40);

    // Each frame sharpens more; once none is pending the view is the one painted afresh.
    int frames = 1;
    QImage last = first;
    while (cache.pending() && frames < 100) {
        last = hurried(cache, squares, zoomed);
        ++frames;
    }
    EXPECT_FALSE(cache.pending());
    EXPECT_GT(frames, 2);
    EXPECT_LE(frames, cache.tilesPainted() - before);
    EXPECT_EQ(last, direct(squares, zoomed));

    // Back at the zoom before: its tiles, kept as the stand-ins, are sharp at once.
    const qint64 sharp = cache.tilesPainted();
    EXPECT_EQ(hurried(cache, squares, mapping(1, -10, -5)), direct(squares, mapping(1, -10, -5)));
    EXPECT_EQ(cache.tilesPainted(), sharp);
    EXPECT_FALSE(cache.pending());
}

TEST(OverlayTileCacheTest, ZoomFarFromTheLastShowsNoStandIns)
{
    // Strokes keep their pixel size: tiles from three times further out would show them three
    // times as thick, so the squares not yet painted at the new zoom stay empty instead.
    const Squares squares = grid();
    OverlayTileCache cache;
    cached(cache, squares, mapping(1, -10, -5));
    const QTransform zoomed = mapping(3, -40, -30);
    const QImage first = hurried(cache, squares, zoomed);
    ASSERT_TRUE(cache.pending());
    const QImage sharp = direct(squares, zoomed);
    int empty = 0;
    for (int y = 0; y < viewH; y += 7)
        for (int x = 0; x < viewW; x += 7)
            if (alphaAt(sharp, x, y) > 100 && alphaAt(first, x, y) == 0)
                ++empty;
    EXPECT_GT(empty, 100);
    for (int y = 0; y < viewH; y += 7)
        for (int x = 0; x < viewW; x += 7)
            if (alphaAt(sharp, x, y) == 0) {
                ASSERT_EQ(alphaAt(first, x, y), 0) << x << "," << y;
            }
}

TEST(OverlayTileCacheTest, EditWhileAZoomSharpensShowsNothingFromBefore)
{
    Squares squares = grid();
    OverlayTileCache cache;
    cached(cache, squares, mapping(1, 0, 0));
    const QTransform zoomed = mapping(1.25, -30, -20);
    hurried(cache, squares, zoomed);
    ASSERT_TRUE(cache.pending());

    // A square far from the middle, where the first frame painted, moves; the stand-ins there
    // showed it where it was.
    const int moved = 17;
    const QRectF old = squares.rects[moved];
    squares.rects[moved].translate(35, 30);
    cache.invalidate(old.united(squares.rects[moved]), 2);
    const qint64 before = cache.tilesPainted();
    const QImage frame = hurried(cache, squares, zoomed);
    // The edited tiles are painted in this frame, whatever its time.
    EXPECT_GE(cache.tilesPainted() - before, 1);
    const QRectF gone = zoomed.mapRect(old).adjusted(2, 2, -2, -2);
    const QRectF now = zoomed.mapRect(squares.rects[moved]);
    for (int y = int(gone.top()); y < int(gone.bottom()); ++y)
        for (int x = int(gone.left()); x < int(gone.right()); ++x)
            if (!now.adjusted(-2, -2, 2, 2).contains(x, y)) {
                ASSERT_EQ(alphaAt(frame, x, y), 0) << "stale pixel at " << x << "," << y;
            }
    EXPECT_EQ(frame.copy(now.toAlignedRect().adjusted(-3, -3, 3, 3)),
              direct(squares, zoomed).copy(now.toAlignedRect().adjusted(-3, -3, 3, 3)));

    QImage last = frame;
    for (int frames = 0; cache.pending() && frames < 100; ++frames)
        last = hurried(cache, squares, zoomed);
    EXPECT_EQ(last, direct(squares, zoomed));
}

TEST(OverlayRecordIndexTest, QueryFindsWhatAnyRecordDrawsWithinItsReach)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0, 2000), extent(0, 150), reach(0, 120);
    QList<OverlayExtent> records;
    for (int i = 0; i < 600; ++i) {
        const QPointF p(pos(rng), pos(rng));
        // Some records are single points, a few reach far (long labels).
        const QSizeF s = i % 5 == 0 ? QSizeF(0, 0) : QSizeF(extent(rng), extent(rng));
        records.append({QRectF(p, s), i % 37 == 0 ? 900.0 : reach(rng)});
    }
    OverlayRecordIndex index;
    index.rebuild(records);
    ASSERT_EQ(index.size(), records.size());
    for (int q = 0; q < 200; ++q) {
        const QRectF rect(pos(rng), pos(rng), extent(rng) * 3, extent(rng) * 2);
        const double scale = std::pow(2.0, std::uniform_real_distribution<double>(-3, 3)(rng));
        QList<int> expected;
        for (int i = 0; i < int(records.size()); ++i) {
            const double r = records[i].reach / scale;
            if (records[i].document.adjusted(-r, -r, r, r).intersects(rect))
                expected.append(i);
        }
        // Element by element: QList's own comparison hands memcmp a null pointer for an empty list.
        EXPECT_THAT(index.query(rect, scale), ::testing::ElementsAreArray(expected)) << "query " << q;
    }
    index.clear();
    EXPECT_TRUE(index.query(QRectF(0, 0, 2000, 2000), 1).isEmpty());
}

namespace {

QImage workerTile(QRgb color)
{
    QImage image(OverlayTileCache::tileSize, OverlayTileCache::tileSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(OverlayTileCacheWorkerMode, OrdersOnceDeliversByGenerationAndShowsStaleTilesUntilReplaced)
{
    OverlayTileCache cache;
    QImage target(512, 256, QImage::Format_ARGB32_Premultiplied);
    QList<OverlayTileCache::Order> orders;
    const auto collect = [&](const QList<OverlayTileCache::Order>& o) { orders += o; };
    const auto paint = [&](const QTransform& view) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        cache.paintOrdered(p, target.rect(), view, 1, collect);
    };
    // Offset 10.25: the grid is shifted by 10 whole pixels and a phase of 0.25.
    const QTransform view(1, 0, 0, 1, 10.25, 0);
    paint(view);
    ASSERT_EQ(orders.size(), 3) << "tile columns -1, 0 and 1 of row 0";
    for (const auto& o : std::as_const(orders))
        EXPECT_EQ(o.phase, QPointF(0.25, 0));
    EXPECT_TRUE(cache.pending());
    const QList<OverlayTileCache::Order> first = std::exchange(orders, {});
    paint(view);
    EXPECT_TRUE(orders.isEmpty()) << "ordered once";
    for (const auto& o : first)
        EXPECT_TRUE(cache.deliver(o, workerTile(0xFFFF0000)));
    paint(view);
    EXPECT_FALSE(cache.pending());
    EXPECT_EQ(target.pixel(100, 100), 0xFFFF0000u);

    // An edit: the tile stays shown and is ordered again; the old painting no longer counts.
    cache.invalidateOrdered(QRectF(100, 100, 5, 5), 0);
    paint(view);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(target.pixel(100, 100), 0xFFFF0000u);
    const auto before = std::find_if(first.begin(), first.end(), [&](const auto& o) { return o.x == orders[0].x; });
    ASSERT_NE(before, first.end());
    EXPECT_FALSE(cache.deliver(*before, workerTile(0xFF00FF00)));
    EXPECT_TRUE(cache.deliver(orders[0], workerTile(0xFF0000FF)));
    paint(view);
    EXPECT_EQ(target.pixel(100, 100), 0xFF0000FFu);
    orders.clear();

    // A pan by a fraction of a pixel is another grid: what was ordered before comes too late.
    const quint64 generation = cache.zoomGeneration();
    paint(QTransform(1, 0, 0, 1, 10.5, 0));
    EXPECT_GT(cache.zoomGeneration(), generation);
    EXPECT_FALSE(cache.deliver(first[0], workerTile(0xFF00FF00)));
    EXPECT_EQ(orders.size(), 3);
}

} // namespace
