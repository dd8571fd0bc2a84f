#pragma once

#include "core/bim/bcf.h"
#include "core/data/bim/bim_issue_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/domain/project_issue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ZarnDatabase;

// An element of the open model as the import needs it.
struct BcfModelElement {
    QString guid;
    QString name;
    QString typeName;
    QString storeyGuid; // empty when the element has no storey
    QString storeyName;
};

// The counts of one import.
struct BcfImportResult {
    int created = 0;
    int skipped = 0;        // an issue with the topic's GUID exists
    int atElement = 0;      // created at an element of the model
    int withoutElement = 0; // created without one
};

// What the viewer shows of an element for the export: either part may be missing.
struct BcfView {
    std::optional<BcfCamera> camera;
    std::optional<QByteArray> png;
};

// Moves the view to the element (its IFC GUID) and answers camera and picture. Called on the
// thread that runs the export, which waits for the answer.
using BcfViewSource = std::function<BcfView(const QString& guid)>;

// BCF topics into project issues, and issues at model elements into BCF topics. The topic's GUID
// stays in the issue's payload under "bcfGuid": an issue keeps it in every export and an archive's
// topics are not imported twice.
class BimBcfRepository {
public:
    BimBcfRepository();
    explicit BimBcfRepository(ZarnDatabase& database);

    // One transaction per topic: a topic that fails leaves nothing behind, the topics before it
    // stay imported, and the error reaches the caller. `elements` is keyed by IFC GUID.
    BcfImportResult importTopics(const QString& projectId, const QString& modelId, const QString& modelName,
                                 const QList<BcfTopic>& topics, const QHash<QString, BcfModelElement>& elements,
                                 const QString& actor);
    // The model's element issues as topics, by number; an issue without a usable topic GUID gets
    // one, stored with the history entry "BCF exportiert". `view` may be empty.
    QList<BcfTopic> topicsOfModel(const QString& projectId, const QString& modelId, bool openOnly,
                                  const BcfViewSource& view);
    // What the view gave the topic: its camera, and its picture unless that is empty.
    static void applyView(BcfTopic& topic, const BcfView& view);
    // The project's number; empty without one or without the project.
    QString projectNumber(const QString& projectId);

    static ProjectIssueStatus statusFromBcf(const QString& text);
    static ProjectIssuePriority priorityFromBcf(const QString& text);
    static ProjectIssueKind kindFromBcf(const QString& text);
    static QString statusToBcf(ProjectIssueStatus status);
    static QString kindToBcf(ProjectIssueKind kind);
    static QString priorityToBcf(ProjectIssuePriority priority);
    // The GUID of a comment row in every export: a name-based UUID of its id.
    static QString commentGuid(const QString& commentId);

private:
    // The live issue of the project that holds the topic GUID.
    bool hasTopic(const QString& projectId, const QString& guid);
    void importTopic(const QString& projectId, const QString& modelId, const QString& modelName, const BcfTopic& topic,
                     const QHash<QString, BcfModelElement>& elements, const QString& actor, BcfImportResult& result);
    QList<BcfComment> commentsOf(const QString& issueId);

    ZarnDatabase* m_database;
    ProjectIssueRepository m_issues;
    BimIssueRepository m_bimIssues;
};
