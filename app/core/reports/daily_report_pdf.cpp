/*
 * Lays out construction site diary entries as a German PDF and supplies the titles and file names
 * that go with it. The build entry point loads the print kit, decides between a single report and
 * a period report, collects a flat list of layout blocks and hands that list to the kit, which
 * puts it on the document's pages before the bytes are saved. A period report starts with totals
 * and a table of days, then gives each day a page break and the same day layout a single report
 * uses. Section builders turn the day's data into rows of strings, and one shared table function
 * styles them. The functions keep no state between calls; the kit is passed down by const
 * reference.
 */
#include "core/reports/daily_report_pdf.h"

#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_error.h"

#include <QStringList>
#include <cmath>

namespace {

// Key under which build() loads the print kit for this report.
const QString reportKey = QStringLiteral("bautagesbericht");
// Stands in for a missing value in table cells, work times and temperatures, so that a gap reads
// as not recorded.
const QString dash = QStringLiteral("–");
// Printed under the workforce and work headings when nothing was entered, since those two sections
// appear on a day page even without content.
const QString noEntry = QStringLiteral("Keine Angaben.");

const QColor weatherEdge(0x16, 0x77, 0xD2);
// Marks the incident box on a day page and also the overview figure for days with incidents, so
// both carry the same colour.
const QColor incidentEdge(0xA8, 0x6A, 0x0C);
const QColor incidentFill(0xF8, 0xF3, 0xEC);
const QColor newIssues(0xC9, 0x3C, 0x3C);
const QColor photoFrame(0xD8, 0xE0, 0xE8);

// Outer size of a photo tile including its border. Two tiles and the gap of 8 between them need 2
// × 257 + 8 = 522 units of width, so widening a tile can change how many fit in a row.
constexpr double photoWidth = 257;
constexpr double photoHeight = 172;
constexpr double photoBorder = 1;

// Gives the German weekday name, or an empty string for an invalid date.
QString weekday(const QDate& date)
{
    static const QStringList names{QStringLiteral("Montag"),     QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                   QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
                                   QStringLiteral("Sonntag")};
    // Qt counts Monday as 1 and Sunday as 7, so the list index is one less. An invalid QDate
    // reports 0, which becomes -1 and is caught by the range check below.
    const int index = date.dayOfWeek() - 1;
    return index >= 0 && index < names.size() ? names[index] : QString();
}

QString dayText(const QDate& date)
{
    return ZarnFormat::date(QVariant(date));
}

// Turns a plain calendar date into the ZarnDateTime that the range file name passes to the date
// stamp, built from local year, month and day.
ZarnDateTime localDate(const QDate& date)
{
    return ZarnDateTime::local(date.year(), date.month(), date.day());
}

// One decimal, with trailing zeros and a lone comma dropped: 8,0 → 8, 7,5 stays.
QString whole(double value)
{
    // Rounds to the nearest integer, halves away from zero: 7.5 gives 8 and -7.5 gives -8. Going
    // through an integer also turns -0.4 into 0 instead of a minus zero.
    return QString::number(qint64(std::round(value)));
}

// Maps a numeric weather code to a German phrase. The tests run from low to high and the first
// match wins, so their order matters: the check for 2 and below relies on 0 having been handled
// already.
QString weatherDescription(qint64 code)
{
    if (code == 0)
        return QStringLiteral("Sonnig");
    if (code <= 2)
        return QStringLiteral("Leicht bewölkt");
    if (code == 3)
        return QStringLiteral("Bedeckt");
    if (code == 45 || code == 48)
        return QStringLiteral("Nebel");
    if (code >= 51 && code <= 57)
        return QStringLiteral("Nieselregen");
    if (code >= 61 && code <= 67)
        return QStringLiteral("Regen");
    if (code >= 71 && code <= 77)
        return QStringLiteral("Schnee");
    if (code >= 80 && code <= 82)
        return QStringLiteral("Regenschauer");
    if (code == 85 || code == 86)
        return QStringLiteral("Schneeschauer");
    // Catches the codes below 95 that no earlier range took, for example 10 or 60. What remains,
    // 95 and above, is reported as a thunderstorm.
    if (code < 95)
        return QStringLiteral("Wechselhaft");
    return QStringLiteral("Gewitter");
}

// Joins the trimmed parts and leaves out blank ones, so no separator is left dangling: "Muster"
// and " " give "Muster". If every part is blank the result is empty, which callers can test for.
QString joinedNonBlank(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    }
    return kept.join(separator);
}

// Describes one table column. The tables below fill it by position, so the field order has to stay
// heading, width, alignment; leaving out the last value gives left alignment.
struct Column {
    QString head;
    ReportTableColumn width;
    bool right = false;
};

// The look all four tables share: a header in the primary colour, shaded every second row and
// black lines around every cell.
ReportBlock table(const ReportPdfKit& kit, const QList<Column>& columns, const QList<QStringList>& rows)
{
    ReportTable look;
    look.insets = QMarginsF(4, 4, 4, 4);
    look.headerFill = kit.primary();
    look.alternateFill = ReportColours::shade;
    look.lines = ReportTable::Lines::grid;
    look.lineColor = Qt::black;
    look.lineWidth = 1;
    // Width and heading are appended together, which keeps the two lists equally long and in the
    // same order.
    for (const Column& column : columns) {
        look.columns.append(column.width);
        look.header.append(ReportBlock::text(kit.t(column.head),
                                             {.size = 7.5, .color = QColor(Qt::white), .bold = true},
                                             {.align = column.right ? ReportAlign::right : ReportAlign::left}));
    }
    for (const QStringList& row : rows) {
        QList<ReportBlock> cells;
        // The columns decide how many cells a row gets. value() returns an empty string for an
        // index past the end, so a short row is filled up with blank cells, while surplus values
        // in a long row are not drawn.
        for (qsizetype i = 0; i < columns.size(); ++i) {
            cells.append(ReportBlock::text(kit.t(row.value(i)), {.size = 7.5},
                                           {.align = columns[i].right ? ReportAlign::right : ReportAlign::left}));
        }
        look.rows.append(cells);
    }
    return ReportBlock::table(look);
}

// Builds the overview's table with one row per day. The order of the values in a row must match
// the order of the columns given further down, as nothing but position links them.
ReportBlock daysTable(const ReportPdfKit& kit, const QList<DailyReportDay>& days)
{
    QList<QStringList> rows;
    for (const DailyReportDay& day : days) {
        const QDate date = day.report.reportDate.date();
        const QString weather = DailyReportPdf::weatherLine(day.report.weather);
        rows.append({QString::number(day.number), weekday(date), ZarnFormat::date(day.report.reportDate),
                     weather.trimmed().isEmpty() ? dash : weather, QString::number(day.report.totalWorkers()),
                     ZarnFormat::compact(day.report.totalWorkerHours(), 1), day.report.status});
    }
    return table(kit,
                 {{QStringLiteral("Nr."), ReportTableColumn::fixed(28)},
                  {QStringLiteral("Tag"), ReportTableColumn::fixed(58)},
                  {QStringLiteral("Datum"), ReportTableColumn::fixed(56)},
                  {QStringLiteral("Wetter"), ReportTableColumn::flex(3)},
                  {QStringLiteral("Personen"), ReportTableColumn::fixed(46), true},
                  {QStringLiteral("Pers.-Std."), ReportTableColumn::fixed(50), true},
                  {QStringLiteral("Status"), ReportTableColumn::fixed(64)}},
                 rows);
}

// Lists the day's firms with their person-hours and closes with a totals row.
ReportBlock workforceTable(const ReportPdfKit& kit, const DailyReport& report)
{
    QList<QStringList> rows;
    for (const DailyReportWorkforceEntry& entry : report.workforceEntries) {
        // Person-hours are headcount times hours per person: 4 workers at 8.5 hours make 34. The
        // conversion to double keeps the fraction.
        const double entryHours = double(entry.workers) * entry.hours;
        rows.append({entry.company, entry.trade.trimmed().isEmpty() ? dash : entry.trade,
                     QString::number(entry.workers), ZarnFormat::compact(entry.hours, 1),
                     ZarnFormat::compact(entryHours, 1), entry.note});
    }
    // The totals come from the report itself, the same calls the overview uses, so both places
    // show the same figures. Hours per person stay blank here because adding them up across firms
    // would mean nothing.
    rows.append({QStringLiteral("Summe"), QString(), QString::number(report.totalWorkers()), QString(),
                 ZarnFormat::compact(report.totalWorkerHours(), 1), QString()});
    return table(kit,
                 {{QStringLiteral("Firma"), ReportTableColumn::flex(2.4)},
                  {QStringLiteral("Gewerk / Tätigkeit"), ReportTableColumn::flex(2)},
                  {QStringLiteral("Personen"), ReportTableColumn::fixed(46), true},
                  {QStringLiteral("Std./Pers."), ReportTableColumn::fixed(46), true},
                  {QStringLiteral("Pers.-Std."), ReportTableColumn::fixed(50), true},
                  {QStringLiteral("Bemerkung"), ReportTableColumn::flex(2)}},
                 rows);
}

ReportBlock tasksTable(const ReportPdfKit& kit, const QList<ScheduleTask>& tasks)
{
    QList<QStringList> rows;
    for (const ScheduleTask& task : tasks) {
        // Firm and trade share one cell. With one of them missing the other stands alone without
        // the separator, and with both missing the cell shows a dash.
        const QString firm = joinedNonBlank({task.company, task.trade}, QStringLiteral(" · "));
        rows.append({task.code, task.title, firm.isEmpty() ? dash : firm,
                     dayText(task.startDate) + QStringLiteral(" – ") + dayText(task.endDate),
                     whole(task.progress) + QStringLiteral(" %")});
    }
    return table(kit,
                 {{QStringLiteral("Nr."), ReportTableColumn::fixed(44)},
                  {QStringLiteral("Vorgang"), ReportTableColumn::flex(3)},
                  {QStringLiteral("Firma / Gewerk"), ReportTableColumn::flex(2.2)},
                  {QStringLiteral("Zeitraum"), ReportTableColumn::fixed(104)},
                  {QStringLiteral("Fortschritt"), ReportTableColumn::fixed(54), true}},
                 rows);
}

ReportBlock issuesTable(const ReportPdfKit& kit, const QList<ProjectIssue>& issues)
{
    QList<QStringList> rows;
    for (const ProjectIssue& issue : issues) {
        const QString company = issue.company().trimmed();
        // The due date is optional and must be tested before it is dereferenced; an issue without
        // one gets a dash.
        rows.append({issue.displayId(), issue.title, company.isEmpty() ? dash : company, statusLabel(issue.status),
                     issue.dueAt ? ZarnFormat::date(*issue.dueAt) : dash});
    }
    return table(kit,
                 {{QStringLiteral("Nr."), ReportTableColumn::fixed(44)},
                  {QStringLiteral("Titel"), ReportTableColumn::flex(3)},
                  {QStringLiteral("Firma"), ReportTableColumn::flex(2)},
                  {QStringLiteral("Status"), ReportTableColumn::fixed(64)},
                  {QStringLiteral("Frist"), ReportTableColumn::fixed(54)}},
                 rows);
}

// Body text for the day page's free-text fields, size 9 and with no colour of its own passed to
// the kit.
ReportBlock text9(const ReportPdfKit& kit, const QString& text)
{
    return kit.paragraph(text, std::nullopt, 9);
}

// Frames a block with a fill and a coloured stripe 3 wide; used for the weather and for incidents,
// which differ in their colours.
ReportBlock edgedBox(const ReportBlock& child, const QColor& fill, const QColor& edge)
{
    return ReportBlock::box(child, {.fill = fill, .stripe = edge, .stripeWidth = 3, .insets = {10, 6, 10, 6}});
}

// Shows the day's weather, or a sentence saying there is no record, so the box keeps its place on
// the page either way.
ReportBlock weatherBox(const ReportPdfKit& kit, const DailyReport& report)
{
    const QString line = DailyReportPdf::weatherLine(report.weather);
    QList<ReportBlock> lines{
        kit.label(QStringLiteral("Wetter")),
        ReportBlock::text(kit.t(line.isEmpty() ? QStringLiteral("Kein Wetterdatensatz für diesen Tag") : line),
                          {.size = 9})};
    // The snapshot is optional and may hold JSON that is not an object, so both are checked before
    // its fields are read.
    if (report.weather && report.weather->is_object()) {
        const QString place = ZarnJson::readString(*report.weather, "resolvedLocation");
        // The source is named only together with a place; without a resolved location the whole
        // line is left out.
        if (!place.isEmpty()) {
            QString source = ZarnJson::readString(*report.weather, "source");
            if (source.isEmpty())
                source = QStringLiteral("Open-Meteo");
            lines.append(ReportBlock::text(kit.t(place + QStringLiteral(" · Quelle ") + source),
                                           {.size = 7, .color = ReportColours::grey}));
        }
    }
    return edgedBox(ReportBlock::column(lines), ReportColours::shade, weatherEdge).padded(0, 4, 0, 0);
}

// Tiles of the photos the document can draw.
QList<ReportRowItem> photoTiles(const ReportPdfKit& kit, const QList<DailyReportPhoto>& photos)
{
    QList<ReportRowItem> tiles;
    for (const DailyReportPhoto& photo : photos) {
        ReportBlock picture;
        // Drawing a photo can fail, so each one has its own try block. A ZarnError skips that
        // photo, its name included, and the loop goes on with the next; other exception types pass
        // through to the caller.
        try {
            // The border is taken off both sides so that the framed picture keeps the tile size:
            // 257 − 2 = 255 wide and 172 − 2 = 170 high. The cover fit fills that area, which can
            // crop the picture's edges.
            picture = ReportBlock::image(photo.bytes, {.width = photoWidth - 2 * photoBorder,
                                                       .height = photoHeight - 2 * photoBorder,
                                                       .fit = ReportFit::cover});
        } catch (const ZarnError&) {
            // Bytes no codec reads cannot be drawn; the rest of the day still is.
            continue;
        }
        const ReportBlock framed = ReportBlock::box(picture, {.border = photoFrame, .borderWidth = photoBorder});
        const ReportBlock name =
            ReportBlock::text(kit.t(photo.name), {.size = 6.5, .color = ReportColours::grey}, {.maxLines = 1});
        // Each tile has a fixed width, with the framed picture on top and the photo's name below,
        // limited to one line so that a long name does not make the tile taller.
        tiles.append(ReportRowItem::fixed(photoWidth, ReportBlock::column({framed, ReportBlock::gap(2), name})));
    }
    return tiles;
}

// Puts together the blocks for one day in reading order. Weather, workforce, work performed and
// signatures are present in any case; tasks, incidents, issues, notes and photos bring their
// heading only when there is something to show. It adds no page break, which is left to build().
QList<ReportBlock> dayPage(const ReportPdfKit& kit, const DailyReportDay& day, const QString& author,
                           const QString& subtitle)
{
    const DailyReport& report = day.report;
    const QString date = weekday(report.reportDate.date()) + QStringLiteral(", ") + ZarnFormat::date(report.reportDate);
    QList<ReportBlock> page{
        kit.title(QStringLiteral("Bautagesbericht Nr. %1").arg(day.number), date + QStringLiteral(" · ") + subtitle),
        ReportBlock::gap(10),
        kit.facts({{QStringLiteral("Datum"), date},
                   {QStringLiteral("Arbeitszeit"), DailyReportPdf::workTime(report)},
                   {QStringLiteral("Status"), report.status},
                   {QStringLiteral("Erstellt von"), author}},
                  4),
        weatherBox(kit, report),
        kit.section(QStringLiteral("Firmen und Personal")),
    };
    // Structured entries take precedence: the free-text workforce field is printed only when there
    // are none, and the placeholder only when that text is blank too.
    if (report.workforceEntries.isEmpty()) {
        const QString free = report.workforce.trimmed();
        page.append(text9(kit, free.isEmpty() ? noEntry : free));
    } else {
        page.append(workforceTable(kit, report));
    }

    page.append(kit.section(QStringLiteral("Ausgeführte Arbeiten")));
    const QString work = report.workPerformed.trimmed();
    page.append(text9(kit, work.isEmpty() ? noEntry : work));

    if (!day.tasks.isEmpty()) {
        page.append(kit.section(QStringLiteral("Laufende Vorgänge laut Bauzeitenplan")));
        page.append(tasksTable(kit, day.tasks));
    }
    // Trimmed before the test, so a field holding nothing but spaces counts as no incident. The
    // overview applies the same test when it counts incident days, and the two should stay in
    // step.
    const QString incidents = report.incidents.trimmed();
    if (!incidents.isEmpty()) {
        page.append(kit.section(QStringLiteral("Besondere Vorkommnisse / Behinderungen")));
        page.append(edgedBox(text9(kit, incidents), incidentFill, incidentEdge));
    }
    if (!day.issues.isEmpty()) {
        page.append(kit.section(QStringLiteral("Heute festgestellte Mängel und Aufgaben")));
        page.append(issuesTable(kit, day.issues));
    }
    const QString notes = report.notes.trimmed();
    if (!notes.isEmpty()) {
        page.append(kit.section(QStringLiteral("Notizen")));
        page.append(text9(kit, notes));
    }
    // Tiles are built first because unreadable photos drop out. The heading counts the tiles: with
    // 5 photos of which 1 cannot be decoded it says 4, and if none can be drawn the section is
    // omitted.
    const QList<ReportRowItem> tiles = photoTiles(kit, day.photos);
    if (!tiles.isEmpty()) {
        page.append(kit.section(QStringLiteral("Fotos (%1)").arg(tiles.size())));
        page.append(ReportBlock::wrap(tiles, 8, 8));
    }

    page.append(ReportBlock::gap(8));
    // Two signature fields of equal width with a gap of 24 between them. The site manager's side
    // gets a signer derived from the author, while the client's side is given an empty name.
    page.append(ReportBlock::row(
        {ReportRowItem::flex(1, kit.signature(QStringLiteral("Bauleitung"), kit.signerFor(author))),
         ReportRowItem::natural(ReportBlock::gap(24)),
         ReportRowItem::flex(1, kit.signature(QStringLiteral("Bauherr / Auftraggeber (Kenntnisnahme)"), QString()))}));
    return page;
}

// Builds the first page of a period report: summed key figures, then the table of days or a
// sentence when there are none.
QList<ReportBlock> overview(const ReportPdfKit& kit, const QList<DailyReportDay>& days, const QString& title,
                            const QString& subtitle)
{
    qint64 workers = 0;
    double hours = 0;
    int incidentDays = 0;
    qsizetype issues = 0;
    for (const DailyReportDay& day : days) {
        // Headcounts are added up per day, not per person: 10 people on site for 5 days count as
        // 50. That is why the figure is labelled as a sum.
        workers += day.report.totalWorkers();
        hours += day.report.totalWorkerHours();
        if (!day.report.incidents.trimmed().isEmpty())
            ++incidentDays;
        issues += day.issues.size();
    }
    QList<ReportBlock> content{
        kit.title(title, subtitle),
        ReportBlock::gap(10),
        ReportBlock::row({
            kit.kpi(QStringLiteral("Berichte"), QString::number(days.size()), kit.primary()),
            kit.kpi(QStringLiteral("Personen (Summe)"), QString::number(workers), kit.primary()),
            kit.kpi(QStringLiteral("Personenstunden"), ZarnFormat::compact(hours, 1), kit.primary()),
            kit.kpi(QStringLiteral("Tage mit Vorkommnissen"), QString::number(incidentDays),
                    incidentDays == 0 ? kit.accent() : incidentEdge),
            kit.kpi(QStringLiteral("Neue Mängel / Aufgaben"), QString::number(issues),
                    issues == 0 ? kit.accent() : newIssues),
        }),
        kit.section(QStringLiteral("Übersicht")),
    };
    if (days.isEmpty())
        content.append(
            kit.paragraph(QStringLiteral("Keine Tagesberichte in diesem Zeitraum."), ReportColours::grey, 9.5));
    else
        content.append(daysTable(kit, days));
    return content;
}

} // namespace

QByteArray DailyReportPdf::build(const QString& author, const QList<DailyReportDay>& days, const QString& location,
                                 const QString& projectName, const QString& projectNumber,
                                 const std::optional<QString>& title)
{
    const ReportPdfKit kit = ReportPdfKit::load(reportKey);
    // A title, even an empty one, makes a single day a period report with an overview. With no
    // days this is false, which is what makes the later days.first() calls valid, as they run only
    // when it is true.
    const bool single = days.size() == 1 && !title;
    const QString documentTitle = single ? QStringLiteral("Bautagesbericht Nr. %1").arg(days.first().number)
                                         : title.value_or(QStringLiteral("Bautagesberichte"));
    ReportDocument document = kit.document(documentTitle + QStringLiteral(" ") + projectNumber, author);

    QStringList subtitleParts{projectNumber, projectName};
    // The location is optional, so a blank one is left out instead of ending the subtitle with a
    // bare separator.
    if (!location.trimmed().isEmpty())
        subtitleParts.append(location.trimmed());
    const QString subtitle = subtitleParts.join(QStringLiteral(" · "));

    QList<ReportBlock> content;
    if (!single)
        content = overview(kit, days, documentTitle, subtitle);
    // In a period report the break comes before each day, because the overview already fills the
    // start of the list. A single report gets no break, which would otherwise put an empty page in
    // front.
    for (const DailyReportDay& day : days) {
        if (!single)
            content.append(ReportBlock::pageBreak());
        content += dayPage(kit, day, author, subtitle);
    }

    // A single report's header is built from its own date as well; a period report spans several
    // days, so its header has just the title and project number.
    const QString header = single ? ReportPdfKit::header(documentTitle, projectNumber, days.first().report.reportDate)
                                  : documentTitle + QStringLiteral(" · ") + projectNumber;
    // The content must be added before save(), which produces the returned bytes.
    kit.addPages(document, header, content, ReportPageFormat::a4());
    return document.save();
}

QString DailyReportPdf::workTime(const DailyReport& report)
{
    // Both times are trimmed first, so spaces count as not set. If just one is missing a dash
    // takes its place: a start of 07:00 without an end gives "07:00 – – Uhr".
    const QString start = report.workStart.trimmed();
    const QString end = report.workEnd.trimmed();
    if (start.isEmpty() && end.isEmpty())
        return {};
    return (start.isEmpty() ? dash : start) + QStringLiteral(" – ") + (end.isEmpty() ? dash : end) +
           QStringLiteral(" Uhr");
}

// Collects the readings that are present and joins them, so a missing one leaves no gap. For
// example, code 3, temperatures 3.6 and 10.2, 0.2 mm of rain and wind of 17.5 give "Bedeckt · 4
// bis 10 °C · Niederschlag 0,2 mm · Wind bis 18 km/h".
QString DailyReportPdf::weatherLine(const std::optional<ordered_json>& snapshot)
{
    if (!snapshot || !snapshot->is_object())
        return {};
    const ordered_json& map = *snapshot;
    QStringList parts;
    // Tests whether the value exists, not whether it is non-zero, so code 0 still yields its
    // description. The code is read as a number and any fraction is cut off.
    if (const std::optional<double> code = ZarnJson::readOptNumber(map, "weatherCode"))
        parts.append(weatherDescription(qint64(*code)));
    const std::optional<double> low = ZarnJson::readOptNumber(map, "temperatureMin");
    const std::optional<double> high = ZarnJson::readOptNumber(map, "temperatureMax");
    // One temperature is enough to print the range, with a dash for the other: a low of 4 alone
    // gives "4 bis – °C".
    if (low || high) {
        parts.append((low ? whole(*low) : dash) + QStringLiteral(" bis ") + (high ? whole(*high) : dash) +
                     QStringLiteral(" °C"));
    }
    // Rain keeps one decimal while temperature and wind are rounded to whole numbers, as small
    // amounts would otherwise show as 0.
    if (const std::optional<double> rain = ZarnJson::readOptNumber(map, "precipitation"))
        parts.append(QStringLiteral("Niederschlag ") + ZarnFormat::number(*rain, 1) + QStringLiteral(" mm"));
    if (const std::optional<double> wind = ZarnJson::readOptNumber(map, "windMax"))
        parts.append(QStringLiteral("Wind bis ") + whole(*wind) + QStringLiteral(" km/h"));
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

QString DailyReportPdf::rangeTitle(const QDate& first, const QDate& last)
{
    return QStringLiteral("Bautagesberichte ") + dayText(first) + QStringLiteral(" – ") + dayText(last);
}

QString DailyReportPdf::weekTitle(int week, const QDate& monday, const QDate& sunday)
{
    // The week number is not padded here, so week 7 reads "KW 7", unlike in the file name.
    return QStringLiteral("Wochenbericht KW %1 · ").arg(week) + dayText(monday) + QStringLiteral(" – ") +
           dayText(sunday);
}

QString DailyReportPdf::fileNameForDays(const QString& project, const QList<DailyReportDay>& days)
{
    // Guards the days.first() call below; without days the name carries neither number nor date.
    if (days.isEmpty())
        return project + QStringLiteral("_Bautagesbericht");
    // Number and date come from the first day in the list even when there are several, so the
    // order the caller passes decides the name.
    const DailyReportDay& first = days.first();
    return project + QStringLiteral("_Bautagesbericht_Nr%1_").arg(first.number) +
           ReportFiles::dateStamp(first.report.reportDate);
}

QString DailyReportPdf::fileNameForRange(const QString& project, const QDate& first, const QDate& last)
{
    return project + QStringLiteral("_Bautagesberichte_") + ReportFiles::dateStamp(localDate(first)) +
           QStringLiteral("_bis_") + ReportFiles::dateStamp(localDate(last));
}

QString DailyReportPdf::fileNameForWeek(const QString& project, int isoYear, int week)
{
    // The week is padded to two digits so that names sort in calendar order: 2025 and 7 give
    // "_Wochenbericht_2025_KW07". The year has to be the ISO year, which can differ from the
    // calendar year at the turn of the year; week 1 of 2025 begins on 30 December 2024.
    return project + QStringLiteral("_Wochenbericht_%1_KW%2").arg(isoYear).arg(week, 2, 10, QLatin1Char('0'));
}
