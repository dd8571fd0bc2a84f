#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>

// The plan viewer's record of one plan file, keyed by its path.
struct PlanRecord {
    QString id;
    QString path;
    QString projectId;
    QString planId;
    QString revisionId;
    QString fileName;
    QString title;
    QString planNumber;
    QString revision = QStringLiteral("A");
    QString status = QStringLiteral("Aktuell");
    bool favorite = false;
    ZarnDateTime updatedAt;

    ordered_json toJson() const;
    // id, path and fileName are required; title falls back to the file name.
    static PlanRecord fromJson(const ordered_json& value);

    bool operator==(const PlanRecord&) const = default;
};
