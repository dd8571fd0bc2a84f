#pragma once

#include "core/data/site_records/schedule_scope_repository.h"
#include "core/domain/schedule_records.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The time scale of the Gantt chart, in this order.
enum class GanttScale { day, week, month };

// "day", "week", "month".
QString name(GanttScale scale);
// None for any other text.
std::optional<GanttScale> parseGanttScale(const QString& text);

// The colours of the distinct trades of a project: sorted by character codes, case-sensitive, so a
// trade keeps its colour while filters change.
class GanttTradePalette {
public:
    GanttTradePalette() = default;
    explicit GanttTradePalette(const QList<ScheduleTask>& allTasks);

    // #7A8CA0 for an empty trade; a trade outside the project's list by the hash of its name.
    QColor color(const QString& trade) const;

private:
    QHash<QString, int> m_position;
};

// A run of consecutive days with the same key in a timeline header band.
struct GanttHeaderCell {
    // Where the cell's background comes from: the theme's soft surface or page colour, or the
    // status date's tint.
    enum class Fill { soft, page, status };

    double x = 0.0;
    double width = 0.0;
    QDate firstDay;
    int dayCount = 0;
    QString label;
    // Day scale: the weekday letter above the day number in `label`.
    QString weekday;
    Fill fill = Fill::soft;
    bool strong = false;    // extra bold (top band)
    bool centred = false;   // else left-aligned with a 4 px inset
    bool statusDay = false; // day scale: the number in red, heaviest weight

    bool operator==(const GanttHeaderCell&) const = default;
};

// The shown days of the chart and the width of one.
struct GanttRange {
    QDate first;
    QDate last;
    int dayCount = 0;
    double dayWidth = 0.0;

    double width() const { return dayCount * dayWidth; }
    bool operator==(const GanttRange&) const = default;
};

// One dependency arrow as drawn: the stroked polyline and the filled head.
struct GanttArrow {
    int fromRow = 0;
    int toRow = 0;
    QList<QPointF> points;
    QPolygonF head;

    QRectF bounds() const;
};

// A legend entry of the chart's toolbar.
struct GanttLegendEntry {
    QString label;
    QColor color;
};

// The pure rules of the schedule's displays: statuses and colours, the chart's scale, range,
// header, bar and arrow geometry, and the texts of its rows. The page's filters use the same.
namespace ScheduleDisplay {

inline constexpr double rowHeight = 44.0;
inline constexpr double headerHeight = 46.0;
inline constexpr double headerTopBand = 18.0;
inline constexpr double tableWidth = 500.0;
// Two 16 px margins, 2 px of frame border, the table and the 1 px divider.
inline constexpr double tableAndFrameWidth = 535.0;
inline constexpr int legendTradeLimit = 8;

inline const QColor completedColor{0x2F, 0x9B, 0x62};
inline const QColor lateColor{0xD9, 0x4A, 0x4A};
inline const QColor inProgressColor{0x14, 0x78, 0xD4};
inline const QColor plannedColor{0x5B, 0x7F, 0xA6};
inline const QColor milestoneColor{0x8A, 0x5B, 0xD1};
inline const QColor noTradeColor{0x7A, 0x8C, 0xA0};
inline const QColor statusTint{0xFD, 0xE2, 0xE2};

// "03.02.2025".
QString dateText(const QDate& day);

// Whole days from `a` to `b`, both taken as UTC midnights, truncated.
qint64 ganttDays(const QDate& a, const QDate& b);
bool sameDay(const QDate& a, const QDate& b);
// The ISO 8601 week number; the week belongs to the year of its Thursday.
int isoWeek(const QDate& day);
// year × 10000 + month × 100 + day of the Monday of the day's week.
int isoWeekKey(const QDate& day);

// "Erledigt", "Überfällig", "In Ausführung" or "Geplant", first match wins.
QString statusLabel(const ScheduleTask& task, const QDate& statusDate);
QColor statusLabelColor(const QString& label);
QColor statusColor(const ScheduleTask& task, const QDate& statusDate);
// Not completed and planned to end before the status date.
bool isLate(const ScheduleTask& task, const QDate& statusDate);
// "Alle Gewerke", then the distinct non-empty trades of the tasks in task order.
QStringList trades(const QList<ScheduleTask>& allTasks);
// The trade's colour among all tasks of the project.
QColor tradeColor(const QList<ScheduleTask>& allTasks, const QString& trade);
QColor barColor(const ScheduleTask& task, bool colorByTrade, const QDate& statusDate, const GanttTradePalette& palette);

// 22, 6 or 1.8 pixels per day.
double baseDayWidth(GanttScale scale);
// The chosen scale, else by the span over all tasks: over 400 days month, over 90 week, else day.
GanttScale effectiveScale(const std::optional<GanttScale>& chosen, const QList<ScheduleTask>& allTasks);
// The days shown for the tasks (not empty) and the width of a day, stretched to fill `available`.
GanttRange shownRange(const QList<ScheduleTask>& shownTasks, GanttScale scale, double available);

// The two bands of the timeline header over the range.
QList<GanttHeaderCell> headerTop(const GanttRange& range, GanttScale scale);
QList<GanttHeaderCell> headerBottom(const GanttRange& range, GanttScale scale, const QDate& statusDate);
QString monthName(int month);
QString shortMonthName(int month);

// x of the day's left edge.
double dayX(const QDate& first, const QDate& day, double dayWidth);
// A task's bar in row `row`: 24 px high, at least 6 px wide.
QRectF barRect(const ScheduleTask& task, int row, const QDate& first, double dayWidth);
// A milestone's 14 × 14 square before it is turned, centred on its start day and row.
QRectF milestoneRect(const ScheduleTask& task, int row, const QDate& first, double dayWidth);
// x of the status date's line (middle of its day), or none outside 0 … the range's width.
std::optional<double> statusLineX(const GanttRange& range, const QDate& statusDate);
// The arrow of a dependency between the shown rows, with its detour along the successor's row edge
// when the target does not lie at least 6 px right of the stub.
GanttArrow arrow(const ScheduleTask& predecessor, int predecessorRow, const ScheduleTask& successor, int successorRow,
                 ScheduleRelation relation, const QDate& first, double dayWidth);
// The arrows of the dependencies whose both ends are shown, in the dependencies' order.
std::vector<GanttArrow> arrows(const QList<ScheduleTask>& shownTasks, const QList<ScheduleDependency>& dependencies,
                               const QDate& first, double dayWidth);

// " · 2 LV · 1 Ort · 3 offen", or empty without a summary or without LV positions and places.
QString scopeText(const std::optional<ScheduleScopeSummary>& summary);
// The second line of a task row: "Meilenstein", else the trade or "Ohne Gewerk", " · ", the
// progress and " %"; then the scope text.
QString rowDetail(const ScheduleTask& task, const std::optional<ScheduleScopeSummary>& summary);
// The progress without decimals and " %".
QString progressText(double progress);
QString barTooltip(const ScheduleTask& task);
QString milestoneTooltip(const ScheduleTask& task);

// The toolbar's legend: the shown tasks' trades (sorted, at most 8) or the four statuses, then
// "Meilenstein".
QList<GanttLegendEntry> legend(const QList<ScheduleTask>& shownTasks, bool colorByTrade,
                               const GanttTradePalette& palette);

} // namespace ScheduleDisplay
