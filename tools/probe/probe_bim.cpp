// The model register of the program's database (APPDATA): models saved from IFC files with their
// storeys, spaces and elements, removal and restore, structure links and the naming rules.
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "bim/bim_take_over.h"
#include "core/bim/bim_structure.h"
#include "core/bim/ifc_model.h"
#include "core/bim/ifc_step.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"

#include <QMap>

// Runs one `bim` verb per call against the model register and returns the answer as JSON. bim()
// takes the first word as the verb and parses the rest for a small handler that works through
// BimRepository, or passes the raw words on to one of the functions declared here. Handlers that
// answer with a model go through modelJson(), which reads the row back, so the output shows what
// is stored and not what was passed in. Among the handlers here only takeOver() also writes the
// workspace file, and it does that before it links the rows.
ordered_json probeBimQuantities(const QStringList& words);
ordered_json probeBimCompare(const QStringList& words);
ordered_json probeBimRooms(const QStringList& words);
ordered_json probeBimIssue(const QStringList& words);
ordered_json probeBimComparePage(const QStringList& words);
ordered_json probeBim4d(const QStringList& words);

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// Parses the file afresh on each call; nothing is kept between calls. What parseFile() or read()
// throws passes straight through, so save() stores nothing from a file that can't be read.
IfcModelSummary summaryOf(const QString& path)
{
    IfcStepFile file = IfcStepFile::parseFile(path);
    return IfcModelReader::read(file);
}

// The stored row as the record and the columns the record leaves out.
ordered_json modelJson(const QString& id)
{
    // The query has no condition on deleted_at, so a removed model is found as well. removal()
    // depends on this: it looks the model up here before restoring it.
    const ZarnRows rows =
        ZarnDatabase::instance().database().rawQuery(QStringLiteral("SELECT * FROM bim_models WHERE id = ?"), {id});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt kein Modell mit der Kennung „%1“.").arg(id));
    const ZarnRow& row = rows.first();
    const BimModelRecord model = BimModelRecord::fromRow(row);
    return {{"id", str(model.id)},
            {"name", str(model.name)},
            {"filePath", str(model.filePath)},
            {"fileSize", model.fileSize},
            {"fileModified", str(row.text(QStringLiteral("file_modified")))},
            {"schemaName", str(model.schemaName)},
            {"application", str(model.application)},
            {"discipline", str(model.discipline)},
            {"building", str(model.building)},
            {"lengthUnit", row.real(QStringLiteral("length_unit"))},
            {"storeyCount", model.storeyCount},
            {"spaceCount", model.spaceCount},
            {"elementCount", model.elementCount},
            {"importedAt", str(model.importedAt)},
            {"updatedAt", str(row.text(QStringLiteral("updated_at")))}};
}

// Hands the parsed summary to the repository and answers with the row behind the id that
// saveModel() returns.
ordered_json save(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<ifc>"));
    const IfcModelSummary summary = summaryOf(path);
    // --project is asked for only here, after the file has been parsed, so an unreadable file is
    // reported ahead of a missing project.
    return modelJson(BimRepository().saveModel(args.requireOption(QStringLiteral("project")), path, summary).id);
}

ordered_json models(const ZarnToolArgs& args)
{
    ordered_json list = ordered_json::array();
    // Each listed model is fetched again by its id, one query per entry, because the record alone
    // lacks file_modified, length_unit and updated_at.
    for (const BimModelRecord& model : BimRepository().models(args.requireOption(QStringLiteral("project"))))
        list.push_back(modelJson(model.id));
    return {{"models", list}};
}

ordered_json byPath(const ZarnToolArgs& args)
{
    const std::optional<BimModelRecord> model = BimRepository().modelByPath(
        args.requireOption(QStringLiteral("project")), args.positional(0, QStringLiteral("<Pfad>")));
    // No match is a normal answer: the default-constructed value prints as null, whereas an
    // unknown id in modelJson() throws.
    return model ? modelJson(model->id) : ordered_json();
}

// The id goes to the repository as typed. Unlike removal(), this doesn't call modelJson() first to
// turn an unknown id into an error.
ordered_json storeys(const ZarnToolArgs& args)
{
    ordered_json list = ordered_json::array();
    for (const BimStoreyRecord& s : BimRepository().storeys(args.positional(0, QStringLiteral("<Modell>"))))
        list.push_back({{"id", str(s.id)},
                        {"guid", str(s.guid)},
                        {"name", str(s.name)},
                        {"longName", str(s.longName)},
                        {"elevation", orNull(s.elevation)},
                        {"elementCount", s.elementCount},
                        {"spaceCount", s.spaceCount},
                        {"levelId", str(s.levelId)}});
    return {{"storeys", list}};
}

// Joins two reads by space id: a direct query for the room links and the repository's list for
// everything else. The repository's list decides which spaces appear and in what order.
ordered_json spaces(const ZarnToolArgs& args)
{
    const QString modelId = args.positional(0, QStringLiteral("<Modell>"));
    // The record leaves the room link out.
    QMap<QString, QString> rooms;
    for (const ZarnRow& row : ZarnDatabase::instance().database().rawQuery(
             QStringLiteral("SELECT id, room_id FROM bim_spaces WHERE model_id = ?"), {modelId}))
        rooms.insert(row.text(QStringLiteral("id")), row.text(QStringLiteral("room_id")));
    ordered_json list = ordered_json::array();
    // rooms.value() gives an empty string for a space the first query didn't return, so a missing
    // entry doesn't stop the listing.
    for (const BimSpaceRecord& s : BimRepository().spaces(modelId))
        list.push_back({{"id", str(s.id)},
                        {"storeyId", str(s.storeyId)},
                        {"number", str(s.number)},
                        {"name", str(s.name)},
                        {"area", orNull(s.area)},
                        {"roomId", str(rooms.value(s.id))}});
    return {{"spaces", list}};
}

ordered_json types(const ZarnToolArgs& args)
{
    // ordered_json keeps the order of insertion, so the types appear in the order typeCounts()
    // yields them. Starting from object() makes a model without elements print as {} and not as
    // null.
    ordered_json counts = ordered_json::object();
    for (const auto& [type, n] : BimRepository().typeCounts(args.positional(0, QStringLiteral("<Modell>"))))
        counts[type.toStdString()] = n;
    return {{"types", counts}};
}

// Serves both delete and restore; the flag picks the repository call. The lookup through
// modelJson() is made only for its exception and comes before the change, so an unknown id ends
// the command with nothing altered.
ordered_json removal(const ZarnToolArgs& args, bool restore)
{
    const QString id = args.positional(0, QStringLiteral("<Modell>"));
    modelJson(id); // an unknown id says so
    if (restore)
        BimRepository().restoreModel(id);
    else
        BimRepository().deleteModel(id);
    // Reads the mark back instead of deriving it from the flag. rows.first() needs the row to
    // exist after deleteModel() too, so removal has to leave it in the table.
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT deleted_at FROM bim_models WHERE id = ?"), {id});
    return {{"id", str(id)}, {"deletedAt", ZarnJson::orNull(rows.first().optText(QStringLiteral("deleted_at")))}};
}

// "a=b" pairs of --storey and --space.
QMap<QString, QString> pairsOf(const QStringList& values, const QString& option)
{
    QMap<QString, QString> pairs;
    for (const QString& value : values) {
        const qsizetype at = value.indexOf(QLatin1Char('='));
        // Covers both a missing sign (-1) and an empty key (0, as in "=b").
        if (at <= 0)
            throw ZarnError(QStringLiteral("--%1 braucht „<Kennung>=<Kennung>“, nicht „%2“.").arg(option, value));
        pairs.insert(value.left(at), value.mid(at + 1));
    }
    return pairs;
}

ordered_json link(const ZarnToolArgs& args)
{
    // Both options are read completely before the repository is called, so a malformed --space
    // pair also keeps the valid --storey pairs from being written.
    const QMap<QString, QString> levels = pairsOf(args.options(QStringLiteral("storey")), QStringLiteral("storey"));
    const QMap<QString, QString> rooms = pairsOf(args.options(QStringLiteral("space")), QStringLiteral("space"));
    BimRepository().linkStructure(levels, rooms);
    // These are the numbers of distinct keys given on the command line, not of rows that were
    // changed.
    return {{"storeys", qsizetype(levels.size())}, {"spaces", qsizetype(rooms.size())}};
}

// Shows the naming rules for a path without looking up a stored model. The discipline comes from
// the path alone; the building can also draw on a parsed IFC file.
ordered_json name(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Pfad>"));
    const std::optional<QString> ifc = args.option(QStringLiteral("summary"));
    // Declared outside the condition because buildingFor() is handed a pointer into it below.
    // Without --summary it stays empty and the pointer is null.
    std::optional<IfcModelSummary> summary;
    if (ifc)
        summary = summaryOf(*ifc);
    return {{"discipline", str(BimRepository::disciplineFor(path))},
            {"building", str(BimRepository::buildingFor(path, summary ? &*summary : nullptr))}};
}

// The same lookup and error as in modelJson(), but it returns the record, which is what
// structureProposal() takes. Here too a removed model is found.
BimModelRecord modelRecord(const QString& id)
{
    const ZarnRows rows =
        ZarnDatabase::instance().database().rawQuery(QStringLiteral("SELECT * FROM bim_models WHERE id = ?"), {id});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Es gibt kein Modell mit der Kennung „%1“.").arg(id));
    return BimModelRecord::fromRow(rows.first());
}

// Works on the given text alone, with no model involved, and echoes the text beside its level so
// that several answers can be told apart.
ordered_json levelCode(const ZarnToolArgs& args)
{
    const QString text = args.positional(0, QStringLiteral("<Text>"));
    return {{"text", str(text)}, {"level", str(BimRepository::levelCode(text))}};
}

// Flattens the proposal into levels with their rooms and storeys. One level can carry several
// storey ids, hence the list. The title isn't a stored field but is worked out by
// BimStructureChoice::levelTitle().
ordered_json proposalJson(const BimStructureProposal& proposal)
{
    ordered_json levels = ordered_json::array();
    for (const BimLevelProposal& level : proposal.levels) {
        ordered_json rooms = ordered_json::array();
        for (const BimRoomProposal& room : level.rooms)
            rooms.push_back({{"spaceId", str(room.spaceId)}, {"number", str(room.number)}, {"name", str(room.name)}});
        ordered_json storeys = ordered_json::array();
        for (const QString& id : level.storeyIds)
            storeys.push_back(str(id));
        levels.push_back({{"code", str(level.code)},
                          {"name", str(level.name)},
                          {"title", str(BimStructureChoice::levelTitle(level))},
                          {"storeyIds", storeys},
                          {"rooms", rooms}});
    }
    return {{"building", str(proposal.buildingCode)}, {"buildingName", str(proposal.buildingName)}, {"levels", levels}};
}

ordered_json proposal(const ZarnToolArgs& args)
{
    // This is the proposal before any choice is made. takeOver() starts from the same call and
    // then narrows it by --building and --untick.
    return proposalJson(BimRepository().structureProposal(modelRecord(args.positional(0, QStringLiteral("<Modell>")))));
}

// QMap iterates in key order, so the same links print in the same order on each run, whatever
// order they were made in.
ordered_json linksJson(const QMap<QString, QString>& links)
{
    ordered_json map = ordered_json::object();
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        map[it.key().toStdString()] = str(it.value());
    return map;
}

// As the models room takes over: the dialog's choice, the merge into the stored workspace, its
// save, then the links.
ordered_json takeOver(const ZarnToolArgs& args)
{
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // From here the choice object holds the proposal. The options below change the choice, and
    // only confirmed() turns it back into a proposal that can be applied.
    BimStructureChoice choice(
        BimRepository().structureProposal(modelRecord(args.positional(0, QStringLiteral("<Modell>")))));
    if (const std::optional<QString> building = args.option(QStringLiteral("building")))
        choice.setBuilding(*building);
    // The option names storeys to leave out and may be repeated; a storey that isn't named keeps
    // the state the choice gave it at the start.
    for (const QString& storey : args.options(QStringLiteral("untick")))
        choice.setTicked(storey, false);
    // Checked before the workspace is loaded, so a run with nothing ticked changes neither the
    // file nor the database.
    if (!choice.canConfirm())
        throw ZarnError(QStringLiteral("Kein Geschoss zum Übernehmen ausgewählt."));
    const BimStructureProposal confirmed = choice.confirmed();
    const QString file = ZarnWorkspace::workspaceFile();
    ZarnWorkspace workspace;
    workspace.replace(loadProbeWorkspace(file));
    probeProject(workspace.data(), projectId);
    // The merge changes the workspace in memory only. Its result maps storeys to levels and spaces
    // to rooms, which the link step needs.
    const BimStructureResult result = BimTakeOver::applyToWorkspace(workspace, projectId, confirmed);
    // The file is stored before the links are written: if storing throws, no database row points
    // at a level or room that the workspace file doesn't contain.
    storeProbeWorkspace(workspace.data(), file);
    BimRepository().linkStructure(result.levelIds, result.roomIds);
    // Building code and name come from the confirmed proposal, so an override by --building shows
    // here; the level and room ids come from the merge.
    return {{"message", str(result.message)},
            {"building", str(confirmed.buildingCode)},
            {"buildingName", str(confirmed.buildingName)},
            {"levels", linksJson(result.levelIds)},
            {"rooms", linksJson(result.roomIds)}};
}

ordered_json bim(const QStringList& words)
{
    // value(0) yields an empty string when no word is given, so a bare call matches no verb and
    // ends in the error that lists them.
    const QString verb = words.value(0);
    const QStringList rest = words.mid(1);
    // Names the options that take a value. The verbs that use this list need a project, while
    // those that parse with no list work from the positional id or text alone.
    const QStringList project{QStringLiteral("project")};
    if (verb == u"save")
        return save(ZarnToolArgs::parse(rest, project));
    if (verb == u"models")
        return models(ZarnToolArgs::parse(rest, project));
    if (verb == u"by-path")
        return byPath(ZarnToolArgs::parse(rest, project));
    if (verb == u"storeys")
        return storeys(ZarnToolArgs::parse(rest));
    if (verb == u"spaces")
        return spaces(ZarnToolArgs::parse(rest));
    if (verb == u"types")
        return types(ZarnToolArgs::parse(rest));
    if (verb == u"delete")
        return removal(ZarnToolArgs::parse(rest), false);
    if (verb == u"restore")
        return removal(ZarnToolArgs::parse(rest), true);
    if (verb == u"link")
        return link(ZarnToolArgs::parse(rest, {QStringLiteral("storey"), QStringLiteral("space")}));
    if (verb == u"name")
        return name(ZarnToolArgs::parse(rest, {QStringLiteral("summary")}));
    if (verb == u"level-code")
        return levelCode(ZarnToolArgs::parse(rest));
    if (verb == u"proposal")
        return proposal(ZarnToolArgs::parse(rest));
    if (verb == u"take-over")
        return takeOver(ZarnToolArgs::parse(
            rest, {QStringLiteral("project"), QStringLiteral("building"), QStringLiteral("untick")}));
    // From here on the words are passed unparsed, since each of these functions reads its own
    // sub-verb and options.
    if (verb == u"qty")
        return probeBimQuantities(rest);
    if (verb == u"compare")
        return probeBimCompare(rest);
    if (verb == u"compare-page")
        return probeBimComparePage(rest);
    if (verb == u"rooms")
        return probeBimRooms(rest);
    if (verb == u"issue")
        return probeBimIssue(rest);
    if (verb == u"4d")
        return probeBim4d(rest);
    // The list in this message is kept by hand. A new verb needs a branch above, its name here and
    // its form in the usage text of probeBimCommands().
    throw ZarnError(
        QStringLiteral("Unbekannte Aktion „%1“: save, models, by-path, storeys, spaces, types, delete, "
                       "restore, link, name, level-code, proposal, take-over, qty, compare, compare-page, rooms, "
                       "issue oder 4d.")
            .arg(verb));
}

} // namespace

// Offers a single command whose entry holds the name, the usage text, the description and the
// function that runs it. The usage text also covers the sub-verbs of the functions declared at the
// top, so it has to follow changes to their options.
QList<ZarnToolCommand> probeBimCommands()
{
    return {
        {QStringLiteral("bim"),
         QStringLiteral("bim save --project <P> <ifc> | models --project <P> | by-path --project <P> <Pfad> | "
                        "storeys <Modell> | spaces <Modell> | types <Modell> | delete <Modell> | restore <Modell> | "
                        "link [--storey <Geschoss>=<Ebene>]… [--space <Raum>=<Projektraum>]… | "
                        "name <Pfad> [--summary <ifc>] | level-code <Text> | proposal <Modell> | "
                        "take-over --project <P> <Modell> [--building <Kürzel>] [--untick <Geschoss>]… | "
                        "qty positions --project <P> | qty assign --project <P> --model <M> --name <Name> --node <LV> "
                        "--kind <Art> [--deduct <m²>] [--vol <m³>] <inputs.json> | "
                        "qty remove --node <LV> --model <M> <GUID>… | qty apply --node <LV> | qty items --model <M> | "
                        "qty move --to <M2> --name <Name> <items.json> <matches.json> | "
                        "qty guids --model <M> [--node <LV>] | qty country --project <P> | "
                        "qty kind-for-unit <Einheit> | qty spec <Text> | "
                        "compare <alt.json> <neu.json> [--items <items.json>] | "
                        "compare-page --project <P> --older <M1> --newer <M2> [--move] [--shot <PNG>] "
                        "[--theme light|dark] | "
                        "rooms of|assign|unassign|auto --project <P> --model <M> [--room <R>] "
                        "[--source manual|ifc_space] [--meta <json>] [<GUID>…] | rooms project --project <P> | "
                        "issue create --project <P> --model <M> --model-name <N> --guid <G> --element <E> "
                        "--type <T> --storey <S> [--storey-guid <G>] --title <T> [--kind task|defect|rfi] "
                        "[--company <C>] [--trade <T>] [--room-id <R> --room-label <L>] [--context] | "
                        "issue list --project <P> --model <M> | "
                        "issue context --project <P> --model <M> --storey-guid <G> --storey-name <N> | "
                        "4d link|unlink --project <P> --model <M> --task <T> <GUID>… | "
                        "4d links --project <P> --model <M> | 4d tasks --project <P> | "
                        "4d states --project <P> --model <M> --day <JJJJ-MM-TT>"),
         QStringLiteral("Modellregister: Modelle aus IFC-Dateien speichern und neu einlesen, Geschosse, Räume und "
                        "Bauteiltypen, Entfernen und Wiederherstellen, Verknüpfung mit der Projektstruktur, Vorschlag "
                        "und Übernahme "
                        "in die Projektstruktur und die Namensregeln; Mengen aus Modellbauteilen für LV-Positionen, "
                        "Mengenarten und der Vergleich zweier "
                        "Modellstände aus ihren Netz-Metadaten; Räume der Bauteile und Vorgänge an Bauteilen; Termine "
                        "der Bauteile (4D): Zuordnung zu Vorgängen des Bauzeitenplans und ihr Stand an einem Tag"),
         bim},
    };
}
