// The schedule of a project in the program's database (APPDATA): tasks with their predecessor,
// baselines, and the scope of a task with the screen's counts.
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/site_records/schedule_scope_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

ordered_json dayJson(const std::optional<QDate>& day)
{
    return day ? str(scheduleDayText(*day)) : ordered_json();
}

ordered_json taskJson(const ScheduleTask& task)
{
    // The directory columns are not part of the record; shown so the link can be checked.
    const ZarnRows link = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT company_id, trade_id FROM schedule_tasks WHERE id = ?"), {task.id});
    return {{"id", str(task.id)},
            {"projectId", str(task.projectId)},
            {"code", str(task.code)},
            {"title", str(task.title)},
            {"trade", str(task.trade)},
            {"building", str(task.building)},
            {"responsible", str(task.responsible)},
            {"company", str(task.company)},
            {"startDate", dayJson(task.startDate)},
            {"endDate", dayJson(task.endDate)},
            {"actualStart", dayJson(task.actualStart)},
            {"actualEnd", dayJson(task.actualEnd)},
            {"progress", task.progress},
            {"status", str(task.status)},
            {"isMilestone", task.isMilestone},
            {"isCompleted", task.isCompleted()},
            {"notes", str(task.notes)},
            {"sortOrder", task.sortOrder},
            {"createdAt", str(task.createdAt.toIso8601())},
            {"updatedAt", str(task.updatedAt.toIso8601())},
            {"companyId", link.isEmpty() ? ordered_json() : ZarnJson::orNull(link.first().optText("company_id"))},
            {"tradeId", link.isEmpty() ? ordered_json() : ZarnJson::orNull(link.first().optText("trade_id"))}};
}

ordered_json dependencyJson(const ScheduleDependency& dependency)
{
    return {{"id", str(dependency.id)},
            {"predecessorId", str(dependency.predecessorId)},
            {"successorId", str(dependency.successorId)},
            {"relation", str(code(dependency.relation))},
            {"lagWorkdays", dependency.lagWorkdays},
            {"createdAt", str(dependency.createdAt.toIso8601())}};
}

ordered_json baselineJson(const std::optional<ScheduleBaseline>& baseline)
{
    if (!baseline)
        return nullptr;
    ordered_json items = ordered_json::object();
    for (auto it = baseline->items.constBegin(); it != baseline->items.constEnd(); ++it)
        items[it.key().toStdString()] = {{"startDate", str(scheduleDayText(it->startDate))},
                                         {"endDate", str(scheduleDayText(it->endDate))}};
    return {{"title", str(baseline->title)}, {"createdAt", str(baseline->createdAt.toIso8601())}, {"items", items}};
}

QDate dayOption(const ZarnToolArgs& args, const QString& name)
{
    const QString text = args.requireOption(name);
    const std::optional<QDate> day = parseScheduleDay(text);
    if (!day)
        throw ZarnError(QStringLiteral("Ungültiges Datum für --%1: %2 (JJJJ-MM-TT).").arg(name, text));
    return *day;
}

std::optional<ScheduleTask> storedTask(ProjectScheduleRepository& repository, const QString& projectId,
                                       const QString& id)
{
    for (const ScheduleTask& task : repository.listTasks(projectId)) {
        if (task.id == id)
            return task;
    }
    return std::nullopt;
}

// As the task editor saves: the task, then its predecessor when one is named.
ordered_json saveTask(ProjectScheduleRepository& repository, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    const std::optional<QString> id = args.option(QStringLiteral("id"));
    ScheduleTask task;
    if (id) {
        if (std::optional<ScheduleTask> stored = storedTask(repository, projectId, *id))
            task = *stored;
    }
    if (task.id.isEmpty()) {
        task.id = id.value_or(ZarnIdFactory::create(QStringLiteral("schedule-task")));
        task.projectId = projectId;
        task.createdAt = ZarnClock::nowUtc();
    }
    task.code = args.requireOption(QStringLiteral("code"));
    task.title = args.requireOption(QStringLiteral("title"));
    task.startDate = dayOption(args, QStringLiteral("start"));
    task.endDate = dayOption(args, QStringLiteral("end"));
    task.trade = args.option(QStringLiteral("trade")).value_or(task.trade);
    task.company = args.option(QStringLiteral("company")).value_or(task.company);
    if (const std::optional<QString> progress = args.option(QStringLiteral("progress"))) {
        bool number = false;
        task.progress = progress->toDouble(&number);
        if (!number)
            throw ZarnError(QStringLiteral("Der Fortschritt muss eine Zahl sein."));
    }
    task.status = args.option(QStringLiteral("status")).value_or(task.status);
    task.isMilestone = args.flag(QStringLiteral("milestone"));
    repository.saveTask(task);
    if (const std::optional<QString> predecessor = args.option(QStringLiteral("predecessor"))) {
        bool number = true;
        const qint64 lag = args.option(QStringLiteral("lag")).value_or(QStringLiteral("0")).toLongLong(&number);
        if (!number)
            throw ZarnError(QStringLiteral("Der Versatz muss eine ganze Zahl sein."));
        repository.replaceDependencyForSuccessor(
            predecessor, projectId, task.id,
            parseScheduleRelation(args.option(QStringLiteral("relation")).value_or(QStringLiteral("FS"))), lag);
    }
    return taskJson(storedTask(repository, projectId, task.id).value());
}

ordered_json schedule(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("title"),
         QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("trade"), QStringLiteral("company"),
         QStringLiteral("progress"), QStringLiteral("status"), QStringLiteral("predecessor"),
         QStringLiteral("relation"), QStringLiteral("lag"), QStringLiteral("by")},
        {QStringLiteral("milestone")});
    const QString command = args.positional(0, QStringLiteral("<save-task|delete-task|baseline|list>"));
    ProjectScheduleRepository repository;
    if (command == QLatin1String("save-task"))
        return saveTask(repository, args);
    if (command == QLatin1String("delete-task")) {
        const QString id = args.positional(1, QStringLiteral("<task>"));
        repository.deleteTask(id);
        return {{"deleted", str(id)}};
    }
    if (command == QLatin1String("baseline")) {
        // As the schedule screen freezes: all tasks, the user's name, "Basisplan" and the day.
        const QString projectId = args.requireOption(QStringLiteral("project"));
        requireStoredProject(projectId);
        const QString title =
            args.option(QStringLiteral("title"))
                .value_or(QStringLiteral("Basisplan ") + ZarnClock::today().toString(QStringLiteral("dd.MM.yyyy")));
        return baselineJson(repository.createBaseline(args.option(QStringLiteral("by")).value_or(CurrentUser::load()),
                                                      projectId, repository.listTasks(projectId), title));
    }
    if (command == QLatin1String("list")) {
        const QString projectId = args.requireOption(QStringLiteral("project"));
        requireStoredProject(projectId);
        ordered_json tasks = ordered_json::array();
        for (const ScheduleTask& task : repository.listTasks(projectId))
            tasks.push_back(taskJson(task));
        ordered_json dependencies = ordered_json::array();
        for (const ScheduleDependency& dependency : repository.listDependencies(projectId))
            dependencies.push_back(dependencyJson(dependency));
        return {{"project", str(projectId)},
                {"tasks", tasks},
                {"dependencies", dependencies},
                {"baseline", baselineJson(repository.latestBaseline(projectId))}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: schedule %1").arg(command));
}

// "lv:<id>", "room:<id>", "level:<id>".
ScheduleScopeItem scopeItem(const QString& word)
{
    const qsizetype colon = word.indexOf(QLatin1Char(':'));
    const QString kind = word.left(colon);
    const QString id = word.mid(colon + 1);
    if (colon > 0 && !id.isEmpty()) {
        if (kind == QLatin1String("lv"))
            return {ScheduleScopeKind::lvNode, id, {}, {}};
        if (kind == QLatin1String("room"))
            return {ScheduleScopeKind::room, id, {}, {}};
        if (kind == QLatin1String("level"))
            return {ScheduleScopeKind::level, id, {}, {}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Umfang: %1 (lv:<id>, room:<id> oder level:<id>).").arg(word));
}

ordered_json scopeJson(ScheduleScopeRepository& repository, const QString& projectId, const QString& taskId)
{
    const QList<ScheduleScopeItem> items = repository.scopeOf(projectId, taskId);
    ordered_json scope = ordered_json::array();
    for (const ScheduleScopeItem& item : items)
        scope.push_back({{"kind", str(code(item.kind))},
                         {"id", str(item.id)},
                         {"label", str(item.label)},
                         {"subtitle", str(item.subtitle)}});
    const ScheduleScopeContext context = repository.contextFor(projectId, items);
    ordered_json quantities = ordered_json::array();
    for (const ScheduleScopeQuantity& quantity : context.quantities)
        quantities.push_back({{"label", str(quantity.label)},
                              {"unit", str(quantity.unit)},
                              {"lvQuantity", ZarnJson::orNull(quantity.lvQuantity)},
                              {"measuredTotal", quantity.measuredTotal},
                              {"measurementCount", quantity.measurementCount}});
    ordered_json issues = ordered_json::array();
    for (const ScheduleScopeIssue& issue : context.issues)
        issues.push_back({{"number", str(issue.number)}, {"title", str(issue.title)}, {"company", str(issue.company)}});
    return {{"project", str(projectId)},
            {"task", str(taskId)},
            {"scope", scope},
            {"quantities", quantities},
            {"issues", issues}};
}

ordered_json scope(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("task")});
    const QString command = args.positional(0, QStringLiteral("<set|get|summaries>"));
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    ScheduleScopeRepository repository;
    if (command == QLatin1String("set")) {
        const QString taskId = args.requireOption(QStringLiteral("task"));
        QList<ScheduleScopeItem> items;
        for (const QString& word : args.positional().mid(1))
            items.append(scopeItem(word));
        repository.setScope(projectId, taskId, items);
        return scopeJson(repository, projectId, taskId);
    }
    if (command == QLatin1String("get"))
        return scopeJson(repository, projectId, args.requireOption(QStringLiteral("task")));
    if (command == QLatin1String("summaries")) {
        ordered_json result = ordered_json::object();
        const QHash<QString, ScheduleScopeSummary> summaries = repository.summaries(projectId);
        QStringList taskIds = summaries.keys();
        taskIds.sort();
        for (const QString& taskId : taskIds) {
            const ScheduleScopeSummary summary = summaries.value(taskId);
            result[taskId.toStdString()] = {{"lvCount", summary.lvCount},
                                            {"placeCount", summary.placeCount},
                                            {"openIssueCount", summary.openIssueCount}};
        }
        return {{"project", str(projectId)}, {"summaries", result}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: scope %1").arg(command));
}

} // namespace

QList<ZarnToolCommand> probeScheduleCommands()
{
    return {
        {QStringLiteral("schedule"),
         QStringLiteral("schedule save-task --project <id> [--id <id>] --code <code> --title <title> --start <day> "
                        "--end <day> [--trade <t>] [--company <c>] [--progress <n>] [--status <s>] [--milestone] "
                        "[--predecessor <id> [--relation FS|SS|FF|SF] [--lag <n>]] | delete-task <id> | baseline "
                        "--project <id> [--by <name>] [--title <title>] | list --project <id>"),
         QStringLiteral("tasks, predecessors and baselines of a project's schedule"), schedule},
        {QStringLiteral("scope"),
         QStringLiteral("scope set --project <id> --task <id> [lv:<id>|room:<id>|level:<id> …] | get --project <id> "
                        "--task <id> | summaries --project <id>"),
         QStringLiteral("the scope of a schedule task with its quantities, issues and the per-task counts"), scope},
    };
}
