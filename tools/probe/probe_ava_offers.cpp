// The AVA page's offers stage and price comparison through the page state on a scripted host:
// the offers as the stage lists them, recording an offer, a unit price and a discount typed as
// text, and the comparison table as shown.
#include "probe_ava_page.h"
#include "zarn_tool.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/price_comparison.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_state.h"
#include "support/worker_settle.h"

namespace {

using ZarnJson::str;

// For required options: a missing value and one of blanks only both end in the same error, and the
// result is trimmed. Optional values, such as --selected, are read from the arguments directly.
QString option(const ZarnToolArgs& args, const QString& name)
{
    const QString value = args.option(name).value_or(QString()).trimmed();
    if (value.isEmpty())
        throw ZarnError(QStringLiteral("Bitte --%1 angeben.").arg(name));
    return value;
}

// The project's tender with that code or id.
QString tenderId(const QString& projectId, const QString& code)
{
    // Both forms of input end in the id, because the offer queries further down work with the id
    // and not with the code. Searching only the given project's LVs keeps a code used in two
    // projects apart.
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId))
        if (row.text(QStringLiteral("tender_code")) == code || row.text(QStringLiteral("id")) == code)
            return row.text(QStringLiteral("id"));
    throw ZarnError(QStringLiteral("Im Projekt %1 gibt es kein LV „%2“.").arg(projectId, code));
}

// The bidder dialog answered with the given name, the number dialogs with the given number (the
// caller has refused what would keep a dialog open).
class ScriptedOfferHost : public ScriptedProbeAvaHost {
public:
    ScriptedOfferHost() : ScriptedProbeAvaHost(true) {}

    // Both answers have to be set before the flow starts, as the dialogs are answered the moment
    // they open. They are always passed on as real values, so this host never plays a cancelled
    // dialog.
    QString bidder;
    double number = 0;

    // Only the number of suggested names is kept for the output, not the names themselves.
    void offerBidder(const QStringList& names, std::function<void(std::optional<QString>)> answer) override
    {
        m_names = static_cast<int>(names.size());
        answer(bidder);
    }
    void offerNumber(const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer) override
    {
        // Keeps what the dialog would have shown, including the text it starts with, before the
        // answer lets the flow go on.
        m_question = {{"title", str(question.title)},
                      {"label", str(question.label)},
                      {"suffix", str(question.suffix)},
                      {"start", str(question.text)}};
        answer(number);
    }
    // Adds the dialog records to the base output. "names" stays 0 if no bidder was asked for, and
    // "question" stays null if no number was, so both keys are present for every verb.
    ordered_json json() const
    {
        ordered_json out = ScriptedProbeAvaHost::json();
        out["names"] = m_names;
        out["question"] = m_question;
        return out;
    }

private:
    int m_names = 0;
    ordered_json m_question = nullptr;
};

// The offers of the tender as the stage lists them.
ordered_json offersShown(const QString& tender, const std::optional<QString>& selected)
{
    const ZarnRows offers = CostControllingRepository(ZarnDatabase::instance()).avaOffersForTender(tender);
    // Which offer has the focus is decided by the page rules from the list and the selected id,
    // not here. The result is an index into this same list, so the offers must not be reordered
    // between this call and the loop.
    const int focus = AvaPageRules::focusedOffer(offers, selected);
    ordered_json list = ordered_json::array();
    for (int i = 0; i < offers.size(); ++i) {
        const ZarnRow& offer = offers[i];
        list.push_back({{"id", str(offer.text(QStringLiteral("id")))},
                        {"bidder", str(offer.text(QStringLiteral("bidder_name")))},
                        {"line", str(AvaPageRules::offerLine(offer))},
                        {"total", str(AvaPageRules::money(offer.optReal(QStringLiteral("offer_total"))))},
                        {"focus", i == focus}});
    }
    ordered_json out = {{"offers", list}};
    // The two placeholder texts appear only for an empty list; otherwise the keys are absent.
    if (offers.isEmpty()) {
        out["empty"] = str(QStringLiteral("Noch keine Angebote erfasst."));
        out["detail"] = str(QStringLiteral("Wähle ein Angebot aus."));
    }
    return out;
}

ordered_json offers(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("tender"), QStringLiteral("selected")});
    const QString project = option(args, QStringLiteral("project"));
    // --selected may be missing and is passed on as an empty optional, leaving the focus to the
    // page rules.
    return offersShown(tenderId(project, option(args, QStringLiteral("tender"))),
                       args.option(QStringLiteral("selected")));
}

ordered_json priceComparison(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project"), QStringLiteral("tender")});
    const QString project = option(args, QStringLiteral("project"));
    const AvaPriceComparison comparison(
        CostControllingRepository(ZarnDatabase::instance())
            .avaPriceComparisonOffers(tenderId(project, option(args, QStringLiteral("tender")))));
    // Returns before the table is built, because the code below counts on a last row holding the
    // totals.
    if (comparison.isEmpty())
        return {{"empty", str(QStringLiteral("Noch keine Angebote für den Preisspiegel."))}};
    ordered_json head = ordered_json::array();
    for (int c = 0; c < comparison.columnCount(); ++c)
        head.push_back(str(comparison.headText(c)));
    // One row as display texts, used for the item rows and for the total row, so both have a cell
    // for every column of the head.
    const auto row = [&](int r) {
        ordered_json cells = ordered_json::array();
        for (int c = 0; c < comparison.columnCount(); ++c)
            cells.push_back(str(comparison.cellText(r, c)));
        return cells;
    };
    ordered_json rows = ordered_json::array();
    // Stops one short of the end, since the last row is the total and is printed under its own
    // key. With rowCount 4 the rows 0 to 2 land in "rows" and row 3 in "total".
    for (int r = 0; r + 1 < comparison.rowCount(); ++r)
        rows.push_back(row(r));
    // The bidders shown with the missing-price marker on their total, and each marked cell.
    ordered_json incomplete = ordered_json::array();
    for (const AvaPriceComparison::Offer& offer : comparison.offers())
        if (offer.incomplete)
            incomplete.push_back(str(offer.bidder));
    ordered_json missing = ordered_json::array();
    // Leaves out the total row like the loop above, so "row" is also the index into "rows". The
    // columns start after the fixed ones, which belong to no bidder; from there on the head text
    // is the bidder's name.
    for (int r = 0; r + 1 < comparison.rowCount(); ++r)
        for (int c = AvaPriceComparison::fixedColumns; c < comparison.columnCount(); ++c)
            if (comparison.isMissing(r, c))
                missing.push_back({{"row", r}, {"bidder", str(comparison.headText(c))}});
    return {
        {"width", comparison.width()}, {"head", head},      {"rows", rows}, {"total", row(comparison.rowCount() - 1)},
        {"incomplete", incomplete},    {"missing", missing}};
}

} // namespace

// Runs one offer dialog of the page from start to end: "new" records an offer, "price" changes one
// item's unit price, and any other verb is handled as the discount of an offer. The typed input is
// checked first, then the target is resolved and the dialog started, and the output is read only
// after the callback has reported the end.
ordered_json probeOfferStage(const QString& verb, const ZarnToolArgs& args)
{
    const QString project = option(args, QStringLiteral("project"));
    CostControllingRepository costs(ZarnDatabase::instance());
    // Declared before the page state and therefore destroyed after it, so the state's pointer to
    // the host stays valid for the state's whole life.
    ScriptedOfferHost host;
    if (verb == u"new") {
        // The dialog stays open on a blank name.
        host.bidder = args.option(QStringLiteral("bidder")).value_or(QString()).trimmed();
        if (host.bidder.isEmpty())
            throw ZarnError(QStringLiteral("Bitte einen Firmennamen eingeben."));
    } else {
        // The dialog stays open on a text that gives no number.
        const std::optional<double> number = ZarnFormat::parseNumber(option(args, QStringLiteral("text")));
        if (!number)
            throw ZarnError(QStringLiteral("Bitte eine Zahl eingeben."));
        host.number = *number;
    }
    AvaPageState state({project, {}, {}});
    state.setHost(&host);
    bool ended = false;
    const auto done = [&] { ended = true; };
    // Each branch fills this with the id of the LV concerned, which the offer list at the end
    // needs. For a price or a discount it is found from the item or offer, so no --tender is asked
    // for.
    QString tender;
    bool started = false;
    if (verb == u"new") {
        tender = tenderId(project, option(args, QStringLiteral("tender")));
        started = true;
        state.createOfferDialog(tender, done);
    } else if (verb == u"price") {
        const QString itemId = option(args, QStringLiteral("item"));
        // The joins lead from the item through its offer to the LV's project, so an item id from
        // another project finds nothing and is refused.
        const ZarnRows found = ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT i.offer_id, o.tender_id FROM ava_offer_items i JOIN ava_offers o ON o.id = "
                           "i.offer_id JOIN ava_tenders t ON t.id = o.tender_id WHERE i.id = ? AND t.project_id = ?"),
            {itemId, project});
        if (found.isEmpty())
            throw ZarnError(QStringLiteral("Im Projekt %1 gibt es keine Angebotsposition „%2“.").arg(project, itemId));
        tender = found.front().text(QStringLiteral("tender_id"));
        // The query gives only the ids, but editOfferItem takes a whole item row. It is therefore
        // looked up in the repository's list of the offer's items.
        for (const ZarnRow& item : costs.avaOfferItems(found.front().text(QStringLiteral("offer_id"))))
            if (item.text(QStringLiteral("id")) == itemId) {
                started = true;
                state.editOfferItem(item, done);
            }
    } else {
        const QString offerId = option(args, QStringLiteral("offer"));
        // The join ties the offer to the given project. If no row matches, the value turns into an
        // empty string, which the next check treats as an unknown offer.
        tender = ZarnDatabase::instance()
                     .database()
                     .scalar(QStringLiteral("SELECT o.tender_id FROM ava_offers o JOIN ava_tenders t ON t.id = "
                                            "o.tender_id WHERE o.id = ? AND t.project_id = ?"),
                             {offerId, project})
                     .toString();
        if (tender.isEmpty())
            throw ZarnError(QStringLiteral("Im Projekt %1 gibt es kein Angebot „%2“.").arg(project, offerId));
        for (const ZarnRow& offer : costs.avaOffersForTender(tender))
            if (offer.text(QStringLiteral("id")) == offerId) {
                started = true;
                state.editOfferDiscount(offer, done);
            }
    }
    // Reached without a start when the row exists in the database but is not in the repository's
    // list. Without this check the wait below would run for a callback that nobody is going to
    // call.
    if (!started)
        throw ZarnError(QStringLiteral("Die Angabe gehört zu keiner Position des LV."));
    // The page stores its changes through worker tasks, so each check lets them finish before it
    // looks at the flag set by done.
    ZarnSettle::until([&] {
        ZarnTask::waitForIdle();
        return ended;
    });
    ordered_json out = host.json();
    out["state"] = probeAvaStateJson(state);
    // Merged into the same object rather than nested, so a key of offersShown replaces one of the
    // same name. The selection comes from the state after the flow, so the focus shown is the one
    // the page ended with.
    out.update(offersShown(tender, state.selectedOfferId()));
    state.setHost(nullptr);
    return out;
}

// Lists only the two commands that read. The dialog flows of probeOfferStage are not entries here;
// that function is called directly with its verb and parsed arguments.
QList<ZarnToolCommand> probeOfferStageCommands()
{
    return {
        {QStringLiteral("offers"), QStringLiteral("offers --project <ID> --tender <Code> [--selected <Angebot>]"),
         QStringLiteral("die Angebote eines LV wie die Angebotsstufe sie zeigt: Bieter, Zeile, Summe, Fokus"), offers},
        {QStringLiteral("price-comparison"), QStringLiteral("price-comparison --project <ID> --tender <Code>"),
         QStringLiteral("der Preisspiegel eines LV wie gezeigt: Breite, Kopf, Zeilen, die Zeile „Gesamt“ und die "
                        "fehlenden Preise"),
         priceComparison},
    };
}
