/*
 * Turns issues, schedule tasks and project data into the figures, rows and texts of a dashboard.
 * The current day or time comes in as a parameter and is not read from the clock. The lists follow
 * one pattern: pick the entries, sort them, and turn the first few into rows. dueSortKey() orders
 * both priorities and decisions, while issueTitle() and dueText() give their rows the same
 * wording. Issues are sorted through pointers into the caller's list, which must not change during
 * the call.
 */
#include "core/dashboard/dashboard_rules.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// A smaller rank is more urgent, to suit an ascending sort. Low shares the last rank with any
// value not listed.
int priorityRank(ProjectIssuePriority priority)
{
    switch (priority) {
    case ProjectIssuePriority::critical:
        return 0;
    case ProjectIssuePriority::high:
        return 1;
    case ProjectIssuePriority::normal:
        return 2;
    case ProjectIssuePriority::low:
        break;
    }
    return 3;
}

// A missing due date sorts as the year 9999.
qint64 dueSortKey(const ProjectIssue& issue)
{
    // Worked out once, because the sorts call this function for every comparison.
    static const qint64 farAway = ZarnDateTime::local(9999, 1, 1).microsSinceEpoch();
    return issue.dueAt ? issue.dueAt->microsSinceEpoch() : farAway;
}

QString issueTitle(const ProjectIssue& issue)
{
    return issue.displayId() + QStringLiteral(" · ") + issue.title;
}

QString dueText(const ProjectIssue& issue)
{
    const std::optional<QDate> day = DashboardRules::dueDay(issue);
    return day ? DashboardRules::dayText(*day) : QString();
}

} // namespace

// Accent, muted text and success have no fixed colour here; the empty result leaves the choice to
// the caller.
std::optional<QRgb> dashboardFixedColor(DashboardTint tint)
{
    switch (tint) {
    case DashboardTint::red:
        return qRgb(0xD9, 0x4A, 0x4A);
    case DashboardTint::orange:
        return qRgb(0xE3, 0x8B, 0x19);
    case DashboardTint::amber:
        return qRgb(0xE5, 0xA3, 0x23);
    case DashboardTint::blue:
        return qRgb(0x08, 0x75, 0xD1);
    case DashboardTint::green:
        return qRgb(0x27, 0x94, 0x5B);
    case DashboardTint::accent:
    case DashboardTint::mutedText:
    case DashboardTint::success:
        break;
    }
    return std::nullopt;
}

// The limits are whole hours: 10:59 is still morning, 11:00 to 17:59 is day, and 18:00 starts the
// evening. The hours after midnight count as morning.
QString DashboardRules::greeting(const QDateTime& localTime)
{
    const int hour = localTime.time().hour();
    if (hour < 11)
        return QStringLiteral("Guten Morgen");
    if (hour > 17)
        return QStringLiteral("Guten Abend");
    return QStringLiteral("Guten Tag");
}

QString DashboardRules::firstName(const QString& userName)
{
    // A name with an @ is taken for an e-mail address and gives nothing, so that title() shows the
    // greeting alone, without a comma.
    if (userName.contains(QLatin1Char('@')))
        return {};
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    // Trimming has to come first, because a leading blank would make the first part of the split
    // empty. A blank name yields an empty result.
    return userName.trimmed().split(blank).value(0);
}

QString DashboardRules::title(const QString& greeting, const QString& firstName)
{
    return firstName.isEmpty() ? greeting : greeting + QStringLiteral(", ") + firstName;
}

QString DashboardRules::dateLine(const QDate& today, const QString& projectNumber, const QString& projectName)
{
    static const QStringList weekdays = {
        QStringLiteral("Montag"),  QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"),
        QStringLiteral("Freitag"), QStringLiteral("Samstag"),  QStringLiteral("Sonntag")};
    static const QStringList months = {
        QStringLiteral("Januar"),    QStringLiteral("Februar"), QStringLiteral("März"),     QStringLiteral("April"),
        QStringLiteral("Mai"),       QStringLiteral("Juni"),    QStringLiteral("Juli"),     QStringLiteral("August"),
        QStringLiteral("September"), QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember")};
    // dayOfWeek() and month() count from 1, the lists from 0. value() returns an empty text for an
    // index outside the list, so an invalid date leaves gaps instead of reading out of bounds.
    return weekdays.value(today.dayOfWeek() - 1) + QStringLiteral(", ") + QString::number(today.day()) +
           QStringLiteral(". ") + months.value(today.month() - 1) + QLatin1Char(' ') + QString::number(today.year()) +
           QStringLiteral("  ·  ") + projectNumber + QStringLiteral(" · ") + projectName;
}

// Pads with zeros to a fixed width, so day 5 and month 3 become "05.03." before the four-digit
// year.
QString DashboardRules::dayText(const QDate& day)
{
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QDate> DashboardRules::dueDay(const ProjectIssue& issue)
{
    if (!issue.dueAt || !issue.dueAt->isValid())
        return std::nullopt;
    // The conversion must come before date(): an instant late in the evening in UTC can already
    // belong to the next local day.
    return issue.dueAt->toLocal().date();
}

// Kind and due date are counted independently, so an overdue defect adds to both defects and
// overdue. Closed issues are left out of these five figures, but comments and attachments are
// summed over the whole map, whatever the state of the issue.
QList<DashboardKpi> DashboardRules::kpis(const QList<ProjectIssue>& issues,
                                         const QMap<QString, QMap<QString, int>>& interactionCounts, const QDate& today)
{
    int tasks = 0, defects = 0, rfis = 0, overdue = 0, dueToday = 0;
    // Today's local day as instants: the due dates are compared as they are, not each turned into
    // a local date (a conversion each, thousands a refresh).
    const qint64 dayStarts = today.startOfDay().toMSecsSinceEpoch() * 1000;
    // Taken from the start of tomorrow, not by adding 24 hours, since a day on which the clocks
    // change can have 23 or 25. The factor 1000 turns milliseconds into the microseconds that
    // microsSinceEpoch() is compared in.
    const qint64 dayEnds = today.addDays(1).startOfDay().toMSecsSinceEpoch() * 1000;
    for (const ProjectIssue& issue : issues) {
        if (!isOpen(issue))
            continue;
        // A true comparison adds 1, a false one 0.
        tasks += issue.kind == ProjectIssueKind::task;
        defects += issue.kind == ProjectIssueKind::defect;
        rfis += issue.kind == ProjectIssueKind::rfi;
        if (issue.dueAt && issue.dueAt->isValid()) {
            const qint64 due = issue.dueAt->microsSinceEpoch();
            // The day is a half-open range: an instant exactly at dayStarts is due today, one
            // exactly at dayEnds is not. No issue is both overdue and due today.
            overdue += due < dayStarts;
            dueToday += due >= dayStarts && due < dayEnds;
        }
    }
    int interactions = 0;
    for (const QMap<QString, int>& counts : interactionCounts)
        interactions += counts.value(QStringLiteral("comments"), 0) + counts.value(QStringLiteral("attachments"), 0);
    return {
        {QStringLiteral("task_alt"), tasks, QStringLiteral("Aufgaben offen"), DashboardTint::accent,
         QStringLiteral("Keine offenen Aufgaben"), 4},
        {QStringLiteral("report_problem"), defects, QStringLiteral("Mängel offen"), DashboardTint::red,
         QStringLiteral("Keine offenen Mängel"), 5},
        {QStringLiteral("question_answer"), rfis, QStringLiteral("RFI offen"), DashboardTint::amber,
         QStringLiteral("Keine offenen Rückfragen"), 6},
        {QStringLiteral("schedule"), overdue, QStringLiteral("Überfällig"), DashboardTint::red,
         QStringLiteral("Nichts überfällig"), std::nullopt},
        {QStringLiteral("today"), dueToday, QStringLiteral("Heute fällig"), DashboardTint::orange,
         QStringLiteral("Heute nichts fällig"), std::nullopt},
        {QStringLiteral("forum"), interactions, QStringLiteral("Kommentare & Dateien"), DashboardTint::accent,
         QStringLiteral("Noch keine Kommentare"), std::nullopt},
    };
}

QList<ProjectIssue> DashboardRules::priorities(const QList<ProjectIssue>& issues, int limit)
{
    // Pointers are sorted and only the shown issues copied: the list may be long.
    QList<const ProjectIssue*> open;
    for (const ProjectIssue& issue : issues)
        if (isOpen(issue))
            open.append(&issue);
    // Priority decides first, the due date only between equals: a critical issue without a date
    // comes before a high one due today. The sort is stable, so issues equal in both keep the
    // order of the incoming list.
    std::stable_sort(open.begin(), open.end(), [](const ProjectIssue* a, const ProjectIssue* b) {
        const int ra = priorityRank(a->priority), rb = priorityRank(b->priority);
        if (ra != rb)
            return ra < rb;
        return dueSortKey(*a) < dueSortKey(*b);
    });
    QList<ProjectIssue> shown;
    // mid() stops at the end of the list, so a limit above the number of open issues simply shows
    // them all.
    for (const ProjectIssue* issue : open.mid(0, limit))
        shown.append(*issue);
    return shown;
}

DashboardRow DashboardRules::priorityRow(const ProjectIssue& issue)
{
    DashboardRow row;
    // Priority outranks kind, so the order of these tests matters: a defect of high priority is
    // orange, one of normal priority red, and a critical RFI is red instead of amber.
    if (issue.priority == ProjectIssuePriority::critical)
        row.tint = DashboardTint::red;
    else if (issue.priority == ProjectIssuePriority::high)
        row.tint = DashboardTint::orange;
    else if (issue.kind == ProjectIssueKind::defect)
        row.tint = DashboardTint::red;
    else if (issue.kind == ProjectIssueKind::rfi)
        row.tint = DashboardTint::amber;
    else
        row.tint = DashboardTint::blue;
    row.title = issueTitle(issue);
    const QString due = dueText(issue);
    row.subtitle = due.isEmpty() ? QStringLiteral("Ohne Frist") : due;
    const QString company = issue.company();
    if (!company.isEmpty())
        row.subtitle += QStringLiteral(" · ") + company;
    row.module = issueCentreModule(issue.kind);
    return row;
}

DashboardAppointments DashboardRules::appointments(const QList<ScheduleTask>& tasks, const QDate& today)
{
    // Calendar days, not 14 × 24 hours: the window's end stays at midnight over a change of
    // summer time.
    const QDate last = today.addDays(windowDays);
    DashboardAppointments result;
    // A task belongs here when its span touches the window, so one that began weeks ago and ends
    // today is still in, as is one starting on the last day. The start date needs its own validity
    // test: an invalid QDate compares less than a valid one and would pass the check against last.
    for (const ScheduleTask& task : tasks)
        if (!task.isCompleted() && task.endDate.isValid() && task.startDate.isValid() && task.endDate >= today &&
            task.startDate <= last)
            result.tasks.append(task);
    std::stable_sort(result.tasks.begin(), result.tasks.end(),
                     [](const ScheduleTask& a, const ScheduleTask& b) { return a.startDate < b.startDate; });
    // Only the first four tasks become rows, while result.tasks and the count text cover every
    // hit: nine tasks give four rows and "9 Vorgänge".
    for (const ScheduleTask& task : result.tasks.mid(0, 4)) {
        DashboardRow row;
        row.icon = task.isMilestone ? QStringLiteral("flag") : QStringLiteral("calendar_month");
        row.title = task.code + QStringLiteral(" · ") + task.title;
        // Trimming serves the test alone; a name that is there is shown as stored.
        const QString responsible =
            task.responsible.trimmed().isEmpty() ? QStringLiteral("Verantwortung offen") : task.responsible;
        row.subtitle = QStringLiteral("%1.%2. · ")
                           .arg(task.startDate.day(), 2, 10, QLatin1Char('0'))
                           .arg(task.startDate.month(), 2, 10, QLatin1Char('0')) +
                       responsible;
        row.module = 13;
        result.rows.append(row);
    }
    result.countText = appointmentCountText(int(result.tasks.size()));
    return result;
}

QString DashboardRules::appointmentCountText(int count)
{
    return QString::number(count) + QStringLiteral(" Vorgänge");
}

QList<DashboardRow> DashboardRules::decisions(const QList<ProjectIssue>& issues)
{
    QList<const ProjectIssue*> waiting;
    // An open RFI counts in any status, an open issue of another kind only in review or waiting.
    for (const ProjectIssue& issue : issues)
        if (isOpen(issue) && (issue.kind == ProjectIssueKind::rfi || issue.status == ProjectIssueStatus::review ||
                              issue.status == ProjectIssueStatus::waiting))
            waiting.append(&issue);
    // Issues without a due date go to the end, so they reach the three rows only when fewer than
    // three dated ones are waiting. Their detail then shows the status in place of the date.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const ProjectIssue* a, const ProjectIssue* b) { return dueSortKey(*a) < dueSortKey(*b); });
    QList<DashboardRow> rows;
    for (const ProjectIssue* shown : waiting.mid(0, 3)) {
        const ProjectIssue& issue = *shown;
        const QString due = dueText(issue);
        rows.append({QStringLiteral("help"), DashboardTint::accent, issueTitle(issue),
                     due.isEmpty() ? statusLabel(issue.status) : QStringLiteral("Frist ") + due, std::nullopt});
    }
    return rows;
}

QList<DashboardRow> DashboardRules::activity(const QList<ProjectIssue>& issues)
{
    QList<const ProjectIssue*> sorted;
    // Closed issues take part too, since only the time of the last change matters here.
    for (const ProjectIssue& issue : issues)
        sorted.append(&issue);
    // Only the first three are needed: no full sort of a long list.
    const auto end = sorted.begin() + std::min<qsizetype>(3, sorted.size());
    // Newest first. Elements are swapped but the list is not resized, so end stays valid for the
    // loop below. This sort is not stable: issues with the same updatedAt may come in any order.
    // An empty list has end equal to begin and gives no rows.
    std::partial_sort(sorted.begin(), end, sorted.end(), [](const ProjectIssue* a, const ProjectIssue* b) {
        return a->updatedAt.microsSinceEpoch() > b->updatedAt.microsSinceEpoch();
    });
    QList<DashboardRow> rows;
    for (auto it = sorted.begin(); it != end; ++it) {
        const ProjectIssue& issue = **it;
        const QString icon = issue.kind == ProjectIssueKind::defect ? QStringLiteral("warning")
                             : issue.kind == ProjectIssueKind::rfi  ? QStringLiteral("question_answer")
                                                                    : QStringLiteral("check_circle");
        rows.append({icon, DashboardTint::accent, issueTitle(issue),
                     statusLabel(issue.status) + QStringLiteral(" · ") + dayText(issue.updatedAt.toLocal().date()),
                     std::nullopt});
    }
    return rows;
}

QList<DashboardStatusRow> DashboardRules::readiness(const ProjectInfo& project)
{
    // Trimmed before the test, so a name made of blanks reads as not assigned. Phase and status
    // are passed on as they stand, and their tint does not depend on their value.
    const QString lead = project.projectManager.trimmed();
    return {
        {QStringLiteral("Projektphase"), project.phase, DashboardTint::green},
        {QStringLiteral("Status"), project.status, DashboardTint::green},
        {QStringLiteral("Projektleitung"), lead.isEmpty() ? QStringLiteral("Nicht zugewiesen") : lead,
         DashboardTint::accent},
        {QStringLiteral("Fortschritt"), QStringLiteral("Noch nicht bewertet"), DashboardTint::mutedText},
    };
}
