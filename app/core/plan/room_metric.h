#pragma once

#include "core/plan/zarn_room.h"

#include <QString>
#include <QStringList>
#include <optional>

// One quantity figure of a room, known by its metric key.
struct RoomMetricDefinition {
    QString label;
    QString measurementRuleId;
    QString unit;
    // None when the room cannot give the figure.
    std::optional<double> value;
};

class RoomMetrics {
public:
    // The eight keys in the order room quantities are listed.
    static const QStringList& keys();
    // Floor area, perimeter and ceiling area carry the room's values; the wall, skirting and volume
    // figures carry none yet. Any other key gives itself as label and nothing else.
    static RoomMetricDefinition definition(const ZarnRoom& room, const QString& key);
};
