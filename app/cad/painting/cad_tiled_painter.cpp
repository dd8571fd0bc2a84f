/*
 * Draws a CAD drawing as stacked layers of cached tiles, so a frame costs little more than copying
 * pictures. `paint` first lets `refresh` compare the input with the state kept from the last frame
 * and drop the tiles that no longer fit. The caches then draw what they hold and report what is
 * missing to `order`, which groups the tiles into blocks and hands them to background jobs. A job
 * works only on values and shared snapshots captured when it was made. Its images go back into the
 * layer's cache, and `tilesArrived` asks for another frame.
 */
#include "cad/painting/cad_tiled_painter.h"

#include "cad/painting/cad_painter.h"
#include "core/util/zarn_task.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

namespace {

constexpr int cadTile = OverlayTileCache::tileSize;
constexpr int blockBorder = 32;

// The casts through quint32 keep a negative index from spilling its sign bits into the other half:
// (-1, 2) becomes 0xFFFFFFFF00000002, distinct from the key of any other pair.
quint64 cadTileKey(int x, int y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

// The box of the blocks (min x, min y, max x, max y, grown by each).
struct BlockBox {
    // The box starts inside out, so the first `grow` replaces all four values. A box nothing was
    // added to is recognised by minX > maxX.
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest();
    double maxY = std::numeric_limits<double>::lowest();

    // Done by hand rather than with QRectF::united, which ignores a null rectangle: a segment
    // whose two ends coincide still has to extend the box.
    void grow(const QRectF& r)
    {
        minX = std::min(minX, r.left());
        minY = std::min(minY, r.top());
        maxX = std::max(maxX, r.right());
        maxY = std::max(maxY, r.bottom());
    }
    QRectF rect() const { return minX <= maxX ? QRectF(QPointF(minX, minY), QPointF(maxX, maxY)) : QRectF(); }
};

// The segments of some blocks as one sequence, walked one segment at a time from either end.
class BlockWalk {
public:
    // Keeps a reference to `arrays`, so the caller's vector must outlive the walk. Going backward,
    // m_block counts the blocks still left, from size() down to 0, and the current one is at
    // m_block - 1; that way the unsigned index never drops below zero.
    BlockWalk(const std::vector<const std::vector<float>*>& arrays, bool forward)
        : m_arrays(arrays), m_forward(forward), m_block(forward ? 0 : arrays.size())
    {
        settle();
    }
    bool done() const { return m_forward ? m_block == m_arrays.size() : m_block == 0; }
    const float* segment() const
    {
        const std::vector<float>& a = *m_arrays[m_forward ? m_block : m_block - 1];
        // A segment is four floats. Going backward through a block of 12 floats, m_at = 0 gives 4
        // * (3 - 1 - 0) = 8, the last segment, and m_at = 2 gives 0, the first.
        return a.data() + 4 * (m_forward ? m_at : a.size() / 4 - 1 - m_at);
    }
    void next()
    {
        ++m_at;
        settle();
    }

private:
    // On to the next block once this one is used up.
    void settle()
    {
        // A loop, since several empty blocks may follow each other. `done` is asked first because
        // the index after it would be out of range at the end.
        while (!done() && m_at >= m_arrays[m_forward ? m_block : m_block - 1]->size() / 4) {
            m_at = 0;
            m_forward ? ++m_block : --m_block;
        }
    }

    const std::vector<const std::vector<float>*>& m_arrays;
    bool m_forward;
    size_t m_block;
    size_t m_at = 0;
};

// What differs between two versions of a batch. Only blocks that one of them holds and the other
// not are compared: segments are taken out of the middle and put at the end, so the common start
// and end of those stay.
QRectF changedBox(const CadLineSnapshot::Batch& before, const CadLineSnapshot::Batch& after)
{
    // Blocks are told apart by address, which works because two snapshots can share the same block
    // objects. A block that was rebuilt counts as different here, and the comparison of segments
    // below narrows that down to what really changed.
    std::unordered_set<const CadBatchInfo*> inBefore;
    std::unordered_set<const CadBatchInfo*> inAfter;
    for (const std::shared_ptr<CadBatchInfo>& info : before.blocks)
        inBefore.insert(info.get());
    for (const std::shared_ptr<CadBatchInfo>& info : after.blocks)
        inAfter.insert(info.get());
    std::vector<const std::vector<float>*> a;
    std::vector<const std::vector<float>*> b;
    size_t n = 0;
    size_t m = 0;
    for (const std::shared_ptr<CadBatchInfo>& info : before.blocks)
        if (inAfter.count(info.get()) == 0) {
            a.push_back(info->segments().get());
            n += a.back()->size() / 4;
        }
    for (const std::shared_ptr<CadBatchInfo>& info : after.blocks)
        if (inBefore.count(info.get()) == 0) {
            b.push_back(info->segments().get());
            m += b.back()->size() / 4;
        }
    // Compares bits, not numbers: 0.0 and -0.0 count as different, which at worst repaints a
    // little more.
    const auto same = [](const float* x, const float* y) { return std::memcmp(x, y, 4 * sizeof(float)) == 0; };
    size_t prefix = 0;
    // With A B C D before and A C D E after, the prefix is 1 and the suffix 0, so the box covers B
    // C D of the old and C D E of the new version.
    for (BlockWalk x(a, true), y(b, true); !x.done() && !y.done() && same(x.segment(), y.segment()); x.next(), y.next())
        ++prefix;
    size_t suffix = 0;
    // Keeps the suffix from running into the prefix. For X X before and X X X after, the prefix is
    // 2 and `common` 0, so the third X is found; without the cap the suffix would swallow it and
    // the change would be lost. The cap also stands in for the `done` checks that the backward
    // loop leaves out.
    const size_t common = std::min(n, m) - prefix;
    for (BlockWalk x(a, false), y(b, false); suffix < common && same(x.segment(), y.segment()); x.next(), y.next())
        ++suffix;
    BlockBox box;
    // Takes in the segments from `prefix` up to `count - suffix`. The subtraction cannot wrap, as
    // prefix + suffix is at most the smaller of the two counts. The ends are sorted because a
    // segment may run in any direction, and `grow` relies on left <= right and top <= bottom.
    const auto grow = [&box, suffix, prefix](const std::vector<const std::vector<float>*>& arrays, size_t count) {
        size_t i = 0;
        for (BlockWalk w(arrays, true); !w.done() && i < count - suffix; w.next(), ++i)
            if (i >= prefix) {
                const float* q = w.segment();
                box.grow(QRectF(QPointF(std::min(q[0], q[2]), std::min(q[1], q[3])),
                                QPointF(std::max(q[0], q[2]), std::max(q[1], q[3]))));
            }
    };
    // Both versions count: the old segments have to vanish from their tiles, the new ones have to
    // appear on theirs.
    grow(a, n);
    grow(b, m);
    return box.rect();
}

// The box of all blocks of a batch.
QRectF boundsOf(const CadLineSnapshot::Batch& batch)
{
    BlockBox box;
    for (const std::shared_ptr<CadBatchInfo>& info : batch.blocks)
        box.grow(info->bounds());
    return box.rect();
}

} // namespace

CadTiledPainter::CadTiledPainter(QObject* parent) : QObject(parent)
{
    // About 190 MB of tiles at most, most of it for the line work.
    const qint64 limits[layerCount] = {80ll << 20, 32ll << 20, 32ll << 20, 48ll << 20};
    // m_caches and m_alive are indexed by `Layer`, so the limits above have to stay in the order
    // of that enum.
    for (int i = 0; i < layerCount; ++i) {
        m_caches.push_back(std::make_unique<OverlayTileCache>(limits[i]));
        // Shared, because queued jobs hold the counter too and may still read it after the painter
        // is gone.
        m_alive.push_back(std::make_shared<std::atomic<quint64>>(0));
    }
}

CadTiledPainter::~CadTiledPainter() = default;

bool CadTiledPainter::pending() const
{
    return std::any_of(m_caches.begin(), m_caches.end(), [](const auto& c) { return c->pending(); });
}

// Drops the snapshots along with the tiles. With m_scene at null, the next `refresh` that gets a
// scene starts from nothing and compares with no old state.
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

// Flipping y swaps the edges: a box from y = 10 to y = 30 lies between -30 and -10 in the cache's
// document, so its new top is -bottom(), not -top().
void CadTiledPainter::invalidateScene(const QRectF& box)
{
    // The tiles stay on screen until their new ones come. Documents of the caches are scene points with y turned down.
    m_caches[lines]->invalidateOrdered(QRectF(box.left(), -box.bottom(), box.width(), box.height()), 2);
}

void CadTiledPainter::refresh(const CadPaintInput& input)
{
    if (input.scene != m_scene) {
        clear();
        m_scene = input.scene;
    }
    if (!m_scene)
        return;
    // The previous snapshot goes in so that blocks can be carried over; the comparisons below
    // depend on shared blocks keeping their address.
    auto next = std::make_shared<const CadLineSnapshot>(
        CadPainter::lineSnapshot(*m_scene, input.dark, input.background, m_lines.get()));
    // Line tiles are opaque and contain the background, so a change of theme or background touches
    // all of them and a comparison by batch would gain nothing.
    if (!m_lines || m_lines->dark != input.dark || m_lines->background != input.background) {
        m_caches[lines]->clear();
        m_caches[texts]->clear();
        m_lines = std::move(next);
    } else {
        // Layer and colour make one key, the colour in the low 24 bits: layer 3 with 0x00FF00
        // gives 0x300FF00. The hash points into m_lines->batches, so m_lines may be replaced only
        // after the last loop over it.
        QHash<quint64, const CadLineSnapshot::Batch*> before;
        for (const CadLineSnapshot::Batch& b : m_lines->batches)
            before.insert((quint64(quint32(b.layer)) << 24) | b.rgb, &b);
        bool changed = before.size() != qsizetype(next->batches.size());
        for (const CadLineSnapshot::Batch& b : next->batches) {
            // `take` removes the match, so the batches left over at the end are those the new
            // snapshot no longer has. Their whole area is repainted below.
            const CadLineSnapshot::Batch* old = before.take((quint64(quint32(b.layer)) << 24) | b.rgb);
            if (!old) {
                invalidateScene(boundsOf(b));
                changed = true;
            } else if (old->blocks != b.blocks) {
                invalidateScene(changedBox(*old, b));
                changed = true;
            }
        }
        for (const CadLineSnapshot::Batch* old : std::as_const(before)) {
            invalidateScene(boundsOf(*old));
            changed = true;
        }
        if (changed)
            m_lines = std::move(next);
    }
    // Selection and preview are painted from the same segments, so both lose their tiles together,
    // while line work and texts keep theirs.
    if (input.selectionSegments != m_selection) {
        m_caches[selection]->clear();
        m_caches[preview]->clear();
        m_selection = input.selectionSegments;
    }
    if (!m_textGrid || m_textGrid->textCount() != m_scene->texts().size())
        m_textGrid = std::make_shared<CadTextGrid>(m_scene->texts());
}

// Gives each tile in `span` a hash of the texts that may reach it. When a pan, a selection or the
// theme changes that set, the key changes and the cache can tell that the tile is out of date.
// Tiles without text share m_emptyTextKey, which differs between dark and light.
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
        // In device pixels of the tile grid; y is subtracted because it points up in the scene.
        // With `pixels` at 10 and five characters, `reach` is 10 * (2 * 5 + 8) = 180 to each side.
        const double x = grid.phase.x() + t->x * grid.scale, y = grid.phase.y() - t->y * grid.scale;
        // Clamped before the cast, as a far away text could exceed the range of int. A text beyond
        // the span is thereby counted on the border tiles, which costs at most a needless repaint.
        const auto at = [](double v, int lo, int hi) {
            return int(std::clamp(std::floor(v / cadTile), double(lo), double(hi)));
        };
        const int x0 = at(x - reach, span.left(), span.right()), x1 = at(x + reach, span.left(), span.right());
        const int y0 = at(y - reach, span.top(), span.bottom()), y1 = at(y + reach, span.top(), span.bottom());
        // Doubling the address frees the lowest bit for the selected state, so picking a text
        // changes the keys of its tiles.
        const quint64 mark = quint64(quintptr(t)) * 2 + (picked.count(t) ? 1 : 0);
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx) {
                // Inserting the present value, or the empty key for a tile not seen yet, yields a
                // reference to update in place. The multiplication below makes the key depend on
                // the order of the texts as well.
                quint64& h =
                    m_textKeys.insert(cadTileKey(tx, ty), m_textKeys.value(cadTileKey(tx, ty), m_emptyTextKey)).value();
                h = (h ^ mark) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
            }
    }
}

// Called by a cache from within `paintOrdered`, so for texts the frame's m_chosen, m_selectedTexts
// and m_dark must already be set. Everything a job needs is taken from the members here, as the
// jobs must not touch them.
void CadTiledPainter::order(Layer layer, const QList<OverlayTileCache::Order>& orders)
{
    if (!m_lines)
        return;
    std::shared_ptr<std::atomic<quint64>> alive = m_alive[size_t(layer)];
    // Retires older work: once the counter stands at 5, a waiting block ordered at 4 returns
    // without painting. A block already being painted is finished.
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
        // Rounds down rather than toward zero. Tiles -2 and -1 form block -1, and 0 and 1 form
        // block 0; integer division would put -1 in with 0 and 1.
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
            // The first order speaks for the whole block, so the orders of one call must share
            // generation, scale, phase and ratio.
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
            // A new QImage holds undefined pixels. The line image is not filled here, so
            // `paintLines` has to cover all of it; the other layers start transparent.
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
                // Shifts the tile into the image's own coordinates. For texts the origin lies 32
                // pixels up and left of the block, so the copy also cuts the border away.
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
            // `deliver` stands left of the `||`, so each tile is handed over even after one was
            // accepted. The signal then comes once per block, not per tile.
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
        // The text layouts belong to one frame. Dropped here, they are built again only if a text
        // tile is missing, so a fully cached frame does without them.
        m_frameTexts.reset();
        const QTransform toView(input.scale, 0, 0, input.scale, input.offset.x(), input.offset.y());
        const auto ordersOf = [this](Layer layer) {
            return [this, layer](const QList<OverlayTileCache::Order>& orders) { order(layer, orders); };
        };
        m_caches[lines]->paintOrdered(painter, exposed, toView, ratio, ordersOf(lines));
        if (m_selection && !m_selection->empty()) {
            m_caches[selection]->paintOrdered(painter, exposed, toView, ratio, ordersOf(selection));
            if (input.moveOffset) {
                const CadPainter::Grid grid = CadPainter::gridOf(input.scale, input.offset, ratio);
                const QPoint shift = CadPainter::previewShift(*input.moveOffset, grid);
                // The shift is in whole device pixels and the painter works in logical ones.
                // Dividing by the ratio lets the tiles land exactly on the pixel grid.
                const QPointF by(shift.x() / ratio, shift.y() / ratio);
                painter.save();
                painter.translate(by);
                painter.setOpacity(CadPainter::moveOpacity);
                // The visible part is moved the opposite way: with a preview shifted 100 to the
                // right, a view from 0 to 800 needs the tiles from -100 to 700.
                const QRect moved = QRectF(exposed).translated(-by).toAlignedRect();
                m_caches[preview]->paintOrdered(painter, moved, toView, ratio, ordersOf(preview));
                painter.restore();
            }
        }
        // Has to come before the text cache is painted, since `order` and the key function read
        // what is set here.
        m_chosen = CadPainter::chooseTexts(*m_scene, input.scale, input.offset, QSizeF(size), m_textGrid.get());
        m_selectedTexts = input.selectedTexts;
        m_dark = input.dark;
        m_textsDrawn = int(m_chosen.size());
        const CadPainter::Grid grid = CadPainter::gridOf(input.scale, input.offset, ratio);
        const auto first = [&](double v) { return int(std::floor(v / cadTile)); };
        // The tiles the view touches, with one more column and row to spare. A QRect made of two
        // points includes both corners, so right() and bottom() are the last tiles, as `keyTexts`
        // expects.
        const QRect span(QPoint(first(-grid.shift.x()), first(-grid.shift.y())),
                         QPoint(first(size.width() * ratio - grid.shift.x()) + 1,
                                first(size.height() * ratio - grid.shift.y()) + 1));
        keyTexts(input, m_chosen, ratio, span);
        // Canvas corners are multiples of the tile size, so plain division is exact for negative
        // ones too. A tile missing from m_textKeys passes for empty, hence the span must cover
        // whatever the cache asks about.
        m_caches[texts]->paintOrdered(painter, exposed, toView, ratio, ordersOf(texts), [this](const QRect& canvas) {
            return m_textKeys.value(cadTileKey(canvas.x() / cadTile, canvas.y() / cadTile), m_emptyTextKey);
        });
    }
    CadPainter::paintOverlay(painter, input);
    painter.restore();
}
