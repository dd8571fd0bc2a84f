#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QRectF>
#include <QString>

// A rectangle of a plan with its own scale; measurements centred in it use its factor.
struct LocalScaleRegion {
    QString id;
    QString planPath;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double scaleFactor = 0;
    QString label = QStringLiteral("lokal");
    ZarnDateTime createdAt;

    // "1:" and the denominator, without decimals when whole, else with two.
    static QString labelFor(double scaleFactor);

    ordered_json toJson() const;
    // label defaults to "lokal"; every other key is required.
    static LocalScaleRegion fromJson(const ordered_json& value);

    bool operator==(const LocalScaleRegion&) const = default;
};
