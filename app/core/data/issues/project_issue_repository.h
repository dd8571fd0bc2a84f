#pragma once

#include "core/data/zarn_executor.h"
#include "core/domain/project_issue.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;

// What `create` needs of a new issue; the store adds id, number, times and creator.
struct NewProjectIssue {
    QString projectId;
    ProjectIssueKind kind = ProjectIssueKind::task;
    QString title;
    QString description;
    std::optional<ZarnDateTime> dueAt;
    ProjectIssuePriority priority = ProjectIssuePriority::normal;
    ordered_json payload = ordered_json::object();
    QString actor; // becomes createdBy and updatedBy
    QList<ProjectIssueLocation> locations;
    QString responsible;
    ProjectIssueStatus status = ProjectIssueStatus::open;
    QString trade;
};

// The optional fields of a bulk edit; an absent value leaves the field of every issue unchanged.
struct ProjectIssueBulkChanges {
    std::optional<QString> company;
    std::optional<ZarnDateTime> dueAt;
    std::optional<ProjectIssuePriority> priority;
    std::optional<QString> responsible;
    std::optional<QString> trade;
    // How done or closed is dated without a completion date; "Erledigt setzen" dates both.
    ProjectIssueCompletionStamp stamp = ProjectIssueCompletionStamp::completedAt;
};

// One record of the plan viewer or the document manager as `upsertLegacy` writes it.
struct LegacyIssueUpsert {
    QString actor; // creator of a new issue, updater of an existing one
    QString description;
    std::optional<ZarnDateTime> dueAt;
    ProjectIssueKind kind = ProjectIssueKind::task;
    QString legacyId;
    QList<ProjectIssueLocation> locations;
    ordered_json payload = ordered_json::object();
    qint64 number = 0; // wanted; taken when free
    QString projectId;
    QString responsible;
    QString source; // "planviewer" or "document"
    ProjectIssueStatus status = ProjectIssueStatus::open;
    QString title;
    QString historyAction;
    // None keeps an existing issue's priority and gives a new one "normal".
    std::optional<ProjectIssuePriority> priority;
    QString trade;
    // An existing issue that would be saved as it is stays untouched: no change time, no write-back.
    bool skipUnchanged = false;
};

// The central store of a project's tasks, defects and RFIs: rows, numbering, history,
// comments and attachments. Light; every instance works on the one database.
class ProjectIssueRepository {
public:
    ProjectIssueRepository();
    explicit ProjectIssueRepository(ZarnDatabase& database);

    ProjectIssue create(const NewProjectIssue& draft);
    void save(const ProjectIssue& issue, const QString& action, const QString& historyDetails = {});
    qint64 nextNumber(const QString& projectId, ProjectIssueKind kind);

    QList<ProjectIssue> list(const QString& projectId, std::optional<ProjectIssueKind> kind = std::nullopt,
                             const QString& search = {});
    std::optional<ProjectIssue> get(const QString& projectId, const QString& issueId);
    QString changeStamp(const QString& projectId);
    // issue id -> {"comments": n, "attachments": m}
    QMap<QString, QMap<QString, int>> interactionCounts(const QString& projectId);
    QMap<QString, QString> roomLabels(const QString& projectId);

    // Comment rows (id, issue_id, author, body, created_at), newest first.
    ZarnRows listComments(const QString& issueId);
    void addComment(const QString& issueId, const QString& body, const QString& author);
    QList<ProjectIssueHistoryEntry> listHistory(const QString& issueId);
    QList<ProjectIssueAttachment> listAttachments(const QString& issueId);
    ProjectIssueAttachment addAttachment(const ProjectIssue& issue, const QString& sourcePath, const QString& actor);
    void deleteAttachment(const ProjectIssue& issue, const ProjectIssueAttachment& attachment);
    // `resolvedAt`: a completion date typed (ProjectIssueCompletion dates the issues). Skips an
    // issue whose save fails; the messages of those failures, in list order.
    QStringList bulkUpdate(const QList<ProjectIssue>& issues, const QString& actor,
                           std::optional<ZarnDateTime> resolvedAt, std::optional<ProjectIssueStatus> status,
                           const ProjectIssueBulkChanges& changes = {});

    // The pins of the project's plan viewer state and the project's document records as issues
    // that are not stored; unreadable data gives an empty list.
    QList<ProjectIssue> listLegacyPlanIssues(const QString& projectId);
    QList<ProjectIssue> listLegacyDocumentIssues(const QString& projectId);
    // Mirrors the project's plan pins into the store; returns the number of issues written. The
    // stored state is read unless `stored` gives the document the viewer has just stored.
    int syncFromPlanviewer(const QString& projectId, const ordered_json* stored = nullptr);
    // Equal for two issues exactly when nothing the mirroring carries differs.
    static QString contentSignature(const ProjectIssue& issue, bool includePriority = true);
    QSet<QString> deletedLegacyIds(const QString& projectId, const QString& legacySource);
    ProjectIssue upsertLegacy(const LegacyIssueUpsert& record);

    // Once per database: every pin and document record into the store; later starts only mirror the pins.
    void migrateLegacyData();
    // Mirrors the project's pins and document records; the project's live issues.
    QList<ProjectIssue> reconcileProject(const QString& projectId);
    // Removes the issue, its pin or record and its attachment files; a tombstone keeps the record out.
    void deleteIssue(const ProjectIssue& issue);
    void deleteLegacy(const QString& projectId, const QString& legacyId);

private:
    friend struct ProjectIssueRepositoryTestAccess;

    ZarnExecutor& db() const;
    QString dataDirectory() const;

    void ensureProjectExists(const QString& projectId);
    void saveIn(ZarnExecutor& tx, const ProjectIssue& issue, const QString& action, const QString& historyDetails = {});
    static void appendHistory(ZarnExecutor& db, const QString& issueId, const QString& actor, const QString& action,
                              const QString& details);
    static QString describeChanges(const ZarnRow& stored, const ProjectIssue& issue);
    static std::optional<ordered_json> payloadValue(const QVariant& storedPayloadJson, const char* key);
    static ProjectIssue build(const ZarnRow& issueRow, const ZarnRows& locationRows);
    static QMap<QString, ZarnRows> locationsByIssue(ZarnExecutor& db, const QString& projectId);
    static ProjectIssue fromRow(ZarnExecutor& db, const ZarnRow& issueRow);
    static QVariantMap toRow(const ProjectIssue& issue);
    static QVariantMap locationToRow(const ProjectIssueLocation& location, const QString& issueId);
    // Whether saving `incoming` over `stored` would change nothing but the change stamp.
    static bool sameAsStored(const ProjectIssue& incoming, const ProjectIssue& stored);
    // A location id held by another issue's location gets the project's scoped form.
    static QString freeLocationId(ZarnExecutor& tx, const QString& locationId, const QString& projectId);

    static QString mimeTypeFor(const QString& fileName);
    void mirrorAttachmentPaths(const ProjectIssue& issue);
    // Write-back into the plan viewer or document store an issue came from.
    void propagateToLegacy(const ProjectIssue& issue);

    static QList<ProjectIssueLocation> bindLocations(const QList<ProjectIssueLocation>& locations);
    // Nothing when the state or one of its pins cannot be read.
    static std::optional<QList<ProjectIssue>> readPlanPins(const QString& projectId, const ordered_json& state);
    // The incoming status, or the stored one when the older store writes both with the same word
    // (a central review stays while the pin says "open", a central waiting while the record says "Offen").
    static ProjectIssueStatus keepStoredStatus(ProjectIssueStatus stored, ProjectIssueStatus incoming,
                                               const QString& source);
    static ProjectIssueLocation documentLocation(const ordered_json& markup);
    QString documentFile(const char* name) const;
    std::optional<QString> metadata(const QString& key);
    void writeMetadataNow(const QString& key);
    void backupDocumentFiles(const QString& reason);

    ZarnDatabase* m_database;
};
