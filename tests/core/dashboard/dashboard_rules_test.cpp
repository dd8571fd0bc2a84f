/*
 * Checks the rules that turn issues, schedule tasks and project data into the texts, figures and
 * rows of a dashboard. The two builders at the top make small records, and each test passes them
 * together with a fixed day, where one matters, to static functions of DashboardRules, so no
 * result depends on the clock. The expected lists fix which records are picked, their order and
 * how many are shown. The input is mostly listed out of order, so that sorting has something to
 * do.
 */
#include "core/dashboard/dashboard_rules.h"

#include <gtest/gtest.h>

namespace {

// The digits after the first character of the id become the number: R2 gives 2, which is later
// shown as RFI-0002. An id without digits there would give 0.
ProjectIssue dashboardIssue(const QString& id, ProjectIssueKind kind, ProjectIssueStatus status,
                            std::optional<QDate> due = std::nullopt,
                            ProjectIssuePriority priority = ProjectIssuePriority::normal)
{
    ProjectIssue issue;
    issue.id = id;
    issue.kind = kind;
    issue.number = id.mid(1).toLongLong();
    issue.status = status;
    issue.priority = priority;
    issue.title = QStringLiteral("Vorgang ") + id;
    // A due day becomes 17:00 local time on that day, well away from midnight; without one dueAt
    // stays unset. Tests of the day's edges set dueAt themselves.
    if (due)
        issue.dueAt = ZarnDateTime::local(due->year(), due->month(), due->day(), 17, 0);
    return issue;
}

ScheduleTask dashboardTask(const QString& code, QDate start, QDate end, double progress = 0)
{
    ScheduleTask task;
    task.id = code;
    task.code = code;
    task.title = QStringLiteral("Arbeit ") + code;
    task.startDate = start;
    task.endDate = end;
    task.progress = progress;
    return task;
}

// Reduces rows to their titles so that one comparison checks selection, order and count together.
QStringList titlesOf(const QList<DashboardRow>& rows)
{
    QStringList out;
    for (const DashboardRow& row : rows)
        out << row.title;
    return out;
}

TEST(DashboardRules, GreetingByHourAndTitleWithFirstName)
{
    const QDate day(2026, 10, 20);
    // The greeting changes at 11:00 and at 18:00. Each change is tested on both sides, with the
    // last minute before it and the minute it starts.
    const struct {
        QTime time;
        const char* greeting;
    } hours[] = {{QTime(10, 59), "Guten Morgen"},
                 {QTime(11, 0), "Guten Tag"},
                 {QTime(17, 59), "Guten Tag"},
                 {QTime(18, 0), "Guten Abend"}};
    for (const auto& c : hours)
        EXPECT_EQ(DashboardRules::greeting(QDateTime(day, c.time)), QString::fromUtf8(c.greeting))
            << c.time.toString().toStdString();

    EXPECT_EQ(DashboardRules::firstName(QStringLiteral("  Erika Maria Muster ")), "Erika");
    // A mail address in place of a name yields no first name, and title then leaves out the comma
    // as well instead of ending in one.
    EXPECT_EQ(DashboardRules::firstName(QStringLiteral("erika.muster@example.org")), "");
    EXPECT_EQ(DashboardRules::title("Guten Tag", DashboardRules::firstName("erika@example.org")), "Guten Tag");
    EXPECT_EQ(DashboardRules::title("Guten Tag", "Erika"), "Guten Tag, Erika");
    EXPECT_EQ(DashboardRules::dateLine(QDate(2026, 3, 5), "2024-017", "Lindenhof"),
              "Donnerstag, 5. März 2026  ·  2024-017 · Lindenhof");
}

TEST(DashboardRules, FiguresCountDueDaysOfOpenIssuesOnly)
{
    const QDate today(2026, 10, 20);
    QList<ProjectIssue> issues = {
        dashboardIssue("A1", ProjectIssueKind::task, ProjectIssueStatus::open, today),
        dashboardIssue("A2", ProjectIssueKind::task, ProjectIssueStatus::inProgress, today.addDays(-1)),
        dashboardIssue("M3", ProjectIssueKind::defect, ProjectIssueStatus::done, today.addDays(-1)),
        dashboardIssue("R4", ProjectIssueKind::rfi, ProjectIssueStatus::closed, today),
        dashboardIssue("M5", ProjectIssueKind::defect, ProjectIssueStatus::waiting),
    };
    // At the edges of the local day: midnight counts for the day it begins.
    for (const ZarnDateTime due : {ZarnDateTime::local(2026, 10, 20), ZarnDateTime::local(2026, 10, 21),
                                   ZarnDateTime::local(2026, 10, 19, 23, 59, 59, 999, 999)}) {
        // The three share the id M9 and still count as three open defects, since the figures count
        // list entries and not distinct ids.
        issues.append(dashboardIssue("M9", ProjectIssueKind::defect, ProjectIssueStatus::open));
        issues.last().dueAt = due;
    }
    // Keyed by issue id, then by the sort of interaction. The empty map of R4 adds nothing to the
    // sum.
    const QMap<QString, QMap<QString, int>> interactions = {
        {"A1", {{"comments", 2}, {"attachments", 1}}}, {"M5", {{"comments", 1}}}, {"R4", {}}};
    const QList<DashboardKpi> kpis = DashboardRules::kpis(issues, interactions, today);
    ASSERT_EQ(kpis.size(), 6);
    QList<int> values;
    QStringList labels;
    for (const DashboardKpi& kpi : kpis) {
        values << kpi.value;
        labels << kpi.label;
    }
    // Open tasks are A1 and A2; open defects are M5 and the three M9; R4 is closed, so no RFI is
    // left. Overdue are A2 and the M9 due in the last microsecond of the 19th, while M3 is done
    // and does not count. Due today are A1 and the M9 at midnight of the 20th; the one at midnight
    // of the 21st is in neither figure. The last value is 2 + 1 + 1 = 4 interactions.
    EXPECT_EQ(values, (QList<int>{2, 4, 0, 2, 2, 4}));
    EXPECT_EQ(labels, (QStringList{"Aufgaben offen", "Mängel offen", "RFI offen", "Überfällig", "Heute fällig",
                                   "Kommentare & Dateien"}));
    EXPECT_EQ(kpis[2].zeroText, "Keine offenen Rückfragen");
    EXPECT_EQ(kpis[2].module, 6) << "a zero figure keeps its tap";
    // The overdue figure mixes kinds, here a task and a defect, and names no module to open.
    EXPECT_EQ(kpis[3].module, std::nullopt);
}

TEST(DashboardRules, PrioritiesByPriorityThenDueDate)
{
    const QDate day(2026, 10, 20);
    ProjectIssue withCompany = dashboardIssue("A7", ProjectIssueKind::task, ProjectIssueStatus::open, std::nullopt,
                                              ProjectIssuePriority::high);
    withCompany.payload["company"] = "Holzbau Berger";
    const QList<ProjectIssue> issues = {
        dashboardIssue("M1", ProjectIssueKind::defect, ProjectIssueStatus::open, std::nullopt,
                       ProjectIssuePriority::critical),
        dashboardIssue("R2", ProjectIssueKind::rfi, ProjectIssueStatus::open, day.addDays(30),
                       ProjectIssuePriority::critical),
        dashboardIssue("A3", ProjectIssueKind::task, ProjectIssueStatus::done, day, ProjectIssuePriority::critical),
        dashboardIssue("A4", ProjectIssueKind::task, ProjectIssueStatus::open, day, ProjectIssuePriority::low),
        withCompany,
        dashboardIssue("R6", ProjectIssueKind::rfi, ProjectIssueStatus::open, day, ProjectIssuePriority::normal),
    };
    QStringList ids;
    for (const ProjectIssue& issue : DashboardRules::priorities(issues))
        ids << issue.displayId();
    // Critical issues lead, and among them the dated R2 comes before the undated M1. A7 has no due
    // date but is high, so it still precedes R6, which is normal and due today: the date only
    // decides within one priority. A3 is done and drops out, and the low A4 is not listed either.
    EXPECT_EQ(ids, (QStringList{"RFI-0002", "M-0001", "A-0007", "RFI-0006"}));

    const DashboardRow dated = DashboardRules::priorityRow(issues[1]);
    EXPECT_EQ(dated.title, "RFI-0002 · Vorgang R2");
    // Thirty days after 20.10. is 19.11., as October has 31 days.
    EXPECT_EQ(dated.subtitle, "19.11.2026");
    EXPECT_EQ(dated.tint, DashboardTint::red) << "critical before kind";
    EXPECT_EQ(dated.module, 6);
    const DashboardRow undated = DashboardRules::priorityRow(withCompany);
    EXPECT_EQ(undated.subtitle, "Ohne Frist · Holzbau Berger");
    EXPECT_EQ(undated.tint, DashboardTint::orange);
    // Neither of these two is critical or high: R6 is a normal RFI and amber, A4 a low task and
    // blue.
    EXPECT_EQ(DashboardRules::priorityRow(issues[5]).tint, DashboardTint::amber);
    EXPECT_EQ(DashboardRules::priorityRow(issues[3]).tint, DashboardTint::blue);
}

// The window ends at midnight of today + 14 calendar days, also over the autumn change of summer
// time (25.10.2026), where 14 × 24 hours would end an hour early.
TEST(DashboardRules, AppointmentsOfTheFourteenDayWindow)
{
    const QDate today(2026, 10, 20);
    ScheduleTask milestone = dashboardTask("T5", today.addDays(3), today.addDays(3));
    milestone.isMilestone = true;
    milestone.responsible = QStringLiteral("Bauleitung");
    ScheduleTask completed = dashboardTask("T9", today, today.addDays(2));
    completed.status = QStringLiteral("completed");
    const QList<ScheduleTask> tasks = {
        dashboardTask("T1", today.addDays(-10), today.addDays(-1)),   // ended yesterday
        dashboardTask("T2", today.addDays(-30), today),               // started last month, ends today
        dashboardTask("T3", QDate(2026, 11, 3), QDate(2026, 11, 20)), // starts today + 14 days
        dashboardTask("T4", QDate(2026, 11, 4), QDate(2026, 11, 20)), // one day later
        milestone,
        completed,
        dashboardTask("T6", today.addDays(1), today.addDays(5), 100),
        dashboardTask("T7", today.addDays(2), today.addDays(4)),
        dashboardTask("T8", today.addDays(5), today.addDays(9)),
        dashboardTask("T0", today.addDays(6), today.addDays(9)),
    };
    const DashboardAppointments found = DashboardRules::appointments(tasks, today);
    QStringList codes;
    for (const ScheduleTask& task : found.tasks)
        codes << task.code;
    // Sorted by start day, from T2 on 20.09. to T3 on 03.11., the last day of the window. A task
    // that started earlier counts as long as it has not ended before today, which keeps T2 and
    // drops T1. T4 starts a day too late, T9 is completed by its status and T6 by its progress of
    // 100.
    EXPECT_EQ(codes, (QStringList{"T2", "T7", "T5", "T8", "T0", "T3"}));
    EXPECT_EQ(found.countText, "6 Vorgänge");
    // The count text covers all six tasks found, while only the first four become rows.
    ASSERT_EQ(found.rows.size(), 4);
    // The row shows the start day even when it lies in the past, and a task without a responsible
    // person says so instead of leaving the place empty.
    EXPECT_EQ(found.rows[0].subtitle, "20.09. · Verantwortung offen");
    EXPECT_EQ(found.rows[0].icon, "calendar_month");
    EXPECT_EQ(found.rows[2].title, "T5 · Arbeit T5");
    EXPECT_EQ(found.rows[2].subtitle, "23.10. · Bauleitung");
    EXPECT_EQ(found.rows[2].icon, "flag");
    EXPECT_EQ(DashboardRules::appointments({}, today).countText, "0 Vorgänge");
}

TEST(DashboardRules, DecisionsAndActivity)
{
    const QDate day(2026, 10, 20);
    QList<ProjectIssue> issues = {
        dashboardIssue("M1", ProjectIssueKind::defect, ProjectIssueStatus::review),
        dashboardIssue("R2", ProjectIssueKind::rfi, ProjectIssueStatus::done, day),
        dashboardIssue("R3", ProjectIssueKind::rfi, ProjectIssueStatus::open, day.addDays(2)),
        dashboardIssue("A4", ProjectIssueKind::task, ProjectIssueStatus::waiting, day.addDays(1)),
        dashboardIssue("A5", ProjectIssueKind::task, ProjectIssueStatus::open, day),
        dashboardIssue("R6", ProjectIssueKind::rfi, ProjectIssueStatus::open, day.addDays(9)),
    };
    // At most three rows come back. A4 is waiting, R3 and R6 are open RFIs, and they follow their
    // due dates. M1 is under review but undated, so it is pushed out; the finished R2 and the
    // plainly open task A5 do not call for a decision.
    const QList<DashboardRow> decisions = DashboardRules::decisions(issues);
    EXPECT_EQ(titlesOf(decisions),
              (QStringList{"A-0004 · Vorgang A4", "RFI-0003 · Vorgang R3", "RFI-0006 · Vorgang R6"}));
    EXPECT_EQ(decisions[0].subtitle, "Frist 21.10.2026");
    EXPECT_EQ(decisions[0].module, std::nullopt);
    // Taking out R6 frees the third place, and M1 moves into it.
    issues.removeAt(5);
    EXPECT_EQ(DashboardRules::decisions(issues).last().subtitle, "Zur Prüfung") << "undated last, by status";

    // Later entries get later times, three days apart: M1 on 01.10. up to A5 on 13.10. The newest
    // three therefore come back in the reverse of the list order.
    for (qsizetype i = 0; i < issues.size(); ++i)
        issues[i].updatedAt = ZarnDateTime::local(2026, 10, 1 + int(i) * 3, 9, 0).toUtc();
    const QList<DashboardRow> activity = DashboardRules::activity(issues);
    EXPECT_EQ(titlesOf(activity), (QStringList{"A-0005 · Vorgang A5", "A-0004 · Vorgang A4", "RFI-0003 · Vorgang R3"}));
    EXPECT_EQ(activity[0].subtitle, "Offen · 13.10.2026");
    EXPECT_EQ(activity[0].icon, "check_circle");
    EXPECT_EQ(activity[2].icon, "question_answer");
    EXPECT_TRUE(DashboardRules::activity({}).isEmpty());
}

TEST(DashboardRules, ReadinessNamesAMissingLead)
{
    ProjectInfo project;
    project.phase = QStringLiteral("Ausführung");
    // Blanks alone count as no manager, which gives the text for a missing assignment below.
    project.projectManager = QStringLiteral("  ");
    const QList<DashboardStatusRow> rows = DashboardRules::readiness(project);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].value, "Ausführung");
    EXPECT_EQ(rows[1].value, "Aktiv");
    EXPECT_EQ(rows[2].value, "Nicht zugewiesen");
    EXPECT_EQ(rows[3].value, "Noch nicht bewertet");
    EXPECT_EQ(rows[3].dot, DashboardTint::mutedText);
}

} // namespace
