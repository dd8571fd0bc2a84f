/*
 * Works on the coordinates of a markup: start, an optional end, a point list and two optional
 * source points. resizeFromCorner reads from an unchanged snapshot and writes to the target, so
 * repeated calls during one drag do not add up rounding errors, and applySnapshot can put the
 * saved fields back. hitTest asks hits about the markups one by one, and hits chooses its test by
 * the kind and by whether an end exists. The functions keep no state between calls.
 */
#include "core/plan/markup_service.h"

#include "core/plan/plan_geometry.h"

#include <algorithm>
#include <cmath>

void MarkupService::translate(PlanMarkup& markup, const QPointF& delta)
{
    markup.start += delta;
    if (markup.end)
        *markup.end += delta;
    if (!markup.points.isEmpty()) {
        QList<QPointF> moved;
        moved.reserve(markup.points.size());
        for (const QPointF& p : markup.points)
            moved.push_back(p + delta);
        markup.points = std::move(moved);
    }
    if (markup.sourceStart)
        *markup.sourceStart += delta;
    if (markup.sourceEnd)
        *markup.sourceEnd += delta;
}

// Without an id the copy keeps the original's, so pass a new one when both are to exist side by
// side.
PlanMarkup MarkupService::clone(const PlanMarkup& markup, const std::optional<QString>& id,
                                const std::optional<ZarnDateTime>& createdAt)
{
    PlanMarkup copy = markup;
    if (id)
        copy.id = *id;
    if (createdAt)
        copy.createdAt = *createdAt;
    return copy;
}

// The fields are listed by hand: a new changeable field must be added here, or restoring a
// snapshot leaves its current value in place.
void MarkupService::applySnapshot(PlanMarkup& target, const PlanMarkup& s)
{
    target.start = s.start;
    target.end = s.end;
    target.text = s.text;
    target.colorValue = s.colorValue;
    target.fillColorValue = s.fillColorValue;
    target.lineWidth = s.lineWidth;
    target.opacity = s.opacity;
    target.fillOpacity = s.fillOpacity;
    target.lineStyle = s.lineStyle;
    target.fillPattern = s.fillPattern;
    target.points = s.points;
    target.startSymbol = s.startSymbol;
    target.endSymbol = s.endSymbol;
    target.lvPositionId = s.lvPositionId;
    target.sourceStart = s.sourceStart;
    target.sourceEnd = s.sourceEnd;
    target.rotation = s.rotation;
    target.author = s.author;
    target.status = s.status;
    target.statusChangedBy = s.statusChangedBy;
    target.statusChangedAt = s.statusChangedAt;
    target.replies = s.replies;
}

// Places each point by its relative position in b, so b must be the bounds of the snapshot, not of
// the target as already resized.
void MarkupService::resizeFromCorner(PlanMarkup& target, int corner, const QPointF& pointer, const QRectF& b,
                                     const PlanMarkup& s)
{
    QPointF fixed;
    // Picks the corner opposite the dragged one, which stays in place. Any number other than 0, 1
    // and 2 is treated as 3.
    switch (corner) {
    case 0:
        fixed = QPointF(b.right(), b.bottom());
        break;
    case 1:
        fixed = QPointF(b.left(), b.bottom());
        break;
    case 2:
        fixed = QPointF(b.right(), b.top());
        break;
    default:
        fixed = QPointF(b.left(), b.top());
        break;
    }
    // Sorting the two corners keeps the new size non-negative when the pointer passes the fixed
    // corner; the content is not mirrored then.
    const double rl = std::min(fixed.x(), pointer.x()), rr = std::max(fixed.x(), pointer.x());
    const double rt = std::min(fixed.y(), pointer.y()), rb = std::max(fixed.y(), pointer.y());
    double w = b.right() - b.left();
    double h = b.bottom() - b.top();
    // A flat extent would lead to a division by zero. With 1 instead, points on the left or top
    // edge of b land on the new left or top edge.
    if (std::abs(w) < 0.001)
        w = 1;
    if (std::abs(h) < 0.001)
        h = 1;
    // Example: with b from 10 to 30 and a new range from 10 to 50, x = 20 lies halfway and maps to
    // 10 + 0.5 * 40 = 30.
    auto map = [&](const QPointF& p) {
        return QPointF(rl + (p.x() - b.left()) / w * (rr - rl), rt + (p.y() - b.top()) / h * (rb - rt));
    };
    target.start = map(s.start);
    if (s.end)
        target.end = map(*s.end);
    if (s.sourceStart)
        target.sourceStart = map(*s.sourceStart);
    if (s.sourceEnd)
        target.sourceEnd = map(*s.sourceEnd);
    QList<QPointF> mapped;
    mapped.reserve(s.points.size());
    for (const QPointF& p : s.points)
        mapped.push_back(map(p));
    target.points = std::move(mapped);
}

bool MarkupService::hits(const PlanMarkup& m, const QPointF& p)
{
    switch (m.kind) {
    case PlanMarkupKind::pen:
    case PlanMarkupKind::marker:
        // Tests each segment between neighbouring points, so a stroke with fewer than two points
        // is never hit.
        for (qsizetype i = 1; i < m.points.size(); ++i)
            if (PlanGeometry::distanceToLine(p, m.points[i - 1], m.points[i]) < 18)
                return true;
        return false;
    default:
        break;
    }
    // Must come before the tests below, which dereference end.
    if (!m.end)
        return std::hypot(p.x() - m.start.x(), p.y() - m.start.y()) < 28;
    switch (m.kind) {
    case PlanMarkupKind::line:
    case PlanMarkupKind::arrow:
    case PlanMarkupKind::height:
        return PlanGeometry::distanceToLine(p, m.start, *m.end) < 22;
    default:
        break;
    }
    // The remaining kinds are hit anywhere in their box, widened by 14 on each side. min and max
    // allow start and end in either order.
    const double left = std::min(m.start.x(), m.end->x()) - 14, right = std::max(m.start.x(), m.end->x()) + 14;
    const double top = std::min(m.start.y(), m.end->y()) - 14, bottom = std::max(m.start.y(), m.end->y()) + 14;
    return PlanGeometry::containsHalfOpen(left, top, right, bottom, p);
}

std::optional<size_t> MarkupService::hitTest(const std::vector<PlanMarkup>& markups, const QPointF& point)
{
    // Later markups count as lying on top, so the search runs from the back. The check happens
    // before the decrement takes effect, so the body never sees a wrapped index, even for an empty
    // list.
    for (size_t i = markups.size(); i-- > 0;)
        if (hits(markups[i], point))
            return i;
    return std::nullopt;
}

QRectF MarkupService::bounds(const PlanMarkup& m)
{
    double left = m.start.x(), right = left, top = m.start.y(), bottom = top;
    auto take = [&](const QPointF& p) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    };
    if (m.end)
        take(*m.end);
    for (const QPointF& p : m.points)
        take(p);
    // A side shorter than 1 grows by 7 both ways: a lone point at (100, 50) gets the box from (93,
    // 43) to (107, 57).
    if (right - left < 1) {
        left -= 7;
        right += 7;
    }
    if (bottom - top < 1) {
        top -= 7;
        bottom += 7;
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
