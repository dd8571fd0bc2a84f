#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QTransform>
#include <functional>

class QPainter;

// The painted overlay of one layer at one zoom, kept as transparent tiles of a fixed size in
// device pixels on a grid anchored at the document's origin: a pan at the same zoom draws the
// tiles it has and paints only the newly exposed ones. Bounded in bytes, the tiles shown least
// recently go first; a change of zoom or device pixel ratio drops every tile.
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

    explicit OverlayTileCache(qint64 byteLimit = defaultByteLimit);

    // Draws the overlay over the exposed part (view coordinates) of the painter, whose view shows
    // the document through toView (a scale and a translation). Missing tiles are painted first,
    // adjacent ones together in one pass, so a record spanning several is painted once.
    void paint(QPainter& painter, const QRect& exposed, const QTransform& toView, double devicePixelRatio,
               const PaintArea& paintArea);

    void clear();
    // Forgets the tiles showing any part of the document area grown by viewMargin view pixels.
    void invalidate(const QRectF& documentArea, double viewMargin);

    qsizetype tileCount() const { return m_tiles.size(); }
    qint64 bytes() const { return m_bytes; }
    // Tiles painted since the cache was made: what frames had to paint instead of reuse.
    qint64 tilesPainted() const { return m_painted; }

private:
    struct Tile {
        QImage image;
        quint64 lastUse = 0;
    };
    struct Block {
        int x0, x1, y0, y1; // tile columns and rows, inclusive
    };

    void paintBlock(const Block& block, const PaintArea& paintArea);
    void evict(quint64 keepFrom);
    QHash<quint64, Tile>::iterator drop(QHash<quint64, Tile>::iterator tile);

    static constexpr qint64 tileBytes = qint64(tileSize) * tileSize * 4;

    qint64 m_limit;
    QHash<quint64, Tile> m_tiles;
    // Painted blocks are cut into tiles from here; it and the images of dropped tiles are used
    // again, since touching fresh memory costs more than painting into it.
    QImage m_scratch;
    QList<QImage> m_spare;
    qint64 m_bytes = 0;
    qint64 m_painted = 0;
    quint64 m_clock = 0;
    double m_scale = 0;
    double m_ratio = 0;
};
