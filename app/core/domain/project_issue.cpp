/*
 * Turns issue kinds, statuses and priorities into names, labels and back, and derives an issue's
 * display id, changed copies and completion dates. The name() overloads are the base: parsing
 * compares against them over the lists of all values, and toText puts the enum's name in front.
 * Company and completion dates live in the JSON payload, where the issue reads them and
 * ProjectIssueCompletion writes them.
 */
#include "core/domain/project_issue.h"

#include "core/util/zarn_error.h"

namespace {

// Walks the list and asks the name() overload of E for each value, so the spelling is kept in one
// place. The match is exact: "inprogress" does not find "inProgress" and throws.
template <class E> E parseByName(const QList<E>& values, const QString& text, const char* enumName)
{
    for (E value : values) {
        if (name(value) == text)
            return value;
    }
    // Both arguments go into one arg call, so a "%2" inside the text is not taken for the second
    // placeholder.
    throw ZarnError(QStringLiteral("Unbekannter Wert „%1“ für %2.").arg(text, QLatin1String(enumName)));
}

// A payload that is no object, a missing key and a null all mean that there is no time; anything
// else is turned into text and parsed.
std::optional<ZarnDateTime> payloadTime(const ordered_json& payload, const char* key)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return std::nullopt;
    return ZarnDateTime::parse(ZarnJson::textForm(*it));
}

} // namespace

QString name(ProjectIssueKind kind)
{
    switch (kind) {
    case ProjectIssueKind::task:
        return QStringLiteral("task");
    case ProjectIssueKind::defect:
        return QStringLiteral("defect");
    case ProjectIssueKind::rfi:
        return QStringLiteral("rfi");
    }
    // Reached only by a number outside the enum. Without a default case, compilers can warn when a
    // new value is not handled in the switch.
    return {};
}

QString name(ProjectIssueStatus status)
{
    switch (status) {
    case ProjectIssueStatus::open:
        return QStringLiteral("open");
    case ProjectIssueStatus::inProgress:
        return QStringLiteral("inProgress");
    case ProjectIssueStatus::review:
        return QStringLiteral("review");
    case ProjectIssueStatus::waiting:
        return QStringLiteral("waiting");
    case ProjectIssueStatus::done:
        return QStringLiteral("done");
    case ProjectIssueStatus::closed:
        return QStringLiteral("closed");
    }
    return {};
}

QString name(ProjectIssuePriority priority)
{
    switch (priority) {
    case ProjectIssuePriority::low:
        return QStringLiteral("low");
    case ProjectIssuePriority::normal:
        return QStringLiteral("normal");
    case ProjectIssuePriority::high:
        return QStringLiteral("high");
    case ProjectIssuePriority::critical:
        return QStringLiteral("critical");
    }
    return {};
}

int issueCentreModule(ProjectIssueKind kind)
{
    switch (kind) {
    case ProjectIssueKind::defect:
        return 5;
    case ProjectIssueKind::rfi:
        return 6;
    case ProjectIssueKind::task:
        break;
    }
    return 4;
}

// parseProjectIssueKind searches this list, so a kind left out of it would throw when its name is
// read back. The status and priority lists below carry the same duty.
const QList<ProjectIssueKind>& allProjectIssueKinds()
{
    static const QList<ProjectIssueKind> values{ProjectIssueKind::task, ProjectIssueKind::defect,
                                                ProjectIssueKind::rfi};
    return values;
}

const QList<ProjectIssueStatus>& allProjectIssueStatuses()
{
    static const QList<ProjectIssueStatus> values{ProjectIssueStatus::open,   ProjectIssueStatus::inProgress,
                                                  ProjectIssueStatus::review, ProjectIssueStatus::waiting,
                                                  ProjectIssueStatus::done,   ProjectIssueStatus::closed};
    return values;
}

const QList<ProjectIssuePriority>& allProjectIssuePriorities()
{
    static const QList<ProjectIssuePriority> values{ProjectIssuePriority::low, ProjectIssuePriority::normal,
                                                    ProjectIssuePriority::high, ProjectIssuePriority::critical};
    return values;
}

ProjectIssueKind parseProjectIssueKind(const QString& text)
{
    return parseByName(allProjectIssueKinds(), text, "ProjectIssueKind");
}

ProjectIssueStatus parseProjectIssueStatus(const QString& text)
{
    return parseByName(allProjectIssueStatuses(), text, "ProjectIssueStatus");
}

ProjectIssuePriority parseProjectIssuePriority(const QString& text)
{
    return parseByName(allProjectIssuePriorities(), text, "ProjectIssuePriority");
}

QString toText(ProjectIssueKind kind)
{
    return QStringLiteral("ProjectIssueKind.") + name(kind);
}
QString toText(ProjectIssueStatus status)
{
    return QStringLiteral("ProjectIssueStatus.") + name(status);
}
QString toText(ProjectIssuePriority priority)
{
    return QStringLiteral("ProjectIssuePriority.") + name(priority);
}

QString statusLabel(ProjectIssueStatus status)
{
    switch (status) {
    case ProjectIssueStatus::open:
        return QStringLiteral("Offen");
    case ProjectIssueStatus::inProgress:
        return QStringLiteral("In Bearbeitung");
    case ProjectIssueStatus::review:
        return QStringLiteral("Zur Prüfung");
    case ProjectIssueStatus::waiting:
        return QStringLiteral("Wartet");
    case ProjectIssueStatus::done:
        return QStringLiteral("Erledigt");
    case ProjectIssueStatus::closed:
        return QStringLiteral("Geschlossen");
    }
    return {};
}

QString priorityLabel(ProjectIssuePriority priority)
{
    switch (priority) {
    case ProjectIssuePriority::low:
        return QStringLiteral("Niedrig");
    case ProjectIssuePriority::normal:
        return QStringLiteral("Normal");
    case ProjectIssuePriority::high:
        return QStringLiteral("Hoch");
    case ProjectIssuePriority::critical:
        return QStringLiteral("Kritisch");
    }
    return {};
}

// Works without an issue object, from kind and number alone. Padding does not shorten: defect 7
// gives "M-0007", RFI 12345 gives "RFI-12345".
QString issueDisplayId(ProjectIssueKind kind, qint64 number)
{
    QString prefix;
    switch (kind) {
    case ProjectIssueKind::task:
        prefix = QStringLiteral("A");
        break;
    case ProjectIssueKind::defect:
        prefix = QStringLiteral("M");
        break;
    case ProjectIssueKind::rfi:
        prefix = QStringLiteral("RFI");
        break;
    }
    return prefix + QLatin1Char('-') + QString::number(number).rightJustified(4, QLatin1Char('0'));
}

// A value that is present replaces the old one even when it is empty, so an empty title clears the
// title. An absent dueAt keeps the old due date.
ProjectIssue ProjectIssue::copyWith(const ProjectIssueChanges& c) const
{
    ProjectIssue next = *this;
    if (c.title)
        next.title = *c.title;
    if (c.description)
        next.description = *c.description;
    if (c.status)
        next.status = *c.status;
    if (c.priority)
        next.priority = *c.priority;
    if (c.responsible)
        next.responsible = *c.responsible;
    if (c.trade)
        next.trade = *c.trade;
    if (c.dueAt)
        next.dueAt = *c.dueAt;
    if (c.updatedBy)
        next.updatedBy = *c.updatedBy;
    if (c.updatedAt)
        next.updatedAt = *c.updatedAt;
    // The payload is replaced whole, not merged, so the caller has to pass along the keys it wants
    // to keep.
    if (c.payload)
        next.payload = *c.payload;
    return next;
}

QString ProjectIssue::displayId() const
{
    return issueDisplayId(kind, number);
}

QString ProjectIssue::company() const
{
    return ZarnJson::readText(payload, "company");
}

std::optional<ZarnDateTime> ProjectIssue::resolvedAt() const
{
    return payloadTime(payload, "resolvedAt");
}

std::optional<ZarnDateTime> ProjectIssue::completedAt() const
{
    return payloadTime(payload, "completedAt");
}

// Settles the typed day first, then stops unless the change sets a finished status, then dates the
// completion by typed day, stored day or `now`. The old state is read from `stored`, while the
// check for existing dates looks at `payload`.
void ProjectIssueCompletion::writeInto(ordered_json& payload, const ProjectIssue& stored) const
{
    const std::optional<ZarnDateTime> storedResolved = stored.resolvedAt();
    // Days are compared in local time: at UTC+1, 23:30 UTC and 10:00 UTC of the next day are the
    // same day.
    const bool sameDay = typedDay && storedResolved && storedResolved->toLocal().date() == typedDay->toLocal().date();
    const bool newDay = typedDay && !sameDay;
    // Happens before the status check, so a new typed day is stored even while the issue stays
    // open.
    if (newDay)
        payload["resolvedAt"] = ZarnJson::str(typedDay->toIso8601());
    if (!status || !isFinished(*status))
        return;
    // A new typed day overrides an existing completion date, whatever the stamp says.
    if (newDay) {
        payload["completedAt"] = ZarnJson::str(typedDay->toIso8601());
        return;
    }
    // Going from closed to done keeps existing dates. Going from open to done replaces an old
    // "completedAt" left from an earlier completion, unless the stamp is onceEach.
    const bool keep = isFinished(stored.status) || stamp == ProjectIssueCompletionStamp::onceEach;
    // Writes when dates need not be kept, or when the key is missing or null.
    const auto write = [&](const char* key, const ZarnDateTime& time) {
        const auto found = payload.find(key);
        if (!keep || found == payload.end() || found->is_null())
            payload[key] = ZarnJson::str(time.toIso8601());
    };
    // Uses the stored moment rather than the typed one, so "completedAt" gets the time of day
    // already held in "resolvedAt".
    if (sameDay) {
        write("completedAt", *storedResolved);
        return;
    }
    // No typed day from here on. The form's stamp leaves "resolvedAt" alone; the other two date it
    // as well.
    if (stamp != ProjectIssueCompletionStamp::completedAt)
        write("resolvedAt", now.toUtc());
    write("completedAt", now.toUtc());
}
