// Room contours: traces the rooms of a plan's stamps, stores them with the plan's reading and
// merges them into (or removes them from) a plan viewer state file.
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/plan_room_contours.h"
#include "core/plans/plan_room_import.h"
#include "core/platform/data_folder.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

// The program's log in the data folder (APPDATA), where the timing lines go.
QString openLog()
{
    // A log that is already current is used as it is; otherwise one is set up in the data folder.
    // The callers do this before PlanRoomContours::readFile(), so a log is in place when the
    // tracing starts.
    ErrorLog* log = ErrorLog::current();
    if (!log)
        log = ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    return log->todayFile();
}

double scaleOf(const ZarnToolArgs& args)
{
    const QString text = args.requireOption(QStringLiteral("scale"));
    bool ok = false;
    const double scale = text.toDouble(&ok);
    if (!ok || !(scale > 0))
        throw ZarnError(QStringLiteral("Der Maßstab „%1“ ist keine positive Zahl.").arg(text));
    return scale;
}

// The file is closed when the local QFile goes out of scope. editState relies on this, as it opens
// the same path again for writing.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    return file.readAll();
}

// Reads the state file, lets change edit the document and writes it back in the style it was
// read in, so untouched keys keep their bytes.
template <class Change> ordered_json editState(const QString& path, Change change)
{
    // Parsing, the change and the new text all come before the file is opened for writing, so a
    // JSON error or an exception from change leaves the state file as it was.
    const QByteArray text = readBytes(path);
    ordered_json state = ZarnJson::parse(text);
    const ordered_json result = change(state);
    // JSON strings hold line breaks in escaped form, so a real one in the text can only stand
    // between tokens and marks an indented file.
    const QByteArray bytes =
        ZarnJson::writeUtf8(state, text.contains('\n') ? ZarnJson::Style::indented : ZarnJson::Style::compact);
    // Truncating matters when the state has become shorter, as after removeRooms: without it the
    // end of the old text would stay behind the new JSON. The byte count is compared so that a
    // short write is reported too.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path));
    return result;
}

ordered_json traceContours(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("scale")});
    const QString path = args.positional(0, QStringLiteral("<pdf>"));
    const double scale = scaleOf(args);
    const QString log = openLog();
    ordered_json result = PlanRoomContours::readFile(path, scale).toJson();
    result["log"] = str(log);
    return result;
}

// The file's reading is stored (or reused) first: contours are kept only beside a reading row.
ordered_json saveContours(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("scale")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QString path = args.positional(0, QStringLiteral("<pdf>"));
    const double scale = scaleOf(args);
    const QString log = openLog();
    PlanReadingRepository repository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage);
    // The list holds this one plan with its name, path and file name. For "EG.rev2.pdf" the name
    // is "EG.rev2", because completeBaseName() cuts at the last dot only.
    const PlanReadingSummary summary = repository.readAll(
        {{QFileInfo(path).completeBaseName(), path, QFileInfo(path).fileName()}}, false, {}, {}, projectId);
    // With a single plan in the list, a count above zero in either field means this plan. The
    // command stops here, before any tracing.
    if (summary.missing + summary.unreadable > 0)
        throw ZarnError(QStringLiteral("Der Plan „%1“ konnte nicht gelesen werden.").arg(path));
    const PlanRoomContours found = PlanRoomContours::readFile(path, scale);
    // From here on the path kept in the reading is the key, not the one typed in the call. Saving
    // the contours and finding them again below both use it, so a different spelling of the path
    // cannot separate the two.
    const std::optional<PlanReading> reading = PlanReadingRepository::lookup(repository.ofProject(projectId), path);
    if (!reading)
        throw ZarnError(QStringLiteral("Zum Plan „%1“ ist keine Lesung gespeichert.").arg(path));
    repository.saveContours(reading->filePath, scale, ZarnJson::writeString(found.toJson()));
    // The contours are read back after saving. "contour_scale" therefore shows the stored scale
    // instead of repeating the option, and is null if no row is found for the path.
    const QMap<QString, PlanStoredContours> stored = repository.contoursOf(projectId);
    const auto row = stored.constFind(reading->filePath);
    return {
        {"file_path", str(reading->filePath)},
        {"rooms", found.rooms.size()},
        {"withContour", found.withContour().size()},
        {"contour_scale", row == stored.constEnd() ? ordered_json() : ordered_json(row->scale)},
        {"log", str(log)},
    };
}

ordered_json mergeRooms(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    const QString statePath = args.positional(0, QStringLiteral("<state.json>"));
    // The contours are read and parsed before editState touches the state file, so a bad contours
    // file ends the command early.
    const PlanRoomContours contours =
        PlanRoomContours::fromJson(ZarnJson::parse(readBytes(args.positional(1, QStringLiteral("<contours.json>")))));
    // The return type is spelled out because a lambda cannot deduce one from a braced list; with
    // it the braces become a JSON object.
    return editState(statePath, [&](ordered_json& state) -> ordered_json {
        const PlanRoomImportCounts counts = PlanRoomImport::merge(state, contours);
        return {{"added", counts.added}, {"contoured", counts.contoured}, {"windows", counts.windows}};
    });
}

ordered_json removeRooms(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    const QString statePath = args.positional(0, QStringLiteral("<state.json>"));
    // The plan is passed on as text to pick its rooms. This command does not open the PDF itself,
    // in contrast to traceContours and saveContours.
    const QString pdf = args.positional(1, QStringLiteral("<pdf>"));
    return editState(statePath, [&](ordered_json& state) -> ordered_json {
        return {{"removed", PlanRoomImport::remove(state, pdf)}};
    });
}

} // namespace

// The first word is what the user types, the second the usage line. merge and remove take two
// paths by position and no options; the other two need --scale, which scaleOf insists on.
QList<ZarnToolCommand> probeRoomContourCommands()
{
    return {
        {QStringLiteral("contours"), QStringLiteral("contours <pdf> --scale <N>"),
         QStringLiteral("umfährt die Räume der Raumstempel der ersten Seite; gibt das Konturen-JSON aus"),
         traceContours},
        {QStringLiteral("save-contours"), QStringLiteral("save-contours --project <id> <pdf> --scale <N>"),
         QStringLiteral("liest den Plan in die Datenbank und speichert seine Raumkonturen dazu"), saveContours},
        {QStringLiteral("merge"), QStringLiteral("merge <state.json> <contours.json>"),
         QStringLiteral("übernimmt die Räume der Konturen in die Zustandsdatei und schreibt sie neu"), mergeRooms},
        {QStringLiteral("remove"), QStringLiteral("remove <state.json> <pdf>"),
         QStringLiteral("entfernt die Stempelräume des Plans aus der Zustandsdatei und schreibt sie neu"), removeRooms},
    };
}
