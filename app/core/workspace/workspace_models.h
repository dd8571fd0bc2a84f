#pragma once

#include "core/data/workspace/workspace_document.h"
#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QPixmap;

namespace WorkspaceModels {

// The workspace before anything is loaded.
QList<ProjectInfo> sampleProjects();
QList<ProjectPlan> samplePlans();

// An id made fit to be one file name: path separators, "..", control characters and the
// characters file names may not hold become "_"; ordinary ids stay as they are.
QString safePathSegment(const QString& id);
// True when `path` lies inside `folder` (after resolving "." and "..").
bool isInside(const QString& path, const QString& folder);

// A project's cover image, decoded once per file version and then taken from the pixmap cache;
// a null pixmap for an empty path or a file that does not decode.
QPixmap coverImage(const QString& path);

} // namespace WorkspaceModels
