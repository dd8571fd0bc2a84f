/*
 * Translates kind, status, priority and due date between the two older stores and the enums of the
 * issue model, by case-sensitive text comparison and without any state. Pins and records use
 * different word lists, so each has its own readers and writers. Unknown words fall back to a
 * default, but a record of a foreign type and an unusable due date give no value, which callers
 * must check. A status that has no word in the target list is written as open, so a round trip can
 * lose it; keepStoredStatus in the repository makes up for that.
 */
#include "core/data/issues/issue_vocabulary.h"

#include <QDate>
#include <QStringList>

namespace IssueVocabulary {

ProjectIssueKind kindFromPin(const QString& type)
{
    if (type == QLatin1String("defect"))
        return ProjectIssueKind::defect;
    if (type == QLatin1String("rfi"))
        return ProjectIssueKind::rfi;
    return ProjectIssueKind::task;
}

std::optional<ProjectIssueKind> kindFromRecord(const QString& type)
{
    if (type == QStringLiteral("Mangel"))
        return ProjectIssueKind::defect;
    if (type == QStringLiteral("RFI"))
        return ProjectIssueKind::rfi;
    if (type == QStringLiteral("Aufgabe"))
        return ProjectIssueKind::task;
    return std::nullopt;
}

std::optional<ZarnDateTime> dueDateFromRecord(const QString& text)
{
    QString iso = text;
    const QStringList parts = text.split(QLatin1Char('.'));
    // Only a text with exactly two dots is taken as day.month.year; ISO text, even with fractional
    // seconds, has one dot at the most and goes to the parser unchanged. "1.5.2024" splits into 1,
    // 5 and 2024 and is put together as "2024-05-01".
    if (parts.size() == 3) {
        iso = parts[2] + QLatin1Char('-') + parts[1].rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
              parts[0].rightJustified(2, QLatin1Char('0'));
        // The parse would carry a 31st of February over into March.
        if (!QDate(parts[2].toInt(), parts[1].toInt(), parts[0].toInt()).isValid())
            return std::nullopt;
    }
    if (iso.isEmpty())
        return std::nullopt;
    return ZarnDateTime::parse(iso);
}

ProjectIssueStatus statusFromPin(const QString& status)
{
    if (status == QLatin1String("inProgress"))
        return ProjectIssueStatus::inProgress;
    if (status == QLatin1String("waiting"))
        return ProjectIssueStatus::waiting;
    if (status == QLatin1String("done"))
        return ProjectIssueStatus::done;
    if (status == QLatin1String("closed"))
        return ProjectIssueStatus::closed;
    return ProjectIssueStatus::open;
}

QString statusToPin(ProjectIssueStatus status)
{
    switch (status) {
    case ProjectIssueStatus::inProgress:
    case ProjectIssueStatus::waiting:
    case ProjectIssueStatus::done:
    case ProjectIssueStatus::closed:
        // The enum names have to stay the words that statusFromPin tests; a renamed value would be
        // written out and then read back as open.
        return name(status);
    case ProjectIssueStatus::open:
    case ProjectIssueStatus::review:
        break;
    }
    return QStringLiteral("open");
}

ProjectIssueStatus statusFromRecord(const QString& status)
{
    if (status == QStringLiteral("In Bearbeitung"))
        return ProjectIssueStatus::inProgress;
    if (status == QStringLiteral("Zur Prüfung"))
        return ProjectIssueStatus::review;
    if (status == QStringLiteral("Erledigt"))
        return ProjectIssueStatus::done;
    if (status == QStringLiteral("Geschlossen"))
        return ProjectIssueStatus::closed;
    return ProjectIssueStatus::open;
}

QString statusToRecord(ProjectIssueStatus status)
{
    switch (status) {
    case ProjectIssueStatus::inProgress:
    case ProjectIssueStatus::review:
    case ProjectIssueStatus::done:
    case ProjectIssueStatus::closed:
        // These labels have to equal the German words in statusFromRecord, or a status written to
        // the file comes back as open.
        return statusLabel(status);
    case ProjectIssueStatus::open:
    case ProjectIssueStatus::waiting:
        break;
    }
    return QStringLiteral("Offen");
}

ProjectIssuePriority priorityFromPin(const QString& priority)
{
    if (priority == QLatin1String("low"))
        return ProjectIssuePriority::low;
    if (priority == QLatin1String("high"))
        return ProjectIssuePriority::high;
    if (priority == QLatin1String("critical"))
        return ProjectIssuePriority::critical;
    return ProjectIssuePriority::normal;
}

QString priorityToPin(ProjectIssuePriority priority)
{
    return name(priority);
}

} // namespace IssueVocabulary
