#pragma once

#include "core/domain/schedule_records.h"
#include "core/schedule/schedule_calculation.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// One entry of a review list ("Termin-Check", "Meilensteine", "14 Tage", "Soll / Ist") as its
// delegate paints it.
struct ScheduleReviewRow {
    // What stands at the start of the entry.
    enum class Lead {
        finding,   // a warning triangle in `color`, the outline in `color` at 45 %
        dateBox,   // `leadText` (3.2.) in `color` on `color` at 12 %
        milestone, // `leadText` (the date) and the time line's diamond in `color`
        code,      // `leadText` (the code) in bold
    };

    QString id;     // the row's place in its list, unique within it
    QString taskId; // the task a tap opens; empty: the entry opens nothing
    Lead lead = Lead::code;
    QString leadText;
    QColor color;
    QString title;
    QString subtitle;
    QString detail;   // "Soll / Ist": the baseline's days or "Nicht im Basisplan"
    QString trailing; // the current days
    QString chip;     // "Soll / Ist": the deviation chip
    QColor chipText;
    QColor chipFill; // invalid: the theme's soft surface
    bool lineAbove = false;
    bool lineBelow = false;

    bool operator==(const ScheduleReviewRow&) const = default;
};

// The review views' rows, built from the page's lists on every rebuild; pure.
namespace ScheduleReview {

inline const QColor criticalColor{0xD9, 0x4A, 0x4A};
inline const QColor warningColor{0xE5, 0x9A, 0x19};
inline const QColor infoColor{0x14, 0x78, 0xD4};
inline const QColor lateText{0xD9, 0x4A, 0x4A};
inline const QColor lateFill{0xFF, 0xE9, 0xE9};
inline const QColor onTimeText{0x2F, 0x8B, 0x58};
inline const QColor onTimeFill{0xE8, 0xF5, 0xEC};

// "critical" #D94A4A, "warning" #E59A19, anything else #1478D4.
QColor severityColor(const QString& severity);

// One entry per finding in their order; subtitle code and title of its task, or "Terminplan".
QList<ScheduleReviewRow> findings(const QList<ScheduleConflict>& conflicts, const QList<ScheduleTask>& allTasks);
// The milestones of all tasks by start day (equal days keep task order), with the time line's
// pieces between the first and the last diamond.
QList<ScheduleReviewRow> milestones(const QList<ScheduleTask>& allTasks);
// The lookahead's tasks in its order.
QList<ScheduleReviewRow> lookahead(const QList<ScheduleTask>& lookaheadTasks, const QDate& statusDate);
// One row per filtered task against the baseline's items.
QList<ScheduleReviewRow> comparison(const QList<ScheduleTask>& filteredTasks, const ScheduleBaseline& baseline);

// Calendar days from the baseline's end to the current end; none without a baseline item.
std::optional<qint64> deviation(const ScheduleTask& task, const ScheduleBaseline& baseline);
// "–", "Im Soll", "+3 Tage", "-2 Tage".
QString deviationText(const std::optional<qint64>& days);

} // namespace ScheduleReview
