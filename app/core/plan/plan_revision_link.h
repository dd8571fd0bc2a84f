#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>

// Links the plan file of an older revision to that of a newer one.
struct PlanRevisionLink {
    QString id;
    QString oldPlanPath;
    QString newPlanPath;
    QString oldRevision;
    QString newRevision;
    ZarnDateTime createdAt;

    ordered_json toJson() const;
    // The revision texts default to empty; the other keys are required.
    static PlanRevisionLink fromJson(const ordered_json& value);

    bool operator==(const PlanRevisionLink&) const = default;
};
