#include "core/domain/project_issue_merge.h"

#include <QHash>
#include <QSet>

namespace ProjectIssueMerge {

QString selectionKey(const ProjectIssue& issue)
{
    return selectionKey(issue.legacySource, issue.legacyId, issue.id);
}

QString selectionKey(const QString& legacySource, const QString& legacyId, const QString& id)
{
    return legacySource + QLatin1Char(':') + (legacyId.isEmpty() ? id : legacyId);
}

QList<ProjectIssue> mergeByKey(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                               const QList<ProjectIssue>& legacyDocument,
                               const std::function<bool(const ProjectIssue&)>& take)
{
    QSet<QString> keys;
    keys.reserve(store.size() + legacyPlan.size() + legacyDocument.size());
    // True when `key` was not seen yet.
    auto claim = [&keys](const QString& key) {
        const qsizetype before = keys.size();
        keys.insert(key);
        return keys.size() != before;
    };
    bool repeated = false;
    for (const ProjectIssue& issue : store)
        repeated = !claim(selectionKey(issue)) || repeated;
    QList<const ProjectIssue*> legacy;
    for (const QList<ProjectIssue>* list : {&legacyPlan, &legacyDocument})
        for (const ProjectIssue& issue : *list)
            if ((!take || take(issue)) && claim(selectionKey(issue)))
                legacy.append(&issue);
    // The usual redraw: every legacy issue is in the store already, so nothing is copied.
    if (!repeated && legacy.isEmpty())
        return store;

    QList<ProjectIssue> merged;
    if (repeated) {
        // A repeated key keeps its first place and takes the later value.
        QHash<QString, qsizetype> places;
        for (const ProjectIssue& issue : store) {
            const QString key = selectionKey(issue);
            const auto found = places.constFind(key);
            if (found != places.constEnd()) {
                merged[*found] = issue;
                continue;
            }
            places.insert(key, merged.size());
            merged.append(issue);
        }
    } else {
        merged = store;
    }
    merged.reserve(merged.size() + legacy.size());
    for (const ProjectIssue* issue : legacy)
        merged.append(*issue);
    return merged;
}

} // namespace ProjectIssueMerge
