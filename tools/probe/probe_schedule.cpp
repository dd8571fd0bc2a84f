// The schedule of a project in the program's database (APPDATA): tasks with their predecessor,
// baselines, and the scope of a task with the screen's counts.
#include "probe_cloud_lock.h"
#include "probe_project_check.h"
#include "probe_theme.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/cloud/cloud_service.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/site_records/schedule_scope_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/reports/report_files.h"
#include "core/reports/schedule_report_pdf.h"
#include "core/schedule/rough_schedule.h"
#include "core/schedule/schedule_calculation.h"
#include "core/schedule/schedule_edit_guard.h"
#include "core/schedule/schedule_session.h"
#include "core/schedule/schedule_task_form.h"
#include "core/schedule/schedule_task_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_table_view.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "schedule/gantt/gantt_chart_view.h"
#include "schedule/rough_plan_dialog.h"
#include "schedule/schedule_scope_section.h"
#include "schedule/schedule_task_editor.h"
#include "schedule/scope_picker_dialog.h"
#include "shell/plans/shell_participants.h"
#include "shell/zarnova_shell.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <QApplication>
#include <QScrollBar>

namespace {

using ZarnJson::str;

// An absent day becomes null and not an empty string, so a task without actual dates can be told
// from one with an unreadable text.
ordered_json dayJson(const std::optional<QDate>& day)
{
    return day ? str(scheduleDayText(*day)) : ordered_json();
}

// Besides the record this runs one query per task for the two directory ids. If no row has the
// task's id, both are reported as null, just like columns that are empty.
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

// Both ends are given as task ids, not as task codes; they match the "id" values that taskJson
// writes. The rough plan output differs here and prints codes.
ordered_json dependencyJson(const ScheduleDependency& dependency)
{
    return {{"id", str(dependency.id)},
            {"predecessorId", str(dependency.predecessorId)},
            {"successorId", str(dependency.successorId)},
            {"relation", str(code(dependency.relation))},
            {"lagWorkdays", dependency.lagWorkdays},
            {"createdAt", str(dependency.createdAt.toIso8601())}};
}

// Without a baseline the result is JSON null, so "list" shows a project that was not frozen yet as
// null and not as a baseline with no items.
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

// Hands the whole text to parseScheduleDay(), whereas dayWord checks the first ten characters and
// also takes a time after them. The error names the option, since a call can hold several dates.
QDate dayOption(const ZarnToolArgs& args, const QString& name)
{
    const QString text = args.requireOption(name);
    const std::optional<QDate> day = parseScheduleDay(text);
    if (!day)
        throw ZarnError(QStringLiteral("Ungültiges Datum für --%1: %2 (JJJJ-MM-TT).").arg(name, text));
    return *day;
}

// Searches the project's own task list, so an id that belongs to another project is not found and
// gives an empty optional. saveTask and editor also use it to read a task back after saving.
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
    // A stored task is the starting point, so the fields without an option here, such as notes,
    // building or the actual dates, keep their values. An unknown id is no error: the task stays
    // empty and the next block creates it under exactly that id.
    if (id) {
        if (std::optional<ScheduleTask> stored = storedTask(repository, projectId, *id))
            task = *stored;
    }
    // The empty id tells a new task from one that was loaded. Project and creation time are set
    // for new tasks only, so an update keeps the original creation time.
    if (task.id.isEmpty()) {
        task.id = id.value_or(ZarnIdFactory::create(QStringLiteral("schedule-task")));
        task.projectId = projectId;
        task.createdAt = ZarnClock::nowUtc();
    }
    // Code, title, start and end have to be given on every call, also for an update. Trade,
    // company, progress and status fall back on the task's present value. The milestone mark has
    // no such fallback: without the flag it is stored as false.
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
    // This comes after saveTask() because the link names the task as its successor. Without
    // --predecessor the task's existing link is left alone. With it, the relation falls back on FS
    // and the lag on 0 workdays.
    if (const std::optional<QString> predecessor = args.option(QStringLiteral("predecessor"))) {
        bool number = true;
        const qint64 lag = args.option(QStringLiteral("lag")).value_or(QStringLiteral("0")).toLongLong(&number);
        if (!number)
            throw ZarnError(QStringLiteral("Der Versatz muss eine ganze Zahl sein."));
        repository.replaceDependencyForSuccessor(
            predecessor, projectId, task.id,
            parseScheduleRelation(args.option(QStringLiteral("relation")).value_or(QStringLiteral("FS"))), lag);
    }
    // The task is read from the database again, so the output shows what was stored and not merely
    // what was sent.
    return taskJson(storedTask(repository, projectId, task.id).value());
}

// "2025-03-05", or a time such as "2025-03-05T15:30" of which the local day counts.
ZarnDateTime momentWord(const QString& text)
{
    // The first ten characters have to be a valid day in either form. With exactly ten, local
    // midnight is returned; with more, the whole text is parsed and moved to local time, so the
    // day that counts can differ from the written one if the text carries another time zone.
    // Everything else reaches the error at the end.
    const std::optional<QDate> day = parseScheduleDay(text.left(10));
    if (day && text.size() == 10)
        return ZarnDateTime::local(day->year(), day->month(), day->day());
    if (day) {
        if (const std::optional<ZarnDateTime> moment = ZarnDateTime::parse(text))
            return moment->toLocal();
    }
    throw ZarnError(QStringLiteral("Ungültiges Datum: %1 (JJJJ-MM-TT).").arg(text));
}

// Drops the time after momentWord has moved the moment to local time. Taking the first ten
// characters instead would give the written day, not the local one.
QDate dayWord(const QString& text)
{
    return momentWord(text).date();
}

// The sign is kept, so "-3" is accepted and passes on -3. "2.5" and an empty word are refused, as
// toLongLong() takes whole numbers only.
qint64 countWord(const QString& text)
{
    bool number = false;
    const qint64 count = text.toLongLong(&number);
    if (!number)
        throw ZarnError(QStringLiteral("Die Anzahl Arbeitstage muss eine ganze Zahl sein: %1").arg(text));
    return count;
}

// The workday calendar on days given as words.
ordered_json calendar(const ZarnToolArgs& args)
{
    // Position 0 holds the word "calendar" itself, so the operation is at 1 and its operands
    // follow at 2 and 3. These are read inside the branches, so an operation asks only for the
    // words it needs.
    const QString operation = args.positional(1, QStringLiteral("<normalize|add|duration>"));
    // normalizeWorkday() gets the moment with its time of day, while the two operations below work
    // on plain days from dayWord.
    if (operation == QLatin1String("normalize"))
        return {{"result", str(scheduleDayText(ScheduleCalculation::normalizeWorkday(
                               momentWord(args.positional(2, QStringLiteral("<Datum>"))))))}};
    if (operation == QLatin1String("add"))
        return {{"result", str(scheduleDayText(ScheduleCalculation::addWorkdays(
                               dayWord(args.positional(2, QStringLiteral("<Datum>"))),
                               countWord(args.positional(3, QStringLiteral("<Arbeitstage>"))))))}};
    if (operation == QLatin1String("duration"))
        return {
            {"result", ScheduleCalculation::workdayDuration(dayWord(args.positional(2, QStringLiteral("<Beginn>"))),
                                                            dayWord(args.positional(3, QStringLiteral("<Ende>"))))}};
    throw ZarnError(QStringLiteral("Unbekannter Befehl: schedule calendar %1").arg(operation));
}

// As the page's "Neu berechnen": every task recalculated, the moved ones listed, all written
// back with --store.
ordered_json recalc(ProjectScheduleRepository& repository, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    const QList<ScheduleTask> tasks = repository.listTasks(projectId);
    QList<ScheduleTask> recalculated;
    // Only the calculation stands in the try block. Its error gets the prefix that names the step
    // and goes on, and as nothing has been written by then, the stored dates are unchanged.
    try {
        recalculated = ScheduleCalculation::recalculate(tasks, repository.listDependencies(projectId));
    } catch (const ZarnError& failure) {
        throw ZarnError(QStringLiteral("Terminberechnung abgebrochen: ") + failure.message());
    }
    // The old dates are kept by id, so the comparison does not depend on the order in which
    // recalculate() returns the tasks.
    QHash<QString, ScheduleTask> before;
    for (const ScheduleTask& task : tasks)
        before.insert(task.id, task);
    ordered_json moved = ordered_json::array();
    for (const ScheduleTask& task : recalculated) {
        const ScheduleTask was = before.value(task.id);
        // A task is listed as soon as one of its two days changed. One that goes from 3–7 March to
        // 3–10 March appears, with the same day under "start" and "wasStart".
        if (task.startDate == was.startDate && task.endDate == was.endDate)
            continue;
        moved.push_back({{"code", str(task.code)},
                         {"start", str(scheduleDayText(task.startDate))},
                         {"end", str(scheduleDayText(task.endDate))},
                         {"wasStart", str(scheduleDayText(was.startDate))},
                         {"wasEnd", str(scheduleDayText(was.endDate))}});
    }
    // The whole recalculated list is handed over, including the tasks that did not move. Without
    // --store the run is a preview with the same output.
    if (args.flag(QStringLiteral("store")))
        repository.saveCalculatedTasks(recalculated);
    return {{"moved", moved}};
}

// The "Termin-Check" findings and the 14-day lookahead on a status date.
ordered_json check(ProjectScheduleRepository& repository, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    // The status date is required here, while gantt and schedulePdf fall back on today. The same
    // call on the same data therefore does not depend on the day it is run.
    const QDate statusDate = dayWord(args.requireOption(QStringLiteral("status-date")));
    const QList<ScheduleTask> tasks = repository.listTasks(projectId);
    // Conflicts name tasks by id, but the output shows codes, so the codes are collected by id
    // first.
    QHash<QString, QString> codeOf;
    for (const ScheduleTask& task : tasks)
        codeOf.insert(task.id, task.code);
    ordered_json conflicts = ordered_json::array();
    // A finding with an empty task id belongs to no single task and gets null as its code. Only
    // findings that carry an id are looked up.
    for (const ScheduleConflict& conflict :
         ScheduleCalculation::conflicts(tasks, repository.listDependencies(projectId), statusDate))
        conflicts.push_back({{"code", conflict.taskId.isEmpty() ? ordered_json() : str(codeOf.value(conflict.taskId))},
                             {"message", str(conflict.message)},
                             {"severity", str(conflict.severity)}});
    ordered_json lookahead = ordered_json::array();
    for (const ScheduleTask& task : ScheduleCalculation::lookahead(tasks, statusDate))
        lookahead.push_back(str(task.code));
    return {{"conflicts", conflicts}, {"lookahead", lookahead}};
}

// "code|name|company"; the company may be left out.
RoughTrade tradeWord(const QString& word)
{
    // "R|Rohbau" gives the code R, the name Rohbau and an empty company, since value() returns an
    // empty string for a part that is not there. A fourth part is refused, so a stray separator in
    // a name is reported and not silently dropped.
    const QStringList parts = word.split(QLatin1Char('|'));
    if (parts.size() > 3)
        throw ZarnError(QStringLiteral("Ein Gewerk wird als „Code|Name|Firma“ angegeben: %1").arg(word));
    return RoughTrade{parts.value(0), parts.value(1), parts.value(2), std::nullopt};
}

// The rough plan dialog's preview, or with --store its replacement of the generated tasks.
ordered_json rough(ProjectScheduleRepository& repository, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // The project has to exist only when the plan is to be stored. A preview merely passes the id
    // on to the builder and works without that check.
    const bool store = args.flag(QStringLiteral("store"));
    if (store)
        requireStoredProject(projectId);
    RoughSchedule::Options options;
    // Without --takt ten workdays are used. Both limits belong to the range: 0 and 200 pass, -1
    // and 201 are refused.
    options.taktWorkdays = args.intOption(QStringLiteral("takt")).value_or(10);
    if (options.taktWorkdays < 0 || options.taktWorkdays > 200)
        throw ZarnError(QStringLiteral("Der Takt muss zwischen 0 und 200 Arbeitstagen liegen."));
    options.responsible = args.option(QStringLiteral("by")).value_or(CurrentUser::load());
    // The id factory is set only for a plan that will be stored. A preview leaves the option unset
    // and so draws no ids from the factory.
    if (store)
        options.newId = [](const QString& prefix) { return ZarnIdFactory::create(prefix); };
    QList<RoughTrade> trades;
    for (const QString& word : args.options(QStringLiteral("trade")))
        trades.append(tradeWord(word));
    // Preview and storing share this one result, so the tasks printed below are the very ones
    // handed to replaceRoughPlan().
    const RoughScheduleResult result =
        RoughSchedule::build(args.options(QStringLiteral("building")), projectId,
                             dayWord(args.requireOption(QStringLiteral("start"))), trades, options);
    if (store)
        repository.replaceRoughPlan(projectId, result.tasks, result.dependencies);

    // Fills the code table while the tasks are written out. The dependencies refer to tasks by id
    // and are printed by code, so this loop has to run before theirs.
    QHash<QString, QString> codeOf;
    ordered_json tasks = ordered_json::array();
    for (const ScheduleTask& task : result.tasks) {
        codeOf.insert(task.id, task.code);
        tasks.push_back({{"code", str(task.code)},
                         {"title", str(task.title)},
                         {"trade", str(task.trade)},
                         {"building", str(task.building)},
                         {"company", str(task.company)},
                         {"responsible", str(task.responsible)},
                         {"start", str(scheduleDayText(task.startDate))},
                         {"end", str(scheduleDayText(task.endDate))},
                         {"milestone", task.isMilestone},
                         {"notes", str(task.notes)}});
    }
    ordered_json dependencies = ordered_json::array();
    for (const ScheduleDependency& dependency : result.dependencies)
        dependencies.push_back({{"from", str(codeOf.value(dependency.predecessorId))},
                                {"to", str(codeOf.value(dependency.successorId))},
                                {"relation", str(code(dependency.relation))},
                                {"lag", dependency.lagWorkdays}});
    // The labels the builder could not place are returned in a list of their own and not as an
    // error, so a plan can come out with some trades left over.
    ordered_json unplaced = ordered_json::array();
    for (const QString& label : result.unplaced)
        unplaced.push_back(str(label));
    return {{"tasks", tasks}, {"dependencies", dependencies}, {"unplaced", unplaced}};
}

// Serves both header rows of the chart. The key "weekday" is written only for cells that have such
// a text, so a reader has to expect entries without it.
ordered_json headerJson(const QList<GanttHeaderCell>& cells)
{
    ordered_json result = ordered_json::array();
    for (const GanttHeaderCell& cell : cells) {
        // Two fills are tested by name and whatever remains is reported as "soft". A new fill
        // value would therefore also read "soft" until it gets a case of its own.
        const char* fill = cell.fill == GanttHeaderCell::Fill::status ? "status"
                           : cell.fill == GanttHeaderCell::Fill::page ? "page"
                                                                      : "soft";
        ordered_json entry = {{"first", str(scheduleDayText(cell.firstDay))},
                              {"days", cell.dayCount},
                              {"x", cell.x},
                              {"width", cell.width},
                              {"label", str(cell.label)},
                              {"fill", fill}};
        if (!cell.weekday.isEmpty())
            entry["weekday"] = str(cell.weekday);
        result.push_back(entry);
    }
    return result;
}

// The Gantt chart of a project's tasks in a window of its own, measured and, with --shot, drawn.
ordered_json gantt(ProjectScheduleRepository& repository, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    GanttSnapshot snapshot;
    snapshot.allTasks = repository.listTasks(projectId);
    // The command offers no filter, so the shown tasks are all tasks. Both lists have to be set,
    // as the check for an empty project and the rows of the arrows work on the shown ones.
    snapshot.shownTasks = snapshot.allTasks;
    snapshot.dependencies = repository.listDependencies(projectId);
    try {
        snapshot.summaries = ScheduleScopeRepository().summaries(projectId);
    } catch (const ZarnError&) {
        // As the page: without summaries the scope texts stay empty.
    }
    snapshot.statusDate = args.option(QStringLiteral("status-date")) ? dayOption(args, QStringLiteral("status-date"))
                                                                     : ZarnClock::today();
    // Without --scale the snapshot's scale stays unset and the choice is left to the view. The
    // result reports view.scale(), that is the scale in use, not the option.
    if (const std::optional<QString> scale = args.option(QStringLiteral("scale"))) {
        snapshot.scale = parseGanttScale(*scale);
        if (!snapshot.scale)
            throw ZarnError(QStringLiteral("--scale erwartet „day“, „week“ oder „month“, nicht „%1“.").arg(*scale));
    }
    snapshot.colorByTrade = args.flag(QStringLiteral("by-trade"));
    // An empty project is reported before a window is made; the text quotes what the page shows in
    // this case.
    if (snapshot.shownTasks.isEmpty())
        throw ZarnError(QStringLiteral("Das Projekt hat keine Vorgänge: „Noch kein Terminplan“."));
    QSize size(1600, 900);
    if (const std::optional<QString> text = args.option(QStringLiteral("size"))) {
        const QStringList parts = text->split(QLatin1Char('x'));
        // Both flags start as false, so a text without exactly one "x" fails the same test as one
        // with letters. "1600x900" passes, "1600" and "599x900" do not; 600x200 is the smallest
        // size accepted.
        bool wide = false;
        bool high = false;
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(&wide), parts[1].toInt(&high));
        if (!wide || !high || size.width() < 600 || size.height() < 200)
            throw ZarnError(QStringLiteral("--size erwartet <Breite>x<Höhe> ab 600x200, nicht „%1“.").arg(*text));
    }
    // The theme is applied before the view is constructed, so anything the view reads from it
    // while being set up is already the chosen one.
    probeApplyThemeOption(args);

    GanttChartView view;
    // As the page: the choices come back in the next snapshot.
    QObject::connect(&view, &GanttChartView::scaleChosen, &view, [&view](GanttScale scale) {
        // The present snapshot is copied, its scale replaced and the whole handed back, because
        // the view takes its data as one snapshot. Tasks, dependencies and status date stay as
        // they were.
        GanttSnapshot next = view.snapshot();
        next.scale = scale;
        view.setSnapshot(std::move(next));
    });
    view.resize(size);
    view.setSnapshot(snapshot);
    view.show();
    // Resizing, layout and painting arrive as events, and handling one can post the next, hence
    // several rounds. Measuring or scrolling right after show() would work on a layout that is not
    // finished.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The row number times the row height gives the scroll position, so row 0 is the top. The
    // scroll bar cuts a value beyond its maximum, so a large row ends at the bottom. That maximum
    // depends on the layout, so this must follow the event rounds above.
    if (const std::optional<int> row = args.intOption(QStringLiteral("scroll")))
        view.table()->verticalScrollBar()->setValue(static_cast<int>(*row * ScheduleDisplay::rowHeight));
    QCoreApplication::processEvents();

    QHash<QString, QString> codeOf;
    for (const ScheduleTask& task : snapshot.allTasks)
        codeOf.insert(task.id, task.code);
    const GanttOverlayPainter& overlay = view.timeline()->overlay();
    // The arrows give their ends as row indexes, and those count within the tasks the view shows.
    // They have to be resolved against the view's own snapshot and not against another task list.
    const QList<ScheduleTask>& shown = view.snapshot().shownTasks;
    ordered_json arrows = ordered_json::array();
    for (const GanttArrow& arrow : overlay.arrows()) {
        ordered_json points = ordered_json::array();
        // Two numbers in braces become a JSON array, so each point is written as an [x, y] pair.
        for (const QPointF& point : arrow.points)
            points.push_back({point.x(), point.y()});
        arrows.push_back(
            {{"from", str(shown.at(arrow.fromRow).code)}, {"to", str(shown.at(arrow.toRow).code)}, {"points", points}});
    }
    ordered_json legend = ordered_json::array();
    for (const GanttLegendEntry& entry : view.legend())
        legend.push_back({{"label", str(entry.label)}, {"color", str(entry.color.name().toUpper())}});
    ordered_json rows = ordered_json::array();
    for (const GanttRow& row : view.rows()->rows())
        rows.push_back({{"code", str(row.code)},
                        {"title", str(row.title)},
                        {"detail", str(row.detail)},
                        {"start", str(row.start)},
                        {"end", str(row.end)},
                        {"strip", str(row.strip.name().toUpper())}});
    const GanttRange& range = view.range();
    // Empty when the chart has no status line to draw; the result then holds null instead of a
    // position.
    const std::optional<double> line = overlay.statusLineX();
    ordered_json result = {{"scale", str(name(view.scale()))},
                           {"firstDay", str(scheduleDayText(range.first))},
                           {"lastDay", str(scheduleDayText(range.last))},
                           {"dayCount", range.dayCount},
                           {"dayWidth", range.dayWidth},
                           {"statusLine", line ? ordered_json(*line) : ordered_json()},
                           {"tableScroll", view.table()->verticalScrollBar()->value()},
                           {"chartScroll", view.timeline()->verticalScrollBar()->value()},
                           {"rows", rows},
                           {"arrows", arrows},
                           {"legend", legend},
                           {"headerTop", headerJson(view.timeline()->header().top)},
                           {"headerBottom", headerJson(view.timeline()->header().bottom)}};
    // The picture is taken last, after the scrolling and its events, so it shows the same state as
    // the figures in the result. A picture that cannot be saved fails the whole command.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        if (!view.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
        result["shot"] = str(*shot);
    }
    return result;
}

// Lets the session's database work end and its answers arrive.
void settleProbe()
{
    // waitForIdle() lets the background work end and processEvents() delivers its answers. An
    // answer can start new work, so the pair is repeated; six rounds bound the wait, and a longer
    // chain of queries would need more.
    for (int i = 0; i < 6; ++i) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The rough plan dialog as the page opens it for a project of the stored workspace: the plan
// trades and buildings, the participants, the values put in as picked and typed, and with
// --create the plan stored as "Grobplan anlegen" does.
ordered_json roughDialog(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    // The override is created only with --now and held to the end of the function. It has to
    // outlive the dialog's work, as the clock would fall back to the real time once the pointer is
    // destroyed.
    std::unique_ptr<ZarnClock::Override> clock;
    if (const std::optional<QString> now = args.option(QStringLiteral("now")))
        clock = std::make_unique<ZarnClock::Override>(momentWord(*now));
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    // Trades, buildings and participants come from the plans of the stored workspace, not from the
    // schedule tables, so the workspace has to be loaded first.
    const RoughPlanSource source = ShellParticipants::roughPlanSource(workspace.plans, projectId);
    probeApplyThemeOption(args);
    ScheduleSession session;
    QStringList messages;
    // Connected before setProject(), so messages from loading the project are caught too. The last
    // one collected is reported as "snack".
    QObject::connect(&session, &ScheduleSession::message, &session,
                     [&messages](const QString& text) { messages.append(text); });
    session.setProject(projectId);
    // Lets the project's data arrive before the rough plan is asked for, as the session loads in
    // the background.
    settleProbe();
    std::unique_ptr<RoughPlanDialog> dialog;
    // The form comes through a callback, and the dialog is made there. It can arrive during the
    // settling below, so the pointer is tested only after that and stays null if the session does
    // not hand out a form.
    session.prepareRoughPlan(
        source, [&dialog](RoughPlanForm form) { dialog = std::make_unique<RoughPlanDialog>(std::move(form)); });
    settleProbe();
    const auto lastSnack = [&messages] { return messages.isEmpty() ? ordered_json() : str(messages.last()); };
    // A dialog that does not open is a valid outcome and not an error: the result says so and
    // gives the session's last message as the reason, or null when there was none.
    if (!dialog)
        return {{"opened", false}, {"snack", lastSnack()}};
    dialog->show();
    QCoreApplication::processEvents();
    if (args.option(QStringLiteral("start")))
        dialog->pickStart(dayOption(args, QStringLiteral("start")));
    if (const std::optional<QString> takt = args.option(QStringLiteral("takt")))
        dialog->setTakt(*takt);
    // The name is checked against the form's own buildings first, so a misspelt one stops the
    // command instead of leaving the selection quietly unchanged. Names have to match exactly.
    for (const QString& building : args.options(QStringLiteral("building"))) {
        if (!dialog->form().buildings().contains(building))
            throw ZarnError(QStringLiteral("Kein Haus „%1“ im Dialog.").arg(building));
        dialog->toggleBuilding(building);
    }
    QCoreApplication::processEvents();
    ordered_json preview = ordered_json::array();
    for (const QString& line : dialog->previewText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        preview.push_back(str(line));
    ordered_json buildings = ordered_json::array();
    for (const QString& building : dialog->form().selectedBuildings())
        buildings.push_back(str(building));
    // Read once after all values are set. The same flag is shown in the result and decides below
    // whether --create may go on, so the two cannot disagree.
    const bool createEnabled = dialog->form().canCreate();
    ordered_json result = {
        {"opened", true},
        {"start", str(scheduleDayText(dialog->form().start()))},
        {"takt", dialog->form().takt()},
        {"buildings", buildings},
        {"preview", preview},
        {"unplaced", dialog->unplacedText().isEmpty() ? ordered_json() : str(dialog->unplacedText())},
        {"summary", str(dialog->summaryText())},
        {"createEnabled", createEnabled}};
    // The picture is taken before the plan is created, so it shows the dialog with its values and
    // preview.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        if (!dialog->grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
        result["shot"] = str(*shot);
    }
    // --create on a plan that cannot be created is an error, in the way the disabled button would
    // refuse the click. The settling afterwards lets the storing finish and its message arrive, so
    // that the "snack" read next belongs to it.
    if (args.flag(QStringLiteral("create"))) {
        if (!createEnabled)
            throw ZarnError(QStringLiteral("„Grobplan anlegen“ ist gesperrt: kein Gewerk mit Bauphase."));
        session.createRoughPlan(dialog->form());
        settleProbe();
    }
    result["snack"] = lastSnack();
    return result;
}

// Declared ahead because schedule passes the call on to it, while its body comes further down,
// after scopeItem and formJson, which it uses.
ordered_json editor(ProjectScheduleRepository& repository, const ZarnToolArgs& args);

// One option list serves all subcommands, so parsing alone does not tell whether an option fits
// the command; each handler reads those it knows. The second list holds the flags, which take no
// value. A new option has to be entered here before a handler can read it.
ordered_json schedule(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("id"),          QStringLiteral("code"),
                    QStringLiteral("title"),   QStringLiteral("start"),       QStringLiteral("end"),
                    QStringLiteral("trade"),   QStringLiteral("company"),     QStringLiteral("progress"),
                    QStringLiteral("status"),  QStringLiteral("predecessor"), QStringLiteral("relation"),
                    QStringLiteral("lag"),     QStringLiteral("by"),          QStringLiteral("status-date"),
                    QStringLiteral("takt"),    QStringLiteral("building"),    QStringLiteral("scale"),
                    QStringLiteral("size"),    QStringLiteral("theme"),       QStringLiteral("scroll"),
                    QStringLiteral("shot"),    QStringLiteral("task"),        QStringLiteral("now"),
                    QStringLiteral("set"),     QStringLiteral("scope"),       QStringLiteral("lock"),
                    QStringLiteral("pick"),    QStringLiteral("pick-search"), QStringLiteral("pick-shot")},
        {QStringLiteral("milestone"), QStringLiteral("store"), QStringLiteral("by-trade"), QStringLiteral("save"),
         QStringLiteral("delete"), QStringLiteral("yes"), QStringLiteral("create")});
    const QString command = args.positional(
        0,
        QStringLiteral("<save-task|delete-task|baseline|list|calendar|recalc|check|rough|rough-dialog|gantt|editor>"));
    // Answered before the repository is made, since the calendar works on the given words alone
    // and needs no project.
    if (command == QLatin1String("calendar"))
        return calendar(args);
    ProjectScheduleRepository repository;
    if (command == QLatin1String("recalc"))
        return recalc(repository, args);
    if (command == QLatin1String("check"))
        return check(repository, args);
    if (command == QLatin1String("rough"))
        return rough(repository, args);
    if (command == QLatin1String("gantt"))
        return gantt(repository, args);
    if (command == QLatin1String("editor"))
        return editor(repository, args);
    if (command == QLatin1String("rough-dialog"))
        return roughDialog(args);
    if (command == QLatin1String("save-task"))
        return saveTask(repository, args);
    // Takes the task's id by position, not its code, and asks no question. The editor's --delete
    // is the other way: it finds the task by code and records the question first.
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
        // The author falls back on the current user. The baseline takes the tasks as stored at
        // this moment, so a recalculation has to be stored before if it is to be part of it.
        return baselineJson(repository.createBaseline(args.option(QStringLiteral("by")).value_or(CurrentUser::load()),
                                                      projectId, repository.listTasks(projectId), title));
    }
    // The dependencies are listed beside the tasks and not inside them, and the baseline is the
    // newest one, or null. Together this is the stored state that the other commands change.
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
    // Only the first colon separates, so "lv:12:3" gives the kind lv and the id "12:3". Without a
    // colon indexOf() returns -1, and the test for a position above 0 rejects that as well as ":5"
    // with its empty kind. Label and subtitle stay empty, as the word carries none.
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
    // Reached for a malformed word and for an unknown kind alike, so the message lists all three
    // forms.
    throw ZarnError(QStringLiteral("Unbekannter Umfang: %1 (lv:<id>, room:<id> oder level:<id>).").arg(word));
}

// Shows the form as the dialog holds it, including values that were not saved. The scope is
// written as kind and id joined by a colon, and "canSave" tells whether the save step would be let
// through.
ordered_json formJson(const ScheduleTaskForm& form)
{
    ordered_json scope = ordered_json::array();
    for (const ScheduleScopeItem& item : form.scope)
        scope.push_back(str(code(item.kind) + QLatin1Char(':') + item.id));
    return {{"code", str(form.code)},
            {"title", str(form.title)},
            {"trade", str(form.trade)},
            {"company", str(form.company)},
            {"responsible", str(form.responsible)},
            {"start", str(scheduleDayText(form.start))},
            {"end", str(scheduleDayText(form.end))},
            {"milestone", form.milestone},
            {"progress", form.progress},
            {"actualStart", dayJson(form.actualStart)},
            {"actualEnd", dayJson(form.actualEnd)},
            {"predecessor", form.predecessorId ? str(*form.predecessorId) : ordered_json()},
            {"relation", str(code(form.relation))},
            {"lag", form.lag},
            {"lagChoices", form.lagChoices().size()},
            {"notes", str(form.notes)},
            {"scope", scope},
            {"canSave", form.canSave()}};
}

// The task editor as the page opens it: the edit guard, the lists, the dialog with the values
// put in as typed or picked, then saving or the deletion with its question.
ordered_json editor(ProjectScheduleRepository& repository, const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    // The pointer keeps the lock in force until the function returns. It is created before the
    // guard is asked, because that answer is what the lock is meant to affect.
    std::unique_ptr<ProbeLockedCloud> locked;
    if (const std::optional<QString> lock = args.option(QStringLiteral("lock")))
        locked = std::make_unique<ProbeLockedCloud>(*lock);
    // One moment is taken for the whole run and used for both the new form's day and the time of
    // saving. It is kept in local time, so date() gives the local day, and is turned to UTC when
    // the task is saved.
    const ZarnDateTime now = args.option(QStringLiteral("now")) ? momentWord(*args.option(QStringLiteral("now")))
                                                                : ZarnClock::nowUtc().toLocal();
    ordered_json snacks = ordered_json::array();
    ordered_json dialogs = ordered_json::array();
    // The guard reports through this callback, so its text lands in the same list as the messages
    // of failed saves and deletions.
    const ScheduleEditGuard guard([&snacks](const QString& text) { snacks.push_back(str(text)); });
    const QList<ScheduleTask> tasks = repository.listTasks(projectId);
    std::optional<ScheduleTask> task;
    // The task is named by its code, not by its id. The loop runs to the end, so among tasks with
    // the same code the last one is taken.
    if (const std::optional<QString> wanted = args.option(QStringLiteral("task"))) {
        for (const ScheduleTask& candidate : tasks)
            if (candidate.code == *wanted)
                task = candidate;
        if (!task)
            throw ZarnError(QStringLiteral("Kein Vorgang mit der Nummer „%1“.").arg(*wanted));
    }
    // All three keys are set in advance, so a run that ends early still gives a complete result:
    // no form, nothing saved, nothing deleted.
    ordered_json result = {{"form", nullptr}, {"saved", nullptr}, {"deleted", false}};
    // Each regular way out goes through this. The lists are copied into the result only here, so
    // whatever is added to them before the call is included.
    const auto finish = [&] {
        result["snacks"] = snacks;
        result["dialogs"] = dialogs;
        return result;
    };
    // A blocked project ends the run before any list is loaded or dialog made. The form stays null
    // and the guard's text is found under "snacks".
    if (guard.blocked(projectId))
        return finish();
    ScheduleTaskService service;

    // Deletion is handled before a form is built, so with --delete the options --set, --pick and
    // --save have no effect.
    if (args.flag(QStringLiteral("delete"))) {
        if (!task)
            throw ZarnError(QStringLiteral("--delete braucht --task <Nummer>."));
        dialogs.push_back({{"title", "Vorgang löschen?"},
                           {"text", str(scheduleDeleteQuestion(*task))},
                           {"buttons", {"Abbrechen", "Löschen"}},
                           {"answer", args.flag(QStringLiteral("yes")) ? "Löschen" : "Abbrechen"}});
        // Without --yes the question is recorded with the answer "Abbrechen" and the task stays. A
        // failed removal becomes a snack and leaves "deleted" at false, so the command itself
        // still succeeds.
        if (args.flag(QStringLiteral("yes"))) {
            try {
                service.remove(task->id);
                result["deleted"] = true;
            } catch (const ZarnError& failure) {
                snacks.push_back(str(failure.message()));
            }
        }
        return finish();
    }

    const ScheduleTaskLists lists = service.lists(projectId);
    // An existing task brings its dependencies and its stored scope into the form. A new one is
    // prepared from the project's other tasks and the local day of the run.
    ScheduleTaskForm form = task ? ScheduleTaskForm::forTask(*task, repository.listDependencies(projectId),
                                                             service.scopeOf(projectId, task->id))
                                 : ScheduleTaskForm::forNew(tasks, now.date());
    // The given scope replaces the one loaded with the task and is not added to it; an empty text
    // therefore clears it. It is set before the dialog is made, as the dialog takes the form as
    // its starting point.
    if (const std::optional<QString> scope = args.option(QStringLiteral("scope"))) {
        form.scope.clear();
        for (const QString& word : scope->split(QLatin1Char(','), Qt::SkipEmptyParts))
            form.scope.append(scopeItem(word.trimmed()));
    }
    probeApplyThemeOption(args);
    ScheduleTaskEditor dialog(projectId, form, tasks, lists.tradeNames, lists.companyNames);
    dialogs.push_back({{"title", str(dialog.windowTitle())}});
    dialog.show();
    QCoreApplication::processEvents();
    for (const QString& setting : args.options(QStringLiteral("set"))) {
        // The first equals sign separates, so "notes=a=b" sets notes to "a=b", and "notes=" sets
        // an empty text. A setting without a sign or without a field name is refused.
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw ZarnError(QStringLiteral("--set erwartet <Feld>=<Wert>, nicht „%1“.").arg(setting));
        dialog.setValue(setting.left(equals), setting.mid(equals + 1));
    }
    QCoreApplication::processEvents();
    if (const std::optional<QString> group = args.option(QStringLiteral("pick"))) {
        if (*group != QLatin1String("lv") && *group != QLatin1String("places"))
            throw ZarnError(QStringLiteral("--pick erwartet „lv“ oder „places“, nicht „%1“.").arg(*group));
        // The picker as shown, searched and answered with "Übernehmen".
        dialog.scopeSection()->setPickerRunner([&](ScopePickerDialog& picker) {
            picker.show();
            if (const std::optional<QString> search = args.option(QStringLiteral("pick-search")))
                picker.searchField()->setText(*search);
            QCoreApplication::processEvents();
            ordered_json rows = ordered_json::array();
            // The rows are noted after the events of the search have run, so they show the
            // filtered list together with the ticks.
            for (int i = 0; i < picker.list()->count(); ++i)
                rows.push_back({{"text", str(picker.list()->item(i)->text())},
                                {"ticked", picker.list()->item(i)->checkState() == Qt::Checked}});
            ordered_json shown = {
                {"title", str(picker.windowTitle())}, {"count", str(picker.countText())}, {"rows", rows}};
            // isHidden() asks whether the list itself was hidden, whether or not its window is on
            // screen. Then the label with the empty text is shown in its place, and its wording
            // goes into the output.
            if (picker.list()->isHidden())
                shown["empty"] = str(picker.findChild<QLabel*>(QStringLiteral("schedule.scopePicker.empty"))->text());
            if (const std::optional<QString> shot = args.option(QStringLiteral("pick-shot")))
                picker.grab().save(*shot, "PNG");
            dialogs.push_back(shown);
            return std::optional<QList<ScheduleScopeItem>>(picker.selection());
        });
        bool finished = false;
        // Connected before pick() is called, so the signal cannot be missed even if it comes at
        // once.
        QObject::connect(dialog.scopeSection(), &ScheduleScopeSection::pickFinished, &dialog,
                         [&finished] { finished = true; });
        dialog.scopeSection()->pick(*group == QLatin1String("lv") ? ScheduleScopeGroup::lvPositions
                                                                  : ScheduleScopeGroup::places);
        // The picker's entries are loaded in the background, so the loop alternates between
        // waiting for that work and delivering its answers. It ends with the signal alone and has
        // no limit of rounds, unlike settleProbe.
        while (!finished) {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        }
    }
    // A changed scope can start the loading of its context lines. Waiting once more makes the form
    // and the lines read below belong to the final scope.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    result["form"] = formJson(dialog.form());
    result["context"] = ordered_json::array();
    for (const QString& line : dialog.scopeSection()->contextLines())
        result["context"].push_back(str(line));
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        if (!dialog.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
        result["shot"] = str(*shot);
    }
    if (args.flag(QStringLiteral("save"))) {
        // The values come from the dialog and not from the form built above, which does not hold
        // what was set or picked since. The check repeats the rule of the "Speichern" button.
        const ScheduleTaskForm& values = dialog.form();
        if (!values.canSave())
            throw ZarnError(QStringLiteral("„Speichern“ ist gesperrt: Vorgangsnummer und Bezeichnung fehlen."));
        ScheduleTaskSave save;
        // apply() gets the number of existing tasks, the time in UTC and a fresh id. The id stored
        // in the end is read from save.task, since an edited task is to be found again under its
        // own.
        save.task = values.apply(projectId, static_cast<int>(tasks.size()), now.toUtc(),
                                 ZarnIdFactory::create(QStringLiteral("schedule-task")));
        save.scope = values.scope;
        save.predecessorId = values.predecessorId;
        save.relation = values.relation;
        save.lagWorkdays = values.lag;
        // The saved task is read back so that "saved" shows the stored record. A failure is turned
        // into a snack, and "saved" then stays null while the form is still reported.
        try {
            service.save(save);
            result["saved"] = taskJson(storedTask(repository, projectId, save.task.id).value());
        } catch (const ZarnError& failure) {
            snacks.push_back(str(QStringLiteral("Vorgang konnte nicht gespeichert werden: ") + failure.message()));
        }
    }
    return finish();
}

// The scope is read back from the repository, not taken from the caller, so "set" and "get" answer
// in the same way. The same items then go into contextFor(), so quantities and issues belong to
// exactly the scope listed.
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
    // The quantity from the bill can be absent and is then null, which differs from a measured
    // total of 0.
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
        // The first positional word is the command, so the items begin at the second. Without any
        // item an empty scope is stored, which clears the task's scope.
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
        // A QHash has no fixed order, so the ids are sorted first. The output then keeps the same
        // order from run to run and can be compared.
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

// The schedule PDF as the page's "PDF" files it: all tasks as "Bauzeitenplan", or with
// --lookahead the 14-day overview, against the newest baseline.
ordered_json schedulePdf(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("status-date"), QStringLiteral("by"), QStringLiteral("now")},
        {QStringLiteral("lookahead")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const StoredProject project = storedProject(projectId);
    // The override has to be in place before today() is asked for the key date below, and it is
    // held until the PDF is written.
    std::unique_ptr<ZarnClock::Override> clock;
    if (const std::optional<QString> now = args.option(QStringLiteral("now")))
        clock = std::make_unique<ZarnClock::Override>(momentWord(*now));
    ProjectScheduleRepository repository;
    ScheduleReportRun run;
    run.projectId = projectId;
    run.lookahead = args.flag(QStringLiteral("lookahead"));
    run.input.keyDate = args.option(QStringLiteral("status-date")) ? dayOption(args, QStringLiteral("status-date"))
                                                                   : ZarnClock::today();
    const QList<ScheduleTask> tasks = repository.listTasks(projectId);
    // The lookahead picks its tasks relative to the key date, so the date has to be settled
    // before. The same flag also decides the title here and the file name below.
    run.input.tasks = run.lookahead ? ScheduleCalculation::lookahead(tasks, run.input.keyDate) : tasks;
    // The baseline is optional: a project that was not frozen gives an empty one, and the report
    // is built without it.
    run.input.baseline = repository.latestBaseline(projectId);
    run.input.projectNumber = project.number;
    run.input.projectName = project.name;
    run.input.title = run.lookahead ? QStringLiteral("14-Tage-Terminübersicht") : QStringLiteral("Bauzeitenplan");
    ScheduleReportRun::Filed filed;
    // With --by the steps are done here one by one, because the author has to be put in before the
    // PDF is built. Without it ScheduleReportRun does the same job as a whole. Both fill the same
    // structure, so the page count below serves either way.
    if (const std::optional<QString> by = args.option(QStringLiteral("by"))) {
        // The named author in place of the user's name.
        const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("terminplan"));
        run.input.author = *by;
        const QString name = ScheduleReportPdf::fileName(project.number, run.lookahead, run.input.keyDate);
        filed = {ReportFiles::writeToProject(project.number, projectId, name, ScheduleReportPdf::build(kit, run.input)),
                 name + QStringLiteral(".pdf")};
    } else {
        filed = ScheduleReportRun::run(run);
    }
    // The filed PDF is opened again for its page count; if it cannot be opened, the path is still
    // reported with 0 pages.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(filed.path, PdfEngine::Use::reader);
    return {{"path", str(filed.path)}, {"fileName", str(filed.fileName)}, {"pages", pdf ? pdf->pageCount() : 0}};
}
} // namespace

// The material of "seed schedule": tasks around today (one ending yesterday, one today, a
// completed one), two milestones, three trades and one predecessor; with `cycle` also a loop
// between the first two tasks. Tasks already seeded stay as they are, so a later --cycle only
// adds the loop.
ordered_json probeSeedSchedule(const QString& projectId, bool cycle)
{
    // An unknown project stops the seeding before anything is written. This function stands
    // outside the unnamed namespace, so other files can call it.
    requireStoredProject(projectId);
    ProjectScheduleRepository repository;
    const QDate today = ZarnClock::today();
    // The days are offsets from today, so the material keeps its place around the day of the run:
    // R-01 with -10 and -1 ended yesterday, and a milestone has the same offset twice. The texts
    // are plain char pointers and are read as UTF-8 below, which the umlauts need.
    struct Seed {
        const char* code;
        const char* title;
        const char* trade;
        const char* responsible;
        const char* company;
        int startDays;
        int endDays;
        double progress;
        bool milestone;
        const char* notes;
    };
    const Seed seeds[] = {
        {"R-01", "Baustelle einrichten", "Rohbau", "Max Bauer", "Bau AG", -10, -1, 50, false, ""},
        {"R-02", "Bodenplatte betonieren", "Rohbau", "Max Bauer", "Bau AG", -3, 0, 20, false, ""},
        {"R-03", "Kellerwände mauern", "Rohbau", "Max Bauer", "Bau AG", -20, -5, 100, false, ""},
        {"E-01", "Elektro-Rohinstallation", "Elektro", "", "Strom GmbH", 3, 12, 0, false, ""},
        {"S-01", "Sanitär-Grundleitungen", "Sanitär", "Eva Rohr", "", 5, 15, 0, false, "Abstimmung Statik"},
        {"M-01", "Rohbau fertig", "", "Max Bauer", "", 20, 20, 0, true, ""},
        {"M-02", "Richtfest", "", "", "", 30, 30, 0, true, ""},
    };
    // Finds existing tasks by code, not by id, as the ids are created anew for each project. The
    // table is also extended while seeding, so the links can name tasks that are old or new.
    QHash<QString, QString> idOf;
    for (const ScheduleTask& task : repository.listTasks(projectId))
        idOf.insert(task.code, task.id);
    int written = 0;
    int sortOrder = 0;
    for (const Seed& seed : seeds) {
        // Counted up before the check for existing tasks, so each seed keeps its place whichever
        // of them are there already. E-01 is the fourth and gets 40 even if the three before it
        // are skipped.
        sortOrder += 10;
        const QString code = QString::fromUtf8(seed.code);
        if (idOf.contains(code))
            continue;
        ScheduleTask task;
        task.id = ZarnIdFactory::create(QStringLiteral("schedule-task"));
        task.projectId = projectId;
        task.code = code;
        task.title = QString::fromUtf8(seed.title);
        task.trade = QString::fromUtf8(seed.trade);
        task.responsible = QString::fromUtf8(seed.responsible);
        task.company = QString::fromUtf8(seed.company);
        task.startDate = today.addDays(seed.startDays);
        task.endDate = today.addDays(seed.endDays);
        task.progress = seed.progress;
        // The status is derived from the progress by the editor's own rule, so a seeded task does
        // not carry a status that the editor would have given otherwise.
        task.status = ScheduleTaskForm::statusFor(seed.progress);
        task.isMilestone = seed.milestone;
        task.notes = QString::fromUtf8(seed.notes);
        task.sortOrder = sortOrder;
        task.createdAt = ZarnClock::nowUtc();
        task.updatedAt = task.createdAt;
        repository.saveTask(task);
        idOf.insert(code, task.id);
        ++written;
        // R-01 stands before R-02 in the table, so its id is known by now, be it seeded or found.
        // The link is written only together with a new R-02; an existing one keeps the predecessor
        // it has.
        if (code == QLatin1String("R-02"))
            repository.replaceDependencyForSuccessor(idOf.value(QStringLiteral("R-01")), projectId, task.id);
    }
    // Makes R-02 the predecessor of R-01 as well, so together with the link from R-01 to R-02 each
    // waits for the other. Both ids are in the table at this point, even if this run wrote no
    // task.
    if (cycle)
        repository.replaceDependencyForSuccessor(idOf.value(QStringLiteral("R-02")), projectId,
                                                 idOf.value(QStringLiteral("R-01")));
    // The project becomes the active one of the stored workspace, so the main window opens it.
    const QString file = ZarnovaShellState::workspaceFile();
    // The stored workspace is loaded, changed and written back as a whole, so its other contents
    // are carried along. probeProject() comes before the id is made active, so that the active
    // project is one the workspace knows.
    ShellWorkspace workspace = loadProbeWorkspace(file);
    probeProject(workspace, projectId);
    workspace.activeProjectId = projectId;
    storeProbeWorkspace(workspace, file);
    // "written" counts the tasks of this run, while the other two are read from the database and
    // include what was there before. A second run gives 0 written with the same number of tasks.
    return {{"projectId", str(projectId)},
            {"written", written},
            {"tasks", repository.listTasks(projectId).size()},
            {"dependencies", repository.listDependencies(projectId).size()}};
}

// One entry covers all schedule subcommands, since schedule splits them by their first word; the
// PDF and the scope are commands of their own. The usage text is kept by hand and has to follow
// the option list in schedule. The seeding is not among these entries.
QList<ZarnToolCommand> probeScheduleCommands()
{
    return {
        {QStringLiteral("schedule"),
         QStringLiteral(
             "schedule save-task --project <id> [--id <id>] --code <code> --title <title> --start <day> "
             "--end <day> [--trade <t>] [--company <c>] [--progress <n>] [--status <s>] [--milestone] "
             "[--predecessor <id> [--relation FS|SS|FF|SF] [--lag <n>]] | delete-task <id> | baseline "
             "--project <id> [--by <name>] [--title <title>] | list --project <id> | calendar normalize <day> | "
             "calendar add <day> <n> | calendar duration <day> <day> | recalc --project <id> [--store] | "
             "check --project <id> --status-date <day> | rough --project <id> --start <day> [--takt <n>] "
             "[--building <name>]… [--trade 'code|name|company']… [--by <name>] [--store] | gantt --project <id> "
             "[--status-date <day>] [--scale day|week|month] [--by-trade] [--size <B>x<H>] [--theme light|dark] "
             "[--scroll <row>] [--shot <png>] | editor --project <id> [--task <code>] [--now <time>] "
             "[--set <key>=<value>]… [--scope lv:<id>,room:<id>,…] [--save] [--delete [--yes]] [--lock <text>] "
             "[--pick lv|places [--pick-search <text>] [--pick-shot <png>]] [--theme light|dark] [--shot <png>] | "
             "rough-dialog --project <id> [--now <time>] [--start <day>] [--takt <n>] [--building <name>]… "
             "[--create] [--theme light|dark] [--shot <png>]"),
         QStringLiteral("tasks, predecessors and baselines of a project's schedule, its calculation, check and rough "
                        "plan"),
         schedule},
        {QStringLiteral("schedule-pdf"),
         QStringLiteral("schedule-pdf --project <id> [--lookahead] [--status-date <day>] [--by <name>] [--now <time>]"),
         QStringLiteral("the schedule PDF with its bar chart, filed in the project's report folder"), schedulePdf},
        {QStringLiteral("scope"),
         QStringLiteral("scope set --project <id> --task <id> [lv:<id>|room:<id>|level:<id> …] | get --project <id> "
                        "--task <id> | summaries --project <id>"),
         QStringLiteral("the scope of a schedule task with its quantities, issues and the per-task counts"), scope},
    };
}
