#pragma once

#include "core/domain/workspace_records.h"

#include <optional>

// A plan revision as the workspace stores it, for tests that pick revisions.
inline PlanRevision planRevisionOf(const QString& id, const QString& name, bool current, const QString& fileName,
                                   const std::optional<QString>& path = std::nullopt)
{
    PlanRevision r;
    r.id = id;
    r.revision = name;
    r.isCurrent = current;
    r.fileName = fileName;
    r.localPath = path;
    return r;
}
