#pragma once

#include "core/data/site_records/schedule_scope_repository.h"
#include "core/domain/schedule_records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;

// What the task editor stores: the task, its scope and its one predecessor.
struct ScheduleTaskSave {
    ScheduleTask task;
    QList<ScheduleScopeItem> scope;
    std::optional<QString> predecessorId;
    ScheduleRelation relation = ScheduleRelation::finishStart;
    qint64 lagWorkdays = 0;
};

// The names the editor's trade and company fields propose.
struct ScheduleTaskLists {
    QStringList tradeNames;   // the directory's trades, in its order
    QStringList companyNames; // the project's participants, then all directory companies
};

// The task editor's reads and writes. Synchronous and throwing; screens call it through ZarnAsync.
class ScheduleTaskService {
public:
    ScheduleTaskService();
    explicit ScheduleTaskService(ZarnDatabase& database);

    // The task, its scope and its predecessor in one transaction: a failure stores none of them.
    // Throws ZarnError with a German sentence (an end before the start, a code another task of
    // the project has).
    void save(const ScheduleTaskSave& save);
    // Removes the task with its dependencies. Throws ZarnError: the baseline sentence when a
    // saved baseline holds the task, else "Löschen fehlgeschlagen: " and the store's message.
    void remove(const QString& taskId);

    // A failed read of the trades leaves both lists empty; a failed company read the company names.
    ScheduleTaskLists lists(const QString& projectId);
    // The task's scope; a failed read gives none.
    QList<ScheduleScopeItem> scopeOf(const QString& projectId, const QString& taskId);

    static QString baselineRefusal();

private:
    ZarnDatabase* m_database;
};
