#include "planviewer/controls/overlay_tile_cache.h"

#include <QPainter>
#include <cmath>
#include <cstring>

namespace {

quint64 keyOf(int x, int y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

// Tile columns or rows covering the device pixels [from, to).
std::pair<int, int> tileSpan(double from, double to)
{
    const double t = OverlayTileCache::tileSize;
    return {int(std::floor(from / t)), int(std::ceil(to / t)) - 1};
}

} // namespace

OverlayTileCache::OverlayTileCache(qint64 byteLimit) : m_limit(byteLimit) {}

void OverlayTileCache::clear()
{
    for (auto it = m_tiles.begin(); it != m_tiles.end();)
        it = drop(it);
}

QHash<quint64, OverlayTileCache::Tile>::iterator OverlayTileCache::drop(QHash<quint64, Tile>::iterator tile)
{
    m_bytes -= tileBytes;
    // Kept for the next tiles painted, up to half the limit.
    if (qint64(m_spare.size() + 1) * tileBytes <= m_limit / 2)
        m_spare.append(std::move(tile->image));
    return m_tiles.erase(tile);
}

void OverlayTileCache::invalidate(const QRectF& documentArea, double viewMargin)
{
    if (m_tiles.isEmpty() || !(m_scale > 0))
        return;
    const double f = m_scale * m_ratio;
    const double margin = (viewMargin + 1) * m_ratio;
    const QRectF box = documentArea.normalized();
    const auto [x0, x1] = tileSpan(box.left() * f - margin, box.right() * f + margin);
    const auto [y0, y1] = tileSpan(box.top() * f - margin, box.bottom() * f + margin);
    if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > m_tiles.size()) {
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            const int x = int(qint32(quint32(it.key() >> 32)));
            const int y = int(qint32(quint32(it.key())));
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                it = drop(it);
            else
                ++it;
        }
        return;
    }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const auto it = m_tiles.find(keyOf(x, y));
            if (it != m_tiles.end())
                drop(it);
        }
}

void OverlayTileCache::paint(QPainter& painter, const QRect& exposed, const QTransform& toView, double devicePixelRatio,
                             const PaintArea& paintArea)
{
    const double scale = toView.m11();
    const double ratio = devicePixelRatio;
    if (!(scale > 0) || !(ratio > 0) || exposed.isEmpty())
        return;
    if (scale != m_scale || ratio != m_ratio) {
        clear();
        m_scale = scale;
        m_ratio = ratio;
    }
    // Canvas device pixels (document × scale × ratio) appear at view device pixels plus shift.
    const QPoint shift(qRound(toView.dx() * ratio), qRound(toView.dy() * ratio));
    const auto [x0, x1] = tileSpan(exposed.left() * ratio - shift.x(), (exposed.right() + 1) * ratio - shift.x());
    const auto [y0, y1] = tileSpan(exposed.top() * ratio - shift.y(), (exposed.bottom() + 1) * ratio - shift.y());

    // Missing tiles, as row runs merged with the runs of the same columns in the rows above.
    QList<Block> blocks;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (m_tiles.contains(keyOf(x, y)))
                continue;
            int end = x;
            while (end < x1 && !m_tiles.contains(keyOf(end + 1, y)))
                ++end;
            bool merged = false;
            for (Block& b : blocks)
                if (b.x0 == x && b.x1 == end && b.y1 == y - 1) {
                    b.y1 = y;
                    merged = true;
                    break;
                }
            if (!merged)
                blocks.append({x, end, y, y});
            x = end;
        }
    }
    for (const Block& b : blocks)
        paintBlock(b, paintArea);

    const quint64 frame = ++m_clock;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const auto it = m_tiles.find(keyOf(x, y));
            if (it == m_tiles.end())
                continue;
            it->lastUse = frame;
            painter.drawImage(QPointF((x * tileSize + shift.x()) / ratio, (y * tileSize + shift.y()) / ratio),
                              it->image);
        }
    evict(frame);
}

void OverlayTileCache::paintBlock(const Block& b, const PaintArea& paintArea)
{
    const int columns = b.x1 - b.x0 + 1;
    const int rows = b.y1 - b.y0 + 1;
    const QSize size(columns * tileSize, rows * tileSize);
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height())
        m_scratch = QImage(size.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
    m_scratch.setDevicePixelRatio(m_ratio);
    {
        QPainter p(&m_scratch);
        const QRectF area(QPointF(0, 0), QSizeF(size) / m_ratio);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(area);
        const QTransform toCanvas(m_scale, 0, 0, m_scale, -b.x0 * tileSize / m_ratio, -b.y0 * tileSize / m_ratio);
        paintArea(p, toCanvas, toCanvas.inverted().mapRect(area));
    }
    const qsizetype rowBytes = qsizetype(tileSize) * 4;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const quint64 key = keyOf(b.x0 + x, b.y0 + y);
            const auto old = m_tiles.find(key);
            if (old != m_tiles.end())
                drop(old);
            QImage image = m_spare.isEmpty() ? QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied)
                                             : m_spare.takeLast();
            for (int line = 0; line < tileSize; ++line)
                std::memcpy(image.scanLine(line), m_scratch.constScanLine(y * tileSize + line) + x * rowBytes,
                            size_t(rowBytes));
            image.setDevicePixelRatio(m_ratio);
            m_tiles.insert(key, Tile{std::move(image), m_clock});
            m_bytes += tileBytes;
            ++m_painted;
        }
}

void OverlayTileCache::evict(quint64 keepFrom)
{
    while (m_bytes > m_limit && !m_tiles.isEmpty()) {
        auto oldest = m_tiles.begin();
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        // The tiles of the frame just shown stay, whatever the limit.
        if (oldest->lastUse >= keepFrom)
            return;
        drop(oldest);
    }
}
