// The render scene of a drawing: batches per layer and colour cut into blocks, texts, a vertex
// grid for snapping and, per block, a small segment grid that narrows picks and boxes.
#include "core/cad/cad_scene.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_fan_out.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <tuple>
#include <unordered_set>

namespace {

constexpr double floatMax = double(std::numeric_limits<float>::max());

// Checked while still a double, because converting a value beyond the float range is undefined.
// NaN and infinities are refused as well.
bool inFloatRange(double v)
{
    return std::isfinite(v) && std::abs(v) <= floatMax;
}

// The comparisons are negated so that NaN, for which both are false, lands on the lower bound
// instead of reaching the cast. Converting a double outside the range of qint64 would be
// undefined.
qint64 clampedIndex(double i)
{
    if (!(i > -double(CadScene::maxCellIndex)))
        return -CadScene::maxCellIndex;
    if (!(i < double(CadScene::maxCellIndex)))
        return CadScene::maxCellIndex;
    return qint64(i);
}

// The vertex grid's cell of a coordinate.
qint64 cellIndex(double v, double cell)
{
    return clampedIndex(std::floor(v / cell));
}

// A cell's key; CadScene::cellKey for the loops here, where a call through the library's symbol
// table would cost more than the arithmetic.
constexpr qint64 gridKey(qint64 ix, qint64 iy)
{
    // Each index is moved up by 1048576 to make it non-negative, and ix is scaled by twice that.
    // One step in iy changes the key by 1 and one step in ix by 2097152, so keys stay distinct
    // while iy lies between -1048576 and 1048575.
    return (ix + 1048576) * 2097152 + (iy + 1048576);
}

// The index box of the cells that coordinates fall in. The index of a coordinate only grows with
// it, so the box follows from the smallest and largest coordinates.
struct CellBox {
    qint64 ix0 = 0;
    qint64 iy0 = 0;
    qint64 height = 0;
    size_t cells = 0;

    // Cells are numbered column by column. With ix0 = 10, iy0 = 5 and height = 4, the cell (11, 7)
    // gets slot 1 * 4 + 2 = 6; buildGrids turns it back with 6 / 4 = 1 and 6 % 4 = 2.
    size_t slot(qint64 ix, qint64 iy) const { return size_t((ix - ix0) * height + (iy - iy0)); }
};

// The box of the x, y pairs at xy, or none when it would hold more than `most` cells (a far
// outlier): a table over the box then replaces a hash look-up per point while grids are filled.
template <class IndexOf> std::optional<CellBox> cellBoxOf(const float* xy, size_t pairs, size_t most, IndexOf indexOf)
{
    if (pairs == 0)
        return std::nullopt;
    float lx = xy[0];
    float hx = xy[0];
    float ly = xy[1];
    float hy = xy[1];
    for (size_t i = 1; i < pairs; ++i) {
        lx = std::min(lx, xy[2 * i]);
        hx = std::max(hx, xy[2 * i]);
        ly = std::min(ly, xy[2 * i + 1]);
        hy = std::max(hy, xy[2 * i + 1]);
    }
    const qint64 ix0 = indexOf(lx);
    const qint64 iy0 = indexOf(ly);
    const qint64 width = indexOf(hx) - ix0 + 1;
    const qint64 height = indexOf(hy) - iy0 + 1;
    // The size is tested as a double first, so the integer product below is only formed for a box
    // that fits the limit.
    if (double(width) * double(height) > double(most))
        return std::nullopt;
    return CellBox{ix0, iy0, height, size_t(width * height)};
}

// Marks a table slot whose cell has not been given a number yet.
constexpr quint32 noCell = std::numeric_limits<quint32>::max();

// Squared distance from a point to a segment. The point is projected onto the line and t is held
// between 0 and 1, so beyond an end the distance to that end counts: for (0,0)-(10,0) and the
// point (12,3), t is 1.2, becomes 1, and the result is 4 + 9 = 13. A segment without length keeps
// t = 0 and is treated as a point.
double segDist2(double x, double y, const float* s)
{
    const double x1 = s[0];
    const double y1 = s[1];
    const double dx = double(s[2]) - x1;
    const double dy = double(s[3]) - y1;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((x - x1) * dx + (y - y1) * dy) / len : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = x1 + t * dx - x;
    const double py = y1 + t * dy - y;
    return px * px + py * py;
}

// Outside the square around (x, y): both x values on one side, or both y values.
bool outsideSquare(double x, double y, double tol, const float* s)
{
    return (s[0] < x - tol && s[2] < x - tol) || (s[0] > x + tol && s[2] > x + tol) ||
           (s[1] < y - tol && s[3] < y - tol) || (s[1] > y + tol && s[3] > y + tol);
}

// The borders count as inside. The first corner must hold the smaller values.
bool inRect(float x, float y, double x0, double y0, double x1, double y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Only the low 24 bits are kept; the batch key in `make` relies on a colour fitting into them.
quint32 rgbOf(qint64 color)
{
    return aciToRgb(color) & 0xFFFFFFu;
}

QString hexSha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Ids in the order found, each once: a bitmap for ids below the scene's bound, a set beyond.
class IdCollector {
public:
    // The bitmap covers at most 2^26 ids (8 MB); ids above go to the set.
    explicit IdCollector(qint64 limit) : m_bits(size_t((std::clamp<qint64>(limit, 0, qint64(1) << 26) + 63) / 64), 0) {}

    void add(qint32 id)
    {
        // Segments of one entity mostly follow one another, so a repeat is dropped before any
        // look-up. m_last starts at 0, which is a possible id, hence the test that something was
        // already added.
        if (id == m_last && !m_out.empty())
            return;
        m_last = id;
        // Id 130 sits in word 2, bit 2. A negative id, or one beyond the bitmap, goes to the set
        // instead.
        if (id >= 0 && size_t(id) / 64 < m_bits.size()) {
            quint64& word = m_bits[size_t(id) / 64];
            const quint64 bit = quint64(1) << (quint32(id) % 64);
            if ((word & bit) != 0)
                return;
            word |= bit;
        } else if (!m_rest.insert(id).second) {
            return;
        }
        m_out.push_back(id);
    }
    // Moves the list out, so the collector is used up after this call.
    std::vector<qint32> take() { return std::move(m_out); }

private:
    std::vector<quint64> m_bits;
    std::unordered_set<qint32> m_rest;
    std::vector<qint32> m_out;
    qint32 m_last = 0;
};

// A set of ids: a bitmap for ids below the scene's bound, a hash set for the rest.
class IdSet {
public:
    // The bitmap is rounded up to whole words: a limit of 65 takes two. The limit only decides
    // where an id is stored, so one that is too low costs time but loses no id.
    IdSet(const std::vector<qint32>& ids, qint64 limit)
        : m_bits(size_t((std::clamp<qint64>(limit, 0, qint64(1) << 26) + 63) / 64), 0)
    {
        for (qint32 id : ids) {
            if (id >= 0 && size_t(id) / 64 < m_bits.size())
                m_bits[size_t(id) / 64] |= quint64(1) << (quint32(id) % 64);
            else
                m_rest.insert(id);
        }
    }

    bool contains(qint32 id) const
    {
        // The same bounds test as in the constructor, so an id is looked up in the one place where
        // it can have been stored.
        if (id >= 0 && size_t(id) / 64 < m_bits.size())
            return (m_bits[size_t(id) / 64] >> (quint32(id) % 64) & 1) != 0;
        return !m_rest.empty() && m_rest.count(id) != 0;
    }

private:
    std::vector<quint64> m_bits;
    std::unordered_set<qint32> m_rest;
};

} // namespace

// A small uniform grid over one block's box: per cell the block's segments whose box meets it,
// ascending. A segment over many cells is kept apart and visited by every query.
struct CadBlockGrid {
    // The most cells a segment may be listed in. A long diagonal would otherwise be entered in a
    // large part of the grid.
    static constexpr int wideCells = 16;

    double minX = 0;
    double minY = 0;
    // Cells per unit of length, so finding a cell takes a multiplication. Zero for a box without
    // width, which puts every x in column 0.
    double inverseW = 0;
    double inverseH = 0;
    int columns = 1;
    int rows = 1;
    // One entry more than there are cells: the segments of cell c are items[starts[c]] up to, but
    // not including, items[starts[c + 1]].
    std::vector<quint32> starts;
    std::vector<quint16> items;
    // Segments that span more than wideCells cells, in ascending order; they are not in items.
    std::vector<quint16> wide;

    int column(double x) const { return cellOf(x - minX, inverseW, columns); }
    int row(double y) const { return cellOf(y - minY, inverseH, rows); }

    // Coordinates outside the box go to the nearest edge cell, so a query reaching past the block
    // still gets valid cells. The box's upper edge gives exactly `count` and is pulled back to the
    // last cell; NaN goes to cell 0.
    static int cellOf(double offset, double inverse, int count)
    {
        const double c = offset * inverse;
        if (!(c > 0))
            return 0;
        if (!(c < double(count - 1)))
            return count - 1;
        return int(c);
    }

    // Counts the entries of each cell, turns the counts into offsets and then fills them in, so
    // all lists share one array. For 512 segments in a box of 400 by 100 there are 64 cells: the
    // aspect is 4, the root of 64 * 4 is 16, which gives 16 columns and 4 rows.
    static CadBlockGrid make(const float* s, size_t n, double lx, double ly, double hx, double hy)
    {
        // About eight segments a cell, the cells as near square as the block's box allows.
        CadBlockGrid g;
        const double cells = std::max(1.0, std::ceil(double(n) / 8.0));
        const double w = hx - lx;
        const double h = hy - ly;
        // A box with width but no height takes the cell count as its aspect. The root of cells *
        // cells is then the cell count, so all cells lie in a single row.
        const double aspect = w > 0 && h > 0 ? w / h : w > 0 ? cells : 1.0;
        const double across = std::isfinite(aspect) ? std::sqrt(cells * aspect) : 1.0;
        g.columns = int(std::clamp(std::ceil(across), 1.0, cells));
        g.rows = int(std::clamp(std::ceil(cells / g.columns), 1.0, cells));
        g.minX = lx;
        g.minY = ly;
        g.inverseW = w > 0 ? double(g.columns) / w : 0.0;
        g.inverseH = h > 0 ? double(g.rows) / h : 0.0;
        // Gives the range of cells under the segment's own box, and false when that is too many.
        // The counting and the filling pass must decide alike, so both ask here.
        const auto span = [&g, s](size_t i, int& c0, int& c1, int& r0, int& r1) {
            const float* q = s + 4 * i;
            c0 = g.column(std::min(q[0], q[2]));
            c1 = g.column(std::max(q[0], q[2]));
            r0 = g.row(std::min(q[1], q[3]));
            r1 = g.row(std::max(q[1], q[3]));
            return (c1 - c0 + 1) * (r1 - r0 + 1) <= wideCells;
        };
        const size_t count = size_t(g.columns) * size_t(g.rows);
        // Counts go one place further on than their cell, so the running sum below leaves each
        // cell's start in its own place: counts of 2, 0 and 3 become 0, 2, 2, 5.
        g.starts.assign(count + 1, 0);
        int c0 = 0;
        int c1 = 0;
        int r0 = 0;
        int r1 = 0;
        for (size_t i = 0; i < n; ++i)
            if (span(i, c0, c1, r0, r1))
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c)
                        ++g.starts[size_t(r) * size_t(g.columns) + size_t(c) + 1];
        for (size_t c = 1; c <= count; ++c)
            g.starts[c] += g.starts[c - 1];
        g.items.resize(g.starts[count]);
        // The next free place of each cell. It is a copy because starts must keep the beginnings.
        // Segments are entered by rising number, which leaves each cell's list sorted.
        std::vector<quint32> fill(g.starts.begin(), g.starts.end() - 1);
        for (size_t i = 0; i < n; ++i) {
            if (!span(i, c0, c1, r0, r1)) {
                g.wide.push_back(quint16(i));
                continue;
            }
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    g.items[fill[size_t(r) * size_t(g.columns) + size_t(c)]++] = quint16(i);
        }
        return g;
    }
};

namespace {

static_assert(CadScene::blockSegments <= 65536, "block grids number segments in 16 bits");

// A block of the segments and ids, with its box, id range and grid.
CadBlock makeBlock(std::vector<float>&& seg, std::vector<qint32>&& ids)
{
    // An empty block gets no grid and keeps its default box. visitBlock returns on a count of zero
    // before it would follow the grid pointer.
    CadBlock block;
    const size_t n = ids.size();
    if (n > 0) {
        float lx = seg[0];
        float hx = seg[0];
        float ly = seg[1];
        float hy = seg[1];
        for (size_t i = 0; i < 4 * n; i += 2) {
            lx = std::min(lx, seg[i]);
            hx = std::max(hx, seg[i]);
            ly = std::min(ly, seg[i + 1]);
            hy = std::max(hy, seg[i + 1]);
        }
        block.minX = lx;
        block.minY = ly;
        block.maxX = hx;
        block.maxY = hy;
        // The id range lets `take` pass over a block without reading its ids.
        const auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
        block.minId = *lo;
        block.maxId = *hi;
        // Made while seg still holds the coordinates; below they are moved into the shared array.
        block.grid = std::make_shared<const CadBlockGrid>(CadBlockGrid::make(seg.data(), n, lx, ly, hx, hy));
    }
    block.segments = std::make_shared<const std::vector<float>>(std::move(seg));
    block.ids = std::make_shared<const std::vector<qint32>>(std::move(ids));
    return block;
}

// Runs the jobs side by side when there are enough of them to pay for it.
void runJobs(std::vector<std::function<void()>> jobs)
{
    // Callers read the results right after this call, and their jobs refer to local variables, so
    // all jobs must be finished when it returns.
    if (jobs.size() >= 8) {
        ZarnFanOut::run(std::move(jobs));
        return;
    }
    for (const std::function<void()>& job : jobs)
        job();
}

// Whether the block's box meets the box; read from the block itself, without its arrays.
bool meets(const CadBlock& block, double x0, double y0, double x1, double y1)
{
    // Boxes that merely touch count as meeting, so a segment on the very edge of a query is not
    // lost.
    return !(x1 < block.minX || x0 > block.maxX || y1 < block.minY || y0 > block.maxY);
}

// Every segment of the block that may meet the box, ascending, each once. `scratch` is reused
// between calls.
template <class Visit>
void visitBlock(const CadBlock& block, double x0, double y0, double x1, double y1, std::vector<quint16>& scratch,
                Visit&& visit)
{
    const quint32 n = quint32(block.segmentCount());
    if (n == 0)
        return;
    const CadBlockGrid& g = *block.grid;
    const int c0 = g.column(x0);
    const int c1 = g.column(x1);
    const int r0 = g.row(y0);
    const int r1 = g.row(y1);
    const int cells = (c1 - c0 + 1) * (r1 - r0 + 1);
    // A query over a quarter of the cells or more visits the whole block, which saves gathering
    // and sorting. In a grid of 16 by 4 that begins at 16 cells. The visitor therefore also gets
    // segments far from the box and must test each one itself.
    if (qint64(cells) * 4 >= qint64(g.columns) * g.rows) {
        for (quint32 i = 0; i < n; ++i)
            visit(i);
        return;
    }
    scratch.clear();
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t cell = size_t(r) * size_t(g.columns) + size_t(c);
            scratch.insert(scratch.end(), g.items.begin() + g.starts[cell], g.items.begin() + g.starts[cell + 1]);
        }
    scratch.insert(scratch.end(), g.wide.begin(), g.wide.end());
    // One cell's list is already sorted and free of repeats. Only joining several cells, or adding
    // the wide segments, can break the order or bring a segment in twice.
    if (cells > 1 || !g.wide.empty()) {
        std::sort(scratch.begin(), scratch.end());
        scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    }
    for (quint16 i : scratch)
        visit(quint32(i));
}

// Appends segments to a batch: the last block is filled up, the rest go into new full blocks.
void appendSegments(CadBatch& batch, const std::vector<float>& seg, const std::vector<qint32>& ids)
{
    const size_t n = ids.size();
    const size_t full = size_t(CadScene::blockSegments);
    std::optional<CadBlock> tail;
    // A part-filled last block is taken out and built anew. Only the last one is looked at, so
    // gaps that `take` leaves in earlier blocks stay.
    if (!batch.blocks.empty() && size_t(batch.blocks.back().segmentCount()) < full) {
        tail = std::move(batch.blocks.back());
        batch.blocks.pop_back();
    }
    // With blocks of 100, a last block of 90 and 130 new segments, 10 go into the last block and
    // (120 + 99) / 100 = 2 new blocks hold the rest.
    const size_t first = tail ? std::min(n, full - size_t(tail->segmentCount())) : 0;
    const size_t rest = (n - first + full - 1) / full;
    const size_t start = batch.blocks.size();
    // All slots exist before the first job starts. The jobs write to them by index, and growing
    // the vector meanwhile would move the blocks under them.
    batch.blocks.resize(start + (tail ? 1 : 0) + rest);
    std::vector<std::function<void()>> jobs;
    if (tail)
        jobs.push_back([&batch, &seg, &ids, first, slot = start, tail = &*tail] {
            // The arrays of a block are shared and constant, so they are copied and extended and
            // never changed in place.
            std::vector<float> s(*tail->segments);
            std::vector<qint32> i(*tail->ids);
            s.insert(s.end(), seg.begin(), seg.begin() + qsizetype(4 * first));
            i.insert(i.end(), ids.begin(), ids.begin() + qsizetype(first));
            batch.blocks[slot] = makeBlock(std::move(s), std::move(i));
        });
    for (size_t k = 0; k < rest; ++k) {
        const size_t from = first + k * full;
        const size_t to = std::min(n, from + full);
        jobs.push_back([&batch, &seg, &ids, from, to, slot = start + (tail ? 1 : 0) + k] {
            batch.blocks[slot] =
                makeBlock(std::vector<float>(seg.begin() + qsizetype(4 * from), seg.begin() + qsizetype(4 * to)),
                          std::vector<qint32>(ids.begin() + qsizetype(from), ids.begin() + qsizetype(to)));
        });
    }
    runJobs(std::move(jobs));
}

} // namespace

qsizetype CadBatch::segmentCount() const
{
    qsizetype n = 0;
    for (const CadBlock& block : blocks)
        n += block.segmentCount();
    return n;
}

// The vertex numbers of every cell, cell after cell, with each cell's range found by its key.
struct CadScene::VertexGrid {
    // From a cell's key to its number; cells without a vertex have no entry.
    std::unordered_map<qint64, quint32> cellOfKey;
    // One entry more than there are cells, so that the last cell has an end as well.
    std::vector<quint32> starts;
    std::vector<quint32> vertices;
};

CadScene::TextSpot CadScene::spotOf(const CadText& t)
{
    // The size is the text's estimated width, 0.7 of the height per character, plus its height:
    // ten characters of height 2 give 14 + 2 = 16. pickEntity uses the same 0.7; if the two
    // drifted apart, its quick refusal could drop texts that would be hit.
    return {t.x, t.y, std::abs(double(t.text.size()) * t.height * 0.7) + std::abs(t.height)};
}

// A part without an id array counts as empty, just like one whose array holds nothing.
bool CadChunk::isEmpty() const
{
    return texts.empty() &&
           std::all_of(parts.begin(), parts.end(), [](const CadChunkPart& p) { return !p.ids || p.ids->empty(); });
}

// VertexGrid is complete only in this file, which the unique_ptr needs in order to destroy it; the
// destructor and the moves are therefore defined here as well.
CadScene::CadScene() : m_grid(std::make_unique<VertexGrid>()) {}
CadScene::~CadScene() = default;
CadScene::CadScene(CadScene&&) noexcept = default;
CadScene& CadScene::operator=(CadScene&&) noexcept = default;

qint64 CadScene::cellKey(qint64 ix, qint64 iy)
{
    return gridKey(ix, iy);
}

// The result points into the grid's own array and holds only while that grid stays unchanged. An
// unknown key gives an empty span.
std::span<const quint32> CadScene::cellVertices(qint64 key) const
{
    const auto it = m_grid->cellOfKey.find(key);
    if (it == m_grid->cellOfKey.end())
        return {};
    const quint32 from = m_grid->starts[it->second];
    const quint32 to = m_grid->starts[it->second + 1];
    return {m_grid->vertices.data() + from, size_t(to - from)};
}

// An index outside the layer list is ignored.
void CadScene::setLayerVisible(int layer, bool visible)
{
    if (layer >= 0 && size_t(layer) < m_layers.size())
        m_layers[size_t(layer)].visible = visible;
}

CadScene CadScene::build(const DxfDrawing& drawing, const std::optional<QString>& name)
{
    // Passing no owner tells `make` to leave the drawing as it is, so the entities have to be
    // copied.
    CadScene s = make(drawing, name, nullptr);
    s.m_entities = drawing.entities;
    return s;
}

CadScene CadScene::build(DxfDrawing&& drawing, const std::optional<QString>& name)
{
    // The drawing is passed a second time as its owner, which lets `make` empty it step by step.
    // The entities are moved afterwards because `make` still reads their number.
    CadScene s = make(drawing, name, &drawing);
    s.m_entities = std::move(drawing.entities);
    return s;
}

// Builds everything except the entities. When `owned` is given it is the same object as `d`, so
// whatever has been released through it can no longer be read through `d`; each release below
// stands after the last use of its data.
CadScene CadScene::make(const DxfDrawing& d, const std::optional<QString>& name, DxfDrawing* owned)
{
    CadScene s;
    s.m_name = name;
    s.m_version = d.version;
    s.m_truncated = d.truncated;

    // Layers: the table's first, then in order of first use.
    std::vector<QString> names;
    std::vector<const DxfLayer*> source;
    QHash<QString, int> indexOf;
    // Returns the index of a layer name and adds the name when it is new. `source` grows along
    // with `names` and holds null for a layer that is not in the drawing's table.
    auto layerOf = [&](const QString& layerName) {
        const auto it = indexOf.constFind(layerName);
        if (it != indexOf.constEnd())
            return *it;
        const int index = int(names.size());
        indexOf.insert(layerName, index);
        names.push_back(layerName);
        source.push_back(d.layer(layerName));
        return index;
    };
    for (const auto& [layerName, layer] : d.layers)
        layerOf(layerName);
    // Colour 256 and anything below 1 mean the layer's colour. The absolute value is taken because
    // DXF marks a layer that is off by a negative colour; a layer missing from the table counts as
    // 7.
    auto resolve = [&](qint64 color, int layer) {
        if (color == 256 || color < 1)
            color = source[size_t(layer)] != nullptr ? std::abs(source[size_t(layer)]->color) : 7;
        return color;
    };

    // Origin shift from the first points of every k-th polyline; a point outside the float range
    // would move the whole drawing out of it and is left out.
    const size_t polylineCount = d.polylines.size();
    // At most about 2000 polylines are sampled at even distances: with 10000 of them every fifth
    // is used.
    const size_t step = std::max<size_t>(1, polylineCount / 2000);
    double sumX = 0;
    double sumY = 0;
    qint64 sampled = 0;
    for (size_t i = 0; i < polylineCount; i += step) {
        const std::vector<double>& p = d.polylines[i].points;
        if (p.size() < 2 || !inFloatRange(p[0]) || !inFloatRange(p[1]))
            continue;
        sumX += p[0];
        sumY += p[1];
        ++sampled;
    }
    // Coordinates are kept as floats, which grow coarse far from zero: near 5000000 their steps
    // are 0.5. Subtracting the mean position brings the drawing close to zero, and a whole number
    // keeps the shift itself exact.
    const double ox = sampled > 0 ? std::round(sumX / double(sampled)) : 0.0;
    const double oy = sampled > 0 ? std::round(sumY / double(sampled)) : 0.0;
    s.m_originX = ox;
    s.m_originY = oy;

    // First pass: layer, colour and batch of each polyline and the sizes of every array, so that
    // each is allocated once at its final length.
    std::vector<qint64> counts;
    std::vector<qint32> batchOf(polylineCount, -1);
    std::unordered_map<qint64, qint32> batchOfKey;
    std::vector<std::pair<int, quint32>> batchKeys;
    std::vector<size_t> batchSegments;
    // Starts at the number of texts because each text's insertion point becomes a vertex too.
    size_t vertexTotal = d.texts.size();
    const QString* lastName = nullptr;
    int lastLayer = 0;
    qint64 lastKey = -1;
    qint32 lastBatch = -1;
    for (size_t i = 0; i < polylineCount; ++i) {
        const DxfPolyline& p = d.polylines[i];
        const size_t n = p.points.size() / 2;
        // A single point makes no segment. Its batch stays -1, by which the second pass leaves it
        // out.
        if (n < 2)
            continue;
        // Neighbouring polylines often share a layer, so the hash look-up is only made when the
        // name changes.
        if (lastName == nullptr || *lastName != p.layer) {
            lastLayer = layerOf(p.layer);
            lastName = &p.layer;
        }
        if (counts.size() <= size_t(lastLayer))
            counts.resize(size_t(lastLayer) + 1, 0);
        ++counts[size_t(lastLayer)];
        const qint64 color = resolve(p.color, lastLayer);
        // Above 256 the number itself carries the colour in its low 24 bits; otherwise it is an
        // index to be translated.
        const quint32 rgb = color > 256 ? quint32(color) & 0xFFFFFFu : rgbOf(color);
        // The colour is below 2^24, so layer and colour never overlap in the key: layer 2 with
        // 0xFF0000 gives 33554432 + 16711680 = 50266112. Keys are not negative, so the initial
        // lastKey of -1 equals none.
        const qint64 key = qint64(lastLayer) * (qint64(1) << 24) + qint64(rgb);
        if (key != lastKey) {
            const auto [it, added] = batchOfKey.try_emplace(key, qint32(batchKeys.size()));
            if (added) {
                batchKeys.emplace_back(lastLayer, rgb);
                batchSegments.push_back(0);
            }
            lastKey = key;
            lastBatch = it->second;
        }
        batchOf[i] = lastBatch;
        const std::vector<double>& pts = p.points;
        // A closed polyline gets a last segment back to its start unless the end already repeats
        // the first point: a closed square of four points has 3 + 1 segments. The second pass
        // repeats this test, and the two must agree or the reserved sizes would be off.
        const bool closing = p.closed && n > 2 && !(pts[0] == pts[2 * n - 2] && pts[1] == pts[2 * n - 1]);
        batchSegments[size_t(lastBatch)] += n - 1 + (closing ? 1 : 0);
        vertexTotal += n;
    }

    // Each batch's segments and ids, cut into blocks as they fill; a block is allocated once at
    // its final length.
    std::vector<std::vector<std::pair<std::vector<float>, std::vector<qint32>>>> blocks(batchKeys.size());
    std::vector<size_t> batchMade(batchKeys.size(), 0);
    const size_t full = size_t(blockSegments);
    auto addSegment = [&](size_t b, float x1, float y1, float x2, float y2, qint32 id) {
        auto& list = blocks[b];
        if (list.empty() || list.back().second.size() == full) {
            // The first pass also counted segments that are later skipped for a bad point, so the
            // reserved size is an upper bound for what remains.
            const size_t size = std::min(full, batchSegments[b] - batchMade[b]);
            list.emplace_back();
            list.back().first.reserve(4 * size);
            list.back().second.reserve(size);
        }
        list.back().first.insert(list.back().first.end(), {x1, y1, x2, y2});
        list.back().second.push_back(id);
        ++batchMade[b];
    };
    std::vector<float>& vertices = s.m_vertices;
    vertices.reserve(2 * vertexTotal);
    // Shifted points as floats; false when the point is not finite in float.
    auto asFloats = [](double sx, double sy, float& fx, float& fy) {
        if (!inFloatRange(sx) || !inFloatRange(sy))
            return false;
        fx = float(sx);
        fy = float(sy);
        return std::isfinite(fx) && std::isfinite(fy);
    };
    auto shifted = [&](double x, double y, float& fx, float& fy) { return asFloats(x - ox, y - oy, fx, fy); };

    // One above the highest entity number in use, and at least the number of entities. It sizes
    // the bitmaps used by entitiesInRect and `take`.
    s.m_idLimit = qint64(d.entities.size());
    for (const DxfPolyline& p : d.polylines)
        s.m_idLimit = std::max(s.m_idLimit, p.entity + 1);
    for (const DxfText& t : d.texts)
        s.m_idLimit = std::max(s.m_idLimit, t.entity + 1);
    // Texts first. A drawing handed over gives them back before its points are released: the
    // reader's text strings lie between the points in memory and would cut the freed points into
    // runs too small for the blocks made next, so the scene's texts get strings of their own.
    s.m_texts.reserve(d.texts.size());
    s.m_textSpots.reserve(d.texts.size());
    for (const DxfText& t : d.texts) {
        const int layer = layerOf(t.layer);
        auto text = std::make_shared<CadText>();
        text->x = t.x - ox;
        text->y = t.y - oy;
        text->height = t.height;
        text->rotation = t.rotation;
        // Assigning a QString shares its buffer, whereas building one from its characters makes a
        // real copy. Without that the old buffers would live on after the reader's texts are
        // released.
        text->text = owned == nullptr || t.text.isNull() ? t.text : QString(t.text.constData(), t.text.size());
        text->layer = layer;
        text->color = rgbOf(resolve(t.color, layer));
        text->align = t.align;
        text->id = qint32(t.entity);
        // Spots and texts have the same index throughout, so both lists must always grow together.
        s.m_textSpots.push_back(spotOf(*text));
        s.m_texts.push_back(std::move(text));
    }
    // Swapping with an empty vector gives the memory back, which clear would not do.
    if (owned != nullptr)
        std::vector<DxfText>().swap(owned->texts);

    qint64 made = 0;
    for (size_t i = 0; i < polylineCount; ++i) {
        if (batchOf[i] < 0)
            continue;
        const DxfPolyline& p = d.polylines[i];
        const std::vector<double>& pts = p.points;
        const size_t n = pts.size() / 2;
        const size_t batch = size_t(batchOf[i]);
        const qint32 id = qint32(p.entity);
        float px = 0;
        float py = 0;
        bool prevOk = false;
        float fx0 = 0;
        float fy0 = 0;
        bool firstOk = false;
        for (size_t j = 0; j < n; ++j) {
            float fx = 0;
            float fy = 0;
            const bool ok = shifted(pts[2 * j], pts[2 * j + 1], fx, fy);
            if (ok) {
                vertices.push_back(fx);
                vertices.push_back(fy);
            }
            // The first point ends no segment. It is kept, together with whether it was usable,
            // for the closing segment.
            if (j == 0) {
                firstOk = ok;
                fx0 = fx;
                fy0 = fy;
            } else if (ok && prevOk) {
                addSegment(batch, px, py, fx, fy, id);
                ++made;
            } else {
                // Counts segments and not points: of the points A, bad, C, D the two segments at
                // the bad point are skipped and only C-D is made.
                ++s.m_skipped;
            }
            prevOk = ok;
            px = fx;
            py = fy;
        }
        if (p.closed && n > 2 && !(pts[0] == pts[2 * n - 2] && pts[1] == pts[2 * n - 1])) {
            if (prevOk && firstOk) {
                addSegment(batch, px, py, fx0, fy0, id);
                ++made;
            } else {
                ++s.m_skipped;
            }
        }
        // A drawing handed over gives its points back as soon as they are copied, so that the
        // blocks and grids made next can reuse the memory.
        if (owned != nullptr)
            std::vector<double>().swap(owned->polylines[i].points);
    }

    // Insertion points come after the polylines' vertices, so that snapping finds texts as well.
    // One outside the float range is left out here, but its text remains.
    for (const CadTextPtr& t : s.m_texts) {
        float fx = 0;
        float fy = 0;
        if (asFloats(t->x, t->y, fx, fy)) {
            vertices.push_back(fx);
            vertices.push_back(fy);
        }
    }
    // So far the list only reaches the highest layer used by a polyline. Layers from the table or
    // from texts alone get a count of 0.
    counts.resize(names.size(), 0);
    // A drawing handed over gives its polylines back before the grids are made: the scene holds
    // its own copies by now, and the grids are the build's largest step.
    if (owned != nullptr)
        std::vector<DxfPolyline>().swap(owned->polylines);
    if (vertices.size() < vertices.capacity())
        vertices.shrink_to_fit();

    // Robust extent: the 0.5 % and 99.5 % quantiles of every k-th vertex.
    const size_t n = vertices.size() / 2;
    if (n > 0) {
        // About 20000 samples are enough for the quantiles: of a million vertices every 50th is
        // sorted.
        const size_t k = std::max<size_t>(1, n / 20000);
        std::vector<double> xs;
        std::vector<double> ys;
        xs.reserve(n / k + 1);
        ys.reserve(n / k + 1);
        for (size_t i = 0; i < n; i += k) {
            xs.push_back(vertices[2 * i]);
            ys.push_back(vertices[2 * i + 1]);
        }
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end());
        // With 20000 samples m is 19999, which gives positions 100 and 19899. A few stray points
        // far away thus do not stretch the extent.
        const double m = double(xs.size() - 1);
        const size_t lo = size_t(std::llround(0.005 * m));
        const size_t hi = size_t(std::llround(0.995 * m));
        s.m_minX = xs[lo];
        s.m_maxX = xs[hi];
        s.m_minY = ys[lo];
        s.m_maxY = ys[hi];
        // An extent without width or height is widened to 1, so the cell size and other divisions
        // by it do not meet a zero.
        if (s.m_maxX < s.m_minX + 1e-9)
            s.m_maxX = s.m_minX + 1;
        if (s.m_maxY < s.m_minY + 1e-9)
            s.m_maxY = s.m_minY + 1;
    }
    // Sized for about 64 vertices a cell if they were spread evenly: an extent of 100 by 50 with
    // 6400 vertices gives the root of 5000 / 100, about 7.1. The lower bound keeps cellIndex from
    // dividing by zero.
    s.m_cell =
        std::max(std::sqrt((s.m_maxY - s.m_minY) * (s.m_maxX - s.m_minX) / std::max(double(n) / 64.0, 1.0)), 1e-6);

    for (size_t i = 0; i < names.size(); ++i) {
        CadLayer layer;
        layer.name = names[i];
        const DxfLayer* from = source[i];
        layer.color = rgbOf(from != nullptr ? std::abs(from->color) : 7);
        // A layer that is used but missing from the table is shown; a listed one must be on and
        // not frozen.
        layer.visible = from == nullptr || (from->on && !from->frozen);
        layer.count = counts[i];
        s.m_layers.push_back(std::move(layer));
    }

    // The batches must stand in the order of batchKeys before buildGrids runs, since it puts
    // blocks[b] into batch b.
    s.m_batches.reserve(batchKeys.size());
    for (size_t b = 0; b < batchKeys.size(); ++b) {
        CadBatch batch;
        batch.layer = batchKeys[b].first;
        batch.color = batchKeys[b].second;
        s.m_batches.push_back(std::move(batch));
    }
    s.buildGrids(blocks);

    // A drawing without units is judged by its width: more than 2000 is taken as millimetres,
    // anything less as metres. A width of 15000 therefore means 15 m.
    s.m_metersPerUnit = d.units == 0 ? (s.m_maxX - s.m_minX > 2000 ? 0.001 : 1.0) : d.metersPerUnit();
    s.m_segmentCount = made;
    return s;
}

CadScene CadScene::open(const QString& path, const std::optional<QString>& name, const ZarnTask::Token& token)
{
    DxfReader::checkFile(path);
    auto bytes = std::make_shared<const QByteArray>(DxfReader::fileBytes(path, token));
    // The hash runs beside the read on a worker of its own; whoever comes first computes it, so
    // a pool without a free worker only costs the time of hashing here.
    struct Hash {
        std::atomic<bool> claimed{false};
        std::promise<QString> value;
    };
    auto hash = std::make_shared<Hash>();
    std::future<QString> hashed = hash->value.get_future();
    auto computeHash = [hash, bytes] {
        // Only the first caller goes on. The promise can be set once, and a second attempt would
        // throw.
        if (hash->claimed.exchange(true))
            return;
        try {
            hash->value.set_value(hexSha256(*bytes));
        } catch (...) {
            // A failure is kept in the promise and comes out at hashed.get, on the thread that
            // runs `open`.
            hash->value.set_exception(std::current_exception());
        }
    };
    // With one thread the hash could not run beside the read, so it is left to the call further
    // down.
    if (ZarnTask::threadCount() > 1)
        ZarnTask::run(nullptr, computeHash, [] {});
    CadScene scene;
    {
        DxfDrawing drawing = DxfReader::read(*bytes, token);
        // A cancel that arrived during the read stops here, before the costly build.
        if (token.cancelled())
            throw ZarnError(DxfReader::cancelledMessage());
        scene = build(std::move(drawing), name);
    }
    // Hashes here if no worker has begun; otherwise it returns at once and get waits for the
    // worker's result.
    computeHash();
    scene.m_sourceSha256 = hashed.get();
    scene.m_sourceBytes = std::move(bytes);
    return scene;
}

ZarnTask::Handle CadScene::loadDxf(QObject* receiver, const QString& path, const std::optional<QString>& name,
                                   std::function<void(CadScene)> onResult,
                                   std::function<void(std::exception_ptr)> onError)
{
    // Path and name are copied into the job because it outlives this call. Both callbacks are
    // called without a test, so neither may be empty.
    return ZarnTask::run(
        receiver, [path, name](const ZarnTask::Token& token) { return open(path, name, token); },
        [onResult = std::move(onResult)](CadScene scene) { onResult(std::move(scene)); },
        [onError = std::move(onError)](std::exception_ptr error) { onError(error); });
}

void CadScene::buildGrids(std::vector<std::vector<std::pair<std::vector<float>, std::vector<qint32>>>>& blocks)
{
    // The vertex grid and the blocks share nothing. The vertices are cut into ranges filled side
    // by side and then joined in their order, so the grid is the one a single pass would make. A
    // far outlier that makes the grid's box too large for a table leaves it to a single pass with
    // a hash look-up per point.
    constexpr size_t range = size_t(1) << 18;
    const size_t n = m_vertices.size() / 2;
    const double cell = m_cell;
    const auto vertexIndex = [cell](float v) { return cellIndex(v, cell); };
    std::vector<std::function<void()>> fills;
    std::vector<std::function<void()>> joins;

    // Vertices: the table slot of each, then cells numbered in order of first use and their
    // vertices in ascending order.
    VertexGrid& grid = *m_grid;
    // The table may have a quarter as many cells as there are vertices, plus 4096: a million
    // vertices allow 254096 cells.
    const std::optional<CellBox> vertexBox = cellBoxOf(m_vertices.data(), n, n / 4 + 4096, vertexIndex);
    // Shared by the filling jobs and the join; the join empties it as soon as the grid is
    // complete.
    auto cellSlots = std::make_shared<std::vector<quint32>>(vertexBox ? n : 0);
    if (vertexBox) {
        // Each job writes only its own range of cellSlots, so the jobs need no lock.
        for (size_t from = 0; from < n; from += range)
            fills.push_back([this, cellSlots, box = *vertexBox, vertexIndex, from, to = std::min(n, from + range)] {
                for (size_t i = from; i < to; ++i)
                    (*cellSlots)[i] =
                        quint32(box.slot(vertexIndex(m_vertices[2 * i]), vertexIndex(m_vertices[2 * i + 1])));
            });
        // Reads every slot, so it must not start until all the ranges are filled. That is why the
        // joins form a group of their own.
        joins.push_back([this, cellSlots, box = *vertexBox, n, &grid] {
            std::vector<quint32> numberOf(box.cells, noCell);
            std::vector<quint32> sizes;
            for (size_t i = 0; i < n; ++i) {
                quint32& number = numberOf[(*cellSlots)[i]];
                if (number == noCell) {
                    number = quint32(sizes.size());
                    sizes.push_back(0);
                    const size_t slot = (*cellSlots)[i];
                    grid.cellOfKey.emplace(
                        gridKey(box.ix0 + qint64(slot) / box.height, box.iy0 + qint64(slot) % box.height), number);
                }
                ++sizes[number];
            }
            // The usual counting layout: sizes summed up into starts, then each vertex number put
            // in its cell's next free place.
            grid.starts.assign(sizes.size() + 1, 0);
            for (size_t c = 0; c < sizes.size(); ++c)
                grid.starts[c + 1] = grid.starts[c] + sizes[c];
            std::vector<quint32> fill(grid.starts.begin(), grid.starts.end() - 1);
            grid.vertices.resize(n);
            for (size_t i = 0; i < n; ++i)
                grid.vertices[fill[numberOf[(*cellSlots)[i]]]++] = quint32(i);
            std::vector<quint32>().swap(*cellSlots);
        });
    } else {
        fills.push_back([this, n, vertexIndex, &grid] {
            std::vector<quint32> sizes;
            qint64 prevKey = 0;
            quint32 prevCell = 0;
            const auto cellOf = [&](size_t i) {
                const qint64 key = gridKey(vertexIndex(m_vertices[2 * i]), vertexIndex(m_vertices[2 * i + 1]));
                // Vertices in a row often share a cell, so the last key is remembered. The first
                // vertex is always looked up, also at the start of the second pass, because
                // prevCell means nothing before that.
                if (i == 0 || key != prevKey) {
                    const auto [it, added] = grid.cellOfKey.try_emplace(key, quint32(sizes.size()));
                    if (added)
                        sizes.push_back(0);
                    prevKey = key;
                    prevCell = it->second;
                }
                return prevCell;
            };
            // Two passes over the keys instead of a cell number per vertex kept between them.
            for (size_t i = 0; i < n; ++i)
                ++sizes[cellOf(i)];
            grid.starts.assign(sizes.size() + 1, 0);
            for (size_t c = 0; c < sizes.size(); ++c)
                grid.starts[c + 1] = grid.starts[c] + sizes[c];
            std::vector<quint32> fill(grid.starts.begin(), grid.starts.end() - 1);
            grid.vertices.resize(n);
            for (size_t i = 0; i < n; ++i)
                grid.vertices[fill[cellOf(i)]++] = quint32(i);
        });
    }

    // The blocks: each made from its own arrays, into its own slot.
    for (size_t b = 0; b < m_batches.size(); ++b) {
        // Every slot is made here, before any job runs, so the jobs can write to them side by side
        // without the vector moving.
        m_batches[b].blocks.resize(blocks[b].size());
        for (size_t k = 0; k < blocks[b].size(); ++k)
            fills.push_back([this, &blocks, b, k] {
                // The arrays are moved out, so the caller's lists are left without their contents.
                auto& [seg, ids] = blocks[b][k];
                m_batches[b].blocks[k] = makeBlock(std::move(seg), std::move(ids));
            });
    }
    ZarnFanOut::run(std::move(fills));
    // Only after the line above has finished may the joins read what the fills wrote.
    ZarnFanOut::run(std::move(joins));
}

// An index outside the list counts as not visible, so its contents are neither picked nor found.
bool CadScene::layerVisible(int layer) const
{
    return layer >= 0 && size_t(layer) < m_layers.size() && m_layers[size_t(layer)].visible;
}

// Looks for the nearest segment first and then lets a text take its place. All distances are
// squared, which avoids a root per segment. Layers that are switched off and texts that are hidden
// take no part.
std::optional<qint32> CadScene::pickEntity(double x, double y, double tolerance) const
{
    const double tol2 = tolerance * tolerance;
    // Starting at the squared tolerance keeps out everything farther away. A segment at exactly
    // that distance still counts, through the `!found` case of the tie rule.
    double best = tol2;
    bool found = false;
    qint32 result = 0;
    // Where the best segment stands: batch, block, segment.
    std::tuple<size_t, size_t, quint32> bestAt{0, 0, 0};
    std::vector<quint16> scratch;
    for (size_t b = 0; b < m_batches.size(); ++b) {
        const CadBatch& batch = m_batches[b];
        if (!layerVisible(batch.layer))
            continue;
        for (size_t k = 0; k < batch.blocks.size(); ++k) {
            const CadBlock& block = batch.blocks[k];
            if (!meets(block, x - tolerance, y - tolerance, x + tolerance, y + tolerance))
                continue;
            const float* seg = block.segments->data();
            const qint32* idList = block.ids->data();
            visitBlock(block, x - tolerance, y - tolerance, x + tolerance, y + tolerance, scratch, [&](quint32 i) {
                const float* s = seg + 4 * size_t(i);
                // Four comparisons spare the distance calculation for most of the segments that
                // the grid cells bring along.
                if (outsideSquare(x, y, tolerance, s))
                    return;
                const double d = segDist2(x, y, s);
                // Among the segments within the tolerance the nearest, the later one on a tie.
                const std::tuple<size_t, size_t, quint32> at{b, k, i};
                if (d < best || (d == best && (!found || at > bestAt))) {
                    best = d;
                    found = true;
                    result = idList[i];
                    bestAt = at;
                }
            });
        }
    }

    for (size_t i = 0; i < m_texts.size(); ++i) {
        // Cheap refusal: the box lies within |w| + |h| + 2 × tolerance of its insertion point.
        const TextSpot& spot = m_textSpots[i];
        // Slightly enlarged against rounding: this test may let through a text that is missed, but
        // must not refuse one that the exact test below would hit.
        const double reach = (spot.size + 2 * tolerance) * (1 + 1e-9) + 1e-9;
        if (!(std::abs(x - spot.x) <= reach && std::abs(y - spot.y) <= reach))
            continue;
        const CadText* t = m_texts[i].get();
        if (t->hidden || !layerVisible(t->layer))
            continue;
        const double w = double(t->text.size()) * t->height * 0.7;
        const double h = t->height;
        const double dx = x - t->x;
        const double dy = y - t->y;
        // The text's box begins at the insertion point, half its width before it for align 1, and
        // its whole width before it for align 2. With a width of 14 and align 2 it runs from -14
        // to 0.
        const double start = t->align == 1 ? -w / 2 : t->align == 2 ? -w : 0.0;
        // The point is turned into the text's own axes, u along the writing and v upwards, so a
        // rotated text is tested as an upright box.
        const double u = dx * std::cos(t->rotation) + dy * std::sin(t->rotation);
        const double v = -dx * std::sin(t->rotation) + dy * std::cos(t->rotation);
        const bool hit = start - tolerance <= u && u <= start + w + tolerance && -tolerance <= v && v <= h + tolerance;
        // A text gives way only to a segment within half the tolerance: with a tolerance of 4,
        // tol2 / 4 is 4, which is a distance of 2. Among several texts that are hit, the first in
        // the list is returned.
        if (hit && (!found || best > tol2 / 4))
            return t->id;
    }
    if (found)
        return result;
    return std::nullopt;
}

std::vector<qint32> CadScene::entitiesInRect(double x1, double y1, double x2, double y2) const
{
    // The corners may come in any order, as from a rectangle dragged upwards or to the left.
    const double lx = std::min(x1, x2);
    const double hx = std::max(x1, x2);
    const double ly = std::min(y1, y2);
    const double hy = std::max(y1, y2);
    IdCollector found(m_idLimit);
    std::vector<quint16> scratch;
    for (const CadBatch& batch : m_batches) {
        if (!layerVisible(batch.layer))
            continue;
        for (const CadBlock& block : batch.blocks) {
            if (!meets(block, lx, ly, hx, hy))
                continue;
            const std::vector<qint32>& idList = *block.ids;
            // A block inside the rectangle is found whole: both ends of each segment lie in it.
            if (block.minX >= lx && block.maxX <= hx && block.minY >= ly && block.maxY <= hy) {
                for (qint32 id : idList)
                    found.add(id);
                continue;
            }
            const float* seg = block.segments->data();
            visitBlock(block, lx, ly, hx, hy, scratch, [&](quint32 i) {
                const float* s = seg + 4 * size_t(i);
                // One end inside is enough. A segment that crosses the rectangle with both ends
                // outside is not found.
                if (inRect(s[0], s[1], lx, ly, hx, hy) || inRect(s[2], s[3], lx, ly, hx, hy))
                    found.add(idList[i]);
            });
        }
    }
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const TextSpot& spot = m_textSpots[i];
        // A text is found by its insertion point alone, whatever its length or rotation.
        if (!(spot.x >= lx && spot.x <= hx && spot.y >= ly && spot.y <= hy))
            continue;
        const CadText* t = m_texts[i].get();
        if (!t->hidden && layerVisible(t->layer))
            found.add(t->id);
    }
    return found.take();
}

std::optional<std::pair<double, double>> CadScene::nearestVertex(double x, double y, double radius) const
{
    // A radius over more than 400 cells gives no vertex, for example 21 by 20 cells. The test is
    // written so that NaN fails it as well.
    const double fx0 = std::floor((x - radius) / m_cell);
    const double fx1 = std::floor((x + radius) / m_cell);
    const double fy0 = std::floor((y - radius) / m_cell);
    const double fy1 = std::floor((y + radius) / m_cell);
    // The span is counted before the indexes are held within the key's bounds.
    if (!((fx1 - fx0 + 1) * (fy1 - fy0 + 1) <= 400))
        return std::nullopt;
    const qint64 ix0 = cellIndex(x - radius, m_cell);
    const qint64 ix1 = cellIndex(x + radius, m_cell);
    const qint64 iy0 = cellIndex(y - radius, m_cell);
    const qint64 iy1 = cellIndex(y + radius, m_cell);
    double best = radius * radius;
    std::optional<std::pair<double, double>> out;
    for (qint64 ix = ix0; ix <= ix1; ++ix)
        for (qint64 iy = iy0; iy <= iy1; ++iy)
            for (quint32 v : cellVertices(cellKey(ix, iy))) {
                const double vx = m_vertices[2 * size_t(v)];
                const double vy = m_vertices[2 * size_t(v) + 1];
                const double d = (vx - x) * (vx - x) + (vy - y) * (vy - y);
                // A vertex exactly at the radius counts, and on a tie the one visited later wins.
                if (d <= best) {
                    best = d;
                    out = std::pair{vx, vy};
                }
            }
    return out;
}

// An existing layer is found by its exact name and keeps its own colour. A new one is added at the
// end, so the indexes already in use stay valid.
int CadScene::layerIndex(const QString& name, quint32 color)
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].name == name)
            return int(i);
    m_layers.push_back({name, color & 0xFFFFFFu, true, 0});
    return int(m_layers.size() - 1);
}

// Takes the segments and texts of the given ids out of the scene and returns them as a chunk that
// `put` can bring back. Neither function changes the vertex grid, so nearestVertex goes on
// answering from the vertices of the build.
CadChunk CadScene::take(const std::vector<qint32>& idList)
{
    CadChunk chunk;
    if (idList.empty())
        return chunk;
    const IdSet wanted(idList, m_idLimit);
    std::vector<qint32> sorted(idList);
    std::sort(sorted.begin(), sorted.end());
    // A block none of whose ids is wanted by its id range is left as it is without a look inside.
    const auto mayHold = [&sorted](const CadBlock& block) {
        // With the ids 5 and 90 and a block holding 10 to 80, the first id not below 10 is 90. It
        // lies above 80, so the block is passed over.
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), block.minId);
        return it != sorted.end() && *it <= block.maxId;
    };
    struct Split {
        std::vector<float> takenSegments;
        std::vector<qint32> takenIds;
        // None when every segment of the block was taken.
        std::optional<CadBlock> kept;
    };
    for (CadBatch& batch : m_batches) {
        std::vector<size_t> touched;
        for (size_t k = 0; k < batch.blocks.size(); ++k)
            if (mayHold(batch.blocks[k]))
                touched.push_back(k);
        if (touched.empty())
            continue;
        // Each touched block is split on its own: the kept segments make a new block.
        std::vector<Split> splits(touched.size());
        std::vector<std::function<void()>> jobs;
        jobs.reserve(touched.size());
        // The jobs only read the blocks, and each writes its own split, so they can run side by
        // side.
        for (size_t j = 0; j < touched.size(); ++j)
            jobs.push_back([&wanted, &split = splits[j], &block = batch.blocks[touched[j]]] {
                const std::vector<qint32>& ids = *block.ids;
                const std::vector<float>& seg = *block.segments;
                size_t first = 0;
                while (first < ids.size() && !wanted.contains(ids[first]))
                    ++first;
                // The id range matched but none of the ids did. The split stays empty, the block
                // is kept below, and nothing was copied.
                if (first == ids.size())
                    return;
                // Everything before the first wanted id is kept, so it is copied in one piece;
                // from there on each segment is sorted out singly.
                std::vector<float> keptSeg(seg.begin(), seg.begin() + qsizetype(4 * first));
                std::vector<qint32> keptIds(ids.begin(), ids.begin() + qsizetype(first));
                keptSeg.reserve(seg.size());
                keptIds.reserve(ids.size());
                for (size_t i = first; i < ids.size(); ++i) {
                    const bool taken = wanted.contains(ids[i]);
                    std::vector<float>& toSeg = taken ? split.takenSegments : keptSeg;
                    toSeg.insert(toSeg.end(), seg.begin() + qsizetype(4 * i), seg.begin() + qsizetype(4 * i + 4));
                    (taken ? split.takenIds : keptIds).push_back(ids[i]);
                }
                if (!keptIds.empty())
                    split.kept = makeBlock(std::move(keptSeg), std::move(keptIds));
            });
        runJobs(std::move(jobs));

        size_t matching = 0;
        for (const Split& split : splits)
            matching += split.takenIds.size();
        // No block was changed up to here, so the batch can simply be left as it is.
        if (matching == 0)
            continue;
        std::vector<float> takenSeg;
        std::vector<qint32> takenIds;
        takenSeg.reserve(4 * matching);
        takenIds.reserve(matching);
        std::vector<CadBlock> blocks;
        blocks.reserve(batch.blocks.size());
        size_t j = 0;
        for (size_t k = 0; k < batch.blocks.size(); ++k) {
            // touched is ascending, so j moves along with k. Blocks that lose nothing are moved
            // over with their arrays and grids, and the order of the blocks stays the same.
            if (j == touched.size() || touched[j] != k) {
                blocks.push_back(std::move(batch.blocks[k]));
                continue;
            }
            Split& split = splits[j++];
            if (split.takenIds.empty()) {
                blocks.push_back(std::move(batch.blocks[k]));
                continue;
            }
            // A block that was taken whole leaves no empty one behind.
            if (split.kept)
                blocks.push_back(std::move(*split.kept));
            takenSeg.insert(takenSeg.end(), split.takenSegments.begin(), split.takenSegments.end());
            takenIds.insert(takenIds.end(), split.takenIds.begin(), split.takenIds.end());
        }
        batch.blocks = std::move(blocks);
        // Layer and colour go with the part, since `put` looks up the batch by these two. The
        // batch itself stays, even when it has no blocks left.
        chunk.parts.push_back({batch.layer, batch.color,
                               std::make_shared<const std::vector<float>>(std::move(takenSeg)),
                               std::make_shared<const std::vector<qint32>>(std::move(takenIds))});
    }
    // Texts are only hidden and not removed, which keeps m_texts and m_textSpots in step. The
    // chunk holds the same text object, so `put` can show it again.
    for (const CadTextPtr& t : m_texts) {
        if (!t->hidden && wanted.contains(t->id)) {
            t->hidden = true;
            chunk.texts.push_back(t);
        }
    }
    return chunk;
}

// Adds a chunk to the scene, whether it came from `take` or is a copy made by `transformed`.
// Segments that return go to the end of their batch and not to their former place.
void CadScene::put(const CadChunk& chunk)
{
    for (const CadChunkPart& part : chunk.parts) {
        if (!part.ids || part.ids->empty())
            continue;
        size_t b = 0;
        while (b < m_batches.size() && !(m_batches[b].layer == part.layer && m_batches[b].color == part.color))
            ++b;
        if (b == m_batches.size()) {
            CadBatch batch;
            batch.layer = part.layer;
            batch.color = part.color;
            m_batches.push_back(std::move(batch));
        }
        // New ids may lie above the old limit. Raising it keeps them in the bitmaps of later
        // searches instead of the slower sets.
        for (qint32 id : *part.ids)
            m_idLimit = std::max<qint64>(m_idLimit, qint64(id) + 1);
        appendSegments(m_batches[b], *part.segments, *part.ids);
    }
    for (const CadTextPtr& t : chunk.texts) {
        t->hidden = false;
        m_idLimit = std::max<qint64>(m_idLimit, qint64(t->id) + 1);
        // The set of known text objects is only built when first needed, and built again whenever
        // its size no longer matches the list. Later calls then need one look-up per text.
        if (m_textObjects.size() != m_texts.size()) {
            m_textObjects.clear();
            for (const CadTextPtr& known : m_texts)
                m_textObjects.insert(known.get());
        }
        // A text that was only hidden is already known and needs no more than the flag. A new
        // object is added along with its spot.
        if (m_textObjects.insert(t.get()).second) {
            m_textSpots.push_back(spotOf(*t));
            m_texts.push_back(t);
        }
    }
}

CadChunk CadScene::transformed(const CadChunk& chunk, double dx, double dy, std::optional<int> layer,
                               const std::function<qint32(qint32)>& rename)
{
    // Everything is copied, so the chunk passed in stays as it was and can still be put back. An
    // empty rename keeps the ids, and without a layer each part and text keeps its own.
    CadChunk out;
    for (const CadChunkPart& part : chunk.parts) {
        auto seg = std::make_shared<std::vector<float>>();
        // Even places hold x and odd ones y. The sum is formed as a double and rounded to float
        // once.
        if (part.segments) {
            seg->reserve(part.segments->size());
            for (size_t i = 0; i < part.segments->size(); ++i)
                seg->push_back(float(double((*part.segments)[i]) + (i % 2 == 0 ? dx : dy)));
        }
        auto ids = std::make_shared<std::vector<qint32>>();
        if (part.ids) {
            ids->reserve(part.ids->size());
            for (qint32 id : *part.ids)
                ids->push_back(rename ? rename(id) : id);
        }
        out.parts.push_back({layer.value_or(part.layer), part.color, std::move(seg), std::move(ids)});
    }
    for (const CadTextPtr& t : chunk.texts) {
        auto copy = std::make_shared<CadText>(*t);
        copy->x = t->x + dx;
        copy->y = t->y + dy;
        copy->layer = layer.value_or(t->layer);
        copy->id = rename ? rename(t->id) : t->id;
        // The original may be hidden because it was taken out of the scene; the copy must not
        // inherit that.
        copy->hidden = false;
        out.texts.push_back(std::move(copy));
    }
    return out;
}
