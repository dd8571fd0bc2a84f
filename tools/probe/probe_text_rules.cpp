// Text rules: door schedules from spreadsheets, measurement rules of the norms and the finish
// matcher's proposals of LV positions.
#include "zarn_tool.h"

#include "core/files/xlsx_reader.h"
#include "core/format/zarn_json.h"
#include "core/norms/measurement_rules.h"
#include "core/plans/door_schedule.h"
#include "core/quantities/finish_lv_matcher.h"
#include "core/util/zarn_error.h"

#include <QFile>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// Answers three text questions from the command line as JSON: what a door schedule workbook
// contains, which measurement rule suits a trade text, and how LV candidates rank for a room
// finish. Each command parses its own raw argument list, hands the values to one core service and
// copies the answer field by field into ordered JSON. The commands share no state, and input they
// reject themselves ends in a ZarnError instead of a partial result. The table at the end ties
// each command name to its function.
ordered_json strings(const QStringList& list)
{
    ordered_json array = ordered_json::array();
    for (const QString& text : list)
        array.push_back(str(text));
    return array;
}

// The first sheet of the workbook.
ordered_json doorSchedule(const QStringList& arguments)
{
    const QString path = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<xlsx>"));
    const std::optional<DoorSchedule> schedule = DoorSchedule::parse(XlsxReader::rowsOfFile(path));
    // With no schedule recognised, "header" is false and the result ends there, without count or
    // entries. A recognised schedule with no rows still gives count 0 and an empty list.
    ordered_json result{{"file", str(path)}, {"header", schedule.has_value()}};
    if (!schedule)
        return result;
    ordered_json entries = ordered_json::array();
    for (const DoorScheduleEntry& entry : schedule->entries)
        entries.push_back({
            {"number", str(entry.number)},
            {"roomNumber", str(entry.roomNumber)},
            {"type", str(entry.type)},
            {"elements", str(entry.elements)},
            {"widthMeters", orNull(entry.widthMeters)},
            {"heightMeters", orNull(entry.heightMeters)},
            {"fireRating", str(entry.fireRating)},
            {"soundInsulationDb", orNull(entry.soundInsulationDb)},
            {"sizeSource", str(entry.sizeSource)},
        });
    // ordered_json keeps insertion order, so the two totals are printed ahead of the long entry
    // list.
    result["count"] = schedule->entries.size();
    result["withoutSize"] = schedule->withoutSize();
    result["entries"] = entries;
    return result;
}

ordered_json rule(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("country")});
    const QString normName = args.positional(0, QStringLiteral("<vob|oenorm|sia|->"));
    const QString text = args.positional(1, QStringLiteral("<text>"));
    const std::optional<QString> country = args.option(QStringLiteral("country"));
    std::optional<Norms::MeasurementNorm> norm = Norms::MeasurementNormText::fromName(normName);
    // An empty norm is accepted only for a literal "-", so a mistyped name fails instead of
    // running as a search without a norm.
    if (!norm && normName != u"-")
        throw ZarnError(QStringLiteral("Unbekannte Norm „%1“: vob, oenorm, sia oder -.").arg(normName));
    // The country may only fill a norm left open: "- <text> --country X" derives it, while "vob
    // <text> --country X" throws because the two could contradict each other.
    if (country) {
        if (norm)
            throw ZarnError(QStringLiteral("Mit --country steht statt der Norm ein -."));
        norm = Norms::MeasurementNormText::forCountry(country);
    }
    const Norms::MeasurementRule* found = Norms::MeasurementRules::suggest(norm, text);
    // This prints the norm the search really used, so one derived from --country appears here by
    // name. Without any norm the value is JSON null.
    ordered_json result{{"norm", norm ? str(Norms::MeasurementNormText::name(*norm)) : ordered_json()},
                        {"text", str(text)}};
    if (country)
        result["country"] = str(*country);
    if (!found) {
        // An explicit null keeps the "rule" key present, so a search without a match differs from
        // a malformed result.
        result["rule"] = nullptr;
        return result;
    }
    const Norms::MeasurementRule& r = *found;
    // The position in the rule table, counted from 1: a pointer to the third element gives 2 + 1 =
    // 3. The subtraction is only defined while suggest returns a pointer into the same array that
    // all() exposes; a pointer to a copy would break it.
    result["rule"] = {
        {"number", found - Norms::MeasurementRules::all().constData() + 1},
        {"code", str(r.code)},
        {"title", str(r.title())},
        {"summary", str(r.summary())},
        {"openingLimit", r.openingLimit},
        {"floorOpeningLimit", orNull(r.floorOpeningLimit)},
        {"recessLimit", orNull(r.recessLimit)},
        {"revealNote", str(r.revealNote)},
        {"confirmed", r.confirmed},
        {"remark", str(r.remark)},
        {"source", str(r.source)},
        {"keywords", strings(r.keywords)},
    };
    return result;
}

// candidates.json: a list of {"id", "number", "text", "unit"}.
ordered_json finishRank(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    const QString surfaceName = args.positional(0, QStringLiteral("<surface>"));
    const QString finish = args.positional(1, QStringLiteral("<text>"));
    const QString path = args.positional(2, QStringLiteral("<candidates.json>"));
    // The surface is checked before the file is opened, so a wrong name is reported even if the
    // path is wrong too.
    const std::optional<RoomSurface> surface = RoomSurfaces::fromName(surfaceName);
    if (!surface)
        throw ZarnError(QStringLiteral("Unbekannte Fläche „%1“: floor, skirting, wall oder ceiling.").arg(surfaceName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei %1 konnte nicht gelesen werden.").arg(path));
    const ordered_json list = ZarnJson::parse(file.readAll());
    // An empty list passes and is ranked like any other; a single object instead of a list is
    // rejected.
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Kandidaten müssen eine JSON-Liste sein."));
    QList<FinishLvCandidate> candidates;
    for (const ordered_json& item : list)
        candidates.append({ZarnJson::readText(item, "id"), ZarnJson::readText(item, "number"),
                           ZarnJson::readString(item, "text"), ZarnJson::readString(item, "unit")});

    ordered_json matches = ordered_json::array();
    // The order of rank is kept as it comes, since the position in the list is part of the answer.
    for (const FinishLvMatch& match : FinishLvMatcher::rank(*surface, finish, candidates))
        matches.push_back({{"id", str(match.candidate.id)},
                           {"number", str(match.candidate.number)},
                           {"text", str(match.candidate.text)},
                           {"score", match.score},
                           {"matchedWords", strings(match.matchedWords)}});
    // The unit here belongs to the surface, not to a candidate. isNone is asked of the finish text
    // separately, so it is reported whatever the ranking returned.
    return {{"surface", str(RoomSurfaces::name(*surface))}, {"label", str(RoomSurfaces::label(*surface))},
            {"unit", str(RoomSurfaces::unit(*surface))},    {"finish", str(finish)},
            {"isNone", FinishLvMatcher::isNone(finish)},    {"matches", matches}};
}

} // namespace

QList<ZarnToolCommand> probeTextRuleCommands()
{
    return {
        {QStringLiteral("door-schedule"), QStringLiteral("door-schedule <xlsx>"),
         QStringLiteral("die Tür- und Fensterliste des ersten Blatts"), doorSchedule},
        {QStringLiteral("rule"), QStringLiteral("rule <vob|oenorm|sia|-> <text> [--country <Code>]"),
         QStringLiteral("die vorgeschlagene Aufmaßregel für einen Gewerketext"), rule},
        {QStringLiteral("finish-rank"), QStringLiteral("finish-rank <surface> <text> <candidates.json>"),
         QStringLiteral("passende LV-Positionen für einen Belag, beste zuerst"), finishRank},
    };
}
