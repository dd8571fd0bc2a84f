#include "cad/painting/cad_tiled_painter.h"

#include "cad/painting/cad_painter.h"
#include "core/util/zarn_task.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace {

constexpr int cadTile = OverlayTileCache::tileSize;
// Batches from this size on get a grid, so that a zoomed-in tile visits only its segments.
constexpr size_t indexFrom = 20000;
constexpr int blockBorder = 32;

quint64 cadTileKey(int x, int y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

// The scene box of segments first … last (exclusive) of an array.
void growBox(QRectF& box, const std::vector<float>& s, size_t first, size_t last)
{
    if (first >= last)
        return;
    double minX = s[4 * first], maxX = minX, minY = s[4 * first + 1], maxY = minY;
    for (size_t i = 4 * first; i < 4 * last; i += 2) {
        minX = std::min(minX, double(s[i]));
        maxX = std::max(maxX, double(s[i]));
        minY = std::min(minY, double(s[i + 1]));
        maxY = std::max(maxY, double(s[i + 1]));
    }
    const QRectF part(QPointF(minX, minY), QPointF(maxX, maxY));
    box = box.isNull() ? part : box.united(part);
}

// What differs between two versions of a batch array: segments are taken out of the middle and
// put at the end, so the common start and end stay.
std::optional<QRectF> changedBox(const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = a.size() / 4, m = b.size() / 4;
    size_t prefix = 0;
    const size_t common = std::min(n, m);
    while (prefix < common && std::memcmp(a.data() + 4 * prefix, b.data() + 4 * prefix, 4 * sizeof(float)) == 0)
        ++prefix;
    size_t suffix = 0;
    while (suffix < common - prefix &&
           std::memcmp(a.data() + 4 * (n - 1 - suffix), b.data() + 4 * (m - 1 - suffix), 4 * sizeof(float)) == 0)
        ++suffix;
    QRectF box;
    growBox(box, a, prefix, n - suffix);
    growBox(box, b, prefix, m - suffix);
    return box;
}

} // namespace

CadTiledPainter::CadTiledPainter(QObject* parent) : QObject(parent)
{
    // About 190 MB of tiles at most, most of it for the line work.
    const qint64 limits[layerCount] = {80ll << 20, 32ll << 20, 32ll << 20, 48ll << 20};
    for (int i = 0; i < layerCount; ++i) {
        m_caches.push_back(std::make_unique<OverlayTileCache>(limits[i]));
        m_alive.push_back(std::make_shared<std::atomic<quint64>>(0));
    }
}

CadTiledPainter::~CadTiledPainter() = default;

bool CadTiledPainter::pending() const
{
    return std::any_of(m_caches.begin(), m_caches.end(), [](const auto& c) { return c->pending(); });
}

void CadTiledPainter::clear()
{
    for (const auto& c : m_caches)
        c->clear();
    m_lines.reset();
    m_textGrid.reset();
    m_selection.reset();
    m_scene = nullptr;
}

qint64 CadTiledPainter::bytes() const
{
    qint64 sum = 0;
    for (const auto& c : m_caches)
        sum += c->bytes();
    return sum;
}

qint64 CadTiledPainter::tileCount() const
{
    qint64 sum = 0;
    for (const auto& c : m_caches)
        sum += c->tileCount() + c->fallbackCount();
    return sum;
}

qint64 CadTiledPainter::tilesPainted() const
{
    qint64 sum = 0;
    for (const auto& c : m_caches)
        sum += c->tilesPainted();
    return sum;
}

void CadTiledPainter::invalidateScene(const std::optional<QRectF>& known)
{
    // Not measured yet: everything, kept on screen until the new tiles come.
    const QRectF box = known.value_or(QRectF(QPointF(-1e30, -1e30), QPointF(1e30, 1e30)));
    // Documents of the caches are scene points with y turned down.
    m_caches[lines]->invalidateOrdered(QRectF(box.left(), -box.bottom(), box.width(), box.height()), 2);
}

void CadTiledPainter::measureBatches()
{
    // Their boxes come first: the tiles and the invalidation of a layer switch need them.
    for (const CadLineSnapshot::Batch& b : m_lines->batches)
        if (!b.info->bounds()) {
            std::shared_ptr<CadBatchInfo> info = b.info;
            ZarnTask::run(
                nullptr, [info] { info->runBoxes(); }, [] {});
        }
}

void CadTiledPainter::indexBatches(double scale, QSize size)
{
    // A grid pays where a view shows a small part of a large batch; at fit the run boxes do.
    const double viewArea = (size.width() / scale) * (size.height() / scale);
    for (const CadLineSnapshot::Batch& b : m_lines->batches) {
        const std::optional<QRectF> bounds = b.info->bounds();
        if (b.info->segments()->size() / 4 < indexFrom || !bounds ||
            viewArea * 16 > bounds->width() * bounds->height() || !b.info->requestIndex())
            continue;
        std::shared_ptr<CadBatchInfo> info = b.info;
        ZarnTask::run(
            nullptr, [info] { info->buildIndex(); }, [] {});
    }
}

void CadTiledPainter::refresh(const CadPaintInput& input)
{
    if (input.scene != m_scene) {
        clear();
        m_scene = input.scene;
    }
    if (!m_scene)
        return;
    auto next = std::make_shared<const CadLineSnapshot>(
        CadPainter::lineSnapshot(*m_scene, input.dark, input.background, m_lines.get()));
    if (!m_lines || m_lines->dark != input.dark || m_lines->background != input.background) {
        m_caches[lines]->clear();
        m_caches[texts]->clear();
        m_lines = std::move(next);
        measureBatches();
    } else {
        QHash<quint64, const CadLineSnapshot::Batch*> before;
        for (const CadLineSnapshot::Batch& b : m_lines->batches)
            before.insert((quint64(quint32(b.layer)) << 24) | b.rgb, &b);
        bool changed = before.size() != qsizetype(next->batches.size());
        for (const CadLineSnapshot::Batch& b : next->batches) {
            const CadLineSnapshot::Batch* old = before.take((quint64(quint32(b.layer)) << 24) | b.rgb);
            if (!old) {
                invalidateScene(b.info->bounds());
                changed = true;
            } else if (old->info != b.info) {
                invalidateScene(changedBox(*old->info->segments(), *b.info->segments()));
                changed = true;
            }
        }
        for (const CadLineSnapshot::Batch* old : std::as_const(before)) {
            invalidateScene(old->info->bounds());
            changed = true;
        }
        if (changed) {
            m_lines = std::move(next);
            measureBatches();
        }
    }
    if (input.selectionSegments != m_selection) {
        m_caches[selection]->clear();
        m_caches[preview]->clear();
        m_selection = input.selectionSegments;
    }
    if (!m_textGrid || m_textGrid->textCount() != m_scene->texts().size())
        m_textGrid = std::make_shared<CadTextGrid>(m_scene->texts());
}

void CadTiledPainter::keyTexts(const CadPaintInput& input, const std::vector<size_t>& chosen, double ratio, QRect span)
{
    m_textKeys.clear();
    m_emptyTextKey = input.dark ? 3 : 1;
    const CadPainter::Grid grid = CadPainter::gridOf(input.scale, input.offset, ratio);
    std::unordered_set<const CadText*> picked;
    for (const CadTextPtr& t : input.selectedTexts)
        picked.insert(t.get());
    const std::vector<CadTextPtr>& all = m_scene->texts();
    for (size_t i : chosen) {
        const CadText* t = all[i].get();
        const int pixels = CadPainter::textPixels(t->height * input.scale, ratio);
        // As far as the text layer looks for a text's ink.
        const double reach = pixels * (2.0 * t->text.size() + 8);
        const double x = grid.phase.x() + t->x * grid.scale, y = grid.phase.y() - t->y * grid.scale;
        const auto at = [](double v, int lo, int hi) {
            return int(std::clamp(std::floor(v / cadTile), double(lo), double(hi)));
        };
        const int x0 = at(x - reach, span.left(), span.right()), x1 = at(x + reach, span.left(), span.right());
        const int y0 = at(y - reach, span.top(), span.bottom()), y1 = at(y + reach, span.top(), span.bottom());
        const quint64 mark = quint64(quintptr(t)) * 2 + (picked.count(t) ? 1 : 0);
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx) {
                quint64& h =
                    m_textKeys.insert(cadTileKey(tx, ty), m_textKeys.value(cadTileKey(tx, ty), m_emptyTextKey)).value();
                h = (h ^ mark) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
            }
    }
}

void CadTiledPainter::order(Layer layer, const QList<OverlayTileCache::Order>& orders)
{
    if (!m_lines)
        return;
    std::shared_ptr<std::atomic<quint64>> alive = m_alive[size_t(layer)];
    alive->store(m_caches[size_t(layer)]->zoomGeneration());
    std::shared_ptr<const CadLineSnapshot> snap = m_lines;
    CadFloats segments = m_selection;
    if (layer == texts && !m_frameTexts)
        m_frameTexts = std::make_shared<const std::vector<CadTextDraw>>(
            CadPainter::textDraws(*m_scene, m_chosen, m_selectedTexts, m_dark));
    std::shared_ptr<const std::vector<CadTextDraw>> frameTexts = m_frameTexts;
    // Tiles go out in blocks of up to 2 × 2: a block visits the segments once for all of them,
    // and lays out a text reaching over several tiles once. The nearest blocks first, as ordered.
    QList<QList<OverlayTileCache::Order>> blocks;
    QHash<quint64, qsizetype> blockOf;
    for (const OverlayTileCache::Order& o : orders) {
        const quint64 key = cadTileKey(int(std::floor(o.x / 2.0)), int(std::floor(o.y / 2.0)));
        const auto it = blockOf.constFind(key);
        if (it == blockOf.cend()) {
            blockOf.insert(key, blocks.size());
            blocks.append({o});
        } else {
            blocks[*it].append(o);
        }
    }
    using Tiles = std::vector<std::pair<OverlayTileCache::Order, QImage>>;
    for (const QList<OverlayTileCache::Order>& block : std::as_const(blocks)) {
        auto job = [block, layer, alive, snap, segments, frameTexts]() -> Tiles {
            const OverlayTileCache::Order& first = block.front();
            if (first.generation < alive->load())
                return {};
            CadPainter::Grid grid;
            grid.scale = first.scale * first.ratio;
            grid.phase = first.phase;
            grid.ratio = first.ratio;
            QRect area;
            for (const OverlayTileCache::Order& o : block)
                area |= o.canvas;
            // Texts are painted with a border: the raster engine leaves out what it judges to lie
            // outside its image, and its judgement of a glyph's reach is not exact.
            if (layer == texts)
                area.adjust(-blockBorder, -blockBorder, blockBorder, blockBorder);
            const QPoint origin = area.topLeft();
            QImage image(area.size(), layer == lines ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
            bool drawn = true;
            if (layer == lines) {
                CadPainter::paintLines(image, origin, *snap, grid);
            } else {
                image.fill(Qt::transparent);
                if (layer == texts)
                    drawn = CadPainter::paintTexts(image, origin, *frameTexts, grid);
                else
                    drawn = segments && CadPainter::paintSegments(image, origin, *segments, grid,
                                                                  (layer == selection ? 2.5 : 1.5) * first.ratio,
                                                                  QColor::fromRgba(CadPainter::orange));
            }
            Tiles out;
            for (const OverlayTileCache::Order& o : block) {
                QImage tile = drawn ? image.copy(o.canvas.translated(-origin)) : QImage();
                // A transparent tile with nothing on it is kept as none.
                if (drawn && layer != lines) {
                    bool empty = true;
                    for (int y = 0; y < tile.height() && empty; ++y) {
                        const auto* row = reinterpret_cast<const quint32*>(tile.constScanLine(y));
                        empty = std::all_of(row, row + tile.width(), [](quint32 v) { return v == 0; });
                    }
                    if (empty)
                        tile = QImage();
                }
                out.emplace_back(o, std::move(tile));
            }
            return out;
        };
        ZarnTask::run(this, std::move(job), [this, layer](Tiles tiles) {
            bool any = false;
            for (auto& [o, image] : tiles)
                any = m_caches[size_t(layer)]->deliver(o, std::move(image)) || any;
            if (any)
                emit tilesArrived();
        });
    }
}

void CadTiledPainter::paint(QPainter& painter, const CadPaintInput& input, QSize size, double ratio)
{
    refresh(input);
    painter.save();
    const QRect exposed(QPoint(0, 0), size);
    painter.setClipRect(exposed);
    painter.fillRect(exposed, QColor::fromRgba(input.background));
    m_textsDrawn = 0;
    if (m_scene && input.scale > 0 && !size.isEmpty()) {
        m_frameTexts.reset();
        const QTransform toView(input.scale, 0, 0, input.scale, input.offset.x(), input.offset.y());
        const auto ordersOf = [this](Layer layer) {
            return [this, layer](const QList<OverlayTileCache::Order>& orders) { order(layer, orders); };
        };
        indexBatches(input.scale, size);
        m_caches[lines]->paintOrdered(painter, exposed, toView, ratio, ordersOf(lines));
        if (m_selection && !m_selection->empty()) {
            m_caches[selection]->paintOrdered(painter, exposed, toView, ratio, ordersOf(selection));
            if (input.moveOffset) {
                const CadPainter::Grid grid = CadPainter::gridOf(input.scale, input.offset, ratio);
                const QPoint shift = CadPainter::previewShift(*input.moveOffset, grid);
                const QPointF by(shift.x() / ratio, shift.y() / ratio);
                painter.save();
                painter.translate(by);
                painter.setOpacity(CadPainter::moveOpacity);
                const QRect moved = QRectF(exposed).translated(-by).toAlignedRect();
                m_caches[preview]->paintOrdered(painter, moved, toView, ratio, ordersOf(preview));
                painter.restore();
            }
        }
        m_chosen = CadPainter::chooseTexts(*m_scene, input.scale, input.offset, QSizeF(size), m_textGrid.get());
        m_selectedTexts = input.selectedTexts;
        m_dark = input.dark;
        m_textsDrawn = int(m_chosen.size());
        const CadPainter::Grid grid = CadPainter::gridOf(input.scale, input.offset, ratio);
        const auto first = [&](double v) { return int(std::floor(v / cadTile)); };
        const QRect span(QPoint(first(-grid.shift.x()), first(-grid.shift.y())),
                         QPoint(first(size.width() * ratio - grid.shift.x()) + 1,
                                first(size.height() * ratio - grid.shift.y()) + 1));
        keyTexts(input, m_chosen, ratio, span);
        m_caches[texts]->paintOrdered(painter, exposed, toView, ratio, ordersOf(texts), [this](const QRect& canvas) {
            return m_textKeys.value(cadTileKey(canvas.x() / cadTile, canvas.y() / cadTile), m_emptyTextKey);
        });
    }
    CadPainter::paintOverlay(painter, input);
    painter.restore();
}
