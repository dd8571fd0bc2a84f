#pragma once

#include "core/plan/plan_path_map.h"
#include "core/plan/plan_project_object.h"
#include "core/plan/plan_record.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// The search and the two filters of the project objects tab ("Vorgänge"); none lets every type
// or status pass.
struct ProjectObjectFilter {
    QString searchText;
    std::optional<ProjectObjectType> type;
    std::optional<ProjectObjectStatus> status;

    bool operator==(const ProjectObjectFilter&) const = default;
};

// The counts of the tab's summary box, over all objects.
struct ProjectObjectSummary {
    int total = 0;
    int open = 0; // neither done nor closed
    int overdue = 0;

    bool operator==(const ProjectObjectSummary&) const = default;
};

// Which objects the tab lists, in which order, and what it counts.
namespace ProjectObjectListLogic {

bool finished(ProjectObjectStatus status);

// The indexes of the objects that pass the filter, overdue ones first, then those with a due date
// by that date, then the others newest first. The search, trimmed and lower-cased, must be part of
// the display id (`displayIds` maps an object's id to it), title, description, responsible person,
// trade, the title and number of the plan's record and the plan revision joined by single blanks.
std::vector<size_t> listed(const std::vector<PlanProjectObject>& objects, const QHash<QString, QString>& displayIds,
                           const PlanPathMap<PlanRecord>& records, const ProjectObjectFilter& filter,
                           const QDate& today);

ProjectObjectSummary summary(const std::vector<PlanProjectObject>& objects, const QDate& today);

} // namespace ProjectObjectListLogic
