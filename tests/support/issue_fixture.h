#pragma once

#include "core/data/bim/bim_issue_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <optional>

// Issues of a test project as the report tests need them: kind, status, firm and plan pins.
namespace ZarnIssueFixture {

// A stored issue; a null company leaves "company" out of the payload.
inline ProjectIssue add(const QString& projectId, ProjectIssueKind kind, const QString& title,
                        ProjectIssueStatus status = ProjectIssueStatus::open, const QString& company = {},
                        QList<ProjectIssueLocation> locations = {}, std::optional<ZarnDateTime> due = std::nullopt)
{
    NewProjectIssue draft;
    draft.projectId = projectId;
    draft.kind = kind;
    draft.title = title;
    draft.status = status;
    draft.dueAt = due;
    draft.actor = QStringLiteral("Test");
    if (!company.isNull())
        draft.payload["company"] = ZarnJson::str(company);
    draft.locations = std::move(locations);
    return ProjectIssueRepository().create(draft);
}

// A stored issue at an element of a model, as the element tab stores it.
inline ProjectIssue atElement(const QString& projectId, const QString& modelId, const QString& guid,
                              const QString& title, ProjectIssueStatus status = ProjectIssueStatus::open)
{
    NewBimIssue input;
    input.projectId = projectId;
    input.modelId = modelId;
    input.modelName = QStringLiteral("Haus A Architektur");
    input.guid = guid;
    input.element = QStringLiteral("Wand Süd");
    input.title = title;
    input.status = status;
    input.actor = QStringLiteral("Test");
    return BimIssueRepository().create(input);
}

// A pin on a plan at document coordinates.
inline ProjectIssueLocation pin(const QString& planPath, double x, double y)
{
    ProjectIssueLocation location;
    location.id = QStringLiteral("loc-") + QString::number(qHash(planPath + QString::number(x) + QString::number(y)));
    location.sourceType = QStringLiteral("plan");
    location.planPath = planPath;
    location.x = x;
    location.y = y;
    return location;
}

} // namespace ZarnIssueFixture
