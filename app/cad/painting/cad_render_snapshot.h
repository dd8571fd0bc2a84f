#pragma once

#include "core/cad/cad_scene.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The segments of one batch array sorted into a uniform grid over its extent, so that a tile
// visits only the segments that may meet it. Immutable once built; shared by the tile workers.
class CadSegmentIndex {
public:
    static std::shared_ptr<const CadSegmentIndex> build(const std::vector<float>& segments);

    // Every segment whose box meets the scene rectangle, each once (and possibly a few more).
    template <class Visit>
    void visit(const float* segments, double x0, double y0, double x1, double y1, Visit&& f) const
    {
        const int c0 = column(x0), c1 = column(x1), r0 = row(y0), r1 = row(y1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const size_t cell = size_t(r) * size_t(m_columns) + size_t(c);
                for (quint32 k = m_start[cell]; k < m_start[cell + 1]; ++k) {
                    const quint32 i = m_items[k];
                    const float* s = segments + 4 * size_t(i);
                    // Visited in the first cell of the query that it shares.
                    if (std::max(column(std::min(s[0], s[2])), c0) != c || std::max(row(std::min(s[1], s[3])), r0) != r)
                        continue;
                    f(i);
                }
            }
        for (quint32 i : m_wide)
            f(i);
    }

    qsizetype bytes() const { return qsizetype((m_start.size() + m_items.size() + m_wide.size()) * sizeof(quint32)); }

private:
    int column(double x) const;
    int row(double y) const;

    double m_minX = 0, m_minY = 0, m_inverseW = 1, m_inverseH = 1;
    int m_columns = 1, m_rows = 1;
    std::vector<quint32> m_start;
    std::vector<quint32> m_items;
    // Segments over many cells, visited by every query.
    std::vector<quint32> m_wide;
};

// The index and the extent of one batch array, made on demand and kept while the array lives.
class CadBatchInfo {
public:
    // Segments per run of the run boxes.
    static constexpr size_t runLength = 256;

    explicit CadBatchInfo(CadFloats segments) : m_segments(std::move(segments)) {}
    const CadFloats& segments() const { return m_segments; }
    // Null until built; never blocks.
    std::shared_ptr<const CadSegmentIndex> index() const;
    // Builds the index unless it is there or being built (on a worker).
    void buildIndex();
    // True for the first caller only: that one has the index built.
    bool requestIndex() { return !m_indexRequested.exchange(true); }
    // The scene box (min x, min y, max x, max y) of every run of runLength segments in array
    // order: drawing order keeps a run together, so a tile skips most runs whole. Made by the
    // first caller; the others wait for it.
    const std::vector<double>& runBoxes() const;
    // The scene box of all segments once the run boxes are made.
    std::optional<QRectF> bounds() const;

private:
    CadFloats m_segments;
    mutable std::mutex m_mutex;
    std::shared_ptr<const CadSegmentIndex> m_index;
    bool m_building = false;
    std::atomic<bool> m_indexRequested{false};
    mutable std::once_flag m_runsOnce;
    mutable std::vector<double> m_runs;
    mutable QRectF m_bounds;
    mutable std::atomic<bool> m_runsReady{false};
};

// What the line work of a frame is painted from: the visible batches in scene order with their
// display colours and the background. Immutable; a worker may read it while the scene changes.
struct CadLineSnapshot {
    struct Batch {
        int layer = 0;
        quint32 rgb = 0;
        // Opaque ARGB of the display colour.
        quint32 argb = 0;
        std::shared_ptr<CadBatchInfo> info;
    };
    std::vector<Batch> batches;
    quint32 background = 0xFFFFFFFF;
    bool dark = false;
};

// A text as the text layer draws it, copied from the scene on the interface thread.
struct CadTextDraw {
    double x = 0;
    double y = 0;
    double height = 1;
    double rotation = 0;
    QString text;
    int align = 0;
    QColor color;
    bool selected = false;
};

// The insertion points of the scene's texts in a grid, for finding the texts of a view.
class CadTextGrid {
public:
    CadTextGrid() = default;
    explicit CadTextGrid(const std::vector<CadTextPtr>& texts);
    // Ascending indexes of the texts whose insertion point may lie in the scene rectangle.
    std::vector<quint32> candidates(double x0, double y0, double x1, double y1) const;
    // Whether the rectangle takes in most of the grid, where a plain pass is faster.
    bool coversMost(double x0, double y0, double x1, double y1) const;
    size_t textCount() const { return m_count; }
    // The largest text height: no text is drawn while it stays under 4 pixels.
    double maxHeight() const { return m_maxHeight; }

private:
    size_t m_count = 0;
    double m_maxHeight = 0;
    double m_minX = 0, m_minY = 0, m_inverseW = 1, m_inverseH = 1;
    int m_columns = 1, m_rows = 1;
    std::vector<quint32> m_start;
    std::vector<quint32> m_items;
};
