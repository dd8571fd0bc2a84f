#pragma once

#include "core/domain/project_issue.h"
#include "core/domain/schedule_records.h"
#include "core/domain/workspace_records.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The colours of the Today page: the fixed ones carry meaning, the others are theme roles the page
// resolves when it paints.
enum class DashboardTint { accent, mutedText, success, red, orange, amber, blue, green };

// The fixed colours as opaque RGB; none for a theme role.
std::optional<QRgb> dashboardFixedColor(DashboardTint tint);

// One figure tile.
struct DashboardKpi {
    QString icon;
    int value = 0;
    QString label;
    DashboardTint accent = DashboardTint::accent;
    QString zeroText;
    // The module a tap switches to; none for a tile without a tap.
    std::optional<int> module;

    QString valueText() const { return QString::number(value); }
    bool operator==(const DashboardKpi&) const = default;
};

// One row of a card: a dot or icon, a bold title and a muted subtitle.
struct DashboardRow {
    QString icon;
    DashboardTint tint = DashboardTint::accent;
    QString title;
    QString subtitle;
    // The module a tap switches to; none for a row that reacts to nothing.
    std::optional<int> module;
    bool operator==(const DashboardRow&) const = default;
};

// One line of the project overview: label, value and the dot's colour.
struct DashboardStatusRow {
    QString label;
    QString value;
    DashboardTint dot = DashboardTint::green;
};

// The schedule tasks of the coming days, as the appointments card shows them.
struct DashboardAppointments {
    // Every listed task, by planned start.
    QList<ScheduleTask> tasks;
    // The first four as rows.
    QList<DashboardRow> rows;
    // "<count> Vorgänge".
    QString countText;
};

// The rules of the Today page, computed from the shell's issue list, the schedule tasks and the
// active project; no widgets, no storage.
class DashboardRules {
public:
    static constexpr int compactBelow = 1120; // page width in logical pixels
    static constexpr int windowDays = 14;

    // "Guten Morgen" before 11:00, "Guten Abend" from 18:00, else "Guten Tag".
    static QString greeting(const QDateTime& localTime);
    // Empty for an e-mail address; otherwise the name up to its first run of white space.
    static QString firstName(const QString& userName);
    // The greeting, with ", " and the first name when there is one.
    static QString title(const QString& greeting, const QString& firstName);
    // "Montag, 5. März 2026  ·  <number> · <name>".
    static QString dateLine(const QDate& today, const QString& projectNumber, const QString& projectName);
    // dd.MM.yyyy.
    static QString dayText(const QDate& day);

    static bool isOpen(const ProjectIssue& issue) { return !isFinished(issue.status); }
    // The local calendar day of the issue's due date.
    static std::optional<QDate> dueDay(const ProjectIssue& issue);

    // The six figures in their fixed order.
    static QList<DashboardKpi> kpis(const QList<ProjectIssue>& issues,
                                    const QMap<QString, QMap<QString, int>>& interactionCounts, const QDate& today);

    // Open issues from critical to low, equal priorities by due date (none last); the first `limit`.
    static QList<ProjectIssue> priorities(const QList<ProjectIssue>& issues, int limit = 4);
    static DashboardRow priorityRow(const ProjectIssue& issue);

    // The tasks not completed whose planned span meets today … today + 14 days, by planned start.
    static DashboardAppointments appointments(const QList<ScheduleTask>& tasks, const QDate& today);
    static QString appointmentCountText(int count);

    // Open RFIs and open issues waiting or in review, by due date (none last); the first three.
    static QList<DashboardRow> decisions(const QList<ProjectIssue>& issues);
    // The three issues changed last, of any status.
    static QList<DashboardRow> activity(const QList<ProjectIssue>& issues);
    static QList<DashboardStatusRow> readiness(const ProjectInfo& project);
};
