#pragma once

#include "core/domain/project_issue.h"

#include <QString>
#include <optional>

// The words of the plan viewer pins and the document manager's records for kind, status and
// priority, both ways. Reading the older stores, writing back to them and the bulk edit share them.
namespace IssueVocabulary {

// "defect", "rfi"; "task" and every other word is a task.
ProjectIssueKind kindFromPin(const QString& type);
// "Mangel", "RFI", "Aufgabe"; any other type (a "Notiz") is no issue.
std::optional<ProjectIssueKind> kindFromRecord(const QString& type);

// Unknown words read as open; a pin has no review, a record no waiting.
ProjectIssueStatus statusFromPin(const QString& status);
QString statusToPin(ProjectIssueStatus status);
ProjectIssueStatus statusFromRecord(const QString& status);
QString statusToRecord(ProjectIssueStatus status);

// A record's due date: "1.5.2024" (day.month.year, four-digit year) or ISO-8601 text, read as
// local time without a zone; an empty, unparsable or impossible date (31.2.2024) gives none.
std::optional<ZarnDateTime> dueDateFromRecord(const QString& text);

// "low", "high", "critical"; every other word is normal. Written back by name.
ProjectIssuePriority priorityFromPin(const QString& priority);
QString priorityToPin(ProjectIssuePriority priority);

} // namespace IssueVocabulary
