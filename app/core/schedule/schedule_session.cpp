/*
 * Holds one project's schedule in memory, filters and evaluates it for display, and starts the
 * database jobs that change it. The setters only alter the settings and emit changed with flags
 * for the part they touched. The jobs work on values copied when they start, and their answers
 * come back through callbacks. After a successful write the lists are not patched in place: load()
 * reads them again and replaces them together. A generation counter decides which load's answer
 * counts.
 */
#include "core/schedule/schedule_session.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/reports/schedule_report_pdf.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"

#include <QPointer>
#include <algorithm>

namespace {

constexpr int snackMs = 4000;

bool passesSearch(const ScheduleTask& task, const QString& needle)
{
    // An empty needle lets every task pass. The caller trims the needle, so a search of blanks
    // alone counts as empty too.
    if (needle.isEmpty())
        return true;
    // The four texts joined by blanks, as the search field's hint names them.
    const QString haystack =
        task.code + QLatin1Char(' ') + task.title + QLatin1Char(' ') + task.trade + QLatin1Char(' ') + task.responsible;
    return haystack.contains(needle, Qt::CaseInsensitive);
}

} // namespace

// The result of one load, carried from the job to the session as a single value so that the four
// parts are replaced together.
struct ScheduleSession::Loaded {
    QList<ScheduleTask> tasks;
    QList<ScheduleDependency> dependencies;
    std::optional<ScheduleBaseline> baseline;
    QHash<QString, ScheduleScopeSummary> summaries;
};

// These texts must match the labels of ScheduleDisplay::statusLabel, because filteredTasks
// compares the two as plain strings. The list is built on the first call and then shared.
const QStringList& ScheduleSession::statusChoices()
{
    static const QStringList choices{allStatuses, QStringLiteral("Geplant"), QStringLiteral("In Ausführung"),
                                     QStringLiteral("Überfällig"), QStringLiteral("Erledigt")};
    return choices;
}

ScheduleSession::ScheduleSession(ScheduleViewSettings settings, QObject* parent)
    : ScheduleSession(ZarnDatabase::instance(), std::move(settings), parent)
{
}

// Reads nothing yet: the first setProject or load does. Until that load ends, loading() answers
// true, since m_loading starts as true. A valid status date in the settings is kept, an invalid
// one becomes today.
ScheduleSession::ScheduleSession(ZarnDatabase& database, ScheduleViewSettings settings, QObject* parent)
    : QObject(parent), m_database(&database), m_guard([this](const QString& text) { say(text); }),
      m_settings(std::move(settings))
{
    if (!m_settings.statusDate.isValid())
        m_settings.statusDate = ZarnClock::today();
}

// Const because blocked() is const and the guard reports its text through here. The signal is a
// non-const member, hence the cast.
void ScheduleSession::say(const QString& text) const
{
    emit const_cast<ScheduleSession*>(this)->message(text, snackMs);
}

void ScheduleSession::change(ScheduleChanges what)
{
    emit changed(what);
}

void ScheduleSession::setProject(const QString& projectId)
{
    // The generation test lets the very first call through even for an empty id, which equals the
    // initial m_projectId. Without it that call would load nothing and loading() would stay true.
    if (projectId == m_projectId && m_generation > 0)
        return;
    m_projectId = projectId;
    // Emptied before the signal, so a listener repainting on it does not show the old project's
    // tasks under the new id.
    m_tasks.clear();
    m_dependencies.clear();
    m_baseline.reset();
    m_summaries.clear();
    change(ScheduleChange::project | ScheduleChange::data);
    load();
}

void ScheduleSession::load()
{
    // Numbers this load. If load 1 is still running when load 2 starts, the counter stands at 2,
    // so the answer carrying 1 is dropped whichever arrives first. This also covers two loads of
    // the same project.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_loadError.reset();
    change(ScheduleChange::loading);
    // Copies for the job, which must not read members that a later setProject may change while it
    // runs.
    const QString projectId = m_projectId;
    ZarnDatabase* database = m_database;
    ZarnAsync::run(
        this,
        [database, projectId] {
            ProjectScheduleRepository repository(*database);
            Loaded loaded;
            loaded.tasks = repository.listTasks(projectId);
            loaded.dependencies = repository.listDependencies(projectId);
            loaded.baseline = repository.latestBaseline(projectId);
            try {
                // Caught apart from the three reads above: a failure there ends the whole load, a
                // failure here leaves the tasks usable.
                loaded.summaries = ScheduleScopeRepository(*database).summaries(projectId);
            } catch (const std::exception&) {
                // Only the scope texts stay empty.
            }
            return loaded;
        },
        [this, generation](Loaded loaded) {
            // m_loading stays true here on purpose, because the newer load is still to answer and
            // will reset it.
            if (generation != m_generation)
                return;
            m_tasks = std::move(loaded.tasks);
            m_dependencies = std::move(loaded.dependencies);
            m_baseline = std::move(loaded.baseline);
            m_summaries = std::move(loaded.summaries);
            m_loading = false;
            change(ScheduleChange::loading | ScheduleChange::data);
        },
        [this, generation](std::exception_ptr error) {
            // Logged before the generation test, so the failure of an outdated load still reaches
            // the log although it changes nothing in the session.
            ErrorLog::reportUncaught(error);
            if (generation != m_generation)
                return;
            m_loading = false;
            // The lists stay as they were, hence no data flag: after a failed reload the tasks
            // read earlier remain, while after a project switch the lists are still empty.
            m_loadError = ZarnFailure::message(error);
            change(ScheduleChange::loading);
        });
}

// Hands out a copy, which stays valid when a later load replaces m_tasks.
const std::optional<ScheduleTask> ScheduleSession::task(const QString& taskId) const
{
    for (const ScheduleTask& task : m_tasks) {
        if (task.id == taskId)
            return task;
    }
    return std::nullopt;
}

void ScheduleSession::setView(int view)
{
    // A view outside 0 to 4 is ignored, and choosing the current one again emits nothing.
    if (view < 0 || view > 4 || view == m_settings.view)
        return;
    m_settings.view = view;
    change(ScheduleChange::view);
}

void ScheduleSession::setSearch(const QString& text)
{
    if (text == m_settings.search)
        return;
    m_settings.search = text;
    change(ScheduleChange::filters);
}

void ScheduleSession::setTradeFilter(const QString& trade)
{
    // An empty text means no restriction and is stored as the "all" choice, so comparisons
    // elsewhere need to know just one such value.
    const QString chosen = trade.isEmpty() ? allTrades : trade;
    if (chosen == m_settings.tradeFilter)
        return;
    m_settings.tradeFilter = chosen;
    change(ScheduleChange::filters);
}

void ScheduleSession::setStatusFilter(const QString& status)
{
    const QString chosen = status.isEmpty() ? allStatuses : status;
    if (chosen == m_settings.statusFilter)
        return;
    m_settings.statusFilter = chosen;
    change(ScheduleChange::filters);
}

void ScheduleSession::setStatusDate(const QDate& day)
{
    if (!day.isValid() || day == m_settings.statusDate)
        return;
    m_settings.statusDate = day;
    change(ScheduleChange::statusDate);
}

void ScheduleSession::setScale(std::optional<GanttScale> scale)
{
    if (scale == m_settings.scale)
        return;
    m_settings.scale = scale;
    change(ScheduleChange::chart);
}

void ScheduleSession::setColorByTrade(bool byTrade)
{
    if (byTrade == m_settings.colorByTrade)
        return;
    m_settings.colorByTrade = byTrade;
    change(ScheduleChange::chart);
}

QStringList ScheduleSession::trades() const
{
    return ScheduleDisplay::trades(m_tasks);
}

QString ScheduleSession::shownTradeFilter() const
{
    // The chosen trade may not occur in the current project. Display and filter then fall back to
    // all trades, but the setting itself is kept and takes effect again once a loaded project has
    // that trade.
    return trades().contains(m_settings.tradeFilter) ? m_settings.tradeFilter : allTrades;
}

QList<ScheduleTask> ScheduleSession::filteredTasks() const
{
    const QString trade = shownTradeFilter();
    const QString& status = m_settings.statusFilter;
    // Trimmed for the comparison alone; the settings keep the text as typed.
    const QString needle = m_settings.search.trimmed();
    QList<ScheduleTask> result;
    for (const ScheduleTask& task : m_tasks) {
        if (trade != allTrades && task.trade != trade)
            continue;
        // The label depends on the status date as well as on the task, so moving that date can
        // change which tasks pass this filter.
        if (status != allStatuses && ScheduleDisplay::statusLabel(task, m_settings.statusDate) != status)
            continue;
        if (!passesSearch(task, needle))
            continue;
        result.append(task);
    }
    return result;
}

ScheduleOverview ScheduleSession::overview() const
{
    ScheduleOverview overview;
    overview.filtered = filteredTasks();
    overview.findings = ScheduleCalculation::conflicts(m_tasks, m_dependencies, m_settings.statusDate);
    overview.lookahead = ScheduleCalculation::lookahead(m_tasks, m_settings.statusDate);
    ScheduleFigures& figures = overview.figures;
    figures.tasks = static_cast<int>(m_tasks.size());
    for (const ScheduleTask& task : m_tasks) {
        // Counted independently: a late milestone raises both figures.
        if (ScheduleDisplay::isLate(task, m_settings.statusDate))
            ++figures.overdue;
        if (task.isMilestone)
            ++figures.milestones;
    }
    // Taken from the same lists that views 2 and 4 turn into rows, so figures and lists agree
    // within one overview.
    figures.nextDays = static_cast<int>(overview.lookahead.size());
    figures.findings = static_cast<int>(overview.findings.size());
    return overview;
}

// Computes a whole overview on each call. A caller that also needs the lists should call
// overview() once and read its figures.
ScheduleFigures ScheduleSession::figures() const
{
    return overview().figures;
}

QList<ScheduleReviewRow> ScheduleSession::reviewRows(int view, const ScheduleOverview& overview) const
{
    switch (view) {
    case 1:
        // The comparison is the one view here that follows the filters; the other three cover the
        // whole project. Without a baseline it has no rows.
        return m_baseline ? ScheduleReview::comparison(overview.filtered, *m_baseline) : QList<ScheduleReviewRow>();
    case 2:
        return ScheduleReview::lookahead(overview.lookahead, m_settings.statusDate);
    case 3:
        return ScheduleReview::milestones(m_tasks);
    case 4:
        return ScheduleReview::findings(overview.findings, m_tasks);
    default:
        return {};
    }
}

std::optional<QString> ScheduleSession::lock() const
{
    return ScheduleEditGuard::lock(m_projectId);
}

bool ScheduleSession::blocked() const
{
    return m_guard.blocked(m_projectId);
}

void ScheduleSession::recalculate()
{
    if (blocked())
        return;
    const QString lead = QStringLiteral("Terminberechnung abgebrochen: ");
    QList<ScheduleTask> recalculated;
    try {
        // Runs before any job starts, so a calculation that throws stores nothing. The result does
        // not go into m_tasks; the new dates appear through the load after saving.
        recalculated = ScheduleCalculation::recalculate(m_tasks, m_dependencies);
    } catch (const std::exception&) {
        say(lead + ZarnFailure::message(std::current_exception()));
        return;
    }
    ZarnDatabase* database = m_database;
    ZarnAsync::run(
        this, [database, recalculated] { ProjectScheduleRepository(*database).saveCalculatedTasks(recalculated); },
        [this] {
            load();
            say(QStringLiteral("Abhängige Termine wurden neu berechnet."));
        },
        [this, lead](std::exception_ptr error) { say(lead + ZarnFailure::message(error)); });
}

void ScheduleSession::saveBaseline()
{
    if (blocked())
        return;
    const QString title = QStringLiteral("Basisplan ") + ScheduleDisplay::dateText(ZarnClock::today());
    ZarnDatabase* database = m_database;
    // The tasks are copied at the call, so the baseline freezes the plan as it was loaded then,
    // even if a load replaces m_tasks before the job runs. The title carries the clock's date, not
    // the status date.
    ZarnAsync::run(
        this,
        [database, projectId = m_projectId, tasks = m_tasks, title] {
            ProjectScheduleRepository(*database).createBaseline(CurrentUser::load(), projectId, tasks, title);
        },
        [this] {
            load();
            say(QStringLiteral("Unveränderbarer Basisplan wurde gespeichert."));
        },
        [this](std::exception_ptr error) {
            say(QStringLiteral("Basisplan konnte nicht gespeichert werden: ") + ZarnFailure::message(error));
        });
}

void ScheduleSession::openEditor(const std::optional<QString>& taskId, std::function<void(ScheduleEditorOpening)> show)
{
    if (blocked())
        return;
    std::optional<ScheduleTask> task;
    if (taskId) {
        // Looked up before the read, so an unknown id starts no job. The copy also keeps the task
        // available to the callback if a load replaces the lists meanwhile.
        task = this->task(*taskId);
        if (!task)
            return;
    }
    ZarnDatabase* database = m_database;
    struct Read {
        ScheduleTaskLists lists;
        QList<ScheduleScopeItem> scope;
    };
    ZarnAsync::run(
        this,
        [database, projectId = m_projectId, task] {
            ScheduleTaskService service(*database);
            Read read;
            read.lists = service.lists(projectId);
            if (task)
                read.scope = service.scopeOf(projectId, task->id);
            return read;
        },
        [this, task, show = std::move(show)](Read read) {
            ScheduleEditorOpening opening;
            opening.task = task;
            // The dependencies and, for a new task, the task list are those held when the answer
            // arrives, not those at the call.
            opening.form = task ? ScheduleTaskForm::forTask(*task, m_dependencies, read.scope)
                                : ScheduleTaskForm::forNew(m_tasks, ZarnClock::today());
            opening.lists = std::move(read.lists);
            // Reached after a successful read alone; a failed one is logged and the editor does
            // not open.
            show(std::move(opening));
        },
        [](std::exception_ptr error) { ErrorLog::reportUncaught(error); });
}

void ScheduleSession::saveTask(const ScheduleTaskForm& form)
{
    // An edited task keeps its id, building, sort order and creation time (the form knows it).
    ScheduleTaskSave save;
    save.task = form.apply(m_projectId, static_cast<int>(m_tasks.size()), ZarnClock::nowUtc(),
                           ZarnIdFactory::create(QStringLiteral("schedule-task")));
    save.scope = form.scope;
    save.predecessorId = form.predecessorId;
    save.relation = form.relation;
    save.lagWorkdays = form.lag;
    ZarnDatabase* database = m_database;
    // The record is complete before the job starts, so the job does not need the form, which is a
    // reference that may end with the caller. Task, scope and predecessor link go to the service
    // in one call.
    ZarnAsync::run(
        this, [database, save] { ScheduleTaskService(*database).save(save); }, [this] { load(); },
        [this](std::exception_ptr error) {
            say(QStringLiteral("Vorgang konnte nicht gespeichert werden: ") + ZarnFailure::message(error));
        });
}

void ScheduleSession::removeTask(const QString& taskId)
{
    if (blocked())
        return;
    ZarnDatabase* database = m_database;
    // The task stays in m_tasks until the load that follows the deletion has answered.
    ZarnAsync::run(
        this, [database, taskId] { ScheduleTaskService(*database).remove(taskId); }, [this] { load(); },
        [this](std::exception_ptr error) { say(ZarnFailure::message(error)); });
}

void ScheduleSession::prepareRoughPlan(const RoughPlanSource& source, std::function<void(RoughPlanForm)> show)
{
    if (blocked())
        return;
    // One loaded task whose code starts with "G-" is enough to count as an existing plan. The test
    // respects case and position: "G-12" matches, "g-12" and "12-G" do not.
    const bool planExists = std::any_of(m_tasks.begin(), m_tasks.end(), [](const ScheduleTask& task) {
        return task.code.startsWith(QLatin1String("G-"));
    });
    ZarnDatabase* database = m_database;
    // Shared by success and failure, so the dialog opens either way, with an empty participant
    // list after a failed read. It holds copies because source and show must outlast this call.
    const auto open = [source, planExists, show](const QList<ProjectCompany>& participants) {
        show(RoughPlanForm(participants, source, ZarnClock::today(), planExists));
    };
    ZarnAsync::run(
        this,
        [database, projectId = m_projectId] {
            return CompanyDirectoryRepository(*database).projectCompanies(projectId);
        },
        open,
        [open](std::exception_ptr error) {
            ErrorLog::reportUncaught(error);
            open({});
        });
}

void ScheduleSession::createRoughPlan(const RoughPlanForm& form)
{
    ZarnDatabase* database = m_database;
    // Kept apart because both the job and the message after it need the day.
    const QDate start = form.start();
    ZarnAsync::run(
        this,
        [database, projectId = m_projectId, buildings = form.selectedBuildings(), start, trades = form.trades(),
         takt = form.takt()] {
            RoughScheduleOptions options;
            options.taktWorkdays = takt;
            options.responsible = CurrentUser::load();
            options.newId = [](const QString& prefix) { return ZarnIdFactory::create(prefix); };
            // Built completely before anything is written: if building throws, replaceRoughPlan is
            // not reached and the stored tasks stay. The plan is returned so that the message can
            // describe it.
            RoughScheduleResult plan = RoughSchedule::build(buildings, projectId, start, trades, options);
            ProjectScheduleRepository(*database).replaceRoughPlan(projectId, plan.tasks, plan.dependencies);
            return plan;
        },
        [this, start](const RoughScheduleResult& plan) {
            load();
            // Emitted directly because say uses a fixed 4000 ms, and this message stays twice as
            // long.
            emit message(RoughPlanForm::createdMessage(plan, start), 8000);
        },
        [this](std::exception_ptr error) {
            say(QStringLiteral("Grobplan konnte nicht angelegt werden: ") + ZarnFailure::message(error));
        });
}

void ScheduleSession::exportPdf(const QString& projectNumber, const QString& projectName)
{
    const ScheduleOverview overview = this->overview();
    ScheduleReportRun run;
    run.projectId = m_projectId;
    run.lookahead = m_settings.view == 2;
    run.input.baseline = m_baseline;
    run.input.keyDate = m_settings.statusDate;
    run.input.projectName = projectName;
    run.input.projectNumber = projectNumber;
    // The view decides the content. With 40 tasks, 12 passing the filters and 5 in the lookahead,
    // view 2 prints the 5 and any other view the 12. The filters do not narrow the lookahead.
    run.input.tasks = run.lookahead ? overview.lookahead : overview.filtered;
    run.input.title = run.lookahead ? QStringLiteral("14-Tage-Terminübersicht") : QStringLiteral("Bauzeitenplan");
    const QString title = run.input.title;
    // The run is copied into the job, so later changes to the filters or lists do not reach the
    // report. No load follows, as the export leaves the session's lists unchanged.
    ZarnTask::run(
        this, [run] { return ScheduleReportRun::run(run); },
        [this, title](const ScheduleReportRun::Filed& filed) {
            emit pdfFiled(title + QStringLiteral(" gespeichert: ") + filed.path, filed.path);
        },
        [this](std::exception_ptr error) {
            say(QStringLiteral("PDF konnte nicht erstellt werden: ") + ZarnFailure::message(error));
        });
}
