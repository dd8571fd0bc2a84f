/*
 * Holds the values of one editor session between loading and saving, without storing anything
 * itself. A form starts from forNew or forTask, is changed through the setters or the public
 * fields, and ends in apply, which builds the record to save. The stored task kept in m_original
 * decides whether apply updates or creates, and which task is left out of the predecessor choices.
 * Setters correct only some values, so the pickers and apply settle the dates again. Scope,
 * predecessor, relation and lag are not part of the record apply returns; the caller has to take
 * them from the form.
 */
#include "core/schedule/schedule_task_form.h"

#include "core/schedule/schedule_calculation.h"

#include <QSet>
#include <algorithm>

namespace {

// These bounds limit only what the pickers offer. The setters do not check them, and a stored date
// outside them is loaded as it is.
const QDate firstPickable(2000, 1, 1);
const QDate lastPickable(2100, 1, 1);

// Pads to three digits but never cuts: 7 gives "T-007" and 1000 gives "T-1000".
QString codeNumber(qsizetype number)
{
    return QStringLiteral("T-") + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

} // namespace

ScheduleTaskForm ScheduleTaskForm::forNew(const QList<ScheduleTask>& tasks, const QDate& today)
{
    ScheduleTaskForm form;
    form.code = proposedCode(tasks);
    // The end is counted from the normalised start, not from today, so a weekend opening does not
    // shorten the task.
    form.start = ScheduleCalculation::normalizeWorkday(today);
    form.end = ScheduleCalculation::addWorkdays(form.start, 4);
    return form;
}

ScheduleTaskForm ScheduleTaskForm::forTask(const ScheduleTask& task, const QList<ScheduleDependency>& dependencies,
                                           const QList<ScheduleScopeItem>& scope)
{
    ScheduleTaskForm form;
    // Keeping the whole record makes isNew false and lets apply carry over the values the form has
    // no field for.
    form.m_original = task;
    form.code = task.code;
    form.title = task.title;
    form.trade = task.trade;
    form.responsible = task.responsible;
    form.company = task.company;
    form.notes = task.notes;
    form.start = task.startDate;
    form.end = task.endDate;
    form.progress = task.progress;
    form.milestone = task.isMilestone;
    form.actualStart = task.actualStart;
    form.actualEnd = task.actualEnd;
    form.scope = scope;
    // The dependencies come oldest first; the first one ending at the task counts.
    for (const ScheduleDependency& dependency : dependencies) {
        if (dependency.successorId != task.id)
            continue;
        form.predecessorId = dependency.predecessorId;
        form.relation = dependency.relation;
        form.lag = dependency.lagWorkdays;
        break;
    }
    return form;
}

// Counting starts after the number of tasks, so gaps are not filled: with T-001, T-002 and T-004
// it tries T-004, finds it taken and returns T-005. The code is only a proposal and reserves
// nothing.
QString ScheduleTaskForm::proposedCode(const QList<ScheduleTask>& tasks)
{
    QSet<QString> taken;
    for (const ScheduleTask& task : tasks)
        taken.insert(task.code);
    qsizetype number = tasks.size() + 1;
    while (taken.contains(codeNumber(number)))
        ++number;
    return codeNumber(number);
}

// Only a full 100 completes a task: 99.9 is still in progress.
QString ScheduleTaskForm::statusFor(double progress)
{
    if (progress >= 100.0)
        return QStringLiteral("completed");
    if (progress > 0.0)
        return QStringLiteral("in_progress");
    return QStringLiteral("planned");
}

QString ScheduleTaskForm::relationLabel(ScheduleRelation relation)
{
    switch (relation) {
    case ScheduleRelation::finishStart:
        return QStringLiteral("Ende – Anfang");
    case ScheduleRelation::startStart:
        return QStringLiteral("Anfang – Anfang");
    case ScheduleRelation::finishFinish:
        return QStringLiteral("Ende – Ende");
    case ScheduleRelation::startFinish:
        return QStringLiteral("Anfang – Ende");
    }
    // Reached only by a value outside the four enumerators. Without a default case, compilers can
    // warn when a new relation has no label.
    return {};
}

const QList<ScheduleRelation>& ScheduleTaskForm::relations()
{
    static const QList<ScheduleRelation> all = {ScheduleRelation::finishStart, ScheduleRelation::startStart,
                                                ScheduleRelation::finishFinish, ScheduleRelation::startFinish};
    return all;
}

// Trims as apply does, so a form that passes here saves a code and a title that are not empty.
// apply does not repeat the check.
bool ScheduleTaskForm::canSave() const
{
    return !code.trimmed().isEmpty() && !title.trimmed().isEmpty();
}

void ScheduleTaskForm::setStart(const QDate& day)
{
    start = day;
    // Only an end that would lie before the start moves. With an end on 5 March, a start of 10
    // March pulls it to 10 March, while a start of 1 March leaves it, so the duration changes.
    if (end < start)
        end = start;
}

void ScheduleTaskForm::setEnd(const QDate& day)
{
    end = day;
}

void ScheduleTaskForm::setMilestone(bool on)
{
    milestone = on;
    if (on)
        end = start;
}

void ScheduleTaskForm::setProgress(double value)
{
    progress = std::clamp(value, 0.0, 100.0);
}

void ScheduleTaskForm::setRelation(const std::optional<ScheduleRelation>& value)
{
    relation = value.value_or(ScheduleRelation::finishStart);
}

void ScheduleTaskForm::setLag(const std::optional<qint64>& value)
{
    lag = value.value_or(0);
}

void ScheduleTaskForm::setPredecessor(const std::optional<QString>& taskId)
{
    // The "Kein Vorgänger" choice carries an empty id. Storing it as null leaves one form of "no
    // predecessor"; relation and lag keep their values.
    predecessorId = taskId && !taskId->isEmpty() ? taskId : std::nullopt;
}

ScheduleTaskForm::Picker ScheduleTaskForm::startPicker() const
{
    return {firstPickable, start, lastPickable};
}

ScheduleTaskForm::Picker ScheduleTaskForm::endPicker() const
{
    // setEnd accepts a day before the start, so the shown day is raised to the first one on offer.
    return {start, std::max(end, start), lastPickable};
}

ScheduleTaskForm::Picker ScheduleTaskForm::actualStartPicker() const
{
    return {firstPickable, actualStart.value_or(start), lastPickable};
}

ScheduleTaskForm::Picker ScheduleTaskForm::actualEndPicker() const
{
    const QDate first = actualStart.value_or(firstPickable);
    // With an actual start on 20 May, no actual end and a planned end on 15 May, the picker shows
    // 20 May.
    return {first, std::max(actualEnd.value_or(end), first), lastPickable};
}

QList<qint64> ScheduleTaskForm::lagChoices() const
{
    QList<qint64> choices;
    for (qint64 value = -5; value <= 15; ++value)
        choices.append(value);
    // A lag of -8 goes before -5 and one of 30 after 15, so the list stays ascending and always
    // contains the current lag.
    if (lag < -5)
        choices.prepend(lag);
    else if (lag > 15)
        choices.append(lag);
    return choices;
}

QList<ScheduleTaskForm::Choice> ScheduleTaskForm::predecessorChoices(const QList<ScheduleTask>& tasks) const
{
    QList<Choice> choices = {{QString(), QStringLiteral("Kein Vorgänger")}};
    for (const ScheduleTask& task : tasks) {
        // A task cannot be its own predecessor. A new form has no original, so it offers every
        // task.
        if (m_original && task.id == m_original->id)
            continue;
        choices.append({task.id, task.code + QStringLiteral(" · ") + task.title});
    }
    return choices;
}

ScheduleTask ScheduleTaskForm::apply(const QString& projectId, int taskCount, const ZarnDateTime& now,
                                     const QString& newId) const
{
    ScheduleTask task;
    if (m_original) {
        // Starts from the stored record, so id, project, sort order and creation time survive;
        // newId, projectId and taskCount are ignored here.
        task = *m_original;
    } else {
        task.id = newId;
        task.projectId = projectId;
        // Steps of ten leave room between neighbours: with 7 tasks the new one gets 70.
        task.sortOrder = static_cast<qint64>(taskCount) * 10;
        task.createdAt = now;
    }
    task.code = code.trimmed();
    task.title = title.trimmed();
    task.trade = trade.trimmed();
    task.responsible = responsible.trimmed();
    task.company = company.trimmed();
    task.notes = notes.trimmed();
    task.startDate = start;
    // Needed although setMilestone aligns the dates: moving a milestone's start from 10 to 3 March
    // leaves the end field on 10 March.
    task.endDate = milestone ? start : end;
    task.actualStart = actualStart;
    task.actualEnd = actualEnd;
    task.progress = progress;
    task.status = statusFor(progress);
    task.isMilestone = milestone;
    task.updatedAt = now;
    return task;
}
