#pragma once

#include "core/cad/dxf_reader.h"
#include "core/cad/dxf_records.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

// The 2D affine matrix (x, y) → (a·x + c·y + e, b·x + d·y + f).
struct DxfMatrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    double x(double px, double py) const { return a * px + c * py + e; }
    double y(double px, double py) const { return b * px + d * py + f; }
    double rotation() const;
    double scale() const;
    // This matrix applied after `local`.
    DxfMatrix after(const DxfMatrix& local) const;
};

// Turns raw records into world-coordinate polylines and texts for one read.
// The drawing's box as the emitter grows it: finite points only.
struct DxfBounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void grow(double x, double y)
    {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    void unite(const DxfBounds& o)
    {
        minX = std::min(minX, o.minX);
        minY = std::min(minY, o.minY);
        maxX = std::max(maxX, o.maxX);
        maxY = std::max(maxY, o.maxY);
    }
};

class DxfEmitter {
public:
    DxfEmitter(DxfRaw::Store& store, const QHash<QString, DxfRaw::Block>& blocks, DxfDrawing& out);

    // Emits one top-level record (depth 0 with the identity matrix, layer "0", colour 256).
    void emitTop(const DxfRaw::Record& record);
    // "emit" is taken by Qt.
    void emitEntity(const DxfRaw::Record& record, const DxfMatrix& m, const QString& parentLayer, qint64 parentColor,
                    int depth);

    // Point lists of an arc and of one bulged polyline segment (the start point not included);
    // empty when the angles or the bulge do not give a finite sweep of at most 64 turns.
    static std::vector<double> arcPoints(double cx, double cy, double r, double start, double end);
    static std::vector<double> bulgeSegment(double x1, double y1, double x2, double y2, double bulge);

    // Notes the bound in the drawing's truncated list, and once in the log.
    static void truncate(DxfDrawing& out, const QString& bound, bool log = true);
    static void logTruncated(const QString& bound);

    DxfBounds box;
    qint64 points = 0;
    qint64 visits = 0;
    bool pointsFull = false;
    bool textsFull = false;
    bool recordsFull = false;
    // A bound reached is noted in the drawing but not written to the log (one part of a read).
    bool quiet = false;

private:
    void addLine(std::vector<double> pts, const DxfMatrix& m, const QString& layer, qint64 color, bool closed = false,
                 bool filled = false);
    void addText(DxfText text);
    // The (x, y) pairs of codes xCode and xCode + 10, up to the shorter list, from pair `from` on.
    std::vector<double> pairsOf(const DxfRaw::Record& r, int32_t xCode, size_t from) const;
    // A line-work record's outline in its own coordinates; no points when it draws nothing.
    struct Shape {
        std::vector<double> points;
        bool closed = false;
        bool filled = false;
    };
    Shape shapeOf(const DxfRaw::Record& r);
    Shape lwpolyline(const DxfRaw::Record& r) const;
    void insert(const DxfRaw::Record& r, const DxfMatrix& m, const QString& layer, qint64 color, int depth);
    void text(const DxfRaw::Record& r, const DxfMatrix& m, const QString& layer, qint64 color, bool multi,
              bool inBlock);
    // arcPoints through the angles of the last arc: a plan repeats the same arcs and circles.
    std::vector<double> arc(double cx, double cy, double r, double start, double end);
    void stop(const QString& bound);
    // Whether expanding this block can still add anything.
    bool worthExpanding(const DxfRaw::Block& block);

    DxfRaw::Store& m_store;
    const QHash<QString, DxfRaw::Block>& m_blocks;
    DxfDrawing& m_out;
    qint64 m_entity = 0;
    QString m_layerZero;
    // Once the point budget is reported spent no geometry can be added any more.
    bool m_pointsStopped = false;
    // A text record in its own coordinates, its height unscaled; no text when it shows nothing
    // (a rotation that is not finite, or nothing left after cleaning).
    DxfText localText(const DxfRaw::Record& r, bool multi) const;
    // Block records as every insert of their block shows them again: parsed once per read.
    std::unordered_map<const DxfRaw::Record*, DxfText> m_blockTexts;
    std::unordered_map<const DxfRaw::Record*, Shape> m_blockShapes;
    struct ArcAngles {
        double start = 0;
        double sweep = -1;
        std::vector<double> cos;
        std::vector<double> sin;
    };
    // The angles of the last few distinct arcs, the oldest replaced first.
    std::vector<ArcAngles> m_arcs;
    size_t m_nextArc = 0;
};
