#pragma once

#include "core/cad/cad_scene.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

// The run boxes and the extent of one block of a batch, made on demand and kept while the
// block lives.
class CadBatchInfo {
public:
    // Segments per run of the run boxes.
    static constexpr size_t runLength = 256;

    explicit CadBatchInfo(const CadBlock& block)
        : m_segments(block.segments), m_bounds(QPointF(block.minX, block.minY), QPointF(block.maxX, block.maxY))
    {
    }
    const CadFloats& segments() const { return m_segments; }
    // The scene box (min x, min y, max x, max y) of every run of runLength segments in array
    // order: drawing order keeps a run together, so a tile skips most runs whole. Made by the
    // first caller; the others wait for it.
    const std::vector<double>& runBoxes() const;
    // The scene box of all segments.
    const QRectF& bounds() const { return m_bounds; }

private:
    CadFloats m_segments;
    QRectF m_bounds;
    mutable std::once_flag m_runsOnce;
    mutable std::vector<double> m_runs;
};

// What the line work of a frame is painted from: the visible batches in scene order with their
// display colours and the background. Immutable; a worker may read it while the scene changes.
struct CadLineSnapshot {
    struct Batch {
        int layer = 0;
        quint32 rgb = 0;
        // Opaque ARGB of the display colour.
        quint32 argb = 0;
        // One per block of the batch, in its order.
        std::vector<std::shared_ptr<CadBatchInfo>> blocks;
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
