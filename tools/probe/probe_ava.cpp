// The LV model: ordinal-number masks, the tree of LV node rows, their numbering, text positions,
// quantity formulas and the export files. Rows come as a JSON file of row objects, given last.
#include "probe_ava_import.h"
#include "probe_rows.h"
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/ava/gaeb_export.h"
#include "core/ava/lv_excel.h"
#include "core/ava/lv_norm.h"
#include "core/ava/lv_structure.h"
#include "core/ava/offer_check.h"
#include "core/ava/onorm_export.h"
#include "core/ava/oz_mask.h"
#include "core/ava/qty_formula.h"
#include "core/ava/sia451_writer.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QFile>

namespace {

using ZarnJson::str;

// Runs the LV model from the command line: the first word picks an action, the others become
// options and a file or text, and the outcome is JSON. Row actions read a JSON file into row maps,
// call the structure, norm, export or offer code on them and key or list the results by row id.
// Write actions also need header data and put a file on disk, returning its path and size. Bad
// input is thrown as a ZarnError with a German message. Actions whose last word may look like an
// option, and the import family, branch off before the shared option parsing. This string lists
// the actions for the error messages.
const QString verbList = QStringLiteral("mask, split, normalize, block, renumber, suggest, move, shift, insert-index, "
                                        "text-positions, formula, norm, onorm-check, onorm-numbers, offer-check, "
                                        "write onlv|x83|crbx|xlsx, check x83, import, sia-read, xlsx, paste, offer");

// A JSON value as a row map holds a column's value.
QVariant columnValue(const ordered_json& value)
{
    switch (value.type()) {
    case ordered_json::value_t::null:
        return {};
    case ordered_json::value_t::string:
        return ZarnJson::toQString(value.get<std::string>());
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    // The JSON library stores a parsed 5 as unsigned and -5 as signed; both labels lead to the
    // same qint64, so a column does not change its type with the sign.
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
        return QVariant::fromValue<qint64>(value.get<qint64>());
    case ordered_json::value_t::number_float:
        return value.get<double>();
    // Lists and nested objects have no column type of their own, so they are kept as their JSON
    // text.
    default:
        return ZarnJson::textForm(value);
    }
}

// A row without an id gets "n" and its index.
ZarnRows lvRowsOf(const ordered_json& list)
{
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Die Zeilen müssen eine JSON-Liste von Objekten sein."));
    ZarnRows rows;
    for (const ordered_json& item : list) {
        if (!item.is_object())
            throw ZarnError(QStringLiteral("Die Zeilen müssen eine JSON-Liste von Objekten sein."));
        ZarnRow row;
        for (auto it = item.begin(); it != item.end(); ++it)
            row.insert(ZarnJson::toQString(it.key()), columnValue(it.value()));
        // The index is the place in the list, not a count of missing ids: with ids "a", none, "c"
        // the second row becomes "n1". The size has to be read before the append, or the numbers
        // would start at 1.
        if (!row.contains(QStringLiteral("id")))
            row.insert(QStringLiteral("id"), QStringLiteral("n%1").arg(rows.size()));
        rows.append(row);
    }
    return rows;
}

// Only for callers that have nothing but a path; those that already hold the parsed JSON call
// lvRowsOf directly.
ZarnRows lvRowsOfFile(const QString& path)
{
    return lvRowsOf(ProbeRows::readFile(path));
}

QString lvId(const ZarnRow& row)
{
    return row.text(QStringLiteral("id"));
}

ordered_json numbers(const QList<int>& list)
{
    ordered_json array = ordered_json::array();
    for (const int value : list)
        array.push_back(value);
    return array;
}

// Empty pieces are skipped, so "1,,2" gives 1 and 2, and an empty text gives no counters. A piece
// of blanks is not empty at the split; it is trimmed to nothing, fails as a number and throws.
QList<int> countersOf(const QString& text)
{
    QList<int> counters;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        counters.append(piece.trimmed().toInt(&ok));
        if (!ok)
            throw ZarnError(
                QStringLiteral("--counters muss ganze Zahlen durch Kommas getrennt enthalten: „%1“").arg(text));
    }
    return counters;
}

ordered_json maskJson(const OzMask& mask)
{
    // Stays null when the mask equals none of the presets. The loop does not stop at a hit, so of
    // several equal presets the last one gives the name.
    ordered_json preset = nullptr;
    for (const auto& [name, named] : OzMask::presets())
        if (named == mask)
            preset = str(name);
    return {{"text", str(mask.text())},
            {"display", str(mask.display())},
            {"levels", numbers(mask.levels())},
            {"positionDigits", mask.positionDigits()},
            {"indexLetters", mask.indexLetters()},
            {"step", mask.step()},
            {"headingLevels", mask.headingLevels()},
            {"npk", mask.npk()},
            {"example", str(mask.example())},
            {"preset", preset}};
}

// The words before the last, read as options, and the last word as it stands (a formula may
// begin with "--").
std::pair<ZarnToolArgs, QString> optionsAndText(const QStringList& words, const QStringList& valueOptions,
                                                const QStringList& flags, const QString& what)
{
    // The last word is taken before any parsing, whatever it looks like. In `mask --number 5` the
    // 5 therefore becomes the mask text and --number is left without its value.
    if (words.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Argument %1.").arg(what));
    return {ZarnToolArgs::parse(words.mid(0, words.size() - 1), valueOptions, flags), words.last()};
}

ZarnRows rowsArgument(const ZarnToolArgs& args)
{
    // Takes the last free word, so actions with a leading format word, such as `check x83
    // rows.json`, can use it unchanged.
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Argument <rows.json>."));
    return lvRowsOfFile(args.positional().last());
}

// Walks the rows rather than the hash, because a hash has no stable order; the output then follows
// the order of the file. Rows without an entry in `values` are left out. Works for text and for
// plain values such as int: the branch is chosen at compile time, since a QString has to go
// through str() first.
ordered_json idMap(const ZarnRows& rows, const auto& values)
{
    ordered_json map = ordered_json::object();
    for (const ZarnRow& row : rows) {
        const auto it = values.constFind(lvId(row));
        if (it != values.constEnd()) {
            if constexpr (std::is_same_v<std::decay_t<decltype(*it)>, QString>)
                map[lvId(row).toStdString()] = str(*it);
            else
                map[lvId(row).toStdString()] = *it;
        }
    }
    return map;
}

ordered_json maskVerb(const QStringList& words)
{
    const auto [args, text] = optionsAndText(
        words, {QStringLiteral("counters"), QStringLiteral("number"), QStringLiteral("letter")}, {}, "<Maske>");
    const OzMask mask = OzMask::parse(text);
    ordered_json result = maskJson(mask);
    // --number decides which form is printed. With it, a position number is built and --counters
    // may be missing, which means an empty list; without it, --counters alone gives a heading
    // number. --letter has an effect only together with --number.
    if (const std::optional<int> number = args.intOption(QStringLiteral("number"))) {
        const QList<int> counters = countersOf(args.option(QStringLiteral("counters")).value_or(QString()));
        result["format"] = str(mask.format(counters, *number, args.option(QStringLiteral("letter"))));
    } else if (const std::optional<QString> counters = args.option(QStringLiteral("counters"))) {
        result["formatHeading"] = str(mask.formatHeading(countersOf(*counters)));
    }
    return result;
}

ordered_json splitVerb(const QStringList& words)
{
    const auto [args, text] = optionsAndText(words, {QStringLiteral("mask")}, {}, "<OZ>");
    // --mask is optional here: the option is passed on even when it is empty, and the result names
    // the mask that was really used.
    const OzMask mask = OzMask::parse(args.option(QStringLiteral("mask")));
    ordered_json parts = ordered_json::array();
    for (const QString& part : mask.split(text))
        parts.push_back(str(part));
    return {{"mask", str(mask.text())}, {"oz", str(text)}, {"parts", parts}};
}

ordered_json normalizeVerb(const ZarnToolArgs& args)
{
    const ZarnRows rows = rowsArgument(args);
    // The depth defaults to 4 when --levels is missing.
    const QList<LvPlacement> placements =
        LvStructure::normalize(rows, args.intOption(QStringLiteral("levels")).value_or(4));
    ordered_json list = ordered_json::array();
    for (const LvPlacement& placement : placements)
        list.push_back({{"id", str(placement.id)},
                        {"parentId", ZarnJson::orNull(placement.parentId)},
                        {"hierarchyLevel", placement.hierarchyLevel},
                        {"nodeType", str(placement.nodeType)},
                        {"sortOrder", placement.sortOrder}});
    // These details describe the rows as they were read, not as the placements above would arrange
    // them, so both states can be compared in one result.
    ordered_json details = ordered_json::array();
    for (int i = 0; i < rows.size(); ++i)
        details.push_back({{"id", str(lvId(rows[i]))},
                           {"isHeading", LvStructure::isHeading(rows[i])},
                           {"headingLevel", LvStructure::headingLevel(rows[i])},
                           {"blockEnd", LvStructure::blockEnd(rows, i)},
                           {"headingChain", numbers(LvStructure::headingChain(rows, i))}});
    return {{"depth", LvStructure::depth(rows)}, {"placements", list}, {"rows", details}};
}

ordered_json blockVerb(const ZarnToolArgs& args)
{
    const ZarnRows rows = rowsArgument(args);
    // Counted from 0, like the loop in normalizeVerb that calls the same two functions for each
    // row.
    const int index = args.requireIntOption(QStringLiteral("index"));
    return {{"index", index},
            {"blockEnd", LvStructure::blockEnd(rows, index)},
            {"headingChain", numbers(LvStructure::headingChain(rows, index))}};
}

ordered_json moveVerb(const ZarnToolArgs& args)
{
    const ZarnRows rows = rowsArgument(args);
    const QString direction = args.requireOption(QStringLiteral("dir"));
    if (direction != u"up" && direction != u"down")
        throw ZarnError(QStringLiteral("--dir ist up oder down, nicht „%1“.").arg(direction));
    // The direction becomes a step of -1 or +1. The result is the complete new order of the rows,
    // not only the moved block, and `rows` itself stays as it was.
    const std::optional<ZarnRows> order =
        LvStructure::moveBlock(rows, args.requireIntOption(QStringLiteral("index")), direction == u"up" ? -1 : 1);
    // A move that yields no order is a normal result with null, not an error; only a wrong --dir
    // or a missing option throws.
    if (!order)
        return {{"order", nullptr}};
    ordered_json ids = ordered_json::array();
    for (const ZarnRow& row : *order)
        ids.push_back(str(lvId(row)));
    return {{"order", ids}};
}

ordered_json shiftVerb(const ZarnToolArgs& args)
{
    const ZarnRows rows = rowsArgument(args);
    const std::optional<QHash<QString, int>> levels = LvStructure::shiftLevel(
        rows, args.requireIntOption(QStringLiteral("index")), args.requireIntOption(QStringLiteral("delta")),
        args.requireIntOption(QStringLiteral("levels")));
    // Null means that no shift came back; an object holds just the rows for which a level was
    // returned, in the order of the file.
    return {{"levels", levels ? idMap(rows, *levels) : ordered_json()}};
}

ordered_json textPositionsVerb(const ZarnToolArgs& args)
{
    ordered_json map = ordered_json::object();
    for (const ZarnRow& row : rowsArgument(args))
        map[lvId(row).toStdString()] = GaebExport::isTextPosition(row);
    return map;
}

ordered_json formulaVerb(const QStringList& words)
{
    const auto [args, text] = optionsAndText(words, {}, {QStringLiteral("try")}, "<Rechenansatz>");
    // Both ways give a number or nothing, and nothing is printed as null. --try is found only
    // before the formula, since the last word is never read as an option.
    const std::optional<double> value =
        args.flag(QStringLiteral("try")) ? QtyFormula::tryEval(text) : QtyFormula::eval(text);
    return {{"value", ZarnJson::orNull(value)}};
}

ordered_json stringList(const QStringList& list)
{
    ordered_json array = ordered_json::array();
    for (const QString& text : list)
        array.push_back(str(text));
    return array;
}

// Shared by the norm, check and write actions, so their issues have the same shape. `nodeId` is
// null for an issue that names no row.
ordered_json issuesJson(const QList<LvExportIssue>& issues)
{
    ordered_json list = ordered_json::array();
    for (const LvExportIssue& issue : issues)
        list.push_back({{"message", str(issue.message)},
                        {"blocking", issue.blocking},
                        {"nodeId", ZarnJson::orNull(issue.nodeId)},
                        {"fixedByRenumbering", issue.fixedByRenumbering}});
    return list;
}

ordered_json normCodes(const QList<LvNorm>& norms)
{
    QStringList codes;
    for (const LvNorm& norm : norms)
        codes.append(norm.code());
    return stringList(codes);
}

const char* familyName(LvNormFamily family)
{
    // There is no default label, so a compiler with switch warnings can point out a family added
    // later. The return after the switch only serves values outside the enum.
    switch (family) {
    case LvNormFamily::neutral:
        return "neutral";
    case LvNormFamily::oenorm:
        return "oenorm";
    case LvNormFamily::din:
        return "din";
    case LvNormFamily::sia:
        return "sia";
    }
    return "neutral";
}

// The profile of a code ("-" for none), its fields and the problems of the rows; with --unit the
// unit's normal form, with --qty the rounded quantity, with --country the import profile.
ordered_json normVerb(const ZarnToolArgs& args)
{
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Argument <Code>."));
    const QString code = args.positional().first();
    // "-" stands for a row without a code and is turned into an empty QVariant, because the text
    // "-" would be a code of its own.
    const LvNorm norm = LvNorm::of(code == u"-" ? QVariant() : QVariant(code));
    const bool hasPositions = args.flag(QStringLiteral("has-positions"));
    // `code` is read back from the profile, so it shows what the input was resolved to and may
    // differ from the word that was typed.
    ordered_json result = {{"code", str(norm.code())},
                           {"family", familyName(norm.family())},
                           {"label", str(norm.label())},
                           {"country", str(norm.country())},
                           {"basisText", str(norm.basisText())},
                           {"exchangeText", str(norm.exchangeText())},
                           {"maskNames", stringList(norm.maskNames())},
                           {"defaultMask", str(norm.defaultMask().text())},
                           {"freeMasks", norm.freeMasks()},
                           {"qtyDecimals", norm.qtyDecimals()},
                           {"exportFormats", stringList(norm.exportFormats())},
                           {"importFormats", stringList(norm.importFormats())},
                           {"offerFormats", stringList(norm.offerFormats())},
                           {"units", stringList(norm.units())},
                           {"strictUnits", norm.strictUnits()},
                           {"shortTextMax", ZarnJson::orNull(norm.shortTextMax())},
                           {"switchable", normCodes(norm.switchable(hasPositions))}};
    // Resolved from the typed code and the country, independently of the profile built above.
    if (const std::optional<QString> country = args.option(QStringLiteral("country")))
        result["forImport"] = str(LvNorm::forImport(code, *country).code());
    if (const std::optional<QString> unit = args.option(QStringLiteral("unit"))) {
        result["normalizeUnit"] = str(norm.normalizeUnit(*unit));
        result["unitUnknown"] = norm.unitUnknown(*unit);
    }
    if (const std::optional<QString> quantity = args.option(QStringLiteral("qty"))) {
        bool ok = false;
        const double value = quantity->toDouble(&ok);
        if (!ok)
            throw ZarnError(QStringLiteral("--qty muss eine Zahl sein: „%1“").arg(*quantity));
        result["roundQty"] = norm.qtyRounding()(value);
    }
    // A single free word is just the code; only with a second one is there a rows file whose
    // problems can be listed.
    if (args.positional().size() > 1)
        result["problems"] = issuesJson(norm.problems(lvRowsOfFile(args.positional().last())));
    return result;
}

ordered_json onormNumbersVerb(const ZarnToolArgs& args)
{
    ordered_json map = ordered_json::object();
    // A missing --title counts as an empty title. The keys appear in the order in which numbers()
    // returns them.
    for (const auto& [id, number] :
         OnormExport::numbers(rowsArgument(args), args.option(QStringLiteral("title")).value_or(QString())))
        map[id.toStdString()] = str(number);
    return map;
}

// The words serve both as the `kind` of a finding and as the keys of `counts`, so a changed word
// changes both places in the output.
const char* findingKindName(OfferFindingKind kind)
{
    switch (kind) {
    case OfferFindingKind::arithmetic:
        return "arithmetic";
    case OfferFindingKind::high:
        return "high";
    case OfferFindingKind::low:
        return "low";
    case OfferFindingKind::missing:
        return "missing";
    }
    return "arithmetic";
}

// An object of offer id -> item rows; the results in its order.
ordered_json offerCheckVerb(const ZarnToolArgs& args)
{
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt das Argument <offers.json>."));
    const ordered_json object = ProbeRows::readFile(args.positional().last());
    if (!object.is_object())
        throw ZarnError(QStringLiteral("Die Angebote müssen ein JSON-Objekt sein: Angebot → Liste von Zeilen."));
    // A list of pairs instead of a map, since a map would sort the offers by id. Generated row ids
    // start again at "n0" in each offer, because lvRowsOf is called once per offer.
    QList<std::pair<QString, ZarnRows>> offers;
    for (auto it = object.begin(); it != object.end(); ++it)
        offers.append({ZarnJson::toQString(it.key()), lvRowsOf(it.value())});
    ordered_json result = ordered_json::object();
    for (const auto& [id, check] : OfferCheck::run(offers)) {
        ordered_json findings = ordered_json::array();
        for (const OfferFinding& finding : check.findings)
            findings.push_back({{"positionNo", str(finding.positionNo)},
                                {"shortText", str(finding.shortText)},
                                {"kind", findingKindName(finding.kind)},
                                {"message", str(finding.message)}});
        ordered_json counts = ordered_json::object();
        // The kinds are written out so that each has a key in `counts` even if there is no such
        // finding. A new kind must be added here as well as in findingKindName.
        for (const OfferFindingKind kind :
             {OfferFindingKind::arithmetic, OfferFindingKind::high, OfferFindingKind::low, OfferFindingKind::missing})
            counts[findingKindName(kind)] = check.count(kind);
        result[id.toStdString()] = {{"offeredTotal", check.offeredTotal},
                                    {"recomputedTotal", check.recomputedTotal},
                                    {"counts", counts},
                                    {"findings", findings}};
    }
    return result;
}

// The LvExportMeta fields as keys; `date` local "yyyy-MM-ddTHH:mm:ss", now when missing.
LvExportMeta exportMetaOf(const QString& path)
{
    const ordered_json object = ProbeRows::readFile(path);
    if (!object.is_object())
        throw ZarnError(QStringLiteral("Die Kopfdaten müssen ein JSON-Objekt sein."));
    // A missing key and an explicit null both give an empty text. Other values go through
    // columnValue, so a project number written as the JSON number 4711 arrives as "4711".
    const auto field = [&](const char* key) {
        const auto it = object.find(key);
        return it == object.end() || it->is_null() ? QString() : columnValue(*it).toString();
    };
    // Filled by position: the order must match the members of LvExportMeta. Most of them are
    // texts, so two swapped entries would still compile and end up in the wrong place of the file.
    LvExportMeta meta{field("projectNumber"), field("projectName"), field("tenderCode"),   field("tenderTitle"),
                      field("currency"),      field("client"),      ZarnClock::nowLocal(), field("normRules")};
    // An empty or missing date keeps the current time set above. A given one needs its time part:
    // "2024-05-01" alone does not fit the pattern and throws.
    if (const QString date = field("date"); !date.isEmpty()) {
        const QDateTime parsed = QDateTime::fromString(date, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!parsed.isValid())
            throw ZarnError(QStringLiteral("„date“ muss die Form yyyy-MM-ddTHH:mm:ss haben: „%1“").arg(date));
        // Rebuilt from its parts, so the hour in the header data is taken as local wall-clock
        // time.
        meta.date = ZarnDateTime::local(parsed.date().year(), parsed.date().month(), parsed.date().day(),
                                        parsed.time().hour(), parsed.time().minute(), parsed.time().second());
    }
    return meta;
}

QString exportFormat(const ZarnToolArgs& args, const QStringList& formats)
{
    // Two free words are the minimum: the format comes first and the rows file last. With one word
    // it would be unclear which of them is missing, so the message names both.
    if (args.positional().size() < 2)
        throw ZarnError(QStringLiteral("Es fehlen das Format (%1) und <rows.json>.").arg(formats.join(u'|')));
    const QString format = args.positional().first();
    if (!formats.contains(format))
        throw ZarnError(QStringLiteral("Unbekanntes Format „%1“: %2.").arg(format, formats.join(u'|')));
    return format;
}

// The file as the editor saves it (a text as UTF-8 without byte-order mark).
ordered_json writeExport(const QString& out, const QByteArray& bytes)
{
    QString error;
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    // The size counts encoded bytes, not characters; an "ü" in a UTF-8 text counts as two.
    return {{"file", str(out)}, {"bytes", bytes.size()}};
}

// The CRBX file of the rows, written only when SIA 451 can express them all and there is a chapter.
ordered_json writeCrbx(const ZarnRows& rows, const LvExportMeta& meta, const ZarnToolArgs& args)
{
    const QString vatText = args.requireOption(QStringLiteral("vat"));
    bool ok = false;
    // A decimal comma is turned into a point first, so "8,1" is read as 8.1. A text with both
    // signs, such as "1.000,5", becomes "1.000.5" and is refused. The replacement works on a copy
    // because vatText is const and the message shows it as typed.
    const double vat = QString(vatText).replace(u',', u'.').toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--vat muss eine Zahl sein: „%1“").arg(vatText));
    const auto [chapters, problems] = Sia451::chaptersFromRows(
        rows, Sia451::versionsFrom(args.option(QStringLiteral("description")).value_or(QString())));
    ordered_json result = {{"chapters", chapters.size()}, {"problems", stringList(problems)}};
    // The problems have to be printed here, because the throw below means that `result` is never
    // returned. No chapters and no problems gives the message about the missing NPK chapter; any
    // problem gives the other one, whether or not chapters were found. Both cases leave before a
    // file is written.
    if (!problems.isEmpty() || chapters.isEmpty()) {
        ZarnTool::printJson(result);
        throw ZarnError(chapters.isEmpty() && problems.isEmpty()
                            ? QStringLiteral("Das LV enthält kein NPK-Kapitel; es wurde nichts geschrieben.")
                            : QStringLiteral("SIA 451 kann das LV so nicht ausdrücken; es wurde nichts geschrieben."));
    }
    // The file is dated with the export moment of the header data.
    const ZarnClock::Override clock(meta.date);
    // Building and packing both have to run while `clock` is in scope, or they would see the real
    // time instead of the date from the header data.
    const QByteArray bytes = Sia451Writer::crbx(
        Sia451Writer::build(chapters, meta.tenderCode, meta.tenderTitle, meta.projectName, meta.projectNumber,
                            args.option(QStringLiteral("sender")).value_or(QString()), vat));
    // Adds `file` and `bytes` to the chapter count and the problem list, which is empty by now.
    // --out is asked for only here, so rows that cannot be expressed are reported even without it.
    result.update(writeExport(args.requireOption(QStringLiteral("out")), bytes));
    return result;
}

ordered_json writeVerb(const ZarnToolArgs& args)
{
    const QString format = exportFormat(
        args, {QStringLiteral("onlv"), QStringLiteral("x83"), QStringLiteral("crbx"), QStringLiteral("xlsx")});
    // An import result (`ava import`) serves as well as rows.
    const ordered_json input = ProbeRows::readFile(args.positional().last());
    // The file is read once and tried as an import result first; otherwise it has to be a plain
    // list of rows, and lvRowsOf throws if it is not.
    const std::optional<ZarnRows> imported = probeAvaImportRows(input);
    const ZarnRows rows = imported ? *imported : lvRowsOf(input);
    const LvExportMeta meta = exportMetaOf(args.requireOption(QStringLiteral("meta")));
    if (format == u"crbx")
        return writeCrbx(rows, meta, args);
    if (format == u"xlsx")
        return writeExport(args.requireOption(QStringLiteral("out")), LvExcel::forBidders(rows, meta));
    const QString out = args.requireOption(QStringLiteral("out"));
    if (format == u"onlv") {
        // Unlike the CRBX path, issues do not stop the export: the file is written even if one is
        // marked as blocking, and the list is returned next to the path and size.
        const QList<LvExportIssue> issues = OnormExport::check(rows, meta.tenderTitle);
        ordered_json result = writeExport(
            out, OnormExport::build(rows, meta, args.option(QStringLiteral("file-name")).value_or(QString()),
                                    args.option(QStringLiteral("author")).value_or(QString()))
                     .toUtf8());
        result["issues"] = issuesJson(issues);
        return result;
    }
    // Only X83 needs a mask, so it is required after the other formats have returned. It is read
    // before the write, so a missing mask leaves no file behind.
    const OzMask mask = OzMask::parse(args.requireOption(QStringLiteral("mask")));
    ordered_json result = writeExport(out, GaebExport::build(rows, mask, meta).toUtf8());
    result["issues"] = issuesJson(GaebExport::check(rows, mask));
    return result;
}

ordered_json ava(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(verbList));
    const QString verb = arguments.first();
    const QStringList words = arguments.mid(1);
    // These three get the raw words, as optionsAndText must set the last one aside before options
    // are parsed. The import, reading, paste and offer actions that follow also receive their
    // words unparsed. All of them have to stay above the shared parse.
    if (verb == u"mask")
        return maskVerb(words);
    if (verb == u"split")
        return splitVerb(words);
    if (verb == u"formula")
        return formulaVerb(words);
    if (verb == u"import")
        return probeAvaImport(words);
    if (verb == u"sia-read")
        return probeAvaSiaRead(words);
    if (verb == u"xlsx")
        return probeAvaXlsx(words);
    if (verb == u"paste")
        return probeAvaPaste(words);
    if (verb == u"offer")
        return probeAvaOffer(words);
    // One option list serves all the remaining actions. The first list names the options that take
    // the next word as their value, the second the plain flags, so an option for a new action has
    // to be entered in the right one. The same name cannot be a flag for one action and take a
    // value for another.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words,
        {QStringLiteral("levels"), QStringLiteral("mask"), QStringLiteral("index"), QStringLiteral("dir"),
         QStringLiteral("delta"), QStringLiteral("selected"), QStringLiteral("heading-level"), QStringLiteral("title"),
         QStringLiteral("unit"), QStringLiteral("qty"), QStringLiteral("country"), QStringLiteral("meta"),
         QStringLiteral("file-name"), QStringLiteral("author"), QStringLiteral("out"), QStringLiteral("vat"),
         QStringLiteral("sender"), QStringLiteral("description")},
        {QStringLiteral("has-positions")});
    if (verb == u"normalize")
        return normalizeVerb(args);
    if (verb == u"block")
        return blockVerb(args);
    if (verb == u"renumber") {
        const ZarnRows rows = rowsArgument(args);
        // The numbers come back by row id; idMap puts them into the order of the file.
        return idMap(rows, LvStructure::renumber(rows, OzMask::parse(args.requireOption(QStringLiteral("mask")))));
    }
    if (verb == u"suggest")
        return {{"oz", str(LvStructure::suggestOz(rowsArgument(args), args.requireIntOption(QStringLiteral("index")),
                                                  OzMask::parse(args.requireOption(QStringLiteral("mask")))))}};
    if (verb == u"move")
        return moveVerb(args);
    if (verb == u"shift")
        return shiftVerb(args);
    // Both options may be missing and are passed on as empty optionals, so no row selected and no
    // heading level asked for remain distinct from 0.
    if (verb == u"insert-index")
        return {{"index", LvStructure::insertIndex(rowsArgument(args), args.intOption(QStringLiteral("selected")),
                                                   args.intOption(QStringLiteral("heading-level")))}};
    if (verb == u"text-positions")
        return textPositionsVerb(args);
    if (verb == u"norm")
        return normVerb(args);
    // Gives the same list as `issues` in `write onlv`, but without header data: the title comes
    // from --title and is empty when not given.
    if (verb == u"onorm-check")
        return issuesJson(
            OnormExport::check(rowsArgument(args), args.option(QStringLiteral("title")).value_or(QString())));
    if (verb == u"onorm-numbers")
        return onormNumbersVerb(args);
    if (verb == u"offer-check")
        return offerCheckVerb(args);
    if (verb == u"write")
        return writeVerb(args);
    if (verb == u"check") {
        // Called only for its checks; the returned format is not needed. Without it `check onlv
        // rows.json` would run the GAEB check, because rowsArgument looks at nothing but the last
        // word.
        exportFormat(args, {QStringLiteral("x83")});
        return issuesJson(
            GaebExport::check(rowsArgument(args), OzMask::parse(args.requireOption(QStringLiteral("mask")))));
    }
    // Nothing ties verbList to the branches above: a new action needs its branch, an entry in that
    // list and a line in the usage text below.
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, verbList));
}

} // namespace

// The single entry holds the command name, the usage text, the description and the function that
// receives the words after the name. The usage is plain text, so a changed option has to be
// changed there by hand.
QList<ZarnToolCommand> probeAvaCommands()
{
    return {
        {QStringLiteral("ava"),
         QStringLiteral(
             "ava mask [--counters 1,2 [--number N [--letter B]]] <Maske> | split --mask <Maske> <OZ> | "
             "normalize [--levels N] <rows.json> | block --index <i> <rows.json> | "
             "renumber --mask <Maske> <rows.json> | suggest --mask <Maske> --index <i> <rows.json> | "
             "move --index <i> --dir up|down <rows.json> | "
             "shift --index <i> --delta <d> --levels <n> <rows.json> | "
             "insert-index [--selected <i>] [--heading-level <L>] <rows.json> | "
             "text-positions <rows.json> | formula [--try] <Rechenansatz> | "
             "norm <Code|-> [--has-positions] [--unit <E>] [--qty <Menge>] [--country <Land>] [<rows.json>] | "
             "onorm-check --title <Titel> <rows.json> | onorm-numbers --title <Titel> <rows.json> | "
             "offer-check <offers.json> | "
             "write onlv --meta <m.json> [--file-name <n>] [--author <a>] --out <f> <rows.json|import.json> | "
             "check x83 --mask <Maske> <rows.json> | "
             "write x83 --meta <m.json> --mask <Maske> --out <f> <rows.json|import.json> | "
             "write crbx --meta <m.json> --vat <Prozent> [--sender <Absender>] [--description <Text>] --out <f> "
             "<rows.json|import.json> | write xlsx --meta <m.json> --out <f> <rows.json|import.json> | "
             "import <Datei> | sia-read <Datei> | xlsx <Datei> | paste [--mask <Maske>] <Datei> | offer <Datei>"),
         QStringLiteral(
             "das LV-Modell: OZ-Masken, Gliederung, Nummerierung, Textpositionen, Rechenansätze, "
             "Normenkreise, ÖNORM-Plan, Angebotsprüfung, die Exportdateien ÖNORM A 2063, GAEB X83 und CRBX, die "
             "Bieter-Arbeitsmappe, der LV-Import, SIA-451-Dateien, eingefügte LVs und Angebotsdateien"),
         ava},
    };
}
