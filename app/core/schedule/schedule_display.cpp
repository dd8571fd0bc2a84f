/*
 * Turns tasks and dependencies into what a Gantt chart draws: header cells, bar and milestone
 * rectangles, arrows, colours and German texts. effectiveScale picks a scale, shownRange derives
 * the first day, the day count and the pixels per day from it, and dayX converts dates to x
 * positions with those values. Bars, arrows and the status line therefore only line up when they
 * are given the same first day and day width. Vertically, a row is a task's index in the shown
 * list times the row height. The functions keep no state between calls; trade colours come from a
 * palette built once and passed in.
 */
#include "core/schedule/schedule_display.h"

#include "core/util/fnv64.h"

#include <algorithm>
#include <cmath>

namespace {

const QString allTrades = QStringLiteral("Alle Gewerke");

// The order matters: trades pick their colour by index, so reordering or inserting entries
// recolours existing charts.
const QColor tradePalette[] = {QColor(0x14, 0x78, 0xD4), QColor(0x2F, 0x9B, 0x62), QColor(0xE5, 0x9A, 0x19),
                               QColor(0x8A, 0x5B, 0xD1), QColor(0x14, 0xA3, 0xA3), QColor(0xC2, 0x41, 0x0C),
                               QColor(0x5B, 0x6C, 0xD1), QColor(0xB5, 0x47, 0x8A), QColor(0x6B, 0x8E, 0x23),
                               QColor(0x0E, 0x74, 0x90)};
constexpr int paletteSize = static_cast<int>(std::size(tradePalette));

// The distinct non-empty trades in task order.
QStringList distinctTrades(const QList<ScheduleTask>& tasks)
{
    // The list keeps the order of first occurrence, the set only answers quickly whether a trade
    // was seen.
    QStringList result;
    QSet<QString> seen;
    for (const ScheduleTask& task : tasks) {
        if (task.trade.isEmpty() || seen.contains(task.trade))
            continue;
        seen.insert(task.trade);
        result.append(task.trade);
    }
    return result;
}

// Sorted by UTF-16 code units, case-sensitive.
void sortByCodes(QStringList& list)
{
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a < b; });
}

// Walks the range's days and joins consecutive days of the same key into one cell.
template <typename Key> QList<GanttHeaderCell> groups(const GanttRange& range, Key key)
{
    QList<GanttHeaderCell> cells;
    // The starting value is never compared, since the empty list opens the first cell on its own.
    qint64 lastKey = 0;
    for (int i = 0; i < range.dayCount; ++i) {
        const QDate day = range.first.addDays(i);
        // Only neighbouring days are compared, so a key has to change at each boundary but need
        // not be consecutive. Five days from 30 January at 6 px, keyed by month, give a cell of 2
        // days at x 0 with width 12 and one of 3 days at x 12 with width 18.
        const qint64 k = key(day);
        if (cells.isEmpty() || k != lastKey) {
            GanttHeaderCell cell;
            cell.x = i * range.dayWidth;
            cell.firstDay = day;
            cells.append(cell);
            lastKey = k;
        }
        GanttHeaderCell& cell = cells.last();
        ++cell.dayCount;
        cell.width = cell.dayCount * range.dayWidth;
    }
    return cells;
}

// The predecessor's side of an arrow: relations named after its finish leave at its end, the
// others at its start.
bool leavesEnd(ScheduleRelation relation)
{
    return relation == ScheduleRelation::finishStart || relation == ScheduleRelation::finishFinish;
}

// The successor's side, independent of the other: a start-finish arrow leaves a start and enters
// an end.
bool entersEnd(ScheduleRelation relation)
{
    return relation == ScheduleRelation::finishFinish || relation == ScheduleRelation::startFinish;
}

// Where an arrow touches the task: its end (after its last day) or its start; a milestone 7 px
// right or left of the diamond's centre.
double arrowX(const ScheduleTask& task, bool atEnd, const QDate& first, double dayWidth)
{
    // A milestone is drawn in the middle of its day. The 7 px are half the width of milestoneRect,
    // so the arrow meets the diamond's tip; change both together.
    const double half = dayWidth / 2.0;
    if (task.isMilestone)
        return ScheduleDisplay::dayX(first, task.startDate, dayWidth) + half + (atEnd ? 7.0 : -7.0);
    // dayX gives the left edge of a day, so the end needs one more day width to lie behind the
    // last day.
    return atEnd ? ScheduleDisplay::dayX(first, task.endDate, dayWidth) + dayWidth
                 : ScheduleDisplay::dayX(first, task.startDate, dayWidth);
}

} // namespace

QString name(GanttScale scale)
{
    switch (scale) {
    case GanttScale::day:
        return QStringLiteral("day");
    case GanttScale::week:
        return QStringLiteral("week");
    case GanttScale::month:
        return QStringLiteral("month");
    }
    return {};
}

std::optional<GanttScale> parseGanttScale(const QString& text)
{
    // Compares with the output of name, so both directions stay in step when a text changes. The
    // match is exact and case-sensitive.
    for (GanttScale scale : {GanttScale::day, GanttScale::week, GanttScale::month})
        if (text == name(scale))
            return scale;
    return std::nullopt;
}

GanttTradePalette::GanttTradePalette(const QList<ScheduleTask>& allTasks)
{
    // Sorting makes the colours independent of the task order. A new trade still shifts the colour
    // of those sorted after it, and the eleventh trade shares the first colour again.
    QStringList sorted = distinctTrades(allTasks);
    sortByCodes(sorted);
    m_position.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        m_position.insert(sorted.at(i), static_cast<int>(i));
}

QColor GanttTradePalette::color(const QString& trade) const
{
    if (trade.isEmpty())
        return ScheduleDisplay::noTradeColor;
    // A trade that was not among the tasks the palette was built from falls through to a hash of
    // its name, which gives it the same colour on each call.
    const auto found = m_position.constFind(trade);
    if (found != m_position.constEnd())
        return tradePalette[*found % paletteSize];
    // FNV-1a 32 is unsigned, so its value is its own absolute value.
    const quint32 hash = fnv1a32Hex(trade).toUInt(nullptr, 16);
    return tradePalette[hash % paletteSize];
}

QRectF GanttArrow::bounds() const
{
    QRectF box = head.boundingRect();
    for (const QPointF& point : points)
        box = box.united(QRectF(point, QSizeF(0.0, 0.0)));
    return box;
}

namespace ScheduleDisplay {

QString dateText(const QDate& day)
{
    int year = 0, month = 0, date = 0;
    day.getDate(&year, &month, &date);
    // The digits below need exactly four year digits to fill the fixed ten characters; invalid
    // days and other years go through Qt's formatter.
    if (!day.isValid() || year < 1000 || year > 9999)
        return day.toString(QStringLiteral("dd.MM.yyyy"));
    // Two texts for every row of the chart: the digits straight, not through the calendar's formatter.
    const auto digit = [](int value) { return QChar(u'0' + value); };
    // Each place is cut out by division and remainder: 2025 gives 2025 / 1000 = 2, 2025 / 100 % 10
    // = 0, 2025 / 10 % 10 = 2 and 2025 % 10 = 5.
    const QChar text[10] = {digit(date / 10),   digit(date % 10),       u'.',
                            digit(month / 10),  digit(month % 10),      u'.',
                            digit(year / 1000), digit(year / 100 % 10), digit(year / 10 % 10),
                            digit(year % 10)};
    return QString(text, 10);
}

// Signed, and negative when b lies before a. The end day is not counted, so callers that want both
// ends add one.
qint64 ganttDays(const QDate& a, const QDate& b)
{
    return a.daysTo(b);
}

bool sameDay(const QDate& a, const QDate& b)
{
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

int isoWeek(const QDate& day)
{
    // An ISO week belongs to the year of its Thursday, and 4 January always lies in week 1.
    // Friday, 1 January 2027 has its Thursday on 31 December 2026; the first Thursday of 2026 is 1
    // January, 364 days earlier, so the result is 364 / 7 + 1 = 53.
    const QDate thursday = day.addDays(4 - day.dayOfWeek());
    const QDate january4(thursday.year(), 1, 4);
    const QDate firstThursday = january4.addDays(-(january4.dayOfWeek() - 4));
    return static_cast<int>(firstThursday.daysTo(thursday) / 7) + 1;
}

int isoWeekKey(const QDate& day)
{
    // The week's Monday written as one number, so days share a key across New Year: 1 January 2027
    // gives 20261228, just as 28 December 2026 does. A bare week number would repeat every year.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return monday.year() * 10000 + monday.month() * 100 + monday.day();
}

QString statusLabel(const ScheduleTask& task, const QDate& statusDate)
{
    // The order of the tests sets the precedence: completed beats overdue, and overdue beats in
    // progress, so a late task at 50 % reads as overdue. Ending on the status date is not late.
    if (task.isCompleted())
        return QStringLiteral("Erledigt");
    if (task.endDate < statusDate)
        return QStringLiteral("Überfällig");
    if (task.progress > 0)
        return QStringLiteral("In Ausführung");
    return QStringLiteral("Geplant");
}

QColor statusLabelColor(const QString& label)
{
    // The label text itself is the key, so it has to match statusLabel and the legend letter for
    // letter; any other text gets the colour for planned.
    if (label == QLatin1String("Erledigt"))
        return completedColor;
    if (label == QStringLiteral("Überfällig"))
        return lateColor;
    if (label == QStringLiteral("In Ausführung"))
        return inProgressColor;
    return plannedColor;
}

QColor statusColor(const ScheduleTask& task, const QDate& statusDate)
{
    return statusLabelColor(statusLabel(task, statusDate));
}

bool isLate(const ScheduleTask& task, const QDate& statusDate)
{
    return !task.isCompleted() && task.endDate < statusDate;
}

QStringList trades(const QList<ScheduleTask>& allTasks)
{
    return QStringList{allTrades} + distinctTrades(allTasks);
}

QColor tradeColor(const QList<ScheduleTask>& allTasks, const QString& trade)
{
    // Builds a whole palette for one colour. Where many bars are coloured, build the palette once
    // and use barColor.
    return GanttTradePalette(allTasks).color(trade);
}

QColor barColor(const ScheduleTask& task, bool colorByTrade, const QDate& statusDate, const GanttTradePalette& palette)
{
    return colorByTrade ? palette.color(task.trade) : statusColor(task, statusDate);
}

// Pixels per calendar day, weekends included: a month of 30 days is 54 px wide at month scale.
double baseDayWidth(GanttScale scale)
{
    switch (scale) {
    case GanttScale::day:
        return 22.0;
    case GanttScale::week:
        return 6.0;
    case GanttScale::month:
        return 1.8;
    }
    return 22.0;
}

GanttScale effectiveScale(const std::optional<GanttScale>& chosen, const QList<ScheduleTask>& allTasks)
{
    // An explicit choice wins; the span of the tasks is only measured without one.
    if (chosen)
        return *chosen;
    if (allTasks.isEmpty())
        return GanttScale::day;
    QDate earliest = allTasks.first().startDate;
    QDate latest = allTasks.first().endDate;
    for (const ScheduleTask& task : allTasks) {
        earliest = std::min(earliest, task.startDate);
        latest = std::max(latest, task.endDate);
    }
    // The span is the difference between the days: 90 still shows days and 91 weeks, 400 still
    // weeks and 401 months.
    const qint64 span = ganttDays(earliest, latest);
    if (span > 400)
        return GanttScale::month;
    if (span > 90)
        return GanttScale::week;
    return GanttScale::day;
}

GanttRange shownRange(const QList<ScheduleTask>& shownTasks, GanttScale scale, double available)
{
    GanttRange range;
    // Without tasks there is no first day to start from, so the range keeps its default values.
    if (shownTasks.isEmpty())
        return range;
    QDate earliest = shownTasks.first().startDate;
    QDate latest = shownTasks.first().endDate;
    for (const ScheduleTask& task : shownTasks) {
        earliest = std::min(earliest, task.startDate);
        latest = std::max(latest, task.endDate);
    }
    switch (scale) {
    case GanttScale::day:
        range.first = earliest.addDays(-2);
        range.last = latest.addDays(3);
        break;
    case GanttScale::week:
        // Starts on the Monday of the week before: from a Wednesday it goes back 3 + 6 = 9 days.
        // The week header relies on this Monday start.
        range.first = earliest.addDays(-earliest.dayOfWeek() - 6);
        // Ends on the Monday two weeks after the one of the latest week: from a Wednesday it goes
        // forward 15 - 3 = 12 days.
        range.last = latest.addDays(-latest.dayOfWeek() + 15);
        break;
    case GanttScale::month: {
        // Set to the first of the month before shifting, so that a 31st is not cut to a shorter
        // month. Tasks from mid-June to mid-August show 1 May to 30 September.
        const QDate before = QDate(earliest.year(), earliest.month(), 1).addMonths(-1);
        const QDate after = QDate(latest.year(), latest.month(), 1).addMonths(1);
        range.first = before;
        range.last = QDate(after.year(), after.month(), after.daysInMonth());
        break;
    }
    }
    // Both edge days are shown, hence the plus one.
    range.dayCount = static_cast<int>(ganttDays(range.first, range.last) + 1);
    range.dayWidth = baseDayWidth(scale);
    // Days are only ever widened to fill the view, never squeezed below the scale's base width: 50
    // days in 1500 px get 30 px instead of 22. A width of zero or less leaves the base width.
    if (available > 0 && available / range.dayCount > range.dayWidth)
        range.dayWidth = available / range.dayCount;
    return range;
}

QString monthName(int month)
{
    static const QStringList names = {
        QStringLiteral("Januar"),    QStringLiteral("Februar"), QStringLiteral("März"),     QStringLiteral("April"),
        QStringLiteral("Mai"),       QStringLiteral("Juni"),    QStringLiteral("Juli"),     QStringLiteral("August"),
        QStringLiteral("September"), QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember")};
    // value returns an empty text for a month outside 1 to 12 instead of failing.
    return names.value(month - 1);
}

QString shortMonthName(int month)
{
    static const QStringList names = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mär"),
                                      QStringLiteral("Apr"), QStringLiteral("Mai"), QStringLiteral("Jun"),
                                      QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                      QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Dez")};
    return names.value(month - 1);
}

QList<GanttHeaderCell> headerTop(const GanttRange& range, GanttScale scale)
{
    // The top row is one step coarser than the bottom one: years above months, months above weeks
    // or days.
    const bool byYear = scale == GanttScale::month;
    QList<GanttHeaderCell> cells = groups(range, [byYear](const QDate& day) {
        return byYear ? qint64(day.year()) : qint64(day.year()) * 100 + day.month();
    });
    // The label shrinks with the cell so that months cut off at the range's edge do not overflow.
    // At 6 px per day, 10 days show month and year, 5 days the short month, and 4 days nothing.
    for (GanttHeaderCell& cell : cells) {
        cell.strong = true;
        const QDate day = cell.firstDay;
        if (byYear)
            cell.label = cell.width >= 30 ? QString::number(day.year()) : QString();
        else if (cell.width >= 60)
            cell.label = monthName(day.month()) + QLatin1Char(' ') + QString::number(day.year());
        else if (cell.width >= 26)
            cell.label = shortMonthName(day.month());
    }
    return cells;
}

QList<GanttHeaderCell> headerBottom(const GanttRange& range, GanttScale scale, const QDate& statusDate)
{
    QList<GanttHeaderCell> cells;
    switch (scale) {
    case GanttScale::month:
        cells = groups(range, [](const QDate& day) { return qint64(day.year()) * 100 + day.month(); });
        for (GanttHeaderCell& cell : cells) {
            cell.centred = true;
            if (cell.width >= 26)
                cell.label = shortMonthName(cell.firstDay.month());
            if (cell.firstDay.year() == statusDate.year() && cell.firstDay.month() == statusDate.month())
                cell.fill = GanttHeaderCell::Fill::status;
        }
        break;
    case GanttScale::week:
        cells = groups(range, [](const QDate& day) { return qint64(isoWeekKey(day)); });
        for (GanttHeaderCell& cell : cells) {
            cell.centred = true;
            // Too narrow a piece of a week stays without a number, such as the single Monday that
            // ends a range at week scale.
            if (cell.dayCount >= 5)
                cell.label = QStringLiteral("KW ") + QString::number(isoWeek(cell.firstDay));
            // Works because a cell starts on its Monday: the status date lies in the week when it
            // is 0 to 6 days later.
            const qint64 after = ganttDays(cell.firstDay, statusDate);
            if (after >= 0 && after <= 6)
                cell.fill = GanttHeaderCell::Fill::status;
        }
        break;
    case GanttScale::day: {
        static const QString letters[] = {QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("M"),
                                          QStringLiteral("D"), QStringLiteral("F"), QStringLiteral("S"),
                                          QStringLiteral("S")};
        cells.reserve(range.dayCount);
        for (int i = 0; i < range.dayCount; ++i) {
            GanttHeaderCell cell;
            cell.firstDay = range.first.addDays(i);
            cell.dayCount = 1;
            cell.x = i * range.dayWidth;
            cell.width = range.dayWidth;
            cell.centred = true;
            // Monday is 1 in Qt, so the letters start with Monday at index 0.
            cell.weekday = letters[cell.firstDay.dayOfWeek() - 1];
            cell.label = QString::number(cell.firstDay.day());
            cell.statusDay = sameDay(cell.firstDay, statusDate);
            // The status day is tested first, so it stays highlighted on a weekend too.
            cell.fill = cell.statusDay                   ? GanttHeaderCell::Fill::status
                        : cell.firstDay.dayOfWeek() >= 6 ? GanttHeaderCell::Fill::page
                                                         : GanttHeaderCell::Fill::soft;
            cells.append(cell);
        }
        break;
    }
    }
    return cells;
}

double dayX(const QDate& first, const QDate& day, double dayWidth)
{
    // The left edge of the day; days before the first one give a negative x.
    return static_cast<double>(ganttDays(first, day)) * dayWidth;
}

QRectF barRect(const ScheduleTask& task, int row, const QDate& first, double dayWidth)
{
    // Both end days are covered, so three days at 22 px are 66 px wide. The lower bound keeps a
    // single day visible at month scale, where it would be 1.8 px, and the upper one limits the
    // size of a very long bar.
    const double width =
        std::clamp(static_cast<double>(ganttDays(task.startDate, task.endDate) + 1) * dayWidth, 6.0, 100000.0);
    return {dayX(first, task.startDate, dayWidth), row * rowHeight + 10.0, width, 24.0};
}

QRectF milestoneRect(const ScheduleTask& task, int row, const QDate& first, double dayWidth)
{
    // A square of 14 px centred on the start day and on the row, so subtracting 7 leads from the
    // centre to its top left corner.
    return {dayX(first, task.startDate, dayWidth) + dayWidth / 2.0 - 7.0, row * rowHeight + rowHeight / 2.0 - 7.0, 14.0,
            14.0};
}

std::optional<double> statusLineX(const GanttRange& range, const QDate& statusDate)
{
    // Runs through the middle of the status day; no line is given when that point falls outside
    // the drawn range.
    const double x = dayX(range.first, statusDate, range.dayWidth) + range.dayWidth / 2.0;
    if (x < 0.0 || x > range.width())
        return std::nullopt;
    return x;
}

GanttArrow arrow(const ScheduleTask& predecessor, int predecessorRow, const ScheduleTask& successor, int successorRow,
                 ScheduleRelation relation, const QDate& first, double dayWidth)
{
    GanttArrow result;
    result.fromRow = predecessorRow;
    result.toRow = successorRow;
    const bool fromEnd = leavesEnd(relation);
    const double f = arrowX(predecessor, fromEnd, first, dayWidth);
    const double g = arrowX(successor, entersEnd(relation), first, dayWidth);
    const double y1 = predecessorRow * rowHeight + rowHeight / 2.0;
    const double y2 = successorRow * rowHeight + rowHeight / 2.0;
    // The x of the vertical leg, 6 px outside the predecessor on the side the arrow leaves.
    double t = fromEnd ? f + 6.0 : f - 6.0;
    result.points = {QPointF(f, y1), QPointF(t, y1)};
    // With less than 6 px left before the target, the arrow takes a detour along a row border and
    // comes back 8 px left of it. From 100 the leg stands at 106: a target at 120 is reached
    // directly, one at 110 by way of x 102.
    if (g < t + 6.0) {
        // The border nearest to the predecessor: the successor's upper edge when coming from
        // above, else its lower edge.
        const double m = y1 < y2 ? successorRow * rowHeight : (successorRow + 1) * rowHeight;
        result.points.append(QPointF(t, m));
        t = g - 8.0;
        result.points.append(QPointF(t, m));
    }
    result.points.append(QPointF(t, y2));
    result.points.append(QPointF(g, y2));
    // The head can always point right, because the last segment runs to the right in both cases,
    // by 8 px after a detour and by at least 6 px otherwise. That also leaves room for its 5 px
    // length.
    result.head = QPolygonF({QPointF(g, y2), QPointF(g - 5.0, y2 - 3.5), QPointF(g - 5.0, y2 + 3.5)});
    return result;
}

std::vector<GanttArrow> arrows(const QList<ScheduleTask>& shownTasks, const QList<ScheduleDependency>& dependencies,
                               const QDate& first, double dayWidth)
{
    // The index in the shown list is the row, so this must be the same list the bars are drawn
    // from. A dependency with a filtered-out end gets no arrow.
    QHash<QString, int> rowOf;
    rowOf.reserve(shownTasks.size());
    for (qsizetype i = 0; i < shownTasks.size(); ++i)
        rowOf.insert(shownTasks.at(i).id, static_cast<int>(i));
    std::vector<GanttArrow> result;
    result.reserve(static_cast<size_t>(dependencies.size()));
    for (const ScheduleDependency& dependency : dependencies) {
        const auto from = rowOf.constFind(dependency.predecessorId);
        const auto to = rowOf.constFind(dependency.successorId);
        if (from == rowOf.constEnd() || to == rowOf.constEnd())
            continue;
        result.push_back(
            arrow(shownTasks.at(*from), *from, shownTasks.at(*to), *to, dependency.relation, first, dayWidth));
    }
    return result;
}

QString scopeText(const std::optional<ScheduleScopeSummary>& summary)
{
    // Open issues are only mentioned beside an LV or place count; without either the text stays
    // empty.
    if (!summary || (summary->lvCount == 0 && summary->placeCount == 0))
        return {};
    QString text;
    // Each part brings its own leading separator, because the text is appended to a row detail: 2
    // LV, 1 place and 3 open issues give " · 2 LV · 1 Ort · 3 offen".
    const QString separator = QStringLiteral(" · ");
    if (summary->lvCount > 0)
        text += separator + QString::number(summary->lvCount) + QStringLiteral(" LV");
    if (summary->placeCount > 0)
        text += separator + QString::number(summary->placeCount) +
                (summary->placeCount == 1 ? QStringLiteral(" Ort") : QStringLiteral(" Orte"));
    if (summary->openIssueCount > 0)
        text += separator + QString::number(summary->openIssueCount) + QStringLiteral(" offen");
    return text;
}

QString progressText(double progress)
{
    // Rounded to whole percent, so 99.6 reads as "100 %".
    return QString::number(progress, 'f', 0) + QStringLiteral(" %");
}

QString rowDetail(const ScheduleTask& task, const std::optional<ScheduleScopeSummary>& summary)
{
    // A milestone shows neither trade nor progress, only its kind and the scope.
    if (task.isMilestone)
        return QStringLiteral("Meilenstein") + scopeText(summary);
    const QString trade = task.trade.isEmpty() ? QStringLiteral("Ohne Gewerk") : task.trade;
    return trade + QStringLiteral(" · ") + progressText(task.progress) + scopeText(summary);
}

QString barTooltip(const ScheduleTask& task)
{
    QString text = task.title + QLatin1Char('\n') + dateText(task.startDate) + QStringLiteral(" – ") +
                   dateText(task.endDate) + QStringLiteral(" · ") + progressText(task.progress);
    if (!task.company.isEmpty())
        text += QLatin1Char('\n') + task.company;
    return text;
}

QString milestoneTooltip(const ScheduleTask& task)
{
    return task.title + QLatin1Char('\n') + dateText(task.startDate);
}

QList<GanttLegendEntry> legend(const QList<ScheduleTask>& shownTasks, bool colorByTrade,
                               const GanttTradePalette& palette)
{
    QList<GanttLegendEntry> entries;
    if (colorByTrade) {
        // Lists only trades that are visible, but takes their colours from the given palette, so
        // they match the bars even while tasks are filtered out. Trades beyond the limit keep
        // their colour without an entry.
        QStringList shown = distinctTrades(shownTasks);
        sortByCodes(shown);
        for (const QString& trade : shown.mid(0, legendTradeLimit))
            entries.append({trade, palette.color(trade)});
    } else {
        // The same texts as in statusLabel, since statusLabelColor looks the colour up by them.
        for (const QString& label : {QStringLiteral("Geplant"), QStringLiteral("In Ausführung"),
                                     QStringLiteral("Überfällig"), QStringLiteral("Erledigt")})
            entries.append({label, statusLabelColor(label)});
    }
    // Added in both modes and last, as milestones have a colour of their own in the legend.
    entries.append({QStringLiteral("Meilenstein"), milestoneColor});
    return entries;
}

} // namespace ScheduleDisplay
