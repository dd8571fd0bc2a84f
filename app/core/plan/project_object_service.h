#pragma once

#include "core/plan/plan_project_object.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

// Display numbers, the next free number, hit testing and warnings of project objects.
class ProjectObjectService {
public:
    static constexpr double hitRadius = 35;

    // "M-0001", "A-0012", "RFI-0003"; unnumbered objects show their rank among their type.
    static QString displayId(const PlanProjectObject& object, const std::vector<PlanProjectObject>& objects);
    // The display id of every object by its id, for lists that show many at once.
    static QHash<QString, QString> displayIds(const std::vector<PlanProjectObject>& objects);
    static int nextNumber(ProjectObjectType type, const std::vector<PlanProjectObject>& objects);
    // Index of the nearest object closer than 35 units, the earlier one on equal distances.
    static std::optional<size_t> hitTest(const std::vector<PlanProjectObject>& objects, const QPointF& point);
    static bool isOverdue(const PlanProjectObject& object);
    static bool isOverdue(const PlanProjectObject& object, const QDate& today);
    static bool isRevisionStale(const PlanProjectObject& object, const std::optional<QString>& currentRevision);

    static QString prefix(ProjectObjectType type);
};
