#pragma once

#include "core/data/site_records/schedule_scope_repository.h"
#include "core/domain/schedule_records.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// The working values of one opening of the task editor, without widgets: initial values of a new
// or an existing task, the rules of the date pickers and the milestone switch, the choices of
// relation and lag, and the task the values make when saved.
class ScheduleTaskForm {
public:
    // The days a date picker offers and the one it shows first.
    struct Picker {
        QDate first;
        QDate shown;
        QDate last;
    };
    struct Choice {
        QString id; // empty: "Kein Vorgänger"
        QString label;
    };

    // A new task: the proposed code, the workday of `today` (Monday for a weekend) to four workdays later.
    static ScheduleTaskForm forNew(const QList<ScheduleTask>& tasks, const QDate& today);
    // An existing task with the first dependency (by creation time) that ends at it, and its scope.
    static ScheduleTaskForm forTask(const ScheduleTask& task, const QList<ScheduleDependency>& dependencies,
                                    const QList<ScheduleScopeItem>& scope);

    // "T-" and the task count + 1 in at least three digits; when a task has that code already,
    // the next number no task has.
    static QString proposedCode(const QList<ScheduleTask>& tasks);
    // "completed" from 100, "in_progress" above 0, else "planned".
    static QString statusFor(double progress);
    static QString relationLabel(ScheduleRelation relation);
    static const QList<ScheduleRelation>& relations();

    bool isNew() const { return !m_original.has_value(); }
    const std::optional<ScheduleTask>& original() const { return m_original; }
    // Code and title hold more than blanks.
    bool canSave() const;

    // Start: an end before it follows it. End: taken as picked (a milestone still saves end = start).
    void setStart(const QDate& day);
    void setEnd(const QDate& day);
    // On: end = start. Off: no date changes.
    void setMilestone(bool on);
    void setProgress(double progress);
    void setActualStart(const std::optional<QDate>& day) { actualStart = day; }
    void setActualEnd(const std::optional<QDate>& day) { actualEnd = day; }
    // None (a cleared choice) reads finishStart.
    void setRelation(const std::optional<ScheduleRelation>& relation);
    // None (a cleared choice) reads 0.
    void setLag(const std::optional<qint64>& lag);
    void setPredecessor(const std::optional<QString>& taskId);

    Picker startPicker() const;
    Picker endPicker() const;
    Picker actualStartPicker() const;
    // Opens even when the day it would show lies before its first day: it then shows the first day.
    Picker actualEndPicker() const;

    // −5 … 15 workdays, and a stored lag outside them in its place, so it stays unless changed.
    QList<qint64> lagChoices() const;
    // "Kein Vorgänger", then every task but the edited one as code · title, in task order.
    QList<Choice> predecessorChoices(const QList<ScheduleTask>& tasks) const;

    // The task as saved: texts trimmed, end = start for a milestone, status from the progress,
    // change time now. A new task takes `newId`, the project, sort order task count × 10 and `now`
    // as its creation time; an existing one keeps its building and sort order.
    ScheduleTask apply(const QString& projectId, int taskCount, const ZarnDateTime& now, const QString& newId) const;

    QString code;
    QString title;
    QString trade;
    QString responsible;
    QString company;
    QString notes;
    QDate start;
    QDate end;
    double progress = 0.0;
    bool milestone = false;
    std::optional<QDate> actualStart;
    std::optional<QDate> actualEnd;
    std::optional<QString> predecessorId;
    ScheduleRelation relation = ScheduleRelation::finishStart;
    qint64 lag = 0;
    QList<ScheduleScopeItem> scope;

private:
    std::optional<ScheduleTask> m_original;
};
