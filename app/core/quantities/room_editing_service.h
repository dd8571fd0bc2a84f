#pragma once

#include <QList>
#include <QPointF>
#include <functional>
#include <optional>
#include <vector>

struct RoomOpening;
struct ZarnRoom;

// Where a new corner goes: the index in the boundary list and the point on the outline.
struct RoomVertexInsertion {
    int index = 0;
    QPointF point;
};

// Hit tests and corner edits on room outlines (document points). The edits recalculate the
// room's figures; the caller makes them undoable and saves.
class RoomEditingService {
public:
    // View distance within which a corner is under the pointer, the same at every zoom.
    static constexpr double vertexHitRadius = 14;

    using ToView = std::function<std::optional<QPointF>(const QPointF& document)>;

    // Size of a room stamp's label in view pixels, centred on its anchor.
    static constexpr double stampLabelWidth = 205;
    static constexpr double stampLabelHeight = 82;

    // The topmost (last) room of 3 corners or more whose outline holds the point; none otherwise.
    static const ZarnRoom* hitTestRoom(const std::vector<ZarnRoom>& rooms, const QPointF& point);
    // The topmost room whose stamp label holds the view point (left and top edges inside). The
    // label sits on the stamp position, else on the mean of 3 corners or more; a room with
    // neither has none.
    static const ZarnRoom* hitTestStamp(const std::vector<ZarnRoom>& rooms, const QPointF& viewPoint,
                                        const ToView& toView);
    // The placed opening whose wall line lies nearest the point and within maxDistance (document
    // units), the first of equally near ones; none otherwise.
    struct OpeningHit {
        const ZarnRoom* room = nullptr;
        const RoomOpening* opening = nullptr;
    };
    static std::optional<OpeningHit> hitTestOpening(const std::vector<ZarnRoom>& rooms, const QPointF& point,
                                                    double maxDistance);
    // The first corner within vertexHitRadius view pixels of the pointer; none for 2 corners or fewer.
    static std::optional<int> hitTestVertex(const QPointF& viewPoint, const ZarnRoom& room, const ToView& toView);
    // The nearest edge (the closing one included; the earlier on a tie) and the point on it.
    static std::optional<RoomVertexInsertion> insertionFor(const QList<QPointF>& boundary, const QPointF& point);
    static void insertVertex(ZarnRoom& room, int index, const QPointF& point, double scaleDenominator);
    // Refuses below 4 corners or for an index off the boundary: a room keeps at least 3 corners.
    static bool deleteVertex(ZarnRoom& room, int index, double scaleDenominator);
    static bool offsetListsEqual(const QList<QPointF>& a, const QList<QPointF>& b);
};
