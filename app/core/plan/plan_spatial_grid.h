#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

// Item indices by their bounds (document points) in a uniform grid, for finding what meets a
// rectangle or lies at a point without looking at every item of a plan.
class PlanSpatialGrid {
public:
    explicit PlanSpatialGrid(double cellSize = 64.0);

    // Bounds are normalised; an empty or degenerate box still lands in its cell.
    void insert(int index, const QRectF& bounds);
    void clear();
    bool isEmpty() const { return m_bounds.isEmpty(); }
    double cellSize() const { return m_cell; }

    // Indices of the items whose bounds meet rect (touching edges count), each once, ascending.
    QList<int> query(const QRectF& rect) const;
    // Indices of the items whose bounds contain point (edges included), each once, ascending.
    QList<int> at(const QPointF& point) const;

    // A cell size that suits count items spread over the area: a few items per cell.
    static double cellSizeFor(const QRectF& area, qsizetype count);

private:
    struct Item {
        int index;
        double left, top, right, bottom;
    };
    struct Span {
        qint64 x0, y0, x1, y1;
    };
    bool spanOf(double left, double top, double right, double bottom, Span& span) const;
    QList<int> collect(double left, double top, double right, double bottom) const;

    double m_cell;
    QList<Item> m_bounds;
    QHash<qint64, QList<int>> m_cells; // positions in m_bounds
    QList<int> m_wide;                 // items too large or too far out for cells
};
