#pragma once

#include "core/domain/schedule_records.h"
#include "core/util/zarn_error.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One finding of the schedule check; an empty task id means the whole schedule.
struct ScheduleConflict {
    QString taskId;
    QString message;
    QString severity; // "critical", "warning" or "info"

    bool operator==(const ScheduleConflict&) const = default;
};

// The dependencies go round in a circle, so no order exists.
class ScheduleCycleError : public ZarnError {
public:
    ScheduleCycleError();
};

// The workday calendar and the schedule's forward calculation: static and pure, nothing stored.
// Workdays are Monday to Friday; days are calendar days, stepped by their fields.
class ScheduleCalculation {
public:
    // The day itself when it is a workday, else the following Monday.
    static QDate normalizeWorkday(const QDate& day);
    // The local calendar day of the moment, normalised; its time of day is dropped.
    static QDate normalizeWorkday(const ZarnDateTime& moment);
    // The day count workdays after (or, negative, before) the day, which itself never counts;
    // 0 gives normalizeWorkday. Throws ZarnError when the result lies after 31.12.9999 or before
    // 01.01.0001, which no stored day can hold.
    static QDate addWorkdays(const QDate& day, qint64 count);
    // The workdays from start to end, both included; 0 when end lies before start.
    static qint64 workdayDuration(const QDate& start, const QDate& end);

    // The distinct task ids so that every predecessor comes before its successors; ties in task
    // order. Dependencies naming a task that is not in the list are skipped. Throws
    // ScheduleCycleError.
    static QStringList topologicalOrder(const QList<ScheduleTask>& tasks,
                                        const QList<ScheduleDependency>& dependencies);
    // Every distinct task once, in the order its id first occurs (a repeated id keeps its last
    // task), with start and end moved by its dependencies. Throws ScheduleCycleError, or ZarnError
    // when a date would leave the calendar; then nothing is returned.
    static QList<ScheduleTask> recalculate(const QList<ScheduleTask>& tasks,
                                           const QList<ScheduleDependency>& dependencies);
    // A cycle first (without task id), then per task in order: responsible, predecessor,
    // overdue, progress without actual start.
    static QList<ScheduleConflict> conflicts(const QList<ScheduleTask>& tasks,
                                             const QList<ScheduleDependency>& dependencies, const QDate& referenceDay);
    // Open tasks touching the 15 days from the reference day on, by start, then sort order and code.
    static QList<ScheduleTask> lookahead(const QList<ScheduleTask>& tasks, const QDate& referenceDay);
};
