/*
 * Runs offers for a tender through their whole course: they are made from the LV rows, priced and
 * discounted, compared, awarded and turned into a contract. One step hands its id to the next, so
 * an offer needs a filled LV and a contract needs an award. Results are read back partly through
 * the repository and partly by plain SQL, which also shows what a refused call left in the tables.
 * The last test covers library catalogues: their derived codes, replaced nodes, counts and
 * removal.
 */
#include "core/ava/offer_check.h"
#include "core/ava/price_comparison.h"
#include "core/data/ava/lv_store_fixture.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

// The fixture's LV: a heading, a normal position (10 × 5) and an eventual one (2 × 100).
class Offers : public LvStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because fillLv writes into its tender.
        LvStoreTest::SetUp();
        fillLv(tenderId);
    }
    void fillLv(const QString& tender)
    {
        // The normal position is worth 10 × 5 = 50 and the last one 2 × 100 = 200. Totals of 50 in
        // the tests below therefore mean that the 200 was left out.
        const QStringList ids = structure.insert(
            tender, 0, {heading(0, "Erdbau"), position("Aushub", 10.0, 5.0), position("Fels", 2.0, 100.0)});
        // The returned ids follow the order of the inserted rows, so index 2 is "Fels". Adding a
        // row before it would make the wrong position eventual.
        structure.update(ids[2], {{"position_kind", "eventual"}});
    }
    QString newTender(const QString& title)
    {
        // Gives a further tender in the same project with the same rows, for cases where one firm
        // needs offers on several tenders.
        const QString id = costs.createManualAvaTender(project, "DE_DIN", title).text("id");
        fillLv(id);
        return id;
    }
    qint64 count(const char* table)
    {
        // A table name cannot be bound as a query parameter, so it is put into the SQL text.
        // Callers pass literals.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }
    QString awardCode(const QString& awardId)
    {
        return scalar("SELECT award_code FROM ava_awards WHERE id = ?", {awardId}).toString();
    }
};

TEST_F(Offers, OfferTotalsCountNormalPositionsAndTakeTheDiscount)
{
    const QString offer = costs.createAvaOfferFromLv(" Muster Bau ", project, tenderId);
    const ZarnRows items = costs.avaOfferItems(offer);
    // Three LV rows give two items: the heading gets none.
    ASSERT_EQ(items.size(), 2);
    // Item ids are the offer id plus a number counted from 1. Later lines build "-1" and "-2" by
    // hand and depend on this.
    EXPECT_EQ(items[0].text("id"), offer + "-1");
    EXPECT_EQ(items[0].real("total_price"), 50.0);
    EXPECT_EQ(items[0].text("short_text"), "Aushub");
    EXPECT_EQ(items[1].real("total_price"), 200.0);
    EXPECT_EQ(items[1].text("position_kind"), "eventual");

    // Reads the row anew on every call, so that each check sees the total after the latest
    // discount. Taking the front row works while the tender has one offer.
    const auto offerRow = [&] { return costs.avaOffersForTender(tenderId).front(); };
    EXPECT_EQ(offerRow().real("gross_total"), 50.0);
    // The name was passed with blanks around it and is stored trimmed.
    EXPECT_EQ(offerRow().text("bidder_name"), "Muster Bau");
    EXPECT_EQ(offerRow().text("status"), "submitted");
    // The discount is a percentage of the 50: 10 gives 50 − 5 = 45, 100 gives 0, and −10 acts as a
    // surcharge and gives 55.
    for (const auto& [discount, total] : {std::pair{10.0, 45.0}, {100.0, 0.0}, {-10.0, 55.0}}) {
        costs.updateAvaOfferDiscount(offer, discount);
        EXPECT_EQ(offerRow().real("offer_total"), total) << discount;
    }

    // With the last argument false the offer gets its items without prices: the unit price is
    // null, not 0, while the total is 0.
    const QString bare = costs.createAvaOfferFromLv("Zweite GmbH", project, tenderId, false);
    for (const ZarnRow& item : costs.avaOfferItems(bare)) {
        EXPECT_TRUE(item.value("unit_price").isNull());
        EXPECT_EQ(item.real("total_price"), 0.0);
    }
    // Setting a unit price also recalculates the item total: 0.1 × 10 = 1.0.
    costs.updateAvaOfferItemPrice(bare + "-1", 0.1);
    EXPECT_EQ(costs.avaOfferItems(bare).front().real("total_price"), 1.0);
    // An unknown item id is passed over without an error; an exception here would fail the test.
    costs.updateAvaOfferItemPrice("missing", 1.0);

    // Equal totals: by bidder name.
    costs.updateAvaOfferDiscount(offer, 100);
    // The cheapest offer comes first: 0 after the full discount, then 1.0 for the one priced item.
    const ZarnRows list = costs.avaPriceComparison(tenderId);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].real("offer_total"), 0.0);
    EXPECT_EQ(list[1].real("offer_total"), 1.0);
    // Brings the second offer to 0 as well, so the totals no longer decide the order.
    costs.updateAvaOfferItemPrice(bare + "-1", 0.0);
    const ZarnRows tied = costs.avaPriceComparison(tenderId);
    EXPECT_EQ(tied[0].text("bidder_name"), "Muster Bau");
    EXPECT_EQ(tied[1].text("bidder_name"), "Zweite GmbH");
    // The nested item list holds the eventual position too, although it does not count in the
    // total.
    EXPECT_EQ(tied[0].value("items").toList().size(), 2);
}

TEST_F(Offers, ComparisonOffersAreTheComparisonRowsInLvOrder)
{
    const QString cheap = costs.createAvaOfferFromLv("Muster Bau", project, tenderId);
    const QString dear = costs.createAvaOfferFromLv("Zweite GmbH", project, tenderId);
    // Raises "Aushub" from 5 to 7, so this offer comes to 10 × 7 = 70 for its own normal position.
    costs.updateAvaOfferItemPrice(dear + "-1", 7.0);
    // One offer lacks a position and has an item on a row of another tender; the LV order is not
    // the order the rows were made in.
    db().execute("DELETE FROM ava_offer_items WHERE id = ?", {dear + "-2"});
    const QString other = newTender("Zweites LV");
    // Index 0 is the heading, so index 1 is the "Aushub" row of the other tender.
    const QString foreign = structure.ordered(other)[1].id;
    db().execute("INSERT INTO ava_offer_items (id, offer_id, lv_node_id, unit_price, total_price) "
                 "VALUES ('extra', ?, ?, 1, 3)",
                 {dear, foreign});
    // Moves "Fels" up by one place, above "Aushub". From here on the LV order differs from the
    // numbering of the offer items.
    ASSERT_TRUE(structure.moveBlock(tenderId, idOf("Fels"), -1));

    // Both calls read the same stored state, the first as generic rows and the second as typed
    // structs. The loops below hold them against each other field by field.
    const ZarnRows rows = costs.avaPriceComparison(tenderId);
    const QList<AvaComparisonOffer> offers = costs.avaPriceComparisonOffers(tenderId);
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(offers.size(), rows.size());
    for (int o = 0; o < int(offers.size()); ++o) {
        SCOPED_TRACE(o);
        EXPECT_EQ(offers[o].id, rows[o].text("id"));
        EXPECT_EQ(offers[o].bidder, rows[o].text("bidder_name"));
        EXPECT_EQ(offers[o].total, rows[o].real("offer_total"));
        const QVariantList items = rows[o].value("items").toList();
        ASSERT_EQ(offers[o].items.size(), items.size());
        for (int i = 0; i < int(items.size()); ++i) {
            const ZarnRow item(items[i].toMap());
            const AvaComparisonItem& typed = offers[o].items[i];
            EXPECT_EQ(typed.lvNodeId, item.text("lv_node_id"));
            EXPECT_EQ(typed.positionNo, item.text("position_no"));
            EXPECT_EQ(typed.shortText, item.text("short_text"));
            EXPECT_EQ(typed.calculationTotal, item.real("calculation_total"));
            EXPECT_EQ(typed.total, item.real("total_price"));
            // Unit price and quantity are compared as optionals, so a missing value is not taken
            // for 0.
            EXPECT_EQ(typed.unitPrice, item.optReal("unit_price"));
            EXPECT_EQ(typed.quantity, item.optReal("quantity"));
        }
    }
    // 50 against 70 + 3: the foreign row sorts by its own sort order (20) before "Aushub" (30).
    ASSERT_EQ(offers.size(), 2);
    ASSERT_EQ(offers[0].id, cheap);
    ASSERT_EQ(offers[0].items.size(), 2);
    // The item made second now comes first, because items follow the moved LV rows.
    EXPECT_EQ(offers[0].items[0].shortText, "Fels");
    EXPECT_EQ(offers[0].items[1].shortText, "Aushub");
    ASSERT_EQ(offers[1].id, dear);
    // "Fels" was deleted from this offer, which leaves the foreign row and "Aushub".
    ASSERT_EQ(offers[1].items.size(), 2);
    EXPECT_EQ(offers[1].items[0].lvNodeId, foreign);
    // 10 × 7 = 70; the 3 of the foreign item is added in the offer's total, not here.
    EXPECT_EQ(offers[1].items[1].total, 70.0);
}

TEST_F(Offers, BiddersAreFoundByNameInAnyCase)
{
    costs.createAvaOfferFromLv(" Muster Bau ", project, tenderId);
    // The counts are taken after the first offer, so any row left behind by the refused second one
    // would show up.
    const qint64 bidders = count("ava_bidders");
    const qint64 offers = count("ava_offers");
    const qint64 items = count("ava_offer_items");
    // The same firm in other letter case may not bid twice on one tender. The counts below prove
    // that the failed call leaves no bidder, offer or items.
    EXPECT_THROW(costs.createAvaOfferFromLv("muster bau", project, tenderId), ZarnError);
    EXPECT_EQ(count("ava_bidders"), bidders);
    EXPECT_EQ(count("ava_offers"), offers);
    EXPECT_EQ(count("ava_offer_items"), items);

    // The second "Müller" offer goes to another tender, because on the same one it would be
    // refused as a duplicate.
    const QString other = newTender("Ausbau");
    costs.createAvaOfferFromLv("Müller Bau", project, tenderId);
    // The umlaut is the point here: folding ASCII letters alone would keep "Ü" and "ü" apart and
    // create a second bidder.
    costs.createAvaOfferFromLv(QString::fromUtf8("MÜLLER BAU"), project, other);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_bidders WHERE zarn_lower(name) = 'müller bau'").toInt(), 1);
    // Two offers under two spellings add one bidder.
    EXPECT_EQ(count("ava_bidders"), bidders + 1);
}

TEST_F(Offers, TheAwardFreezesThePricesWithTheDiscount)
{
    const QString offer = costs.createAvaOfferFromLv("Muster Bau", project, tenderId);
    costs.updateAvaOfferDiscount(offer, 10);
    const QString award = costs.awardAvaOffer(offer);
    const ZarnRow row = *costs.avaAwardForTender(tenderId);
    EXPECT_EQ(row.text("id"), award);
    // The award total is the discounted one: 50 less 10 percent.
    EXPECT_EQ(row.real("total_amount"), 45.0);
    EXPECT_EQ(row.text("bidder_name"), "Muster Bau");
    EXPECT_EQ(row.text("award_code"), "VG-001");
    const ZarnRows items = db().rawQuery("SELECT * FROM ava_award_items WHERE award_id = ? ORDER BY id", {award});
    ASSERT_EQ(items.size(), 2);
    // The discount goes into the unit price: 5 × 0.9 = 4.5, and 4.5 × 10 = 45 for the position.
    EXPECT_EQ(items[0].real("unit_price"), 4.5);
    EXPECT_EQ(items[0].real("total_price"), 45.0);
    EXPECT_EQ(items[1].real("unit_price"), 90.0);
    // The eventual position keeps its reduced price of 90 but a total of 0, so the item totals
    // still add up to the award's 45.
    EXPECT_EQ(items[1].real("total_price"), 0.0);
    // Awarding changes the status of both the offer and its tender.
    EXPECT_EQ(scalar("SELECT status FROM ava_offers WHERE id = ?", {offer}), "awarded");
    EXPECT_EQ(structure.tenderStatus(tenderId), "awarded");

    const qint64 awards = count("ava_awards");
    // An unknown offer is refused with a message, and the count shows that no award row was
    // written.
    EXPECT_EQ(errorOf([&] { costs.awardAvaOffer("missing"); }), "Angebot nicht gefunden.");
    EXPECT_EQ(count("ava_awards"), awards);
}

TEST_F(Offers, AwardNumbersFollowTheHighestOfTheProject)
{
    // Each call makes its own tender, so that the awards add up instead of replacing one another.
    const auto awardNew = [&](const QString& title) {
        const QString tender = newTender(title);
        return costs.awardAvaOffer(costs.createAvaOfferFromLv("Muster Bau", project, tender));
    };
    EXPECT_EQ(awardCode(costs.awardAvaOffer(costs.createAvaOfferFromLv("Muster Bau", project, tenderId))), "VG-001");
    const QString fourth = awardNew("B");
    // The codes are changed by SQL to leave a gap (002 and 003) and, further down, a code without
    // a number.
    db().execute("UPDATE ava_awards SET award_code = 'VG-004' WHERE id = ?", {fourth});
    const QString special = awardNew("C");
    db().execute("UPDATE ava_awards SET award_code = 'SONDER' WHERE id = ?", {special});
    const QString fifth = awardNew("D");
    // The highest number is 4 and "SONDER" has none, so the next is 5. Counting the three existing
    // awards would have given 4.
    EXPECT_EQ(awardCode(fifth), "VG-005");
    // Replacing the award with the highest number gives that number again.
    const QString tenderD = scalar("SELECT tender_id FROM ava_awards WHERE id = ?", {fifth}).toString();
    // A different firm has to bid here, since the first one already has an offer on this tender.
    // Once its award is replaced, the highest number left is 4, which gives 5 again.
    const QString again = costs.awardAvaOffer(costs.createAvaOfferFromLv("Andere AG", project, tenderD));
    EXPECT_EQ(awardCode(again), "VG-005");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_awards WHERE tender_id = ?", {tenderD}).toInt(), 1);
}

TEST_F(Offers, TheContractIsMadeOnceAndMakesTheFirmAContractor)
{
    const QString award = costs.awardAvaOffer(costs.createAvaOfferFromLv("Muster Bau", project, tenderId));
    const QString contract = costs.createContractFromAward(award);
    // The contract id carries the project id, here "p1".
    EXPECT_TRUE(contract.startsWith("contract-p1-"));
    const qint64 items = count("ava_contract_items");
    // The eventual position goes into the contract as well, although its value is not in the
    // total.
    EXPECT_EQ(items, 2);
    // A second call for the same award returns the existing contract and adds neither a contract
    // nor items.
    EXPECT_EQ(costs.createContractFromAward(award), contract);
    EXPECT_EQ(count("ava_contract_items"), items);
    EXPECT_EQ(count("ava_contracts"), 1);
    EXPECT_EQ(costs.avaAwardForTender(tenderId)->text("status"), "contracted");
    // The roles are joined into one string, so a second role row for the project would show up as
    // a longer text.
    EXPECT_EQ(scalar("SELECT group_concat(role) FROM project_companies WHERE project_id = ?", {project}), "contractor");

    const ZarnRows contracts = costs.avaContracts(project);
    ASSERT_EQ(contracts.size(), 1);
    EXPECT_EQ(contracts[0].text("contract_code"), "AU-001");
    EXPECT_EQ(contracts[0].text("award_code"), "VG-001");
    EXPECT_EQ(contracts[0].text("tender_code"), "LV01");
    EXPECT_EQ(contracts[0].text("tender_title"), "Rohbau");
    // The contract takes its own title from the tender.
    EXPECT_EQ(contracts[0].text("title"), "Rohbau");
    EXPECT_EQ(contracts[0].text("bidder_name"), "Muster Bau");
    EXPECT_EQ(contracts[0].real("total_amount"), 50.0);
    EXPECT_EQ(contracts[0].text("status"), "active");

    // The two extra contracts get AU-002 and AU-003; the list puts the newest first.
    for (const char* title : {"B", "C"}) {
        const QString tender = costs.createManualAvaTender(project, "DE_DIN", title).text("id");
        fillLv(tender);
        costs.createContractFromAward(costs.awardAvaOffer(costs.createAvaOfferFromLv("Muster Bau", project, tender)));
    }
    EXPECT_EQ(costs.avaContracts(project).front().text("contract_code"), "AU-003");
    EXPECT_EQ(errorOf([&] { costs.createContractFromAward("missing"); }), "Vergabe nicht gefunden.");

    // An award with a contract is not replaced.
    const qint64 awards = count("ava_awards");
    // A further offer can still be entered on a contracted tender. The refusal comes when it is to
    // be awarded.
    const QString second = costs.createAvaOfferFromLv("Andere AG", project, tenderId);
    EXPECT_EQ(errorOf([&] { costs.awardAvaOffer(second); }),
              QString::fromUtf8("Die Vergabe hat bereits einen Auftrag und kann nicht ersetzt werden."));
    EXPECT_EQ(count("ava_awards"), awards);
    EXPECT_EQ(costs.avaAwardForTender(tenderId)->text("id"), award);
}

TEST_F(Offers, TheOfferCheckReadsTheSameItemsAsTheItemRows)
{
    const QString offer = costs.createAvaOfferFromLv("Muster Bau", project, tenderId);
    const ZarnRows rows = costs.avaOfferItems(offer);
    // Removes the price of the second item, to show that both ways of reading treat a missing
    // price alike.
    db().execute("UPDATE ava_offer_items SET unit_price = NULL WHERE id = ?", {rows[1].text("id")});
    // Read again because the earlier rows still hold the old price.
    const ZarnRows fresh = costs.avaOfferItems(offer);
    const QList<OfferCheckItem> items = costs.avaOfferCheckItems(offer);
    ASSERT_EQ(items.size(), fresh.size());
    for (int i = 0; i < items.size(); ++i) {
        // The expected value is converted from the generic row, so the typed query has to agree
        // with OfferCheck::item in every field compared here.
        const OfferCheckItem expected = OfferCheck::item(fresh[i]);
        EXPECT_EQ(items[i].nodeId, expected.nodeId);
        EXPECT_EQ(items[i].positionNo, expected.positionNo);
        EXPECT_EQ(items[i].shortText, expected.shortText);
        EXPECT_EQ(items[i].quantity, expected.quantity);
        EXPECT_EQ(items[i].unitPrice, expected.unitPrice);
        EXPECT_EQ(items[i].totalPrice, expected.totalPrice);
        EXPECT_EQ(items[i].calculationUnitPrice, expected.calculationUnitPrice);
        EXPECT_EQ(items[i].counts, expected.counts);
    }
    // The null price stays an empty optional instead of turning into 0.
    EXPECT_FALSE(items[1].unitPrice);
    EXPECT_FALSE(items[1].counts);
}

TEST(OutsideLvTotal, EventualAndAlternativeOnly)
{
    // A missing or unknown kind counts in the total, so a position drops out of the sum by its
    // explicit kind alone.
    for (const auto& [kind, outside] : {std::pair<QVariant, bool>{"eventual", true},
                                        {"alternative", true},
                                        {"normal", false},
                                        {"lump", false},
                                        {"daywork", false},
                                        {QVariant(), false},
                                        {"unbekannt", false}})
        EXPECT_EQ(isOutsideLvTotal(kind), outside) << kind.toString().toStdString();
}

using Libraries = LvStoreTest;

TEST_F(Libraries, CreateListReplaceFindAndRemove)
{
    const ZarnRow hochbau =
        costs.createAvaLibrary("Leistungsbuch", "onlb", "LB-HB.onlb", "AT_OENORM", "LB-HB 023 Hochbau (2021)", "023");
    EXPECT_TRUE(hochbau.text("id").startsWith("avalib-"));
    // The code comes from the title: upper case, with each run of other characters turned into one
    // hyphen and none left at the end, so "Hochbau (2021)" becomes "HOCHBAU-2021".
    EXPECT_EQ(hochbau.text("code"), "LB-HB-023-HOCHBAU-2021");
    EXPECT_EQ(hochbau.text("country_code"), "AT");
    EXPECT_EQ(hochbau.size(), 12);
    // "Ö" is not carried over into the code, and no hyphen remains in its place at the start.
    EXPECT_EQ(
        costs.createAvaLibrary("", "onlb", "x.onlb", "AT_OENORM", QString::fromUtf8("ÖNORM Hochbau")).text("code"),
        "NORM-HOCHBAU");
    // A title of blanks falls back to the file name and the code to the library's id. This profile
    // yields no country code.
    const ZarnRow blank = costs.createAvaLibrary("", "onlb", "Buch.onlb", "ZARNOVA", "   ");
    EXPECT_EQ(blank.text("title"), "Buch.onlb");
    EXPECT_EQ(blank.text("code"), blank.text("id"));
    EXPECT_EQ(blank.text("country_code"), "");
    const QString zement = costs.createAvaLibrary("", "", "z", "DE_DIN", "Zement").text("id");
    const QString beton = costs.createAvaLibrary("", "", "b", "CH_SIA", "beton").text("id");

    // The rows leave out fields on purpose: without a node type a row becomes a position, without
    // a level it gets 0, and without a quantity it stays null.
    const ZarnRows imported = {ZarnRow{{"node_type", "title"}, {"short_text", "LG 01"}},
                               ZarnRow{{"node_type", "subtitle"}, {"hierarchy_level", 1}},
                               ZarnRow{{"short_text", "Pos"}, {"quantity", 2.5}},
                               ZarnRow{{"short_text", "Ohne Menge"}}};
    const QString id = hochbau.text("id");
    costs.replaceAvaLibraryNodesFromImport(id, imported);
    // The second import has to replace the first: four nodes remain, and their ids start at 1
    // again.
    costs.replaceAvaLibraryNodesFromImport(id, imported);
    const ZarnRows nodes = costs.avaLibraryNodes(id);
    ASSERT_EQ(nodes.size(), 4);
    EXPECT_EQ(nodes[0].text("id"), "libnode-" + id + "-1");
    EXPECT_EQ(nodes[3].text("id"), "libnode-" + id + "-4");
    EXPECT_EQ(nodes[2].text("node_type"), "position");
    EXPECT_EQ(nodes[2].int64("hierarchy_level"), 0);
    // Sort orders go in steps of ten, so the third row has 30.
    EXPECT_EQ(nodes[2].int64("sort_order"), 30);
    EXPECT_TRUE(nodes[3].value("quantity").isNull());

    const ZarnRows list = costs.avaLibraries();
    QStringList titles;
    for (const ZarnRow& row : list)
        titles << row.text("title");
    // Titles sort without regard to case. By character code the capital "Z" would come before the
    // small "b".
    EXPECT_LT(titles.indexOf("beton"), titles.indexOf("Zement"));
    EXPECT_EQ(titles.first(), "beton");
    for (const ZarnRow& row : list) {
        if (row.text("id") == id) {
            EXPECT_EQ(row.int64("node_count"), 4);
            // The two rows without a node type count as positions, the title as lg and the
            // subtitle as ulg.
            EXPECT_EQ(row.int64("position_count"), 2);
            EXPECT_EQ(row.int64("lg_count"), 1);
            EXPECT_EQ(row.int64("ulg_count"), 1);
        } else if (row.text("id") == zement) {
            // A library without nodes stays in the list with zero counts. As counts are not
            // negative, a sum of 0 covers all four.
            EXPECT_EQ(row.int64("node_count") + row.int64("position_count") + row.int64("lg_count") +
                          row.int64("ulg_count"),
                      0);
        }
    }

    costs.deleteAvaLibrary(beton);
    for (const ZarnRow& row : costs.avaLibraries())
        EXPECT_NE(row.text("id"), beton);
    // Deleting takes the library out of the list, yet the lookup by source file still finds it.
    EXPECT_EQ(costs.avaLibraryBySourceFile("b")->text("id"), beton);
    // Unlike the sorting by title, the file name lookup distinguishes upper and lower case.
    EXPECT_FALSE(costs.avaLibraryBySourceFile("B").has_value());
    EXPECT_EQ(costs.avaLibraryBySourceFile("LB-HB.onlb")->text("id"), id);

    // An empty replacement still stamps the library; an unknown library fails and writes nothing.
    db().execute("UPDATE ava_libraries SET updated_at = 'alt' WHERE id = ?", {id});
    costs.replaceAvaLibraryNodesFromImport(id, {});
    EXPECT_TRUE(costs.avaLibraryNodes(id).isEmpty());
    EXPECT_NE(scalar("SELECT updated_at FROM ava_libraries WHERE id = ?", {id}), "alt");
    EXPECT_THROW(costs.replaceAvaLibraryNodesFromImport("missing", imported), ZarnError);
}

} // namespace
