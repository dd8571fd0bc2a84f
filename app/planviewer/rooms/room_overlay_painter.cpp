/*
 * Paints the rooms of a page, and then the outline being traced on top of them, from inputs fixed
 * at construction. paint() sets up the painter and hands each room to drawRoom(), which maps its
 * points to the canvas and draws from back to front: fill and outline, openings with tags, vertex
 * handles, stamp label. Sizes are applied after the mapping, so strokes, handles and text do not
 * scale with it. shouldRepaint() compares two such painters to tell whether drawing again is
 * needed.
 */
#include "planviewer/rooms/room_overlay_painter.h"

#include "core/plan/plan_geometry.h"
#include "planviewer/controls/overlay_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

const QColor roomDark = QColor::fromRgba(0xFF194D23);
const QColor roomGreen = QColor::fromRgba(0xFF2E7D32);
const QColor openingChosen = QColor::fromRgba(0xFF0B2A4A);
const QColor openingWindow = QColor::fromRgba(0xFF1565C0);
const QColor openingDoor = QColor::fromRgba(0xFFD32F2F);
const QColor stampColor = QColor::fromRgba(0xFF0F2E4E);

// Butt caps and mitred joins unless a stroke asks for round caps.
QPen strokePen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// The ring is centred on the circle's edge and reaches half its width beyond `r`: radius 4 with a
// ring of 1.7 covers 4.85 units from the centre.
void handle(QPainter& painter, const QPointF& c, double r, const QColor& fill, double ringWidth)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(c, r, r);
    painter.setPen(strokePen(roomDark, ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, r, r);
}

} // namespace

RoomOverlayPainter::RoomOverlayPainter(Inputs inputs, const QTransform& toCanvas)
    : m_inputs(std::move(inputs)), m_toCanvas(toCanvas), m_identity(toCanvas.isIdentity())
{
}

bool RoomOverlayPainter::shouldRepaint(const RoomOverlayPainter& previous) const
{
    const Inputs& p = previous.m_inputs;
    // Sharing is a quick pointer comparison, with no walk through the rooms. A list that was
    // rebuilt with equal content therefore counts as changed and costs one extra repaint, while an
    // edited list has detached and is noticed.
    return !(m_inputs.rooms.isSharedWith(p.rooms) && m_inputs.tracePoints.isSharedWith(p.tracePoints) &&
             m_inputs.selectedRoomId == p.selectedRoomId && m_inputs.selectedOpeningId == p.selectedOpeningId &&
             m_inputs.selectedVertexIndex == p.selectedVertexIndex && m_toCanvas == previous.m_toCanvas);
}

QPointF RoomOverlayPainter::polygonCenter(const QList<QPointF>& points)
{
    // This is not the centre of the area: vertices crowded on one side pull it there. A square
    // from (0,0) to (10,10) gives (5,5); one more vertex at (5,0) moves it to (5,4).
    return PlanGeometry::meanPoint(points);
}

QString RoomOverlayPainter::openingTag(const RoomOpening& opening)
{
    const QString component = opening.component.trimmed();
    if (component.isEmpty())
        return opening.isWindow() ? QStringLiteral("F") : QStringLiteral("T");
    // "C-0109.T01" gives "T01"; a component without a dot is shown whole.
    return component.split(QLatin1Char('.')).last();
}

QString RoomOverlayPainter::stampText(const ZarnRoom& room)
{
    QStringList parts;
    // Blank parts are dropped before joining, so the separator appears only between a number and a
    // name that both exist.
    for (const QString& part : {room.number.trimmed(), room.name.trimmed()})
        if (!part.isEmpty())
            parts.append(part);
    const QString title = parts.isEmpty() ? QStringLiteral("Raum") : parts.join(QStringLiteral(" · "));
    // The same threshold of three points as in drawRoom(); the two have to agree, or the label
    // would contradict the outline.
    const bool measured = room.boundary.size() > 2;
    return title + QStringLiteral("\nRaumkontur: ") +
           (measured ? QStringLiteral("gemessen") : QStringLiteral("nicht gemessen"));
}

void RoomOverlayPainter::paint(QPainter& painter, const QSizeF&) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ZarnRoom& room : m_inputs.rooms)
        drawRoom(painter, room);
    if (!m_inputs.tracePoints.isEmpty()) {
        QPolygonF trace;
        for (const QPointF& p : m_inputs.tracePoints)
            trace << map(p);
        painter.setPen(strokePen(roomDark, 2));
        painter.setBrush(Qt::NoBrush);
        // The line stays open, as the outline is not finished. Handles are drawn after it to lie
        // on top, and with a single point the handle is what shows.
        painter.drawPolyline(trace);
        for (const QPointF& p : trace)
            handle(painter, p, 4, Qt::white, 1.7);
    }
    painter.restore();
}

void RoomOverlayPainter::drawRoom(QPainter& painter, const ZarnRoom& room) const
{
    const bool selected = m_inputs.selectedRoomId && room.id == *m_inputs.selectedRoomId;
    // With fewer than three points there is no outline, opening or handle; such a room can still
    // show its label if it has a stamp position.
    const bool measured = room.boundary.size() > 2;
    QPolygonF outline;
    for (const QPointF& p : room.boundary)
        outline << map(p);

    if (measured) {
        QPainterPath path;
        path.addPolygon(outline);
        path.closeSubpath();
        QColor fill = roomDark;
        // Out of 255: about 16 % opacity for the selected room, 8 % for the others.
        fill.setAlpha(selected ? 41 : 20);
        painter.fillPath(path, fill);
        painter.strokePath(path, selected ? strokePen(roomDark, 2.6) : strokePen(roomGreen, 1.7));

        for (const RoomOpening& opening : room.openings) {
            // Both ends are needed to draw the line, so an opening without them is left out here.
            if (!opening.boundaryStart || !opening.boundaryEnd)
                continue;
            const bool window = opening.isWindow();
            const bool chosen = m_inputs.selectedOpeningId && opening.id == *m_inputs.selectedOpeningId;
            // Being chosen wins over the kind, for the colour here and for the width below.
            const QColor color = chosen ? openingChosen : window ? openingWindow : openingDoor;
            const double width = chosen ? 7 : selected ? 5 : 4;
            const QPointF a = map(*opening.boundaryStart);
            const QPointF b = map(*opening.boundaryEnd);
            painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
            painter.drawLine(a, b);

            OverlayText::Style ts;
            ts.color = color;
            ts.size = 8;
            ts.weight = 800;
            const OverlayText tag(openingTag(opening), ts, painter);
            const QPointF mid = (a + b) / 2;
            // Centres the tag over the middle of the opening, its lower edge 4 units above it.
            tag.draw(painter, QPointF(mid.x() - tag.width() / 2, mid.y() - tag.height() - 4));
        }

        if (selected)
            for (qsizetype i = 0; i < outline.size(); ++i) {
                // `outline` was filled in boundary order, so its index is also the vertex index of
                // the room.
                const bool chosenVertex = m_inputs.selectedVertexIndex && *m_inputs.selectedVertexIndex == i;
                handle(painter, outline[i], chosenVertex ? 6.5 : 4.5, chosenVertex ? roomDark : QColor(Qt::white), 1.8);
            }
    }

    std::optional<QPointF> anchor;
    if (room.stampPosition)
        anchor = map(*room.stampPosition);
    else if (measured)
        anchor = polygonCenter(QList<QPointF>(outline.begin(), outline.end()));
    if (!anchor)
        return;
    OverlayText::Style ts;
    ts.color = stampColor;
    ts.size = selected ? 9 : 8;
    ts.weight = selected ? 800 : 700;
    ts.lineHeight = 1.08;
    ts.maxWidth = 130;
    ts.centred = true;
    const OverlayText label(stampText(room), ts, painter);
    label.draw(painter, *anchor - QPointF(label.width() / 2, label.height() / 2));
}
