// The Today page's figures of a stored project as the shell computes them, and what the weather
// card and page show of a stored snapshot.
#include "probe_clock.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/dashboard/dashboard_rules.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/weather/weather_presentation.h"
#include "modules.h"
#include "shell/shell_issue_counts.h"
#include "shell/zarnova_shell.h"

#include <QColor>
#include <QEventLoop>
#include <QFile>

namespace {

using ZarnJson::str;

// Names a tint in a form that can be compared in the output: three tints by name, the others as
// the hex value of their fixed colour.
QString tintName(DashboardTint tint)
{
    switch (tint) {
    case DashboardTint::accent:
        return QStringLiteral("accent");
    case DashboardTint::mutedText:
        return QStringLiteral("mutedText");
    case DashboardTint::success:
        return QStringLiteral("success");
    default:
        break;
    }
    // Tints that reach this line must have a fixed colour, because the result is dereferenced
    // directly. A new tint without one needs its own case in the switch.
    return QColor::fromRgb(*dashboardFixedColor(tint)).name().toUpper();
}

// QColor::fromRgb ignores the alpha part, so 0xFF2D8A57 and 0x002D8A57 both give "#2D8A57".
QString hexOf(QRgb color)
{
    return QColor::fromRgb(color).name().toUpper();
}

// Shared by priorities, appointments, decisions and activity, so these parts of the output have
// the same form and keep the order of their rows.
ordered_json rowsJson(const QList<DashboardRow>& rows)
{
    ordered_json out = ordered_json::array();
    for (const DashboardRow& row : rows) {
        ordered_json line = {{"title", str(row.title)}, {"subtitle", str(row.subtitle)}};
        // A row carries either "icon" or "dot", not both. The tint is reported only when there is
        // no icon.
        if (!row.icon.isEmpty())
            line["icon"] = str(row.icon);
        else
            line["dot"] = str(tintName(row.tint));
        out.push_back(line);
    }
    return out;
}

// Builds a shell state for the stored project, runs the shell's own issue refresh on it and feeds
// the result to DashboardRules. The figures therefore come from the same rules as the page and are
// not recalculated here.
ordered_json dashboardFigures(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("project"), QStringLiteral("now")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // Must come before the first reading of the time. The returned object is held in a local for
    // the whole function, because today and the greeting are read from ZarnClock much later.
    const auto clock = fixedClock(args);
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    const ProjectInfo project = probeProject(workspace, projectId);

    // The issue list and counts as the shell's refresh merges them.
    ZarnovaShellState state{ShellModules::standard()};
    // The state has to know the workspace and the project before the refresh, which works on this
    // state.
    fillProbeState(state, workspace, projectId);
    state.companyUserName = CompanyProfileRepository().load().userName;
    // The refresh reports its end through a callback, and the loop waits for it. quit() has no
    // effect on a loop that is not running yet, so the callback has to arrive once exec() has
    // started. Without the wait the figures would be read from an unfinished state.
    QEventLoop loop;
    ShellIssueCounts::refresh(state, false, [&loop] { loop.quit(); });
    loop.exec();

    // Read once and used for the KPIs, the appointments and the date line, so these agree on the
    // day even if midnight passes during the run.
    const QDate today = ZarnClock::today();
    // Kept in a local because it is reported by itself and is also part of the title.
    const QString greeting = DashboardRules::greeting(ZarnClock::nowLocal().toQDateTime());
    ordered_json kpis = ordered_json::array();
    for (const DashboardKpi& kpi : DashboardRules::kpis(state.allIssues, state.issueInteractionCounts, today))
        kpis.push_back({{"label", str(kpi.label)}, {"value", kpi.value}, {"zeroText", str(kpi.zeroText)}});
    // The chosen issues are turned into ordinary rows, so rowsJson can print them like the other
    // lists.
    QList<DashboardRow> priorities;
    for (const ProjectIssue& issue : DashboardRules::priorities(state.allIssues))
        priorities.append(DashboardRules::priorityRow(issue));
    const DashboardAppointments appointments =
        DashboardRules::appointments(ProjectScheduleRepository(ZarnDatabase::instance()).listTasks(projectId), today);
    return {{"project", str(projectId)},
            {"greeting", str(greeting)},
            {"title", str(DashboardRules::title(greeting, DashboardRules::firstName(state.userName())))},
            {"dateLine", str(DashboardRules::dateLine(today, project.number, project.name))},
            {"kpis", kpis},
            {"priorities", rowsJson(priorities)},
            {"appointments",
             {{"count", appointments.tasks.size()},
              {"countText", str(appointments.countText)},
              {"rows", rowsJson(appointments.rows)}}},
            {"decisions", rowsJson(DashboardRules::decisions(state.allIssues))},
            {"activity", rowsJson(DashboardRules::activity(state.allIssues))}};
}

// value(0) yields an empty string when no word was given, so a bare "dashboard" ends in the same
// error as an unknown step. mid(1) removes the step's name before the options are parsed.
ordered_json dashboard(const QStringList& arguments)
{
    if (arguments.value(0) == QLatin1String("figures"))
        return dashboardFigures(arguments.mid(1));
    throw ZarnError(QStringLiteral("Unbekannter Befehl „%1“: figures.").arg(arguments.value(0)));
}

// Reads a snapshot from a file and throws with the path when the file cannot be opened or has no
// usable content, so callers receive a parsed snapshot or none.
ProjectWeatherSnapshot readSnapshot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    const std::optional<ordered_json> parsed = ZarnJson::tryParse(file.readAll());
    // Accepts an object, or a non-empty array whose last element is an object. [] and [{…}, 3] are
    // refused, while for [{a}, {b}] the snapshot b is used. The test for an empty array must
    // precede back().
    if (!parsed || (!parsed->is_object() && !(parsed->is_array() && !parsed->empty() && parsed->back().is_object())))
        throw ZarnError(QStringLiteral("„%1“ enthält keinen Wetterstand.").arg(path));
    // A snapshot, or the daily file, whose last snapshot is taken; "fromStore" as the probe writes it.
    const ordered_json& object = parsed->is_object() ? *parsed : parsed->back();
    ProjectWeatherSnapshot snapshot = ProjectWeatherSnapshot::fromJson(object);
    // Applied after fromJson so that a value in the file wins. A missing or non-boolean entry
    // leaves the snapshot's own value; without the type test, get<bool>() would throw on a text.
    if (object.contains("fromStore") && object["fromStore"].is_boolean())
        snapshot.fromStore = object["fromStore"].get<bool>();
    return snapshot;
}

// Used for the card's metrics and the detail page's metrics, so both lists can be compared entry
// by entry.
ordered_json metricsJson(const QList<WeatherMetric>& metrics)
{
    ordered_json out = ordered_json::array();
    for (const WeatherMetric& metric : metrics)
        out.push_back({{"label", str(metric.label)},
                       {"value", str(metric.value)},
                       {"symbol", str(metric.symbol)},
                       {"color", str(hexOf(metric.color))}});
    return out;
}

// Used for the forecast and the outlook. The texts come ready from the presentation; only the
// colour is converted here.
ordered_json daysJson(const QList<WeatherDayView>& days)
{
    ordered_json out = ordered_json::array();
    for (const WeatherDayView& day : days)
        out.push_back({{"weekday", str(day.weekday)},
                       {"date", str(day.date)},
                       {"symbol", str(day.symbol)},
                       {"color", str(hexOf(day.color))},
                       {"range", str(day.range)},
                       {"precipitation", str(day.precipitation)},
                       {"gust", str(day.gust)}});
    return out;
}

// Prints what WeatherPresentation makes of one stored snapshot, for the card and the detail page
// together. The input is a file, and --now makes texts that depend on the time repeatable.
ordered_json weatherPresent(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("now")});
    // Held until the function returns, so the presentation calls below run under the same fixed
    // time.
    const auto clock = fixedClock(args);
    const ProjectWeatherSnapshot snapshot = readSnapshot(args.positional(0, QStringLiteral("<Wetterstand.json>")));
    // value(0) gives a default day when the snapshot has no days, so the hint and the card metrics
    // can still be built.
    const ProjectWeatherDay today = snapshot.days.value(0);
    const WeatherHero hero = WeatherPresentation::hero(snapshot);
    const WeatherHint hint = WeatherPresentation::hint(today);
    // Kept in a local because it is used for the entries and, at the end, to decide on the
    // "noHours" text.
    const QList<WeatherPeriod> periodList = WeatherPresentation::periods(snapshot);
    ordered_json periods = ordered_json::array();
    for (const WeatherPeriod& period : periodList) {
        ordered_json line = {{"label", str(period.label)}, {"chip", str(period.chip)}, {"present", period.present}};
        // A period without data still appears with its label and chip and "present": false. The
        // weather values are left out, so they cannot be mistaken for real readings.
        if (period.present) {
            line["symbol"] = str(period.symbol);
            line["color"] = str(hexOf(period.color));
            line["temperature"] = str(period.temperature);
            line["precipitation"] = str(period.precipitation);
            line["gust"] = str(period.gust);
        }
        periods.push_back(line);
    }
    // The hero's colour is taken from the style of the current weather code, while its symbol and
    // texts come from the hero itself.
    const WeatherCodeStyle current = WeatherPresentation::codeStyle(snapshot.currentWeatherCode);
    ordered_json out = {
        {"heroLabel", str(hero.label)},
        {"hero",
         {{"symbol", str(hero.symbol)},
          {"color", str(hexOf(current.color))},
          {"temperature", str(hero.temperature)},
          {"felt", str(hero.felt)}}},
        {"hint",
         {{"title", str(hint.title)},
          {"advice", str(hint.advice)},
          {"symbol", str(hint.symbol)},
          {"color", str(hexOf(hint.color))}}},
        {"cardSubtitle", str(WeatherPresentation::cardSubtitle(snapshot))},
        {"metrics", metricsJson(WeatherPresentation::cardMetrics(today))},
        {"detailMetrics", metricsJson(WeatherPresentation::detailMetrics(snapshot))},
        {"periods", periods},
        {"days", daysJson(WeatherPresentation::forecast(snapshot))},
        {"outlook", daysJson(WeatherPresentation::outlook(snapshot, 4))},
        {"source", str(WeatherPresentation::detailSource(snapshot))},
    };
    // Added only when there are no periods at all. Periods that exist but are not present do not
    // trigger it.
    if (periodList.isEmpty())
        out["noHours"] = str(WeatherPresentation::noHours);
    return out;
}

} // namespace

// The weather command's "present" step: the weather command of the weather room hands it on.
ordered_json probeWeatherPresent(const QStringList& words)
{
    // Gives code outside this file access to weatherPresent, which is local to the unnamed
    // namespace.
    return weatherPresent(words);
}

// Registers only the dashboard command; the weather step is reached through probeWeatherPresent
// instead.
QList<ZarnToolCommand> probeDashboardCommands()
{
    return {
        {QStringLiteral("dashboard"), QStringLiteral("dashboard figures --project <id> [--now <Zeit>]"),
         QStringLiteral("die Kennzahlen, Prioritäten, Termine, Entscheidungen und Aktivitäten der Startseite "
                        "„Heute“ eines Projekts"),
         dashboard},
    };
}
