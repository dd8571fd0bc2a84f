/*
 * Fills a database with a tendering example that can stop at a chosen stage. seed() creates the
 * project and two LVs, then offers, awards and contracts, each stage working on the ids of the one
 * before. The writes go through the repositories, except for the project row, which is inserted
 * with SQL. The returned Seed collects the ids, and toJson() turns it into a report, reading the
 * tender and award codes back from the database.
 */
#include "support/ava_fixture.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/controlling/master_classification_service.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"

#include <cmath>

namespace {

// Plain literals, so that an LV can be written as a table; the texts are UTF-8 and are converted
// in writeLv().
struct Position {
    const char* number;
    const char* text;
    double quantity;
    const char* unit;
    double price;
    const char* kind; // null: normal
};

// The LV's titles and their positions; the position ids in LV order.
QStringList writeLv(CostControllingRepository& costs, const QString& tenderId,
                    const QList<std::pair<QString, QList<Position>>>& titles)
{
    QStringList ids;
    for (const auto& [title, positions] : titles) {
        // The first word is the number and the rest is the text: "02 Beton- und
        // Stahlbetonarbeiten" gives "02" and "Beton- und Stahlbetonarbeiten".
        const QString titleNo = title.section(QLatin1Char(' '), 0, 0);
        // The title must exist first, because its positions take its id as their parent.
        const QString titleId =
            costs.createAvaLvNode(tenderId, QStringLiteral("title"), titleNo, title.section(QLatin1Char(' '), 1),
                                  std::nullopt, {}, std::nullopt);
        for (const Position& p : positions) {
            const QString id =
                costs.createAvaLvNode(tenderId, QStringLiteral("position"), QString::fromUtf8(p.number),
                                      QString::fromUtf8(p.text), p.quantity, QString::fromUtf8(p.unit), p.price,
                                      {.parentId = titleId, .longText = {}, .hierarchyLevel = 1});
            // The kind is set by an update after the node has been created; positions with a null
            // kind are not touched again.
            if (p.kind)
                costs.updateAvaLvNode(id, {{QStringLiteral("position_kind"), QString::fromLatin1(p.kind)}});
            ids << id;
        }
    }
    return ids;
}

// Prices every item of the offer at its LV position's calculation times `factor`, leaving out
// the item at `missing` (its price stays unset).
void priceOffer(CostControllingRepository& costs, const QString& offerId, double factor, int missing = -1)
{
    // The items are read once, and `missing` is an index into this list counted from 0. The
    // default of -1 matches no index, so each item gets a price.
    const ZarnRows items = costs.avaOfferItems(offerId);
    for (int i = 0; i < items.size(); ++i) {
        if (i == missing)
            continue;
        const double price = items[i].real(QStringLiteral("calculation_unit_price")) * factor;
        // Rounded to whole cents: 4.2 times 0.96 is 4.032 and is stored as 4.03.
        costs.updateAvaOfferItemPrice(items[i].text(QStringLiteral("id")), std::round(price * 100.0) / 100.0);
    }
}

} // namespace

namespace AvaFixture {

// Accepts exactly these four lower-case words. Anything else, an empty text included, gives no
// value, and the caller has to deal with that.
std::optional<Until> parseUntil(const QString& text)
{
    if (text == u"lv")
        return Until::lv;
    if (text == u"offers")
        return Until::offers;
    if (text == u"award")
        return Until::award;
    if (text == u"contracts")
        return Until::contracts;
    return std::nullopt;
}

Seed seed(ZarnDatabase& database, const QString& projectId, Until until, const std::optional<QString>& countryCode)
{
    const QString now = ZarnClock::nowUtcIso();
    // OR IGNORE keeps a project that already has this id, with its name and times. The id also
    // serves as the number.
    database.database().execute(QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, "
                                               "created_at, updated_at) VALUES (?, ?, ?, 0, ?, ?)"),
                                {projectId, projectId, QStringLiteral("Projekt ") + projectId, now, now});
    // Without a country code no profile is saved here. The code may come in lower case, as it is
    // turned into capitals first.
    if (countryCode)
        UnifiedCoreRepository(database).saveProjectProfile(
            projectId, UnifiedCore::ProjectStandardProfile::forCountry(countryCode->toUpper()));
    CostControllingRepository costs(database);
    MasterClassificationService(costs).ensureSeeded();

    Seed seed;
    seed.projectId = projectId;
    seed.lv01 = costs
                    .createManualAvaTender(projectId, QStringLiteral("AT_OENORM"), QStringLiteral("Rohbau"), {},
                                           QStringLiteral("LV01"))
                    .text(QStringLiteral("id"));
    // Eight positions in two titles, with one "eventual" and one "alternative" among them, so that
    // the special kinds occur as well as normal ones.
    seed.lv01Positions = writeLv(costs, seed.lv01,
                                 {{QStringLiteral("01 Erdarbeiten"),
                                   {{"01.01", "Baustelleneinrichtung", 1, "PA", 8500, nullptr},
                                    {"01.02", "Humusabtrag", 420, "m2", 4.2, nullptr},
                                    {"01.03", "Bodenaustausch bei Bedarf", 60, "m3", 38, "eventual"},
                                    {"01.04", "Baugrubenaushub", 980, "m3", 14.5, nullptr}}},
                                  {QStringLiteral("02 Beton- und Stahlbetonarbeiten"),
                                   {{"02.01", "Fundamentplatte C25/30", 140, "m3", 185, nullptr},
                                    {"02.02", "Stahlbetonwände", 260, "m2", 96, nullptr},
                                    {"02.03", "Bewehrung", 24, "t", 1450, nullptr},
                                    {"02.04", "Fertigteildecke statt Ortbeton", 310, "m2", 88, "alternative"}}}});
    seed.lv02 = costs
                    .createManualAvaTender(projectId, QStringLiteral("DE_DIN"), QStringLiteral("Ausbau"), {},
                                           QStringLiteral("LV02"))
                    .text(QStringLiteral("id"));
    seed.lv02Positions = writeLv(costs, seed.lv02,
                                 {{QStringLiteral("01 Trockenbau"),
                                   {{"01.0010", "Gipskartonständerwand", 380, "m2", 52, nullptr},
                                    {"01.0020", "Abgehängte Decke", 290, "m2", 47, nullptr},
                                    {"01.0030", "Revisionsöffnung", 12, "St", 95, nullptr}}}});
    // Each early return hands back what exists so far; the lists of later stages stay empty in the
    // result.
    if (until == Until::lv)
        return seed;

    // Creates an offer from the LV, prices it and notes it in seed.offers. The order matters: the
    // items to be priced exist only after the offer has been created. The id is returned because
    // two of the offers are awarded later.
    auto offer = [&](const QString& tenderId, const QString& bidder, double factor, int missing, double discount) {
        const QString id = costs.createAvaOfferFromLv(bidder, projectId, tenderId, false);
        priceOffer(costs, id, factor, missing);
        // A discount of 0 means no call at all, so the offer keeps the value it was created with.
        if (discount != 0)
            costs.updateAvaOfferDiscount(id, discount);
        seed.offers.append({id, tenderId, bidder});
        return id;
    };
    // Three bidders for LV01 and two for LV02. The cheapest factor for LV01, 0.96, belongs to the
    // offer with one unpriced item, so its total is not directly comparable with the others.
    const QString muster = offer(seed.lv01, QStringLiteral("Muster Bau AG"), 1.0, -1, 0);
    offer(seed.lv01, QStringLiteral("Beispiel Hochbau GmbH"), 0.96, 5, 0);
    offer(seed.lv01, QStringLiteral("Probe Ausbau KG"), 1.07, -1, 5);
    offer(seed.lv02, QStringLiteral("Beispiel Hochbau GmbH"), 1.03, -1, 0);
    const QString probe = offer(seed.lv02, QStringLiteral("Probe Ausbau KG"), 1.01, -1, 5);
    if (until == Until::offers)
        return seed;

    // One award for each LV, LV01 first; the contracts below follow the same order.
    seed.awards = {costs.awardAvaOffer(muster), costs.awardAvaOffer(probe)};
    if (until == Until::award)
        return seed;

    // contracts and contractCodes grow together, so the same index in both lists means the same
    // contract. toJson() depends on this. std::as_const keeps the loop from detaching the shared
    // Qt list.
    for (const QString& award : std::as_const(seed.awards)) {
        const QString contract = costs.createContractFromAward(award);
        seed.contracts << contract;
        seed.contractCodes << database.database()
                                  .scalar(QStringLiteral("SELECT contract_code FROM ava_contracts WHERE id = ?"),
                                          {contract})
                                  .toString();
    }
    return seed;
}

ordered_json toJson(ZarnDatabase& database, const Seed& seed)
{
    using ZarnJson::str;
    // Expects a query with one placeholder and one result column, and looks up the code that
    // belongs to an id.
    auto code = [&](const char* sql, const QString& id) {
        return str(database.database().scalar(QString::fromLatin1(sql), {id}).toString());
    };
    ordered_json tenders = ordered_json::array();
    for (const QString& id : {seed.lv01, seed.lv02})
        tenders.push_back({{"id", str(id)}, {"code", code("SELECT tender_code FROM ava_tenders WHERE id = ?", id)}});
    // Begins as an explicit empty array, so a seed that stopped early reports [] here and not
    // null; awards and contracts do the same.
    ordered_json offers = ordered_json::array();
    for (const Offer& offer : seed.offers)
        offers.push_back({{"id", str(offer.id)}, {"tender", str(offer.tenderId)}, {"bidder", str(offer.bidder)}});
    ordered_json awards = ordered_json::array();
    for (const QString& id : seed.awards)
        awards.push_back({{"id", str(id)}, {"code", code("SELECT award_code FROM ava_awards WHERE id = ?", id)}});
    ordered_json contracts = ordered_json::array();
    // The contract codes were already read in seed(), so no query is needed here.
    for (int i = 0; i < seed.contracts.size(); ++i)
        contracts.push_back({{"id", str(seed.contracts[i])}, {"code", str(seed.contractCodes[i])}});
    return {{"project", str(seed.projectId)},
            {"tenders", tenders},
            {"offers", offers},
            {"awards", awards},
            {"contracts", contracts}};
}

} // namespace AvaFixture
