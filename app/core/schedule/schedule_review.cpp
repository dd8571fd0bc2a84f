/*
 * Turns conflicts, tasks and a baseline into lists of display rows, with the texts and colours
 * already chosen. The builders share no state; each fills a new list in which a row's id is its
 * position, so ids repeat between lists and shift when the input changes, while taskId names the
 * task behind the row. Only the milestone list selects and sorts its tasks; the others give one
 * row per input item in input order. For the baseline comparison, the difference in days is worked
 * out first, then put into words and colours.
 */
#include "core/schedule/schedule_review.h"

#include "core/schedule/schedule_display.h"

#include <QHash>
#include <algorithm>

namespace {

QString codeAndTitle(const ScheduleTask& task)
{
    return task.code + QStringLiteral(" · ") + task.title;
}

QString responsibleOrOpen(const ScheduleTask& task)
{
    return task.responsible.isEmpty() ? QStringLiteral("Verantwortung offen") : task.responsible;
}

QString daySpan(const QDate& start, const QDate& end)
{
    return ScheduleDisplay::dateText(start) + QStringLiteral(" – ") + ScheduleDisplay::dateText(end);
}

} // namespace

namespace ScheduleReview {

// Any severity other than the two tested here, including an empty one, gets the info colour.
QColor severityColor(const QString& severity)
{
    if (severity == QLatin1String("critical"))
        return criticalColor;
    if (severity == QLatin1String("warning"))
        return warningColor;
    return infoColor;
}

QList<ScheduleReviewRow> findings(const QList<ScheduleConflict>& conflicts, const QList<ScheduleTask>& allTasks)
{
    // The pointers refer to elements of allTasks, so the index must not outlive this call. If two
    // tasks share an id, the later one replaces the earlier.
    QHash<QString, const ScheduleTask*> byId;
    byId.reserve(allTasks.size());
    for (const ScheduleTask& task : allTasks)
        byId.insert(task.id, &task);
    QList<ScheduleReviewRow> rows;
    rows.reserve(conflicts.size());
    for (const ScheduleConflict& conflict : conflicts) {
        ScheduleReviewRow row;
        row.id = QString::number(rows.size());
        row.lead = ScheduleReviewRow::Lead::finding;
        row.color = severityColor(conflict.severity);
        row.title = conflict.message;
        // An id with no task yields a null pointer; the row then keeps its default taskId and is
        // labelled as concerning the whole schedule.
        if (const ScheduleTask* task = byId.value(conflict.taskId)) {
            row.taskId = task->id;
            row.subtitle = codeAndTitle(*task);
        } else {
            row.subtitle = QStringLiteral("Terminplan");
        }
        rows.append(std::move(row));
    }
    return rows;
}

QList<ScheduleReviewRow> milestones(const QList<ScheduleTask>& allTasks)
{
    QList<const ScheduleTask*> chosen;
    for (const ScheduleTask& task : allTasks) {
        if (task.isMilestone)
            chosen.append(&task);
    }
    // The stable sort keeps milestones with the same start date in task order, so their rows do
    // not swap places between calls.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ScheduleTask* a, const ScheduleTask* b) { return a->startDate < b->startDate; });
    QList<ScheduleReviewRow> rows;
    rows.reserve(chosen.size());
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const ScheduleTask& task = *chosen[i];
        ScheduleReviewRow row;
        row.id = QString::number(i);
        row.taskId = task.id;
        row.lead = ScheduleReviewRow::Lead::milestone;
        row.leadText = ScheduleDisplay::dateText(task.startDate);
        row.color = ScheduleDisplay::milestoneColor;
        row.title = task.title;
        row.subtitle = task.code + QStringLiteral(" · ") + responsibleOrOpen(task);
        // The connecting line stops at both ends: of three milestones the first has it only below,
        // the second on both sides, the third only above. A single milestone has none.
        row.lineAbove = i > 0;
        row.lineBelow = i + 1 < chosen.size();
        rows.append(std::move(row));
    }
    return rows;
}

QList<ScheduleReviewRow> lookahead(const QList<ScheduleTask>& lookaheadTasks, const QDate& statusDate)
{
    QList<ScheduleReviewRow> rows;
    rows.reserve(lookaheadTasks.size());
    for (const ScheduleTask& task : lookaheadTasks) {
        ScheduleReviewRow row;
        row.id = QString::number(rows.size());
        row.taskId = task.id;
        row.lead = ScheduleReviewRow::Lead::dateBox;
        // Day and month are not padded, so 3 February gives "3.2.", unlike the full dates from
        // dateText.
        row.leadText = QStringLiteral("%1.%2.").arg(task.startDate.day()).arg(task.startDate.month());
        row.color = ScheduleDisplay::statusLabelColor(ScheduleDisplay::statusLabel(task, statusDate));
        row.title = codeAndTitle(task);
        QString subtitle = task.trade.isEmpty() ? QStringLiteral("Ohne Gewerk") : task.trade;
        if (!task.company.isEmpty())
            subtitle += QStringLiteral(" · ") + task.company;
        row.subtitle = subtitle + QStringLiteral(" · ") + responsibleOrOpen(task);
        row.trailing = daySpan(task.startDate, task.endDate);
        rows.append(std::move(row));
    }
    return rows;
}

// Compares end dates only, so a moved start with the same end gives 0. A baseline end of 10 March
// and a current end of 14 March give 4; an end on 8 March gives -2. None means the baseline has no
// item for the task.
std::optional<qint64> deviation(const ScheduleTask& task, const ScheduleBaseline& baseline)
{
    const auto item = baseline.items.constFind(task.id);
    if (item == baseline.items.constEnd())
        return std::nullopt;
    return item->endDate.daysTo(task.endDate);
}

QString deviationText(const std::optional<qint64>& days)
{
    if (!days)
        return QStringLiteral("–");
    if (*days == 0)
        return QStringLiteral("Im Soll");
    // Only the plus sign has to be added, as a negative number brings its own: 4 becomes "+4
    // Tage", -2 becomes "-2 Tage".
    return (*days > 0 ? QStringLiteral("+") : QString()) + QString::number(*days) + QStringLiteral(" Tage");
}

QList<ScheduleReviewRow> comparison(const QList<ScheduleTask>& filteredTasks, const ScheduleBaseline& baseline)
{
    QList<ScheduleReviewRow> rows;
    rows.reserve(filteredTasks.size());
    for (const ScheduleTask& task : filteredTasks) {
        ScheduleReviewRow row;
        row.id = QString::number(rows.size());
        row.taskId = task.id;
        row.lead = ScheduleReviewRow::Lead::code;
        row.leadText = task.code;
        row.title = task.title;
        const auto item = baseline.items.constFind(task.id);
        row.detail = item == baseline.items.constEnd()
                         ? QStringLiteral("Nicht im Basisplan")
                         : QStringLiteral("Basis ") + daySpan(item->startDate, item->endDate);
        row.trailing = QStringLiteral("Aktuell ") + daySpan(task.startDate, task.endDate);
        const std::optional<qint64> days = deviation(task, baseline);
        row.chip = deviationText(days);
        // A task absent from the baseline shares the on-time text colour, but the next line gives
        // it an invalid QColor as fill, which sets it apart from a task that is on time or early.
        row.chipText = days && *days > 0 ? lateText : onTimeText;
        row.chipFill = !days ? QColor() : *days > 0 ? lateFill : onTimeFill;
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace ScheduleReview
