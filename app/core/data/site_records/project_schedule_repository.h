#pragma once

#include "core/domain/schedule_records.h"

#include <QList>
#include <QString>
#include <optional>

class ZarnConnection;
class ZarnDatabase;

// A project's schedule: tasks, dependencies and the write-once baselines. Synchronous and
// throwing; screens call it through ZarnAsync.
class ProjectScheduleRepository {
public:
    ProjectScheduleRepository();
    explicit ProjectScheduleRepository(ZarnDatabase& database);

    // By sort order, then start day, then code.
    QList<ScheduleTask> listTasks(const QString& projectId);
    // By creation time.
    QList<ScheduleDependency> listDependencies(const QString& projectId);

    // Updates the row of the task's id or inserts it, then links it to the company directory;
    // a failing link leaves the task saved. Throws ZarnError when the end lies before the start.
    void saveTask(const ScheduleTask& task);
    // Refused by the database while a baseline holds the task; its dependencies go with it.
    void deleteTask(const QString& taskId);
    // The successor keeps at most the one given predecessor; none or an empty id removes all.
    void replaceDependencyForSuccessor(const std::optional<QString>& predecessorId, const QString& projectId,
                                       const QString& successorId,
                                       ScheduleRelation relation = ScheduleRelation::finishStart,
                                       qint64 lagWorkdays = 0);

    // Freezes the tasks in the next numbered baseline; one transaction.
    ScheduleBaseline createBaseline(const QString& createdBy, const QString& projectId,
                                    const QList<ScheduleTask>& tasks, const QString& title);
    std::optional<ScheduleBaseline> latestBaseline(const QString& projectId);

    // Replaces the generated tasks (codes "G-…") and their dependencies by the given ones;
    // one transaction, so a baselined generated task stops the whole replacement.
    void replaceRoughPlan(const QString& projectId, const QList<ScheduleTask>& tasks,
                          const QList<ScheduleDependency>& dependencies);
    // Writes back recalculated tasks by id; tasks without a row are skipped. One transaction.
    void saveCalculatedTasks(const QList<ScheduleTask>& tasks);

private:
    ZarnConnection& db();

    ZarnDatabase* m_database;
};
