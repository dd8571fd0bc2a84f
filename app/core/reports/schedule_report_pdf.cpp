/*
 * Builds the schedule PDF: title, key figures, facts, a table whose last column is a bar chart, a
 * legend and a note. build sorts the tasks, then one pass counts the figures and widens the time
 * span; that span fixes a single axis shared by the chart's head and its rows, so bars stand under
 * the right week or month. Status is judged against the input's key date, while today's date
 * appears only as the creation day. The run loads the kit and the author, calls build and files
 * the result.
 */
#include "core/reports/schedule_report_pdf.h"

#include "core/data/workspace/current_user.h"
#include "core/format/zarn_format.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace {

constexpr double rowHeight = 17;
constexpr double headHeight = 16;
const QColor reportShade(0xF6, 0xF8, 0xFA);

QString reportDay(const QDate& day)
{
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("–");
}

// The end day itself still counts as running: a task ending on 10.03. is running on that key date
// and overdue on 11.03. The two tests therefore never hold together, and an open task that starts
// after the key date meets neither.
bool isOverdue(const ScheduleTask& task, const QDate& keyDate)
{
    return !task.isCompleted() && task.endDate < keyDate;
}

bool isRunning(const ScheduleTask& task, const QDate& keyDate)
{
    return !task.isCompleted() && task.startDate <= keyDate && keyDate <= task.endDate;
}

// A report without a baseline and a task the baseline does not contain both give nothing, so
// callers need no separate test for either.
std::optional<ScheduleBaselineItem> itemOf(const std::optional<ScheduleBaseline>& baseline, const QString& taskId)
{
    if (!baseline)
        return std::nullopt;
    const auto found = baseline->items.constFind(taskId);
    if (found == baseline->items.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<qint64> deviationOf(const ScheduleTask& task, const std::optional<ScheduleBaseline>& baseline)
{
    const std::optional<ScheduleBaselineItem> item = itemOf(baseline, task.id);
    if (!item)
        return std::nullopt;
    // Positive means later than planned: a baseline end of 01.06. and a current end of 05.06. give
    // 4, an earlier end gives a negative number.
    return item->endDate.daysTo(task.endDate);
}

// Text drawn inside a canvas: the painter works in points, the font in the device's pixels.
void canvasText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& colour, const QString& text,
                Qt::Alignment align)
{
    // The font's point size turns into pixels by the device's resolution, so the painter is shrunk
    // by the same factor and the rectangle enlarged to stay in place. At 144 dpi the scale is 2: a
    // 6 point font takes 12 pixels and is drawn at half size, which is 6 points again.
    const double scale = painter.device() ? painter.device()->logicalDpiY() / 72.0 : 1.0;
    painter.save();
    painter.scale(1 / scale, 1 / scale);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale), align,
                     text);
    painter.restore();
}

} // namespace

double ScheduleReportAxis::x(const QDate& day) const
{
    // Days outside the axis land on its edges. The upper bound is dayCount and not the last day's
    // index, so the day after the end gives the full width, which cells needs for its last month.
    const qint64 offset = std::clamp<qint64>(first.daysTo(day), 0, dayCount);
    return static_cast<double>(offset) * dayWidth;
}

ScheduleReportAxis ScheduleReportAxis::of(const QDate& earliest, const QDate& latest, double width)
{
    ScheduleReportAxis axis;
    // Monday is day 1, so the axis runs from the Monday on or before the earliest day to the
    // Sunday on or after the latest. Wednesday 04.06.2025 to Tuesday 10.06.2025 becomes 02.06. to
    // 15.06., 14 days, and a width of 700 gives 50 per day. Whole weeks are a rule here: cells
    // divides the count by 7.
    axis.first = earliest.addDays(1 - earliest.dayOfWeek());
    const QDate last = latest.addDays(7 - latest.dayOfWeek());
    axis.dayCount = std::max<int>(7, static_cast<int>(axis.first.daysTo(last)) + 1);
    axis.dayWidth = width / axis.dayCount;
    return axis;
}

QList<ScheduleReportAxis::Cell> ScheduleReportAxis::cells() const
{
    QList<Cell> result;
    const int weeks = dayCount / 7;
    const QDate last = first.addDays(dayCount - 1);
    // Labels get shorter as the cells get narrower: up to 14 weeks show "KW" and the number, 15 to
    // 26 the number alone, and longer spans change to months.
    if (weeks <= 26) {
        for (int w = 0; w < weeks; ++w) {
            const QDate monday = first.addDays(7 * w);
            const QString number = QString::number(ZarnFormat::isoWeek(monday));
            result.append({x(monday), 7 * dayWidth, weeks <= 14 ? QStringLiteral("KW ") + number : number});
        }
        return result;
    }
    // The first month may begin before the axis and is cut to it: an axis from Monday 30.12.2024
    // opens with a cell "12/24" two days wide.
    for (QDate month(first.year(), first.month(), 1); month < last; month = month.addMonths(1)) {
        const QDate from = std::max(month, first);
        // An exclusive end, either the first of the next month or the day after the axis, so
        // neighbouring cells touch without a gap.
        const QDate to = std::min(month.addMonths(1), last.addDays(1));
        const double left = x(from);
        result.append({left, std::max(0.0, x(to) - left),
                       QStringLiteral("%1/%2").arg(month.month(), 2, 10, QLatin1Char('0')).arg(month.year() % 100)});
    }
    return result;
}

ScheduleReportBarPainter::ScheduleReportBarPainter(ScheduleReportAxis axis, QDate keyDate, QColor blue, QColor green,
                                                   QFont headFont)
    : m_axis(axis), m_keyDate(keyDate), m_blue(std::move(blue)), m_green(std::move(green)),
      m_headFont(std::move(headFont))
{
}

QColor ScheduleReportBarPainter::statusColor(const ScheduleTask& task) const
{
    if (task.isCompleted())
        return m_green;
    if (isOverdue(task, m_keyDate))
        return overdue;
    // Tasks still to start and tasks running on time share this colour; the filled part that
    // paintRow draws for progress tells them apart.
    return planned;
}

void ScheduleReportBarPainter::paintHead(QPainter& painter, const QRectF& rect) const
{
    // The table fills its header with the primary colour; white under the chart's head keeps the
    // grey labels readable.
    painter.fillRect(rect, Qt::white);
    for (const ScheduleReportAxis::Cell& cell : m_axis.cells())
        canvasText(painter, QRectF(rect.left() + cell.x, rect.top() + 1, cell.width, 14), m_headFont, baselineGrey,
                   cell.label, Qt::AlignCenter);
}

void ScheduleReportBarPainter::paintRow(QPainter& painter, const QRectF& rect, const ScheduleTask& task,
                                        const std::optional<ScheduleBaselineItem>& baseline) const
{
    const double dayWidth = m_axis.dayWidth;
    // Half a day is added to put the line in the middle of the key date. It is drawn first, so the
    // bars painted later lie over it, and each row draws its own piece over its full height.
    const double keyX = rect.left() + m_axis.x(m_keyDate) + dayWidth / 2;
    painter.fillRect(QRectF(keyX - 0.4, rect.top(), 0.8, rect.height()), keyDateOrange);
    // Both ends count: the 3rd to the 5th is three days wide, and start and end on one day give
    // one. The lower bound keeps a bar visible when the end lies before the start.
    const auto span = [&](const QDate& start, const QDate& end) {
        return std::max(static_cast<double>(start.daysTo(end) + 1) * dayWidth, dayWidth);
    };
    // The planned dates form a thin strip from 12.5 to 14.7, under the task's bar, which ends at
    // 11.5. Drawn ahead of the milestone's return, so milestones show theirs too.
    if (baseline)
        painter.fillRect(QRectF(rect.left() + m_axis.x(baseline->startDate), rect.top() + 12.5,
                                span(baseline->startDate, baseline->endDate), 2.2),
                         baselineGrey);
    painter.setRenderHint(QPainter::Antialiasing);
    if (task.isMilestone) {
        const double left = rect.left() + m_axis.x(task.startDate) + dayWidth / 2 - 4;
        painter.save();
        // Moved to the centre before turning, so that the 7 point square rotates about itself into
        // a diamond. Its place comes from the start date alone, and restore keeps the rotation
        // away from whatever is painted next.
        painter.translate(left + 3.5, rect.top() + 3.5 + 3.5);
        painter.rotate(45);
        painter.fillRect(QRectF(-3.5, -3.5, 7, 7), m_blue);
        painter.restore();
        return;
    }
    const QColor colour = statusColor(task);
    const QRectF bar(rect.left() + m_axis.x(task.startDate), rect.top() + 3.5, span(task.startDate, task.endDate), 8);
    // The pale form of the status colour marks the whole duration and the full colour is laid over
    // it for progress. A component of 0.2 becomes 1 − 0.8 × 0.35 = 0.72.
    painter.fillRect(bar, ReportPdfKit::tint(colour, 0.35));
    if (task.progress > 0) {
        // Limited to 0 to 100 so the fill cannot run past the bar: 25 on a bar of 80 points fills
        // 20, and 120 fills all 80.
        const double share = std::clamp(task.progress, 0.0, 100.0) / 100.0;
        painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * share, bar.height()), colour);
    }
}

QString ScheduleReportPdf::deviationText(const std::optional<qint64>& days)
{
    if (!days)
        return QStringLiteral("–");
    if (*days == 0)
        return QStringLiteral("±0");
    // Only the plus has to be added, since the number brings its own minus: 4 gives "+4 T", −3
    // gives "-3 T".
    return (*days > 0 ? QStringLiteral("+") : QString()) + QString::number(*days) + QStringLiteral(" T");
}

QString ScheduleReportPdf::fileName(const QString& projectNumber, bool lookahead, const QDate& keyDate)
{
    return projectNumber + QLatin1Char('_') +
           (lookahead ? QStringLiteral("14-Tage-Termine") : QStringLiteral("Bauzeitenplan")) + QLatin1Char('_') +
           keyDate.toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray ScheduleReportPdf::build(const ReportPdfKit& kit, const ScheduleReportInput& input)
{
    ReportDocument document = kit.document(input.title + QLatin1Char(' ') + input.projectNumber, input.author);
    QList<ScheduleTask> tasks = input.tasks;
    // Works on a copy of the input's list. Tasks with equal start and equal sort order keep the
    // order they came in.
    std::stable_sort(tasks.begin(), tasks.end(), [](const ScheduleTask& a, const ScheduleTask& b) {
        if (a.startDate != b.startDate)
            return a.startDate < b.startDate;
        return a.sortOrder < b.sortOrder;
    });
    const QColor blue = kit.primary();
    const QColor green = kit.accent();
    const QDate keyDate = input.keyDate;
    // Starting from the key date keeps its line inside the axis and gives an empty task list a
    // valid span.
    QDate earliest = keyDate;
    QDate latest = keyDate;
    const auto widen = [&](const QDate& day) {
        earliest = std::min(earliest, day);
        latest = std::max(latest, day);
    };
    int completed = 0;
    int running = 0;
    int overdueCount = 0;
    std::optional<qint64> largest;
    for (const ScheduleTask& task : tasks) {
        widen(task.startDate);
        widen(task.endDate);
        // Baseline dates widen the span as well; otherwise the axis would push a planned strip
        // outside it onto the edge.
        if (const std::optional<ScheduleBaselineItem> item = itemOf(input.baseline, task.id)) {
            widen(item->startDate);
            widen(item->endDate);
        }
        completed += task.isCompleted() ? 1 : 0;
        running += isRunning(task, keyDate) ? 1 : 0;
        overdueCount += isOverdue(task, keyDate) ? 1 : 0;
        // Starts from the first deviation found and not from 0, so "nothing to compare" stays
        // distinct from "on time": −5 and −2 give −2, shown as "Im Soll", while no value at all
        // shows "–".
        if (const std::optional<qint64> days = deviationOf(task, input.baseline))
            largest = std::max(largest.value_or(*days), *days);
    }
    const bool withBaseline = input.baseline.has_value();
    // The chart column below gets the same width. The two must change together, or the days would
    // no longer fill the column exactly.
    const ScheduleReportAxis axis =
        ScheduleReportAxis::of(earliest, latest, withBaseline ? barWidthWithBaseline : barWidth);
    const ScheduleReportBarPainter bars(axis, keyDate, blue, green, kit.theme().face(false, false).font(6));

    QList<ReportBlock> content;
    content.append(kit.title(input.title, input.projectNumber + QStringLiteral(" · ") + input.projectName));
    content.append(ReportBlock::gap(8));
    const QString delay = !largest       ? QStringLiteral("–")
                          : *largest > 0 ? QString::number(*largest) + QStringLiteral(" Tage")
                                         : QStringLiteral("Im Soll");
    content.append(ReportBlock::row(
        {kit.kpi(QStringLiteral("Vorgänge"), QString::number(tasks.size()), blue),
         kit.kpi(QStringLiteral("Abgeschlossen"), QString::number(completed), green),
         kit.kpi(QStringLiteral("Laufend am Stichtag"), QString::number(running), ScheduleReportBarPainter::planned),
         kit.kpi(QStringLiteral("Überfällig"), QString::number(overdueCount),
                 overdueCount == 0 ? green : ScheduleReportBarPainter::overdue),
         kit.kpi(QStringLiteral("Größte Verzögerung"), delay,
                 largest && *largest > 0 ? ScheduleReportBarPainter::overdue : green)},
        ReportCross::top, 8));
    content.append(ReportBlock::gap(6));
    const QString created =
        reportDay(ZarnClock::today()) +
        (input.author.trimmed().isEmpty() ? QString() : QStringLiteral(" · ") + input.author.trimmed());
    content.append(
        kit.facts({{QStringLiteral("Stichtag"), reportDay(keyDate)},
                   {QStringLiteral("Zeitraum"), reportDay(earliest) + QStringLiteral(" – ") + reportDay(latest)},
                   {QStringLiteral("Basisplan"), withBaseline ? input.baseline->title + QStringLiteral(" vom ") +
                                                                    ZarnFormat::date(input.baseline->createdAt)
                                                              : QStringLiteral("nicht vorhanden")},
                   {QStringLiteral("Erstellt"), created}},
                  4));
    content.append(ReportBlock::gap(6));

    const QColor grey = ScheduleReportBarPainter::baselineGrey;
    // One line at most, because a wrapped title would make the row taller than the fixed height
    // its chart canvas is drawn for.
    const auto cell = [&kit](const QString& text, const QColor& colour, bool bold, ReportAlign align) {
        return ReportBlock::text(kit.t(text), {.size = 7, .color = colour, .bold = bold},
                                 {.align = align, .maxLines = 1})
            .padded(3, 4, 3, 0);
    };
    if (tasks.isEmpty()) {
        content.append(kit.paragraph(QStringLiteral("Keine Vorgänge im gewählten Bereich."), grey));
    } else {
        ReportTable table;
        table.columns = {ReportTableColumn::fixed(38), ReportTableColumn::fixed(158), ReportTableColumn::fixed(92),
                         ReportTableColumn::fixed(44), ReportTableColumn::fixed(44),  ReportTableColumn::fixed(30)};
        // The deviation column sits just before the chart. Columns, header and rows each add it
        // under this same flag and must keep the same order.
        if (withBaseline)
            table.columns.append(ReportTableColumn::fixed(42));
        table.columns.append(ReportTableColumn::fixed(withBaseline ? barWidthWithBaseline : barWidth));
        const auto head = [&cell](const QString& text, ReportAlign align = ReportAlign::left) {
            return cell(text, Qt::white, true, align);
        };
        table.header = {head(QStringLiteral("Nr.")),
                        head(QStringLiteral("Vorgang")),
                        head(QStringLiteral("Firma / Gewerk")),
                        head(QStringLiteral("Start")),
                        head(QStringLiteral("Ende")),
                        head(QStringLiteral("%"), ReportAlign::right)};
        if (withBaseline)
            table.header.append(head(QStringLiteral("Abw."), ReportAlign::right));
        table.header.append(ReportBlock::canvas(
            headHeight, [bars](QPainter& painter, const QRectF& rect) { bars.paintHead(painter, rect); }));
        for (const ScheduleTask& task : tasks) {
            QStringList firm;
            for (const QString& part : {task.company.trimmed(), task.trade.trimmed()})
                if (!part.isEmpty())
                    firm.append(part);
            // The responsible person stands in only when company and trade are both blank; one of
            // them alone is shown without the separator.
            const QString firmText = firm.isEmpty() ? task.responsible : firm.join(QStringLiteral(" · "));
            QList<ReportBlock> row = {cell(task.code, grey, false, ReportAlign::left),
                                      cell(task.title, ReportColours::text, task.isMilestone, ReportAlign::left),
                                      cell(firmText, grey, false, ReportAlign::left),
                                      cell(reportDay(task.startDate), ReportColours::text, false, ReportAlign::left),
                                      cell(task.isMilestone ? QString() : reportDay(task.endDate), ReportColours::text,
                                           false, ReportAlign::left),
                                      cell(task.isMilestone ? QString() : QString::number(qRound(task.progress)),
                                           ReportColours::text, false, ReportAlign::right)};
            if (withBaseline) {
                const std::optional<qint64> days = deviationOf(task, input.baseline);
                const bool late = days && *days > 0;
                row.append(cell(deviationText(days), late ? ScheduleReportBarPainter::overdue : grey, late,
                                ReportAlign::right));
            }
            // The callback holds copies of the painter, the task and its baseline item, so it does
            // not depend on the loop variable when the page is drawn.
            row.append(ReportBlock::canvas(
                rowHeight, [bars, task, item = itemOf(input.baseline, task.id)](QPainter& painter, const QRectF& rect) {
                    bars.paintRow(painter, rect, task, item);
                }));
            table.rows.append(row);
        }
        // Without insets the canvas reaches the column's edges, where the axis begins and ends;
        // the text cells bring their own padding.
        table.insets = QMarginsF(0, 0, 0, 0);
        table.headerFill = blue;
        table.alternateFill = reportShade;
        table.lines = ReportTable::Lines::none;
        content.append(ReportBlock::table(table));
        content.append(ReportBlock::gap(6));

        // The legend: a swatch, 4 pt, the label, 12 pt.
        QList<ReportRowItem> legend;
        // Thin entries stand for lines, 14 by 2.2, the others for bars, 10 by 7, both centred in
        // the same height. The outer function appends to the legend by reference, while the
        // painting callback keeps copies of its values.
        const auto entry = [&](const QString& label, const QColor& colour, bool thin) {
            const double width = thin ? 14 : 10;
            const double height = thin ? 2.2 : 7;
            legend.append(ReportRowItem::fixed(
                width, ReportBlock::canvas(7, [colour, width, height](QPainter& painter, const QRectF& rect) {
                    painter.fillRect(QRectF(rect.left(), rect.center().y() - height / 2, width, height), colour);
                })));
            legend.append(ReportRowItem::natural(ReportBlock::gap(4)));
            legend.append(ReportRowItem::natural(ReportBlock::text(kit.t(label), {.size = 6.5, .color = grey})));
            legend.append(ReportRowItem::natural(ReportBlock::gap(12)));
        };
        entry(QStringLiteral("Geplant / laufend (dunkel = Fortschritt)"), ScheduleReportBarPainter::planned, false);
        entry(QStringLiteral("Abgeschlossen"), green, false);
        entry(QStringLiteral("Überfällig"), ScheduleReportBarPainter::overdue, false);
        if (withBaseline)
            entry(QStringLiteral("Soll (Basisplan)"), grey, true);
        entry(QStringLiteral("Stichtag"), ScheduleReportBarPainter::keyDateOrange, true);
        content.append(ReportBlock::row(legend, ReportCross::center));
    }
    // From here on the content is the same with and without tasks, so an empty schedule still ends
    // with the note.
    content.append(ReportBlock::gap(8));
    content.append(kit.paragraph(
        QStringLiteral("Hinweis: Der Terminplan ist vor Verwendung mit den Projektbeteiligten fachlich abzustimmen."),
        grey, 7));
    kit.addPages(document, ReportPdfKit::header(input.title, input.projectNumber, QVariant(keyDate)), content,
                 ReportPageFormat::a4Landscape());
    return document.save();
}

ScheduleReportRun::Filed ScheduleReportRun::run(const ScheduleReportRun& run)
{
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("terminplan"));
    ScheduleReportInput input = run.input;
    // The signed-in user replaces any author already in the input, which is why the run works on a
    // copy.
    input.author = CurrentUser::load();
    const QByteArray pdf = ScheduleReportPdf::build(kit, input);
    const QString name = ScheduleReportPdf::fileName(input.projectNumber, run.lookahead, input.keyDate);
    const QString path = ReportFiles::writeToProject(input.projectNumber, run.projectId, name, pdf);
    // fileName gives the name without its ending, so it is added here for the caller.
    return {path, name + QStringLiteral(".pdf")};
}
