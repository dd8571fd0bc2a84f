/*
 * Checks the texts and the order shown when offers are compared, then the contract and award texts
 * of the same area. Offers and their check results are joined by offer id; the net price is the
 * recomputed total less the discount, and it decides the rank among complete offers. Cells pair a
 * text with a tone, so tests compare both at once. Amounts are printed with the currency set in
 * ZarnFormat, which has to be chosen before any of them is formatted.
 */
#include "core/ava/offer_check_summary.h"

#include "core/ava/ava_page_rules.h"
#include "core/format/zarn_format.h"

#include <gtest/gtest.h>

using OfferCheckSummary::Cell;
using OfferCheckSummary::Tone;

namespace {

// Without a discount the key is still present and holds a null value, which must read as 0.
ZarnRow offer(const QString& id, const QVariant& discount = {})
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("bidder_name"), QStringLiteral("Bieter ") + id);
    row.insert(QStringLiteral("discount_pct"), discount);
    return row;
}

// A negative offered total stands for "same as recomputed", so plain results show no difference.
// Each missing price adds one finding of that kind.
OfferCheckResult result(double recomputed, int missing = 0, double offered = -1)
{
    OfferCheckResult r;
    r.recomputedTotal = recomputed;
    r.offeredTotal = offered < 0 ? recomputed : offered;
    for (int i = 0; i < missing; ++i)
        r.findings.append(
            {QStringLiteral("01"), {}, OfferFindingKind::missing, QStringLiteral("Kein Einheitspreis angeboten.")});
    return r;
}

OfferFinding finding(OfferFindingKind kind, const char* oz)
{
    return {QString::fromLatin1(oz), {}, kind, {}};
}

// The currency is shared state in ZarnFormat, so it is set again before each test instead of
// relying on what ran earlier.
class OfferCheckSummaryTest : public ::testing::Test {
protected:
    void SetUp() override { ZarnFormat::useCurrency(QStringLiteral("EUR")); }
};

} // namespace

TEST_F(OfferCheckSummaryTest, CompleteOffersRankByNetBeforeTheIncompleteOnes)
{
    // "a" lacks a price and has the lowest net; "b" 1000 at 10 % beats "c" 950 without discount.
    const ZarnRows offers = {offer("a"), offer("b", 10.0), offer("c")};
    // Net prices are a 500, b 1000 less 10 % = 900, and c 950. Sorting by net alone would put the
    // incomplete "a" first.
    const QHash<QString, OfferCheckResult> results = {{"a", result(500, 1)}, {"b", result(1000)}, {"c", result(950)}};
    const QList<OfferCheckSummary::Row> rows = OfferCheckSummary::rows(offers, results);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].offerId, "b");
    EXPECT_DOUBLE_EQ(rows[0].net, 900);
    EXPECT_EQ(OfferCheckSummary::rankText(rows[0]), "1.");
    EXPECT_EQ(rows[1].offerId, "c");
    EXPECT_EQ(OfferCheckSummary::rankText(rows[1]), "2.");
    EXPECT_EQ(rows[2].offerId, "a");
    EXPECT_TRUE(rows[2].incomplete);
    // The incomplete offer still has a rank number for its place in the list, but the text stays
    // empty so that it is not presented as ranked.
    EXPECT_EQ(rows[2].rank, 3);
    EXPECT_EQ(OfferCheckSummary::rankText(rows[2]), "");
    EXPECT_EQ(rows[2].missing, 1);
}

TEST_F(OfferCheckSummaryTest, NetIsTheRecomputedTotalLessTheDiscountAndZeroWithoutAResult)
{
    const OfferCheckResult r = result(2000);
    // 2000 less 5 % is 1900; the offered total plays no part in it.
    EXPECT_DOUBLE_EQ(OfferCheckSummary::net(offer("a", 5.0), &r), 1900);
    EXPECT_DOUBLE_EQ(OfferCheckSummary::net(offer("a"), &r), 2000);
    EXPECT_DOUBLE_EQ(OfferCheckSummary::net(offer("a", 5.0), nullptr), 0);
    EXPECT_DOUBLE_EQ(OfferCheckSummary::discount(offer("a")), 0);
    // An offer without a result is listed with zeros.
    const QList<OfferCheckSummary::Row> rows = OfferCheckSummary::rows({offer("x")}, {});
    ASSERT_EQ(rows.size(), 1);
    // Without a result there is no finding of a missing price, so the offer does not count as
    // incomplete.
    EXPECT_FALSE(rows[0].incomplete);
    EXPECT_DOUBLE_EQ(rows[0].net, 0);
}

TEST_F(OfferCheckSummaryTest, DifferenceCellsByTheCentAndTheTenCentThreshold)
{
    struct Case {
        double recomputed;
        double offered;
        Cell cell;
    };
    // The sign is recomputed minus offered, but the tone goes by the size: from 0.10 on it is
    // danger in both directions. A difference of 0.004 is less than a cent and shows the dash,
    // while 0.05 and 0.09 are printed but muted.
    const Case cases[] = {
        {1000, 1000, {"–", Tone::muted}},
        {1000.004, 1000, {"–", Tone::muted}},
        {1000.05, 1000, {"+0,05 €", Tone::muted}},
        {1000.09, 1000, {"+0,09 €", Tone::muted}},
        {1000.10, 1000, {"+0,10 €", Tone::danger}},
        {1000.20, 1000, {"+0,20 €", Tone::danger}},
        {999.80, 1000, {"-0,20 €", Tone::danger}},
        {999.95, 1000, {"-0,05 €", Tone::muted}},
        {3456.78, 1234.56, {"+2.222,22 €", Tone::danger}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfferCheckSummary::difference(c.recomputed, c.offered), c.cell)
            << c.recomputed << " vs " << c.offered;
}

TEST_F(OfferCheckSummaryTest, DiscountAndCountCells)
{
    EXPECT_EQ(OfferCheckSummary::discountCell(0), (Cell{"–", Tone::muted}));
    EXPECT_EQ(OfferCheckSummary::discountCell(5), (Cell{"5,00 %", Tone::plain}));
    EXPECT_EQ(OfferCheckSummary::discountCell(2.5), (Cell{"2,50 %", Tone::plain}));
    // A count of zero ignores the requested tone, so an empty column does not light up in red.
    EXPECT_EQ(OfferCheckSummary::countCell(0, Tone::danger), (Cell{"–", Tone::muted}));
    EXPECT_EQ(OfferCheckSummary::countCell(3, Tone::danger), (Cell{"3", Tone::danger}));
    EXPECT_EQ(OfferCheckSummary::countCell(1, Tone::warning), (Cell{"1", Tone::warning}));
}

TEST_F(OfferCheckSummaryTest, TheKindFilterLetsLowThroughWithHigh)
{
    // The position numbers 1 to 4 identify the findings, so the joined text shows both which ones
    // passed and that their order is kept.
    const QList<OfferFinding> all = {finding(OfferFindingKind::arithmetic, "1"), finding(OfferFindingKind::high, "2"),
                                     finding(OfferFindingKind::missing, "3"), finding(OfferFindingKind::low, "4")};
    const auto numbers = [](const QList<OfferFinding>& found) {
        QStringList oz;
        for (const OfferFinding& f : found)
            oz << f.positionNo;
        return oz.join(QLatin1Char(','));
    };
    struct Case {
        std::optional<OfferFindingKind> filter;
        const char* shown;
    };
    // Filtering for high yields "2,4", as low prices come along; an empty filter lets all four
    // through.
    const Case cases[] = {{std::nullopt, "1,2,3,4"},
                          {OfferFindingKind::arithmetic, "1"},
                          {OfferFindingKind::missing, "3"},
                          {OfferFindingKind::high, "2,4"}};
    for (const Case& c : cases)
        EXPECT_EQ(numbers(OfferCheckSummary::filtered(all, c.filter)), c.shown);
    // The chips in their order, the last one showing both conspicuous kinds.
    const QList<OfferCheckSummary::Chip>& chips = OfferCheckSummary::chips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0].label, "Alle");
    // The first chip has no kind, which is the same empty filter as in the first case above.
    EXPECT_FALSE(chips[0].kind);
    EXPECT_EQ(chips[3].label, "Auffällige Preise");
    EXPECT_EQ(chips[3].kind, OfferFindingKind::high);
}

TEST_F(OfferCheckSummaryTest, KindLabelsTonesAndEmptyTexts)
{
    EXPECT_EQ(OfferCheckSummary::kindLabel(OfferFindingKind::arithmetic), "Rechenfehler");
    EXPECT_EQ(OfferCheckSummary::kindLabel(OfferFindingKind::missing), "Preis fehlt");
    EXPECT_EQ(OfferCheckSummary::kindLabel(OfferFindingKind::high), "Auffällig hoch");
    EXPECT_EQ(OfferCheckSummary::kindLabel(OfferFindingKind::low), "Auffällig niedrig");
    EXPECT_EQ(OfferCheckSummary::kindTone(OfferFindingKind::arithmetic), Tone::danger);
    EXPECT_EQ(OfferCheckSummary::kindTone(OfferFindingKind::low), Tone::warning);
    // The two results differ only in one finding. With none at all the offer is declared in order;
    // with one of another kind the text may speak only of the filtered kind.
    const OfferCheckResult clean = result(10);
    const OfferCheckResult missing = result(10, 1);
    EXPECT_EQ(OfferCheckSummary::emptyFindings(&clean),
              "Keine Auffälligkeiten. Das Angebot ist rechnerisch in Ordnung.");
    EXPECT_EQ(OfferCheckSummary::emptyFindings(&missing), "Keine Auffälligkeiten dieser Art.");
    EXPECT_EQ(OfferCheckSummary::explanation(),
              "Rechnerische Prüfung (Menge × EP), fehlende Preise und Einheitspreise, die mehr als 30 % vom Mittel der "
              "anderen Angebote abweichen. Eventual- und Wahlpositionen zählen nicht in die Summen.");
}

TEST_F(OfferCheckSummaryTest, TheSelectionStaysWhileListedElseTheFirstOffer)
{
    const ZarnRows offers = {offer("a"), offer("b")};
    EXPECT_EQ(OfferCheckSummary::selectedAfterLoad(offers, std::nullopt), "a");
    EXPECT_EQ(OfferCheckSummary::selectedAfterLoad(offers, QStringLiteral("b")), "b");
    // An id that is no longer listed falls back to the first offer, as if nothing had been
    // selected.
    EXPECT_EQ(OfferCheckSummary::selectedAfterLoad(offers, QStringLiteral("gone")), "a");
    // With no offers there is nothing to select, even though an id was held before.
    EXPECT_FALSE(OfferCheckSummary::selectedAfterLoad({}, QStringLiteral("a")));
}

TEST(AvaAwardRules, ContractStatusLabelsBadgeAndAwardBox)
{
    // This test does not use the fixture above, so it has to set the currency itself.
    ZarnFormat::useCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(AvaPageRules::contractStatusLabel("active"), "Aktiv");
    EXPECT_EQ(AvaPageRules::contractStatusLabel("completed"), "Abgeschlossen");
    EXPECT_EQ(AvaPageRules::contractStatusLabel("terminated"), "Gekündigt");
    // An unknown status is shown as stored instead of being hidden.
    EXPECT_EQ(AvaPageRules::contractStatusLabel("paused"), "paused");

    const auto contract = [](const char* id, const char* award, double total) {
        ZarnRow row;
        row.insert("id", id);
        row.insert("award_id", award);
        row.insert("total_amount", total);
        return row;
    };
    // Both zero and two take the plural "Aufträge"; only one contract gives "Auftrag". The sum
    // below is 1900 + 100.5 = 2.000,50 €.
    EXPECT_EQ(AvaPageRules::contractsBadge({}), "0 Aufträge · 0,00 €");
    EXPECT_EQ(AvaPageRules::contractsBadge({contract("c1", "a1", 1900)}), "1 Auftrag · 1.900,00 €");
    EXPECT_EQ(AvaPageRules::contractsBadge({contract("c1", "a1", 1900), contract("c2", "a2", 100.5)}),
              "2 Aufträge · 2.000,50 €");

    ZarnRow award;
    award.insert("id", "a1");
    award.insert("award_code", "VG-001");
    award.insert("bidder_name", "Muster Bau AG");
    award.insert("total_amount", 1900.0);
    // A note of spaces only counts as no reason at all.
    award.insert("note", "  ");
    EXPECT_EQ(AvaPageRules::awardLine(award), "VG-001 · Muster Bau AG · 1.900,00 €");
    EXPECT_FALSE(AvaPageRules::awardReason(award));
    // The outer spaces are trimmed before the prefix is added.
    award.insert("note", " günstigstes Angebot ");
    EXPECT_EQ(AvaPageRules::awardReason(award), "Begründung: günstigstes Angebot");

    // The copy differs only in its id. The contract's award_id "a1" covers the first award, so
    // just "a2" is left open.
    ZarnRow other = award;
    other.insert("id", "a2");
    const ZarnRows open = AvaPageRules::awardsWithoutContract({award, other}, {contract("c1", "a1", 1900)});
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.front().text("id"), "a2");
    EXPECT_EQ(AvaPageRules::contractQuestion(award).text,
              "Aus VG-001 für Muster Bau AG über 1.900,00 € einen Auftrag/Vertrag erstellen?");
}
