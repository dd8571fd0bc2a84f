#pragma once

#include "core/domain/project_issue.h"

#include <QList>
#include <QString>
#include <functional>

// One issue across the issue store and the legacy plan and document lists.
namespace ProjectIssueMerge {

// Legacy source, ":" and the legacy id (the own id when that is empty).
QString selectionKey(const ProjectIssue& issue);
QString selectionKey(const QString& legacySource, const QString& legacyId, const QString& id);

// By selection key, in insertion order: `store` first (a repeated key keeps its first place and
// takes the later value), then the legacy issues that `take` accepts (all without it) whose key is
// not taken yet. Without a legacy issue to add and a repeated key the result shares `store`.
QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take = {});

} // namespace ProjectIssueMerge
