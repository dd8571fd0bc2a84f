/*
 * Maps schedule tasks and dependencies to database rows and back, and turns calendar days and
 * relation kinds into their stored texts. Days are written without a zone and times in UTC. On
 * reading, required columns pass through helpers that share one throwing function, while optional
 * ones fall back to a default or stay unset. Changes to a task are made on a copy, so the original
 * value is left as it was.
 */
#include "core/domain/schedule_records.h"

#include "core/data/zarn_row.h"
#include "core/util/zarn_error.h"

#include <QRegularExpression>

namespace {

// This array and the next run in parallel with the enum: code() indexes by the enum's value,
// parseScheduleRelation by the loop counter. A new kind must take the same position in all three
// and raise the loop's bound of 4.
const char* const relationCodes[] = {"FS", "SS", "FF", "SF"};
constexpr ScheduleRelation relations[] = {ScheduleRelation::finishStart, ScheduleRelation::startStart,
                                          ScheduleRelation::finishFinish, ScheduleRelation::startFinish};

// An unset day becomes an invalid QVariant, so the column holds null and not an empty text.
QVariant dayOrNull(const std::optional<QDate>& day)
{
    return day ? QVariant(scheduleDayText(*day)) : QVariant();
}

QString timeText(const ZarnDateTime& time)
{
    return time.toUtc().toIso8601();
}

// Being noreturn, it lets callers dereference their optional right after the check. The row's own
// id goes into the message to show which record failed.
[[noreturn]] void unreadable(const QString& what, const QVariantMap& row, const char* column)
{
    throw ZarnError(QStringLiteral("%1 %2 ist unlesbar: „%3“ fehlt oder ist ungültig.")
                        .arg(what, ZarnValue::text(row.value(QStringLiteral("id"))), QLatin1String(column)));
}

QString requiredText(const QString& what, const QVariantMap& row, const char* column)
{
    const std::optional<QString> value = ZarnValue::optText(row.value(QLatin1String(column)));
    if (!value)
        unreadable(what, row, column);
    return *value;
}

// parseScheduleDay returns none for empty text as well as for an impossible date, so both throw
// here.
QDate requiredDay(const QString& what, const QVariantMap& row, const char* column)
{
    const std::optional<QDate> day = parseScheduleDay(ZarnValue::text(row.value(QLatin1String(column))));
    if (!day)
        unreadable(what, row, column);
    return *day;
}

// Normalised to UTC on reading, which matches what timeText writes.
ZarnDateTime requiredTime(const QString& what, const QVariantMap& row, const char* column)
{
    const std::optional<ZarnDateTime> time = ZarnDateTime::parse(ZarnValue::text(row.value(QLatin1String(column))));
    if (!time)
        unreadable(what, row, column);
    return time->toUtc();
}

// Text that is no day reads as unset instead of throwing, so a malformed actual day does not block
// loading the task.
std::optional<QDate> optionalDay(const QVariantMap& row, const char* column)
{
    return parseScheduleDay(ZarnValue::text(row.value(QLatin1String(column))));
}

} // namespace

QString scheduleDayText(const QDate& day)
{
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

std::optional<QDate> parseScheduleDay(const QString& text)
{
    static const QRegularExpression plainDay(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Text of this shape is decided here alone: "2025-02-30" matches the pattern, fails isValid
    // and gives none without reaching the ISO parser. "2025-03-07T10:00:00Z" does not match and
    // goes on to it.
    if (const QRegularExpressionMatch m = plainDay.match(trimmed); m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!day.isValid())
            return std::nullopt;
        return day;
    }
    // A full ISO time written by an older writer: its own calendar day.
    if (const std::optional<ZarnDateTime> time = ZarnDateTime::parse(trimmed))
        return time->date();
    return std::nullopt;
}

QString code(ScheduleRelation relation)
{
    // The cast relies on the enumerators counting from 0 to 3 without gaps, as they do while none
    // has an explicit value.
    return QLatin1String(relationCodes[static_cast<int>(relation)]);
}

ScheduleRelation parseScheduleRelation(const QString& code)
{
    // The comparison is exact, so "ss" in lower case is unknown and ends as finishStart.
    for (int i = 0; i < 4; ++i) {
        if (code == QLatin1String(relationCodes[i]))
            return relations[i];
    }
    return ScheduleRelation::finishStart;
}

bool ScheduleTask::isCompleted() const
{
    // Either sign is enough: progress 100 with status "planned" counts as completed, and so does
    // status "completed" at 40 percent.
    return progress >= 100.0 || status == QLatin1String("completed");
}

ScheduleTask ScheduleTask::copyWith(const ScheduleTaskChanges& c) const
{
    // Starting from a full copy carries over the fields that the change set cannot name. After
    // that, an unset optional means "keep", while a set but empty text does overwrite, which is
    // how notes are emptied.
    ScheduleTask next = *this;
    if (c.code)
        next.code = *c.code;
    if (c.title)
        next.title = *c.title;
    if (c.trade)
        next.trade = *c.trade;
    if (c.responsible)
        next.responsible = *c.responsible;
    if (c.company)
        next.company = *c.company;
    if (c.startDate)
        next.startDate = *c.startDate;
    if (c.endDate)
        next.endDate = *c.endDate;
    if (c.actualStart)
        next.actualStart = c.actualStart;
    if (c.actualEnd)
        next.actualEnd = c.actualEnd;
    // An unset optional already means "keep", so removing a day needs its own flag. The flags must
    // be applied after the assignments above, or a day given in the same change set would survive
    // the clear.
    if (c.clearActualStart)
        next.actualStart.reset();
    if (c.clearActualEnd)
        next.actualEnd.reset();
    if (c.progress)
        next.progress = *c.progress;
    if (c.status)
        next.status = *c.status;
    if (c.isMilestone)
        next.isMilestone = *c.isMilestone;
    if (c.notes)
        next.notes = *c.notes;
    if (c.updatedAt)
        next.updatedAt = *c.updatedAt;
    return next;
}

QVariantMap ScheduleTask::toDatabaseMap() const
{
    // The keys are the column names that fromDatabaseMap reads, so a rename has to be made in
    // both. The milestone flag is stored as 1 or 0.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("code"), code},
        {QStringLiteral("title"), title},
        {QStringLiteral("trade"), trade},
        {QStringLiteral("building"), building},
        {QStringLiteral("responsible"), responsible},
        {QStringLiteral("company"), company},
        {QStringLiteral("start_date"), scheduleDayText(startDate)},
        {QStringLiteral("end_date"), scheduleDayText(endDate)},
        {QStringLiteral("actual_start"), dayOrNull(actualStart)},
        {QStringLiteral("actual_end"), dayOrNull(actualEnd)},
        {QStringLiteral("progress"), progress},
        {QStringLiteral("status"), status},
        {QStringLiteral("is_milestone"), isMilestone ? 1 : 0},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("sort_order"), sortOrder},
        {QStringLiteral("created_at"), timeText(createdAt)},
        {QStringLiteral("updated_at"), timeText(updatedAt)},
    };
}

ScheduleTask ScheduleTask::fromDatabaseMap(const QVariantMap& row)
{
    // The noun comes with its article because it opens the error sentence, as in "Der Vorgang 17
    // ist unlesbar".
    const QString what = QStringLiteral("Der Vorgang");
    ScheduleTask task;
    task.id = requiredText(what, row, "id");
    task.projectId = requiredText(what, row, "project_id");
    task.code = requiredText(what, row, "code");
    task.title = requiredText(what, row, "title");
    // These four texts bypass requiredText, so a missing one does not make the task unreadable.
    task.trade = ZarnValue::text(row.value(QStringLiteral("trade")));
    task.building = ZarnValue::text(row.value(QStringLiteral("building")));
    task.responsible = ZarnValue::text(row.value(QStringLiteral("responsible")));
    task.company = ZarnValue::text(row.value(QStringLiteral("company")));
    task.startDate = requiredDay(what, row, "start_date");
    task.endDate = requiredDay(what, row, "end_date");
    task.actualStart = optionalDay(row, "actual_start");
    task.actualEnd = optionalDay(row, "actual_end");
    task.progress = ZarnValue::real(row.value(QStringLiteral("progress")));
    task.status = ZarnValue::optText(row.value(QStringLiteral("status"))).value_or(QStringLiteral("planned"));
    // Only a stored 1 makes a milestone: an empty optional compares unequal to 1, and so does a 2.
    task.isMilestone = ZarnValue::optInt64(row.value(QStringLiteral("is_milestone"))) == 1;
    task.notes = ZarnValue::text(row.value(QStringLiteral("notes")));
    task.sortOrder = ZarnValue::int64(row.value(QStringLiteral("sort_order")));
    task.createdAt = requiredTime(what, row, "created_at");
    task.updatedAt = requiredTime(what, row, "updated_at");
    return task;
}

QVariantMap ScheduleDependency::toDatabaseMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("predecessor_id"), predecessorId},
        {QStringLiteral("successor_id"), successorId},
        {QStringLiteral("relation_type"), code(relation)},
        {QStringLiteral("lag_workdays"), lagWorkdays},
        {QStringLiteral("created_at"), timeText(createdAt)},
    };
}

ScheduleDependency ScheduleDependency::fromDatabaseMap(const QVariantMap& row)
{
    const QString what = QStringLiteral("Die Abhängigkeit");
    ScheduleDependency dependency;
    dependency.id = requiredText(what, row, "id");
    dependency.projectId = requiredText(what, row, "project_id");
    dependency.predecessorId = requiredText(what, row, "predecessor_id");
    dependency.successorId = requiredText(what, row, "successor_id");
    // An unknown relation does not throw, unlike a missing id. It becomes finishStart, so writing
    // the dependency back stores "FS" in its place.
    dependency.relation = parseScheduleRelation(ZarnValue::text(row.value(QStringLiteral("relation_type"))));
    dependency.lagWorkdays = ZarnValue::int64(row.value(QStringLiteral("lag_workdays")));
    dependency.createdAt = requiredTime(what, row, "created_at");
    return dependency;
}
