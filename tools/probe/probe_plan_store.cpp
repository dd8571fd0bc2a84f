// Plan reading store and room book: reads plans into the program's database (APPDATA) and
// builds the room book of a project from what is stored.
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/room_book.h"

#include <QFileInfo>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

ordered_json readAll(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("force")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    args.positional(0, QStringLiteral("<pdf>"));

    int opened = 0;
    PlanReadingRepository repository(ZarnDatabase::instance(), [&opened](const QString& path) {
        ++opened;
        return PlanTitleBlockReader::readPage(path);
    });
    QList<PlanFileRef> files;
    for (const QString& path : args.positional())
        files.append({QFileInfo(path).completeBaseName(), path, QFileInfo(path).fileName()});
    const PlanReadingSummary summary = repository.readAll(files, args.flag(QStringLiteral("force")), {}, {}, projectId);

    ordered_json bySource = ordered_json::object();
    for (const auto& [source, count] : summary.bySource)
        bySource[PlanScaleReading::sourceName(source).toStdString()] = count;

    const PlanReadingRepository::Readings stored = repository.ofProject(projectId);
    const QMap<QString, PlanStoredContours> contours = repository.contoursOf(projectId);
    ordered_json rows = ordered_json::array();
    for (const PlanFileRef& file : files) {
        const std::optional<PlanReading> reading = PlanReadingRepository::lookup(stored, file.path);
        if (!reading)
            continue;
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

// One source per stored plan of the project that the present reader wrote, named by its file;
// the plan records that give house, level and priority belong to the plan manager.
ordered_json roomBook(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    PlanReadingRepository repository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage);
    QList<RoomBookSource> sources;
    for (const PlanReading& reading : repository.ofProject(projectId)) {
        if (reading.readerVersion < PlanReadingRepository::readerVersion)
            continue;
        QString name = reading.filePath;
        name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        sources.append({name, QString(), QString(), 0, reading.rooms});
    }
    const RoomBook book = RoomBook::build(sources);
    ordered_json groups = ordered_json::array();
    for (const auto& [title, entries] : book.groups()) {
        ordered_json list = ordered_json::array();
        for (const RoomBookEntry& entry : entries)
            list.push_back(entryJson(entry));
        groups.push_back({{"title", str(title)}, {"entries", list}});
    }
    return {
        {"plans", sources.size()},
        {"entries", book.entries().size()},
        {"withoutNumber", book.withoutNumber()},
        {"totalArea", book.totalArea()},
        {"groups", groups},
    };
}

} // namespace

QList<ZarnToolCommand> probePlanStoreCommands()
{
    return {
        {QStringLiteral("read-all"), QStringLiteral("read-all --project <id> [--force] <pdf>…"),
         QStringLiteral("liest die Pläne in die Datenbank; opened zählt die Aufrufe des Seitenlesers"), readAll},
        {QStringLiteral("room-book"), QStringLiteral("room-book --project <id>"),
         QStringLiteral("das Raumbuch aus den gespeicherten Raumstempeln des Projekts"), roomBook},
    };
}
