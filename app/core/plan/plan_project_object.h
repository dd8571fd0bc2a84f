#pragma once

#include "core/domain/project_issue.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_enums.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

struct ProjectObjectComment {
    QString id;
    QString text;
    ZarnDateTime createdAt;
    QString author;

    bool operator==(const ProjectObjectComment&) const = default;
};

struct ProjectObjectHistoryEntry {
    QString id;
    ZarnDateTime createdAt;
    QString action;
    QString details;

    bool operator==(const ProjectObjectHistoryEntry&) const = default;
};

// A defect, task or RFI pinned to a point of a plan.
struct PlanProjectObject {
    QString id;
    ProjectObjectType type = ProjectObjectType::task;
    int projectNumber = 0; // below 1: not yet numbered
    QString planPath;
    QString planRevision;
    QPointF position;
    ZarnDateTime createdAt;
    QString title;
    QString description;
    ProjectObjectStatus status = ProjectObjectStatus::open;
    ProjectObjectPriority priority = ProjectObjectPriority::normal;
    QString responsible;
    QString company;
    QString trade;
    std::optional<ZarnDateTime> dueDate;
    std::optional<ZarnDateTime> resolvedAt;
    std::optional<ZarnDateTime> completedAt;
    std::optional<QString> lvPositionId;
    std::optional<QString> linkedMeasurementId;
    QStringList attachmentPaths;
    QList<ProjectObjectComment> comments;
    QList<ProjectObjectHistoryEntry> history;

    ordered_json toJson() const;
    // Throws ZarnError for an object it cannot read (also for a bad comment or history entry).
    static PlanProjectObject fromJson(const ordered_json& value);

    bool operator==(const PlanProjectObject&) const = default;
};

// A plan object's priority as the issue list keeps it, and back.
ProjectIssuePriority issuePriorityOf(ProjectObjectPriority priority);
ProjectObjectPriority objectPriorityOf(ProjectIssuePriority priority);
