#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>
#include <functional>
#include <utility>

class QPainter;
class QRegion;

// The painted overlay of one layer at one zoom, kept as transparent tiles of a fixed size in
// device pixels on a grid anchored at the document's origin: a pan at the same zoom draws the
// tiles it has and paints only the newly exposed ones. Bounded in bytes, the tiles shown least
// recently go first.
//
// A paint may be given a frame's budget: it then paints the missing tiles nearest the middle of
// the exposed part first, stops once the time is spent (the frame paints one tile at least) and
// reports the overlay as pending. Where a tile is still missing, the tiles of the zoom shown before
// are drawn scaled in its place, so a zoom shows the overlay at once and sharpens over the next
// frames. What an edit invalidated is painted again in the next paint whatever its budget: in the
// tiles kept, only the invalidated area; and the zoom shown before loses its tiles there, so
// nothing painted before an edit shows after it.
//
// Tiles sit on whole device pixels, so the overlay lies at most half a device pixel off the
// exact mapping, as the page tiles under it do.
class OverlayTileCache {
public:
    // Paints what meets documentArea into the painter (an image of the tile's device pixel
    // ratio), mapping document points through toCanvas.
    using PaintArea = std::function<void(QPainter& painter, const QTransform& toCanvas, const QRectF& documentArea)>;

    static constexpr int tileSize = 256;                   // device pixels
    static constexpr qint64 defaultByteLimit = 48ll << 20; // about five full screens

    // The time a frame has for painting missing tiles, shared by the caches it paints.
    struct Budget {
        QDeadlineTimer deadline;
        qint64 tiles = 0; // painted in the frame so far
    };

    explicit OverlayTileCache(qint64 byteLimit = defaultByteLimit);

    // Draws the overlay over the exposed part (view coordinates) of the painter, whose view shows
    // the document through toView (a scale and a translation). Missing tiles are painted first:
    // without a budget all of them, adjacent ones together in one pass, so a record spanning
    // several is painted once.
    void paint(QPainter& painter, const QRect& exposed, const QTransform& toView, double devicePixelRatio,
               const PaintArea& paintArea, Budget* budget = nullptr);

    void clear();
    // Forgets the tiles showing any part of the document area grown by viewMargin view pixels, at
    // the current zoom and the one shown before.
    void invalidate(const QRectF& documentArea, double viewMargin);

    // Worker mode, for pictures too large to paint within a frame: a paint orders the tiles it
    // lacks instead of painting them, draws what it has (the zoom shown before scaled where a
    // tile is missing, a tile an invalidation made stale until its new one comes) and workers
    // deliver the painted tiles. The grid lies on the view's device pixels, shifted by the
    // fraction of a pixel of the view's offset (the phase), so a tile's pixels are those a paint
    // of the whole view would give; a pan by whole pixels keeps the tiles.
    struct Order {
        int x = 0;
        int y = 0;
        // The tile's device pixels in canvas coordinates (document × scale × ratio + phase).
        QRect canvas;
        double scale = 0;
        double ratio = 1;
        QPointF phase;
        quint64 generation = 0;
        // What the tile is to show, as the caller keys it (0 when only invalidation counts).
        quint64 content = 0;
    };
    using Orders = std::function<void(const QList<Order>& orders)>;
    // The content key a tile needs now, from its canvas rectangle.
    using ContentOf = std::function<quint64(const QRect& canvas)>;
    void paintOrdered(QPainter& painter, const QRect& exposed, const QTransform& toView, double devicePixelRatio,
                      const Orders& orders, const ContentOf& contentOf = {});
    // Takes a painted tile; false when it comes too late (another zoom, or invalidated after its
    // order). A null image stands for a tile with nothing on it.
    bool deliver(const Order& order, QImage image);
    // Worker mode's invalidation: the tiles there stay shown and are ordered anew.
    void invalidateOrdered(const QRectF& documentArea, double viewMargin);
    // Raised with every change of zoom or phase: orders below it are of no use any more.
    quint64 zoomGeneration() const { return m_zoomGeneration; }
    // Worker mode: the phase of a view, the fraction of a device pixel its offset has.
    static QPointF phaseOf(const QTransform& toView, double devicePixelRatio);

    // The last paint left tiles of its exposed part missing.
    bool pending() const { return m_missing > 0; }
    // The mapping of the last paint.
    const QTransform& lastView() const { return m_lastView; }

    qsizetype tileCount() const { return m_tiles.size(); }
    // Tiles of the zoom shown before, kept to stand in for missing ones.
    qsizetype fallbackCount() const { return m_fallback.size(); }
    qint64 bytes() const { return m_bytes; }
    // Tiles painted since the cache was made: what frames had to paint instead of reuse.
    qint64 tilesPainted() const { return m_painted; }

private:
    struct Tile {
        QImage image;
        quint64 lastUse = 0;
        quint64 content = 0;
    };
    using Tiles = QHash<quint64, Tile>;
    struct Block {
        int x0, x1, y0, y1; // tile columns and rows, inclusive
    };

    void rezoom(double scale, double ratio, const QRectF& documentView, QPointF phase = {});
    QRect canvasSpan(const QRectF& documentArea, double viewMargin, double scale, double ratio, QPointF phase) const;
    void repaintInvalidated(const PaintArea& paintArea, Budget* budget);
    void dropSpan(Tiles& tiles, const QRect& span);
    void dropInvalidated();
    // Paints the canvas rectangle (device pixels) into the scratch image's top left.
    void paintCanvas(const QRect& canvas, const PaintArea& paintArea);
    void paintBlock(const Block& block, const PaintArea& paintArea);
    void paintBlocks(const QList<QPoint>& tiles, const PaintArea& paintArea);
    void drawFallback(QPainter& painter, const QRegion& holes, const QTransform& toView) const;
    // The stand-ins where tiles are missing, then the tiles of the span; the frame's tiles stay.
    void drawShown(QPainter& painter, const QList<QPoint>& missing, const QRect& span, QPoint shift, double ratio,
                   const QTransform& toView);
    bool urgent(int x, int y) const;
    void evict(quint64 keepFrom);
    Tiles::iterator drop(Tiles& tiles, Tiles::iterator tile);
    void dropAll(Tiles& tiles);

    static constexpr qint64 tileBytes = qint64(tileSize) * tileSize * 4;

    qint64 m_limit;
    Tiles m_tiles;
    // The zoom shown before, whose tiles stand in for missing ones until those are painted.
    Tiles m_fallback;
    double m_fallbackScale = 0;
    double m_fallbackRatio = 0;
    QPointF m_fallbackPhase;
    // Canvas rectangles (device pixels) an edit invalidated at the current zoom, and the tile spans
    // they cover: there the kept tiles are repainted and missing ones painted in the next paint.
    QList<QRect> m_invalid;
    QList<QRect> m_urgent;
    // Painted blocks are cut into tiles from here; it and the images of dropped tiles are used
    // again, since touching fresh memory costs more than painting into it.
    QImage m_scratch;
    QList<QImage> m_spare;
    qint64 m_bytes = 0;
    qint64 m_painted = 0;
    qint64 m_missing = 0;
    // What painting a tile took lately, in nanoseconds: a tile is not started when the deadline
    // comes sooner.
    double m_tileNanos = 0;
    quint64 m_clock = 0;
    double m_scale = 0;
    double m_ratio = 0;
    QPointF m_phase;
    QTransform m_lastView;
    // Worker mode: the generation of the last order per tile and the one an invalidation asks
    // for; generations count up across zooms.
    QHash<quint64, std::pair<quint64, quint64>> m_ordered; // generation, content
    QHash<quint64, quint64> m_stale;
    quint64 m_generation = 0;
    quint64 m_zoomGeneration = 0;
};
