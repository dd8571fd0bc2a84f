/*
 * Builds two lookup structures that let painting skip geometry away from the area being drawn:
 * bounding boxes over fixed-length runs of line segments, and a uniform grid over text insertion
 * points. The boxes are computed on first request and then kept. The grid is filled once in its
 * constructor, and its queries map a rectangle to cells with the same clamped function that placed
 * the texts, so a text inside the rectangle cannot be missed. Query results are candidates by
 * cell, so exact tests remain with the caller.
 */
#include "cad/painting/cad_render_snapshot.h"

#include <algorithm>
#include <cmath>

namespace {

int gridCell(double v, double min, double inverse, int count)
{
    // Clamping happens while the value is still a double, so a far-off coordinate never overflows
    // the int conversion. The negated test also sends NaN to cell 0.
    const double c = std::floor((v - min) * inverse);
    if (!(c > 0))
        return 0;
    return c >= count - 1 ? count - 1 : int(c);
}

struct GridFrame {
    double minX = 0, minY = 0, inverseW = 1, inverseH = 1;
    int columns = 1, rows = 1;
};

GridFrame frameOf(double minX, double minY, double maxX, double maxY, size_t items, double perCell)
{
    GridFrame f;
    f.minX = minX;
    f.minY = minY;
    // The minimum extent keeps the divisions below finite when all points share an x or y.
    const double w = std::max(maxX - minX, 1e-9);
    const double h = std::max(maxY - minY, 1e-9);
    const double cells = std::clamp(double(items) / perCell, 1.0, 1024.0 * 1024.0);
    // Side of a square cell giving about the wanted count: 400 items at 4 per cell over 200 × 50
    // units give side 10, so 20 columns and 5 rows.
    const double side = std::sqrt(w * h / cells);
    f.columns = int(std::clamp(std::ceil(w / side), 1.0, 2048.0));
    f.rows = int(std::clamp(std::ceil(h / side), 1.0, 2048.0));
    f.inverseW = f.columns / w;
    f.inverseH = f.rows / h;
    return f;
}

} // namespace

const std::vector<double>& CadBatchInfo::runBoxes() const
{
    std::call_once(m_runsOnce, [this] {
        static const std::vector<float> none;
        const std::vector<float>& s = m_segments ? *m_segments : none;
        const size_t n = s.size() / 4;
        m_runs.reserve((n + runLength - 1) / runLength * 4);
        // Four floats make a segment and the last run may be short: 600 segments give runs of 256,
        // 256 and 88.
        for (size_t first = 0; first < n; first += runLength) {
            const size_t last = std::min(n, first + runLength);
            double minX = s[4 * first], maxX = minX, minY = s[4 * first + 1], maxY = minY;
            for (size_t i = 4 * first; i < 4 * last; i += 2) {
                minX = std::min(minX, double(s[i]));
                maxX = std::max(maxX, double(s[i]));
                minY = std::min(minY, double(s[i + 1]));
                maxY = std::max(maxY, double(s[i + 1]));
            }
            m_runs.insert(m_runs.end(), {minX, minY, maxX, maxY});
        }
    });
    return m_runs;
}

CadTextGrid::CadTextGrid(const std::vector<CadTextPtr>& texts) : m_count(texts.size())
{
    if (texts.empty())
        return;
    double minX = texts[0]->x, maxX = minX, minY = texts[0]->y, maxY = minY;
    for (const CadTextPtr& t : texts) {
        minX = std::min(minX, t->x);
        maxX = std::max(maxX, t->x);
        minY = std::min(minY, t->y);
        maxY = std::max(maxY, t->y);
        m_maxHeight = std::max(m_maxHeight, t->height);
    }
    const GridFrame f = frameOf(minX, minY, maxX, maxY, texts.size(), 4);
    m_minX = f.minX;
    m_minY = f.minY;
    m_inverseW = f.inverseW;
    m_inverseH = f.inverseH;
    m_columns = f.columns;
    m_rows = f.rows;
    const size_t cells = size_t(m_columns) * size_t(m_rows);
    m_start.assign(cells + 1, 0);
    std::vector<size_t> cellOf(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        cellOf[i] = size_t(gridCell(texts[i]->y, m_minY, m_inverseH, m_rows)) * size_t(m_columns) +
                    size_t(gridCell(texts[i]->x, m_minX, m_inverseW, m_columns));
        // Counting one slot ahead lets the prefix sum turn counts into start positions: counts 2,
        // 0, 3 become 0, 2, 2, 5.
        ++m_start[cellOf[i] + 1];
    }
    for (size_t c = 1; c <= cells; ++c)
        m_start[c] += m_start[c - 1];
    m_items.resize(texts.size());
    // Write positions advance in a copy, since m_start must keep the cell boundaries for queries.
    std::vector<quint32> fill(m_start.begin(), m_start.end() - 1);
    for (size_t i = 0; i < texts.size(); ++i)
        m_items[fill[cellOf[i]]++] = quint32(i);
}

bool CadTextGrid::coversMost(double x0, double y0, double x1, double y1) const
{
    const double cx = (gridCell(x1, m_minX, m_inverseW, m_columns) - gridCell(x0, m_minX, m_inverseW, m_columns) + 1.0);
    const double cy = (gridCell(y1, m_minY, m_inverseH, m_rows) - gridCell(y0, m_minY, m_inverseH, m_rows) + 1.0);
    // True from half the cells upwards, such as 50 of 100.
    return cx * cy * 2 >= double(m_columns) * m_rows;
}

std::vector<quint32> CadTextGrid::candidates(double x0, double y0, double x1, double y1) const
{
    std::vector<quint32> out;
    if (m_count == 0 || !(x0 <= x1) || !(y0 <= y1))
        return out;
    const int c0 = gridCell(x0, m_minX, m_inverseW, m_columns);
    const int c1 = gridCell(x1, m_minX, m_inverseW, m_columns);
    const int r0 = gridCell(y0, m_minY, m_inverseH, m_rows);
    const int r1 = gridCell(y1, m_minY, m_inverseH, m_rows);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const size_t cell = size_t(r) * size_t(m_columns) + size_t(c);
            out.insert(out.end(), m_items.begin() + m_start[cell], m_items.begin() + m_start[cell + 1]);
        }
    // Cells are visited row by row, so sorting is needed to restore scene order.
    std::sort(out.begin(), out.end());
    return out;
}
