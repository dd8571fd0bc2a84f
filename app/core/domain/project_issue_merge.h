#pragma once

#include "core/domain/project_issue.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// One issue across the issue store and the legacy plan and document lists.
namespace ProjectIssueMerge {

// Legacy source, ":" and the legacy id (the own id when that is empty).
QString selectionKey(const ProjectIssue& issue);
QString selectionKey(const QString& legacySource, const QString& legacyId, const QString& id);

// The selection keys of a store list and the legacy lists, made once: merging the same lists again
// (every redraw of the shell merges the loaded lists) hashes none of their issues. Holds a share of
// each list, which keeps it alive and unchanged while the keys point into it.
class MergeKeys {
public:
    MergeKeys() = default;
    MergeKeys(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
              const QList<ProjectIssue>& legacyDocument);
    // True when these are the keys of these lists: the same shared lists.
    bool isFor(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
               const QList<ProjectIssue>& legacyDocument) const;
    // A key of the store is there more than once: the merged list then differs from the store's
    // from the start.
    bool repeated() const;

    struct Data;
    const Data& data() const { return *m_data; }

private:
    std::shared_ptr<const Data> m_data;
};

// By selection key, in insertion order: `store` first (a repeated key keeps its first place and
// takes the later value), then the legacy issues that `take` accepts (all without it) whose key is
// not taken yet. Without a legacy issue to add and a repeated key the result shares `store`.
QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take = {});
QList<ProjectIssue> mergeByKey(const MergeKeys& lists, const std::function<bool(const ProjectIssue&)>& take = {});

} // namespace ProjectIssueMerge
