#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

// A door, window or other opening in a room's walls.
struct RoomOpening {
    QString id;
    QString kind = QStringLiteral("Öffnung");
    double widthMeters = 0;
    double heightMeters = 0;
    std::optional<double> sillHeightMeters;
    QString component;
    QString type;
    QString identifier;
    std::optional<double> soundInsulationDb;
    QString remark;
    int count = 1;
    std::optional<QPointF> boundaryStart;
    std::optional<QPointF> boundaryEnd;
    std::optional<int> wallSegmentIndex;

    // Its kind, in lower case, contains "tür", "door" or "durchgang".
    bool isDoorLike() const;
    // Its kind, in lower case, contains "fenster"; every other opening is shown as a door.
    bool isWindow() const;
    // Width × height × count.
    double areaSquareMeters() const { return widthMeters * heightMeters * count; }
    // Both end points on the contour are set.
    bool isPlaced() const { return boundaryStart && boundaryEnd; }

    ordered_json toJson() const;
    static RoomOpening fromJson(const ordered_json& value);

    bool operator==(const RoomOpening&) const = default;
};

// A room polygon on one plan file with its figures, finishes, stamp data and openings.
struct ZarnRoom {
    QString id;
    QString planPath;
    QString planRevision;
    QString level;
    QString number;
    QString name;
    QList<QPointF> boundary;
    double areaSquareMeters = 0;
    double perimeterMeters = 0;
    std::optional<double> heightMeters;
    QList<RoomOpening> openings;
    RoomCaptureSource captureSource = RoomCaptureSource::manual;
    RoomReviewStatus reviewStatus = RoomReviewStatus::draft;
    std::optional<double> recognitionConfidence;
    std::optional<double> declaredAreaSquareMeters;
    std::optional<QPointF> stampPosition;
    QString wallFinish;
    QString ceilingFinish;
    QString floorFinish;
    QString stampRawText;
    std::optional<QString> confirmedBy;
    std::optional<ZarnDateTime> confirmedAt;
    ZarnDateTime createdAt;

    // Quantity figures; none where the geometry or height they need is missing.
    bool hasMeasuredGeometry() const { return boundary.size() >= 3; }
    std::optional<double> measuredFloorAreaSquareMeters() const;
    std::optional<double> grossSkirtingLengthMeters() const;
    std::optional<double> grossWallAreaSquareMeters() const;
    std::optional<double> volumeCubicMeters() const;
    double openingAreaSquareMeters() const;
    std::optional<double> netWallAreaSquareMeters() const;
    double doorWidthMeters() const;
    std::optional<double> netSkirtingLengthMeters() const;

    ordered_json toJson() const;
    static ZarnRoom fromJson(const ordered_json& value);

    bool operator==(const ZarnRoom&) const = default;
};

// Links one quantity figure of a room (by metric key) to an LV position.
struct RoomLvAssignment {
    QString id;
    QString roomId;
    QString metric;
    QString lvPositionId;
    ZarnDateTime createdAt;

    ordered_json toJson() const;
    // No key is required.
    static RoomLvAssignment fromJson(const ordered_json& value);

    bool operator==(const RoomLvAssignment&) const = default;
};
