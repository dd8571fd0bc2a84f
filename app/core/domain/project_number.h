#pragma once

#include "core/domain/workspace_records.h"

#include <QList>
#include <QString>

namespace ProjectNumber {

// Project numbers are unique across the workspace, compared after lower-casing: `base` when no
// project carries it, else base + "-2", base + "-3", …, the first that is free.
QString firstFree(const QString& base, const QList<ProjectInfo>& projects);

} // namespace ProjectNumber
