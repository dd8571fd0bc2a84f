#pragma once

#include "core/data/issues/project_issue_repository.h"
#include "core/domain/project_issue.h"

#include <QList>
#include <QString>
#include <optional>

class ZarnDatabase;

// A plan of a project level an issue at a model element can point to.
struct BimIssuePlan {
    QString planId;
    std::optional<QString> revisionId; // the current revision, none without one
    QString number;
    QString title;
    QString localPath; // of the current revision

    // Number and title, blanks dropped, joined with " · ".
    QString label() const;
};

// Where an element's storey sits in the project structure; empty fields where nothing was found.
struct BimIssueContext {
    std::optional<QString> buildingId;
    QString buildingName;
    std::optional<QString> levelId;
    QString levelName;
    QList<BimIssuePlan> plans; // ground plans first; empty without a level
};

// One issue placed at an element of a model.
struct BimElementIssue {
    QString issueId;
    QString displayId;
    QString title;
    ProjectIssueStatus status = ProjectIssueStatus::open;
    QString guid;
};

// What `create` needs of an issue at a model element.
struct NewBimIssue {
    QString projectId;
    QString modelId;
    QString modelName;
    QString guid;
    QString element; // the element's name
    QString type;    // as the caller labels it
    QString storey;  // the storey's name
    QString title;
    QString description;
    std::optional<ZarnDateTime> dueAt;
    ProjectIssuePriority priority = ProjectIssuePriority::normal;
    ProjectIssueKind kind = ProjectIssueKind::defect;
    ProjectIssueStatus status = ProjectIssueStatus::open;
    QString responsible;
    QString trade;
    QString company;
    std::optional<BimIssuePlan> plan;
    std::optional<BimIssueContext> where;
    std::optional<QString> roomId; // the project room of the element's room link
    QString roomLabel;
    QString actor;
    ordered_json extraPayload = ordered_json::object(); // merged last, over the keys above
};

// Issues of the issue store placed at model elements: a "bim" location and a "located_at" row
// of zarn_entity_links from the issue to "<model>:<GUID>".
class BimIssueRepository {
public:
    BimIssueRepository();
    explicit BimIssueRepository(ZarnDatabase& database);

    // Stores the issue and its element link in one transaction.
    ProjectIssue create(const NewBimIssue& input);
    // The live issues linked to elements of the model, by number.
    QList<BimElementIssue> issuesOfModel(const QString& projectId, const QString& modelId);
    // The level of the storey, else the building of the model's letter and the level of the
    // storey's name; with the level's plans. Rows not found leave fields empty.
    BimIssueContext context(const QString& modelId, const QString& projectId, const QString& storeyGuid,
                            const QString& storeyName);

    // The payload and the location `create` stores, built without the database.
    static ordered_json payloadOf(const NewBimIssue& input);
    static ProjectIssueLocation locationOf(const NewBimIssue& input);

private:
    ZarnDatabase* m_database;
    ProjectIssueRepository m_issues;
};
