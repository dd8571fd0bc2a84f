#pragma once

#include "core/domain/workspace_records.h"

#include <QList>
#include <QString>
#include <optional>

// Lookups over the plan and structure records of a workspace.
namespace PlanLookups {

// The index of the plan's current revision; the first when none is marked; -1 without revisions.
int currentRevisionIndex(const ProjectPlan& plan);
std::optional<PlanRevision> currentRevision(const ProjectPlan& plan);
// The plan's revision of that id, else the one whose PDF is at `pdfPath` (where a plan viewer
// keeps what was placed on it); none when neither is one of the plan's.
std::optional<PlanRevision> revisionOf(const ProjectPlan& plan, const std::optional<QString>& revisionId,
                                       const QString& pdfPath);
// The order of the plan manager: sort order, then plan id (UTF-16 code units).
bool planOrderLess(const ProjectPlan& a, const ProjectPlan& b);

const ProjectStructure* structureOf(const QList<ProjectStructure>& structures, const QString& projectId);
// The same on a list the caller changes: a project without a structure gets an empty one appended.
ProjectStructure& structureIn(QList<ProjectStructure>& structures, const QString& projectId);
// The building of that id in the project's structure, or null (at once for no or an empty id);
// the level of that id inside it, or null.
const BuildingInfo* buildingById(const QList<ProjectStructure>& structures, const QString& projectId,
                                 const std::optional<QString>& buildingId);
const LevelInfo* levelById(const QList<ProjectStructure>& structures, const QString& projectId,
                           const std::optional<QString>& buildingId, const std::optional<QString>& levelId);
// The same on a list the caller changes, through structureIn (nothing is appended for no id).
BuildingInfo* buildingById(QList<ProjectStructure>& structures, const QString& projectId,
                           const std::optional<QString>& buildingId);
LevelInfo* levelById(QList<ProjectStructure>& structures, const QString& projectId,
                     const std::optional<QString>& buildingId, const std::optional<QString>& levelId);
// The building and level the plan names in its project's structure, or null.
const BuildingInfo* buildingOf(const QList<ProjectStructure>& structures, const ProjectPlan& plan);
const LevelInfo* levelOf(const QList<ProjectStructure>& structures, const ProjectPlan& plan);
// The names the structure gives the plan's building and level, else the plan's own texts.
QString buildingLabel(const QList<ProjectStructure>& structures, const ProjectPlan& plan);
QString floorLabel(const QList<ProjectStructure>& structures, const ProjectPlan& plan);

} // namespace PlanLookups
