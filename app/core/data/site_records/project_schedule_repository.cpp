/*
 * Keeps a project's schedule tasks and their dependencies editable, and freezes copies of the
 * tasks as numbered baselines. Single tasks are saved one by one, while a generated plan or a
 * recalculation is written as a batch in one transaction. After a task is written, it may be
 * linked to the company directory; that link is secondary, so its failure is logged and the
 * schedule data stays. Baselines are read back strictly: a damaged one raises an error instead of
 * giving partial dates.
 */
#include "core/data/site_records/project_schedule_repository.h"

#include "core/data/site_records/company_directory_schema.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

const QString tasksTable = QStringLiteral("schedule_tasks");
const QString dependenciesTable = QStringLiteral("schedule_dependencies");

// Its own savepoint, so a failing link leaves nothing half written and spoils no outer
// transaction; the task itself stays as saved.
void linkToDirectory(ZarnExecutor& db, const QString& taskId)
{
    // Taking a ZarnExecutor lets this run on the plain connection, as in saveTask, and within an
    // open transaction, as in replaceRoughPlan. Only the inner transaction is undone when the link
    // throws, and the exception ends here in the log.
    try {
        db.transaction([&](ZarnExecutor& tx) { CompanyDirectorySchema::linkScheduleTask(tx, taskId); });
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("ZARNOVA schedule task %1 not linked to the directory: %2")
                           .arg(taskId, QString::fromUtf8(e.what())));
    }
}

// Marked noreturn because latestBaseline and createBaseline use their optionals right after the
// check that calls this.
[[noreturn]] void unreadableBaseline(const QString& projectId)
{
    throw ZarnError(QStringLiteral("Der Basisplan des Projekts %1 ist unlesbar.").arg(projectId));
}

} // namespace

ProjectScheduleRepository::ProjectScheduleRepository() : m_database(&ZarnDatabase::instance()) {}

ProjectScheduleRepository::ProjectScheduleRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& ProjectScheduleRepository::db()
{
    return m_database->database();
}

QList<ScheduleTask> ProjectScheduleRepository::listTasks(const QString& projectId)
{
    QList<ScheduleTask> tasks;
    for (const ZarnRow& row : db().rawQuery(QStringLiteral("SELECT * FROM schedule_tasks WHERE project_id = ? "
                                                           "ORDER BY sort_order, start_date, code"),
                                            {projectId}))
        tasks.append(ScheduleTask::fromDatabaseMap(row));
    return tasks;
}

QList<ScheduleDependency> ProjectScheduleRepository::listDependencies(const QString& projectId)
{
    QList<ScheduleDependency> dependencies;
    for (const ZarnRow& row : db().rawQuery(QStringLiteral("SELECT * FROM schedule_dependencies WHERE project_id = ? "
                                                           "ORDER BY created_at"),
                                            {projectId}))
        dependencies.append(ScheduleDependency::fromDatabaseMap(row));
    return dependencies;
}

void ProjectScheduleRepository::saveTask(const ScheduleTask& task)
{
    // A task may start and end on the same day; only an end before the start is refused, and that
    // happens before anything is written.
    if (task.endDate < task.startDate)
        throw ZarnError(QStringLiteral("Das Enddatum darf nicht vor dem Startdatum liegen."));
    const QVariantMap row = task.copyWith({.updatedAt = ZarnClock::nowUtc()}).toDatabaseMap();
    // The creation time is the first save's, whatever the record carries.
    QVariantMap changes = row;
    // The update leaves out id and created_at, while the insert below uses the full row. Saving a
    // loaded task again therefore cannot move its creation time, and a new task still gets one.
    changes.remove(QStringLiteral("id"));
    changes.remove(QStringLiteral("created_at"));
    // No updated row means the id is new.
    if (db().update(tasksTable, changes, QStringLiteral("id = ?"), {task.id}) == 0)
        db().insert(tasksTable, row);
    // Comes after the write, so the directory link finds the task's row already stored with its
    // current values.
    linkToDirectory(db(), task.id);
}

void ProjectScheduleRepository::deleteTask(const QString& taskId)
{
    // The row is really removed; unlike the protocols, tasks have no deletion stamp that could be
    // cleared again.
    db().remove(tasksTable, QStringLiteral("id = ?"), {taskId});
}

void ProjectScheduleRepository::replaceDependencyForSuccessor(const std::optional<QString>& predecessorId,
                                                              const QString& projectId, const QString& successorId,
                                                              ScheduleRelation relation, qint64 lagWorkdays)
{
    db().transaction([&](ZarnExecutor& tx) {
        // All links into the successor go first, whichever predecessor they came from. If C
        // follows A and B, a call with A leaves only A to C, and a call without a predecessor
        // leaves C with none.
        tx.remove(dependenciesTable, QStringLiteral("successor_id = ?"), {successorId});
        // This return leaves only the lambda, so the removal above still takes effect.
        if (!predecessorId || predecessorId->isEmpty())
            return;
        ScheduleDependency dependency;
        dependency.id = ZarnIdFactory::create(QStringLiteral("schedule-dependency"));
        dependency.projectId = projectId;
        dependency.predecessorId = *predecessorId;
        dependency.successorId = successorId;
        dependency.relation = relation;
        dependency.lagWorkdays = lagWorkdays;
        dependency.createdAt = ZarnClock::nowUtc();
        tx.insert(dependenciesTable, dependency.toDatabaseMap());
    });
}

ScheduleBaseline ProjectScheduleRepository::createBaseline(const QString& createdBy, const QString& projectId,
                                                           const QList<ScheduleTask>& tasks, const QString& title)
{
    // Checked before the transaction, so a refused call uses up no baseline number.
    if (tasks.isEmpty())
        throw ZarnError(QStringLiteral("Ein Basisplan benötigt mindestens einen Vorgang."));
    // One reading for both columns, so the cutoff day is always the UTC day of the creation time.
    const ZarnDateTime createdAt = ZarnClock::nowUtc();
    const QString baselineId = ZarnIdFactory::create(QStringLiteral("schedule-baseline"));
    db().transaction([&](ZarnExecutor& tx) {
        const ZarnRows highest = tx.rawQuery(
            QStringLiteral("SELECT COALESCE(MAX(baseline_no), 0) AS n FROM schedule_baselines WHERE project_id = ?"),
            {projectId});
        // The first baseline of a project gets 1, since COALESCE turns the missing maximum into 0;
        // after a highest number of 3 the next is 4. Reading the maximum inside the transaction
        // ties the number to the insert that uses it.
        const qint64 number = highest.first().int64(QStringLiteral("n")) + 1;
        tx.insert(QStringLiteral("schedule_baselines"),
                  {{QStringLiteral("id"), baselineId},
                   {QStringLiteral("project_id"), projectId},
                   {QStringLiteral("baseline_no"), number},
                   {QStringLiteral("title"), title},
                   {QStringLiteral("cutoff_date"), scheduleDayText(createdAt.toUtc().date())},
                   {QStringLiteral("created_at"), createdAt.toUtc().toIso8601()},
                   {QStringLiteral("created_by"), createdBy}});
        // Code, title, days and progress are copied rather than looked up later, so editing the
        // task afterwards does not change the frozen plan.
        for (const ScheduleTask& task : tasks)
            tx.insert(QStringLiteral("schedule_baseline_items"),
                      {{QStringLiteral("id"), ZarnIdFactory::create(QStringLiteral("schedule-baseline-item"))},
                       {QStringLiteral("baseline_id"), baselineId},
                       {QStringLiteral("task_id"), task.id},
                       {QStringLiteral("task_code"), task.code},
                       {QStringLiteral("task_title"), task.title},
                       {QStringLiteral("start_date"), scheduleDayText(task.startDate)},
                       {QStringLiteral("end_date"), scheduleDayText(task.endDate)},
                       {QStringLiteral("progress"), task.progress}});
    });
    // The new baseline has the highest number and is therefore the one latestBaseline picks.
    // Reading it back applies the same checks as any later load. This runs after the transaction,
    // so an error here does not undo the baseline.
    const std::optional<ScheduleBaseline> written = latestBaseline(projectId);
    if (!written)
        unreadableBaseline(projectId);
    return *written;
}

std::optional<ScheduleBaseline> ProjectScheduleRepository::latestBaseline(const QString& projectId)
{
    const ZarnRows rows = db().rawQuery(QStringLiteral("SELECT id, baseline_no, title, cutoff_date, created_at, "
                                                       "created_by FROM schedule_baselines WHERE project_id = ? "
                                                       "ORDER BY baseline_no DESC LIMIT 1"),
                                        {projectId});
    // A project without a baseline is a normal case and gives nullopt; only a row that exists but
    // cannot be read throws.
    if (rows.isEmpty())
        return std::nullopt;
    const ZarnRow& row = rows.first();
    const std::optional<QString> id = row.optText(QStringLiteral("id"));
    const std::optional<ZarnDateTime> createdAt = ZarnDateTime::parse(row.text(QStringLiteral("created_at")));
    // The number, cutoff day and creator are checked although the result does not carry them. A
    // row lacking one of them counts as damaged as a whole.
    if (!id || !isSqlNumber(row.value(QStringLiteral("baseline_no"))) ||
        !parseScheduleDay(row.text(QStringLiteral("cutoff_date"))) || !row.optText(QStringLiteral("created_by")) ||
        !createdAt)
        unreadableBaseline(projectId);

    ScheduleBaseline baseline;
    baseline.title = row.text(QStringLiteral("title"));
    baseline.createdAt = createdAt->toUtc();
    db().forEach(QStringLiteral("SELECT task_id, start_date, end_date FROM schedule_baseline_items "
                                "WHERE baseline_id = ?"),
                 {*id}, [&](const ZarnRowView& item) {
                     // The indexes follow the column order of the SELECT: 0 is the task, 1 the
                     // start and 2 the end. Changing that list means changing these too.
                     const std::optional<QString> taskId = item.optText(0);
                     const std::optional<QDate> start = parseScheduleDay(item.text(1));
                     const std::optional<QDate> end = parseScheduleDay(item.text(2));
                     // A single bad item rejects the whole baseline, because a silently missing
                     // task would look as if it had never been planned.
                     if (!taskId || !start || !end)
                         unreadableBaseline(projectId);
                     baseline.items.insert(*taskId, ScheduleBaselineItem{*start, *end});
                 });
    return baseline;
}

void ProjectScheduleRepository::replaceRoughPlan(const QString& projectId, const QList<ScheduleTask>& tasks,
                                                 const QList<ScheduleDependency>& dependencies)
{
    db().transaction([&](ZarnExecutor& tx) {
        // The code prefix alone marks a generated task: one coded G-010 is replaced, one coded
        // A-010 stays. A task entered by hand with such a code would be replaced as well.
        const ZarnRows generated = tx.rawQuery(
            QStringLiteral("SELECT id FROM schedule_tasks WHERE project_id = ? AND code LIKE 'G-%'"), {projectId});
        for (const ZarnRow& row : generated) {
            const QString id = row.text(QStringLiteral("id"));
            // Links go before the task they name, in both directions. This also drops links
            // between a generated task and one that stays.
            tx.remove(dependenciesTable, QStringLiteral("predecessor_id = ? OR successor_id = ?"), {id, id});
            tx.remove(tasksTable, QStringLiteral("id = ?"), {id});
        }
        // Tasks come before dependencies, so both ends of a new link can already be stored when it
        // is inserted.
        for (const ScheduleTask& task : tasks)
            tx.insert(tasksTable, task.toDatabaseMap());
        for (const ScheduleDependency& dependency : dependencies)
            tx.insert(dependenciesTable, dependency.toDatabaseMap());
        // Only tasks naming a company are linked here. Each link has its own savepoint inside this
        // transaction, so one that fails does not take the new plan with it.
        for (const ScheduleTask& task : tasks) {
            if (!task.company.isEmpty())
                linkToDirectory(tx, task.id);
        }
    });
}

void ProjectScheduleRepository::saveCalculatedTasks(const QList<ScheduleTask>& tasks)
{
    db().transaction([&](ZarnExecutor& tx) {
        for (const ScheduleTask& task : tasks) {
            QVariantMap row = task.copyWith({.updatedAt = ZarnClock::nowUtc()}).toDatabaseMap();
            row.remove(QStringLiteral("id"));
            // The number of updated rows is ignored on purpose of the batch: a task deleted since
            // the calculation is passed over and not created again.
            tx.update(tasksTable, row, QStringLiteral("id = ?"), {task.id});
        }
    });
}
