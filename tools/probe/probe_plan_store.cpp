// Plan reading store and room book: reads plans into the program's database (APPDATA) and
// builds the room book of a project of the stored workspace from what is stored.
#include "modules.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/room_book.h"
#include "core/util/zarn_error.h"
#include "probe_workspace.h"
#include "shell/plans/shell_room_book.h"
#include "shell/zarnova_shell.h"

#include <algorithm>

#include <QFileInfo>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// Reads the given PDFs under one project id, then looks up what the database holds for them. The
// rows come from the store and not from the run, so they show what was really kept.
ordered_json readAll(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("force")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // The value is dropped; the call is there to demand at least one PDF before the database is
    // touched. The loop below takes the full list.
    args.positional(0, QStringLiteral("<pdf>"));

    int opened = 0;
    // Wraps the page reader to count its calls. The count goes up before the page is read, so a
    // PDF that fails to open is counted too. Compared with "reused", it shows whether stored
    // readings really spared the files.
    PlanReadingRepository repository(ZarnDatabase::instance(), [&opened](const QString& path) {
        ++opened;
        return PlanTitleBlockReader::readPage(path);
    });
    QList<PlanFileRef> files;
    // The plan id is the file name without its last suffix: "G-001.v2.pdf" gives "G-001.v2". Two
    // PDFs with the same name in different folders therefore get the same id and differ only in
    // their path.
    for (const QString& path : args.positional())
        files.append({QFileInfo(path).completeBaseName(), path, QFileInfo(path).fileName()});
    const PlanReadingSummary summary = repository.readAll(files, args.flag(QStringLiteral("force")), {}, {}, projectId);

    // Set up as an object so that a run without any source prints {} and not null.
    ordered_json bySource = ordered_json::object();
    for (const auto& [source, count] : summary.bySource)
        bySource[PlanScaleReading::sourceName(source).toStdString()] = count;

    const PlanReadingRepository::Readings stored = repository.ofProject(projectId);
    const QMap<QString, PlanStoredContours> contours = repository.contoursOf(projectId);
    ordered_json rows = ordered_json::array();
    for (const PlanFileRef& file : files) {
        const std::optional<PlanReading> reading = PlanReadingRepository::lookup(stored, file.path);
        // A file without a stored reading gets no row, so rows can be shorter than the list of
        // PDFs given.
        if (!reading)
            continue;
        // Contours are looked up by the path as stored in the reading, not as typed on the command
        // line. Without a stored contour, contour_scale is null while the rest of the row is still
        // printed.
        const auto contour = contours.constFind(reading->filePath);
        rows.push_back({
            {"file_path", str(reading->filePath)},
            {"plan_id", str(reading->planId)},
            {"reader_version", reading->readerVersion},
            {"source", str(PlanScaleReading::sourceName(reading->scaleReading.source))},
            {"scale", orNull(reading->scaleReading.scale)},
            {"rooms", reading->rooms.size()},
            {"file_mtime", str(reading->fileMtime)},
            {"contour_scale", contour == contours.constEnd() ? ordered_json() : ordered_json(contour->scale)},
        });
    }
    return {
        {"read", summary.read},       {"reused", summary.reused},
        {"missing", summary.missing}, {"unreadable", summary.unreadable},
        {"bySource", bySource},       {"text", str(summary.text())},
        {"opened", opened},           {"rows", rows},
    };
}

ordered_json entryJson(const RoomBookEntry& entry)
{
    ordered_json sources = ordered_json::array();
    for (const QString& label : entry.sources)
        sources.push_back(str(label));
    // The clear height can be absent and is then null, so it can't be mistaken for a height of 0.
    // The area is printed as a plain number.
    return {
        {"nr", str(entry.number)},
        {"name", str(entry.name)},
        {"ngf", entry.area},
        {"house", str(entry.house)},
        {"level", str(entry.level)},
        {"lrh", orNull(entry.clearHeight)},
        {"w", str(entry.wallFinish)},
        {"d", str(entry.ceilingFinish)},
        {"b", str(entry.floorFinish)},
        {"sources", sources},
        {"areaConflict", entry.areaConflict},
    };
}

// Walks buildings, levels and rooms in their stored order and keeps empty levels with an empty
// room list. It is used after --apply to show the whole structure of the project, not only what
// the room book brought in.
ordered_json structureJson(const ProjectStructure& structure)
{
    ordered_json buildings = ordered_json::array();
    for (const BuildingInfo& building : structure.buildings) {
        ordered_json levels = ordered_json::array();
        for (const LevelInfo& level : building.levels) {
            ordered_json rooms = ordered_json::array();
            for (const RoomInfo& room : level.rooms)
                rooms.push_back({{"number", str(room.number)},
                                 {"name", str(room.name)},
                                 {"area", orNull(room.area)},
                                 {"height", orNull(room.height)}});
            levels.push_back({{"code", str(level.code)}, {"name", str(level.name)}, {"rooms", rooms}});
        }
        buildings.push_back({{"code", str(building.code)}, {"name", str(building.name)}, {"levels", levels}});
    }
    return buildings;
}

// The room book as the plan manager collects it: the plans of a project of the stored workspace
// over the readings stored for it; --apply writes it into the project structure and saves the
// workspace as the shell saves.
ordered_json roomBook(const QStringList& arguments)
{
    // Without --apply the command only reports. With it, the collected book is written into the
    // project structure and the workspace file is replaced.
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("apply")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QString file = ZarnovaShellState::workspaceFile();
    ShellWorkspace workspace = loadProbeWorkspace(file);
    probeProject(workspace, projectId);

    ZarnovaShellState state{ShellModules::standard()};
    fillProbeState(state, workspace, projectId);
    // The constructor takes a page reader, but here the repository is only asked for stored
    // readings. Plans that have not been read yet are not read now; they show up in "unread".
    PlanReadingRepository repository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage);
    const RoomBookCollection collection =
        ShellRoomBook::collectRoomBook(state, projectId, repository.ofProject(projectId));
    const RoomBook& book = collection.book;
    ordered_json groups = ordered_json::array();
    for (const auto& [title, entries] : book.groups()) {
        ordered_json list = ordered_json::array();
        for (const RoomBookEntry& entry : entries)
            list.push_back(entryJson(entry));
        groups.push_back({{"title", str(title)}, {"entries", list}});
    }
    // The report is complete before --apply is looked at, so its figures describe the collected
    // book and are the same with and without the flag.
    ordered_json result = {
        {"project", str(projectId)},        {"summary", str(ShellRoomBook::summaryText(collection))},
        {"plans", collection.sources},      {"unread", collection.unreadPlans},
        {"entries", book.entries().size()}, {"withoutNumber", book.withoutNumber()},
        {"totalArea", book.totalArea()},    {"groups", groups},
    };
    if (args.flag(QStringLiteral("apply"))) {
        // A reference into the shell state, so applyToStructure changes the state and not the
        // loaded workspace.
        ProjectStructure& structure = state.structureFor(projectId);
        const RoomBookApplyCounts counts = ShellRoomBook::applyToStructure(structure, book);
        // The changed structures have to be copied back before the store call, or the file would
        // be written with the old ones. It must stay a copy: structure still refers into the state
        // and is printed below.
        workspace.projectStructures = state.projectStructures;
        storeProbeWorkspace(workspace, file);
        result["applied"] = str(counts.text());
        result["structure"] = structureJson(structure);
        result["workspaceFile"] = str(file);
    }
    return result;
}

} // namespace

QList<ZarnToolCommand> probePlanStoreCommands()
{
    // room-book works from what read-all or read-plans has stored for the same project id, so one
    // of them has to run first for a plan to bring in rooms.
    return {
        {QStringLiteral("read-all"), QStringLiteral("read-all --project <id> [--force] <pdf>…"),
         QStringLiteral("liest die Pläne in die Datenbank; opened zählt die Aufrufe des Seitenlesers"), readAll},
        {QStringLiteral("room-book"), QStringLiteral("room-book --project <id> [--apply]"),
         QStringLiteral("das Raumbuch der Pläne eines Projekts aus den gespeicherten Raumstempeln; --apply übernimmt "
                        "es in die Projektstruktur"),
         roomBook},
    };
}
