/*
 * Draws plan overlays from square tiles kept in canvas device pixels, so panning moves finished
 * images instead of painting records again. Two routes fill the same tile set: paint draws absent
 * tiles at once or within a budget, while paintOrdered hands out orders that deliver later
 * answers. Both end in drawShown, which fills holes with scaled tiles of another zoom and then
 * evicts by last use. An edit is reported through invalidate for the first route and
 * invalidateOrdered for the second. rezoom swaps or drops the tile sets when the zoom changes, and
 * m_bytes has to follow each image stored or dropped.
 */
#include "planviewer/controls/overlay_tile_cache.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegion>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The column fills the high 32 bits and the row the low 32. The casts through quint32 stop a
// negative row from sign-extending over the column: (-1, 2) becomes 0xFFFFFFFF00000002.
quint64 keyOf(int x, int y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

// Going back through qint32 restores the sign, so tiles left of or above the document origin
// survive the round trip.
int columnOf(quint64 key)
{
    return int(qint32(quint32(key >> 32)));
}

int rowOf(quint64 key)
{
    return int(qint32(quint32(key)));
}

// Tile columns or rows covering the device pixels [from, to).
std::pair<int, int> tileSpan(double from, double to)
{
    const double t = OverlayTileCache::tileSize;
    // The returned last index is inclusive. With tile size t, [0, t) gives {0, 0} and [0, t + 1)
    // gives {0, 1}; floor instead of truncation puts -1 into tile -1, not tile 0.
    return {int(std::floor(from / t)), int(std::ceil(to / t)) - 1};
}

// The tiles covering a canvas rectangle, as columns and rows.
QRect spanOf(const QRect& canvas)
{
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 to get the exclusive
    // end tileSpan expects.
    const auto [x0, x1] = tileSpan(canvas.left(), double(canvas.right()) + 1);
    const auto [y0, y1] = tileSpan(canvas.top(), double(canvas.bottom()) + 1);
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// The document square of tile x, y at factor device pixels per document unit, on a grid shifted
// by phase device pixels.
QRectF documentTile(int x, int y, double factor, QPointF phase = {})
{
    const double t = OverlayTileCache::tileSize;
    return QRectF((x * t - phase.x()) / factor, (y * t - phase.y()) / factor, t / factor, t / factor);
}

// A tile without an image costs nothing; any other counts as a full tile of four bytes per pixel,
// whatever the image itself reports.
qint64 bytesOf(const QImage& image)
{
    return image.isNull() ? 0 : qint64(OverlayTileCache::tileSize) * OverlayTileCache::tileSize * 4;
}

} // namespace

OverlayTileCache::OverlayTileCache(qint64 byteLimit) : m_limit(byteLimit) {}

// The zoom itself is kept, so the next paint at the same scale simply finds its tiles absent.
// Raising the zoom generation makes deliver refuse orders still under way, as they carry a lower
// number.
void OverlayTileCache::clear()
{
    dropAll(m_tiles);
    dropAll(m_fallback);
    m_invalid.clear();
    m_urgent.clear();
    m_ordered.clear();
    m_stale.clear();
    // Tiles ordered before are of no use now.
    m_zoomGeneration = ++m_generation;
    m_missing = 0;
}

OverlayTileCache::Tiles::iterator OverlayTileCache::drop(Tiles& tiles, Tiles::iterator tile)
{
    // The bytes are taken off before the image is moved out, because a moved-from image would
    // count as empty. Spare images are therefore not part of m_bytes.
    m_bytes -= bytesOf(tile->image);
    // Kept for the next tiles painted, up to half the limit.
    if (!tile->image.isNull() && qint64(m_spare.size() + 1) * tileBytes <= m_limit / 2)
        m_spare.append(std::move(tile->image));
    return tiles.erase(tile);
}

void OverlayTileCache::dropAll(Tiles& tiles)
{
    for (auto it = tiles.begin(); it != tiles.end();)
        it = drop(tiles, it);
}

// Walks whichever is smaller, the span or the tile set: a span of 100 × 100 cells against 300
// tiles visits the 300 tiles. The product is taken in 64 bits since a large area far zoomed in can
// exceed an int.
void OverlayTileCache::dropSpan(Tiles& tiles, const QRect& span)
{
    if (qint64(span.width()) * span.height() > tiles.size()) {
        for (auto it = tiles.begin(); it != tiles.end();) {
            if (span.contains(columnOf(it.key()), rowOf(it.key())))
                it = drop(tiles, it);
            else
                ++it;
        }
        return;
    }
    for (int y = span.top(); y <= span.bottom(); ++y)
        for (int x = span.left(); x <= span.right(); ++x) {
            const auto it = tiles.find(keyOf(x, y));
            if (it != tiles.end())
                drop(tiles, it);
        }
}

// Turns a document area into the canvas pixels it may touch, widened by the margin plus one view
// pixel and rounded outwards. With scale 2, ratio 1.5, margin 3 and no phase, document x from 10
// to 20 becomes 30 - 6 = 24 up to 60 + 6 - 1 = 65.
QRect OverlayTileCache::canvasSpan(const QRectF& documentArea, double viewMargin, double scale, double ratio,
                                   QPointF phase) const
{
    const QRectF box = documentArea.normalized();
    const double f = scale * ratio;
    const double margin = (viewMargin + 1) * ratio;
    // Converting a double outside the range of int is undefined. The limit of 1e9 also keeps the
    // width of the resulting rectangle, at most 2e9, within an int.
    const auto at = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    return QRect(
        QPoint(at(std::floor(box.left() * f + phase.x() - margin)), at(std::floor(box.top() * f + phase.y() - margin))),
        QPoint(at(std::ceil(box.right() * f + phase.x() + margin)) - 1,
               at(std::ceil(box.bottom() * f + phase.y() + margin)) - 1));
}

// Records an edit for the next paint; current tiles are not touched here. The grid is taken
// without a phase, unlike in invalidateOrdered.
void OverlayTileCache::invalidate(const QRectF& documentArea, double viewMargin)
{
    if (m_fallbackScale > 0)
        dropSpan(m_fallback, spanOf(canvasSpan(documentArea, viewMargin, m_fallbackScale, m_fallbackRatio, {})));
    // No zoom has been shown yet, so there is no canvas to mark.
    if (!(m_scale > 0))
        return;
    QRect canvas = canvasSpan(documentArea, viewMargin, m_scale, m_ratio, {});
    // Overlapping areas (a record's before and after a small move) are painted once.
    for (qsizetype i = 0; i < m_invalid.size();)
        if (m_invalid[i].intersects(canvas)) {
            canvas |= m_invalid.takeAt(i);
            // The grown rectangle may now reach ones already passed, so the search starts over. It
            // ends because each union takes one rectangle off the list.
            i = 0;
        } else {
            ++i;
        }
    m_invalid.append(canvas);
    // Kept apart from m_invalid, which only repairs existing tiles: an absent tile in this span is
    // painted at the next paint even when the budget has run out.
    m_urgent.append(spanOf(canvas));
    // Many edits between two paints: one rectangle holding them all.
    for (QList<QRect>* list : {&m_invalid, &m_urgent})
        if (list->size() > 32) {
            // The bounding rectangle may cover places no edit touched. That costs extra painting
            // but loses no edit.
            QRect all;
            for (const QRect& r : std::as_const(*list))
                all |= r;
            *list = {all};
        }
}

// The rectangles are in canvas pixels of the current zoom, so they have to be used up before
// m_scale or m_ratio changes.
void OverlayTileCache::dropInvalidated()
{
    for (const QRect& canvas : std::as_const(m_invalid))
        dropSpan(m_tiles, spanOf(canvas));
    m_invalid.clear();
}

// Repairs existing tiles in place: the edited part is painted once into the scratch image and its
// rows are copied into each tile it crosses. Absent tiles are left to paint, which must therefore
// look for missing tiles only after this call.
void OverlayTileCache::repaintInvalidated(const PaintArea& paintArea, Budget* budget)
{
    for (const QRect& canvas : std::as_const(m_invalid)) {
        // The kept tiles there, and the part of the rectangle they show.
        const QRect span = spanOf(canvas);
        QList<QPoint> kept;
        QRect part;
        const auto take = [&](int x, int y) {
            kept.append(QPoint(x, y));
            // part grows to the bounds of what the kept tiles show, so an edit reaching far
            // outside them does not enlarge the painting.
            part |= QRect(x * tileSize, y * tileSize, tileSize, tileSize).intersected(canvas);
        };
        if (qint64(span.width()) * span.height() > m_tiles.size()) {
            for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
                if (span.contains(columnOf(it.key()), rowOf(it.key())))
                    take(columnOf(it.key()), rowOf(it.key()));
        } else {
            for (int y = span.top(); y <= span.bottom(); ++y)
                for (int x = span.left(); x <= span.right(); ++x)
                    if (m_tiles.contains(keyOf(x, y)))
                        take(x, y);
        }
        if (kept.isEmpty())
            continue;
        // A large area is painted again as whole tiles, the way missing ones are.
        if (qint64(part.width()) * part.height() > 16ll * tileSize * tileSize) {
            dropSpan(m_tiles, span);
            continue;
        }
        paintCanvas(part, paintArea);
        const int rowBytes = 4;
        for (const QPoint& t : std::as_const(kept)) {
            const QRect tile(t.x() * tileSize, t.y() * tileSize, tileSize, tileSize);
            const QRect copied = tile.intersected(part);
            QImage& image = m_tiles.find(keyOf(t.x(), t.y()))->image;
            // Both offsets start from the copied rectangle, once relative to the tile and once to
            // part. If part begins 10 pixels right of the tile's left edge, writing starts at byte
            // 40 of the tile row and reading at byte 0 of the scratch row.
            for (int line = 0; line < copied.height(); ++line)
                std::memcpy(image.scanLine(copied.top() - tile.top() + line) + (copied.left() - tile.left()) * rowBytes,
                            m_scratch.constScanLine(copied.top() - part.top() + line) +
                                (copied.left() - part.left()) * rowBytes,
                            size_t(copied.width()) * rowBytes);
            // A patched tile counts as a whole one in the budget, so the guaranteed first tile in
            // paint is no longer granted after a repair.
            ++m_painted;
            if (budget)
                ++budget->tiles;
        }
    }
    m_invalid.clear();
}

bool OverlayTileCache::urgent(int x, int y) const
{
    return std::any_of(m_urgent.begin(), m_urgent.end(), [&](const QRect& r) { return r.contains(x, y); });
}

void OverlayTileCache::rezoom(double scale, double ratio, const QRectF& documentView, QPointF phase)
{
    // What an edit left to repaint is dropped, so that the stand-ins show nothing from before it.
    dropInvalidated();
    // These spans count tiles of the old grid and would point at other places in the new one.
    m_urgent.clear();
    if (scale == m_fallbackScale && ratio == m_fallbackRatio && phase == m_fallbackPhase) {
        // Back at the zoom shown before: its tiles are sharp again.
        std::swap(m_tiles, m_fallback);
        std::swap(m_scale, m_fallbackScale);
        std::swap(m_ratio, m_fallbackRatio);
        std::swap(m_phase, m_fallbackPhase);
        return;
    }
    // The set showing more of the view stands in while the new zoom is painted: the tiles of the
    // last zoom, or those of the one before when a zoom in steps had little time for each.
    const auto covered = [&](const Tiles& tiles, double f, QPointF p) {
        double area = 0;
        for (auto it = tiles.begin(); it != tiles.end(); ++it) {
            if (it->image.isNull())
                continue;
            const QRectF part = documentTile(columnOf(it.key()), rowOf(it.key()), f, p).intersected(documentView);
            area += part.width() * part.height();
        }
        return area;
    };
    // After quick steps from 1 to 1.1 to 1.2, the set of 1.1 may cover a tenth of the view and
    // that of 1 the whole; the set of 1 then stays. On a tie the more recent zoom wins.
    if (m_fallback.isEmpty() || covered(m_tiles, m_scale * m_ratio, m_phase) >=
                                    covered(m_fallback, m_fallbackScale * m_fallbackRatio, m_fallbackPhase)) {
        dropAll(m_fallback);
        std::swap(m_tiles, m_fallback);
        m_fallbackScale = m_scale;
        m_fallbackRatio = m_ratio;
        m_fallbackPhase = m_phase;
    } else {
        dropAll(m_tiles);
    }
    m_scale = scale;
    m_ratio = ratio;
    m_phase = phase;
}

void OverlayTileCache::paint(QPainter& painter, const QRect& exposed, const QTransform& toView, double devicePixelRatio,
                             const PaintArea& paintArea, Budget* budget)
{
    // Only m11 is read, so the transform is taken to scale both axes alike without rotation.
    const double scale = toView.m11();
    const double ratio = devicePixelRatio;
    if (!(scale > 0) || !(ratio > 0) || exposed.isEmpty())
        return;
    if (scale != m_scale || ratio != m_ratio)
        rezoom(scale, ratio, toView.inverted().mapRect(QRectF(exposed)));
    m_lastView = toView;
    // Canvas device pixels (document × scale × ratio) appear at view device pixels plus shift.
    const QPoint shift(qRound(toView.dx() * ratio), qRound(toView.dy() * ratio));
    const auto [x0, x1] = tileSpan(exposed.left() * ratio - shift.x(), (exposed.right() + 1) * ratio - shift.x());
    const auto [y0, y1] = tileSpan(exposed.top() * ratio - shift.y(), (exposed.bottom() + 1) * ratio - shift.y());

    // Comes after rezoom, as the rectangles belong to the current zoom, and before the search
    // below, as it may drop tiles.
    repaintInvalidated(paintArea, budget);
    QList<QPoint> edited, missing;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!m_tiles.contains(keyOf(x, y)))
                (urgent(x, y) ? edited : missing).append(QPoint(x, y));
    paintBlocks(edited, paintArea);
    if (budget)
        budget->tiles += edited.size();
    if (!budget) {
        paintBlocks(missing, paintArea);
        missing.clear();
    } else {
        // Nearest the middle of the exposed part first.
        const QPointF middle = QRectF(exposed).center() * ratio - QPointF(shift) - QPointF(0.5, 0.5) * tileSize;
        const auto distance = [&](const QPoint& tile) {
            const QPointF d = QPointF(tile) * tileSize - middle;
            return d.x() * d.x() + d.y() * d.y();
        };
        std::sort(missing.begin(), missing.end(),
                  [&](const QPoint& a, const QPoint& b) { return distance(a) < distance(b); });
        // A square of four missing tiles is painted in one pass when the time allows: records
        // reaching over tile edges are then painted once, not up to four times.
        const QSet<quint64> wanted = [&] {
            QSet<quint64> keys;
            for (const QPoint& tile : std::as_const(missing))
                keys.insert(keyOf(tile.x(), tile.y()));
            return keys;
        }();
        QElapsedTimer clock;
        for (const QPoint& tile : std::as_const(missing)) {
            // An earlier square may already have painted this tile.
            if (m_tiles.contains(keyOf(tile.x(), tile.y())))
                continue;
            // Clearing the lowest bit finds the even corner of the square the tile belongs to, for
            // negative indices too: 5 gives 4 and -3 gives -4.
            const int qx = tile.x() & ~1;
            const int qy = tile.y() & ~1;
            const bool square = wanted.contains(keyOf(qx, qy)) && wanted.contains(keyOf(qx + 1, qy)) &&
                                wanted.contains(keyOf(qx, qy + 1)) && wanted.contains(keyOf(qx + 1, qy + 1)) &&
                                !m_tiles.contains(keyOf(qx, qy)) && !m_tiles.contains(keyOf(qx + 1, qy)) &&
                                !m_tiles.contains(keyOf(qx, qy + 1)) && !m_tiles.contains(keyOf(qx + 1, qy + 1));
            // What a square takes against one tile, about: the reach around it is shared.
            constexpr double squareCost = 2.5;
            const qint64 left = budget->deadline.remainingTimeNSecs();
            const bool first = budget->tiles == 0;
            // Needs a measured tile time, so the very first measurement comes from a single tile.
            // At 2 ms per tile a square asks for 5 ms; with 3 ms left a single tile is painted
            // instead.
            const bool fourFit = square && m_tileNanos > 0 && left >= qint64(m_tileNanos * squareCost);
            // The frame's first tile is painted whatever the time, so that every frame gets on.
            if (!fourFit && !first && left < qint64(m_tileNanos))
                break;
            clock.start();
            if (fourFit)
                paintBlock({qx, qx + 1, qy, qy + 1}, paintArea);
            else
                paintBlock({tile.x(), tile.x(), tile.y(), tile.y()}, paintArea);
            // A square's time is divided by its assumed cost to give the time of one tile. The
            // running average leans on the past: 4 ms before and 8 ms now give 5 ms.
            const double took = double(clock.nsecsElapsed()) / (fourFit ? squareCost : 1);
            m_tileNanos = m_tileNanos > 0 ? 0.75 * m_tileNanos + 0.25 * took : took;
            budget->tiles += fourFit ? 4 : 1;
        }
        missing.erase(std::remove_if(missing.begin(), missing.end(),
                                     [&](const QPoint& t) { return m_tiles.contains(keyOf(t.x(), t.y())); }),
                      missing.end());
    }
    // Every edited tile in view is painted now.
    const QRect span(QPoint(x0, y0), QPoint(x1, y1));
    // A span reaching outside the view is kept, because its tiles out there may still have to be
    // painted urgently.
    m_urgent.erase(std::remove_if(m_urgent.begin(), m_urgent.end(), [&](const QRect& r) { return span.contains(r); }),
                   m_urgent.end());
    m_missing = missing.size();

    drawShown(painter, missing, QRect(QPoint(x0, y0), QPoint(x1, y1)), shift, ratio, toView);
}

void OverlayTileCache::drawShown(QPainter& painter, const QList<QPoint>& missing, const QRect& span, QPoint shift,
                                 double ratio, const QTransform& toView)
{
    // Strokes and labels keep their pixel size at every zoom: a stand-in scaled by more than twice
    // shows them blown up or shrunk out of all proportion, worse than a tile coming a frame later.
    const double standIn = m_fallbackScale * m_fallbackRatio / (m_scale * m_ratio);
    if (!missing.isEmpty() && !m_fallback.isEmpty() && standIn >= 0.5 && standIn <= 2.0) {
        QRegion holes;
        // Rounded outwards to whole view pixels, so a fractional ratio leaves no seam between
        // holes. What spills over a present tile is covered when that tile is drawn afterwards.
        for (const QPoint& tile : std::as_const(missing))
            holes += QRectF((tile.x() * tileSize + shift.x()) / ratio, (tile.y() * tileSize + shift.y()) / ratio,
                            tileSize / ratio, tileSize / ratio)
                         .toAlignedRect();
        drawFallback(painter, holes, toView);
    }
    // Tiles drawn below get this number, which is how evict tells them from tiles last shown in
    // earlier frames.
    const quint64 frame = ++m_clock;
    for (int y = span.top(); y <= span.bottom(); ++y)
        for (int x = span.left(); x <= span.right(); ++x) {
            const auto it = m_tiles.find(keyOf(x, y));
            if (it == m_tiles.end())
                continue;
            it->lastUse = frame;
            // A tile with nothing on it has no image.
            if (!it->image.isNull())
                painter.drawImage(QPointF((x * tileSize + shift.x()) / ratio, (y * tileSize + shift.y()) / ratio),
                                  it->image);
        }
    evict(frame);
}

void OverlayTileCache::drawFallback(QPainter& painter, const QRegion& holes, const QTransform& toView) const
{
    const double f = m_fallbackScale * m_fallbackRatio;
    const QRectF bounds = holes.boundingRect();
    const QRectF source(0, 0, tileSize, tileSize);
    painter.save();
    // Intersecting leaves the painter's own clip in force; save and restore then undo the change.
    painter.setClipRegion(holes, Qt::IntersectClip);
    for (auto it = m_fallback.begin(); it != m_fallback.end(); ++it) {
        if (it->image.isNull())
            continue;
        const QRectF target = toView.mapRect(documentTile(columnOf(it.key()), rowOf(it.key()), f, m_fallbackPhase));
        if (target.intersects(bounds))
            painter.drawImage(target, it->image, source);
    }
    painter.restore();
}

// Six tiles filling columns 0 to 2 of rows 0 and 1 become one block and one painting pass. The
// list has to be in row order: the budget branch of paint sorts by distance and so does not come
// through here.
void OverlayTileCache::paintBlocks(const QList<QPoint>& tiles, const PaintArea& paintArea)
{
    // Row runs (the tiles come row by row), merged with the runs of the same columns in the row above.
    QList<Block> blocks;
    for (qsizetype i = 0; i < tiles.size();) {
        const QPoint start = tiles[i];
        qsizetype end = i;
        while (end + 1 < tiles.size() && tiles[end + 1].y() == start.y() && tiles[end + 1].x() == tiles[end].x() + 1)
            ++end;
        const int x1 = tiles[end].x();
        bool merged = false;
        // Only an equal run ending in the row directly above can be extended, which keeps each
        // block a full rectangle.
        for (Block& b : blocks)
            if (b.x0 == start.x() && b.x1 == x1 && b.y1 == start.y() - 1) {
                b.y1 = start.y();
                merged = true;
                break;
            }
        if (!merged)
            blocks.append({start.x(), x1, start.y(), start.y()});
        i = end + 1;
    }
    for (const Block& b : std::as_const(blocks))
        paintBlock(b, paintArea);
}

// Paints a canvas rectangle into the top-left corner of m_scratch, where the callers copy it from
// before the next call overwrites it.
void OverlayTileCache::paintCanvas(const QRect& canvas, const PaintArea& paintArea)
{
    const QSize size = canvas.size();
    // The scratch image only grows, in each direction separately, so it can be larger than the
    // rectangle asked for.
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height())
        m_scratch = QImage(size.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
    m_scratch.setDevicePixelRatio(m_ratio);
    QPainter p(&m_scratch);
    const QRectF area(QPointF(0, 0), QSizeF(size) / m_ratio);
    // Source mode replaces the pixels of the previous pass; drawing transparent with SourceOver
    // would leave them in place.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setClipRect(area);
    // Works in logical units, which the image's ratio turns into pixels. With scale 2, ratio 1.5
    // and canvas.left() 300, document x 100 lands at 200 - 200 = 0, the first scratch column.
    const QTransform toCanvas(m_scale, 0, 0, m_scale, -canvas.left() / m_ratio, -canvas.top() / m_ratio);
    paintArea(p, toCanvas, toCanvas.inverted().mapRect(area));
}

// Paints the block in one pass and cuts it into tiles, replacing any that exist under the same
// keys.
void OverlayTileCache::paintBlock(const Block& b, const PaintArea& paintArea)
{
    const int columns = b.x1 - b.x0 + 1;
    const int rows = b.y1 - b.y0 + 1;
    paintCanvas(QRect(b.x0 * tileSize, b.y0 * tileSize, columns * tileSize, rows * tileSize), paintArea);
    const qsizetype rowBytes = qsizetype(tileSize) * 4;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const quint64 key = keyOf(b.x0 + x, b.y0 + y);
            const auto old = m_tiles.find(key);
            // Dropping the old tile takes its bytes off before new ones are added, and its image
            // may be reused right below.
            if (old != m_tiles.end())
                drop(m_tiles, old);
            // A spare image still holds old pixels; the loop below overwrites each of its rows in
            // full.
            QImage image = m_spare.isEmpty() ? QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied)
                                             : m_spare.takeLast();
            for (int line = 0; line < tileSize; ++line)
                std::memcpy(image.scanLine(line), m_scratch.constScanLine(y * tileSize + line) + x * rowBytes,
                            size_t(rowBytes));
            image.setDevicePixelRatio(m_ratio);
            // Stamped with the last frame's number; drawShown raises it if the tile is shown.
            m_tiles.insert(key, Tile{std::move(image), m_clock});
            m_bytes += tileBytes;
            ++m_painted;
        }
}

void OverlayTileCache::evict(quint64 keepFrom)
{
    // The stand-ins go first: they only bridge a zoom.
    while (m_bytes > m_limit && !m_fallback.isEmpty())
        drop(m_fallback, m_fallback.begin());
    while (m_bytes > m_limit && !m_tiles.isEmpty()) {
        auto oldest = m_tiles.begin();
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        // The tiles of the frame just shown stay, whatever the limit.
        if (oldest->lastUse >= keepFrom)
            return;
        drop(m_tiles, oldest);
    }
}

// The part of the shift below one device pixel, in [0, 1) for negative shifts too: -3.25 gives
// 0.75, which goes with the floored shift of -4 in paintOrdered.
QPointF OverlayTileCache::phaseOf(const QTransform& toView, double devicePixelRatio)
{
    const double x = toView.dx() * devicePixelRatio;
    const double y = toView.dy() * devicePixelRatio;
    return {x - std::floor(x), y - std::floor(y)};
}

// Paints no tile content itself: it orders what is absent or outdated and draws what is there. An
// outdated tile stays on screen until deliver replaces it.
void OverlayTileCache::paintOrdered(QPainter& painter, const QRect& exposed, const QTransform& toView,
                                    double devicePixelRatio, const Orders& orders, const ContentOf& contentOf)
{
    const double scale = toView.m11();
    const double ratio = devicePixelRatio;
    if (!(scale > 0) || !(ratio > 0) || exposed.isEmpty())
        return;
    const QPointF phase = phaseOf(toView, ratio);
    // A changed phase moves content within its pixels, so it counts like a new zoom. A pan by
    // whole device pixels keeps the phase and the tiles.
    if (scale != m_scale || ratio != m_ratio || phase != m_phase) {
        rezoom(scale, ratio, toView.inverted().mapRect(QRectF(exposed)), phase);
        // Both maps are keyed by tiles of the old grid. The raised generation shuts out orders
        // made for it.
        m_ordered.clear();
        m_stale.clear();
        m_zoomGeneration = ++m_generation;
    }
    m_lastView = toView;
    // Canvas device pixels (document × scale × ratio + phase) appear at view device pixels plus shift.
    const QPoint shift(int(std::floor(toView.dx() * ratio)), int(std::floor(toView.dy() * ratio)));
    const auto [x0, x1] = tileSpan(exposed.left() * ratio - shift.x(), (exposed.right() + 1) * ratio - shift.x());
    const auto [y0, y1] = tileSpan(exposed.top() * ratio - shift.y(), (exposed.bottom() + 1) * ratio - shift.y());

    QList<Order> wanted;
    QList<QPoint> missing;
    m_missing = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const quint64 key = keyOf(x, y);
            const QRect canvas(x * tileSize, y * tileSize, tileSize, tileSize);
            const quint64 content = contentOf ? contentOf(canvas) : 0;
            const auto tile = m_tiles.constFind(key);
            const bool present = tile != m_tiles.cend();
            if (present && tile->content == content && !m_stale.contains(key))
                continue;
            ++m_missing;
            if (!present)
                missing.append(QPoint(x, y));
            // An order under way suffices only if it was made after the last invalidation of the
            // tile and for the same content. If the zoom began at generation 5 and an edit raised
            // it to 6, an order of 5 is made again as 6.
            const quint64 need = m_stale.value(key, m_zoomGeneration);
            const auto ordered = m_ordered.constFind(key);
            if (ordered != m_ordered.cend() && ordered->first >= need && ordered->second == content)
                continue;
            wanted.append(Order{x, y, canvas, scale, ratio, phase, m_generation, content});
            m_ordered.insert(key, {m_generation, content});
        }
    if (!wanted.isEmpty() && orders) {
        // Nearest the middle of the exposed part first.
        const QPointF middle = QRectF(exposed).center() * ratio - QPointF(shift) - QPointF(0.5, 0.5) * tileSize;
        const auto distance = [&](const Order& o) {
            const QPointF d = QPointF(o.x, o.y) * tileSize - middle;
            return d.x() * d.x() + d.y() * d.y();
        };
        // Tiles equally far from the middle keep their row order.
        std::stable_sort(wanted.begin(), wanted.end(),
                         [&](const Order& a, const Order& b) { return distance(a) < distance(b); });
        orders(wanted);
    }

    drawShown(painter, missing, QRect(QPoint(x0, y0), QPoint(x1, y1)), shift, ratio, toView);
}

// Takes in a finished tile and returns false when it belongs to another zoom or predates a reset
// or an edit. A null image is accepted and means there is nothing on the tile.
bool OverlayTileCache::deliver(const Order& order, QImage image)
{
    if (order.scale != m_scale || order.ratio != m_ratio || order.phase != m_phase ||
        order.generation < m_zoomGeneration)
        return false;
    const quint64 key = keyOf(order.x, order.y);
    const auto stale = m_stale.find(key);
    if (stale != m_stale.end()) {
        // The mark stays when the image is refused, so the tile still counts as outdated at the
        // next paintOrdered.
        if (order.generation < *stale)
            return false;
        m_stale.erase(stale);
    }
    const auto ordered = m_ordered.find(key);
    // A newer order for the same tile stays on record, so accepting this older one does not cause
    // it to be ordered twice.
    if (ordered != m_ordered.end() && ordered->first <= order.generation)
        m_ordered.erase(ordered);
    const auto old = m_tiles.find(key);
    if (old != m_tiles.end())
        drop(m_tiles, old);
    if (!image.isNull())
        image.setDevicePixelRatio(m_ratio);
    // Counted before the image is moved into the set.
    m_bytes += bytesOf(image);
    m_tiles.insert(key, Tile{std::move(image), m_clock, order.content});
    ++m_painted;
    // The new tile carries the current m_clock, so this call cannot evict it or the tiles of the
    // last frame.
    evict(m_clock);
    return true;
}

void OverlayTileCache::invalidateOrdered(const QRectF& documentArea, double viewMargin)
{
    if (m_fallbackScale > 0)
        dropSpan(m_fallback,
                 spanOf(canvasSpan(documentArea, viewMargin, m_fallbackScale, m_fallbackRatio, m_fallbackPhase)));
    if (!(m_scale > 0))
        return;
    const QRect span = spanOf(canvasSpan(documentArea, viewMargin, m_scale, m_ratio, m_phase));
    // Orders already handed out now have a lower generation than the mark, so their images are
    // refused for the marked tiles.
    const quint64 generation = ++m_generation;
    const auto mark = [&](const auto& tiles) {
        if (qint64(span.width()) * span.height() > tiles.size()) {
            for (auto it = tiles.cbegin(); it != tiles.cend(); ++it)
                if (span.contains(columnOf(it.key()), rowOf(it.key())))
                    m_stale.insert(it.key(), generation);
            return;
        }
        for (int y = span.top(); y <= span.bottom(); ++y)
            for (int x = span.left(); x <= span.right(); ++x)
                if (tiles.contains(keyOf(x, y)))
                    m_stale.insert(keyOf(x, y), generation);
    };
    mark(m_tiles);
    // A tile ordered but not yet present needs the mark as well, or its image from before the edit
    // would be accepted.
    mark(m_ordered);
}
