/*
 * Splits lines and paths into separately stroked dashes by walking their length against a list of
 * alternating dash and gap lengths. pattern picks the list for a style, and an empty list sends
 * line and path to a plain solid stroke. line collects its straight dashes into one batch, while
 * path goes through dashPolyline, which can bend a dash around a corner. The pen is never set
 * here, so the caller must choose it beforehand.
 */
#include "planviewer/controls/overlay_dash.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVarLengthArray>
#include <array>
#include <cmath>

namespace OverlayDash {

namespace {

// Even positions are dashes and odd ones gaps, so each list needs an even number of entries to
// keep that order when it wraps around. Entries must be above 0, or the walks would not advance.
// {10, 6} repeats every 16 units.
constexpr std::array<double, 2> dashed{10, 6};
constexpr std::array<double, 2> dotted{2, 5};
constexpr std::array<double, 4> dashDot{10, 4, 2, 4};
constexpr std::array<double, 2> longDash{18, 7};
constexpr std::array<double, 2> shortDash{6, 4};
constexpr std::array<double, 6> dashDotDot{12, 4, 2, 4, 2, 4};
constexpr std::array<double, 4> longDashDot{20, 5, 2, 5};
constexpr std::array<double, 2> fineDots{1, 3};
constexpr std::array<double, 2> wideDots{3, 7};
constexpr std::array<double, 4> center{16, 4, 3, 4};
constexpr std::array<double, 2> hidden{8, 3};
constexpr std::array<double, 4> border{14, 3, 4, 3};
constexpr std::array<double, 4> chain{14, 4, 2, 4};
constexpr std::array<double, 6> phantom{18, 4, 3, 4, 3, 4};

// Walks one open polyline with the dash list and draws every dash as its own polyline.
void dashPolyline(QPainter& painter, const QPolygonF& poly, std::span<const double> dashes)
{
    if (poly.size() < 2 || dashes.empty())
        return;
    // The position in the list carries over from segment to segment. With {10, 6} on (0,0), (7,0),
    // (7,20), the first dash runs 7 units, turns the corner and ends at (7,3); the next one goes
    // from (7,9) to (7,19).
    size_t entry = 0;
    double left = dashes[0]; // what remains of the current entry
    QPolygonF piece;
    for (qsizetype k = 1; k < poly.size(); ++k) {
        const QPointF a = poly[k - 1];
        const QPointF b = poly[k];
        const double len = QLineF(a, b).length();
        // Repeated points have no length to divide by below; skipping them leaves the dash state
        // as it was.
        if (!(len > 0))
            continue;
        double s = 0;
        while (s < len) {
            const double t = std::min(s + left, len);
            const bool dash = entry % 2 == 0;
            if (dash) {
                const QPointF p0 = a + (b - a) * (s / len);
                const QPointF p1 = a + (b - a) * (t / len);
                // Only a new dash needs its start point. One continued from the previous segment
                // already ends there.
                if (piece.isEmpty())
                    piece << p0;
                piece << p1;
            }
            left -= t - s;
            s = t;
            // Repeated subtraction can leave a tiny rest instead of 0, which would otherwise count
            // as a further sliver of the same entry.
            if (left <= 1e-9) {
                if (dash && !piece.isEmpty()) {
                    painter.drawPolyline(piece);
                    piece.clear();
                }
                entry = (entry + 1) % dashes.size();
                left = dashes[entry];
            }
        }
    }
    // A dash cut short by the end of the polyline is still pending here.
    if (piece.size() >= 2)
        painter.drawPolyline(piece);
}

} // namespace

std::span<const double> pattern(MeasurementLineStyle style)
{
    switch (style) {
    case MeasurementLineStyle::solid:
        return {};
    case MeasurementLineStyle::dashed:
        return dashed;
    case MeasurementLineStyle::dotted:
        return dotted;
    case MeasurementLineStyle::dashDot:
        return dashDot;
    case MeasurementLineStyle::longDash:
        return longDash;
    case MeasurementLineStyle::shortDash:
        return shortDash;
    case MeasurementLineStyle::dashDotDot:
        return dashDotDot;
    case MeasurementLineStyle::longDashDot:
        return longDashDot;
    case MeasurementLineStyle::fineDots:
        return fineDots;
    case MeasurementLineStyle::wideDots:
        return wideDots;
    case MeasurementLineStyle::center:
        return center;
    case MeasurementLineStyle::hidden:
        return hidden;
    case MeasurementLineStyle::border:
        return border;
    case MeasurementLineStyle::chain:
        return chain;
    case MeasurementLineStyle::phantom:
        return phantom;
    }
    // A value outside the enumerators is drawn solid.
    return {};
}

void line(QPainter& painter, const QPointF& a, const QPointF& b, MeasurementLineStyle style)
{
    const auto dashes = pattern(style);
    if (dashes.empty()) {
        painter.drawLine(a, b);
        return;
    }
    const double len = QLineF(a, b).length();
    if (!(len > 0))
        return;
    // Straight dashes go to the engine in one call; each is still stroked on its own.
    QVarLengthArray<QLineF, 64> pieces;
    const QPointF d = (b - a) / len;
    size_t entry = 0;
    // A length of 20 with {10, 6} gives dashes at 0–10 and 16–20, the last one cut at b.
    for (double s = 0; s < len; entry = (entry + 1) % dashes.size()) {
        const double t = std::min(s + dashes[entry], len);
        if (entry % 2 == 0)
            pieces.append(QLineF(a + d * s, a + d * t));
        s = t;
    }
    painter.drawLines(pieces.constData(), static_cast<int>(pieces.size()));
}

void path(QPainter& painter, const QPainterPath& path, MeasurementLineStyle style)
{
    const auto dashes = pattern(style);
    if (dashes.empty()) {
        // strokePath ignores the painter's brush, so the path is not filled as drawPath might do.
        painter.strokePath(path, painter.pen());
        return;
    }
    for (const QPolygonF& contour : path.toSubpathPolygons())
        dashPolyline(painter, contour, dashes);
}

} // namespace OverlayDash
