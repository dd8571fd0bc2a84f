/*
 * Paints a list of markups, then an optional draft, onto an area of a given size. paint prepares
 * the painter and hands each markup to paintOne, which scales its points, chooses the drawing by
 * type and adds a frame if the markup is selected. Pins, texts and clouds have their own helpers,
 * which change pen, brush and font freely because paintOne saves and restores the painter around
 * them. Painting only reads the object's own copies, so the same object can paint again at another
 * size.
 */
#include "core/documents/document_markup_painter.h"

#include "core/ui/zarn_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// fromRgba keeps the alpha byte, whereas the QColor constructor taking a QRgb would ignore it.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The opacity replaces the alpha stored in `value`; it is not multiplied with it.
QColor withOpacity(quint32 value, double opacity)
{
    QColor color = argb(value);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The size is applied in pixels, rounded to a whole number: 8.5 becomes 9. Qt accepts only pixel
// sizes above zero, hence the lower bound of 1.
QFont markupFont(double pointSize, int weight)
{
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pointSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

// Lays the text out in lines of at most `width`, no more than `maxLines`; answers the layout's
// lines' total height.
double drawWrapped(QPainter& painter, const QString& text, const QFont& font, const QPointF& topLeft, double width,
                   int maxLines, bool centred)
{
    // Works in two passes, since vertical centring needs the total height before the first line
    // can be placed. The QTextLine objects refer to `layout`, so they have to be drawn while it
    // still exists.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    QList<QTextLine> lines;
    // Ends when the text is used up or `maxLines` lines are kept; any remaining text is dropped
    // without an ellipsis.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines; line = layout.createLine()) {
        // The width has to be set before the height is read, because only then does the line take
        // up its text.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines.append(line);
    }
    layout.endLayout();
    // When centred, the y of `topLeft` is the middle of the block, not its top: two lines with a
    // total height of 20 start 10 above it.
    const QPointF origin = centred ? topLeft - QPointF(0, y / 2) : topLeft;
    for (const QTextLine& line : lines) {
        // Half of the unused width goes to the left: text 5 wide in a width of 13 moves by 4.
        // Subtracting the left edge of the natural rectangle removes any offset the line already
        // has.
        const double shift = centred ? (width - line.naturalTextWidth()) / 2 - line.naturalTextRect().left() : 0.0;
        line.draw(&painter, origin + QPointF(shift, 0));
    }
    return y;
}

} // namespace

DocumentMarkupPainter::DocumentMarkupPainter(QList<DocumentMarkup> markups, std::optional<DocumentMarkup> draft,
                                             std::optional<QString> selectedId, QSet<QString> completedRecordIds)
    : m_markups(std::move(markups)), m_draft(std::move(draft)), m_selectedId(std::move(selectedId)),
      m_completed(std::move(completedRecordIds))
{
}

// A rectangle of 200 by 70 gives 10. A shorter side of 35 would give 5 and is raised to 8; one of
// 140 would give 20 and is cut to 14.
double DocumentMarkupPainter::cloudRadius(const QRectF& rect)
{
    return std::max(8.0, std::min(14.0, std::min(rect.width(), rect.height()) / 7.0));
}

// A label of 20 characters gives 140, while one of 15 would give 105 and is raised to 110.
double DocumentMarkupPainter::noteWidth(const QString& label)
{
    return std::max(110.0, 7.0 * static_cast<double>(label.size()));
}

// A markup that is not a pin never counts as completed, even if its record is finished.
bool DocumentMarkupPainter::isCompleted(const DocumentMarkup& markup, const QSet<QString>& completedRecordIds)
{
    return markup.isPin() && markup.recordId && completedRecordIds.contains(*markup.recordId);
}

quint32 DocumentMarkupPainter::pinColor(const DocumentMarkup& markup, const QSet<QString>& completedRecordIds)
{
    return isCompleted(markup, completedRecordIds) ? DocumentMarkups::completedColor : markup.colorValue;
}

QString DocumentMarkupPainter::pinGlyph(const QString& type)
{
    if (type == QLatin1String("task"))
        return QStringLiteral("task_alt");
    if (type == QLatin1String("defect"))
        return QStringLiteral("report_problem");
    return QStringLiteral("forum");
}

void DocumentMarkupPainter::paint(QPainter& painter, const QSizeF& size) const
{
    // Saved before the hints are set, so the caller gets its painter back with its own hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DocumentMarkup& markup : m_markups)
        paintOne(painter, markup, size);
    if (m_draft)
        paintOne(painter, *m_draft, size);
    painter.restore();
}

void DocumentMarkupPainter::paintOne(QPainter& painter, const DocumentMarkup& markup, const QSizeF& size) const
{
    // The code below takes the first mapped point without checking, which needs a list that is not
    // empty.
    if (markup.points.isEmpty())
        return;
    QList<QPointF> mapped;
    mapped.reserve(markup.points.size());
    // On an area of 800 by 600 the point (0.25, 0.5) lands at (200, 300).
    for (const QPointF& point : markup.points)
        mapped.append(QPointF(point.x() * size.width(), point.y() * size.height()));

    const bool selected = m_selectedId && *m_selectedId == markup.id;
    const bool marker = markup.type == QLatin1String("marker");
    // Apart from the marker, strokes are opaque whatever alpha the colour holds. Selection widens
    // them from 2.4 to 3.8, but a marker stays at 11.
    QPen pen(withOpacity(markup.colorValue, marker ? 0.42 : 1.0));
    pen.setWidthF(marker ? 11.0 : (selected ? 3.8 : 2.4));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);

    const QString& type = markup.type;
    painter.save();
    // Pins and texts need only their first point. The shapes in the last branch use the first and
    // last point and ignore those between; with a single point they draw nothing, though a
    // selected one still gets its frame.
    if (markup.isPin()) {
        paintPin(painter, markup, mapped.first());
    } else if (type == QLatin1String("pen") || marker) {
        // The whole stroke is one path, so the translucent marker does not darken where its
        // segments meet.
        QPainterPath path(mapped.first());
        for (qsizetype i = 1; i < mapped.size(); ++i)
            path.lineTo(mapped.at(i));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    } else if (type == QLatin1String("text") || type == QLatin1String("note")) {
        paintText(painter, markup, mapped.first());
    } else if (mapped.size() >= 2) {
        const QPointF a = mapped.first();
        const QPointF b = mapped.last();
        // The corners are sorted because a markup may run in any direction: (200, 50) to (100, 90)
        // gives x from 100 to 200 and y from 50 to 90. The loops in paintCloud need this order.
        const QRectF rect(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                          QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (type == QLatin1String("rectangle")) {
            painter.drawRect(rect);
        } else if (type == QLatin1String("cloud")) {
            paintCloud(painter, rect, pen);
        } else if (type == QLatin1String("line")) {
            painter.drawLine(a, b);
        } else if (type == QLatin1String("arrow")) {
            painter.drawLine(a, b);
            // The head is two strokes of length 13 running back from b, 30 degrees to either side
            // of the shaft. For an arrow pointing right they end about 11.3 left of b and 6.5
            // above and below it.
            const double theta = std::atan2(b.y() - a.y(), b.x() - a.x());
            const double spread = M_PI / 6.0;
            for (const double angle : {theta - spread, theta + spread})
                painter.drawLine(b, b - 13.0 * QPointF(std::cos(angle), std::sin(angle)));
        }
    }
    painter.restore();

    if (selected) {
        // The frame encloses the points, not the drawn shape, with a margin of 8; a single point
        // gives a square of 16 by 16.
        double left = mapped.first().x(), right = left, top = mapped.first().y(), bottom = top;
        for (const QPointF& point : mapped) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        QPen frame(argb(0xFF0875D1));
        frame.setWidthF(1.5);
        painter.save();
        painter.setPen(frame);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-8, -8, 8, 8));
        painter.restore();
    }
}

// Painted from back to front: halo of a completed record, disc, white ring, symbol, then the
// label's badge. Each layer covers part of the one before, so the order matters.
void DocumentMarkupPainter::paintPin(QPainter& painter, const DocumentMarkup& markup, const QPointF& at) const
{
    const bool completed = isCompleted(markup, m_completed);
    const QColor color = argb(pinColor(markup, m_completed));
    painter.setPen(Qt::NoPen);
    if (completed) {
        painter.setBrush(withOpacity(0xFF8FE3B1, 0.3));
        painter.drawEllipse(at, 24.0, 24.0);
    }
    painter.setBrush(color);
    painter.drawEllipse(at, 15.0, 15.0);
    QPen ring(Qt::white);
    ring.setWidthF(2.0);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, 15.0, 15.0);

    painter.setPen(Qt::white);
    painter.setFont(ZarnIcons::font(15));
    painter.drawText(QRectF(at.x() - 15, at.y() - 15, 30, 30), Qt::AlignCenter, pinGlyph(markup.type));

    if (markup.label.isEmpty())
        return;
    // y grows downward, so this puts the badge at the upper right of the pin.
    const QPointF badge = at + QPointF(12, -12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(badge, 7.0, 7.0);
    QPen outline(color);
    outline.setWidthF(1.5);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(badge, 7.0, 7.0);
    painter.setPen(color);
    // The text column is 13 wide and starts 6.5 left of the badge's centre, which centres it
    // there. The limit of 1000 lines in effect means no limit.
    drawWrapped(painter, markup.label, markupFont(8.5, 900), QPointF(badge.x() - 6.5, badge.y()), 13.0, 1000, true);
}

// `at` is the top left of the text; a note's box begins 5 to the left and 4 above it and is 34
// high however many lines the label takes. It is painted first so that the text lies on top.
void DocumentMarkupPainter::paintText(QPainter& painter, const DocumentMarkup& markup, const QPointF& at) const
{
    if (markup.type == QLatin1String("note")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(markup.colorValue, 0.16));
        painter.drawRoundedRect(QRectF(at.x() - 5, at.y() - 4, noteWidth(markup.label), 34), 5, 5);
    }
    painter.setPen(argb(markup.colorValue));
    drawWrapped(painter, markup.label, markupFont(15, 700), at, 260, 3, false);
}

void DocumentMarkupPainter::paintCloud(QPainter& painter, const QRectF& rect, const QPen& pen)
{
    const double r = cloudRadius(rect);
    // The step is shorter than the diameter so that neighbouring arcs overlap: a radius of 10
    // gives arcs 20 wide every 15.5.
    const double step = 1.55 * r;
    const double diameter = 2 * r;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles counter-clockwise in sixteenths of a degree: a clockwise start a is -a.
    const auto arc = [&painter, r, diameter](const QPointF& centre, double startClockwise) {
        QPainterPath path;
        const QRectF box(centre.x() - r, centre.y() - r, diameter, diameter);
        // Without this move, arcTo would first draw a line from the path's origin to the start of
        // the arc.
        path.arcMoveTo(box, -startClockwise);
        path.arcTo(box, -startClockwise, -180.0);
        painter.drawPath(path);
    };
    // Each start angle makes the clockwise half circle bulge outward: 180 begins at the left and
    // passes over the top, 0 begins at the right and passes underneath. A side no longer than the
    // radius gets no arcs.
    for (double x = rect.left() + r; x < rect.right(); x += step) {
        arc(QPointF(x, rect.top()), 180.0);
        arc(QPointF(x, rect.bottom()), 0.0);
    }
    // Likewise, 90 begins at the bottom and passes the left, -90 begins at the top and passes the
    // right.
    for (double y = rect.top() + r; y < rect.bottom(); y += step) {
        arc(QPointF(rect.left(), y), 90.0);
        arc(QPointF(rect.right(), y), -90.0);
    }
}
