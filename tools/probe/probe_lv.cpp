// The LV store: tenders and their LV rows, the structure operations of one tender's LV, its mask
// and status, undo snapshots, imports and the archive of exchange files, the AVA source of the
// plan viewer.
#include "probe_clock.h"
#include "probe_rows.h"
#include "zarn_tool.h"

#include "core/data/ava/ava_lv_source.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/reports/lv_bidder_export.h"
#include "core/reports/lv_pdf.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_error.h"
#include "support/cost_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

using ProbeRows::jsonMap;
using ProbeRows::rowsFile;
using ProbeRows::rowsJson;
using ZarnJson::str;

// The action names printed when the action is missing or unknown. The list does not dispatch
// anything: lv() compares the verb itself, so a new action needs a branch there as well as an
// entry here and in the usage text.
const QString lvVerbs =
    QStringLiteral("tender-new, tenders, split-title, rows, insert, update, delete, move, shift, renumber, mask, "
                   "status, snapshot, restore, import, archive, delete-tender, source, pdf");

// A missing option and one of blanks end in the same error, because the absent value becomes an
// empty string before the trim. The trimmed text is returned, so " T1 " reaches the queries as
// "T1".
QString required(const ZarnToolArgs& args, const QString& name, const QString& what)
{
    const QString value = args.option(name).value_or(QString()).trimmed();
    if (value.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --%1 %2 angeben.").arg(name, what));
    return value;
}

// Checks only that an id was given. Whether such a tender exists is not looked up here.
QString tenderOf(const ZarnToolArgs& args)
{
    return required(args, QStringLiteral("tender"), QStringLiteral("die LV-Kennung"));
}

QString nodeOf(const ZarnToolArgs& args)
{
    return required(args, QStringLiteral("node"), QStringLiteral("die Kennung der LV-Zeile"));
}

// The answer of the mask action for both reading and setting, so a caller gets the same three keys
// either way.
ordered_json maskJson(const OzMask& mask)
{
    return {{"text", str(mask.text())}, {"display", str(mask.display())}, {"example", str(mask.example())}};
}

// Creates a tender by hand and answers with its row plus the calculation snapshot it points to, so
// that one call shows both records.
ordered_json tenderNew(const ZarnToolArgs& args)
{
    const QString projectId = required(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ZarnDatabase& database = ZarnDatabase::instance();
    // Runs before the tender is created under the same project id. The command line carries no
    // other project data, so the id is passed for both arguments.
    CostFixture(database, projectId).project(projectId, projectId);
    // Profile, title and description get defaults here, while the code is handed on as an
    // optional, which keeps "no code given" distinct from an empty code.
    const ZarnRow tender = CostControllingRepository(database).createManualAvaTender(
        projectId, args.option(QStringLiteral("profile")).value_or(QStringLiteral("ZARNOVA")),
        args.option(QStringLiteral("title")).value_or(QString()),
        args.option(QStringLiteral("description")).value_or(QString()), args.option(QStringLiteral("code")));
    ordered_json result = ZarnTool::variantJson(QVariantMap(tender));
    // The snapshot is found through the id stored in the new tender. With a null id the comparison
    // is never true in SQL, so the result is empty and "snapshot" becomes JSON null; the key
    // itself is present in both cases.
    const ZarnRows snapshot = database.database().rawQuery(
        QStringLiteral("SELECT id, revision_no, revision_code, title, status, note FROM calculation_snapshots "
                       "WHERE id = ?"),
        {tender.value(QStringLiteral("source_snapshot_id"))});
    result["snapshot"] = snapshot.isEmpty() ? ordered_json() : ZarnTool::variantJson(QVariantMap(snapshot.front()));
    return result;
}

// Reads the whole list before the caller stores anything: an entry that is not an object throws
// here, and insert() then never reaches the repository.
QList<LvDraft> draftsFile(const QString& path)
{
    const ordered_json list = ProbeRows::readFile(path);
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Datei „%1“ muss eine JSON-Liste enthalten.").arg(path));
    const auto mode = ZarnJson::Mode::strict;
    QList<LvDraft> drafts;
    for (const ordered_json& item : list) {
        if (!item.is_object())
            throw ZarnError(QStringLiteral("Jeder Entwurf muss ein JSON-Objekt sein."));
        LvDraft draft;
        draft.heading = ZarnJson::readBool(item, "heading", false, mode);
        draft.hierarchyLevel = int(ZarnJson::readWholeInt(item, "level", 0, mode));
        draft.positionNo = ZarnJson::readString(item, "number", {}, mode);
        draft.shortText = ZarnJson::readString(item, "shortText", {}, mode);
        draft.longText = ZarnJson::readString(item, "longText", {}, mode);
        // Quantity and unit price are read as optional numbers, so a draft can leave them unset,
        // which is not the same as 0. They use another reading mode than the remaining fields.
        draft.quantity = ZarnJson::readOptNumber(item, "quantity", ZarnJson::Mode::record);
        draft.unit = ZarnJson::readString(item, "unit", {}, mode);
        draft.calculationUnitPrice = ZarnJson::readOptNumber(item, "unitPrice", ZarnJson::Mode::record);
        // The key is tested first because item is const, and the const [] of the JSON library must
        // not be used with a key that is absent. Without the key the draft keeps its default
        // extra.
        if (item.contains("extra"))
            draft.extra = jsonMap(item["extra"], QStringLiteral("„extra“"));
        drafts << draft;
    }
    return drafts;
}

// Inserts the drafts of a file as one block. The tender option and the file are checked before the
// repository is called.
ordered_json insert(const ZarnToolArgs& args)
{
    const QString tenderId = tenderOf(args);
    const QList<LvDraft> drafts = draftsFile(args.positional(0, QStringLiteral("<drafts.json>")));
    AvaLvStructureRepository repository(ZarnDatabase::instance());
    // The index has no default and must be given. The base level falls back to 0 and the source
    // kind to "manual".
    const QStringList ids =
        repository.insert(tenderId, args.requireIntOption(QStringLiteral("index")), drafts,
                          args.intOption(QStringLiteral("base-level")).value_or(0),
                          args.option(QStringLiteral("source-kind")).value_or(QStringLiteral("manual")));
    ordered_json list = ordered_json::array();
    for (const QString& id : ids)
        list.push_back(str(id));
    // The new ids come with all rows of the tender, read again after the insertion, so the output
    // also shows where the block landed among its neighbours.
    return {{"ids", list}, {"rows", rowsJson(AvaLvNode::toRows(repository.ordered(tenderId)))}};
}

// Works by node id alone and needs no tender. The change is written through the cost repository,
// then the node is read back through the structure repository, so the output is the stored row and
// not an echo of the input.
ordered_json update(const ZarnToolArgs& args)
{
    const QString nodeId = nodeOf(args);
    const QVariantMap changes = jsonMap(ProbeRows::readFile(args.positional(0, QStringLiteral("<changes.json>"))),
                                        QStringLiteral("Die Änderung"));
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository(database).updateAvaLvNode(nodeId, changes);
    const std::optional<AvaLvNode> node = AvaLvStructureRepository(database).node(nodeId);
    // No node under this id gives JSON null instead of an error from this function.
    return node ? ZarnTool::variantJson(QVariantMap(node->toRow())) : ordered_json();
}

// Turns the word into the step moveBlock() takes: "up" is -1, towards the start of the list, and
// "down" is 1. The comparison is case-sensitive, so "Up" is refused.
int directionOf(const ZarnToolArgs& args)
{
    const QString dir = args.requireOption(QStringLiteral("dir"));
    if (dir == u"up")
        return -1;
    if (dir == u"down")
        return 1;
    throw ZarnError(QStringLiteral("--dir ist up oder down, nicht „%1“.").arg(dir));
}

// Stores an exchange file with its details as an archive record and prints the row as the database
// then holds it. The file is opened first, so an unreadable path ends the call before the database
// is touched.
ordered_json archive(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
    AvaExchangeImport record;
    record.bytes = file.readAll();
    // The directory is dropped: "in/lv.txt" is recorded as "lv.txt".
    record.fileName = QFileInfo(path).fileName();
    record.formatCode = required(args, QStringLiteral("format"), QStringLiteral("das Format"));
    // Without a label the format code serves as one, which is why the code is read first.
    record.formatLabel = args.option(QStringLiteral("label")).value_or(record.formatCode);
    record.projectId = required(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    // Stays unset when no tender is given; the record then belongs to the project alone.
    record.tenderId = args.option(QStringLiteral("tender"));
    record.validationStatus = args.option(QStringLiteral("validation")).value_or(QStringLiteral("ok"));
    ZarnDatabase& database = ZarnDatabase::instance();
    CostFixture(database, record.projectId).project(record.projectId, record.projectId);
    CostControllingRepository(database).recordAvaExchangeImport(record);
    // Reads back the project's newest record: the latest created_at wins, and among equal times
    // the highest id. The list holds at most one row, and [0] unwraps it so that the output is an
    // object.
    return rowsJson(database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_exchange_files WHERE project_id = ? ORDER BY created_at DESC, id DESC "
                       "LIMIT 1"),
        {record.projectId}))[0];
}

// Prints what the plan viewer's source delivers for a project, across its tenders, which is why
// each entry carries a tender code and title.
ordered_json source(const ZarnToolArgs& args)
{
    const QString projectId = required(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    ordered_json list = ordered_json::array();
    for (const AvaLvRow& row : StoredAvaLvSource(ZarnDatabase::instance()).positions(projectId)) {
        // Missing quantities and prices are printed as null, not as 0. "title" is computed by the
        // row's own method, whereas the other values are plain fields.
        list.push_back({{"id", str(row.id)},
                        {"positionNumber", str(row.positionNumber)},
                        {"shortText", str(row.shortText)},
                        {"longText", str(row.longText)},
                        {"unit", str(row.unit)},
                        {"quantity", ZarnJson::orNull(row.quantity)},
                        {"unitPrice", ZarnJson::orNull(row.unitPrice)},
                        {"tenderCode", str(row.tenderCode)},
                        {"tenderTitle", str(row.tenderTitle)},
                        {"title", str(row.title())}});
    }
    return list;
}

// The LV PDF of a tender as the editor builds it, without a window.
ordered_json pdf(const ZarnToolArgs& args)
{
    const QString tenderId = tenderOf(args);
    const QString projectId = required(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"));
    const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
    bool vatOk = true;
    const double vat = args.option(QStringLiteral("vat")).value_or(QStringLiteral("19")).toDouble(&vatOk);
    if (!vatOk)
        throw ZarnError(QStringLiteral("--vat erwartet einen Prozentsatz wie 19 oder 8.1."));
    // Kept in a local until the function returns, because the export meta below asks the clock for
    // the current time.
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(args);
    ZarnDatabase& database = ZarnDatabase::instance();
    const ZarnRows tenders =
        database.database().rawQuery(QStringLiteral("SELECT * FROM ava_tenders WHERE id = ?"), {tenderId});
    if (tenders.isEmpty())
        throw ZarnError(QStringLiteral("Das LV „%1“ gibt es nicht.").arg(tenderId));
    const ZarnRows projects =
        database.database().rawQuery(QStringLiteral("SELECT number, name FROM projects WHERE id = ?"), {projectId});
    // An unknown project is no error, unlike an unknown tender: the PDF is then built from an
    // empty project row, without number and name.
    const ZarnRow project = projects.isEmpty() ? ZarnRow() : projects.front();
    const LvExportMeta meta = LvBidderExport::meta(
        {tenders.front(), projectId, project.text(QStringLiteral("number")), project.text(QStringLiteral("name")), vat},
        ZarnFormat::currency(), ZarnClock::nowLocal());
    // The same flag picks the report kit and is passed to the builder, so the two must not be
    // decided separately.
    const bool priced = args.flag(QStringLiteral("priced"));
    const ReportPdfKit kit = ReportPdfKit::load(LvPdf::reportKey(priced));
    const ZarnRows rows = AvaLvNode::toRows(AvaLvStructureRepository(database).ordered(tenderId));
    // The layout family follows the standard profile stored in the tender; no option overrides it.
    // The file is written after the build has succeeded, so a throwing build leaves no output
    // file.
    const QByteArray bytes = LvPdf::build(
        LvNorm::of(tenders.front().value(QStringLiteral("standard_profile"))).family(), kit, meta, rows, priced, vat);
    ReportFiles::writeBytes(out, bytes);
    return {{"pdf", str(out)}, {"bytes", bytes.size()}, {"rows", rows.size()}, {"priced", priced}};
}

// Entry point of the command: the first word is the action, the rest its options and positional
// words. Each branch returns, so the error at the end is reached when no name matched.
ordered_json lv(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(lvVerbs));
    const QString verb = arguments.first();
    // mid(1) drops the action, which makes positional(0) the first free word after it. One option
    // list serves all actions, so an option that an action does not use is still accepted and has
    // no effect. "priced" is a flag and takes no value.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1),
        {QStringLiteral("project"), QStringLiteral("profile"), QStringLiteral("title"), QStringLiteral("description"),
         QStringLiteral("code"), QStringLiteral("tender"), QStringLiteral("node"), QStringLiteral("index"),
         QStringLiteral("base-level"), QStringLiteral("source-kind"), QStringLiteral("dir"), QStringLiteral("delta"),
         QStringLiteral("set"), QStringLiteral("format"), QStringLiteral("label"), QStringLiteral("validation"),
         QStringLiteral("vat"), QStringLiteral("now")},
        {QStringLiteral("priced")});
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository costs(database);
    AvaLvStructureRepository structure(database);
    if (verb == u"tender-new")
        return tenderNew(args);
    if (verb == u"tenders")
        return rowsJson(costs.avaTenders(required(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID"))));
    // Splits a text without reading any tender. The code is null when the text yields none.
    if (verb == u"split-title") {
        const auto [code, title] =
            CostControllingRepository::splitLvTitle(args.positional(0, QStringLiteral("<Text>")));
        return {{"code", ZarnJson::orNull(code)}, {"title", str(title)}};
    }
    // Reads through the cost repository, whereas the snapshot action below lists the same tender
    // through the structure repository's ordered nodes.
    if (verb == u"rows")
        return rowsJson(costs.avaLvNodes(tenderOf(args)));
    if (verb == u"insert")
        return insert(args);
    if (verb == u"update")
        return update(args);
    if (verb == u"delete")
        return {{"deleted", structure.deleteBlock(tenderOf(args), nodeOf(args))}};
    if (verb == u"move")
        return {{"moved", structure.moveBlock(tenderOf(args), nodeOf(args), directionOf(args))}};
    if (verb == u"shift") {
        // The id is needed twice: for the block to shift and for the mask in force, which is read
        // from the store and handed to shift().
        const QString tenderId = tenderOf(args);
        const int delta = args.requireIntOption(QStringLiteral("delta"));
        return {{"shifted", structure.shift(tenderId, nodeOf(args), delta, structure.mask(tenderId))}};
    }
    if (verb == u"renumber") {
        const QString tenderId = tenderOf(args);
        return {{"changed", structure.renumber(tenderId, structure.mask(tenderId))}};
    }
    if (verb == u"mask") {
        const QString tenderId = tenderOf(args);
        // The typed mask is parsed before setMask() is entered, so a parse that throws leaves the
        // stored mask as it was. Without --set the action just reads.
        if (const std::optional<QString> typed = args.option(QStringLiteral("set")))
            structure.setMask(tenderId, OzMask::parse(*typed));
        // Read from the store again even after setting, so the output shows what was kept rather
        // than what was typed.
        return maskJson(structure.mask(tenderId));
    }
    if (verb == u"status") {
        const QString tenderId = tenderOf(args);
        if (const std::optional<QString> status = args.option(QStringLiteral("set")))
            structure.setTenderStatus(tenderId, *status);
        // Both the status and the locked flag come from the value read back, not from the option.
        const QString status = structure.tenderStatus(tenderId);
        return {{"status", str(status)}, {"locked", AvaLvStructureRepository::isLockedStatus(status)}};
    }
    // Prints the rows in the form restore expects in its file, so saved output can be used to put
    // the tender back.
    if (verb == u"snapshot")
        return rowsJson(AvaLvNode::toRows(structure.ordered(tenderOf(args))));
    if (verb == u"restore") {
        const QString tenderId = tenderOf(args);
        // The file is read completely before restore() is called; the answer is the order of the
        // rows afterwards.
        structure.restore(tenderId, rowsFile(args.positional(0, QStringLiteral("<snapshot.json>"))));
        return rowsJson(AvaLvNode::toRows(structure.ordered(tenderId)));
    }
    if (verb == u"import") {
        const QString tenderId = tenderOf(args);
        // Replaces the rows through the cost repository, then lists them through the structure
        // repository, so the output shows the imported rows as the structure code orders them.
        costs.replaceAvaLvNodesFromImport(tenderId, rowsFile(args.positional(0, QStringLiteral("<rows.json>"))));
        return rowsJson(AvaLvNode::toRows(structure.ordered(tenderId)));
    }
    if (verb == u"archive")
        return archive(args);
    if (verb == u"delete-tender") {
        // Kept in a local because the answer names the tender after it has been deleted.
        const QString tenderId = tenderOf(args);
        costs.deleteAvaTender(tenderId);
        return {{"deleted", str(tenderId)}};
    }
    if (verb == u"source")
        return source(args);
    if (verb == u"pdf")
        return pdf(args);
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, lvVerbs));
}

} // namespace

// Registers a single command whose actions are sorted out by lv(). The command word itself is not
// part of the arguments: "lv rows --tender T" calls lv() with "rows" first.
QList<ZarnToolCommand> probeLvCommands()
{
    return {
        {QStringLiteral("lv"),
         QStringLiteral("lv tender-new --project <P> [--profile <C>] [--title <T>] [--code <LVnn>] | "
                        "tenders --project <P> | split-title <Text> | rows --tender <T> | "
                        "insert --tender <T> --index <N> [--base-level <L>] <drafts.json> | "
                        "update --node <N> <changes.json> | delete --tender <T> --node <N> | "
                        "move --tender <T> --node <N> --dir up|down | shift --tender <T> --node <N> --delta ±1 | "
                        "renumber --tender <T> | mask --tender <T> [--set <Maske>] | status --tender <T> [--set <S>] | "
                        "snapshot --tender <T> | restore --tender <T> <snapshot.json> | "
                        "import --tender <T> <rows.json> | "
                        "archive --project <P> [--tender <T>] --format <F> --label <L> <Datei> | "
                        "delete-tender --tender <T> | source --project <P> | "
                        "pdf --tender <T> --project <P> [--vat <V>] [--priced] [--now <Zeit>] <out.pdf>"),
         QStringLiteral("LV-Speicher: Leistungsverzeichnisse, LV-Zeilen und ihre Struktur, OZ-Maske, Status, "
                        "Rückgängig-Stände, Import, Archiv der Austauschdateien und die AVA-Quelle des Planviewers"),
         lv},
    };
}
