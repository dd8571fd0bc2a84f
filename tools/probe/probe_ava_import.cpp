// The LV import: a file read into the neutral import result, and that result as LV rows for the
// writers.
#include "probe_ava_import.h"

#include "core/ava/ava_import_service.h"
#include "core/ava/lv_paste_parser.h"
#include "core/ava/offer_files.h"
#include "core/ava/oz_mask.h"
#include "core/ava/sia451.h"
#include "core/files/exchange_file.h"
#include "core/files/xlsx_reader.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "zarn_tool.h"

#include <QStringDecoder>

#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

// Writes one import node under the column-style keys that probeAvaImportRows reads back, so a key
// renamed here has to be renamed there too. The text fields pass through str, while quantity and
// calculation_unit_price go through orNull because a node may have neither. The ordered JSON type
// keeps the keys in the order written here.
ordered_json importNodeJson(const AvaImportNode& node)
{
    return {{"node_type", str(node.node_type)},
            {"position_no", str(node.position_no)},
            {"short_text", str(node.short_text)},
            {"long_text", str(node.long_text)},
            {"quantity", ZarnJson::orNull(node.quantity)},
            {"unit", str(node.unit)},
            {"calculation_unit_price", ZarnJson::orNull(node.calculation_unit_price)},
            {"hierarchy_level", node.hierarchy_level},
            {"position_kind", str(node.position_kind)}};
}

// Flattens the whole import result. The "nodes" array is what probeAvaImportRows looks for to
// recognise such a result, so it has to stay a top-level array, even when empty. validationStatus
// is asked of the result by a call, whereas the neighbouring values are plain fields.
ordered_json importResultJson(const AvaImportResult& result)
{
    // Created as an array explicitly: a default-constructed JSON value is null, so a result
    // without nodes would otherwise print null instead of [] and no longer be accepted as an
    // import result.
    ordered_json nodes = ordered_json::array();
    for (const AvaImportNode& node : result.nodes)
        nodes.push_back(importNodeJson(node));
    ordered_json diagnostics = ordered_json::array();
    for (const AvaImportDiagnostic& finding : result.diagnostics)
        diagnostics.push_back(
            {{"severity", str(finding.severity)}, {"code", str(finding.code)}, {"message", str(finding.message)}});
    return {{"maskSpec", ZarnJson::orNull(result.maskSpec)},
            {"details", str(result.details)},
            {"standardProfileCode", str(result.standardProfileCode)},
            {"formatCode", str(result.formatCode)},
            {"formatLabel", str(result.formatLabel)},
            {"title", str(result.title)},
            {"nodes", nodes},
            {"note", ZarnJson::orNull(result.note)},
            {"diagnostics", diagnostics},
            {"validationStatus", str(result.validationStatus())}};
}

// Shows an entry both as its single text lines with their block and as one long text. An entry
// that carries its own longText shows that, even if it is an empty string; one without a value
// gets its lines joined. The "oz" value is not stored in the entry but computed from chapter and
// position.
ordered_json siaEntryJson(const Sia451Entry& entry)
{
    ordered_json lines = ordered_json::array();
    for (const Sia451TextLine& line : entry.lines)
        lines.push_back({{"block", str(line.block)}, {"text", str(line.text)}});
    return {{"chapter", str(entry.chapter)},
            {"position", str(entry.position)},
            {"oz", str(Sia451::oz(entry.chapter, entry.position))},
            {"shortText", str(entry.shortText)},
            {"mark", str(entry.mark)},
            {"lines", lines},
            {"longText", str(entry.longText.value_or(Sia451::joinLines(entry.lines)))},
            {"unit", str(entry.unit)},
            {"quantityKind", str(entry.quantityKind)},
            {"quantity", ZarnJson::orNull(entry.quantity)},
            {"unitPrice", ZarnJson::orNull(entry.unitPrice)}};
}

// Parses the text regardless of what looksLike says about it and reports both, so the output can
// show a text that fails the recognition check next to what the parser still made of it.
ordered_json siaDocumentJson(const QString& text)
{
    const Sia451Document doc = Sia451::parse(text);
    ordered_json bkp = ordered_json::array();
    for (const Sia451Bkp& record : doc.bkp)
        bkp.push_back({{"code", str(record.code)}, {"level", record.level}, {"text", str(record.text)}});
    ordered_json conditions = ordered_json::array();
    for (const Sia451Condition& condition : doc.conditions)
        conditions.push_back({{"code", str(condition.code)},
                              {"label", str(condition.label)},
                              {"percent", ZarnJson::orNull(condition.percent)},
                              {"amount", ZarnJson::orNull(condition.amount)}});
    ordered_json chapters = ordered_json::array();
    for (const Sia451Chapter& chapter : doc.chapters) {
        // The list is built anew for each chapter, which keeps every entry under its own chapter
        // instead of piling up across chapters.
        ordered_json entries = ordered_json::array();
        for (const Sia451Entry& entry : chapter.entries)
            entries.push_back(siaEntryJson(entry));
        chapters.push_back({{"number", str(chapter.number)},
                            {"version", str(chapter.version)},
                            {"title", str(chapter.title)},
                            {"entries", entries}});
    }
    return {{"looksLike", Sia451::looksLike(text)},
            {"title", str(doc.title)},
            {"sender", str(doc.sender)},
            {"bkp", bkp},
            {"bkpLabel", str(doc.bkpLabel())},
            {"hasPrices", doc.hasPrices()},
            {"conditions", conditions},
            {"chapters", chapters}};
}

// Accepts exactly one word, the path; none or two end in an error that carries the usage text.
// Callers therefore run this before they touch words.first(), which must not be called on an empty
// list. The usage literal is decoded as UTF-8.
QByteArray probeFileBytes(const QStringList& words, const char* usage)
{
    if (words.size() != 1)
        throw ZarnError(QString::fromUtf8(usage));
    // As the program's pages read an exchange file: its size limit first.
    return ExchangeFile::read(words.first());
}

} // namespace

ordered_json probeAvaImport(const QStringList& words)
{
    const QByteArray bytes = probeFileBytes(words, "Aufruf: ava import <Datei>.");
    // Passes on only the name without its directories, so a path such as "in/lv.x83" reaches the
    // import service as "lv.x83" together with the bytes.
    return importResultJson(AvaImportService::parse(bytes, QFileInfo(words.first()).fileName()));
}

ordered_json probeAvaSiaRead(const QStringList& words)
{
    const QByteArray bytes = probeFileBytes(words, "Aufruf: ava sia-read <Datei>.");
    const QString extension = AvaImportService::_extension(words.first());
    // The extension alone picks the route, not the content. Any file not ending in crbx or crb is
    // decoded as plain SIA text; the two container extensions go on to the extraction below, whose
    // result is already text and needs no decode.
    if (extension != u"crbx" && extension != u"crb")
        return siaDocumentJson(Sia451::decode(bytes));
    const std::optional<QString> text = Sia451::fromCrbx(bytes);
    if (!text)
        throw ZarnError(QStringLiteral("Die CRBX-Datei %1 enthält keine SIA-451-Datei.").arg(words.first()));
    return siaDocumentJson(*text);
}

// Reverses importNodeJson. An empty optional means that the JSON is not an import result, while an
// empty "nodes" array gives an engaged but empty row list; callers have to tell the two apart. A
// node that is no JSON object is an error and discards the rows made so far.
std::optional<ZarnRows> probeAvaImportRows(const ordered_json& json)
{
    // The order of the tests matters: on a const JSON object, operator[] must not be used with a
    // missing key, so contains comes before the array test.
    if (!json.is_object() || !json.contains("nodes") || !json["nodes"].is_array())
        return std::nullopt;
    ZarnRows rows;
    for (const ordered_json& item : json["nodes"]) {
        if (!item.is_object())
            throw ZarnError(QStringLiteral("Die Knoten des Importergebnisses müssen JSON-Objekte sein."));
        AvaImportNode node;
        node.node_type = ZarnJson::readText(item, "node_type");
        node.position_no = ZarnJson::readText(item, "position_no");
        node.short_text = ZarnJson::readText(item, "short_text");
        node.long_text = ZarnJson::readText(item, "long_text");
        node.quantity = ZarnJson::readOptNumber(item, "quantity");
        node.unit = ZarnJson::readText(item, "unit");
        node.calculation_unit_price = ZarnJson::readOptNumber(item, "calculation_unit_price");
        node.hierarchy_level = int(ZarnJson::readInt(item, "hierarchy_level"));
        // This is the one field read with an explicit fallback, "normal".
        node.position_kind = ZarnJson::readText(item, "position_kind", QStringLiteral("normal"));
        // The size is taken before the append, so ids start at zero: the first node becomes
        // "import-0", the third "import-2".
        rows.append(node.toRow(QStringLiteral("import-%1").arg(rows.size())));
    }
    return rows;
}

ordered_json probeAvaXlsx(const QStringList& words)
{
    const XlsxSheet sheet = XlsxReader::read(probeFileBytes(words, "Aufruf: ava xlsx <Datei>."));
    ordered_json rows = ordered_json::array();
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        ordered_json cells = ordered_json::array();
        for (const QString& cell : sheet.rows[i])
            cells.push_back(str(cell));
        // QList::value gives 0 for an index past the end, so a row without a recorded outline
        // level is shown as level 0 and the two lists need not be equally long.
        rows.push_back({{"cells", cells}, {"outlineLevel", sheet.outlineLevels.value(i)}});
    }
    return {{"rows", rows}};
}

// Takes the mask from its option and leaves the file as the one positional argument. An xlsx file
// goes to the parser as rows of cells, anything else as text; both routes end in the same kind of
// drafts.
ordered_json probeAvaPaste(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("mask")});
    const OzMask mask = OzMask::parse(args.option(QStringLiteral("mask")));
    const QByteArray bytes = probeFileBytes(args.positional(), "Aufruf: ava paste --mask <Maske> <Datei>.");
    QList<LvDraft> drafts;
    if (AvaImportService::_extension(args.positional().first()) == u"xlsx") {
        const XlsxSheet sheet = XlsxReader::read(bytes);
        // Outline levels are handed over only if at least one is above zero. Levels 0, 0, 0 count
        // as no outline and the parser gets an empty optional; 0, 1, 1 are passed as the full
        // list.
        const bool outlined =
            std::any_of(sheet.outlineLevels.begin(), sheet.outlineLevels.end(), [](int level) { return level > 0; });
        drafts = LvPasteParser::parseRows(sheet.rows, mask,
                                          outlined ? std::optional<QList<int>>(sheet.outlineLevels) : std::nullopt);
    } else {
        // Stateless makes a sequence cut off at the end of the data count as an error, instead of
        // being held back for a further call that never comes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode returns a lazy object, and the conversion runs when it is turned into a QString.
        // The variable must therefore keep its explicit type, or hasError below would be asked
        // before anything had been decoded.
        QString text = utf8.decode(bytes);
        // One invalid byte switches the whole text to Latin-1, not only the spot concerned. An "ü"
        // stored as the single byte FC is invalid UTF-8 and leads here; stored as C3 BC it is kept
        // from the first decode. Latin-1 maps every byte, so this step cannot fail.
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        drafts = LvPasteParser::parseText(text, mask);
    }
    ordered_json list = ordered_json::array();
    for (const LvDraft& draft : drafts)
        list.push_back({{"heading", draft.heading},
                        {"hierarchyLevel", draft.hierarchyLevel},
                        {"positionNo", str(draft.positionNo)},
                        {"shortText", str(draft.shortText)},
                        {"longText", str(draft.longText)},
                        {"quantity", ZarnJson::orNull(draft.quantity)},
                        {"unit", str(draft.unit)},
                        {"calculationUnitPrice", ZarnJson::orNull(draft.calculationUnitPrice)}});
    // The mask is printed from the parsed object, so the output shows the mask in effect rather
    // than the raw option.
    return {{"mask", str(mask.text())}, {"drafts", list}};
}

ordered_json probeAvaOffer(const QStringList& words)
{
    const QByteArray bytes = probeFileBytes(words, "Aufruf: ava offer <Datei>.");
    const OfferFile offer = OfferFiles::read(QFileInfo(words.first()).fileName(), bytes);
    // An explicit object, so that an offer without prices prints {} and not null. Each price is
    // stored under its key from the price map.
    ordered_json prices = ordered_json::object();
    for (auto it = offer.prices.unitPrices.begin(); it != offer.prices.unitPrices.end(); ++it)
        prices[it.key().toStdString()] = it.value();
    ordered_json attachments = ordered_json::array();
    // Attachments are listed with their size in bytes only; their content does not enter the
    // output.
    for (const OfferAttachment& attachment : offer.attachments)
        attachments.push_back({{"name", str(attachment.name)}, {"bytes", attachment.bytes.size()}});
    return {{"formatLabel", str(offer.formatLabel)},
            {"bidder", str(offer.bidder)},
            {"discountPercent", ZarnJson::orNull(offer.discountPercent)},
            {"summary", str(offer.summary)},
            {"unitPrices", prices},
            {"fileName", str(offer.prices.fileName)},
            {"attachments", attachments}};
}
