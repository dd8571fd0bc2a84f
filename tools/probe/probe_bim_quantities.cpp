// Take-offs of model elements for LV positions in the program's database (APPDATA), the quantity
// kinds and rules, and the comparison of two model versions from their mesh metadata files.
#include "probe_values.h"
#include "zarn_tool.h"

#include "core/bim/bim_model_compare.h"
#include "core/bim/bim_quantities.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// A file that cannot be opened is reported here with its path; malformed content is left to
// ZarnJson::parse.
ordered_json readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    return ZarnJson::parse(file.readAll());
}

// A list given bare or as the member `key` of an object (as the probe prints it).
ordered_json listOf(const ordered_json& value, const char* key)
{
    // For the key "items", both [a, b] and {"items": [a, b]} yield the list a, b. An object
    // without the key falls through to the array check and is refused there. The list is returned
    // by value, since callers pass a temporary document that is gone after the call.
    if (value.is_object() && value.contains(key))
        return value[key];
    if (!value.is_array())
        throw ZarnError(QStringLiteral("Erwartet wird eine Liste oder ein Objekt mit „%1“.").arg(QLatin1String(key)));
    return value;
}

// Keeps "not given" apart from a given zero: without the option the result is empty, while
// --deduct 0 is passed on as a number. The assign action hands this difference to the repository.
std::optional<double> optNumberOption(const ZarnToolArgs& args, const QString& name)
{
    if (!args.option(name))
        return std::nullopt;
    return probeNumberOption(args, name);
}

// The option is mandatory, and a text that BimQuantityKindText cannot parse is an error, not a
// fallback to some default kind.
BimQuantityKind kindOption(const ZarnToolArgs& args)
{
    const QString text = args.requireOption(QStringLiteral("kind"));
    const std::optional<BimQuantityKind> kind = BimQuantityKindText::parse(text);
    if (!kind)
        throw ZarnError(
            QStringLiteral("Unbekannte Mengenart „%1“: count, volume, mainArea, area, length oder height.").arg(text));
    return *kind;
}

// Shows the rule both split into its parts and as dbName, the single text used for "kind" in
// itemJson. Limits that are not set appear as null.
ordered_json specJson(const BimQuantitySpec& rule)
{
    return {{"kind", str(BimQuantityKindText::name(rule.kind))},
            {"deductOver", orNull(rule.deductOver)},
            {"volumeOver", orNull(rule.volumeOver)},
            {"dbName", str(rule.dbName())}};
}

// quantity is optional in the position and may print as null, whereas the three model figures are
// plain numbers and always present.
ordered_json positionJson(const BimLvPosition& p)
{
    return {{"id", str(p.id)},
            {"tenderId", str(p.tenderId)},
            {"tenderTitle", str(p.tenderTitle)},
            {"positionNo", str(p.positionNo)},
            {"shortText", str(p.shortText)},
            {"unit", str(p.unit)},
            {"quantity", orNull(p.quantity)},
            {"modelQty", p.modelQty},
            {"modelCount", p.modelCount},
            {"allQty", p.allQty}};
}

// Counterpart of itemOf: both use the same twelve keys, so the output of the "items" action can be
// fed back to "move" and to the --items option of the comparison. A key changed here has to change
// there too. The whole rule, limits included, travels in the one text under "kind".
ordered_json itemJson(const BimModelItem& item)
{
    return {{"id", str(item.id)},
            {"projectId", str(item.projectId)},
            {"lvNodeId", str(item.lvNodeId)},
            {"positionNo", str(item.positionNo)},
            {"shortText", str(item.shortText)},
            {"unit", str(item.unit)},
            {"unitPrice", item.unitPrice},
            {"guid", str(item.guid)},
            {"kind", str(item.spec.dbName())},
            {"value", item.value},
            {"name", str(item.name)},
            {"comment", str(item.comment)}};
}

// Rebuilds a take-off from the form written by itemJson. Every field is read in strict mode, and
// "kind" is turned back into a full rule by BimQuantitySpec::parse, the reverse of dbName().
BimModelItem itemOf(const ordered_json& json)
{
    using ZarnJson::Mode;
    const auto text = [&](const char* key) { return ZarnJson::readString(json, key, {}, Mode::strict); };
    BimModelItem item;
    item.id = text("id");
    item.projectId = text("projectId");
    item.lvNodeId = text("lvNodeId");
    item.positionNo = text("positionNo");
    item.shortText = text("shortText");
    item.unit = text("unit");
    item.unitPrice = ZarnJson::readNumber(json, "unitPrice", 0, Mode::strict);
    item.guid = text("guid");
    item.spec = BimQuantitySpec::parse(text("kind"));
    item.value = ZarnJson::readNumber(json, "value", 0, Mode::strict);
    item.name = text("name");
    item.comment = text("comment");
    return item;
}

// Accepts a bare list or the complete output of the "items" action, because listOf unwraps the
// member of that name. The order of the entries is kept.
QList<BimModelItem> itemsFile(const QString& path)
{
    QList<BimModelItem> items;
    for (const ordered_json& entry : listOf(readJsonFile(path), "items"))
        items.append(itemOf(entry));
    return items;
}

// The raw bytes go straight to BimCompareElement, which knows the mesh metadata format; unlike the
// other inputs, this one is not taken through readJsonFile and listOf.
QList<BimCompareElement> elementsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    return BimCompareElement::listFromMeta(file.readAll());
}

// Looks the node up among the positions of the given project, so a node ID that exists only in
// another project is rejected before anything is written. The full record is returned because
// assign passes it to the repository.
BimLvPosition positionOf(BimQuantityRepository& repo, const QString& projectId, const QString& nodeId)
{
    for (const BimLvPosition& p : repo.positions(projectId))
        if (p.id == nodeId)
            return p;
    throw ZarnError(QStringLiteral("Das Projekt „%1“ hat keine LV-Position „%2“.").arg(projectId, nodeId));
}

// QSet has no defined iteration order, so the GUIDs are sorted first; otherwise two runs over the
// same data could print different lists. QString's operator< compares code units, so the order
// does not depend on the locale and uppercase letters come before lowercase ones.
ordered_json sortedGuids(const QSet<QString>& set)
{
    QStringList guids(set.begin(), set.end());
    std::sort(guids.begin(), guids.end());
    ordered_json list = ordered_json::array();
    for (const QString& g : guids)
        list.push_back(str(g));
    return list;
}

// The position is resolved first, so an unknown node stops the action before the input file is
// read.
ordered_json assign(const ZarnToolArgs& args)
{
    BimQuantityRepository repo;
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const BimLvPosition position = positionOf(repo, projectId, args.requireOption(QStringLiteral("node")));
    QList<BimQuantityInput> inputs;
    // Each entry supplies guid, name, value and storey for one element, in the member order of
    // BimQuantityInput. The braces fill that type by position, so reordering its members would mix
    // up the three texts without a compile error.
    for (const ordered_json& entry :
         listOf(readJsonFile(args.positional(0, QStringLiteral("<inputs.json>"))), "inputs"))
        inputs.append({ZarnJson::readString(entry, "guid", {}, ZarnJson::Mode::strict),
                       ZarnJson::readString(entry, "name", {}, ZarnJson::Mode::strict),
                       ZarnJson::readNumber(entry, "value", 0, ZarnJson::Mode::strict),
                       ZarnJson::readString(entry, "storey", {}, ZarnJson::Mode::strict)});
    // Kind, model and both limits apply to all inputs of the call; elements needing different
    // rules take separate calls. The limits stay empty when --deduct or --vol is absent.
    const qint64 count =
        repo.assign(inputs, kindOption(args), args.requireOption(QStringLiteral("model")),
                    args.requireOption(QStringLiteral("name")), position, projectId,
                    optNumberOption(args, QStringLiteral("deduct")), optNumberOption(args, QStringLiteral("vol")));
    return {{"count", count}};
}

// Takes two files in fixed order: the take-offs to move, then the matches from old elements to new
// ones. The --to and --name options describe the target model.
ordered_json move(const ZarnToolArgs& args)
{
    const QList<BimModelItem> items = itemsFile(args.positional(0, QStringLiteral("<items.json>")));
    // Kept in a named variable because items() in the loop below only refers to the object; called
    // on a temporary it would leave the loop reading destroyed data. The type check comes first,
    // since a list has no GUID keys to match by.
    const ordered_json successors = readJsonFile(args.positional(1, QStringLiteral("<matches.json>")));
    if (!successors.is_object())
        throw ZarnError(QStringLiteral("Die Zuordnungen sind ein Objekt: GUID des alten Bauteils → Bauteil der "
                                       "Modelldaten."));
    BimMatches matches;
    // The key is the GUID of the old element, the value the metadata of its successor. An entry
    // whose key and element GUID differ therefore describes an element that got a new GUID between
    // the versions.
    for (const auto& [guid, element] : successors.items())
        matches.insert(QString::fromStdString(guid), BimCompareElement::fromMeta(element));
    // The repository gets a function instead of finished targets, so the rule for finding an
    // item's target stays in BimPositionChange. The lambda refers to the local matches, which live
    // until this call has returned. The result reports dropped and moved separately.
    const BimMoveResult result = BimQuantityRepository().moveToModel(
        items, args.requireOption(QStringLiteral("to")), args.requireOption(QStringLiteral("name")),
        [&](const BimModelItem& item) { return BimPositionChange::target(item, matches); });
    return {{"dropped", result.dropped}, {"moved", result.moved}};
}

// Each verb parses the remaining words with its own option list, so a new option has to be added
// to the branch that uses it. Branches return directly, and only an unmatched verb reaches the
// throw at the end.
ordered_json quantities(const QStringList& words)
{
    const QString verb = words.value(0);
    const QStringList rest = words.mid(1);
    if (verb == u"positions") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("project")});
        ordered_json list = ordered_json::array();
        for (const BimLvPosition& p : BimQuantityRepository().positions(args.requireOption(QStringLiteral("project"))))
            list.push_back(positionJson(p));
        return {{"positions", list}};
    }
    // --deduct and --vol are the optional ones here; assign demands the other five. The input file
    // is the positional word.
    if (verb == u"assign")
        return assign(ZarnToolArgs::parse(rest, {QStringLiteral("project"), QStringLiteral("model"),
                                                 QStringLiteral("name"), QStringLiteral("node"), QStringLiteral("kind"),
                                                 QStringLiteral("deduct"), QStringLiteral("vol")}));
    if (verb == u"remove") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("node"), QStringLiteral("model")});
        const QSet<QString> guids(args.positional().begin(), args.positional().end());
        return {{"removed", BimQuantityRepository().remove(args.requireOption(QStringLiteral("node")),
                                                           args.requireOption(QStringLiteral("model")), guids)}};
    }
    // Writes the position's quantity through the repository and prints the value it returns, or
    // null if there is none.
    if (verb == u"apply") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("node")});
        return {{"quantity", orNull(BimQuantityRepository().applyToLv(args.requireOption(QStringLiteral("node"))))}};
    }
    // Lists the take-offs of one model over all its positions. Saved to a file, this output is
    // what "move" expects as its first operand.
    if (verb == u"items") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("model")});
        ordered_json list = ordered_json::array();
        for (const BimModelItem& item :
             BimQuantityRepository().itemsOfModel(args.requireOption(QStringLiteral("model"))))
            list.push_back(itemJson(item));
        return {{"items", list}};
    }
    if (verb == u"move")
        return move(ZarnToolArgs::parse(rest, {QStringLiteral("to"), QStringLiteral("name")}));
    // With --node the list covers the elements assigned to that one position in the model, without
    // it those assigned to any position. Both repository calls return a set, so the output is
    // sorted.
    if (verb == u"guids") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("model"), QStringLiteral("node")});
        const QString model = args.requireOption(QStringLiteral("model"));
        const std::optional<QString> node = args.option(QStringLiteral("node"));
        BimQuantityRepository repo;
        return {{"guids", sortedGuids(node ? repo.assignedGuids(*node, model) : repo.allAssignedGuids(model))}};
    }
    if (verb == u"country") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("project")});
        return {{"country", orNull(BimQuantityRepository().countryOf(args.requireOption(QStringLiteral("project"))))}};
    }
    // Goes from a unit to a quantity kind and back to that kind's own unit. The printed unit comes
    // from the kind, so it need not be spelled like the one typed in.
    if (verb == u"kind-for-unit") {
        const BimQuantityKind kind =
            bimKindForUnit(ZarnToolArgs::parse(rest).positional(0, QStringLiteral("<Einheit>")));
        return {{"kind", str(BimQuantityKindText::name(kind))},
                {"label", str(BimQuantityKindText::label(kind))},
                {"unit", str(BimQuantityKindText::unit(kind))}};
    }
    // Parses a stored rule text and prints its parts, which helps to check a "kind" value from the
    // item list. Since value(0) is used, a call without an operand parses an empty string and does
    // not fail on the index.
    if (verb == u"spec")
        return specJson(BimQuantitySpec::parse(ZarnToolArgs::parse(rest).positional().value(0)));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: positions, assign, remove, apply, items, move, guids, "
                                   "country, kind-for-unit oder spec.")
                        .arg(verb));
}

// The older version comes first. Swapping the files would swap "added" and "removed". Nothing is
// read from the database here, as all input comes from files.
ordered_json compare(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("items")});
    // C++ does not fix the order in which the two arguments are evaluated, so if both files are
    // unreadable, either one may be named in the error.
    const BimModelDiff diff = BimModelDiff::compare(elementsFile(args.positional(0, QStringLiteral("<alt.json>"))),
                                                    elementsFile(args.positional(1, QStringLiteral("<neu.json>"))));
    const auto guids = [](const QList<BimCompareElement>& list) {
        ordered_json out = ordered_json::array();
        for (const BimCompareElement& e : list)
            out.push_back(str(e.guid));
        return out;
    };
    ordered_json changed = ordered_json::array();
    // GUID, type and name are taken from the older version of the element; what differs in the
    // newer one shows up only in the labels.
    for (const BimElementChange& c : diff.changed) {
        ordered_json labels = ordered_json::array();
        for (const QString& label : c.describe())
            labels.push_back(str(label));
        changed.push_back({{"guid", str(c.before.guid)},
                           {"type", str(c.before.type)},
                           {"name", str(c.before.name)},
                           {"labels", labels}});
    }
    ordered_json positions = ordered_json::array();
    // Positions are computed only when a take-off file is given. Without --items the list stays an
    // empty array, so the output has the same keys either way. The items should belong to the
    // older model, because diff.matches leads from old elements to their successors.
    if (const std::optional<QString> items = args.option(QStringLiteral("items")))
        for (const BimPositionChange& p : BimPositionChange::fromItems(itemsFile(*items), diff.matches))
            positions.push_back({{"lvNodeId", str(p.lvNodeId)},
                                 {"positionNo", str(p.positionNo)},
                                 {"shortText", str(p.shortText)},
                                 {"unit", str(p.unit)},
                                 {"unitPrice", p.unitPrice},
                                 {"oldQuantity", p.oldQuantity},
                                 {"newQuantity", p.newQuantity},
                                 {"elementCount", p.elementCount},
                                 {"missingCount", p.missingCount},
                                 {"changedCount", p.changedCount},
                                 {"costDelta", p.costDelta()}});
    // added, removed and changed are lists, whereas unchanged and byPosition are passed on as the
    // diff holds them.
    return {{"added", guids(diff.added)},  {"removed", guids(diff.removed)}, {"changed", changed},
            {"unchanged", diff.unchanged}, {"byPosition", diff.byPosition},  {"positions", positions}};
}

} // namespace

ordered_json probeBimQuantities(const QStringList& words)
{
    return quantities(words);
}

// A separate entry point beside probeBimQuantities, kept in the same source because the comparison
// reads take-offs with the same itemsFile helper as the "move" action.
ordered_json probeBimCompare(const QStringList& words)
{
    return compare(words);
}
