// Offers, awards and contracts of a tender, and the AVA libraries.
#include "probe_ava_page.h"
#include "probe_rows.h"
#include "zarn_tool.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace {

using ProbeRows::rowJson;
using ProbeRows::rowsJson;
using ZarnJson::str;

// Runs the offer and library commands of the probe tool: the first argument picks an action, the
// rest is parsed into options, and the result goes back as JSON. Actions that belong to a stage
// are handed on to probeOfferStage or probeLibraryStage, the others work through a
// CostControllingRepository on the shared ZarnDatabase instance. The offer actions that change
// data read the rows back afterwards, so their output shows what the database holds. Ids link the
// calls: a tender id leads to an offer, the offer id to an award, and the award id to a contract.
const QString offerVerbs = QStringLiteral("new, items, price, discount, list, compare, award, contract, contracts");
// Used for the two error texts of library() only. The chain of branches there decides what is
// accepted, so a new action has to be added in both places.
const QString libraryVerbs = QStringLiteral("new, replace, list, nodes, by-file, delete, fixture, install, import");

// An option that was not given, an empty one and one made of spaces end in the same error. The
// returned value is trimmed, so an id pasted with a space at its end still matches.
QString required(const ZarnToolArgs& args, const QString& name)
{
    const QString value = args.option(name).value_or(QString()).trimmed();
    if (value.isEmpty())
        throw ZarnError(QStringLiteral("Bitte --%1 angeben.").arg(name));
    return value;
}

// Reads the number by the rules of the C locale, whatever the system language is: "12.5" gives
// 12.5, while "12,5" is refused with an error that quotes the text.
double number(const ZarnToolArgs& args, const QString& name)
{
    const QString text = required(args, name);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 muss eine Zahl sein: „%2“").arg(name, text));
    return value;
}

// Picks the offer out of the list for its tender, so the row has the same columns as in the list
// action. If the tender has no offer with this id, the result is JSON null and not an error.
ordered_json offerRow(CostControllingRepository& costs, const QString& tenderId, const QString& offerId)
{
    for (const ZarnRow& row : costs.avaOffersForTender(tenderId)) {
        if (row.text(QStringLiteral("id")) == offerId)
            return rowJson(row);
    }
    return nullptr;
}

// Lets an action that was given only an offer id find the tender, which offerRow and the award
// lookup need.
QString tenderOfOffer(const QString& offerId)
{
    return ZarnDatabase::instance()
        .database()
        .scalar(QStringLiteral("SELECT tender_id FROM ava_offers WHERE id = ?"), {offerId})
        .toString();
}

ordered_json offer(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(offerVerbs));
    const QString verb = arguments.first();
    // One list of options serves all actions, so the parser cannot tell that an option belongs to
    // a different action. Each branch asks for what it needs through required().
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments.mid(1),
                            {QStringLiteral("tender"), QStringLiteral("bidder"), QStringLiteral("offer"),
                             QStringLiteral("item"), QStringLiteral("price"), QStringLiteral("pct"),
                             QStringLiteral("award"), QStringLiteral("project"), QStringLiteral("text")},
                            {QStringLiteral("no-prefill")});
    // These three actions exist in two forms, and --project selects the stage form. The check has
    // to come before the plain branches, which would otherwise take the same words. The contracts
    // action also uses --project but is not named here, so it still reaches its own branch below.
    if (args.option(QStringLiteral("project")) && (verb == u"new" || verb == u"price" || verb == u"discount"))
        return probeOfferStage(verb, args);
    ZarnDatabase& database = ZarnDatabase::instance();
    CostControllingRepository costs(database);
    if (verb == u"new") {
        const QString tenderId = required(args, QStringLiteral("tender"));
        // The tender is loaded first because the new offer also needs its project_id, and an
        // unknown id can then be reported before anything is created.
        const std::optional<ZarnRow> tender = costs.avaTender(tenderId);
        if (!tender)
            throw ZarnError(QStringLiteral("Es gibt kein LV mit der Kennung „%1“.").arg(tenderId));
        // A missing bidder is passed on as an empty string. The flag is turned round here: without
        // --no-prefill the last argument is true.
        const QString id = costs.createAvaOfferFromLv(args.option(QStringLiteral("bidder")).value_or(QString()),
                                                      tender->text(QStringLiteral("project_id")), tenderId,
                                                      !args.flag(QStringLiteral("no-prefill")));
        return {{"offer", offerRow(costs, tenderId, id)}, {"items", rowsJson(costs.avaOfferItems(id))}};
    }
    if (verb == u"items")
        return rowsJson(costs.avaOfferItems(required(args, QStringLiteral("offer"))));
    if (verb == u"price") {
        const QString itemId = required(args, QStringLiteral("item"));
        // number() runs before the update is called, so a price that cannot be read leaves the
        // item as it was.
        costs.updateAvaOfferItemPrice(itemId, number(args, QStringLiteral("price")));
        const ZarnRows rows =
            database.database().rawQuery(QStringLiteral("SELECT * FROM ava_offer_items WHERE id = ?"), {itemId});
        // An id that matches no item gives JSON null.
        return rows.isEmpty() ? ordered_json() : rowJson(rows.front());
    }
    if (verb == u"discount") {
        const QString offerId = required(args, QStringLiteral("offer"));
        costs.updateAvaOfferDiscount(offerId, number(args, QStringLiteral("pct")));
        // Only the offer id is on the command line, so the tender is looked up to fetch the
        // changed row.
        return offerRow(costs, tenderOfOffer(offerId), offerId);
    }
    if (verb == u"list")
        return rowsJson(costs.avaOffersForTender(required(args, QStringLiteral("tender"))));
    if (verb == u"compare")
        return rowsJson(costs.avaPriceComparison(required(args, QStringLiteral("tender"))));
    if (verb == u"award") {
        const QString offerId = required(args, QStringLiteral("offer"));
        // The call returns the id of the award, which selects the award items below, while the
        // award row itself is found through the tender. Sorting by rowid fixes an order that SQL
        // would otherwise leave open.
        const QString awardId = costs.awardAvaOffer(offerId);
        const QString tenderId = tenderOfOffer(offerId);
        return {{"award", rowJson(*costs.avaAwardForTender(tenderId))},
                {"items",
                 rowsJson(database.database().rawQuery(
                     QStringLiteral("SELECT * FROM ava_award_items WHERE award_id = ? ORDER BY rowid"), {awardId}))}};
    }
    if (verb == u"contract") {
        // Expects the id of an award, as printed by the award action, and not the id of an offer.
        const QString contractId = costs.createContractFromAward(required(args, QStringLiteral("award")));
        const ZarnRows contract =
            database.database().rawQuery(QStringLiteral("SELECT * FROM ava_contracts WHERE id = ?"), {contractId});
        // The participants hang on the project and not on the contract, so the project_id of the
        // new contract row leads to them. The inner join leaves out an entry whose company does
        // not exist.
        return {{"contract", rowJson(contract.front())},
                {"items", rowsJson(database.database().rawQuery(
                              QStringLiteral("SELECT * FROM ava_contract_items WHERE contract_id = ? ORDER BY rowid"),
                              {contractId}))},
                {"participants", rowsJson(database.database().rawQuery(
                                     QStringLiteral("SELECT p.role, c.name FROM project_companies p JOIN companies c "
                                                    "ON c.id = p.company_id WHERE p.project_id = ? ORDER BY c.name"),
                                     {contract.front().value(QStringLiteral("project_id"))}))}};
    }
    if (verb == u"contracts")
        return rowsJson(costs.avaContracts(required(args, QStringLiteral("project"))));
    // Both values go into one arg() call, which fills the markers in a single pass. With two
    // chained calls, a typed action of "%2" would itself be replaced by the list of actions.
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, offerVerbs));
}

ordered_json library(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(libraryVerbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments.mid(1),
                            {QStringLiteral("title"), QStringLiteral("profile"), QStringLiteral("file"),
                             QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("description"),
                             QStringLiteral("library"), QStringLiteral("project"), QStringLiteral("assets")},
                            {QStringLiteral("yes")});
    // These actions get the parsed options, including --yes and the positional arguments, and need
    // no repository from here.
    if (verb == u"fixture" || verb == u"install" || verb == u"import")
        return probeLibraryStage(verb, args);
    CostControllingRepository costs(ZarnDatabase::instance());
    // Only --file is mandatory. A missing profile becomes ZARNOVA, and the other missing values
    // are passed as empty strings.
    if (verb == u"new")
        return rowJson(costs.createAvaLibrary(
            args.option(QStringLiteral("description")).value_or(QString()),
            args.option(QStringLiteral("format")).value_or(QString()), required(args, QStringLiteral("file")),
            args.option(QStringLiteral("profile")).value_or(QStringLiteral("ZARNOVA")),
            args.option(QStringLiteral("title")).value_or(QString()),
            args.option(QStringLiteral("version")).value_or(QString())));
    if (verb == u"replace") {
        const QString libraryId = required(args, QStringLiteral("library"));
        // The rows file is read while the arguments are built, so an exception raised there comes
        // before the nodes are replaced. Positional arguments are counted after the action word,
        // which mid(1) has cut off.
        costs.replaceAvaLibraryNodesFromImport(libraryId,
                                               ProbeRows::rowsFile(args.positional(0, QStringLiteral("<rows.json>"))));
        return rowsJson(costs.avaLibraryNodes(libraryId));
    }
    if (verb == u"list")
        return rowsJson(costs.avaLibraries());
    if (verb == u"nodes")
        return rowsJson(costs.avaLibraryNodes(required(args, QStringLiteral("library"))));
    if (verb == u"by-file") {
        const std::optional<ZarnRow> row =
            costs.avaLibraryBySourceFile(args.positional(0, QStringLiteral("<Dateiname>")));
        // No library for this file name is a normal answer here and gives JSON null.
        return row ? rowJson(*row) : ordered_json();
    }
    if (verb == u"delete") {
        const QString libraryId = required(args, QStringLiteral("library"));
        costs.deleteAvaLibrary(libraryId);
        // The id is the one from the command line, since the row can no longer be read after the
        // deletion.
        return {{"deleted", str(libraryId)}};
    }
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, libraryVerbs));
}

} // namespace

// Ties each command word to its usage text, description and handler. The usage texts repeat the
// actions by hand, so they have to follow a change to the verb lists and branches above.
QList<ZarnToolCommand> probeOfferCommands()
{
    return {
        {QStringLiteral("offer"),
         QStringLiteral("offer new --tender <T> --bidder <Name> [--no-prefill] | items --offer <O> | "
                        "price --item <I> --price <P> | discount --offer <O> --pct <P> | list --tender <T> | "
                        "compare --tender <T> | award --offer <O> | contract --award <A> | contracts --project <P> | "
                        "new --project <ID> --tender <Code> --bidder <Name> | price --project <ID> --item <I> --text "
                        "<Text> | discount --project <ID> --offer <O> --text <Text>"),
         QStringLiteral("Angebote aus dem LV, Preise und Nachlass, Preisspiegel, Vergabe und Auftrag"), offer},
        {QStringLiteral("library"),
         QStringLiteral("library new --title <T> --profile <P> --file <F> [--format <X>] [--version <V>] | "
                        "replace --library <L> <rows.json> | list [--project <ID>] | nodes --library <L> | "
                        "by-file <F> | delete --library <L> | fixture <Ordner> | install --project <ID> --assets "
                        "<Ordner> | import --project <ID> [--yes] <Datei>"),
         QStringLiteral("Leistungsbibliotheken: anlegen, Zeilen ersetzen, auflisten, nach Datei finden, entfernen; "
                        "eigene Standardbuch-Archive schreiben, die Standardbücher installieren, eine Datei wie die "
                        "AVA-Seite einlesen"),
         library},
    };
}
