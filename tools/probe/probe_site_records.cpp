// Protocols, acceptance protocols and daily reports in the program's database (APPDATA). Every
// command takes --now for a fixed clock, so days and stamps can be tried at any time of day.
#include "probe_site_records.h"
#include "probe_clock.h"
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/domain/record_time.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <memory>

namespace {

using ZarnJson::str;

// Turns command line words into repository calls on site records and prints the records as JSON.
// The three commands share one path: parse the options, fix the clock, check the project, then
// branch on the first positional word. Where a command saves a changed record, it fetches that
// record again by id or day, so the output shows what the repository holds and not what was passed
// in. Input that cannot be used ends in a ZarnError, which the helpers here throw with the
// option's name in the text.
ZarnDateTime dayOption(const ZarnToolArgs& args, const QString& option)
{
    const QString text = args.requireOption(option);
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(text);
    if (!parsed)
        throw ZarnError(QStringLiteral("--%1 ist kein Datum: %2").arg(option, text));
    return *parsed;
}

// Valid JSON of another kind is refused as well: [1] parses but is not an object, so callers can
// rely on getting an object.
ordered_json jsonOption(const ZarnToolArgs& args, const QString& option)
{
    const std::optional<ordered_json> value = ZarnJson::tryParse(args.requireOption(option).toUtf8());
    if (!value || !value->is_object())
        throw ZarnError(QStringLiteral("--%1 ist kein JSON-Objekt.").arg(option));
    return *value;
}

// The protocol date is written as a day, while the two stamps are written as UTC text.
ordered_json protocolJson(const ProjectProtocol& protocol)
{
    return {{"id", str(protocol.id)},
            {"projectId", str(protocol.projectId)},
            {"protocolType", str(protocol.protocolType)},
            {"title", str(protocol.title)},
            {"protocolDate", str(RecordTime::dayText(protocol.protocolDate))},
            {"status", str(protocol.status)},
            {"location", str(protocol.location)},
            {"participants", str(protocol.participants)},
            {"summary", str(protocol.summary)},
            {"decisions", str(protocol.decisions)},
            {"openPoints", str(protocol.openPoints)},
            {"nextMeeting", str(protocol.nextMeeting)},
            {"createdAt", str(RecordTime::utcText(protocol.createdAt))},
            {"updatedAt", str(RecordTime::utcText(protocol.updatedAt))},
            {"payload", protocol.payload}};
}

ordered_json protocolList(const QList<ProjectProtocol>& protocols)
{
    ordered_json rows = ordered_json::array();
    for (const ProjectProtocol& protocol : protocols)
        rows.push_back(protocolJson(protocol));
    return rows;
}

// A live protocol of the project by id.
ProjectProtocol findProtocol(ProjectProtocolRepository& repository, const QString& projectId, const QString& id)
{
    // Only this project's list is searched, so an id that belongs to another project ends in the
    // error below.
    for (const ProjectProtocol& protocol : repository.listForProject(projectId))
        if (protocol.id == id)
            return protocol;
    throw ZarnError(QStringLiteral("Das Protokoll „%1“ gibt es im Projekt „%2“ nicht.").arg(id, projectId));
}

ordered_json protocol(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("type"), QStringLiteral("title"),
                                        QStringLiteral("date"), QStringLiteral("status"), QStringLiteral("summary"),
                                        QStringLiteral("payload"), QStringLiteral("now")});
    const QString command = args.positional(0, QStringLiteral("<new|save|list|delete|restore>"));
    // Held in a local until the command returns, and set before the first repository call, so the
    // days and stamps of the whole command come from the same clock.
    const auto clock = fixedClock(args);
    ProjectProtocolRepository repository;
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // Stands before the branches, so it covers each subcommand, delete and restore included.
    requireStoredProject(projectId);
    if (command == QLatin1String("new"))
        return protocolJson(
            repository.create(projectId, args.option(QStringLiteral("type")).value_or(QStringLiteral("Jour fixe"))));
    if (command == QLatin1String("list"))
        return {{"project", str(projectId)}, {"protocols", protocolList(repository.listForProject(projectId))}};
    // new and list have returned by now; the remaining subcommands work on one protocol and take
    // its id as the second word.
    const QString id = args.positional(1, QStringLiteral("<id>"));
    if (command == QLatin1String("save")) {
        ProjectProtocolChanges changes;
        // An option that was not given leaves its change unset, which differs from one given with
        // an empty text.
        changes.title = args.option(QStringLiteral("title"));
        changes.status = args.option(QStringLiteral("status"));
        changes.summary = args.option(QStringLiteral("summary"));
        // Asked for first because dayOption requires the option; without this test, save would
        // insist on a date.
        if (args.option(QStringLiteral("date")))
            changes.protocolDate = RecordTime::localDay(dayOption(args, QStringLiteral("date")));
        if (args.option(QStringLiteral("payload")))
            changes.payload = jsonOption(args, QStringLiteral("payload"));
        repository.save(findProtocol(repository, projectId, id).copyWith(changes));
        // Looked up a second time, since the copy handed to save() is not what the repository
        // returns for the id.
        return protocolJson(findProtocol(repository, projectId, id));
    }
    // The id goes straight to the repository. findProtocol looks among live protocols only, so a
    // deleted one could not be found there for restore. The list printed afterwards shows the
    // effect of either command.
    if (command == QLatin1String("delete") || command == QLatin1String("restore")) {
        if (command == QLatin1String("delete"))
            repository.deleteProtocol(id);
        else
            repository.restore(id);
        return {{"id", str(id)}, {"protocols", protocolList(repository.listForProject(projectId))}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: protocol %1").arg(command));
}

// Takes the whole acceptance protocol and not just its data, because the warranty end is worked
// out from the protocol too. The labels depend on the basis as well as on the kind or result, so
// the same result can read differently under another basis.
ordered_json acceptanceJson(const AcceptanceProtocol& acceptance)
{
    const AcceptanceData& data = acceptance.acceptance;
    ordered_json issues = ordered_json::array();
    for (const QString& id : acceptance.issueIds)
        issues.push_back(str(id));
    return {{"protocol", protocolJson(acceptance.protocol)},
            {"acceptance", data.toJson()},
            {"issueIds", issues},
            {"documentTitle", str(AcceptanceBasisText::documentTitle(data.basis))},
            {"kindLabel", str(AcceptanceKindText::label(data.kind, data.basis))},
            {"resultLabel", str(AcceptanceResultText::label(data.result, data.basis))},
            {"resultShortLabel", str(AcceptanceResultText::shortLabel(data.result, data.basis))},
            {"effectiveWarrantyYears", data.effectiveWarrantyYears()},
            {"warrantyEnd", str(RecordTime::dayText(data.warrantyEndFor(acceptance.protocol)))}};
}

ordered_json acceptance(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("data"), QStringLiteral("now")});
    const QString command = args.positional(0, QStringLiteral("<new|link|json>"));
    const auto clock = fixedClock(args);
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    ProjectProtocolRepository protocols;
    AcceptanceProtocolRepository repository;
    if (command == QLatin1String("new")) {
        // A draft and not create(): the acceptance repository's save() stores the protocol
        // together with its acceptance data. Without --data the data keeps its defaults, and the
        // issue list starts empty.
        AcceptanceProtocol created{protocols.draft(projectId, QStringLiteral("Abnahmeprotokoll")), {}, {}};
        if (args.option(QStringLiteral("data")))
            created.acceptance = AcceptanceData::fromJson(jsonOption(args, QStringLiteral("data")));
        repository.save(created);
        return acceptanceJson(repository.load(findProtocol(protocols, projectId, created.protocol.id)));
    }
    // json and link both start from an existing protocol; new has returned before an id is needed.
    const ProjectProtocol found = findProtocol(protocols, projectId, args.positional(1, QStringLiteral("<id>")));
    if (command == QLatin1String("json"))
        return acceptanceJson(repository.load(found));
    if (command == QLatin1String("link")) {
        AcceptanceProtocol linked = repository.load(found);
        // Word 0 is the subcommand and word 1 the id, so the issues start at word 2: "link p1 i1
        // i2" gives i1 and i2. The list is replaced, not extended, so "link p1" alone leaves it
        // empty.
        linked.issueIds = args.positional().mid(2);
        repository.save(linked);
        return acceptanceJson(repository.load(findProtocol(protocols, projectId, found.id)));
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: acceptance %1").arg(command));
}

} // namespace

// Stands outside the unnamed namespace so that other probe sources can print a report in the same
// form. A report without weather gets null there, and the two totals are computed by the report
// from its own data.
ordered_json probeDailyReportJson(const DailyReport& report)
{
    ordered_json entries = ordered_json::array();
    for (const DailyReportWorkforceEntry& entry : report.workforceEntries)
        entries.push_back(entry.toJson());
    ordered_json photos = ordered_json::array();
    for (const QString& path : report.photoPaths)
        photos.push_back(str(path));
    return {{"id", str(report.id)},
            {"projectId", str(report.projectId)},
            {"reportDate", str(report.dayKey())},
            {"status", str(report.status)},
            {"weather", report.weather ? *report.weather : ordered_json()},
            {"workPerformed", str(report.workPerformed)},
            {"workforce", str(report.workforce)},
            {"workforceEntries", entries},
            {"workStart", str(report.workStart)},
            {"workEnd", str(report.workEnd)},
            {"photoPaths", photos},
            {"incidents", str(report.incidents)},
            {"notes", str(report.notes)},
            {"totalWorkers", report.totalWorkers()},
            {"totalWorkerHours", report.totalWorkerHours()},
            {"createdAt", str(RecordTime::utcText(report.createdAt))},
            {"updatedAt", str(RecordTime::utcText(report.updatedAt))}};
}

namespace {

// "company,trade,workers,hours".
DailyReportWorkforceEntry workforceOption(const QString& text)
{
    // A plain split without quoting: a comma inside a firm's name makes five parts, and the line
    // is refused.
    const QStringList parts = text.split(QLatin1Char(','));
    // Both flags start as false, so a wrong number of parts ends in the same error as a bad
    // number.
    bool workersOk = false;
    bool hoursOk = false;
    DailyReportWorkforceEntry entry;
    if (parts.size() == 4) {
        entry.company = parts[0].trimmed();
        entry.trade = parts[1].trimmed();
        // Workers must be a whole number while hours may have a fraction: "Firm A, Rohbau, 4, 7.5"
        // gives 4 workers and 7.5 hours, but 2.5 workers fails.
        entry.workers = parts[2].trimmed().toLongLong(&workersOk);
        entry.hours = parts[3].trimmed().toDouble(&hoursOk);
    }
    if (!workersOk || !hoursOk)
        throw ZarnError(QStringLiteral("--workforce erwartet Firma,Gewerk,Personen,Stunden: %1").arg(text));
    return entry;
}

ordered_json daily(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("date"), QStringLiteral("weather"), QStringLiteral("company"),
         QStringLiteral("trade"), QStringLiteral("workers"), QStringLiteral("hours"), QStringLiteral("note"),
         QStringLiteral("now"), QStringLiteral("workforce"), QStringLiteral("photo"), QStringLiteral("incidents")});
    const QString command = args.positional(0, QStringLiteral("<get|add|list>"));
    const auto clock = fixedClock(args);
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    DailyReportRepository repository;
    if (command == QLatin1String("list")) {
        ordered_json reports = ordered_json::array();
        for (const DailyReport& report : repository.listForProject(projectId))
            reports.push_back(probeDailyReportJson(report));
        return {{"project", str(projectId)}, {"reports", reports}};
    }
    // Read after list has returned, because only get and add work on a single day.
    const ZarnDateTime day = dayOption(args, QStringLiteral("date"));
    if (command == QLatin1String("get")) {
        // Stays unset without --weather, so createOrGet can tell that no weather was given from an
        // empty object.
        std::optional<ordered_json> weather;
        if (args.option(QStringLiteral("weather")))
            weather = jsonOption(args, QStringLiteral("weather"));
        return probeDailyReportJson(repository.createOrGet(day, projectId, weather));
    }
    if (command == QLatin1String("add")) {
        // options() collects each repetition of --workforce and --photo, where option() yields a
        // single value.
        const QStringList workforce = args.options(QStringLiteral("workforce"));
        const QStringList photos = args.options(QStringLiteral("photo"));
        const bool weatherGiven = args.option(QStringLiteral("weather")).has_value();
        // --company chooses between two forms of add. Without it, the repeatable workforce lines,
        // photos, weather and incidents are used; with it, one entry is built from the single
        // options further down.
        if (!args.option(QStringLiteral("company"))) {
            // The day's report, with workforce lines, weather and photos for the report documents.
            const DailyReport report = repository.createOrGet(day, projectId);
            DailyReportChanges changes;
            // Starts from the stored entries because the change carries the complete list. With
            // two stored entries and two --workforce lines, four are saved; running the same
            // command again makes six.
            QList<DailyReportWorkforceEntry> entries = report.workforceEntries;
            for (const QString& line : workforce)
                entries.append(workforceOption(line));
            changes.workforceEntries = entries;
            // Appended in the same way, with the paths taken as they were typed.
            changes.photoPaths = report.photoPaths + photos;
            // The guard keeps jsonOption from demanding a weather option that is optional here.
            if (weatherGiven)
                changes.weather = jsonOption(args, QStringLiteral("weather"));
            changes.incidents = args.option(QStringLiteral("incidents"));
            repository.save(report.copyWith(changes));
            // findByDate takes the project first and the day second, the reverse of createOrGet.
            // value() throws if no report is found for the day.
            return probeDailyReportJson(repository.findByDate(projectId, day).value());
        }
        // One workforce line added to the day's report, as the editor adds a firm.
        DailyReportWorkforceEntry entry;
        entry.company = args.requireOption(QStringLiteral("company"));
        entry.trade = args.option(QStringLiteral("trade")).value_or(QString());
        entry.note = args.option(QStringLiteral("note")).value_or(QString());
        bool ok = true;
        // A missing option becomes "0", which converts and leaves ok true, so only a text that was
        // given can fail. The flag is tested right away because the hours conversion overwrites
        // it.
        entry.workers = args.option(QStringLiteral("workers")).value_or(QStringLiteral("0")).toLongLong(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("--workers muss eine ganze Zahl sein."));
        // The decimal sign is a point whatever the system's language: "7.5" is accepted, "7,5" is
        // not.
        entry.hours = args.option(QStringLiteral("hours")).value_or(QStringLiteral("0")).toDouble(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("--hours muss eine Zahl sein."));
        // Fetched only after both numbers have passed, so a bad number ends the command before the
        // day's report is touched.
        const DailyReport report = repository.createOrGet(day, projectId);
        DailyReportChanges changes;
        // The new entry goes behind the stored ones; a second entry for the same firm is added,
        // not merged.
        changes.workforceEntries = report.workforceEntries + QList<DailyReportWorkforceEntry>{entry};
        repository.save(report.copyWith(changes));
        return probeDailyReportJson(repository.findByDate(projectId, day).value());
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: daily %1").arg(command));
}

} // namespace

// Each entry ties a command word to its usage text, its description and the function that runs it.
// A subcommand or option added to one of the functions has to be added to the usage text here by
// hand.
QList<ZarnToolCommand> probeSiteRecordCommands()
{
    return {
        {QStringLiteral("protocol"),
         QStringLiteral("protocol new --project <id> [--type <type>] | save <id> --project <id> [--title <t>] [--date "
                        "<day>] [--status <s>] [--summary <s>] [--payload <json>] | list --project <id> | delete <id> "
                        "--project <id> | restore <id> --project <id>; each with [--now <time>]"),
         QStringLiteral("project protocols: create, save, list, soft-delete and restore"), protocol},
        {QStringLiteral("acceptance"),
         QStringLiteral("acceptance new --project <id> [--data <json>] | link <id> --project <id> [<issue id>…] | "
                        "json <id> --project <id>; each with [--now <time>]"),
         QStringLiteral("acceptance protocols with their data, texts and defect links"), acceptance},
        {QStringLiteral("daily"),
         QStringLiteral(
             "daily get --project <id> --date <day> [--weather <json>] | add --project <id> --date <day> "
             "(--company <firm> [--trade <t>] [--workers <n>] [--hours <h>] [--note <n>] | [--workforce "
             "<firm,trade,n,h>]… [--weather <json>] [--photo <file>]… [--incidents <text>]) | list --project "
             "<id>; each with [--now <time>]"),
         QStringLiteral("daily reports: the day's report, a workforce line, the list"), daily},
    };
}
