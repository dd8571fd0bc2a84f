/*
 * Stores, deletes and reads what the task editor works with, through repositories created for each
 * call on one shared database. Writes turn the constraint failures a user can cause into German
 * sentences. Reads for proposals and scope swallow ZarnError and return less instead, so the
 * editor can still open.
 */
#include "core/schedule/schedule_task_service.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_error.h"

#include <sqlite3.h>

namespace {

// A constraint of the given kind, whether SQLite reported its extended code or only the primary one.
bool constraint(const ZarnSqlError& failure, int extended, const char* words)
{
    // The low byte of an extended code is the primary one: 2067 (UNIQUE) and 787 (FOREIGN KEY)
    // both give 19. The primary code alone therefore cannot tell them apart, and SQLite's message
    // has to decide.
    return failure.code() == extended ||
           ((failure.code() & 0xff) == SQLITE_CONSTRAINT && failure.sqliteMessage().contains(QLatin1String(words)));
}

} // namespace

ScheduleTaskService::ScheduleTaskService() : ScheduleTaskService(ZarnDatabase::instance()) {}

// Keeps only a pointer, so the database has to outlive the service.
ScheduleTaskService::ScheduleTaskService(ZarnDatabase& database) : m_database(&database) {}

QString ScheduleTaskService::baselineRefusal()
{
    return QStringLiteral("Der Vorgang gehört zu einem freigegebenen Basisplan und kann nicht gelöscht werden.");
}

void ScheduleTaskService::save(const ScheduleTaskSave& save)
{
    ProjectScheduleRepository tasks(*m_database);
    ScheduleScopeRepository scopes(*m_database);
    try {
        // The repositories' own transactions run as savepoints of this one.
        m_database->database().transaction([&](ZarnExecutor&) {
            // The task goes first because its scope and its dependency refer to it by id.
            tasks.saveTask(save.task);
            scopes.setScope(save.task.projectId, save.task.id, save.scope);
            tasks.replaceDependencyForSuccessor(save.predecessorId, save.task.projectId, save.task.id, save.relation,
                                                save.lagWorkdays);
        });
    } catch (const ZarnSqlError& failure) {
        // SQLite names the column in a UNIQUE failure, as in "table.code". Without the second
        // test, a clash on another column would be reported as a duplicate task number.
        if (constraint(failure, SQLITE_CONSTRAINT_UNIQUE, "UNIQUE") &&
            failure.sqliteMessage().contains(QLatin1String(".code")))
            throw ZarnError(
                QStringLiteral("Die Vorgangsnummer %1 ist in diesem Projekt schon vergeben.").arg(save.task.code));
        // Other failures leave with their original type and code.
        throw;
    }
}

void ScheduleTaskService::remove(const QString& taskId)
{
    try {
        // No look at the baselines comes first; the foreign key refuses the delete, and the
        // handler below translates that refusal.
        ProjectScheduleRepository(*m_database).deleteTask(taskId);
    } catch (const ZarnSqlError& failure) {
        if (constraint(failure, SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY"))
            throw ZarnError(baselineRefusal());
        throw ZarnError(QStringLiteral("Löschen fehlgeschlagen: ") + failure.message());
    } catch (const ZarnError& failure) {
        throw ZarnError(QStringLiteral("Löschen fehlgeschlagen: ") + failure.message());
    }
}

ScheduleTaskLists ScheduleTaskService::lists(const QString& projectId)
{
    ScheduleTaskLists lists;
    CompanyDirectoryRepository directory(*m_database);
    try {
        for (const Trade& trade : directory.trades())
            lists.tradeNames.append(trade.name);
    } catch (const ZarnError&) {
        // Returns before the companies are read, so a failure here costs both lists.
        return {};
    }
    try {
        // Collected apart and handed over after both reads, so a failure in the second does not
        // leave participants alone in the result.
        QStringList companies;
        for (const ProjectCompany& participant : directory.projectCompanies(projectId))
            companies.append(participant.company.name);
        for (const Company& company : directory.companies())
            companies.append(company.name);
        lists.companyNames = companies;
    } catch (const ZarnError&) {
        // The trade names read above are kept.
        lists.companyNames.clear();
    }
    return lists;
}

QList<ScheduleScopeItem> ScheduleTaskService::scopeOf(const QString& projectId, const QString& taskId)
{
    try {
        return ScheduleScopeRepository(*m_database).scopeOf(projectId, taskId);
    } catch (const ZarnError&) {
        // The caller cannot tell this from a task without scope, since both give an empty list.
        return {};
    }
}
