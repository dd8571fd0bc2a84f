#pragma once

#include "core/bim/bim_4d.h"

#include <QList>
#include <QString>
#include <QStringList>

class ZarnDatabase;

// The 4D side of the schedule: tasks read from schedule_tasks and their model elements, linked
// directly ("builds" rows of zarn_entity_links, removed by marking them, revived when linked
// again) or through the take-offs at the positions of the task's scope. Synchronous and
// throwing; screens call it through ZarnAsync.
class BimScheduleRepository {
public:
    BimScheduleRepository();
    explicit BimScheduleRepository(ZarnDatabase& database);

    // Links the elements to the task in one transaction; returns how many were added or revived
    // (a live link stays as it is and is not counted).
    qint64 link(const QStringList& guids, const QString& modelId, const QString& projectId, const QString& taskId);
    // Marks the live direct links removed in one transaction; elements of the scope stay.
    qint64 unlink(const QStringList& guids, const QString& modelId, const QString& projectId, const QString& taskId);
    // The model's direct links, then those through the scope; one entry per task and GUID, a
    // pair found both ways counts as direct.
    QList<BimTaskLink> links(const QString& projectId, const QString& modelId);
    // The project's tasks by start, sort order and code; rows without a readable start or end
    // are left out.
    QList<BimTask> tasks(const QString& projectId);

    static Bim4dStates statesOn(const ZarnDateTime& day, const QList<BimTask>& tasks, const QList<BimTaskLink>& links)
    {
        return bim4dStatesOn(day, tasks, links);
    }

private:
    ZarnDatabase* m_database;
};
