#pragma once

#include "core/plan/plan_project_object.h"

#include <QString>
#include <optional>

// The fields of the create and edit dialogs of a defect, task or RFI, as they start and as they
// come back: the texts as typed (the caller trims them), the choices as made.
struct ProjectObjectForm {
    ProjectObjectType type = ProjectObjectType::defect;
    // The create dialog ("… erstellen") has no status and no way to remove a date.
    bool isNew = true;
    QString title;
    QString description;
    QString company;
    QString responsible;
    QString trade;
    ProjectObjectStatus status = ProjectObjectStatus::open;
    ProjectObjectPriority priority = ProjectObjectPriority::normal;
    std::optional<ZarnDateTime> dueDate;
    std::optional<QString> lvPositionId;

    // The edit dialog's start: the object's own values.
    static ProjectObjectForm of(const PlanProjectObject& object)
    {
        return {.type = object.type,
                .isNew = false,
                .title = object.title,
                .description = object.description,
                .company = object.company,
                .responsible = object.responsible,
                .trade = object.trade,
                .status = object.status,
                .priority = object.priority,
                .dueDate = object.dueDate,
                .lvPositionId = object.lvPositionId};
    }

    bool operator==(const ProjectObjectForm&) const = default;
};
