#pragma once

#include "core/plan/zarn_room.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

class QPainter;

// Draws the rooms of one plan page: outline with a light fill, door and window openings with their
// tags, the vertex handles of the selected room, a stamp label per room, and the outline being
// traced for a new room. No widget code.
//
// Coordinates as for MarkupOverlayPainter: boundaries, opening points, stamp positions and trace
// points are mapped through toCanvas; widths, radii and text sizes are canvas units.
class RoomOverlayPainter {
public:
    struct Inputs {
        QList<ZarnRoom> rooms; // drawing order
        std::optional<QString> selectedRoomId;
        std::optional<QString> selectedOpeningId;
        QList<QPointF> tracePoints;             // outline being traced, may be empty
        std::optional<int> selectedVertexIndex; // only while the selected room's outline is edited
    };

    explicit RoomOverlayPainter(Inputs inputs, const QTransform& toCanvas = QTransform());

    // Draws everything; size is not used.
    void paint(QPainter& painter, const QSizeF& size = QSizeF()) const;
    // False only when previous holds the very same rooms and trace lists (shared, not merely
    // equal), equal selections and the same mapping.
    bool shouldRepaint(const RoomOverlayPainter& previous) const;

    const Inputs& inputs() const { return m_inputs; }

    // The mean of the points' coordinates.
    static QPointF polygonCenter(const QList<QPointF>& points);
    // The tag over an opening: the last "."-separated part of its trimmed component, or "F" for a
    // window and "T" for any other opening when the component is empty.
    static QString openingTag(const RoomOpening& opening);
    // The two lines of a room's stamp label.
    static QString stampText(const ZarnRoom& room);

private:
    void drawRoom(QPainter& painter, const ZarnRoom& room) const;

    QPointF map(const QPointF& p) const { return m_identity ? p : m_toCanvas.map(p); }

    Inputs m_inputs;
    QTransform m_toCanvas;
    bool m_identity = true;
};
