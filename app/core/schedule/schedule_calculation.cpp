/*
 * Computes workday dates and from them moves a schedule's tasks forward so that they respect their
 * dependencies. recalculate takes its order from topologicalOrder and then walks the tasks once,
 * so each task reads the dates its predecessors have already been moved to. The date constraints
 * go through shiftedWorkday, which reports a result before the calendar as none and one after it
 * as a throw. conflicts runs the same ordering only to learn whether a cycle exists, and lookahead
 * filters and sorts without changing dates.
 */
#include "core/schedule/schedule_calculation.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The range a stored day ("YYYY-MM-DD") can hold.
const qint64 firstStorableDay = QDate(1, 1, 1).toJulianDay();
const qint64 lastStorableDay = QDate(9999, 12, 31).toJulianDay();

// A task longer than this counts as this long, which bounds the end computation.
constexpr qint64 longestTaskWorkdays = 100000;

// Qt numbers Monday 1 to Sunday 7 and gives 0 for an invalid date, which would pass as a workday
// here, so the callers test validity first.
bool isCalendarWorkday(const QDate& day)
{
    return day.dayOfWeek() <= 5;
}

[[noreturn]] void throwAfterCalendar()
{
    throw ZarnError(QStringLiteral("Ein berechneter Termin liegt nach dem 31.12.9999."));
}

[[noreturn]] void throwBeforeCalendar()
{
    throw ZarnError(QStringLiteral("Ein berechneter Termin liegt vor dem 01.01.0001."));
}

// The workday count steps from the day; none for no day or when the result lies before the
// first storable day, a throw when it lies after the last. Whole weeks hold five workdays each, so they are
// taken in one jump and only the remainder is stepped: the same day as stepping one by one.
std::optional<QDate> shiftedWorkday(const QDate& day, qint64 count)
{
    if (!day.isValid())
        return std::nullopt;
    // Zero steps still land on a workday: a Saturday becomes the following Monday.
    if (count == 0)
        return ScheduleCalculation::normalizeWorkday(day);
    // Comparing the count with the calendar days left comes before any arithmetic, so that for a
    // day inside the range a huge lag can overflow neither the negation nor the multiplication by
    // 7 below.
    const qint64 from = day.toJulianDay();
    // Every workday step moves at least one calendar day.
    if (count > 0 && count > lastStorableDay - from)
        throwAfterCalendar();
    // None instead of a throw, because recalculate simply ignores a constraint this early, while
    // addWorkdays turns it into an error.
    if (count < 0 && count < firstStorableDay - from)
        return std::nullopt;
    const qint64 direction = count > 0 ? 1 : -1;
    const qint64 steps = count > 0 ? count : -count;
    // The minus one leaves 1 to 5 steps, never 0, so the loop ends on a workday. Saturday plus 5
    // gives 0 weeks and 5 steps, ending on Friday; dividing 5 by 5 would jump a week and stop on a
    // Saturday.
    const qint64 weeks = (steps - 1) / 5;
    qint64 left = steps - 5 * weeks;
    QDate result = day.addDays(direction * 7 * weeks);
    while (left > 0) {
        result = result.addDays(direction);
        if (isCalendarWorkday(result))
            --left;
    }
    // Needed besides the first check, which ignored weekends: the skipped days can still carry the
    // result past the end.
    if (result.toJulianDay() > lastStorableDay)
        throwAfterCalendar();
    if (result.toJulianDay() < firstStorableDay)
        return std::nullopt;
    return result;
}

qint64 lagPlusOneSaturated(qint64 value)
{
    // Adding one to the largest value would be undefined signed overflow. Kept at the maximum, the
    // count is rejected by shiftedWorkday as lying after the calendar.
    return value < std::numeric_limits<qint64>::max() ? value + 1 : value;
}

} // namespace

ScheduleCycleError::ScheduleCycleError()
    : ZarnError(QStringLiteral("Der Terminplan enthält einen Abhängigkeitszyklus."))
{
}

QDate ScheduleCalculation::normalizeWorkday(const QDate& day)
{
    if (!day.isValid())
        return day;
    QDate result = day;
    while (!isCalendarWorkday(result))
        result = result.addDays(1);
    if (result.toJulianDay() > lastStorableDay)
        throwAfterCalendar();
    return result;
}

QDate ScheduleCalculation::normalizeWorkday(const ZarnDateTime& moment)
{
    return normalizeWorkday(moment.toLocal().date());
}

QDate ScheduleCalculation::addWorkdays(const QDate& day, qint64 count)
{
    if (!day.isValid())
        return day;
    // An invalid day has already returned above, so none can only mean a result before the first
    // storable day.
    const std::optional<QDate> result = shiftedWorkday(day, count);
    if (!result)
        throwBeforeCalendar();
    return *result;
}

qint64 ScheduleCalculation::workdayDuration(const QDate& start, const QDate& end)
{
    if (!start.isValid() || !end.isValid() || end < start)
        return 0;
    // Both ends count, hence the plus one. Thursday to the Tuesday twelve days later is 13 days:
    // one whole week gives 5 workdays, and the remaining six days from Thursday to Tuesday give 4
    // more, 9 in all.
    const qint64 days = start.daysTo(end) + 1;
    const qint64 weeks = days / 7;
    qint64 count = 5 * weeks;
    QDate day = start.addDays(7 * weeks);
    for (qint64 i = 0; i < days % 7; ++i, day = day.addDays(1)) {
        if (isCalendarWorkday(day))
            ++count;
    }
    return count;
}

QStringList ScheduleCalculation::topologicalOrder(const QList<ScheduleTask>& tasks,
                                                  const QList<ScheduleDependency>& dependencies)
{
    // Each distinct id gets a dense index in order of first occurrence, so the counting below
    // works on plain vectors.
    QStringList ids;
    QHash<QString, qsizetype> indexOf;
    for (const ScheduleTask& task : tasks) {
        if (!indexOf.contains(task.id)) {
            indexOf.insert(task.id, ids.size());
            ids.append(task.id);
        }
    }
    std::vector<qsizetype> inDegree(size_t(ids.size()), 0);
    std::vector<std::vector<qsizetype>> successors(size_t(ids.size()));
    for (const ScheduleDependency& dependency : dependencies) {
        const auto predecessor = indexOf.constFind(dependency.predecessorId);
        const auto successor = indexOf.constFind(dependency.successorId);
        if (predecessor == indexOf.constEnd() || successor == indexOf.constEnd())
            continue;
        // A dependency listed twice counts twice here and is also stored twice as a successor, so
        // the count still comes down to zero. A task depending on itself never reaches zero and is
        // reported as a cycle.
        ++inDegree[size_t(*successor)];
        successors[size_t(*predecessor)].push_back(*successor);
    }
    // A plain vector with a moving front is the FIFO queue: every id enters it at most once.
    std::vector<qsizetype> queue;
    queue.reserve(size_t(ids.size()));
    // Seeding in task order is what makes the result repeatable for tasks that do not depend on
    // each other.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (inDegree[size_t(i)] == 0)
            queue.push_back(i);
    }
    QStringList order;
    order.reserve(ids.size());
    for (size_t front = 0; front < queue.size(); ++front) {
        const qsizetype current = queue[front];
        order.append(ids.at(current));
        for (const qsizetype next : successors[size_t(current)]) {
            if (--inDegree[size_t(next)] == 0)
                queue.push_back(next);
        }
    }
    // Tasks on a cycle, and those behind one, never reach zero and are missing from the order.
    if (order.size() != ids.size())
        throw ScheduleCycleError();
    return order;
}

QList<ScheduleTask> ScheduleCalculation::recalculate(const QList<ScheduleTask>& tasks,
                                                     const QList<ScheduleDependency>& dependencies)
{
    // Must come first: the loop below relies on predecessors being finished before their
    // successors.
    const QStringList order = topologicalOrder(tasks, dependencies);

    QList<ScheduleTask> result;
    QHash<QString, qsizetype> positionOf;
    for (const ScheduleTask& task : tasks) {
        const auto known = positionOf.constFind(task.id);
        if (known != positionOf.constEnd()) {
            result[*known] = task;
        } else {
            positionOf.insert(task.id, result.size());
            result.append(task);
        }
    }
    QHash<QString, QList<qsizetype>> dependenciesOf;
    // Grouped by successor, so each task finds its incoming constraints without scanning the whole
    // list.
    for (qsizetype i = 0; i < dependencies.size(); ++i)
        dependenciesOf[dependencies.at(i).successorId].append(i);

    for (const QString& id : order) {
        const ScheduleTask& task = result.at(positionOf.value(id));
        // A weekend start becomes later than the stored one and so counts as a move below.
        // Saturday to Tuesday has 2 workdays and becomes Monday to Tuesday.
        QDate startCandidate = normalizeWorkday(task.startDate);
        QDate endCandidate = task.endDate;
        // The lower bound of 1 covers a task lying wholly on a weekend, whose duration is 0;
        // without it the offset of duration minus one would turn negative.
        const qint64 duration = task.isMilestone ? 0
                                                 : std::clamp<qint64>(workdayDuration(task.startDate, task.endDate), 1,
                                                                      longestTaskWorkdays);
        // Constraints only push later, so the latest one wins and their order does not matter.
        const auto raise = [](QDate& candidate, const std::optional<QDate>& constraint) {
            if (constraint && *constraint > candidate)
                candidate = *constraint;
        };
        for (const qsizetype d : dependenciesOf.value(id)) {
            const ScheduleDependency& dependency = dependencies.at(d);
            const auto predecessorAt = positionOf.constFind(dependency.predecessorId);
            if (predecessorAt == positionOf.constEnd())
                continue;
            const ScheduleTask& predecessor = result.at(*predecessorAt);
            const qint64 lag = dependency.lagWorkdays;
            switch (dependency.relation) {
            case ScheduleRelation::finishStart:
                // The successor starts on the workday after the predecessor's end, hence lag plus
                // one. After a Friday end, lag 0 gives Monday and lag 2 gives Wednesday; lag -1
                // gives that same Friday.
                raise(startCandidate, shiftedWorkday(predecessor.endDate, lagPlusOneSaturated(lag)));
                break;
            case ScheduleRelation::startStart:
                raise(startCandidate, shiftedWorkday(predecessor.startDate, lag));
                break;
            case ScheduleRelation::finishFinish:
                raise(endCandidate, shiftedWorkday(predecessor.endDate, lag));
                break;
            case ScheduleRelation::startFinish:
                raise(endCandidate, shiftedWorkday(predecessor.startDate, lag));
                break;
            }
        }

        QDate start;
        QDate end;
        if (task.isMilestone) {
            start = end = startCandidate;
        } else if (startCandidate > task.startDate) {
            start = startCandidate;
            // The start day is itself one of the workdays: three days from Thursday end on Monday,
            // two steps later.
            end = addWorkdays(startCandidate, duration - 1);
        } else if (endCandidate > task.endDate) {
            end = endCandidate;
            // Here the end is fixed and the start is counted back to keep the duration: three days
            // ending on Tuesday start on Friday.
            start = addWorkdays(endCandidate, 1 - duration);
        } else {
            start = startCandidate;
            end = task.endDate;
        }
        ScheduleTask moved = task;
        moved.startDate = start;
        moved.endDate = end;
        // Written back at once, because tasks later in the order read these dates as their
        // predecessor's.
        result[positionOf.value(id)] = std::move(moved);
    }
    return result;
}

QList<ScheduleConflict> ScheduleCalculation::conflicts(const QList<ScheduleTask>& tasks,
                                                       const QList<ScheduleDependency>& dependencies,
                                                       const QDate& referenceDay)
{
    QList<ScheduleConflict> findings;
    try {
        // Only the exception matters; the order is dropped, and the checks per task still run when
        // there is a cycle.
        topologicalOrder(tasks, dependencies);
    } catch (const ScheduleCycleError& cycle) {
        findings.append({QString(), cycle.message(), QStringLiteral("critical")});
    }

    QSet<QString> successorIds;
    for (const ScheduleDependency& dependency : dependencies)
        successorIds.insert(dependency.successorId);
    QDate earliestStart;
    // Tasks starting on this earliest day are allowed to have no predecessor.
    for (const ScheduleTask& task : tasks) {
        if (!earliestStart.isValid() || task.startDate < earliestStart)
            earliestStart = task.startDate;
    }

    for (const ScheduleTask& task : tasks) {
        if (task.responsible.trimmed().isEmpty())
            findings.append({task.id, QStringLiteral("Verantwortliche Person fehlt."), QStringLiteral("warning")});
        if (!task.isMilestone && !successorIds.contains(task.id) && tasks.size() > 1 && task.startDate != earliestStart)
            findings.append({task.id, QStringLiteral("Keine Vorgängerbeziehung hinterlegt."), QStringLiteral("info")});
        // A task ending on the reference day itself is not yet overdue.
        if (task.progress < 100.0 && task.status != QLatin1String("completed") && task.endDate < referenceDay)
            findings.append({task.id, QStringLiteral("Vorgang ist überfällig."), QStringLiteral("critical")});
        if (task.progress > 0.0 && !task.actualStart)
            findings.append(
                {task.id, QStringLiteral("Fortschritt ohne tatsächlichen Beginn."), QStringLiteral("warning")});
    }
    return findings;
}

QList<ScheduleTask> ScheduleCalculation::lookahead(const QList<ScheduleTask>& tasks, const QDate& referenceDay)
{
    const QDate windowStart = referenceDay;
    const QDate windowEnd = referenceDay.addDays(14);
    QList<ScheduleTask> window;
    for (const ScheduleTask& task : tasks) {
        // Keeps tasks that overlap the window, both edges included: with 1 June as reference, one
        // ending on 1 June and one starting on 15 June both stay.
        if (!task.isCompleted() && !(task.endDate < windowStart) && !(task.startDate > windowEnd))
            window.append(task);
    }
    // Tasks equal in start, sort order and code keep their input order.
    std::stable_sort(window.begin(), window.end(), [](const ScheduleTask& a, const ScheduleTask& b) {
        if (a.startDate != b.startDate)
            return a.startDate < b.startDate;
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.code < b.code;
    });
    return window;
}
