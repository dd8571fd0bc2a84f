/*
 * Builds a repeatable schedule in memory: first the tasks, then the dependencies, which refer to
 * tasks by id and so need the finished task list. Dates, durations, links, relations and lags are
 * drawn from one random generator; milestones, progress and codes follow from the task's index.
 */
#pragma once

#include "core/domain/schedule_records.h"
#include "core/schedule/schedule_calculation.h"

#include <QList>
#include <random>

// A generated schedule the schedule benchmarks share.
struct BenchSchedule {
    QList<ScheduleTask> tasks;
    QList<ScheduleDependency> dependencies;
};

namespace BenchSchedules {

// Tasks of 1 to 40 workdays over two years, some on weekends, milestones, finished and started
// work; every dependency runs from an earlier task to a later one, so the graph has no cycle.
inline BenchSchedule generated(int taskCount, int dependencyCount)
{
    // The fixed seed repeats the schedule from run to run. One more draw in the task loop would
    // shift all later dates and dependencies.
    std::mt19937 random(4711);
    BenchSchedule schedule;
    const QDate first(2025, 3, 3);
    for (int i = 0; i < taskCount; ++i) {
        ScheduleTask task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.projectId = QStringLiteral("bench");
        task.code = QStringLiteral("V-%1").arg(i, 4, 10, QLatin1Char('0'));
        task.title = QStringLiteral("Vorgang %1").arg(i);
        task.responsible = i % 7 == 0 ? QString() : QStringLiteral("Bauleitung");
        task.startDate = first.addDays(std::uniform_int_distribution<int>(0, 700)(random));
        task.isMilestone = i % 25 == 0;
        task.endDate =
            task.isMilestone
                ? task.startDate
                : ScheduleCalculation::addWorkdays(task.startDate, std::uniform_int_distribution<int>(0, 39)(random));
        // The test by 5 wins: task 15 gets 100, task 3 gets 40, task 1 gets 0.
        task.progress = i % 5 == 0 ? 100.0 : (i % 3 == 0 ? 40.0 : 0.0);
        if (i % 6 == 0)
            task.actualStart = task.startDate;
        task.sortOrder = 10 * i;
        schedule.tasks.append(task);
    }
    // finishStart stands twice, so it is drawn two times in five.
    const ScheduleRelation relations[] = {ScheduleRelation::finishStart, ScheduleRelation::finishStart,
                                          ScheduleRelation::startStart, ScheduleRelation::finishFinish,
                                          ScheduleRelation::startFinish};
    for (int d = 0; d < dependencyCount; ++d) {
        // Successors run in turn from 1, since task 0 has no earlier task. With 100 tasks, d = 98
        // gives 99 and d = 99 gives 1 again. Dependencies need at least two tasks, or the divisor
        // is zero.
        const int successor = 1 + d % (taskCount - 1);
        const int predecessor = std::uniform_int_distribution<int>(0, successor - 1)(random);
        ScheduleDependency dependency;
        dependency.id = QStringLiteral("dependency-%1").arg(d);
        dependency.projectId = QStringLiteral("bench");
        dependency.predecessorId = schedule.tasks.at(predecessor).id;
        dependency.successorId = schedule.tasks.at(successor).id;
        dependency.relation = relations[std::uniform_int_distribution<int>(0, 4)(random)];
        dependency.lagWorkdays = std::uniform_int_distribution<int>(-2, 5)(random);
        schedule.dependencies.append(dependency);
    }
    return schedule;
}

} // namespace BenchSchedules
