/*
 * Filters, sorts and counts project objects without copying or changing them. The list comes back
 * as indexes into the caller's vector, so they fit only as long as that vector keeps its order.
 * The summary takes no filter and counts the whole vector; both leave the overdue question to
 * ProjectObjectService with the day passed in.
 */
#include "core/plan/project_object_list.h"

#include "core/plan/project_object_service.h"

#include <QStringList>
#include <algorithm>

namespace ProjectObjectListLogic {

bool finished(ProjectObjectStatus status)
{
    return status == ProjectObjectStatus::done || status == ProjectObjectStatus::closed;
}

namespace {

// The needle is the search as the filter compares it: trimmed, in lower case.
bool containsNeedle(const PlanProjectObject& o, const QString& displayId, const PlanRecord* record,
                    const QString& needle)
{
    if (needle.isEmpty())
        return true;
    // The blank keeps two fields from running together into one word, yet a search containing a
    // blank can span neighbours: "riss nordwand" finds the title "Riss" followed by the
    // description "Nordwand".
    const QString haystack = QStringList{displayId,
                                         o.title,
                                         o.description,
                                         o.responsible,
                                         o.trade,
                                         record ? record->title : QString(),
                                         record ? record->planNumber : QString(),
                                         o.planRevision}
                                 .join(QLatin1Char(' '))
                                 .toLower();
    return haystack.contains(needle);
}

bool passesChoices(const PlanProjectObject& o, const ProjectObjectFilter& filter)
{
    return (!filter.type || *filter.type == o.type) && (!filter.status || *filter.status == o.status);
}

} // namespace

std::vector<size_t> listed(const std::vector<PlanProjectObject>& objects, const QHash<QString, QString>& displayIds,
                           const PlanPathMap<PlanRecord>& records, const ProjectObjectFilter& filter,
                           const QDate& today)
{
    const QString needle = filter.searchText.trimmed().toLower();
    std::vector<size_t> shown;
    // Indexed by object, not by place in the list, because the comparator receives object indexes.
    // Each flag is worked out once here instead of at every comparison.
    std::vector<char> overdue(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        const PlanProjectObject& o = objects[i];
        if (!passesChoices(o, filter) || !containsNeedle(o, displayIds.value(o.id), records.find(o.planPath), needle))
            continue;
        overdue[i] = ProjectObjectService::isOverdue(o, today);
        shown.push_back(i);
    }
    // Objects with the same due date keep no particular order among themselves.
    std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) {
        // Overdue objects lead, then dated ones by earliest date, then undated ones by newest
        // creation: overdue since 8 May, due 12 May, undated from 3 May, undated from 1 May.
        if (overdue[a] != overdue[b])
            return overdue[a] > overdue[b];
        const PlanProjectObject& x = objects[a];
        const PlanProjectObject& y = objects[b];
        // Past this test both objects have a date or neither has, so dereferencing y's date below
        // is valid once x's is known to exist.
        if (x.dueDate.has_value() != y.dueDate.has_value())
            return x.dueDate.has_value();
        if (x.dueDate)
            return *x.dueDate < *y.dueDate;
        return x.createdAt > y.createdAt;
    });
    return shown;
}

ProjectObjectSummary summary(const std::vector<PlanProjectObject>& objects, const QDate& today)
{
    ProjectObjectSummary counts;
    counts.total = int(objects.size());
    for (const PlanProjectObject& o : objects) {
        // Whatever is neither done nor closed counts as open. An object can add to both open and
        // overdue, so the two need not sum to the total.
        if (!finished(o.status))
            ++counts.open;
        if (ProjectObjectService::isOverdue(o, today))
            ++counts.overdue;
    }
    return counts;
}

} // namespace ProjectObjectListLogic
