#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Declaration order is fixed: pickers list the values in this order.
enum class ProjectIssueKind { task, defect, rfi };
enum class ProjectIssueStatus { open, inProgress, review, waiting, done, closed };
enum class ProjectIssuePriority { low, normal, high, critical };

QString name(ProjectIssueKind kind);
QString name(ProjectIssueStatus status);
QString name(ProjectIssuePriority priority);
// Stored names read back strictly: an unknown name throws ZarnError.
ProjectIssueKind parseProjectIssueKind(const QString& name);
ProjectIssueStatus parseProjectIssueStatus(const QString& name);
ProjectIssuePriority parseProjectIssuePriority(const QString& name);
// "ProjectIssueStatus.inProgress".
QString toText(ProjectIssueKind kind);
QString toText(ProjectIssueStatus status);
QString toText(ProjectIssuePriority priority);
// "Offen", "In Bearbeitung", …
QString statusLabel(ProjectIssueStatus status);
// "Niedrig", "Normal", "Hoch", "Kritisch".
QString priorityLabel(ProjectIssuePriority priority);
// Done or closed: no longer open work, overdue never.
inline bool isFinished(ProjectIssueStatus status)
{
    return status == ProjectIssueStatus::done || status == ProjectIssueStatus::closed;
}

// The module of the issue centre that shows the kind: 4 tasks, 5 defects, 6 RFIs.
int issueCentreModule(ProjectIssueKind kind);

const QList<ProjectIssueKind>& allProjectIssueKinds();
const QList<ProjectIssueStatus>& allProjectIssueStatuses();
const QList<ProjectIssuePriority>& allProjectIssuePriorities();

struct ProjectIssueLocation {
    QString id;
    QString sourceType; // "plan", "document" or "bim"
    std::optional<QString> planId;
    std::optional<QString> planRevisionId;
    QString planPath;
    std::optional<QString> documentId;
    std::optional<QString> documentRevisionId;
    std::optional<qint64> pageNumber;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<QString> roomId;
    QString label;
    ordered_json payload = ordered_json::object();
};

struct ProjectIssueAttachment {
    QString id;
    QString issueId;
    QString fileName;
    QString localPath;
    QString mimeType;
    QString createdBy;
    ZarnDateTime createdAt;
};

struct ProjectIssueHistoryEntry {
    QString actor;
    QString action;
    QString details;
    ZarnDateTime createdAt;
};

// The fields copyWith may replace; an absent value keeps the old one.
struct ProjectIssueChanges {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<ProjectIssueStatus> status;
    std::optional<ProjectIssuePriority> priority;
    std::optional<QString> responsible;
    std::optional<QString> trade;
    std::optional<ZarnDateTime> dueAt;
    std::optional<QString> updatedBy;
    std::optional<ZarnDateTime> updatedAt;
    std::optional<ordered_json> payload;
};

// The older stores an issue is brought over from, as its legacy source names them.
namespace ProjectIssueSources {
inline const QString plan = QStringLiteral("planviewer");
inline const QString document = QStringLiteral("document");
} // namespace ProjectIssueSources

// One task, defect or RFI of a project. Treated as an immutable value: changes go through copyWith.
struct ProjectIssue {
    QString id;
    QString projectId;
    ProjectIssueKind kind = ProjectIssueKind::task;
    qint64 number = 0;
    QString title;
    QString description;
    ProjectIssueStatus status = ProjectIssueStatus::open;
    ProjectIssuePriority priority = ProjectIssuePriority::normal;
    QString responsible;
    QString trade;
    std::optional<ZarnDateTime> dueAt;
    QString createdBy;
    ZarnDateTime createdAt;
    QString updatedBy;
    ZarnDateTime updatedAt;
    QString legacySource; // one of ProjectIssueSources, or empty
    QString legacyId;
    ordered_json payload = ordered_json::object();
    QList<ProjectIssueLocation> locations;

    // Kind, number, identity, creation, legacy link and locations are always kept.
    ProjectIssue copyWith(const ProjectIssueChanges& changes) const;

    // "A-0007", "M-0123", "RFI-12345".
    QString displayId() const;
    QString company() const;
    std::optional<ZarnDateTime> resolvedAt() const;
    std::optional<ZarnDateTime> completedAt() const;
};

// How a change that makes an issue done or closed without a typed completion day dates it.
enum class ProjectIssueCompletionStamp {
    completedAt,          // a form: "completedAt" only ("resolvedAt" takes a typed day alone)
    resolvedAndCompleted, // "Erledigt setzen" of a selection: both dates
    onceEach,             // a row's status: both dates, each only where it is missing
};

// The completion dates a change brings: the status it sets (none: the status stays), a completion
// day typed in a form, the change's time and how a completion without a typed day is dated.
struct ProjectIssueCompletion {
    std::optional<ProjectIssueStatus> status;
    std::optional<ZarnDateTime> typedDay;
    ZarnDateTime now;
    ProjectIssueCompletionStamp stamp = ProjectIssueCompletionStamp::completedAt;

    // Writes "resolvedAt" and "completedAt" into `payload`, the change's copy of the payload of
    // `stored`. A typed day goes to "resolvedAt" and, when the status becomes done or closed, to
    // "completedAt"; without one, done or closed is dated `now` (in UTC). An issue already done or
    // closed keeps the dates it has: `now` fills only a missing one. A typed day that is the day
    // the stored "resolvedAt" falls on (the one the form shows) is no new date.
    void writeInto(ordered_json& payload, const ProjectIssue& stored) const;
};

// "A", "M" or "RFI", "-", the number padded to at least four digits.
QString issueDisplayId(ProjectIssueKind kind, qint64 number);
